// Collision questions about one instance: does it contain a point, touch
// a rectangle, an ellipse, a segment or another instance. The inclusive
// bounding box answers first; only when precision is asked for and the
// collision sprite has per-pixel masks does the sprite's (or skeleton's)
// own test decide. A marked instance collides with nothing.
#pragma once

#include <cstdint>

class CInstance;
struct CollisionBox;

bool Instance_CollisionPoint(CInstance* instance, float px, float py, bool precise);
bool Instance_CollisionRectangle(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
// The ellipse inscribed in the rectangle.
bool Instance_CollisionEllipse(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
// The segment between the two points.
bool Instance_CollisionLine(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
bool Instance_CollisionInstance(CInstance* instance, CInstance* other, bool precise);
// The instance-instance test when instance has a skeleton.
bool Instance_CollisionSkeleton(CInstance* instance, CInstance* other, bool precise);

// The point lies in the ellipse inscribed in the rectangle; centre and
// half sizes are whole pixels.
bool Bbox_EllipseContainsPoint(const CollisionBox& rect, int32_t px, int32_t py);
