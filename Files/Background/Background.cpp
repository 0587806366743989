// The background record: the package's form, images made at run time and
// the draw operations over the textured-quad writers.
#include "Files/Background/Background.h"

#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Graphics/Bitmap32.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/ImageDecode.h"
#include "Files/Graphics_API/TexturePage.h"
#include "Files/IO/LoadSave.h"
#include "Files/Runner/PackageReader.h"
#include "Files/Sprite/PageImage.h"
#include "Files/Sprite/SpriteDraw.h"
#include "Platform/MemoryManager.h"

namespace {

// BackgroundDef: name, transparent, smooth, preload, page entry.
constexpr uint64_t kDefBytes = 20;

}  // namespace

// Deletes the bitmap and the texture, which this object owns, but only forgets the page entry,
// which lies in the package's memory.
void CBackground::Clear() {
    MEM_DELETE(m_Image);
    m_Image = nullptr;
    FreeTexture();
    m_Width = m_Height = 0;
    m_Transparent = m_Smooth = m_Preload = false;
    m_PageEntry = nullptr;
}

// Clears first, so a record that cannot be read leaves an empty background instead of the old one.
bool CBackground::LoadFromChunk(PackageReader& r, uint64_t record) {
    Clear();
    if (!r.Need(record, kDefBytes, "background record")) return false;
    uint32_t w[5];
    for (uint64_t k = 0; k < 5; ++k) r.U32(record + 4 * k, w[k], "background record");
    m_Transparent = w[1] != 0;
    m_Smooth = w[2] != 0;
    m_Preload = w[3] != 0;
    // A zero offset means the record has no page; the size then stays 0 by 0 and there is nothing
    // to draw.
    if (w[4] != 0) {
        // Range and alignment are both checked before the cast below, since the entry is used in
        // place and read right away.
        if (!r.NeedAligned(w[4], sizeof(TexturePageEntry), alignof(TexturePageEntry), "background page entry"))
            return false;
        // Points straight into the package's bytes, so these must stay in memory as long as any
        // background uses the entry.
        m_PageEntry = reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(r.Data()) + w[4]);
        m_Width = m_PageEntry->boundW;
        m_Height = m_PageEntry->boundH;
    }
    return r.Ok();
}

// The result is either the address of a page entry or a texture id, with -1 when there is neither.
int64_t CBackground::GetTexture() const {
    if (m_PageEntry != nullptr) return static_cast<int64_t>(reinterpret_cast<intptr_t>(m_PageEntry));
    return m_OwnTexture;
}

void CBackground::FreeTexture() {
    // Id 0 is a real texture; only negative values mean none. Resetting to -1 makes a second call
    // harmless.
    if (m_OwnTexture >= 0) Texture_Free(m_OwnTexture);
    m_OwnTexture = -1;
}

// Rebuilds the texture from m_Image and must run after each change to the bitmap's pixels. Without
// a valid bitmap the background is left with no texture of its own. The preload flag is read here,
// so callers set it first.
void CBackground::CreateTexture() {
    FreeTexture();
    if (m_Image == nullptr || !m_Image->IsValid()) return;
    m_OwnTexture = Texture_CreateFromData(m_Image->GetWidth(), m_Image->GetHeight(), m_Image->GetData(),
                                          uint64_t(m_Image->GetByteSize()));
    if (m_Preload && m_OwnTexture >= 0) Texture_Preload(m_OwnTexture);
}

void CBackground::Assign(const CBackground& other) {
    // Without this test, Clear would destroy the very image that is about to be copied.
    if (&other == this) return;
    Clear();
    m_Width = other.m_Width;
    m_Height = other.m_Height;
    m_Transparent = other.m_Transparent;
    m_Smooth = other.m_Smooth;
    m_Preload = other.m_Preload;
    // The page entry is shared, as neither side owns it. The bitmap and the texture are made anew,
    // because each background frees its own.
    m_PageEntry = other.m_PageEntry;
    if (other.m_Image != nullptr) m_Image = MEM_NEW(CBitmap32, *other.m_Image);
    CreateTexture();
}

// Turns a page-backed background into one that owns an editable bitmap. It returns false and
// changes nothing when a bitmap already exists, when there is no page, or when the page cannot be
// read.
bool CBackground::CopyPageToBitmap() {
    if (m_Image != nullptr || m_PageEntry == nullptr) return false;
    CBitmap32* image = PageEntry_ReadImage(m_PageEntry, m_Width, m_Height);
    if (image == nullptr) return false;
    const int32_t w = image->GetWidth(), h = image->GetHeight();
    m_Image = image;
    // The size is taken from the bitmap that came back, which keeps m_Width and m_Height in step
    // with the pixels.
    m_Width = w;
    m_Height = h;
    // Drawing and GetTexture prefer the page entry, so it has to go or the new texture would never
    // be used.
    m_PageEntry = nullptr;
    CreateTexture();
    return true;
}

// Takes ownership of the image, which must not be null, nor the bitmap this background already
// holds, since Clear deletes that one before the new one is stored.
void CBackground::CreateFromImage(CBitmap32* image, bool removeBack, bool smooth, bool preload) {
    // On true, a replacement has already been installed through a nested call, so the oversized
    // image is just deleted.
    if (ReplaceOversize(image->GetWidth(), image->GetHeight(), removeBack, smooth, preload)) {
        MEM_DELETE(image);
        return;
    }
    Clear();
    m_Transparent = removeBack;
    m_Smooth = smooth;
    m_Preload = preload;
    m_Image = image;
    m_Width = image->GetWidth();
    m_Height = image->GetHeight();
    CreateTexture();
}

// Returns false and does nothing when both sides fit; a side equal to the limit still fits.
// Otherwise it installs a plain image with each side cut to the limit: with a limit of 4096, a
// request for 5000 by 300 becomes 4096 by 300. The nested CreateFromImage comes back here with a
// size that fits, so the recursion ends after one level.
bool CBackground::ReplaceOversize(int32_t width, int32_t height, bool removeBack, bool smooth, bool preload) {
    const int32_t m = MaxTextureSize();
    if (width <= m && height <= m) return false;
    g_OutputConsole.Output("Error creating background: image width or height exceeds maximum texture size of %d\n",
                           m);
    // The constructor reads the value as blue, green, red: this is blue.
    CreateFromImage(MEM_NEW(CBitmap32, width > m ? m : width, height > m ? m : height, int32_t(0xFFFF0000u)),
                    removeBack, smooth, preload);
    return true;
}

// A size larger than a texture is answered before the image is made: the
// image would only be replaced, and past the largest image it could not be
// made at all.
void CBackground::CreateColour(int32_t width, int32_t height, int32_t colour, bool preload) {
    if (ReplaceOversize(width, height, false, false, preload)) return;
    CreateFromImage(MEM_NEW(CBitmap32, width, height, colour), false, false, preload);
}

void CBackground::CreateGradient(int32_t width, int32_t height, int32_t colour1, int32_t colour2, int32_t kind,
                                 bool preload) {
    // Checked before the gradient is computed, as in CreateColour; true means the replacement is
    // already in place.
    if (ReplaceOversize(width, height, false, false, preload)) return;
    CreateFromImage(CBitmap32::MakeGradient(width, height, colour1, colour2, kind), false, false, preload);
}

void CBackground::SetAlphaFromBackground(const CBackground& other) {
    // A page-backed background has no bitmap until CopyPageToBitmap has run, so both sides need
    // that step first.
    if (m_Image == nullptr || other.m_Image == nullptr) {
        g_OutputConsole.Output("Both bitmaps need to be duplicated first\n");
        return;
    }
    m_Image->SetAlphaFromBitmap(*other.m_Image);
    // The alpha changed only in the bitmap; the texture still shows the old pixels until it is
    // rebuilt.
    CreateTexture();
}

bool CBackground::LoadFromMemory(const uint8_t* data, uint64_t size, bool removeBack, bool smooth, bool preload,
                                 bool keepAlpha) {
    int32_t w = 0, h = 0;
    uint32_t* pixels = Image_Decode(data, size, &w, &h);
    // Nothing has been touched yet, so data that cannot be decoded leaves the current background
    // as it was.
    if (pixels == nullptr) return false;
    CreateFromImage(CBitmap32::FromPixels(pixels, w, h, removeBack, smooth, keepAlpha), removeBack, smooth, preload);
    // The decoded pixels remain this method's to free; the background keeps only the bitmap made
    // from them.
    MEM_FREE(pixels);
    return true;
}

bool CBackground::LoadFromFile(const char* path, bool removeBack, bool smooth, bool preload, bool keepAlpha) {
    int32_t size = 0;
    uint8_t* data = nullptr;
    // A file in the save area takes the place of a bundled file with the same path.
    if (LoadSave_SaveFileExists(path)) data = LoadSave_ReadSaveFile(path, &size);
    else if (LoadSave_BundleFileExists(path)) data = LoadSave_ReadBundleFile(path, &size);
    FreeTexture();
    if (data != nullptr && size > 0 && !LoadFromMemory(data, uint64_t(size), removeBack, smooth, preload, keepAlpha))
        g_OutputConsole.Output("Failed to decode background data in %s\n", path);
    // Freed only after LoadFromMemory has returned, because the decoder reads from this buffer.
    MEM_FREE(data);
    return true;
}

// ---- drawing: the page entry when there is one, else the own texture ----

void CBackground::Draw(float x, float y) const {
    // A background with neither a page entry nor a texture draws nothing, here and in the methods
    // below.
    if (m_PageEntry != nullptr) Texture_DrawTPE(m_PageEntry, x, y);
    else if (m_OwnTexture >= 0) Texture_Draw(m_OwnTexture, x, y);
}

void CBackground::DrawExt(float x, float y, float xscale, float yscale, float angle, int32_t colour,
                          float alpha) const {
    // Callers give degrees, while the quad writers take radians.
    float radians = Sprite_DegreesToRadians(angle);
    if (m_PageEntry != nullptr) Texture_DrawTPEExt(m_PageEntry, 0, 0, x, y, xscale, yscale, radians, colour, alpha);
    else if (m_OwnTexture >= 0) Texture_DrawExt(m_OwnTexture, 0, 0, x, y, xscale, yscale, radians, colour, alpha);
}

void CBackground::DrawStretched(float x, float y, float width, float height, int32_t colour, float alpha) const {
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // sizes. The test on m_Width and m_Height prevents a division by zero below.
    if (!(width > 0) || !(height > 0) || m_Width < 1 || m_Height < 1) return;
    // The target size becomes a scale: a background 64 wide stretched to 160 is drawn at 2.5.
    float xscale = width / float(m_Width), yscale = height / float(m_Height);
    if (m_PageEntry != nullptr) Texture_DrawTPEExt(m_PageEntry, 0, 0, x, y, xscale, yscale, 0, colour, alpha);
    else if (m_OwnTexture >= 0) Texture_DrawExt(m_OwnTexture, 0, 0, x, y, xscale, yscale, 0, colour, alpha);
}

// Draws a rectangle of the image without rotation; the 0 before the colour is the angle.
// DrawGeneral is the form that can rotate.
void CBackground::DrawPart(float left, float top, float width, float height, float x, float y, float xscale,
                           float yscale, int32_t colour, float alpha) const {
    if (m_PageEntry != nullptr)
        Texture_DrawTPEPartExt(m_PageEntry, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
    else if (m_OwnTexture >= 0)
        Texture_DrawPartExt(m_OwnTexture, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
}

void CBackground::DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale,
                              float yscale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                              float alpha) const {
    // Converted once for both branches; the four colours are passed on in the order given.
    float radians = Sprite_DegreesToRadians(angle);
    if (m_PageEntry != nullptr)
        Texture_DrawTPEGeneral(m_PageEntry, left, top, width, height, x, y, xscale, yscale, radians, c1, c2, c3, c4,
                               alpha);
    else if (m_OwnTexture >= 0)
        Texture_DrawGeneral(m_OwnTexture, left, top, width, height, x, y, xscale, yscale, radians, c1, c2, c3, c4,
                            alpha);
}

// Passes the tiling flags and the area on unchanged; the repeating is done by the texture writers,
// not here.
void CBackground::DrawTiled(float x, float y, float xscale, float yscale, bool tileH, bool tileV, float left,
                            float top, float width, float height, int32_t colour, float alpha) const {
    if (m_PageEntry != nullptr)
        Texture_DrawTPETiled(m_PageEntry, 0, 0, x, y, xscale, yscale, tileH, tileV, left, top, width, height, colour,
                             alpha);
    else if (m_OwnTexture >= 0)
        Texture_DrawTiled(m_OwnTexture, 0, 0, x, y, xscale, yscale, tileH, tileV, left, top, width, height, colour,
                          alpha);
}
