#include "Host/Fonts/FontFace.h"

#include <fontconfig/fontconfig.h>
#include "Host/Fonts/FreeTypeLibrary.h"
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <string>

namespace fonts {

struct FontFace {
    FT_Face face;
    std::string file;
    FontMetrics metrics;
};

namespace {

constexpr int32_t kDefaultPixelHeight = 16;

bool EnsureLibrary() { return FreeType_Library() != nullptr && FcInit(); }

// The best-matching file for the request, "" when fontconfig has none.
std::string MatchFile(const FontRequest& r, int* index) {
    FcPattern* pattern = FcPatternCreate();
    const char* family = r.face && *r.face ? r.face : "sans-serif";
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, r.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, r.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string file;
    if (match) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
            file = reinterpret_cast<const char*>(path);
        if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}

int32_t Round26(FT_Pos v) { return int32_t((v + 32) >> 6); }

// The cell of a line in font units: the Windows ascent and descent of the
// OS/2 table where the face has one (what a cell height is measured
// against), else the horizontal header's.
void CellUnits(FT_Face face, int64_t* ascent, int64_t* descent) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        *ascent = os2->usWinAscent;
        *descent = os2->usWinDescent;
        return;
    }
    *ascent = face->ascender;
    *descent = -int64_t(face->descender);
}

}  // namespace

FontFace* FontFace_Open(const FontRequest& r) {
    if (!EnsureLibrary()) return nullptr;
    int index = 0;
    std::string file = MatchFile(r, &index);
    if (file.empty()) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(FreeType_Library(), file.c_str(), index, &face) != 0) return nullptr;
    // A cell height is ascent + descent: the em is scaled down so the cell fits.
    int32_t em = r.height < 0 ? -r.height : r.height > 0 ? r.height : kDefaultPixelHeight;
    int64_t ascent = 0, descent = 0;
    CellUnits(face, &ascent, &descent);
    const int64_t upem = face->units_per_EM > 0 ? face->units_per_EM : 1;
    if (r.height > 0 && ascent + descent > 0)
        em = int32_t((int64_t(r.height) * upem + (ascent + descent) / 2) / (ascent + descent));
    if (em < 1) em = 1;
    if (em > 4096) em = 4096;
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(em)) != 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    auto* f = new FontFace{face, file, {}};
    int32_t a = int32_t((ascent * em + upem / 2) / upem), d = int32_t((descent * em + upem / 2) / upem);
    f->metrics = {a, d, Round26(face->size->metrics.height), em};
    return f;
}

void FontFace_Close(FontFace* face) {
    if (!face) return;
    FT_Done_Face(face->face);
    delete face;
}

const char* FontFace_File(const FontFace* face) { return face ? face->file.c_str() : ""; }

FontMetrics FontFace_Metrics(const FontFace* face) { return face ? face->metrics : FontMetrics{}; }

bool FontFace_RenderGlyph(FontFace* face, uint32_t codePoint, GlyphImage* out) {
    if (!face || !out) return false;
    FT_UInt index = FT_Get_Char_Index(face->face, codePoint);
    if (index == 0) return false;
    if (FT_Load_Glyph(face->face, index, FT_LOAD_RENDER) != 0) return false;
    const FT_GlyphSlot g = face->face->glyph;
    if (g->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return false;
    // Rows as FreeType keeps them; a pitch other than the width is not
    // expected for grey coverage, and is refused rather than misread.
    if (g->bitmap.rows > 0 && g->bitmap.pitch != int(g->bitmap.width)) return false;
    *out = {int32_t(g->bitmap.width), int32_t(g->bitmap.rows), g->bitmap_left, g->bitmap_top,
            Round26(g->advance.x), g->bitmap.buffer};
    return true;
}

}  // namespace fonts
