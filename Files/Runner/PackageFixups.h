// Fix-ups the loader makes inside the loaded package: variable and function
// reference chains (VARI, FUNC), the opcode rewrite of older packages (CODE)
// and the texture ids of texture page entries (TXTR after TPAG). All need
// the code table (PackageCode.h) to be read first.
#pragma once

#include <cstdint>

#include "Files/Runner/PackageReader.h"

// The three VARI counts of shared-bytecode packages (0 for older ones).
extern int32_t g_VariableGlobalCount;
extern int32_t g_VariableInstanceCount;
extern int32_t g_VariableLocalCount;

// Each returns false with the reason in the reader; a name that cannot be
// bound gives "Error on load\nUnable to find variable %s\n" (or function).
bool VARI_Load(PackageReader& reader, uint64_t body, uint32_t length, int32_t version);
bool FUNC_Load(PackageReader& reader, uint64_t body, uint32_t length, int32_t version);
// Rewrites the old opcodes of every code entry (format 14 and below only).
bool Code_PatchOld(PackageReader& reader, int32_t version);
// Remaps one entry's bytecode in place; false when an operand runs past it.
bool Code_RemapBlock(uint8_t* code, uint32_t length);

// TPAG: records the texture page entries (22 bytes each) for TXTR.
bool TPAG_Record(PackageReader& reader, uint64_t body, uint32_t length);
// Makes a texture from a TXTR entry's image data (null, 0 for none); the
// renderer installs it. Returns the texture id.
using TextureMaker = int32_t (*)(const uint8_t* data, uint64_t size, bool flag);
void TXTR_SetTextureMaker(TextureMaker maker);
bool TXTR_HasTextureMaker();
bool TXTR_Load(PackageReader& reader, uint64_t body, uint32_t length);

void Fixups_Reset();
