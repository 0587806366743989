#include "Files/Steam/SteamServices.h"

#include "Files/Base/Console.h"
#include "Files/Steam/Steam.h"

// Cloud files, screenshots, the overlay and the workshop hold no callback
// state yet: their builtins answer as they do without Steam.
void Steam_RemoteStorage_Init() {}
void Steam_RemoteStorage_Shutdown() {}
void Steam_Screenshots_Init() {}
void Steam_Screenshots_Shutdown() {}
void Steam_Friends_Init() {}
void Steam_Friends_Shutdown() {}

void Steam_UGC_Init() {
    if (!g_SteamContext || !g_SteamContext->ugc) {
        g_OutputConsole.Output("SteamUGC is NULL, stopping init\n");
        return;
    }
}
void Steam_UGC_Shutdown() {}
