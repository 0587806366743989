/*
 * Moves instances and turns their speed, with the placement tests of the search commands deciding
 * what is in the way. Free picks the test, StepIn turns a heading into a one-pixel step, and the
 * contact, outside and bounce commands combine the two. Positions change through SetPosition and
 * speeds through the motion setters, not by writing the fields here. Apart from wrapping, which
 * reads the room's size, the commands need only the instance and their arguments.
 */
#include "Files/Run/GameCommandsMove.h"

#include <cmath>

#include "Files/Code/RealTruncate.h"
#include "Files/Object/CollisionSprite.h"
#include "Files/Object/Instance.h"
#include "Files/Object/InstanceMotion.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/GameCommandsSearch.h"

namespace {

constexpr int32_t kDefaultContactSteps = 1000;
// Advanced bounces try directions 10 degrees apart, up to 35 each way.
constexpr int32_t kBounceTries = 35;
constexpr float kBounceStep = 10;

bool Free(CInstance* i, float x, float y, bool all) {
    return all ? Command_PlaceEmpty(i, x, y) : Command_PlaceFree(i, x, y);
}

// The distance is rounded to whole steps, halves to even in the default rounding mode: 2.5 gives 2
// steps, 3.5 gives 4, and 0.4 gives none at all.
int32_t StepLimit(float maxDistance) {
    return maxDistance <= 0 ? kDefaultContactSteps : Real_TruncateToInt32(std::nearbyint(double(maxDistance)));
}

struct UnitStep {
    float c, s;
};
// The sine is for a y axis that points up; callers subtract it, because room y grows downwards.
UnitStep StepIn(float direction) {
    double r = Motion_Radians(direction);
    return {float(std::cos(r)), float(std::sin(r))};
}

// With a snap of 16, 37 / 16 = 2.3125 rounds to 2 and gives 32. The snap must not be 0, which
// Command_MoveSnap sees to.
float Snapped(float v, float snap) { return float(std::nearbyint(double(v) / snap) * snap); }

// The place a move of the instance's speed in that direction reaches.
bool FreeAlong(CInstance* i, float direction, bool all) {
    UnitStep u = StepIn(direction);
    return Free(i, i->i_x + i->i_speed * u.c, i->i_y - i->i_speed * u.s, all);
}

void BounceSimple(CInstance* i, bool all) {
    float h = i->i_hspeed, v = i->i_vspeed, x = i->i_x, y = i->i_y;
    // The three tests use the speed as it was on entry and are finished before a setter changes
    // it.
    bool freeH = Free(i, x + h, y, all);
    bool freeV = Free(i, x, y + v, all);
    bool freeBoth = Free(i, x + h, y + v, all);
    if (!freeH) {
        Instance_SetHSpeed(i, -h);
        if (!freeV) Instance_SetVSpeed(i, -v);
    } else if (!freeV) {
        Instance_SetVSpeed(i, -v);
    } else if (!freeBoth) {
        // Only the corner is in the way: straight back.
        Instance_SetHSpeed(i, -h);
        Instance_SetVSpeed(i, -v);
    }
}

// Looks clockwise and counter-clockwise from the heading for the first
// free directions; the new heading mirrors the heading between them.
void BounceAdvanced(CInstance* i, bool all, bool blocked) {
    // The search starts from the heading rounded to a multiple of 10, and that rounded heading
    // itself is not tested.
    float b = float(std::nearbyint(double(i->i_direction) / kBounceStep) * kBounceStep);
    // If no try is free, e keeps the last one, b - 350; f likewise ends at b + 350.
    float e = b;
    for (int32_t k = 1; k <= kBounceTries; ++k) {
        e = b - kBounceStep * float(k);
        if (FreeAlong(i, e, all)) break;
        blocked = true;
    }
    float f = b;
    for (int32_t k = 1; k <= kBounceTries; ++k) {
        f = b + kBounceStep * float(k);
        if (FreeAlong(i, f, all)) {
            // Free on both sides of the heading: nothing was in the way.
            if (!blocked) return;
            break;
        }
        blocked = true;
    }
    // Heading 300 onto a flat floor: if the first free directions are e = 180 and f = 360, the sum
    // is 360 + 180 + 180 - 300 = 420, the same heading as 60.
    Instance_SetDirection(i, f + e + 180.0f - b);
}

}  // namespace

void Command_MoveSnap(CInstance* i, float hsnap, float vsnap) {
    float x = hsnap > 0 ? Snapped(i->i_x, hsnap) : i->i_x;
    float y = vsnap > 0 ? Snapped(i->i_y, vsnap) : i->i_y;
    i->SetPosition(x, y);
}

void Command_MoveWrap(CInstance* i, bool horizontal, bool vertical) {
    if (!g_CurrentRoom) return;
    float roomWidth = float(g_CurrentRoom->width), roomHeight = float(g_CurrentRoom->height);
    CollisionSpriteInfo sprite;
    float w = 0, h = 0;
    if (CollisionSprite_Info(i->i_spriteindex, &sprite)) {
        // Without a sprite both sizes stay 0 and the wrap is by the room's size alone.
        w = float(sprite.width) * i->i_imagescalex;
        h = float(sprite.height) * i->i_imagescaley;
    }
    float x = i->i_x, y = i->i_y;
    if (horizontal) {
        // In a room 640 wide with a sprite 32 wide, x = -5 becomes 667 and x = 645 becomes -27.
        // The speed's sign is tested too, so an instance just put beyond the far edge is not sent
        // straight back.
        if (i->i_hspeed < 0 && x < 0) x = roomWidth + x + w;
        else if (i->i_hspeed > 0 && x >= roomWidth) x = x - roomWidth - w;
    }
    if (vertical) {
        if (i->i_vspeed < 0 && y < 0) y = roomHeight + y + h;
        else if (i->i_vspeed > 0 && y >= roomHeight) y = y - roomHeight - h;
    }
    i->SetPosition(x, y);
}

void Command_MoveTowardsPoint(CInstance* i, float x, float y, float speed) {
    // The offset to the point goes in first to give the heading; the wanted speed must come last,
    // or the offset's length would remain as the speed.
    Instance_SetHSpeed(i, x - i->i_x);
    Instance_SetVSpeed(i, y - i->i_y);
    Instance_SetSpeed(i, speed);
}

void Command_MoveContact(CInstance* i, float direction, float maxDistance, bool all) {
    UnitStep u = StepIn(direction);
    int32_t n = StepLimit(maxDistance);
    // An instance that already collides is not moved.
    if (!Free(i, i->i_x, i->i_y, all)) return;
    for (int32_t k = 0; k < n; ++k) {
        float x = i->i_x + u.c, y = i->i_y - u.s;
        // The next place is tested before the move, so the instance stops at the last free one.
        if (!Free(i, x, y, all)) break;
        i->SetPosition(x, y);
    }
}

bool Command_MoveOutside(CInstance* i, float direction, float maxDistance, bool all) {
    UnitStep u = StepIn(direction);
    int32_t n = StepLimit(maxDistance);
    // A free instance stays where it is. One still blocked after n steps is left at the last place
    // tried, and the result is false.
    bool free = Free(i, i->i_x, i->i_y, all);
    for (int32_t k = 0; !free && k < n; ++k) {
        i->SetPosition(i->i_x + u.c, i->i_y - u.s);
        free = Free(i, i->i_x, i->i_y, all);
    }
    return free;
}

void Command_MoveBounce(CInstance* i, bool advanced, bool all) {
    bool blocked = false;
    if (!Free(i, i->i_x, i->i_y, all)) {
        // Stepping back out of the collision may leave the way ahead free, so blocked tells the
        // advanced bounce that something was hit. The simple bounce relies on its own tests from
        // the restored place.
        i->SetPosition(i->i_xprevious, i->i_yprevious);
        blocked = true;
    }
    if (advanced) BounceAdvanced(i, all, blocked);
    else BounceSimple(i, all);
}
