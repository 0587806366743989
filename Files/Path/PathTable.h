// The path table: one slot per path index, null for an empty slot, with a
// parallel table of owned names. A deleted slot stays empty and its index is
// never handed out again.
#pragma once

#include <cstdint>

#include "Files/Path/Path.h"
#include "Files/Support/ResourceSlots.h"

class PackageReader;

using PathTable = ResourceSlots<CPath>;
extern PathTable g_Paths;

// Empties the table and lets names of paths resolve through the constant lookups.
void Path_Init();
// Reads the PATH chunk (after emptying the table); false when the chunk is
// damaged, with the reason in the reader.
bool Path_Load(PackageReader& reader, uint64_t body, uint64_t length);
void Path_FreeAll();

int32_t Path_Count();
bool Path_Exists(int32_t index);
CPath* Path_Data(int32_t index);
const char* Path_GetName(int32_t index);
int32_t Path_Find(const char* name);

int32_t Path_Add();
bool Path_Delete(int32_t index);
int32_t Path_Duplicate(int32_t index);
bool Path_Assign(int32_t target, int32_t source);
