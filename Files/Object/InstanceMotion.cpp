/*
 * Keeps two descriptions of one motion in step: direction with speed, and hspeed with vspeed. A
 * setter writes one value and rederives the other pair, so the last one written decides.
 * Instance_StepMotion runs friction, gravity and the path step in that order, then moves by the
 * hspeed and vspeed they leave.
 */
#include "Files/Object/InstanceMotion.h"

#include <cmath>

#include "Files/Function/MathSnap.h"
#include "Files/Object/Instance.h"
#include "Files/Object/InstanceMotionPath.h"

namespace {

// The conversions keep pi as the single-precision constant but compute in
// double and store the float, so the last bit matches the original's.
constexpr double kPi = double(kMathPiF);

}  // namespace

float Motion_Snap(float v) {
    float r = std::nearbyint(v);
    // Adding +0 turns a snapped -0 into +0.
    return std::fabs(v - r) < 0.0001f ? r + 0.0f : v;
}

float Motion_Radians(float degrees) { return float(double(degrees) * kPi / 180.0); }

void Instance_ComputeDirectionAndSpeed(CInstance* i) {
    float direction;
    if (i->i_hspeed != 0) {
        float a = float(std::atan2(double(i->i_vspeed), double(i->i_hspeed)) * 180.0 / kPi);
        // atan2 sees y growing downwards, so the angle is flipped: hspeed 1, vspeed 1 gives 45 and
        // becomes 315; vspeed -1 gives -45 and becomes 45.
        direction = a <= 0 ? -a : 360.0f - a;
    } else {
        // With both components 0 the direction becomes 0, whereas Instance_SetSpeed(i, 0) leaves
        // it as it was.
        direction = i->i_vspeed > 0 ? 270.0f : i->i_vspeed < 0 ? 90.0f : 0.0f;
    }
    // Snapping can round up to 360, which fmod brings back to 0.
    i->i_direction = std::fmod(Motion_Snap(direction), 360.0f);
    double h = i->i_hspeed, v = i->i_vspeed;
    i->i_speed = Motion_Snap(float(std::sqrt(v * v + h * h)));
    i->MarkDirty();
}

void Instance_ComputeHVSpeed(CInstance* i) {
    double r = Motion_Radians(i->i_direction);
    // Snapping removes the tiny remainder of cos at 90 degrees, which would otherwise be a
    // sideways drift.
    i->i_hspeed = Motion_Snap(float(double(i->i_speed) * std::cos(r)));
    i->i_vspeed = Motion_Snap(float(-(double(i->i_speed) * std::sin(r))));
    i->MarkDirty();
}

void Instance_SetDirection(CInstance* i, float direction) {
    // A value too large for 360 to change it ends the loops; fmod then
    // still gives the value modulo 360.
    while (direction < 0) {
        float next = direction + 360.0f;
        if (next == direction) break;
        direction = next;
    }
    while (direction > 360.0f) {
        float next = direction - 360.0f;
        if (next == direction) break;
        direction = next;
    }
    direction = std::fmod(direction, 360.0f);
    // fmod keeps the sign, so a huge negative value that left the loop early can still be below 0
    // here.
    if (direction < 0) direction += 360.0f;
    i->i_direction = direction;
    Instance_ComputeHVSpeed(i);
}

void Instance_SetSpeed(CInstance* i, float speed) {
    if (speed == i->i_speed) return;
    i->i_speed = speed;
    Instance_ComputeHVSpeed(i);
}

void Instance_SetHSpeed(CInstance* i, float hspeed) {
    if (hspeed == i->i_hspeed) return;
    i->i_hspeed = hspeed;
    Instance_ComputeDirectionAndSpeed(i);
}

void Instance_SetVSpeed(CInstance* i, float vspeed) {
    if (vspeed == i->i_vspeed) return;
    i->i_vspeed = vspeed;
    Instance_ComputeDirectionAndSpeed(i);
}

void Instance_AddMotion(CInstance* i, float direction, float amount) {
    double r = Motion_Radians(direction);
    i->i_hspeed = float(double(i->i_hspeed) + double(amount) * std::cos(r));
    i->i_vspeed = float(double(i->i_vspeed) - double(amount) * std::sin(r));
    Instance_ComputeDirectionAndSpeed(i);
}

void Instance_ApplyFrictionAndGravity(CInstance* i) {
    if (i->i_friction != 0 && i->i_speed != 0) {
        float speed = i->i_speed;
        // Speed 3 with friction 5 gives -2 and so stops; a negative friction speeds the instance
        // up.
        float next = speed > 0 ? speed - i->i_friction : speed + i->i_friction;
        // Friction stops an instance; it never turns it round.
        if ((speed > 0 && next < 0) || (speed < 0 && next > 0)) i->i_speed = 0;
        else if (next != speed) i->i_speed = next;
        Instance_ComputeHVSpeed(i);
    }
    // Gravity comes after friction, so this step's friction does not reduce it.
    if (i->i_gravity != 0) Instance_AddMotion(i, i->i_gravitydir, i->i_gravity);
}

bool Instance_StepMotion(CInstance* i) {
    Instance_ApplyFrictionAndGravity(i);
    bool ended = Instance_UpdatePath(i);
    // A followed path has already placed the instance and zeroed both speeds, so this adds nothing
    // then.
    i->SetPosition(i->i_x + i->i_hspeed, i->i_y + i->i_vspeed);
    return ended;
}
