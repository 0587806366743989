// libFuzzer target over the image decoders: arbitrary bytes through the
// PNG, JPEG and GIF readers and the by-magic entry. Nothing may crash, read
// out of bounds or leak a block.
#include <cstddef>
#include <cstdint>

#include "Files/Graphics/ImageDecode.h"
#include "Platform/MemoryManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int64_t blocks = MemoryManager::BlocksInUse();
    int32_t w = 0, h = 0;
    MEM_FREE(DecodeJPEG(data, size, &w, &h));
    MEM_FREE(DecodeGIF(data, size, &w, &h));
    DecodePNG(data, size, &w, &h, false);
    FreePNGReader();
    GetPNGInfo(data, size, &w, &h, false);
    MEM_FREE(Image_Decode(data, size, &w, &h));
    if (MemoryManager::BlocksInUse() != blocks) __builtin_trap();
    return 0;
}
