// Reading skeleton sprites from files and from the package, the page
// textures they draw from, and the lists the builtins ask for.
#include "Files/Animation/SkeletonSprite.h"

#include <cstring>

#include "Files/Animation/SkeletonScramble.h"
#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/ImageDecode.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/DS_Services.h"
#include "Host/Skeleton/SkeletonReaders.h"
#include "Platform/MemoryManager.h"

namespace {

// Shared by all skeleton sprites and raised before use, so no two loads get the same serial, and 0
// stays the value of a sprite that has never been loaded.
uint64_t g_LoadSerial = 0;

// The page image of a package blob: every page of its atlas takes it.
struct BlobImage {
    const uint8_t* image;
    uint32_t size;
    int32_t width, height;
};

// Fills the page only when the PNG decodes; after a failure the page keeps the size and texture it
// came with. The pixels go to the texture before the PNG reader is released.
void TextureFromPng(skel::AtlasPage& page, const uint8_t* bytes, uint64_t size, const int32_t* forcedSize) {
    int32_t w = 0, h = 0;
    uint32_t* pixels = DecodePNG(bytes, size, &w, &h, false);
    if (pixels == nullptr) return;
    // A forced size changes only what the page reports: a 1024 by 1024 PNG with 2048 by 2048
    // forced gives a page of 2048 over a texture of 1024.
    page.width = forcedSize ? forcedSize[0] : w;
    page.height = forcedSize ? forcedSize[1] : h;
    page.texture = Texture_CreateFromData(w, h, pixels, uint64_t(w) * uint64_t(h) * 4);
    FreePNGReader();
}

// Ignores the page's name and decodes the same PNG again for each page, so a two-page atlas ends
// up with two textures.
void PackagePageTexture(skel::AtlasPage& page, const std::string&, void* user) {
    const BlobImage* blob = static_cast<const BlobImage*>(user);
    const int32_t size[2] = {blob->width, blob->height};
    TextureFromPng(page, blob->image, blob->size, size);
}

// The file through the save area, else the bundle; null when neither has it.
uint8_t* ReadGameFile(const std::string& path, int32_t* size) {
    // The save area wins over the bundle. When a save file exists, its read result is final and
    // the bundle is not tried. The caller frees the returned bytes.
    if (LoadSave_SaveFileExists(path.c_str())) return LoadSave_ReadSaveFile(path.c_str(), size);
    if (LoadSave_BundleFileExists(path.c_str())) return LoadSave_ReadBundleFile(path.c_str(), size);
    return nullptr;
}

void FilePageTexture(skel::AtlasPage& page, const std::string& path, void*) {
    int32_t size = 0;
    uint8_t* bytes = ReadGameFile(path, &size);
    if (bytes != nullptr && size > 0) TextureFromPng(page, bytes, uint64_t(size), nullptr);
    MEM_FREE(bytes);
}

}  // namespace

CSkeletonSprite::CSkeletonSprite() = default;
CSkeletonSprite::~CSkeletonSprite() { Free(); }

// Takes a new serial even when nothing follows, so skeletons built from the old data no longer
// match this sprite. The data was read against the atlas, so it is released first.
void CSkeletonSprite::Free() {
    m_serial = ++g_LoadSerial;
    m_data.reset();
    m_atlas.reset();
}

void CSkeletonSprite::LoadFromFile(const char* path) {
    Free();
    std::string p = path ? path : "";
    size_t slash = p.find_last_of("/\\");
    // A bare name is read from the game's own folder.
    std::string folder = slash == std::string::npos ? "" : p.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? p : p.substr(slash + 1);
    // The dot is looked for in the file part alone, so dots in folder names do no harm:
    // "a.b/hero.json" gives folder "a.b/" and name "hero". The extension itself is not checked.
    size_t dot = file.find_last_of('.');
    LoadFiles(folder, dot == std::string::npos ? file : file.substr(0, dot));
}

bool CSkeletonSprite::LoadFiles(const std::string& folder, const std::string& name) {
    Free();
    int32_t size = 0;
    std::string atlasPath = folder + name + ".atlas";
    // The atlas comes first because the JSON reader needs it. When it fails, the JSON is not
    // tried, so m_error still holds the atlas message.
    if (uint8_t* text = ReadGameFile(atlasPath, &size)) {
        m_atlas = skel::Atlas_Read(reinterpret_cast<const char*>(text), size_t(size > 0 ? size : 0), folder,
                                   FilePageTexture, nullptr, m_error);
        MEM_FREE(text);
    } else {
        m_error = "Unable to read atlas file: " + atlasPath;
    }
    if (m_atlas && !m_atlas->regions.empty()) {
        const skel::AtlasRegion& r = m_atlas->regions[0];
        g_OutputConsole.Output("First region name: %s, x: %d, y: %d\n", r.name.c_str(), r.x, r.y);
    }
    if (m_atlas && !m_atlas->pages.empty()) {
        const skel::AtlasPage& p = m_atlas->pages[0];
        g_OutputConsole.Output("First page name: %s, size: %d, %d\n", p.name.c_str(), p.width, p.height);
    }
    std::string jsonPath = folder + name + ".json";
    if (m_atlas) {
        if (uint8_t* text = ReadGameFile(jsonPath, &size)) {
            m_data = skel::SkeletonJson_Read(reinterpret_cast<const char*>(text), size_t(size > 0 ? size : 0), *m_atlas,
                                             m_error);
            MEM_FREE(text);
        } else {
            m_error = "Unable to read skeleton file: " + jsonPath;
        }
    }
    // An atlas may remain here without data; IsLoaded asks for both, so the sprite still counts as
    // not loaded.
    if (!m_data) {
        g_OutputConsole.Output("Error: %s\n", m_error.c_str());
        return false;
    }
    if (m_data->defaultSkin) g_OutputConsole.Output("Default skin name: %s\n", m_data->defaultSkin->name.c_str());
    return true;
}

// The three parts lie back to back: with a jsonLength of 1000 and an atlasLength of 200, the atlas
// text starts at byte 1000 and the PNG at 1200.
void CSkeletonSprite::LoadFromPackage(const uint8_t* blob, uint32_t jsonLength, uint32_t atlasLength,
                                      uint32_t imageSize, int32_t pageWidth, int32_t pageHeight) {
    Free();
    // Unscrambled into copies: the package's bytes stay as they were read.
    std::string json(reinterpret_cast<const char*>(blob), jsonLength);
    std::string atlas(reinterpret_cast<const char*>(blob) + jsonLength, atlasLength);
    SkeletonScramble_Unscramble(reinterpret_cast<uint8_t*>(json.data()), json.size());
    SkeletonScramble_Unscramble(reinterpret_cast<uint8_t*>(atlas.data()), atlas.size());
    // Lives on the stack and is handed over by address, so the page callback may use it only
    // during Atlas_Read. The 64-bit sum keeps the two lengths from wrapping.
    BlobImage image = {blob + uint64_t(jsonLength) + atlasLength, imageSize, pageWidth, pageHeight};
    m_atlas = skel::Atlas_Read(atlas.data(), atlas.size(), "", PackagePageTexture, &image, m_error);
    if (m_atlas) m_data = skel::SkeletonJson_Read(json.data(), json.size(), *m_atlas, m_error);
}

void CSkeletonSprite::GetAnimationNames(int32_t list) const {
    if (!m_data) return;
    for (const skel::Animation& a : m_data->animations) DsList_AddString(list, a.name.c_str());
}

void CSkeletonSprite::GetSkinNames(int32_t list) const {
    if (!m_data) return;
    for (const auto& s : m_data->skins) DsList_AddString(list, s->name.c_str());
}

void CSkeletonSprite::GetSlotData(int32_t list) const {
    if (!m_data) return;
    for (const skel::SlotData& s : m_data->slots) {
        // Each call makes a fresh map for each slot, and the list receives the map's id as a plain
        // number.
        int32_t map = DsMap_Create();
        DsMap_AddString(map, "name", s.name.c_str());
        DsMap_AddString(map, "bone", m_data->bones[size_t(s.bone)].name.c_str());
        DsMap_AddString(map, "attachment", s.hasAttachment ? s.attachment.c_str() : "(none)");
        DsList_AddReal(list, double(map));
    }
}
