// The timeline table: timelines by index with a parallel table of names
// (each a pointer into the package or an owned copy). An index without a
// timeline stays empty. A deleted timeline's index stays empty and is never
// handed out again, so an instance or a variable that still holds it finds
// no timeline rather than another one.
#pragma once

#include <cstdint>

#include "Files/timeline/TimeLine.h"

class PackageReader;

// Deletes every timeline; the table is empty. Installs the preparation step
// and the name lookup of the constants.
void TimeLine_Reset();
// TMLN: {count, count x entry offset}, an offset of 0 leaving its index
// empty. False (the reason in the reader) for a damaged chunk.
bool TimeLine_Load(PackageReader& reader, uint64_t body, uint64_t length);
bool TimeLine_Prepare();

int32_t TimeLine_Count();
bool TimeLine_Exists(int32_t index);
const char* TimeLine_GetName(int32_t index);  // "<undefined>" when none
int32_t TimeLine_Find(const char* name);       // the lowest existing index with that exact name, or -1
CTimeLine* TimeLine_Data(int32_t index);       // null out of range or empty

// Appends an empty timeline named "__newtimeline<index>"; returns its index.
int32_t TimeLine_Add();
// False for no timeline. A timeline one of whose moments is running is
// deleted once that run ends.
bool TimeLine_Delete(int32_t index);

// Deletes both tables (game end, and before the package goes).
void TimeLine_FreeAll();
void TimeLine_Shutdown();
