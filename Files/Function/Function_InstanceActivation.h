// Deactivating and activating instances of the current room. A change only
// flips the instance's flag and puts it on the activation change list; the
// frame loop moves it between the room's lists after the stage.
#pragma once

#include "Files/Code/Function.h"

#define ACTIVATION_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
ACTIVATION_BUILTIN(F_InstanceDeactivateAll);
ACTIVATION_BUILTIN(F_InstanceDeactivateObject);
ACTIVATION_BUILTIN(F_InstanceDeactivateRegion);
ACTIVATION_BUILTIN(F_InstanceActivateAll);
ACTIVATION_BUILTIN(F_InstanceActivateObject);
ACTIVATION_BUILTIN(F_InstanceActivateRegion);
#undef ACTIVATION_BUILTIN
