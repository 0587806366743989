// In-memory bitmaps as the renderer exchanges them: a TBitmap holds a
// Windows bitmap image without its two magic bytes (a 52-byte header, then
// the pixel rows from the top, no row padding), the form in which 32-bit
// images (Bitmap32.h), surface and screen read-back and the sprite and
// background code hand pixels to each other. A BitmapLoader hands out
// TBitmaps made from raw 32-bit pixels.
//
// Files read by LoadFromStream are untrusted: the header, the palette and
// every row are checked against the file's size, sides are capped, padded
// rows are unpadded, bottom-up files are turned right side up and paletted
// files (1, 4 and 8 bits) become 32-bit. A file that fails leaves the
// bitmap empty.
#pragma once

#include <cstdint>

class CStream;

// Format codes, chosen from the bits per pixel.
constexpr int32_t kBitmapFormat1 = 1, kBitmapFormat4 = 2, kBitmapFormat8 = 3, kBitmapFormat15 = 4,
                  kBitmapFormat16 = 5, kBitmapFormat24 = 6, kBitmapFormat32 = 7;
constexpr int32_t kBitmapHeaderSize = 52;
// The largest side a bitmap file may have.
constexpr int32_t kBitmapMaxSide = 16384;

int32_t Bitmap_FormatFromBits(int32_t bitsPerPixel);
// Bytes per row, without padding (1-bit rows are width / 8).
int32_t Bitmap_Pitch(int32_t format, int32_t width);

class IBitmap {
public:
    virtual ~IBitmap() = default;
    virtual void LoadFromStream(CStream* stream) = 0;
    virtual void SetWidth(int32_t width) = 0;
    virtual int32_t GetWidth() const = 0;
    virtual void SetHeight(int32_t height) = 0;
    virtual int32_t GetHeight() const = 0;
    virtual void SetFormat(int32_t format) = 0;
    virtual int32_t GetFormat() const = 0;
    // Makes a zero-filled block sized from the width, height and format when
    // there is none; answers the data, and through the out arguments (when
    // given) the pitch and the address of the row.
    virtual uint8_t* Lock(int32_t row, uint8_t** rowPointer, int32_t* pitch) = 0;
    virtual void Unlock() = 0;
    virtual void CopyFrom(const IBitmap& other) = 0;
    virtual void FreeData() = 0;
    virtual const uint8_t* GetBits() const = 0;
    // Takes over a manager block holding a header and 32-bit pixels; a
    // block too small for what its header says is freed and leaves the
    // bitmap empty.
    virtual void InitFromMemory(uint8_t* block, int32_t size) = 0;
};

class TBitmap final : public IBitmap {
public:
    TBitmap() = default;
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    void LoadFromStream(CStream* stream) override;
    void SetWidth(int32_t width) override;
    int32_t GetWidth() const override { return m_width; }
    void SetHeight(int32_t height) override;
    int32_t GetHeight() const override { return m_height; }
    void SetFormat(int32_t format) override;
    int32_t GetFormat() const override { return m_format; }
    uint8_t* Lock(int32_t row, uint8_t** rowPointer, int32_t* pitch) override;
    void Unlock() override {}
    void CopyFrom(const IBitmap& other) override;
    void FreeData() override;
    const uint8_t* GetBits() const override { return nullptr; }
    void InitFromMemory(uint8_t* block, int32_t size) override;

    int32_t GetPitch() const { return m_pitch; }
    int32_t GetBlockSize() const { return m_blockSize; }
    // The first row, or null while empty.
    const uint8_t* GetData() const { return m_data; }
    // Grows with every change of size, format or block.
    int32_t GetChangeCount() const { return m_changes; }

private:
    void Recompute() { m_pitch = Bitmap_Pitch(m_format, m_width); }

    uint8_t* m_block = nullptr;
    uint8_t* m_data = nullptr;
    int32_t m_blockSize = 0;
    int32_t m_format = kBitmapFormat32;
    int32_t m_width = 0, m_height = 0, m_pitch = 0;
    int32_t m_changes = -1;
};

// An empty 32-bit bitmap of 0 x 0 (the caller deletes it).
TBitmap* TBitmap_Create();
void TBitmap_Delete(IBitmap* bitmap);

class IBitmapLoader {
public:
    virtual ~IBitmapLoader() = default;
    virtual int32_t GetFrameCount() const = 0;
    // A new TBitmap of the frame with its own copy of the pixels, or null.
    virtual TBitmap* MakeTBitmap(int32_t frame) const = 0;
};

class BitmapLoader final : public IBitmapLoader {
public:
    // One frame of width x height 32-bit pixels (copied); none when pixels
    // is null or a side is below 1.
    BitmapLoader(const uint32_t* pixels, int32_t width, int32_t height);
    ~BitmapLoader() override;
    BitmapLoader(const BitmapLoader&) = delete;
    BitmapLoader& operator=(const BitmapLoader&) = delete;
    int32_t GetFrameCount() const override { return m_frames; }
    TBitmap* MakeTBitmap(int32_t frame) const override;

private:
    uint8_t* m_block = nullptr;
    int32_t m_blockSize = 0;
    int32_t m_frames = 0;
};
