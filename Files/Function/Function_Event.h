// The miscellaneous builtin family: events run on demand, alarms, variables
// named at run time and the debug builtins; registered together with the
// date family by one registrar.
#pragma once

#include "Files/Code/Function.h"

// Declares the handlers that the miscellaneous registration tables point to, so each must keep the
// BuiltinHandler signature. This registrar adds events, debug, alarms and variables in a fixed
// order, with the external, platform and date families in between and after. It reads
// g_NoExternalCalls once, so that flag must be settled before the call.
void RegisterMiscFunctions();

// Does nothing beyond answering 0 when the object owning the running code, or its parent, is not
// found.
void F_EventInherited(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_EventPerform(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Adds 10 to its argument: event_user(3) performs subtype 13 of event type 7.
void F_EventUser(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_EventPerformObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Indices run from 0 to 11; others are ignored.
void F_AlarmSet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Answers -1 for an index out of range or when there is no self.
void F_AlarmGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

void F_VariableGlobalExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableGlobalGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableGlobalArrayGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableGlobalArray2Get(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableGlobalSet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableGlobalArraySet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableGlobalArray2Set(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableLocalExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableLocalGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableLocalArrayGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableLocalArray2Get(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableLocalSet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableLocalArraySet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableLocalArray2Set(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

void F_ShowDebugMessage(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Changes only the frame-rate bit and keeps the other overlay flags.
void F_ShowDebugOverlay(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
