// Asynchronous buffer save and load groups: saves and loads are collected
// (alone or in a named group) and done together on the next pass of the
// request list, which then raises one event 72 with {"id", "status",
// "error"}.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"
#include "Files/IO/AsyncRequest.h"

struct BufferAsyncEntry {
    BufferAsyncEntry* next;
    int32_t buffer;        // loads: the buffer filled, checked again when the group runs
    int64_t bufferSerial;  // loads: tells the buffer from a later one in its slot
    char* fileName;        // owned
    uint8_t* data;         // owned copy taken at the call (saves only)
    int32_t size;
    int32_t offset;
};

constexpr int32_t BUFFER_ASYNC_LOAD = 0;
constexpr int32_t BUFFER_ASYNC_SAVE = 1;

struct ASYNC_SAVE_LOAD_REQ_CONTEXT : HTTP_REQ_CONTEXT {
    ASYNC_SAVE_LOAD_REQ_CONTEXT(BufferAsyncEntry* entries, const char* groupName, int32_t mode);
    ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override;

    BufferAsyncEntry* m_Entries;  // owned, newest first
    char* m_GroupName;            // owned
    int32_t m_Mode;
    int32_t m_Status = 1;  // 0 once any entry failed
    int32_t m_Error = 0;
};

// The group functions; each reports its own errors and answers the
// builtin's result (a request id, or -1).
int32_t BufferAsync_GroupBegin(const char* name);
int32_t BufferAsync_GroupEnd();
int32_t BufferAsync_Save(int32_t buffer, const char* fileName, int32_t offset, int32_t size);
int32_t BufferAsync_Load(int32_t buffer, const char* fileName, int32_t offset, int32_t size);
// The option's result (1 for the stored flags and titles, else 0).
int32_t BufferAsync_GroupOption(const char* name, const RValue* value);
// Writes the saves already handed to the request list but not yet done
// (before a fatal error ends the process, so what the game saved is kept).
void BufferAsync_WriteQueuedSaves();
// Forgets an open group and the pending entries (tests, shutdown).
void BufferAsync_Reset();
