// What every physics builtin shares: arguments read as reals (whole
// numbers rounded half to even, flags above one half), results set as
// reals, and the current room's world with its one message.
#pragma once

#include <cmath>
#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomTable.h"

#define PHYSICS_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance*, int, RValue* args)

namespace physics_builtin {

constexpr const char* kNoWorld = "The current room does not have a physics world representation";

inline double Arg(RValue* args, int i) { return QBGetReal(args, i); }
inline float ArgF(RValue* args, int i) { return float(QBGetReal(args, i)); }
inline int32_t ArgInt(RValue* args, int i) {
    const double d = std::nearbyint(QBGetReal(args, i));
    return std::isfinite(d) && std::fabs(d) < 2147483648.0 ? int32_t(d) : 0;
}
inline bool ArgFlag(RValue* args, int i) { return QBGetReal(args, i) > 0.5; }

inline void SetResult(RValue& result, double d) {
    RValue_Free(&result);
    RValue_InitReal(&result, d);
}

inline CPhysicsWorld* World() { return g_CurrentRoom ? g_CurrentRoom->physicsWorld : nullptr; }

inline CPhysicsWorld* NeedWorld() {
    CPhysicsWorld* world = World();
    if (!world) ReportScriptError(kNoWorld, false);
    return world;
}

}  // namespace physics_builtin
