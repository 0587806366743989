// An instance following a path: where it starts, one step along it each
// frame at the path speed scaled by the point speeds, and what happens at
// the ends (stop, restart, continue from the end, reverse).
#pragma once

#include <cstdint>

class CInstance;

// Path end actions.
constexpr int32_t PATH_END_STOP = 0;
constexpr int32_t PATH_END_RESTART = 1;
constexpr int32_t PATH_END_CONTINUE = 2;
constexpr int32_t PATH_END_REVERSE = 3;

// A negative path ends the path (path_end); a missing or empty path, or a
// negative scale, cancels it. relative: the path is laid from where the
// instance stands; else the instance is put on the path.
void Instance_StartPath(CInstance* instance, int32_t path, float speed, float scale, float orientation, bool relative,
                        int32_t endAction);
// One step along the path. True when an end was reached with a non-zero
// path speed (the caller raises the "End Of Path" event).
bool Instance_UpdatePath(CInstance* instance);
