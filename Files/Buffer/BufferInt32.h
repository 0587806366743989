// Whole numbers stored as s32 through a value, for the saved-state writers
// that keep counts and flags in a buffer.
#pragma once

#include <cstdint>

class IBuffer;

// True when the number was written.
bool Buffer_WriteInt32(IBuffer* buffer, int32_t n);
// True when an s32 was read; n is 0 when not.
bool Buffer_ReadInt32(IBuffer* buffer, int32_t* n);
