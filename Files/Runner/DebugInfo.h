// The debug-information file beside the package (".qbdebug"): per code
// record its line table and source text, per room instance a text for the
// debugger. Optional: a missing or damaged file leaves no tables and the
// game runs the same.
#pragma once

#include <cstdint>

// Takes ownership of data (a memory-manager block). Checks the framing and
// every entry; a damaged file is released with a warning and no tables.
// Returns true when tables were recorded.
bool DebugInfo_Load(uint8_t* data, uint64_t size);
void DebugInfo_Free();

// The line-table words for a code index (null, 0 when none).
const int32_t* DebugInfo_LineTable(int32_t codeIndex, int32_t* wordCount);
// The source text for a code index, null when none.
const char* DebugInfo_SourceText(int32_t codeIndex);
int32_t DebugInfo_InstanceCount();
const char* DebugInfo_InstanceText(int32_t index);
