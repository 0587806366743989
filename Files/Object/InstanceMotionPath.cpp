#include "Files/Object/InstanceMotionPath.h"

#include <cmath>

#include "Files/Object/Instance.h"
#include "Files/Object/InstanceMotion.h"
#include "Files/Path/PathTable.h"

namespace {

// The path of that index when it can be followed.
const CPath* FollowablePath(int32_t index) {
    const CPath* path = index >= 0 ? Path_Data(index) : nullptr;
    return path && path->GetLength() > 0 ? path : nullptr;
}

// Moves the start point by the path's end-to-start offset, turned by the
// orientation and scaled, so a continued path picks up where it ended.
void ShiftStartByPathOffset(CInstance* i, const CPath* path, double c, double s, double scale, double sign) {
    PathPoint first = path->GetPosition(0), last = path->GetPosition(1);
    double dx = double(last.x) - double(first.x), dy = double(last.y) - double(first.y);
    i->i_pathxstart = float(double(i->i_pathxstart) + sign * (s * dy + c * dx) * scale);
    i->i_pathystart = float(double(i->i_pathystart) + sign * (c * dy - s * dx) * scale);
}

}  // namespace

void Instance_StartPath(CInstance* i, int32_t pathIndex, float speed, float scale, float orientation, bool relative,
                        int32_t endAction) {
    i->i_pathindex = pathIndex;
    if (pathIndex < 0) return;
    ++g_PathStarts;
    const CPath* path = FollowablePath(pathIndex);
    if (!path) {
        i->i_pathindex = -1;
        return;
    }
    i->i_pathspeed = speed;
    i->i_pathposition = i->i_pathpositionprevious = speed >= 0 ? 0.0f : 1.0f;
    i->i_pathscale = scale;
    if (scale < 0) {
        i->i_pathindex = -1;
        return;
    }
    i->i_pathorientation = orientation;
    i->i_pathend = endAction;
    if (relative) {
        i->i_pathxstart = i->i_x;
        i->i_pathystart = i->i_y;
        return;
    }
    PathPoint at = path->GetPosition(speed >= 0 ? 0.0f : 1.0f);
    i->SetPosition(at.x, at.y);
    PathPoint first = path->GetPosition(0);
    i->i_pathxstart = first.x;
    i->i_pathystart = first.y;
}

bool Instance_UpdatePath(CInstance* i) {
    const CPath* path = FollowablePath(i->i_pathindex);
    if (!path) return false;
    double o = Motion_Radians(i->i_pathorientation);
    double c = std::cos(o), s = std::sin(o);
    double scale = i->i_pathscale;
    // Point speeds are percentages: 100 moves at the path speed.
    double f = path->GetPosition(i->i_pathposition).speed;
    float position =
        float(double(i->i_pathposition) + double(i->i_pathspeed) * (f / (scale * 100.0)) / double(path->GetLength()));

    bool reached = false;
    if (position >= 1 || position <= 0) {
        reached = i->i_pathspeed != 0;
        switch (i->i_pathend) {
        case PATH_END_STOP:
            if (i->i_pathspeed != 0) {
                i->i_pathindex = -1;
                position = i->i_pathspeed < 0 ? 0.0f : 1.0f;
            }
            break;
        case PATH_END_RESTART:
            position = position < 0 ? position + 1.0f : position - 1.0f;
            break;
        case PATH_END_CONTINUE:
            if (position < 0) {
                ShiftStartByPathOffset(i, path, c, s, scale, -1.0);
                position += 1.0f;
            } else {
                ShiftStartByPathOffset(i, path, c, s, scale, 1.0);
                position -= 1.0f;
            }
            break;
        case PATH_END_REVERSE:
            if (position < 0) {
                position = -position;
                i->i_pathspeed = std::fabs(i->i_pathspeed);
            } else {
                position = 2.0f - position;
                i->i_pathspeed = -std::fabs(i->i_pathspeed);
            }
            break;
        default:
            i->i_pathindex = -1;
            position = 1.0f;
            break;
        }
    }
    i->i_pathposition = position;

    // The instance is placed even in the step that ended the path.
    PathPoint at = path->GetPosition(position), first = path->GetPosition(0);
    double rx = double(at.x) - double(first.x), ry = double(at.y) - double(first.y);
    float tx = float((c * rx + s * ry) * scale + double(i->i_pathxstart));
    float ty = float((c * ry - s * rx) * scale + double(i->i_pathystart));

    // The direction shows this step's heading while the speeds end at 0, so
    // the ordinary motion adds nothing to the path's. A step shorter than
    // 0.0001 snaps the speed to 0 but leaves hspeed or vspeed set, and the
    // instance would drift by them after the path ends: those are cleared too.
    Instance_SetHSpeed(i, tx - i->i_x);
    Instance_SetVSpeed(i, ty - i->i_y);
    if (i->i_speed != 0 || i->i_hspeed != 0 || i->i_vspeed != 0) {
        i->i_speed = 0;
        Instance_ComputeHVSpeed(i);
    }
    if (tx != i->i_x || ty != i->i_y) {
        i->i_x = tx;
        i->i_y = ty;
        i->MarkDirty();
    }
    return reached;
}
