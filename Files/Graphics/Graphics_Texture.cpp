/*
 * Keeps the table of texture ids that the rest of the graphics code draws with, and a second list
 * of page entries whose addresses scripts may hold as texture values. The create functions make a
 * page, then store it in a record under an id; lookups go from id to record to page. A texture
 * value is resolved against the table first and the entry list second, so one number can carry
 * either an id or an address. The hook has to be installed before package textures are read.
 */
#include "Files/Graphics/Graphics_Texture.h"

#include <cstring>

#include "Files/Graphics/Surface.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics_API/TexturePage.h"
#include "Files/Runner/ChunkTag.h"
#include "Files/Runner/PackageFixups.h"
#include "Files/Runner/RunnerForm.h"
#include "Platform/MemoryManager.h"

TextureRecord** g_Textures = nullptr;
int32_t g_TextureCount = 0;

namespace {

#define TEXTURE_ALLOC(n) MemoryManager::Alloc((n), "Files/Graphics/Graphics_Texture", __LINE__, true)

// The lowest free id, or a new one at the end.
int32_t NewId() {
    // A freed record stays allocated with valid at 0, so other ids never shift and a freed id is
    // handed out again: with 0 and 2 in use, the next id is 1.
    for (int32_t i = 0; i < g_TextureCount; ++i)
        if (!g_Textures[i]->valid) return i;
    g_Textures = static_cast<TextureRecord**>(MemoryManager::ReAllocGeometric(
        g_Textures, sizeof(TextureRecord*) * size_t(g_TextureCount + 1), "Files/Graphics/Graphics_Texture", __LINE__));
    g_Textures[g_TextureCount] = static_cast<TextureRecord*>(TEXTURE_ALLOC(sizeof(TextureRecord)));
    return g_TextureCount++;
}

// A null page is stored too and still takes an id, so a caller that must know whether creation
// worked has to look at the page.
int32_t Store(TexturePage* page, int32_t width, int32_t height, float invW, float invH) {
    int32_t id = NewId();
    TextureRecord* r = g_Textures[id];
    *r = TextureRecord{page, int16_t(width), int16_t(height), invW, invH, 1};
    return id;
}

// A side of 4 gives 0.25; zero or less gives 1 instead of a division by zero.
float Inverse(int32_t n) { return n > 0 ? 1.0f / float(n) : 1.0f; }

// Entries handed out to scripts, sorted by address for lookup.
TexturePageEntry** g_Entries = nullptr;
int32_t g_EntryCount = 0;

// Binary search for the first slot whose address is not below e. With entries at 0x100, 0x200 and
// 0x300, 0x200 gives 1 and 0x250 gives 2, the place to insert. The result can equal g_EntryCount,
// so callers check the bound before comparing the slot.
int32_t EntrySlot(TexturePageEntry* e) {
    int32_t lo = 0, hi = g_EntryCount;
    while (lo < hi) {
        int32_t mid = (lo + hi) / 2;
        if (reinterpret_cast<uintptr_t>(g_Entries[mid]) < reinterpret_cast<uintptr_t>(e))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

}  // namespace

int32_t Texture_CreateEmpty(int32_t width, int32_t height, bool renderTarget) {
    TexturePage* p = CreateTexturePage(width, height, renderTarget ? kPageRenderTarget : 0, kFormatA8R8G8B8);
    return Store(p, width, height, p ? Inverse(TexturePage_Width(p)) : 1.0f, p ? Inverse(TexturePage_Height(p)) : 1.0f);
}

int32_t Texture_CreateFromData(int32_t width, int32_t height, const void* data, uint64_t byteSize) {
    ImageInfo info{};
    TexturePage* p;
    // Exactly four bytes per pixel means raw pixels; other sizes are decoded as an image. The
    // product is taken in 64 bits, since 32768 x 32768 x 4 would wrap to 0 in 32.
    if (width > 0 && height > 0 && byteSize == uint64_t(width) * uint64_t(height) * 4)
        p = CreateTexturePageFromRGBA(static_cast<const uint32_t*>(data), width, height, &info);
    else
        p = CreateTexturePageFromImage(static_cast<const uint8_t*>(data), byteSize, &info, kFormatA8R8G8B8);
    return Store(p, width, height, p ? Inverse(TexturePage_Width(p)) : 1.0f, p ? Inverse(TexturePage_Height(p)) : 1.0f);
}

int32_t Texture_CreateFromTXTR(const uint8_t* image, uint64_t sizeBound, uint32_t, bool) {
    ImageInfo info{};
    TexturePage* p = image ? CreateTexturePageFromImage(image, sizeBound, &info, kFormatA8R8G8B8) : nullptr;
    int32_t w = p ? TexturePage_Width(p) : 0, h = p ? TexturePage_Height(p) : 0;
    return Store(p, w, h, Inverse(w), Inverse(h));
}

int32_t Texture_CreateFromGlyphs(int32_t width, int32_t height, const uint8_t* coverage) {
    if (width < 1 || height < 1 || !coverage) return -1;
    size_t n = size_t(width) * size_t(height);
    uint32_t* pixels = static_cast<uint32_t*>(MEM_ALLOC(n * 4));
    // White with the coverage as alpha: 0x80 becomes 0x80FFFFFF. The low 24 bits are full but
    // never carry, as the product only touches the top byte.
    for (size_t i = 0; i < n; ++i) pixels[i] = 0x00FFFFFFu + uint32_t(coverage[i]) * 0x1000000u;
    int32_t id = Texture_CreateEmpty(width, height, false);
    TexturePage* p = Texture_Get(id);
    if (!p || !UpdateTexturePixels(p, 0, width, height, pixels)) {
        Texture_Free(id);
        id = -1;
    }
    MEM_FREE(pixels);
    return id;
}

int32_t Texture_WrapPage(TexturePage* page, int32_t width, int32_t height) {
    return Store(page, width, height, Inverse(width), Inverse(height));
}

void Texture_Free(int32_t id) {
    if (id < 0 || id >= g_TextureCount || !g_Textures[id]->valid) return;
    FreeTexturePage(g_Textures[id]->page);
    g_Textures[id]->page = nullptr;
    g_Textures[id]->valid = 0;
}

void Texture_FreeAll() {
    for (int32_t i = 0; i < g_TextureCount; ++i) {
        if (g_Textures[i]->valid) FreeTexturePage(g_Textures[i]->page);
        MEM_FREE(g_Textures[i]);
    }
    MEM_FREE(g_Textures);
    g_Textures = nullptr;
    g_TextureCount = 0;
    MEM_FREE(g_Entries);
    g_Entries = nullptr;
    g_EntryCount = 0;
    // The surfaces' textures went with the table.
    Surface_ForgetAll();
}

// Drops the records alone: the pages are not freed and the entry list stays, unlike
// Texture_FreeAll.
void Texture_ClearTable() {
    for (int32_t i = 0; i < g_TextureCount; ++i) MEM_FREE(g_Textures[i]);
    MEM_FREE(g_Textures);
    g_Textures = nullptr;
    g_TextureCount = 0;
}

void Texture_UnloadAll() {
    // Walks the list of pages, not the ids. The next link is read after the unload, so unloading
    // must leave the page in the list.
    for (TexturePage* p = g_TexturePages; p; p = p->next) UnloadTexturePage(p);
}

TexturePage* Texture_Get(int32_t id) { return Texture_Exists(id) ? g_Textures[id]->page : nullptr; }

// The image's share of its page, as a texture coordinate: 100 pixels on a page 128 wide give
// 0.78125. An unknown id gives 1.
float Texture_GetWidth(int32_t id) {
    return Texture_Exists(id) ? float(g_Textures[id]->imageWidth) * g_Textures[id]->inversePageWidth : 1.0f;
}
float Texture_GetHeight(int32_t id) {
    return Texture_Exists(id) ? float(g_Textures[id]->imageHeight) * g_Textures[id]->inversePageHeight : 1.0f;
}

// GL has no residency hints: preloading means making the texture now.
void Texture_Preload(int32_t id) { EnsureTextureCreated(Texture_Get(id)); }
void Texture_SetPriority(int32_t, int32_t) {}

namespace {
int32_t MakeFromPackage(const uint8_t* data, uint64_t size, bool flag) {
    return Texture_CreateFromTXTR(data, size, 0, flag);
}
}  // namespace

void Texture_InstallPackageHook() { TXTR_SetTextureMaker(MakeFromPackage); }

// Keeps the list sorted and free of duplicates. Only the address is kept, so an entry must stay
// where it is until it is unregistered.
void TexturePageEntry_Register(TexturePageEntry* e) {
    if (!e) return;
    int32_t at = EntrySlot(e);
    if (at < g_EntryCount && g_Entries[at] == e) return;
    g_Entries = static_cast<TexturePageEntry**>(MemoryManager::ReAllocGeometric(
        g_Entries, sizeof(TexturePageEntry*) * size_t(g_EntryCount + 1), __FILE__, __LINE__));
    std::memmove(g_Entries + at + 1, g_Entries + at, sizeof(TexturePageEntry*) * size_t(g_EntryCount - at));
    g_Entries[at] = e;
    ++g_EntryCount;
}

void TexturePageEntry_Unregister(TexturePageEntry* e) {
    // A null or unknown entry falls out at the check below, because null is never registered.
    int32_t at = EntrySlot(e);
    if (at >= g_EntryCount || g_Entries[at] != e) return;
    std::memmove(g_Entries + at, g_Entries + at + 1, sizeof(TexturePageEntry*) * size_t(g_EntryCount - at - 1));
    --g_EntryCount;
    if (g_EntryCount == 0) {
        MEM_FREE(g_Entries);
        g_Entries = nullptr;
    }
}

bool Texture_ResolveValue(int64_t value, int32_t& id, TexturePageEntry*& entry) {
    id = -1;
    entry = nullptr;
    // Numbers inside the table's range are taken as ids; a freed one fails here and is not tried
    // as an address.
    if (value >= 0 && value < g_TextureCount) {
        if (!g_Textures[value]->valid) return false;
        id = int32_t(value);
        return true;
    }
    // The pointer is only compared with registered addresses, never read, so an arbitrary number
    // from a script just fails to match.
    TexturePageEntry* e = reinterpret_cast<TexturePageEntry*>(uintptr_t(value));
    int32_t at = EntrySlot(e);
    if (at < g_EntryCount && g_Entries[at] == e) {
        entry = e;
        return true;
    }
    return false;
}

TexturePage* Texture_PageOfValue(int64_t value) {
    int32_t id = -1;
    TexturePageEntry* entry = nullptr;
    if (value == -1 || !Texture_ResolveValue(value, id, entry)) return nullptr;
    // An entry names its texture by id, which may have been freed since, hence the second
    // existence check.
    if (entry) id = entry->texture;
    return Texture_Exists(id) ? Texture_Get(id) : nullptr;
}

int32_t TexturePageEntry_RegisterPackage() {
    const PackageChunk* chunk = GamePackage_FindChunk(g_GameData, ChunkTag("TPAG"));
    if (!chunk || chunk->length < 4) return 0;
    const uint8_t* data = g_GameData.data;
    // Reads a little-endian word byte by byte, so the offset needs no alignment.
    auto word = [&](uint64_t at) {
        return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
               uint32_t(data[at + 3]) << 24;
    };
    uint64_t count = word(chunk->body);
    // The same bounds the loader checked: the list inside the chunk, each
    // entry inside the file.
    if (count > (chunk->length - 4) / 4) return 0;
    int32_t n = 0;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t at = word(chunk->body + 4 + 4 * i);
        if (at == 0 || at + sizeof(TexturePageEntry) > g_GameData.size) continue;
        // Entries are used in place inside the package data, so a misaligned one is skipped. The
        // data must outlive their registration.
        if ((reinterpret_cast<uintptr_t>(data) + at) % alignof(TexturePageEntry) != 0) continue;
        TexturePageEntry_Register(reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(data) + at));
        // Counts accepted offsets, so an entry listed twice counts twice though it is registered
        // once.
        ++n;
    }
    return n;
}
