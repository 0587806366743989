// The records that describe the running game to the debugger: values,
// instances, globals, the call stack, the stop state, data-structure pages
// and the writes the debugger may make into data structures; and the
// opaque handles that stand in for addresses on the wire.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class CCode;
class CInstance;
class DebugWriter;
class DebugReader;
struct VMExecContext;

// A code record's bytecode as the debugger sees it: the record's code
// index in the high word and a byte offset in the low word. Breakpoints
// come back as such a handle plus an instruction's offset; nothing the
// debugger sends is ever taken as a memory address.
uint64_t Debug_CodeHandle(const CCode* code);
// The record and offset of a handle; false unless it names an instruction
// of a live code record.
bool Debug_ResolveInstruction(uint64_t handle, CCode** code, int32_t* offset);
// Arrays, objects and pointers are sent as handles of their own kind that
// name nothing the debugger can read back.
uint64_t Debug_ValueHandle(const RValue* value);

void VMDebug_WriteValue(DebugWriter& w, const RValue* value);
void VMDebug_WriteValueArray(DebugWriter& w, const RValue* values, bool wanted, int32_t firstId, int32_t count);
void VMDebug_WriteGlobals(DebugWriter& w, bool wanted);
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
