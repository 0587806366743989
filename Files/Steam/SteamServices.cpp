#include "Files/Steam/SteamServices.h"

#include "Files/Base/Console.h"
#include "Files/Steam/Steam.h"

// The workshop holds no callback state yet: its builtins answer as they do
// without Steam.
void Steam_UGC_Init() {
    if (!g_SteamContext || !g_SteamContext->ugc) {
        g_OutputConsole.Output("SteamUGC is NULL, stopping init\n");
        return;
    }
}
void Steam_UGC_Shutdown() {}
