// Frames made at run time: images cut into strips, copies of other
// sprites' frames, and the pixels of package frames read back from their
// pages. Each frame is a CBitmap32 with a texture and a page entry of the
// sprite's own, so that drawing treats it as it treats a package frame.
#include <cstring>

#include "Files/Code/ScriptError.h"
#include "Files/Graphics/Bitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/ImageDecode.h"
#include "Files/IO/LoadSave.h"
#include "Files/Sprite/PageImage.h"
#include "Files/Sprite/Sprite.h"
#include "Platform/MemoryManager.h"

namespace {

// The array comes back zeroed, so a slot left unfilled reads as "no image". A count of zero still
// allocates one slot.
CBitmap32** NewFrameArray(int32_t count) {
    return static_cast<CBitmap32**>(MEM_ALLOC_CLEAR(sizeof(CBitmap32*) * size_t(count > 0 ? count : 1)));
}

}  // namespace

// Callers get null for an index out of range, an empty slot or an invalid image alike, so one test
// covers all three. The image still belongs to the sprite.
const CBitmap32* CSprite::FrameImage(int32_t frame) const {
    if (m_Bitmaps == nullptr || frame < 0 || frame >= m_BitmapCount) return nullptr;
    const CBitmap32* image = m_Bitmaps[frame];
    return image != nullptr && image->IsValid() ? image : nullptr;
}

// The caller owns the copy and must delete it. Pixels held in m_Bitmaps come first; the page is
// read only when the sprite has no bitmap array at all, so an empty or invalid slot in an existing
// array gives null.
CBitmap32* CSprite::NewFrameCopy(int32_t frame) const {
    if (m_Kind != SPRITE_BITMAP || frame < 0 || frame >= m_FrameCount) return nullptr;
    CBitmap32* copy = nullptr;
    if (const CBitmap32* image = FrameImage(frame))
        copy = MEM_NEW(CBitmap32, *image);
    else if (m_Bitmaps == nullptr)
        copy = PageEntry_ReadImage(FrameEntry(frame), m_Width, m_Height);
    // A page entry whose frame size differs from the sprite's gives no copy
    // rather than rows of another width.
    if (copy != nullptr && (!copy->IsValid() || copy->GetWidth() != m_Width || copy->GetHeight() != m_Height)) {
        MEM_DELETE(copy);
        copy = nullptr;
    }
    return copy;
}

// This sets m_BitmapCount to zero, and FreeTextures counts by it. Textures therefore have to be
// freed before the frames, or their handles would be lost.
void CSprite::FreeRuntimeFrames() {
    for (int32_t i = 0; i < m_BitmapCount; ++i) MEM_DELETE(m_Bitmaps[i]);
    MEM_FREE(m_Bitmaps);
    m_Bitmaps = nullptr;
    m_BitmapCount = 0;
}

// Walks m_Textures by m_BitmapCount, so it must run while that count still matches the array.
// Entries of -1 have no texture to free.
void CSprite::FreeTextures() {
    if (m_Textures != nullptr)
        for (int32_t i = 0; i < m_BitmapCount; ++i)
            if (m_Textures[i] >= 0) Texture_Free(m_Textures[i]);
    MEM_FREE(m_Textures);
    m_Textures = nullptr;
}

void CSprite::CreateTextures() {
    FreeTextures();
    if (m_BitmapCount <= 0) return;
    m_Textures = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(m_BitmapCount)));
    for (int32_t i = 0; i < m_BitmapCount; ++i) {
        const CBitmap32* image = FrameImage(i);
        // Textures keep the index of their frame. A frame without a valid image is marked -1,
        // which the freeing, preloading and page entry code all skip.
        m_Textures[i] = image != nullptr ? Texture_CreateFromData(image->GetWidth(), image->GetHeight(),
                                                                  image->GetData(), uint64_t(image->GetByteSize()))
                                         : -1;
        if (m_Preload && m_Textures[i] >= 0) Texture_Preload(m_Textures[i]);
    }
}

// Needs the textures made first, as each entry stores its frame's texture. Frames with no image or
// texture keep a null entry, so the other frames stay at their own index.
void CSprite::CreateRuntimeTPEs() {
    FreePageEntries();
    if (m_BitmapCount <= 0 || m_Textures == nullptr) return;
    m_PageEntries = static_cast<TexturePageEntry**>(MEM_ALLOC_CLEAR(sizeof(TexturePageEntry*) * size_t(m_FrameCount)));
    // Marks the entries as this sprite's own, in contrast to Assign, which points at the package's
    // entries and sets this to false.
    m_OwnsPageEntries = true;
    for (int32_t i = 0; i < m_FrameCount && i < m_BitmapCount; ++i) {
        const CBitmap32* image = FrameImage(i);
        if (image == nullptr || m_Textures[i] < 0) continue;
        auto* e = static_cast<TexturePageEntry*>(MEM_ALLOC_CLEAR(sizeof(TexturePageEntry)));
        int16_t w = int16_t(image->GetWidth()), h = int16_t(image->GetHeight());
        // The frame fills its whole texture: source, target and bounding sizes are equal, and the
        // cleared allocation leaves the fields not set here at zero.
        e->w = e->targetW = e->boundW = w;
        e->h = e->targetH = e->boundH = h;
        e->texture = int16_t(m_Textures[i]);
        TexturePageEntry_Register(e);
        m_PageEntries[i] = e;
    }
}

// The order matters at the start: page entries refer to the textures. Call this after the frames,
// size, box mode and precise flag are set, since the bounding box and masks are worked out from
// them.
void CSprite::RebuildFromFrames() {
    CreateTextures();
    CreateRuntimeTPEs();
    ComputeBoundingBox();
    BuildMasks();
}

bool CSprite::LoadFromImage(const uint32_t* pixels, int32_t width, int32_t height, int32_t frames, bool precise,
                            bool transparent, bool smooth, int32_t originX, int32_t originY, bool keepAlpha) {
    // The old contents go before the new image is checked, so a false answer leaves the sprite
    // without its former frames.
    Clear();
    m_Transparent = transparent;
    m_Smooth = smooth;
    // Also keeps the division below from dividing by zero.
    if (frames < 1) frames = 1;
    // Leftover columns on the right belong to no frame.
    int32_t frameWidth = width / frames;
    // With keepAlpha set, both the transparency and the smoothing arguments are passed as false,
    // whatever the caller asked for.
    CBitmap32* whole = CBitmap32::FromPixels(pixels, width, height, transparent && !keepAlpha,
                                             smooth && !keepAlpha, keepAlpha);
    if (!whole->IsValid() || frameWidth < 1) {
        MEM_DELETE(whole);
        return false;
    }
    m_Width = frameWidth;
    m_Height = height;
    m_Bitmaps = NewFrameArray(frames);
    // Frame i starts at column i * frameWidth. An image 100 wide cut into 3 gives frames 33 wide
    // starting at 0, 33 and 66, and column 99 is dropped.
    for (int32_t i = 0; i < frames; ++i) m_Bitmaps[i] = MEM_NEW(CBitmap32, *whole, i * frameWidth, 0, frameWidth, height);
    m_BitmapCount = m_FrameCount = frames;
    MEM_DELETE(whole);
    m_OriginX = originX;
    m_OriginY = originY;
    m_BBoxMode = BBOX_AUTOMATIC;
    m_Preload = true;
    m_Precise = precise;
    RebuildFromFrames();
    return true;
}

bool CSprite::LoadFromData(const uint8_t* data, uint64_t size, int32_t frames, bool precise, bool transparent,
                           bool smooth, int32_t originX, int32_t originY, bool keepAlpha) {
    int32_t w = 0, h = 0;
    uint32_t* pixels = Image_Decode(data, size, &w, &h);
    // Data that cannot be decoded is refused before LoadFromImage clears anything, so the sprite
    // keeps its old contents in this case.
    if (pixels == nullptr) return false;
    bool ok = LoadFromImage(pixels, w, h, frames, precise, transparent, smooth, originX, originY, keepAlpha);
    MEM_FREE(pixels);
    return ok;
}

bool CSprite::LoadFromFile(const char* path, int32_t frames, bool precise, bool transparent, bool smooth, bool,
                           int32_t originX, int32_t originY, bool keepAlpha) {
    // The skeleton loader gets the path first, and the image arguments are not used if it accepts
    // the file.
    if (LoadSkeletonFile(path)) return true;
    int32_t size = 0;
    uint8_t* data = nullptr;
    // A file in the save area is taken before a bundle file of the same path.
    if (LoadSave_SaveFileExists(path)) data = LoadSave_ReadSaveFile(path, &size);
    else if (LoadSave_BundleFileExists(path)) data = LoadSave_ReadBundleFile(path, &size);
    // An empty file may still come with a buffer, which is freed here.
    if (data == nullptr || size <= 0) {
        MEM_FREE(data);
        return false;
    }
    bool ok = LoadFromData(data, uint64_t(size), frames, precise, transparent, smooth, originX, originY, keepAlpha);
    MEM_FREE(data);
    return ok;
}

// The sprite takes over the image, which becomes its only frame and is deleted with the frames.
// The caller must not delete it or use it for another sprite.
void CSprite::CreateFromImage(CBitmap32* image, bool precise, bool transparent, bool smooth, bool preload,
                              int32_t originX, int32_t originY) {
    Clear();
    // The sprite is at least 1 by 1 even when the image has no size.
    m_Width = image->GetWidth() > 0 ? image->GetWidth() : 1;
    m_Height = image->GetHeight() > 0 ? image->GetHeight() : 1;
    m_Transparent = transparent;
    m_Smooth = smooth;
    m_Preload = preload;
    m_Precise = precise;
    m_OriginX = originX;
    m_OriginY = originY;
    m_BBoxMode = BBOX_AUTOMATIC;
    m_Bitmaps = NewFrameArray(1);
    m_Bitmaps[0] = image;
    m_BitmapCount = m_FrameCount = 1;
    RebuildFromFrames();
}

// Ownership of the image passes to the sprite in every case, even when the frame is refused: it is
// then deleted here.
void CSprite::AddFrameFromImage(CBitmap32* image) {
    // Frames live as pixels here: package frames cannot be added to.
    if (HasPackageFrames() || m_Kind != SPRITE_BITMAP) {
        MEM_DELETE(image);
        return;
    }
    // The first frame sets the sprite's size; later ones are resized to it.
    if (m_FrameCount <= 0) {
        m_Width = image->GetWidth();
        m_Height = image->GetHeight();
    }
    // Entries and textures must go before m_BitmapCount grows. With 3 textures and a count already
    // at 4, FreeTextures would read past the end of m_Textures.
    FreePageEntries();
    FreeTextures();
    image->Resize(m_Width, m_Height);
    m_Bitmaps = static_cast<CBitmap32**>(MEM_REALLOC(m_Bitmaps, sizeof(CBitmap32*) * size_t(m_BitmapCount + 1)));
    m_Bitmaps[m_BitmapCount++] = image;
    m_FrameCount = m_BitmapCount;
    RebuildFromFrames();
}

void CSprite::Merge(const CSprite& source) {
    // An empty destination takes the source's size, so the merged frames keep their dimensions.
    if (m_FrameCount <= 0) {
        m_Width = source.m_Width;
        m_Height = source.m_Height;
    }
    if (m_Bitmaps == nullptr)
        ReportScriptError("sprite_merge() requires the destination sprite to have been duplicated", false);
    if (source.m_Bitmaps == nullptr)
        ReportScriptError("sprite_merge() requires the source sprite to have been duplicated", false);
    // Package frames hold no pixels to merge with or from.
    if ((m_FrameCount > 0 && m_Bitmaps == nullptr) || (source.m_FrameCount > 0 && source.m_Bitmaps == nullptr))
        return;
    // Merging a sprite with itself, or with one that has no frames, adds nothing.
    if (source.m_BitmapCount <= 0 || &source == this) return;
    // Freed while m_BitmapCount still describes the old texture array, as in AddFrameFromImage.
    FreePageEntries();
    FreeTextures();
    int32_t total = m_BitmapCount + source.m_BitmapCount;
    m_Bitmaps = static_cast<CBitmap32**>(MEM_REALLOC(m_Bitmaps, sizeof(CBitmap32*) * size_t(total)));
    for (int32_t i = 0; i < source.m_BitmapCount; ++i) {
        // The source keeps its frames; resized copies go behind the existing ones. Merging 2
        // frames into 3 fills slots 3 and 4.
        CBitmap32* copy = MEM_NEW(CBitmap32, *source.m_Bitmaps[i]);
        copy->Resize(m_Width, m_Height);
        m_Bitmaps[m_BitmapCount + i] = copy;
    }
    m_BitmapCount = m_FrameCount = total;
    RebuildFromFrames();
}

void CSprite::SetAlphaFromSprite(const CSprite& source) {
    if (source.m_FrameCount <= 0) return;
    if (HasPackageFrames() || m_Bitmaps == nullptr) {
        ReportScriptError("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated",
                          false);
        return;
    }
    if (source.m_Bitmaps == nullptr || source.m_BitmapCount <= 0) {
        ReportScriptError("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated", false);
        return;
    }
    // Source frames repeat when there are fewer of them: 5 frames taking alpha from 2 use 0, 1, 0,
    // 1, 0.
    for (int32_t i = 0; i < m_BitmapCount; ++i)
        if (m_Bitmaps[i] != nullptr && source.m_Bitmaps[i % source.m_BitmapCount] != nullptr)
            m_Bitmaps[i]->SetAlphaFromBitmap(*source.m_Bitmaps[i % source.m_BitmapCount]);
    // The existing textures were made from the old alpha, so they are created again, and the page
    // entries with them.
    CreateTextures();
    CreateRuntimeTPEs();
}

void CSprite::Assign(const CSprite& source) {
    // Assigning a sprite to itself must stop here, as Clear would wipe the source before it is
    // copied.
    if (source.m_Kind != SPRITE_BITMAP || &source == this) return;
    Clear();
    m_Width = source.m_Width;
    m_Height = source.m_Height;
    m_BBox = source.m_BBox;
    m_Transparent = source.m_Transparent;
    m_Smooth = source.m_Smooth;
    m_Preload = source.m_Preload;
    m_BBoxMode = source.m_BBoxMode;
    m_Precise = source.m_Precise;
    m_OriginX = source.m_OriginX;
    m_OriginY = source.m_OriginY;
    m_FrameCount = source.m_FrameCount;
    // The radius is copied along with the box because ComputeBoundingBox, which works out both, is
    // not run here.
    m_CullRadius = source.m_CullRadius;
    if (source.HasPackageFrames()) {
        // The package's entries stay where they are; this sprite keeps an
        // array of its own pointing at them.
        m_PageEntries =
            static_cast<TexturePageEntry**>(MEM_ALLOC(sizeof(TexturePageEntry*) * size_t(m_FrameCount > 0 ? m_FrameCount : 1)));
        std::memcpy(m_PageEntries, source.m_PageEntries, sizeof(TexturePageEntry*) * size_t(m_FrameCount));
        // The array is this sprite's, but the entries in it belong to the package and must not be
        // freed through this copy.
        m_OwnsPageEntries = false;
    }
    if (source.m_BitmapCount > 0) {
        // Run-time frames are copied in full, with textures and entries of their own, so later
        // changes to either sprite do not reach the other. Empty slots stay empty.
        m_Bitmaps = NewFrameArray(source.m_BitmapCount);
        for (int32_t i = 0; i < source.m_BitmapCount; ++i)
            if (source.m_Bitmaps[i] != nullptr) m_Bitmaps[i] = MEM_NEW(CBitmap32, *source.m_Bitmaps[i]);
        m_BitmapCount = source.m_BitmapCount;
        CreateTextures();
        CreateRuntimeTPEs();
    }
    // Masks are made from pixels: a copy of package frames has none until
    // its pixels are read back.
    BuildMasks();
}

bool CSprite::CopyPagesToBitmaps() {
    if (m_Kind != SPRITE_BITMAP || m_PageEntries == nullptr) return false;
    // The frames are gathered in a separate array, so a page that cannot be read leaves the sprite
    // as it was.
    CBitmap32** frames = NewFrameArray(m_FrameCount);
    for (int32_t i = 0; i < m_FrameCount; ++i) {
        CBitmap32* image = PageEntry_ReadImage(m_PageEntries[i], m_Width, m_Height);
        if (image == nullptr) {
            // Only the slots before i have been filled, so only those images are deleted.
            for (int32_t k = 0; k < i; ++k) MEM_DELETE(frames[k]);
            MEM_FREE(frames);
            return false;
        }
        frames[i] = image;
    }
    // The old frames are released only after each page has been read. Page entries are not
    // touched, so drawing goes on using them until they are rebuilt.
    FreeRuntimeFrames();
    m_Bitmaps = frames;
    m_BitmapCount = m_FrameCount;
    return true;
}
