// Searches of the current room's instances: which instance a point, shape
// or placed instance meets, counting, nearest and furthest, and whether a
// place is free. An object argument is -3 for every active instance (in
// list order), an instance id above 99999, or an object index meaning the
// object's instances and its descendants'. Marked and deactivated
// instances are never found.
#pragma once

#include <cstdint>

class CInstance;

constexpr int32_t INSTANCE_SPECIFIER_ALL = -3;

// Placement: the instance is put at (x, y) for the test and back after it.
bool Command_PlaceEmpty(CInstance* instance, float x, float y);
bool Command_PlaceFree(CInstance* instance, float x, float y);
CInstance* Command_InstancePlace(CInstance* instance, float x, float y, int32_t object);
bool Command_PlaceMeeting(CInstance* instance, int32_t object, float x, float y);

// The first candidate the shape meets; notMe skips self.
CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t object, bool precise, bool notMe);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t object,
                                      bool precise, bool notMe);
// Also collision_circle, with the circle's bounding square.
CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t object,
                                    bool precise, bool notMe);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t object, bool precise,
                                 bool notMe);

CInstance* Command_InstancePosition(float x, float y, int32_t object);
bool Command_PositionEmpty(float x, float y, int32_t object);
int32_t Command_InstanceNumber(int32_t object);
// An instance id gives none; ties go to the earlier instance.
CInstance* Command_InstanceNearest(float x, float y, int32_t object);
CInstance* Command_InstanceFurthest(float x, float y, int32_t object);
