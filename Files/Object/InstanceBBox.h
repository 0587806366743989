// An instance's bounding box: inclusive pixels from its collision sprite's
// box, origin, scales and angle, or the one pixel under its position when
// it has no sprite. Recomputed only when marked dirty; every reader of the
// box goes through Instance_GetBBox or recomputes first.
#pragma once

class CInstance;
struct CollisionBox;

void Instance_ComputeBoundingBox(CInstance* instance);
// Recomputes when dirty.
void Instance_RefreshBoundingBox(CInstance* instance);
CollisionBox Instance_GetBBox(CInstance* instance);
