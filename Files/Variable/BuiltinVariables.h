// The builtin-variable families and the order the table is filled in:
// instance variables first (the physics block in their midst), then the
// global family, whose last step registers the platform family. A
// variable's id is its place in this order.
#pragma once

#include "Files/Variable/BuiltinVariable.h"

// Empties the table and registers every family. Called once by start-up,
// before any package is read.
void BuiltinVariable_Init();
void BuiltinVariable_RegisterInstanceVars();
void BuiltinVariable_RegisterGlobalVars();

// The physics and platform subsystems register their families through
// these; a family not installed registers nothing.
using BuiltinVariableFamily = void (*)();
void BuiltinVariable_SetPhysicsFamily(BuiltinVariableFamily registrar);
void BuiltinVariable_SetPlatformFamily(BuiltinVariableFamily registrar);
