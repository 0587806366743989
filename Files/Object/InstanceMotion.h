// An instance's motion: a speed in a direction, or the same motion as a
// horizontal and a vertical speed, kept in step with each other; friction
// and gravity applied once a step. Directions are degrees, 0 right and
// counter-clockwise on a screen whose y grows downwards. The arithmetic is
// pinned to single-precision stores so every machine moves an instance to
// the same pixel.
#pragma once

class CInstance;

// v becomes the nearest whole number (halves to even) when within 0.0001
// of it; a zero result is +0.
float Motion_Snap(float v);
// Degrees to radians with pi as the float 3.1415927, kept as a float.
float Motion_Radians(float degrees);

// Direction and speed from hspeed and vspeed; the box is marked dirty.
void Instance_ComputeDirectionAndSpeed(CInstance* instance);
// hspeed and vspeed from direction and speed; the box is marked dirty.
void Instance_ComputeHVSpeed(CInstance* instance);

// Brought into 0..360 and applied even when unchanged.
void Instance_SetDirection(CInstance* instance, float direction);
void Instance_SetSpeed(CInstance* instance, float speed);
void Instance_SetHSpeed(CInstance* instance, float hspeed);
void Instance_SetVSpeed(CInstance* instance, float vspeed);
// Adds a motion of that size in that direction (motion_add, gravity).
void Instance_AddMotion(CInstance* instance, float direction, float amount);
void Instance_ApplyFrictionAndGravity(CInstance* instance);

// One step of motion as the frame loop applies it: friction and gravity,
// the path step, then the move by hspeed and vspeed. True when the path
// reached an end and the "End Of Path" event is due.
bool Instance_StepMotion(CInstance* instance);
