// Moving an instance step by step against the others: snapping to a grid,
// wrapping round the room, heading for a point, moving up to contact or out
// of a collision, and bouncing. "all": every instance is in the way; else
// only solid ones.
#pragma once

#include <cstdint>

class CInstance;

void Command_MoveSnap(CInstance* instance, float hsnap, float vsnap);
// action_wrap.
void Command_MoveWrap(CInstance* instance, bool horizontal, bool vertical);
void Command_MoveTowardsPoint(CInstance* instance, float x, float y, float speed);
// A maximum distance of 0 or less means 1000 one-pixel steps.
void Command_MoveContact(CInstance* instance, float direction, float maxDistance, bool all);
// True when the instance ends in a free place.
bool Command_MoveOutside(CInstance* instance, float direction, float maxDistance, bool all);
void Command_MoveBounce(CInstance* instance, bool advanced, bool all);
