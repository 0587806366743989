// Bounding boxes and collision masks of sprites.
#include <climits>
#include <cmath>
#include <cstring>

#include "Files/Graphics/Bitmap32.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/VectorData.h"
#include "Platform/MemoryManager.h"

namespace {

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The cells of one mask of the sprite's size, counted in 64 bits: a size
// whose count does not fit a mask's 32-bit size is more memory than a mask
// may take, and ends the run as running out of memory does.
int32_t MaskCells(int32_t width, int32_t height) {
    int64_t cells = int64_t(width < 0 ? 0 : width) * int64_t(height < 0 ? 0 : height);
    if (cells > INT32_MAX) OutOfMemoryHandler(cells);
    return int32_t(cells);
}

}  // namespace

int32_t CSprite::MaskIndex(int32_t frame) const {
    if (m_MaskCount <= 0) return 0;
    int32_t m = frame % m_MaskCount;
    return m < 0 ? m + m_MaskCount : m;
}

const CollisionMask* CSprite::MaskForFrame(int32_t frame) const {
    if (!m_MasksBuilt || m_MaskCount <= 0) return nullptr;
    return &m_Masks[MaskIndex(frame)];
}

void CSprite::FreeMasks() {
    for (int32_t i = 0; i < m_MaskCount; ++i) MEM_FREE(m_Masks[i].cells);
    MEM_FREE(m_Masks);
    m_Masks = nullptr;
    m_MaskCount = 0;
    m_MasksBuilt = false;
}

void CSprite::ComputeBoundingBox() {
    ComputeCullRadius();
    if (m_BBoxMode == BBOX_MANUAL) return;
    if (m_BBoxMode == BBOX_FULL_IMAGE || !m_Transparent) {
        m_BBox = {0, 0, m_Width - 1, m_Height - 1};
        return;
    }
    if (m_FrameCount <= 0) {
        m_BBox = {0, 0, 0, 0};
        return;
    }
    if (m_Vector != nullptr) {
        m_BBox = {Vector_CutToInt(m_Vector->left), Vector_CutToInt(m_Vector->top), Vector_CutToInt(m_Vector->right),
                  Vector_CutToInt(m_Vector->bottom)};
        return;
    }
    if (m_Kind != SPRITE_BITMAP || FramePixels(0) == nullptr) return;  // frames on the pages: the package's box stays
    SpriteRect box = {m_Width - 1, m_Height - 1, 0, 0};
    // A frame without opaque pixels answers an inverted rectangle, which
    // widens nothing.
    for (int32_t f = 0; f < m_FrameCount; ++f) {
        const CBitmap32* image = FrameImage(f);
        if (image == nullptr) continue;
        const OpaqueBounds opaque = image->GetOpaqueBounds();
        if (opaque.left < box.left) box.left = opaque.left;
        if (opaque.top < box.top) box.top = opaque.top;
        if (opaque.right > box.right) box.right = opaque.right;
        if (opaque.bottom > box.bottom) box.bottom = opaque.bottom;
    }
    m_BBox = box;
}

void CSprite::SetBBoxMode(int32_t mode) {
    if (mode < BBOX_AUTOMATIC || mode > BBOX_MANUAL || mode == m_BBoxMode) return;
    m_BBoxMode = mode;
    ComputeBoundingBox();
}

void CSprite::SetBBox(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (m_BBoxMode == BBOX_MANUAL) m_BBox = {left, top, right, bottom};
}

void CSprite::SetPrecise(bool precise) {
    if (precise == m_Precise) return;
    m_Precise = precise;
    if (m_Kind == SPRITE_BITMAP) BuildMasks();
}

void CSprite::BuildMasks() {
    // Masks of frames on the package's pages cannot be made again here (no
    // pixels are held): the package's masks stay, and the precise flag
    // decides whether collisions use them.
    if (HasPackageFrames()) return;
    FreeMasks();
    if (!m_Precise || !m_Transparent || m_FrameCount <= 0 || m_Kind != SPRITE_BITMAP || FramePixels(0) == nullptr)
        return;
    m_Masks = static_cast<CollisionMask*>(MEM_ALLOC_CLEAR(sizeof(CollisionMask) * size_t(m_FrameCount)));
    m_MaskCount = m_FrameCount;
    for (int32_t i = 0; i < m_FrameCount; ++i) {
        m_Masks[i].size = MaskCells(m_Width, m_Height);
        m_Masks[i].cells = static_cast<uint8_t*>(MEM_ALLOC(size_t(m_Masks[i].size)));
        BuildMask(nullptr, &m_Masks[i], FramePixels(i), MASK_PRECISE, 0);
    }
    m_OneMaskPerFrame = true;
    m_MasksBuilt = true;
}

void CSprite::SetCollisionMask(bool separate, int32_t bboxMode, SpriteRect rect, int32_t kind, uint32_t tolerance) {
    if (m_Kind != SPRITE_BITMAP) return;
    // Alpha masks need the frames' pixels; frames on the package's pages
    // keep the masks the package gave. Shapes need only the box.
    bool fromPixels = kind == MASK_PRECISE;
    if (fromPixels && HasPackageFrames()) return;
    FreeMasks();
    if (bboxMode == BBOX_AUTOMATIC || bboxMode == BBOX_FULL_IMAGE) {
        m_BBox = {0, 0, m_Width - 1, m_Height - 1};
    } else if (bboxMode == BBOX_MANUAL) {
        m_BBox = {Clamp(rect.left, 0, m_Width - 1), Clamp(rect.top, 0, m_Height - 1),
                  Clamp(rect.right, 0, m_Width - 1), Clamp(rect.bottom, 0, m_Height - 1)};
    }
    if (m_FrameCount <= 0) return;
    m_Masks = static_cast<CollisionMask*>(MEM_ALLOC_CLEAR(sizeof(CollisionMask) * size_t(m_FrameCount)));
    m_MaskCount = m_FrameCount;
    for (int32_t i = 0; i < m_FrameCount; ++i) {
        m_Masks[i].size = MaskCells(m_Width, m_Height);
        m_Masks[i].cells = static_cast<uint8_t*>(MEM_ALLOC(size_t(m_Masks[i].size)));
        // Not separate: each later mask is its own shape united with mask 0.
        const CollisionMask* previous = (separate || i == 0) ? nullptr : &m_Masks[0];
        BuildMask(previous, &m_Masks[i], FramePixels(i), kind, tolerance);
    }
    m_OneMaskPerFrame = true;
    m_MasksBuilt = true;
}

void CSprite::BuildMask(const CollisionMask* previous, CollisionMask* mask, const uint32_t* pixels, int32_t kind,
                        uint32_t tolerance) const {
    int32_t w = m_Width, h = m_Height, cells = mask->size;
    if (cells <= 0 || mask->cells == nullptr) return;  // an empty sprite has no cells
    if (kind == MASK_PRECISE) {
        // The alpha byte is compared in place (alpha x 2^24), so tolerances
        // below 2^24 all mean "any alpha from 1 up".
        for (int32_t k = 0; k < cells; ++k) mask->cells[k] = pixels != nullptr && (pixels[k] & 0xFF000000u) > tolerance;
    } else {
        std::memset(mask->cells, 0, size_t(cells));
        int32_t left = Clamp(m_BBox.left, 0, w - 1), right = Clamp(m_BBox.right, 0, w - 1);
        int32_t top = Clamp(m_BBox.top, 0, h - 1), bottom = Clamp(m_BBox.bottom, 0, h - 1);
        // A box a script set may reach the int range's ends: its centre and
        // the distances from it are worked in 64 bits.
        const int64_t cx = (int64_t(m_BBox.left) + m_BBox.right) / 2, cy = (int64_t(m_BBox.top) + m_BBox.bottom) / 2;
        float rx = float(cx - m_BBox.left) + 0.5f, ry = float(cy - m_BBox.top) + 0.5f;
        for (int32_t y = top; y <= bottom; ++y)
            for (int32_t x = left; x <= right; ++x) {
                bool solid = kind == MASK_RECTANGLE;
                if (kind == MASK_ELLIPSE && rx > 0 && ry > 0) {
                    float dx = float(x - cx) / rx, dy = float(y - cy) / ry;
                    solid = dx * dx + dy * dy < 1.0f;
                } else if (kind == MASK_DIAMOND && rx > 0 && ry > 0) {
                    solid = std::fabs(float(x - cx) / rx) + std::fabs(float(y - cy) / ry) < 1.0f;
                }
                mask->cells[size_t(y) * size_t(w) + size_t(x)] = solid;
            }
    }
    if (previous != nullptr)
        for (int32_t k = 0; k < cells; ++k)
            if (previous->cells[k]) mask->cells[k] = 1;
}
