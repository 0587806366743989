/*
 * Opens shared objects with the dynamic loader and calls their entry points through libffi. A
 * library handle is the loader's own pointer under another type, so it goes straight back to the
 * loader for lookups and closing. Both ways of calling first list the argument types, then prepare
 * a call interface, and make the call only if that succeeds. Nothing prepared for one call is kept
 * for the next.
 */
#include "Host/Dll/Dll.h"

#include <cstdio>
#include <dlfcn.h>
#include <ffi.h>

namespace {

void CopyReason(char* error, size_t errorSize, const char* reason) {
    if (error && errorSize) std::snprintf(error, errorSize, "%s", reason ? reason : "unknown reason");
}

}  // namespace

HostLibrary* HostDll_Open(const char* absolutePath, char* error, size_t errorSize) {
    // A path without a slash would send the loader through the library
    // search path: only absolute paths are opened.
    if (!absolutePath || absolutePath[0] != '/') {
        CopyReason(error, errorSize, "not an absolute path");
        return nullptr;
    }
    // Clears an error left by an earlier loader call, so the reason reported is this open's own.
    dlerror();
    // RTLD_NOW makes an unresolved function fail here rather than in the middle of a later call;
    // RTLD_LOCAL keeps this library's symbols from serving libraries loaded after it.
    void* handle = dlopen(absolutePath, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        CopyReason(error, errorSize, dlerror());
        return nullptr;
    }
    return static_cast<HostLibrary*>(handle);
}

void* HostDll_Symbol(HostLibrary* library, const char* name) {
    if (!library || !name) return nullptr;
    return dlsym(library, name);
}

void HostDll_Close(HostLibrary* library) {
    if (library) dlclose(library);
}

bool HostDll_Call(void* entry, int argc, const HostDllArgument* args, bool textResult, double* realResult,
                  const char** textOut) {
    if (!entry || argc < 0 || argc > kHostDllMaxArguments) return false;
    ffi_type* types[kHostDllMaxArguments];
    void* values[kHostDllMaxArguments];
    for (int i = 0; i < argc; ++i) {
        types[i] = args[i].isText ? &ffi_type_pointer : &ffi_type_double;
        // libffi takes the address of each value, not the value, so this points into args, which
        // must stay in place until the call returns.
        values[i] = args[i].isText ? static_cast<void*>(const_cast<const char**>(&args[i].text))
                                    : static_cast<void*>(const_cast<double*>(&args[i].real));
    }
    ffi_cif cif;
    ffi_type* result = textResult ? &ffi_type_pointer : &ffi_type_double;
    if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, unsigned(argc), result, types) != FFI_OK) return false;
    // The return slot is at least a register wide, whatever the type.
    union {
        double real;
        const char* text;
        ffi_arg raw;
    } out{};
    ffi_call(&cif, FFI_FN(entry), &out, values);
    if (textResult) *textOut = out.text;
    else *realResult = out.real;
    return true;
}

bool HostDll_CallWithPointers(void* entry, int count, void* const* pointers) {
    if (!entry || count < 0 || count > kHostDllMaxArguments) return false;
    ffi_type* types[kHostDllMaxArguments];
    void* values[kHostDllMaxArguments];
    for (int i = 0; i < count; ++i) {
        types[i] = &ffi_type_pointer;
        values[i] = const_cast<void**>(&pointers[i]);
    }
    ffi_cif cif;
    if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, unsigned(count), &ffi_type_void, types) != FFI_OK) return false;
    ffi_call(&cif, FFI_FN(entry), nullptr, values);
    return true;
}
