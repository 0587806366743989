/*
 * Readies the physics and platform families before the table's init; the platform registrar is
 * handed over, not called here.
 */
#include "Files/Run/BuiltinVariableTable.h"

#include "Files/Function/PlatformBuiltins.h"
#include "Files/Physics/PhysicsVariables.h"
#include "Files/Variable/BuiltinVariables.h"

void Runner_RegisterBuiltinVariables() {
    Physics_InstallVariables();
    BuiltinVariable_SetPlatformFamily(Platform_RegisterOSVariables);
    BuiltinVariable_Init();
}
