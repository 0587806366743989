/*
 * Keeps the fonts by index and lets them be added, replaced, looked up and deleted at run time. An
 * add or replace call builds a CFontCL from a font file, a sprite with a first character, or a
 * sprite with a character list, then hands it to Append or Put, which place it in g_Fonts. For a
 * first character, CharacterList spells out the characters frame by frame, for added fonts through
 * g_FontCharMap. Font_Init has to run first: it starts FreeType, empties the table and registers
 * the lookups by which constants and textures reach fonts.
 */
#include "Files/Font/FontTable.h"

#include "Files/Base/Console.h"
#include "Files/Code/Constants.h"
#include "Files/Graphics/GraphicsBuiltins.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Support/Utf8.h"
#include "Host/Fonts/MemoryFace.h"
#include "Platform/MemoryManager.h"

FontTable g_Fonts;
uint16_t g_FontCharMap[256];

namespace {

constexpr const char* kNewFontPrefix = "__newfont";

// Until a package gives its map, entry i is character i.
void ResetCharMap() {
    for (int i = 0; i < 256; ++i) g_FontCharMap[i] = uint16_t(i);
}

int32_t Append(CFontCL* font) { return g_Fonts.Append(font, kNewFontPrefix); }

// Takes ownership of font: it ends up in the slot, or is deleted when the index is out of range.
// The slot's former font is deleted, so pointers got earlier from Font_Data for this index go
// stale.
bool Put(int32_t index, CFontCL* font) {
    if (!g_Fonts.InRange(index)) {
        MEM_DELETE(font);
        return false;
    }
    MEM_DELETE(g_Fonts.items[index]);
    g_Fonts.items[index] = font;
    return true;
}

// The UTF-8 list of characters for frames 0..frames-1: the map's entries
// from first on, or the codes first + i themselves. A map entry outside the
// map ends the list (frame i must stay the i-th character).
char* CharacterList(int32_t sprite, int32_t first, bool throughMap) {
    const CSprite* s = Sprite_Data(sprite);
    int32_t frames = s && s->m_FrameCount > 0 ? s->m_FrameCount : 0;
    if (frames > 65536) frames = 65536;
    char* list = static_cast<char*>(MEM_ALLOC_CLEAR(size_t(frames) * 3 + 1));
    char* cursor = list;
    for (int32_t i = 0; i < frames; ++i) {
        // Widened to 64 bits so that a large first plus i cannot overflow. With first 250 and 20
        // frames through the map, entries 250 to 255 give at most six characters and the list ends
        // there.
        int64_t at = int64_t(first) + i;
        if (throughMap && (at < 0 || at > 255)) break;
        uint32_t code = throughMap ? g_FontCharMap[at] : uint32_t(at);
        // A 0 would end the list early; it has no glyph to give.
        if ((code & 0xFFFF) == 0) break;
        UTF8_EncodeChar(&cursor, code);
    }
    *cursor = 0;
    return list;
}

CFontCL* SpriteFont(int32_t sprite, int32_t first, bool throughMap, bool proportional, int32_t separation) {
    char* list = CharacterList(sprite, first, throughMap);
    CFontCL* font = MEM_NEW(CFontCL, sprite, list, proportional, separation);
    // The list is only lent to the constructor, so the font must not keep this pointer.
    MEM_FREE(list);
    return font;
}

bool TextureOf(int32_t index, int64_t* textureValue) {
    const CFontCL* font = Font_Data(index);
    if (font == nullptr) return false;
    *textureValue = font->GetTexture();
    return true;
}

}  // namespace

void Font_Init() {
    // A FreeType failure is only logged; the table and the lookups are still set up.
    if (int32_t error = fonts::FreeType_Init())
        g_OutputConsole.Output("Error while initialising FreeType %d\n", int(error));
    Font_FreeAll();
    Code_Constant_SetFinder(ConstantResource::Font, Font_Find);
    Texture_SetFontLookup(TextureOf);
}

void Font_FreeAll() {
    // Textures go first, while the table still holds the fonts that release them.
    Font_FreeTextures();
    g_Fonts.FreeAll();
    ResetCharMap();
}

void Font_InitTextures() {
    for (int32_t i = 0; i < g_Fonts.count; ++i)
        if (g_Fonts.items[i]) g_Fonts.items[i]->CreateTexture();
}

void Font_FreeTextures() {
    for (int32_t i = 0; i < g_Fonts.count; ++i)
        if (g_Fonts.items[i]) g_Fonts.items[i]->FreeTexture();
}

int32_t Font_Count() { return g_Fonts.count; }
bool Font_Exists(int32_t index) { return g_Fonts.Exists(index); }
CFontCL* Font_Data(int32_t index) { return g_Fonts.Data(index); }
const char* Font_GetName(int32_t index) { return g_Fonts.Name(index); }
int32_t Font_Find(const char* name) { return g_Fonts.Find(name); }

int32_t Font_Add(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last) {
    return Append(MEM_NEW(CFontCL, fileName, size, bold, italic, first, last));
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
    // Goes through the character map, while Font_ReplaceSprite takes first + i as the code itself.
    return Append(SpriteFont(sprite, first, true, proportional, separation));
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation) {
    return Append(MEM_NEW(CFontCL, sprite, characters ? characters : "", proportional, separation));
}

bool Font_Replace(int32_t index, const char* fileName, int32_t size, bool bold, bool italic, int32_t first,
                  int32_t last) {
    // Checked before MEM_NEW so that no font is built for an index Put would refuse.
    if (!g_Fonts.InRange(index)) return false;
    return Put(index, MEM_NEW(CFontCL, fileName, size, bold, italic, first, last));
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation) {
    if (!g_Fonts.InRange(index)) return false;
    return Put(index, SpriteFont(sprite, first, false, proportional, separation));
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation) {
    if (!g_Fonts.InRange(index)) return false;
    return Put(index, MEM_NEW(CFontCL, sprite, characters ? characters : "", proportional, separation));
}

bool Font_Delete(int32_t index) {
    if (!Font_Exists(index)) return false;
    g_Fonts.Empty(index);
    return true;
}
