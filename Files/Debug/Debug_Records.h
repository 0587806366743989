// The records that describe the running game to the debugger: values,
// instances, globals, the call stack, the stop state, data-structure pages
// and the writes the debugger may make into data structures; and the
// opaque handles that stand in for addresses on the wire.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"
#include "Files/Debug/Debug_Handles.h"

class CCode;
class CInstance;
class QBObjectBase;
class DebugWriter;
class DebugReader;
struct VMExecContext;

void VMDebug_WriteValue(DebugWriter& w, const RValue* value);
void VMDebug_WriteValueArray(DebugWriter& w, const RValue* values, bool wanted, int32_t firstId, int32_t count);
void VMDebug_WriteGlobals(DebugWriter& w, bool wanted);
// An object's own properties as stored (internal ones included; getters
// are not run): u32 count, then name and value each.
void VMDebug_WriteObjectProperties(DebugWriter& w, QBObjectBase* object);
// One entry of an arrays request: the handle, its row count (0 when it
// names no array the game holds), the first row and the rows sent.
void VMDebug_WriteArray(DebugWriter& w, uint64_t handle, int32_t firstRow);
void VMDebug_WriteInstance(DebugWriter& w, CInstance* instance);
void VMDebug_WriteCallStack(DebugWriter& w, const VMExecContext* context, bool wanted);
void VMDebug_WriteRoomInstances(DebugWriter& w, bool wanted);
void VMDebug_WriteDsCounts(DebugWriter& w);
void VMDebug_WriteGraphicsState(DebugWriter& w, bool wanted);
void Debug_WriteSurfaceList(DebugWriter& w, bool wanted);
// u32 size, u32 page; the page (elements to send) into *page.
int32_t VMDebug_WritePageWindow(DebugWriter& w, int32_t size, int32_t start, int32_t* first);
// A data-structure page of a kind (0 list .. 5 grid); 0xFFFFFFFF when the
// index names no live structure.
void VMDebug_WriteDsPage(DebugWriter& w, int32_t kind, int32_t index, int32_t start);
// One element written; false when the structure or position does not exist.
bool VMDebug_SetDsValue(int32_t kind, int32_t index, int32_t position, int32_t row, const RValue* value);

void VMDebug_WriteRunningState(DebugWriter& w, int32_t flags);
void VMDebug_WriteStopState(DebugWriter& w, int32_t flags);
// Memory in use for the status and stop answers.
uint32_t Debug_MemoryInUse();
