// The readers the reader fuzz target drives, in the order of the first input
// byte's low bits. The seed writer names its files after them, so both sides
// agree on which byte picks which reader.
#pragma once

#include <cstdint>

enum ReaderKind : uint8_t {
    READER_DS_LIST,
    READER_DS_MAP,
    READER_DS_GRID,
    READER_DS_QUEUE,
    READER_DS_STACK,
    READER_DS_PRIORITY,
    READER_JSON,
    READER_SECURE_MAP,
    READER_INI_TEXT,
    READER_INI_FILE,
    READER_BASE64,
    READER_BUFFER_LOAD,
    READER_ZIP,
    READER_STREAM,
    READER_ARGUMENTS,
    READER_COUNT,
};

// The rest of the first byte: flags some readers take.
// Set: the container readers receive the rest of the input as raw bytes,
// which the target writes out as hexadecimal first (the text forms are
// hexadecimal, and random text rarely is); the memory stream is read from
// the rest as hexadecimal text.
constexpr uint8_t READER_FLAG_RAW = 0x80;
// Set: the container readers are asked for the older value layout, the ini
// file is rewritten, the base64 text goes into an existing buffer, the
// memory stream is loaded from a file.
constexpr uint8_t READER_FLAG_VARIANT = 0x40;

inline ReaderKind Reader_FromByte(uint8_t first) { return ReaderKind((first & 0x3F) % READER_COUNT); }

inline const char* Reader_Name(ReaderKind kind) {
    static const char* const kNames[READER_COUNT] = {
        "ds_list", "ds_map", "ds_grid", "ds_queue", "ds_stack", "ds_priority", "json", "secure_map",
        "ini_text", "ini_file", "base64", "buffer_load", "zip", "stream", "arguments",
    };
    return kind < READER_COUNT ? kNames[kind] : "";
}
