// libFuzzer target over vector sprite data as a ".qbs" file brings it: the
// checked reader, the decoders of the embedded bitmaps, the masks and one
// draw of every frame (with and without fringes) into the vertex batch.
// Nothing may crash, read out of bounds or leak a block.
#include <cstddef>
#include <cstdint>

#include "Files/Graphics/GraphicsBuiltins.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Runner/PackageReader.h"
#include "Files/Sprite/Sprite.h"
#include "Platform/MemoryManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Without a device, pages keep their pixels so that textures are made.
    g_CreateTexturesOnDemand = true;
    int64_t blocks = MemoryManager::BlocksInUse();
    {
        CSprite sprite;
        PackageReader reader(data, size, "vector sprite file");
        if (sprite.LoadVectorData(reader, 0, 1, 1)) {
            for (int32_t frame = 0; frame < sprite.m_FrameCount && frame < 8; ++frame) {
                g_SwfAAEnabled = frame % 2 == 1;
                sprite.DrawVector(frame, 1, 1, 10, 10, 1.5f, -2, 30, 0xFFFFFF, 1);
            }
            // Scaled to tiles of 32 pixels: nine tiles over the region.
            float xscale = sprite.m_Width > 0 ? 32.0f / float(sprite.m_Width) : 1.0f;
            float yscale = sprite.m_Height > 0 ? 32.0f / float(sprite.m_Height) : 1.0f;
            sprite.DrawVectorTiled(0, 0, 0, xscale, yscale, true, true, 0, 0, 64, 64, 0xFFFFFF, 1);
        }
        sprite.Clear();
    }
    g_SwfAAEnabled = false;
    FlushBatch();
    FreeBatchPool();
    Texture_FreeAll();
    if (MemoryManager::BlocksInUse() != blocks) __builtin_trap();
    return 0;
}
