// The textures of vector data: gradient ramps sampled from their stops,
// and the embedded bitmaps decoded from their formats. The reader has
// checked the part sizes and palette indices; the compressed formats are
// left to their decoders, and one that does not decode leaves its item
// without a texture.
#include <cmath>
#include <cstring>

#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/ImageDecode.h"
#include "Files/Support/MemoryStream.h"
#include "Files/Sprite/VectorData.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kLinearWidth = 256;
constexpr int32_t kRadialSide = 64;
constexpr int32_t kRadialCentre = 31;

uint32_t ArgbOfRGBA(const uint8_t* p) {
    return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
}

// A texture of decoded pixels (0xAARRGGBB), which it copies.
int32_t TextureOf(const uint32_t* pixels, int32_t width, int32_t height) {
    if (pixels == nullptr || width < 1 || height < 1) return -1;
    return Texture_CreateFromData(width, height, pixels, uint64_t(width) * uint64_t(height) * 4);
}

// Format 0 joins the shared tables and the image into one JPEG stream. A
// tables block that is a whole stream of its own ends with an end marker
// the image's start marker follows: that pair is dropped at the join, or
// the decoder would stop at the tables.
uint32_t* DecodeJoinedJPEG(const uint8_t* tables, uint32_t tablesSize, const uint8_t* image, uint32_t imageSize,
                           int32_t* width, int32_t* height) {
    uint64_t keepTables = tablesSize, skipImage = 0;
    if (tablesSize >= 2 && imageSize >= 2 && tables[tablesSize - 2] == 0xFF && tables[tablesSize - 1] == 0xD9 &&
        image[0] == 0xFF && image[1] == 0xD8)
        keepTables -= 2, skipImage = 2;
    uint64_t size = keepTables + (imageSize - skipImage);
    uint8_t* joined = static_cast<uint8_t*>(MEM_ALLOC(size_t(size ? size : 1)));
    std::memcpy(joined, tables, size_t(keepTables));
    if (imageSize > skipImage) std::memcpy(joined + keepTables, image + skipImage, size_t(imageSize - skipImage));
    uint32_t* pixels = DecodeJPEG(joined, size, width, height);
    MEM_FREE(joined);
    return pixels;
}

// Format 2: the alpha of every pixel, one byte each, as a zlib stream read
// through the memory stream's block reader; anything but exactly one byte
// per pixel is refused.
bool ApplyInflatedAlpha(uint32_t* pixels, int32_t width, int32_t height, const uint8_t* zlib, uint32_t size) {
    int64_t count = int64_t(width) * int64_t(height);
    if (size == 0 || size > 0x7FFFFFFFu) return false;
    CStream block;
    block.WriteInteger(int32_t(size));
    block.WriteBuffer(zlib, int64_t(size));
    block.SetPosition(0);
    CStream* alpha = ZDecompressStream(&block, count);
    if (alpha == nullptr) return false;
    bool whole = alpha->GetSize() == count;
    if (whole) {
        const uint8_t* a = alpha->GetData();
        for (int64_t i = 0; i < count; ++i) pixels[i] = (pixels[i] & 0x00FFFFFFu) | uint32_t(a[i]) << 24;
    }
    CStream::Delete(alpha);
    return whole;
}

}  // namespace

uint32_t VectorGradient_Sample(const VectorFill& fill, int32_t position) {
    const std::vector<VectorGradientStop>& stops = fill.stops;
    if (stops.empty()) return 0;
    position = position < 0 ? 0 : position > 255 ? 255 : position;
    if (position < stops[0].ratio) return stops[0].colour;
    size_t k = 1;
    while (k < stops.size() && stops[k].ratio < position) ++k;
    if (k == stops.size()) return stops.back().colour;
    int32_t r0 = stops[k - 1].ratio, r1 = stops[k].ratio;
    uint32_t c0 = stops[k - 1].colour, c1 = stops[k].colour;
    int32_t t = r1 == r0 ? 0 : ((position - r0) * 256) / (r1 - r0);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int32_t a = int32_t((c0 >> shift) & 0xFF), b = int32_t((c1 >> shift) & 0xFF);
        int32_t channel = (a * (256 - t)) / 256 + (b * t) / 256;
        out |= uint32_t(channel & 0xFF) << shift;
    }
    return out;
}

int32_t VectorGradient_CreateTexture(const VectorFill& fill) {
    if (fill.gradientKind == VECTOR_GRADIENT_LINEAR) {
        uint32_t ramp[kLinearWidth];
        for (int32_t i = 0; i < kLinearWidth; ++i) ramp[i] = VectorGradient_Sample(fill, i);
        return TextureOf(ramp, kLinearWidth, 1);
    }
    if (fill.gradientKind != VECTOR_GRADIENT_RADIAL) return -1;
    std::vector<uint32_t> disc(size_t(kRadialSide) * kRadialSide);
    for (int32_t i = 0; i < kRadialSide; ++i)
        for (int32_t j = 0; j < kRadialSide; ++j) {
            float dx = float(j - kRadialCentre), dy = float(i - kRadialCentre);
            // Positions past the rim are clamped by the sampler to its colour.
            float at = std::sqrt(dx * dx + dy * dy) / float(kRadialCentre) * 255.0f;
            disc[size_t(i) * kRadialSide + size_t(j)] = VectorGradient_Sample(fill, int32_t(std::floor(at)));
        }
    return TextureOf(disc.data(), kRadialSide, kRadialSide);
}

int32_t VectorFill_CreateTexture(const VectorItem& item, const uint8_t* sharedImage, uint32_t sharedImageSize,
                                 int32_t& width, int32_t& height) {
    width = height = 0;
    const uint8_t* const* part = item.parts;
    const uint32_t* size = item.partSizes;
    uint32_t* pixels = nullptr;
    switch (item.format) {
        case 0:
            pixels = sharedImage != nullptr
                         ? DecodeJoinedJPEG(sharedImage, sharedImageSize, part[0], size[0], &width, &height)
                         : DecodeJPEG(part[0], size[0], &width, &height);
            break;
        case 1: pixels = DecodeJPEG(part[0], size[0], &width, &height); break;
        case 2:
            pixels = DecodeJPEG(part[0], size[0], &width, &height);
            if (pixels != nullptr && !ApplyInflatedAlpha(pixels, width, height, part[1], size[1])) {
                MEM_FREE(pixels);
                pixels = nullptr;
            }
            break;
        case 3: {
            // The shared PNG reader owns its pixels until it is freed.
            const uint32_t* png = DecodePNG(part[0], size[0], &width, &height, false);
            int32_t id = png != nullptr ? TextureOf(png, width, height) : -1;
            FreePNGReader();
            return id;
        }
        case 4: pixels = DecodeGIF(part[0], size[0], &width, &height); break;
        case 5:
        case 8: {
            width = item.width, height = item.height;
            if (width < 1 || height < 1) return -1;
            uint64_t stride = (uint64_t(width) + 3) & ~uint64_t(3);
            pixels = static_cast<uint32_t*>(MEM_ALLOC(size_t(width) * size_t(height) * 4 + 4));
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    pixels[size_t(y) * size_t(width) + size_t(x)] =
                        ArgbOfRGBA(part[1] + 4 * size_t(part[0][uint64_t(y) * stride + uint64_t(x)]));
            break;
        }
        case 6:
        case 7:
        case 9: {
            width = item.width, height = item.height;
            if (width < 1 || height < 1) return -1;
            size_t count = size_t(width) * size_t(height);
            pixels = static_cast<uint32_t*>(MEM_ALLOC(count * 4 + 4));
            for (size_t i = 0; i < count; ++i) pixels[i] = ArgbOfRGBA(part[0] + 4 * i);
            break;
        }
        default: return -1;
    }
    int32_t id = TextureOf(pixels, width, height);
    MEM_FREE(pixels);
    return id;
}

void VectorData_CreateTextures(VectorData& data) {
    for (VectorItem& item : data.items) {
        if (item.type == VECTOR_ITEM_BITMAP) {
            int32_t w = 0, h = 0;
            item.texture = VectorFill_CreateTexture(item, data.sharedImage, data.sharedImageSize, w, h);
            if (Texture_Exists(item.texture)) {
                item.page = Texture_Get(item.texture);
                item.width = w, item.height = h;
            }
        }
        for (VectorStyleGroup& g : item.groups)
            for (VectorFill& f : g.fills) {
                if (f.type != VECTOR_FILL_GRADIENT) continue;
                f.texture = VectorGradient_CreateTexture(f);
                if (Texture_Exists(f.texture)) f.page = Texture_Get(f.texture);
            }
        for (int i = 0; i < 3; ++i) item.parts[i] = nullptr;
    }
    data.sharedImage = nullptr;
    data.sharedImageSize = 0;
}

void VectorData_FreeTextures(VectorData& data) {
    for (VectorItem& item : data.items) {
        if (item.texture >= 0) Texture_Free(item.texture);
        item.texture = -1;
        item.page = nullptr;
        for (VectorStyleGroup& g : item.groups)
            for (VectorFill& f : g.fills) {
                if (f.texture >= 0) Texture_Free(f.texture);
                f.texture = -1;
                f.page = nullptr;
            }
    }
}
