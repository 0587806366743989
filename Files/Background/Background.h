// A background: one image asset that rooms tile behind or in front of
// everything, that tiles cut rectangles from and that scripts draw. A
// package background draws through its texture page entry; one made at run
// time holds its pixels and a texture of its own.
#pragma once

#include <cstdint>

class CBitmap32;
class PackageReader;
struct TexturePageEntry;

class CBackground {
public:
    CBackground() = default;
    ~CBackground() { Clear(); }
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;

    // Frees the image and the texture; the record is as new.
    void Clear();
    // From the package record at `record`; false (reason in the reader) when
    // it does not fit the package.
    bool LoadFromChunk(PackageReader& reader, uint64_t record);

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    bool GetTransparent() const { return m_Transparent; }
    bool GetSmooth() const { return m_Smooth; }
    bool GetPreload() const { return m_Preload; }
    // The script's texture value: the page entry's, else the own texture id.
    int64_t GetTexture() const;
    TexturePageEntry* PageEntry() const { return m_PageEntry; }
    const CBitmap32* Image() const { return m_Image; }

    void FreeTexture();
    // A new own texture from the runtime image (-1 without one).
    void CreateTexture();
    void Assign(const CBackground& other);
    // The page's pixels become a runtime image of this record's own; false
    // when it has one already or the page cannot be read.
    bool CopyPageToBitmap();
    void CreateFromImage(CBitmap32* image, bool removeBack, bool smooth, bool preload);
    // For an image of width x height larger than a texture can be: says so
    // on the output console and takes an opaque blue image of the size cut
    // to that limit instead. False, with nothing done, when the size fits,
    // so a caller can ask before it makes an image that large.
    bool ReplaceOversize(int32_t width, int32_t height, bool removeBack, bool smooth, bool preload);
    void CreateColour(int32_t width, int32_t height, int32_t colour, bool preload);
    void CreateGradient(int32_t width, int32_t height, int32_t colour1, int32_t colour2, int32_t kind, bool preload);
    void SetAlphaFromBackground(const CBackground& other);
    // Reads and decodes an image file (always answers true, as loading
    // a file that does not decode leaves an empty background).
    bool LoadFromFile(const char* path, bool removeBack, bool smooth, bool preload, bool keepAlpha);
    // By the data's first bytes: JPEG, GIF, PNG, BMP; false when none decodes.
    bool LoadFromMemory(const uint8_t* data, uint64_t size, bool removeBack, bool smooth, bool preload,
                        bool keepAlpha);

    // ---- drawing (angles in degrees; colours script colours) ----
    void Draw(float x, float y) const;
    void DrawExt(float x, float y, float xscale, float yscale, float angle, int32_t colour, float alpha) const;
    void DrawStretched(float x, float y, float width, float height, int32_t colour, float alpha) const;
    void DrawPart(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                  int32_t colour, float alpha) const;
    void DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                     float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha) const;
    void DrawTiled(float x, float y, float xscale, float yscale, bool tileH, bool tileV, float left, float top,
                   float width, float height, int32_t colour, float alpha) const;

private:
    int32_t m_Width = 0, m_Height = 0;
    bool m_Transparent = false, m_Smooth = false, m_Preload = false;
    int32_t m_OwnTexture = -1;
    CBitmap32* m_Image = nullptr;
    TexturePageEntry* m_PageEntry = nullptr;
};
