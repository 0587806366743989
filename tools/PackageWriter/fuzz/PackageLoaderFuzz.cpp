// libFuzzer target over the package loader: framing, header, options, code
// and string tables, reference chains, the opcode remap and texture pages.
// Seeds are packages written by the package writer (see .ci/fuzz).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Files/Run/RunnerFlags.h"
#include "Files/Runner/PackageFixups.h"
#include "Files/Runner/PackageNames.h"
#include "Files/Runner/RunnerForm.h"
#include "Platform/MemoryManager.h"

namespace {

// Every name binds, so that every chain is followed too.
bool AnyFunction(const char*, int32_t* id) {
    *id = 1;
    return true;
}
int32_t AnyVariable(const char*, int32_t kind, int32_t slot) { return kind == -6 ? 1 : 100000 + slot; }

int32_t AnyTexture(const uint8_t* data, uint64_t size, bool) {
    // Touch the bytes the loader promises are inside the file.
    return data && size ? data[size - 1] : -1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_Headless = true;
    PackageNameBinding binding = Package_NameBinding();
    binding.functionId = AnyFunction;
    binding.setVariableName = AnyVariable;
    Package_SetNameBinding(&binding);
    TXTR_SetTextureMaker(AnyTexture);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (64u << 20)) return 0;
    Runner_LoadPackageFromMemory(data, size);
    Game_FreeData();
    return 0;
}
