// Registers the joint builtins, which follow the body builtins in the
// physics family.
#pragma once

void InitPhysicsJointFunctions();
