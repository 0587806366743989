// Getters and setters of the global variables that act on the current
// room: its own properties, its eight background slots and eight views.
// Private to the global family's registration.
#pragma once

#include "Files/Variable/BuiltinVariable.h"

namespace roomvars {

bool GetRoom(CInstance*, int32_t, RValue* out);
bool SetRoom(CInstance*, int32_t, const RValue* value);
bool GetRoomFirst(CInstance*, int32_t, RValue* out);
bool GetRoomLast(CInstance*, int32_t, RValue* out);
bool GetInstanceCount(CInstance*, int32_t, RValue* out);
bool GetInstanceId(CInstance*, int32_t index, RValue* out);
bool GetWidth(CInstance*, int32_t, RValue* out);
bool SetWidth(CInstance*, int32_t, const RValue* value);
bool GetHeight(CInstance*, int32_t, RValue* out);
bool SetHeight(CInstance*, int32_t, const RValue* value);
bool GetCaption(CInstance*, int32_t, RValue* out);
bool SetCaption(CInstance*, int32_t, const RValue* value);
bool GetSpeed(CInstance*, int32_t, RValue* out);
bool SetSpeed(CInstance*, int32_t, const RValue* value);
bool GetPersistent(CInstance*, int32_t, RValue* out);
bool SetPersistent(CInstance*, int32_t, const RValue* value);
bool GetColour(CInstance*, int32_t, RValue* out);
bool SetColour(CInstance*, int32_t, const RValue* value);
bool GetShowColour(CInstance*, int32_t, RValue* out);
bool SetShowColour(CInstance*, int32_t, const RValue* value);
bool GetViewEnabled(CInstance*, int32_t, RValue* out);
bool SetViewEnabled(CInstance*, int32_t, const RValue* value);
bool GetViewCurrent(CInstance*, int32_t, RValue* out);

// The slot variables, in registration order.
struct SlotVariable {
    const char* name;
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;
};
extern const SlotVariable kBackgroundVariables[];
extern const int32_t kBackgroundVariableCount;
extern const SlotVariable kViewVariables[];
extern const int32_t kViewVariableCount;

}  // namespace roomvars
