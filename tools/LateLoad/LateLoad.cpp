#include "tools/LateLoad/LateLoad.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

namespace {

[[noreturn]] void Fail(const char* what) {
    fprintf(stderr, "%s\n", what ? what : "late-loaded library: unknown error");
    fflush(stderr);
    // The exit status the dynamic loader gives when a library is missing.
    _exit(127);
}

}  // namespace

extern "C" __attribute__((visibility("hidden"))) void* LateLoad_Resolve(LateLibrary* library, uint64_t index) {
    if (index >= library->count) Fail("late-loaded library: stub index out of range");
    void* handle = __atomic_load_n(&library->handle, __ATOMIC_ACQUIRE);
    if (!handle) {
        // Global, as a library linked at start-up is: what it loads in turn
        // (plugins, drivers) may look its symbols up by name.
        handle = dlopen(library->soname, RTLD_LAZY | RTLD_GLOBAL);
        if (!handle) Fail(dlerror());
        __atomic_store_n(&library->handle, handle, __ATOMIC_RELEASE);
    }
    void* function = dlsym(handle, library->names[index]);
    if (!function) Fail(dlerror());
    __atomic_store_n(&library->slots[index], function, __ATOMIC_RELEASE);
    return function;
}

bool LateLoad_IsLoaded(const char* soname) {
    void* handle = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) return false;
    dlclose(handle);
    return true;
}
