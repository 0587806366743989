// Disassembly: the instruction lines of a code buffer as the debug console
// shows them, and the same code as assembler text that reads back into the
// same bytes.
#pragma once

#include <cstdint>

struct tagIConsole;
class CCode;
class VMBuffer;

// One console line for the instruction at offset; returns the next offset.
int32_t VM_DisassembleInstruction(const VMBuffer* code, int32_t offset, tagIConsole* console);
void VM_DisassembleCode(const char* name, const VMBuffer* code, tagIConsole* console);

// The code as assembler text: a header line (".script NAME" or ".code
// NAME"), its local names, labels at branch targets and one instruction per
// line.
void VM_DisassembleListing(const CCode* code, bool script, tagIConsole* console);
