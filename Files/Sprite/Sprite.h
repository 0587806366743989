// A sprite: a named image asset with frames, an origin, a bounding box,
// optional collision masks and the texture page entries its frames are
// drawn through. Package sprites draw from the package's page entries and
// hold no pixels.
#pragma once

#include <cstdint>

#include "Files/Object/CollisionSprite.h"

class CBitmap32;
class CSkeletonSprite;
class PackageReader;
struct TexturePageEntry;
struct VectorData;
struct VectorMaskBytes;

enum SpriteKind : int32_t { SPRITE_BITMAP = 0, SPRITE_VECTOR = 1, SPRITE_SKELETON = 2 };
enum BBoxMode : int32_t { BBOX_AUTOMATIC = 0, BBOX_FULL_IMAGE = 1, BBOX_MANUAL = 2 };
enum CollisionMaskKind : int32_t { MASK_PRECISE = 0, MASK_RECTANGLE = 1, MASK_ELLIPSE = 2, MASK_DIAMOND = 3 };

// One byte per pixel, row-major from the top-left: 1 solid, 0 empty.
struct CollisionMask {
    int32_t size;
    uint8_t* cells;
};

// The frame count a skeleton sprite reports.
constexpr int32_t SPRITE_SKELETON_FRAMES = 0x7FFFFFFF;

// An inclusive pixel rectangle.
struct SpriteRect {
    int32_t left, top, right, bottom;
};

class CSprite {
public:
    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Releases everything and restores the defaults of an empty sprite.
    void Clear();
    // Fills the sprite from its package record at `record`; false (with the
    // reader's message) when the record does not fit the package.
    bool LoadFromChunk(PackageReader& reader, uint64_t record);

    // ---- bounding box and masks ----
    void ComputeBoundingBox();
    void ComputeCullRadius();
    void SetBBoxMode(int32_t mode);
    void SetBBox(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void SetPrecise(bool precise);
    // Precise masks, one per frame, from the frames' pixels (runtime frames only).
    void BuildMasks();
    // Rebuilds the box and the masks of a bitmap sprite from its frames'
    // pixels or from a shape.
    void SetCollisionMask(bool separate, int32_t bboxMode, SpriteRect rect, int32_t kind, uint32_t tolerance);
    // Fills one mask of this sprite's size; pixels (ARGB words, one per
    // cell) are read only by the precise kind.
    void BuildMask(const CollisionMask* previous, CollisionMask* mask, const uint32_t* pixels, int32_t kind,
                   uint32_t tolerance) const;
    void FreeMasks();
    // The mask frame f uses, or null when the sprite has none.
    const CollisionMask* MaskForFrame(int32_t frame) const;

    // ---- collision tests (boxes are world boxes, inclusive) ----
    bool PreciseCollision(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale,
                          float angle, const CSprite* other, int32_t otherFrame, const SpriteRect& otherBox,
                          int32_t otherX, int32_t otherY, float otherXscale, float otherYscale,
                          float otherAngle) const;
    bool CollisionPoint(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale,
                        float angle, int32_t px, int32_t py) const;
    bool CollisionRectangle(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale,
                            float angle, const SpriteRect& rect) const;
    bool CollisionEllipse(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale,
                          float angle, const SpriteRect& ellipse) const;
    bool CollisionLine(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale,
                       float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;

    // ---- frames ----
    // The texture value of a frame: a package page entry's address, or the
    // texture id of a runtime frame; -1 for none.
    int64_t GetTexture(int32_t frame) const;
    // The opaque part of one frame (0, 0, 0, 0 outside the frames).
    SpriteRect GetFrameBounds(int32_t frame) const;
    // The page entry a frame draws through, or null.
    TexturePageEntry* FrameEntry(int32_t frame) const {
        return uint32_t(frame) < uint32_t(m_FrameCount) && m_PageEntries != nullptr ? m_PageEntries[frame] : nullptr;
    }
    // ---- drawing (angles in degrees; colours are script colours) ----
    // Each wraps the frame into the sprite's frames (-1 is the last). The
    // plain, extended and general draws skip a sprite that cannot touch
    // the visible part of the room.
    void DrawSimple(int32_t frame, float x, float y) const;
    void DrawExt(int32_t frame, float x, float y, float xscale, float yscale, float angle, int32_t colour,
                 float alpha) const;
    void DrawStretched(int32_t frame, float x, float y, float width, float height, int32_t colour, float alpha) const;
    void DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y, float xscale,
                  float yscale, int32_t colour, float alpha) const;
    void DrawGeneral(int32_t frame, float left, float top, float width, float height, float x, float y,
                     float xscale, float yscale, float rotation, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                     float alpha) const;
    void DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 int32_t colour, float alpha) const;
    void DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileH, bool tileV, float left,
                   float top, float width, float height, int32_t colour, float alpha) const;

    // ---- vector sprites ----
    // Parses the vector data at `at` (a package record's or a file's) into
    // the sprite with its textures and masks; false, with the reader's
    // message, for data that does not hold together (the sprite keeps none).
    bool LoadVectorData(PackageReader& reader, uint64_t at, int32_t originX, int32_t originY);
    // A ".qbs" file from the save area or the read path; the sprite becomes
    // a vector sprite. False when the file exists nowhere or is damaged
    // (which is logged).
    bool LoadVectorFile(const char* path, int32_t originX, int32_t originY);
    void LoadVectorMasks(const VectorMaskBytes* masks, int32_t count);
    void FreeVectorData();
    // One frame of the vector data (angle in degrees); the plain, extended
    // and stretched draws come here for vector sprites.
    void DrawVector(int32_t frame, float originX, float originY, float x, float y, float xscale, float yscale,
                    float angle, int32_t colour, float alpha) const;
    // The frame repeated over the region in both directions (the tile
    // flags are not used).
    void DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileH, bool tileV, float left,
                         float top, float width, float height, int32_t colour, float alpha) const;

    // ---- frames made at run time (each a CBitmap32 with its own texture
    // and page entry) ----
    // An image file: the strip of frames side by side; false when it
    // cannot be read or decoded.
    bool LoadFromFile(const char* path, int32_t frames, bool precise, bool transparent, bool smooth, bool preload,
                      int32_t originX, int32_t originY, bool keepAlpha);
    // Image bytes chosen by their first bytes (JPEG, GIF, PNG); false
    // when none decodes.
    bool LoadFromData(const uint8_t* data, uint64_t size, int32_t frames, bool precise, bool transparent, bool smooth,
                      int32_t originX, int32_t originY, bool keepAlpha);
    // Decoded pixels (0xAARRGGBB rows) cut into frames side by side.
    bool LoadFromImage(const uint32_t* pixels, int32_t width, int32_t height, int32_t frames, bool precise,
                       bool transparent, bool smooth, int32_t originX, int32_t originY, bool keepAlpha);
    // The sprite becomes one frame of the image, which it takes over.
    void CreateFromImage(CBitmap32* image, bool precise, bool transparent, bool smooth, bool preload, int32_t originX,
                         int32_t originY);
    // Appends the image (taken over) as a frame of the sprite's size.
    void AddFrameFromImage(CBitmap32* image);
    void Merge(const CSprite& source);
    void SetAlphaFromSprite(const CSprite& source);
    void Assign(const CSprite& source);
    // Runtime frames from the pixels of the package's pages; false when
    // a page cannot be read or the sprite is not a bitmap sprite.
    bool CopyPagesToBitmaps();
    void CreateTextures();
    void CreateRuntimeTPEs();
    bool HasRuntimeFrames() const { return m_Bitmaps != nullptr; }
    // A new copy of a frame's pixels, sprite-sized: the runtime frame, or a
    // package frame read back from its texture page. Null when the frame
    // has neither; the caller deletes it.
    CBitmap32* NewFrameCopy(int32_t frame) const;
    const CBitmap32* FrameImage(int32_t frame) const;

    // True when the frames are the package's page entries (no pixels held).
    bool HasPackageFrames() const { return m_PageEntries != nullptr && !m_OwnsPageEntries; }

    int32_t m_BBoxMode = BBOX_AUTOMATIC;
    SpriteRect m_BBox = {0, 0, 0, 0};
    int32_t m_FrameCount = 0;
    int32_t m_Width = 1, m_Height = 1;
    int32_t m_OriginX = 0, m_OriginY = 0;
    int32_t m_CullRadius = 0;
    bool m_Precise = true;
    bool m_MasksBuilt = false;
    bool m_Transparent = true;
    bool m_Smooth = false;
    bool m_Preload = true;
    bool m_OneMaskPerFrame = true;
    bool m_OwnsPageEntries = false;
    int32_t m_MaskCount = 0;
    CollisionMask* m_Masks = nullptr;
    TexturePageEntry** m_PageEntries = nullptr;  // one per frame; null for vector and skeleton sprites
    CBitmap32** m_Bitmaps = nullptr;  // runtime frames, m_BitmapCount of them
    int32_t m_BitmapCount = 0;
    int32_t* m_Textures = nullptr;  // one texture per runtime frame
    const char* m_Name = nullptr;  // the table's string
    int32_t m_Index = 0;
    int32_t m_Kind = SPRITE_BITMAP;
    CSkeletonSprite* m_Skeleton = nullptr;  // kind 2 only; owned
    VectorData* m_Vector = nullptr;  // kind 1: owned
    bool m_VectorFromPackage = false;

    // The ARGB pixels of a frame held by the sprite (width x height); null
    // for frames that live on the package's pages.
    const uint32_t* FramePixels(int32_t frame) const;

private:
    // The extended record of kind 2: the skeleton blob after it.
    bool LoadSkeletonFromChunk(PackageReader& reader, uint64_t record);
    // A ".json" path: the skeleton and its atlas beside it; false (the
    // sprite untouched) when they do not load.
    bool LoadSkeletonFile(const char* path);
    void FreePageEntries();
    void FreeRuntimeFrames();
    void FreeTextures();
    // After the frames changed: textures, page entries, box and masks.
    void RebuildFromFrames();
    // The frame wrapped into 0 .. frame count - 1; -1 when there are none.
    // Inline for the frame already in range, as most draws name it.
    int32_t WrapFrame(int32_t frame) const {
        return uint32_t(frame) < uint32_t(m_FrameCount) ? frame : WrapFrameAround(frame);
    }
    int32_t WrapFrameAround(int32_t frame) const;
    void ReportDrawFailure() const;
    int32_t MaskIndex(int32_t frame) const;
};
