// A vector sprite's data inside the sprite: loading it from a package
// record or a ".qbs" file, its run-length collision masks, and its release.
#include <algorithm>
#include <cmath>

#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/Runner/PackageReader.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/VectorData.h"
#include "Platform/MemoryManager.h"

namespace {

// The largest distance from the origin to a corner of the box, each the
// square root of the summed integer squares in single precision, cut
// toward zero (bitmap sprites round up and use the frame's corners).
int32_t VectorCullRadius(const SpriteRect& box, int32_t originX, int32_t originY) {
    const int32_t corners[4][2] = {
        {box.left, box.top}, {box.right, box.top}, {box.left, box.bottom}, {box.right, box.bottom}};
    int32_t radius = 0;
    for (const auto& c : corners) {
        // The origin is a script's number: a difference may pass 2^31 and
        // its square 2^63, so the squares are taken in double precision
        // (exact below 2^53).
        const double dx = double(int64_t(c[0]) - originX), dy = double(int64_t(c[1]) - originY);
        float r = std::sqrt(float(dx * dx) + float(dy * dy));
        int32_t cut = Vector_CutToInt(r);
        if (cut > radius) radius = cut;
    }
    return radius;
}

}  // namespace

bool CSprite::LoadVectorData(PackageReader& r, uint64_t at, int32_t originX, int32_t originY) {
    FreeVectorData();
    VectorData* d = MEM_NEW(VectorData);
    if (!VectorData_Read(r, at, *d)) {
        MEM_DELETE(d);
        return false;
    }
    VectorData_CreateTextures(*d);
    m_Vector = d;
    bool fromFile = !m_VectorFromPackage;
    if (!d->masks.empty()) {
        m_Width = d->maskWidth;
        m_Height = d->maskHeight;
        if (fromFile) m_Precise = true;
        LoadVectorMasks(d->masks.data(), int32_t(d->masks.size()));
    } else {
        m_Width = Vector_CutToInt(d->right);
        m_Height = Vector_CutToInt(d->bottom);
        if (fromFile) m_Precise = false;
    }
    // The masks' bytes belong to the data just read.
    d->masks.clear();
    if (fromFile) {
        m_BBoxMode = BBOX_AUTOMATIC;
        m_Preload = true;
    }
    if (fromFile || m_Precise) {
        m_BBox = {Vector_CutToInt(d->left), Vector_CutToInt(d->top), Vector_CutToInt(d->right),
                  Vector_CutToInt(d->bottom)};
        m_OriginX = originX;
        m_OriginY = originY;
    }
    m_FrameCount = int32_t(d->frames.size());
    m_Transparent = true;
    m_CullRadius = VectorCullRadius(m_BBox, m_OriginX, m_OriginY);
    return true;
}

bool CSprite::LoadVectorFile(const char* path, int32_t originX, int32_t originY) {
    int32_t size = 0;
    uint8_t* bytes = nullptr;
    if (LoadSave_SaveFileExists(path)) bytes = LoadSave_ReadSaveFile(path, &size);
    else if (LoadSave_BundleFileExists(path)) bytes = LoadSave_ReadBundleFile(path, &size);
    if (bytes == nullptr) return false;
    PackageReader reader(bytes, uint64_t(size > 0 ? size : 0), "vector sprite file");
    m_VectorFromPackage = false;
    bool ok = LoadVectorData(reader, 0, originX, originY);
    MEM_FREE(bytes);
    if (!ok) {
        g_OutputConsole.Output("Failed to load vector sprite %s: %s\n", path, reader.Error());
        return false;
    }
    m_Kind = SPRITE_VECTOR;
    return true;
}

void CSprite::LoadVectorMasks(const VectorMaskBytes* masks, int32_t count) {
    FreeMasks();
    if (!m_Precise || count <= 0 || m_Width < 1 || m_Height < 1) return;
    uint64_t cells = uint64_t(m_Width) * uint64_t(m_Height);
    m_Masks = static_cast<CollisionMask*>(MEM_ALLOC_CLEAR(sizeof(CollisionMask) * size_t(count)));
    m_MaskCount = count;
    for (int32_t m = 0; m < count; ++m) {
        CollisionMask& mask = m_Masks[m];
        mask.size = int32_t(cells);
        mask.cells = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(size_t(cells)));
        // Each byte is a run of (b & 0x7F) + 1 cells of the value of its top
        // bit; a run past the last cell is cut there.
        uint64_t at = 0;
        for (uint32_t i = 0; i < masks[m].length && at < cells; ++i) {
            uint8_t b = masks[m].bytes[i];
            uint64_t run = uint64_t(b & 0x7F) + 1;
            if (run > cells - at) run = cells - at;
            if (b & 0x80) std::fill(mask.cells + at, mask.cells + at + run, uint8_t(1));
            at += run;
        }
    }
    m_MasksBuilt = true;
}

void CSprite::FreeVectorData() {
    if (m_Vector == nullptr) return;
    VectorData_FreeTextures(*m_Vector);
    MEM_DELETE(m_Vector);
    m_Vector = nullptr;
}
