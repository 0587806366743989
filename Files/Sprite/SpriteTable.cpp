/*
 * Fills a shared table of sprites from the package and answers lookups by index or name. The same
 * table backs the frame counts and collision tests that instance code calls through the functions
 * installed by Sprite_Init. Those callbacks look the sprite up afresh on each call, so a deleted
 * or reloaded slot needs no further notice to them. The index is a sprite's identity: slots keep
 * their position when a neighbour is empty or deleted.
 */
#include "Files/Sprite/SpriteTable.h"

#include <cmath>

#include "Files/Code/Constants.h"
#include "Files/Object/CollisionSprite.h"
#include "Files/Object/Instance.h"
#include "Files/Runner/PackageReader.h"
#include "Files/Sprite/WholeFrame.h"
#include "Platform/MemoryManager.h"

SpriteTable g_Sprites;

namespace {

constexpr const char* kNewSpritePrefix = "__newsprite";

// On failure the sprites stored so far stay in the table; Sprite_Load, the caller, frees them.
bool ReadSprites(PackageReader& r, uint64_t body, uint64_t length) {
    uint32_t count = 0;
    uint64_t entries = 0;
    if (!r.OffsetTable(body, length, count, entries, "the sprite table")) return false;
    g_Sprites.Grow(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0, nameOffset = 0;
        const char* name = nullptr;
        // The widening keeps the product from wrapping: in 32 bits, 4 * 0x40000000 would be 0.
        if (!r.U32(entries + 4 * uint64_t(i), offset, "a sprite offset")) return false;
        // Offset 0 marks an empty slot. Offsets 200, 0, 300 give sprites at 0 and 2, with 1 left
        // null, so later indices do not shift.
        if (offset == 0) continue;
        if (!r.U32(offset, nameOffset, "a sprite entry") || !r.CString(nameOffset, name, "the name of a sprite"))
            return false;
        // Until it is stored in the table the sprite belongs to this loop, so a failed load must
        // delete it here.
        CSprite* sprite = MEM_NEW(CSprite);
        if (!sprite->LoadFromChunk(r, offset)) {
            MEM_DELETE(sprite);
            return false;
        }
        g_Sprites.items[i] = sprite;
        g_Sprites.SetName(int32_t(i), name);
        sprite->m_Index = int32_t(i);
        // Shares the table's pointer rather than the reader's, so SetName has to run first.
        sprite->m_Name = g_Sprites.names[i];
    }
    return true;
}

int32_t FrameCountOf(int32_t sprite) {
    const CSprite* s = Sprite_Data(sprite);
    return s != nullptr ? s->m_FrameCount : -1;
}

// ---- the collision tests, as the instance code asks for them ----

SpriteRect RectOf(const CollisionBox& b) { return {b.left, b.top, b.right, b.bottom}; }

// When there is no sprite, *out is left untouched.
bool Info(int32_t index, CollisionSpriteInfo* out) {
    const CSprite* s = Sprite_Data(index);
    if (s == nullptr) return false;
    out->bbox = {s->m_BBox.left, s->m_BBox.top, s->m_BBox.right, s->m_BBox.bottom};
    out->originX = s->m_OriginX;
    out->originY = s->m_OriginY;
    out->width = s->m_Width;
    out->height = s->m_Height;
    out->frameCount = s->m_FrameCount;
    // Collisions use the masks only of a sprite that asks for precision;
    // a skeleton's precise tests use its bounding polygons instead.
    out->precise = s->m_Precise && (s->m_MasksBuilt || s->m_Kind == SPRITE_SKELETON);
    out->skeleton = s->m_Kind == SPRITE_SKELETON;
    return true;
}

// This and the three shape tests below answer true for a missing sprite; Precise answers false
// instead.
bool Point(int32_t index, const CollisionPose& p, int32_t px, int32_t py) {
    const CSprite* s = Sprite_Data(index);
    return s == nullptr || s->CollisionPoint(Sprite_WholeFrame(p.frame), RectOf(p.box), p.x, p.y, p.xscale, p.yscale, p.angle,
                                             px, py);
}

bool Rectangle(int32_t index, const CollisionPose& p, const CollisionBox& rect) {
    const CSprite* s = Sprite_Data(index);
    return s == nullptr ||
           s->CollisionRectangle(Sprite_WholeFrame(p.frame), RectOf(p.box), p.x, p.y, p.xscale, p.yscale, p.angle, RectOf(rect));
}

bool Ellipse(int32_t index, const CollisionPose& p, const CollisionBox& e) {
    const CSprite* s = Sprite_Data(index);
    return s == nullptr ||
           s->CollisionEllipse(Sprite_WholeFrame(p.frame), RectOf(p.box), p.x, p.y, p.xscale, p.yscale, p.angle, RectOf(e));
}

bool Line(int32_t index, const CollisionPose& p, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const CSprite* s = Sprite_Data(index);
    return s == nullptr ||
           s->CollisionLine(Sprite_WholeFrame(p.frame), RectOf(p.box), p.x, p.y, p.xscale, p.yscale, p.angle, x1, y1, x2, y2);
}

// The first sprite runs the test and takes the second with its pose, so both must exist.
bool Precise(int32_t index, const CollisionPose& p, int32_t otherIndex, const CollisionPose& o) {
    const CSprite* s = Sprite_Data(index);
    const CSprite* other = Sprite_Data(otherIndex);
    if (s == nullptr || other == nullptr) return false;
    return s->PreciseCollision(Sprite_WholeFrame(p.frame), RectOf(p.box), p.x, p.y, p.xscale, p.yscale, p.angle, other,
                               Sprite_WholeFrame(o.frame), RectOf(o.box), o.x, o.y, o.xscale, o.yscale, o.angle);
}

// Filled by position: the order must match the members of CollisionSpriteServices. It has static
// lifetime, so the pointer installed stays valid.
const CollisionSpriteServices kCollisionServices = {Info, Point, Rectangle, Ellipse, Line, Precise};

}  // namespace

void Sprite_Init() {
    Sprite_FreeAll();
    Code_Constant_SetFinder(ConstantResource::Sprite, Sprite_Find);
    Instance_SetSpriteFrameCounter(FrameCountOf);
    CollisionSprite_Install(&kCollisionServices);
}

void Sprite_FreeAll() { g_Sprites.FreeAll(); }

// Empty slots, other kinds and sprites without frames of their own are passed over.
void Sprite_InitTextures() {
    for (int32_t i = 0; i < g_Sprites.count; ++i) {
        CSprite* s = g_Sprites.items[i];
        if (s == nullptr || s->m_Kind != SPRITE_BITMAP || !s->HasRuntimeFrames()) continue;
        s->CreateTextures();
        s->CreateRuntimeTPEs();
    }
}

// The old table goes first, even if the new chunk then fails to read.
bool Sprite_Load(PackageReader& r, uint64_t body, uint64_t length) {
    Sprite_FreeAll();
    if (ReadSprites(r, body, length)) return true;
    Sprite_FreeAll();  // a damaged chunk leaves no half-read table behind
    return false;
}

int32_t Sprite_Count() { return g_Sprites.count; }
bool Sprite_Exists(int32_t index) { return g_Sprites.Exists(index); }
CSprite* Sprite_Data(int32_t index) { return g_Sprites.Data(index); }
const char* Sprite_GetName(int32_t index) { return g_Sprites.Name(index); }
int32_t Sprite_Find(const char* name) { return g_Sprites.Find(name); }

// Deleted slots are not reused: with three slots and slot 1 empty, the new sprite gets index 3 and
// the name "__newsprite3".
int32_t Sprite_AddEmpty() {
    int32_t index = g_Sprites.Append(MEM_NEW(CSprite), kNewSpritePrefix);
    g_Sprites.items[index]->m_Index = index;
    g_Sprites.items[index]->m_Name = g_Sprites.names[index];
    return index;
}

// The count does not shrink, and a second delete of the same index returns false.
bool Sprite_Delete(int32_t index) {
    if (!Sprite_Exists(index)) return false;
    g_Sprites.Empty(index);
    return true;
}
