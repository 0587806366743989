// Reading and writing variables by VariableId in one of their places: one
// instance, the instances of an object, all instances, the global object,
// or the scope chain of the object runtime. The interpreter's variable
// instructions and a few builtins come through here.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class CInstance;
class IBuffer;

// The global variables: a cell per global slot, a list for the rest. Made
// at each package load; the scope chain starts at it.
extern QBObjectBase* g_GlobalObject;
extern QBObjectBase* g_ScopeChain;
// Set by an access by object index, instance id or all that found no instance.
extern bool g_VariableInstanceMissing;

// Makes the global object with cells unset cells (and the scope chain);
// releases the one before.
void GlobalObject_Create(int32_t cells);
void GlobalObject_Free();

// One instance. Ids below 10000 are builtin variables.
bool InstanceVariable_Get(CInstance* instance, int32_t id, int32_t arrayIndex, RValue* out);
bool InstanceVariable_Set(CInstance* instance, int32_t id, int32_t arrayIndex, const RValue* value);
bool InstanceVariable_GetById(int32_t instanceId, int32_t id, int32_t arrayIndex, RValue* out);

// By target: all (-3), an object index (0..99999) or an instance id.
bool TargetVariable_Get(int32_t target, int32_t id, int32_t arrayIndex, RValue* out);
bool ObjectVariable_Get(int32_t objectIndex, int32_t id, int32_t arrayIndex, RValue* out);
bool TargetVariable_Set(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value);
const char* Variable_TargetObjectName(int32_t target);

// Globals. A read hands out a counted copy.
bool GlobalVariable_Get(int32_t id, int32_t arrayIndex, RValue* out);
// False when the slot is outside the global object or an element index is bad.
bool GlobalVariable_Set(int32_t id, int32_t arrayIndex, const RValue* value);
bool GlobalVar_IsDeclared(int32_t id);
void GlobalVarFlags_Init();
void GlobalVarFlags_Free();
int32_t GlobalVarFlags_Count();
void GlobalVarFlags_Set(int32_t slot, bool declared);

// The scope chain (object runtime). A read hands out a counted copy.
bool ScopeVariable_Get(int32_t id, int32_t arrayIndex, RValue* out);
void ScopeVariable_Set(int32_t id, int32_t arrayIndex, const RValue* value);
bool ScopeVariable_Delete(int32_t id, int32_t arrayIndex);

// Saved games.
void GlobalVariables_Save(IBuffer* buffer);
// False for a truncated or malformed record.
bool GlobalVariables_Load(IBuffer* buffer);
