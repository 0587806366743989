/*
 * Loads the Steam client library at run time and fills a table of function pointers from it. The
 * handle from opening goes to the resolve step and at last to the close step, and the resolved
 * pointers hold only while the library stays loaded.
 */
#include "Host/Steam/SteamLibrary.h"

#include <dlfcn.h>

#include <string>

void* SteamLibrary_Open(const char* directory, const char** error) {
    // An absolute path: the library next to the program, never one the
    // loader would find elsewhere on its search path.
    std::string path = std::string(directory ? directory : ".") + "/" + kSteamLibraryName;
    // RTLD_NOW makes unresolved symbols fail here instead of at a later first call. RTLD_LOCAL
    // keeps the library's symbols out of global lookup, so they are reached through this handle.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // Written only on failure; after a successful open *error keeps its old value.
    if (!library && error) *error = dlerror();
    return library;
}

namespace {

// Writes the slot even when the name is missing, so a stale pointer becomes null. allFound is only
// ever cleared, so one miss survives later successes.
template <typename T>
void ResolveOne(void* library, const char* name, T* slot, SteamMissingEntry missing, bool* allFound) {
    *slot = reinterpret_cast<T>(dlsym(library, name));
    if (*slot) return;
    *allFound = false;
    if (missing) missing(name);
}

}  // namespace

bool SteamLibrary_Resolve(void* library, SteamEntryPoints* e, SteamMissingEntry missing) {
    bool all = true;
    ResolveOne(library, "SteamAPI_Init", &e->init, missing, &all);
    ResolveOne(library, "SteamAPI_InitSafe", &e->initSafe, missing, &all);
    ResolveOne(library, "SteamClient", &e->client, missing, &all);
    ResolveOne(library, "SteamAPI_RunCallbacks", &e->runCallbacks, missing, &all);
    ResolveOne(library, "SteamAPI_Shutdown", &e->shutdown, missing, &all);
    ResolveOne(library, "SteamAPI_GetHSteamUser", &e->getUser, missing, &all);
    ResolveOne(library, "SteamAPI_GetHSteamPipe", &e->getPipe, missing, &all);
    ResolveOne(library, "SteamAPI_RegisterCallback", &e->registerCallback, missing, &all);
    ResolveOne(library, "SteamAPI_UnregisterCallback", &e->unregisterCallback, missing, &all);
    ResolveOne(library, "SteamAPI_RegisterCallResult", &e->registerCallResult, missing, &all);
    ResolveOne(library, "SteamAPI_UnregisterCallResult", &e->unregisterCallResult, missing, &all);
    return all;
}

void SteamLibrary_Close(void* library) {
    if (library) dlclose(library);
}
