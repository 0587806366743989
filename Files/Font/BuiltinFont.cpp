// The built-in debug font: its glyph table over the debug font page (the
// embedded picture that the overlays draw from too) and that page itself.
#include <array>
#include <cstring>
#include <vector>

#include "Files/Base/EmbeddedImages.h"
#include "Files/Font/Font.h"
#include "Files/Graphics_API/TexturePage.h"

TexturePage* g_DebugFontPage = nullptr;

namespace {

constexpr int32_t kGlyphCount = kBuiltinFontLast - kBuiltinFontFirst + 1;
static_assert(kBuiltinFontFirst == kDebugFontFirstCode && kBuiltinFontLast == kDebugFontLastCode);

// The page's designs are 10 x 14; a glyph's rectangle starts at its design
// and reaches one column past it, so text keeps a column between letters.
// Space and the wide letters have the sizes that set how text measures.
constexpr uint8_t kPlainWidth = 11, kPlainHeight = 14;
struct SizeOverride {
    char code;
    uint8_t width, height;
};
constexpr SizeOverride kOverrides[] = {{' ', 7, 13}, {'A', 11, 13}, {'M', 12, 13}, {'W', 15, 15}};

std::array<BuiltinGlyphRect, kGlyphCount> MakeTable() {
    std::array<BuiltinGlyphRect, kGlyphCount> table{};
    for (int32_t i = 0; i < kGlyphCount; ++i) {
        int32_t x = 0, y = 0, w = 0, h = 0;
        EmbeddedImages_DebugFontGlyph(kBuiltinFontFirst + i, &x, &y, &w, &h);
        table[size_t(i)] = {uint8_t(x), uint8_t(y), kPlainWidth, kPlainHeight};
    }
    for (const SizeOverride& o : kOverrides) {
        BuiltinGlyphRect& r = table[size_t(o.code - kBuiltinFontFirst)];
        r.width = o.width;
        r.height = o.height;
    }
    return table;
}

}  // namespace

const BuiltinGlyphRect* BuiltinFont_Table() {
    static const std::array<BuiltinGlyphRect, kGlyphCount> table = MakeTable();
    return table.data();
}

TexturePage* DebugFontPage_Make() {
    if (g_DebugFontPage) return g_DebugFontPage;
    // The embedded picture is an uncompressed 32-bit DDS file: its pixels
    // follow the 128-byte header as the page's own words.
    constexpr size_t kHeader = 128;
    const size_t count = size_t(kDebugFontPageWidth) * size_t(kDebugFontPageHeight);
    const uint8_t* data = EmbeddedImage_Data(kEmbeddedImageDebugFont);
    if (!data || size_t(EmbeddedImage_Size(kEmbeddedImageDebugFont)) < kHeader + count * 4) return nullptr;
    std::vector<uint32_t> pixels(count);
    std::memcpy(pixels.data(), data + kHeader, count * 4);
    g_DebugFontPage = CreateTexturePageFromRGBA(pixels.data(), kDebugFontPageWidth, kDebugFontPageHeight, nullptr);
    return g_DebugFontPage;
}
