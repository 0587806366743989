// The sprite record: defaults, release, the package record and frames.
#include "Files/Sprite/Sprite.h"

#include <cmath>
#include <cstring>

#include "Files/Animation/SkeletonSprite.h"
#include "Files/Base/Console.h"
#include "Files/Code/RealTruncate.h"
#include "Files/Graphics/Bitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Runner/PackageReader.h"
#include "Files/Sprite/VectorData.h"
#include "Platform/MemoryManager.h"

namespace {

// SpriteDef: fifteen words, then the plain or the extended header.
constexpr uint64_t kDefWords = 15;
// Byte offsets from the record's start. The words begin at 4, so the frame count w[13] lies at 56
// and the frame table follows it at 60.
constexpr uint64_t kFrameTable = 60;
constexpr uint64_t kExtendedKind = 64;
constexpr uint64_t kVectorData = 72;

}  // namespace

// The in-class initialisers have already nulled the pointers, so Clear can run its releases on a
// new sprite.
CSprite::CSprite() { Clear(); }

CSprite::~CSprite() { Clear(); }

// Frees the entries themselves only when the sprite owns them. A package sprite's entries point
// into the package's data, and just the pointer array belongs to the sprite.
void CSprite::FreePageEntries() {
    if (m_OwnsPageEntries && m_PageEntries != nullptr) {
        for (int32_t i = 0; i < m_FrameCount; ++i) {
            // Unregistered while its memory is still valid, then freed.
            if (m_PageEntries[i] != nullptr) TexturePageEntry_Unregister(m_PageEntries[i]);
            MEM_FREE(m_PageEntries[i]);
        }
    }
    MEM_FREE(m_PageEntries);
    m_PageEntries = nullptr;
    m_OwnsPageEntries = false;
}

void CSprite::Clear() {
    FreeVectorData();
    m_VectorFromPackage = false;
    FreePageEntries();
    FreeTextures();
    FreeRuntimeFrames();
    // Reset after the releases: FreePageEntries walks the array by this count and would leak owned
    // entries if it were already 0.
    m_FrameCount = 0;
    // The box is inclusive, so four zeros cover the one pixel of the default 1 x 1 size.
    m_BBox = {0, 0, 0, 0};
    m_Width = m_Height = 1;
    m_Transparent = true;
    m_Smooth = false;
    m_Preload = true;
    m_BBoxMode = BBOX_AUTOMATIC;
    m_Precise = true;
    m_OriginX = m_OriginY = 0;
    FreeMasks();
    MEM_DELETE(m_Skeleton);
    m_Skeleton = nullptr;
    // The string belongs to the table and is dropped, not freed. Whoever loads into a slot must
    // set name and index again afterwards.
    m_Name = nullptr;
    m_Index = 0;
    m_Kind = SPRITE_BITMAP;
}

// Takes the farthest corner's distance from the origin, rounded up so that the circle does not cut
// the corner. A 64 x 48 sprite gives 80 with its origin at 0, 0 and 40 with it at 32, 24. The
// result goes stale when the size or the origin changes.
void CSprite::ComputeCullRadius() {
    const int32_t corners[4][2] = {{0, 0}, {m_Width, 0}, {0, m_Height}, {m_Width, m_Height}};
    int32_t radius = 0;
    for (const auto& c : corners) {
        // Differences in 64 bits and squares in double precision (the
        // origin is a script's number, the squares exact below 2^53), the
        // sum in single precision: the radius drawing culls with is this
        // figure, the int range's end at most.
        const double dx = double(int64_t(c[0]) - m_OriginX), dy = double(int64_t(c[1]) - m_OriginY);
        float d2 = float(dx * dx) + float(dy * dy);
        int32_t r = Real_ClampToInt32(double(std::ceil(std::sqrt(d2))));
        if (r > radius) radius = r;
    }
    m_CullRadius = radius;
}

// The old contents go first and a failure restores nothing: fields read before it keep their new
// values.
bool CSprite::LoadFromChunk(PackageReader& r, uint64_t record) {
    Clear();
    int32_t w[kDefWords];
    for (uint64_t k = 0; k < kDefWords; ++k)
        if (!r.I32(record + 4 + 4 * k, w[k], "sprite record")) return false;
    m_Width = w[0];
    m_Height = w[1];
    // The record stores the box as left, right, bottom, top.
    m_BBox = {w[2], w[5], w[3], w[4]};
    m_Transparent = w[6] != 0;
    m_Smooth = w[7] != 0;
    m_Preload = w[8] != 0;
    m_BBoxMode = w[9];
    m_Precise = w[10] != 0;
    m_OriginX = w[11];
    m_OriginY = w[12];
    int32_t frames = w[13];

    // A count of -1 marks the extended record, whose kind decides what follows. Other negative
    // counts are rejected further down.
    if (frames == -1) {
        int32_t kind = 0;
        if (!r.I32(record + kExtendedKind, kind, "sprite kind")) return false;
        if (kind == SPRITE_VECTOR) {
            m_Kind = kind;
            m_VectorFromPackage = true;
            return LoadVectorData(r, record + kVectorData, m_OriginX, m_OriginY);
        }
        m_Kind = kind;
        if (kind == SPRITE_SKELETON) return LoadSkeletonFromChunk(r, record);
        // Other kinds stay empty sprites of their kind, without frames.
        const char* name = nullptr;
        uint32_t nameOffset = 0;
        if (r.U32(record, nameOffset, "sprite name") && r.OptionalCString(nameOffset, name, "sprite name"))
            g_OutputConsole.Output("Sprite %s: sprites of kind %d are not supported; it has no frames\n",
                                   name != nullptr ? name : "", kind);
        return r.Ok();
    }
    if (frames < 0) return r.Fail("sprite record with %d frames", frames);
    // Sizes below 1 must stop here, since the mask check below divides by a byte count made from
    // them.
    if (m_Width < 1 || m_Height < 1) return r.Fail("sprite record of %d x %d pixels", m_Width, m_Height);
    // The 4 extra bytes are the mask count behind the table: 3 frames need 12 + 4 = 16 bytes.
    if (!r.Need(record + kFrameTable, 4 * uint64_t(frames) + 4, "sprite frames")) return false;

    // With no frames there is still one null slot, so the array exists and HasPackageFrames holds.
    m_PageEntries =
        static_cast<TexturePageEntry**>(MEM_ALLOC_CLEAR(sizeof(TexturePageEntry*) * size_t(frames ? frames : 1)));
    m_FrameCount = frames;
    // Entries are used in place, not copied, so the package data must outlive the sprite. Clear
    // left m_OwnsPageEntries false, which keeps FreePageEntries from freeing them.
    uint8_t* data = const_cast<uint8_t*>(r.Data());
    for (int32_t i = 0; i < frames; ++i) {
        uint32_t at = 0;
        r.U32(record + kFrameTable + 4 * uint64_t(i), at, "sprite frame");
        // Offset 0 means a frame without an entry: its slot stays null and GetTexture answers -1
        // for it.
        if (at == 0) continue;
        // Range and alignment are checked before the address is used as a struct pointer.
        if (!r.NeedAligned(at, sizeof(TexturePageEntry), alignof(TexturePageEntry), "sprite frame entry"))
            return false;
        m_PageEntries[i] = reinterpret_cast<TexturePageEntry*>(data + at);
    }

    uint64_t masksAt = record + kFrameTable + 4 * uint64_t(frames);
    int32_t maskCount = 0;
    if (!r.I32(masksAt, maskCount, "sprite mask count")) return false;
    if (maskCount > 0) {
        // Stored masks hold one bit per pixel, with rows padded to whole bytes: a width of 10
        // takes 2 bytes, so 10 x 8 pixels take 16.
        uint64_t rowBytes = (uint64_t(m_Width) + 7) / 8;
        uint64_t maskBytes = rowBytes * uint64_t(m_Height);
        // Dividing the package size keeps a huge count from overflowing the product that Need is
        // given next.
        if (uint64_t(maskCount) > r.Size() / maskBytes) return r.Fail("sprite record with %d masks", maskCount);
        if (!r.Need(masksAt + 4, maskBytes * uint64_t(maskCount), "sprite masks")) return false;
        uint64_t cells = uint64_t(m_Width) * uint64_t(m_Height);
        // The cell count must fit the mask's 32-bit size field.
        if (cells > 0x7FFFFFFF) return r.Fail("sprite masks of %d x %d pixels", m_Width, m_Height);
        m_Masks = static_cast<CollisionMask*>(MEM_ALLOC_CLEAR(sizeof(CollisionMask) * size_t(maskCount)));
        m_MaskCount = maskCount;
        const uint8_t* bits = r.Data() + masksAt + 4;
        for (int32_t m = 0; m < maskCount; ++m) {
            CollisionMask& mask = m_Masks[m];
            mask.size = int32_t(cells);
            mask.cells = static_cast<uint8_t*>(MEM_ALLOC(size_t(cells)));
            // Unpacks to one byte per cell, highest bit first: x = 10 reads byte 1 of the row
            // shifted right by 5.
            for (int32_t y = 0; y < m_Height; ++y) {
                const uint8_t* row = bits + uint64_t(m) * maskBytes + uint64_t(y) * rowBytes;
                for (int32_t x = 0; x < m_Width; ++x)
                    mask.cells[uint64_t(y) * uint64_t(m_Width) + uint64_t(x)] = (row[x >> 3] >> (7 - (x & 7))) & 1;
            }
        }
        m_OneMaskPerFrame = maskCount == frames;
        // From here the shape tests look at the cells. While the flag is false they report a hit
        // at once.
        m_MasksBuilt = true;
    }
    ComputeCullRadius();
    return r.Ok();
}

// The frame wraps in both directions: with 4 frames, -1 % 4 is -1 and becomes 3, and 5 becomes 1.
// Package frames answer with the entry's address as a number, not with a texture id.
int64_t CSprite::GetTexture(int32_t frame) const {
    if (m_Kind == SPRITE_VECTOR || m_FrameCount <= 0) return -1;
    int32_t f = frame % m_FrameCount;
    if (f < 0) f += m_FrameCount;
    if (HasPackageFrames()) {
        TexturePageEntry* entry = m_PageEntries[f];
        return entry != nullptr ? static_cast<int64_t>(reinterpret_cast<intptr_t>(entry)) : -1;
    }
    // A frame held as pixels has a texture of its own: scripts get its id,
    // so that the uvs and sizes they read are those of that texture.
    return m_Textures != nullptr && f < m_BitmapCount ? m_Textures[f] : -1;
}

// Looks at vector bounds first, then the page entry, then held pixels. Unlike GetTexture it does
// not wrap the frame, so one outside the range gives the zero rectangle.
SpriteRect CSprite::GetFrameBounds(int32_t frame) const {
    SpriteRect bounds = {0, 0, 0, 0};
    if (m_Vector != nullptr && frame >= 0 && frame < m_FrameCount && size_t(frame) < m_Vector->frames.size()) {
        const float* b = m_Vector->frames[size_t(frame)].bounds;  // left, right, top, bottom
        return {Vector_CutToInt(b[0]), Vector_CutToInt(b[2]), Vector_CutToInt(b[1]), Vector_CutToInt(b[3])};
    }
    TexturePageEntry* entry = FrameEntry(frame);
    if (entry == nullptr) {
        // A frame held as pixels: its opaque part, right and bottom inclusive.
        const CBitmap32* image = m_Kind == SPRITE_BITMAP && frame < m_FrameCount ? FrameImage(frame) : nullptr;
        if (image == nullptr) return bounds;
        const OpaqueBounds opaque = image->GetOpaqueBounds();
        return {opaque.left, opaque.top, opaque.right, opaque.bottom};
    }
    bounds.left = entry->xOffset;
    bounds.top = entry->yOffset;
    bounds.right = entry->xOffset + entry->w;
    bounds.bottom = entry->yOffset + entry->h;
    return bounds;
}

const uint32_t* CSprite::FramePixels(int32_t frame) const {
    const CBitmap32* image = FrameImage(frame);
    return image != nullptr ? image->GetData() : nullptr;
}
