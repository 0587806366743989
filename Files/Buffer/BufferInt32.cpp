/*
 * Passes whole numbers through a real RValue to and from the buffer's s32 type; a double holds
 * each int32_t exactly.
 */
#include "Files/Buffer/BufferInt32.h"

#include "Files/Buffer/IBuffer.h"

bool Buffer_WriteInt32(IBuffer* buffer, int32_t n) {
    RValue v;
    RValue_InitReal(&v, n);
    return buffer->Write(buffer_s32, &v) == BUFFER_OK;
}

bool Buffer_ReadInt32(IBuffer* buffer, int32_t* n) {
    RValue v;
    RValue_InitReal(&v, 0);
    bool ok = buffer->Read(buffer_s32, &v) == BUFFER_OK && v.Kind() == VALUE_REAL;
    *n = ok ? static_cast<int32_t>(v.val.real) : 0;
    RValue_Free(&v);
    return ok;
}
