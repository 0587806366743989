// File records over grow buffers.
#include "Files/IO/LoadSaveFile.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Buffer/IBuffer.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/SaveArea.h"
#include "Platform/MemoryManager.h"

namespace {

// The cleared allocation leaves writePath null and text false. LoadSave_fclose takes a null
// writePath to mean read-only, so the clearing matters. The bytes are copied, and the caller keeps
// its own block.
LoadSaveFile* NewRecord(const uint8_t* bytes, int32_t size) {
    LoadSaveFile* file = static_cast<LoadSaveFile*>(MEM_ALLOC_CLEAR(sizeof(LoadSaveFile)));
    file->buffer = MEM_NEW(Buffer_Standard, size, buffer_grow, 1);
    if (size > 0) memcpy(file->buffer->GetDataPtr(), bytes, static_cast<size_t>(size));
    return file;
}

bool Has(const char* mode, char letter) { return mode != nullptr && strchr(mode, letter) != nullptr; }

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

LoadSaveFile* LoadSave_fopenPaths(const char* readPath, const char* writePath, const char* mode) {
    LoadSaveFile* file = nullptr;
    // The letters combine: "r+" loads the file and stays at its start, "a" loads it and moves to
    // the end, and "w" alone loads nothing, so closing replaces the old contents.
    bool reading = Has(mode, 'r') || Has(mode, 'a');
    bool writing = Has(mode, 'w') || Has(mode, 'a') || Has(mode, '+');
    bool text = Has(mode, 't');
    if (reading && readPath != nullptr) {
        int32_t size = 0;
        uint8_t* bytes = LoadSave_ReadFile(readPath, &size);
        if (bytes != nullptr) {
            file = NewRecord(bytes, size);
            MEM_FREE(bytes);
            // A text file's UTF-8 byte-order mark is not part of its text.
            const uint8_t* data = file->buffer->GetDataPtr();
            // The size test comes first so that the three bytes exist. The mark is stepped over
            // and not removed: it still counts in LoadSave_fsize, and offsets from the start
            // include it.
            if (text && size > 2 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) file->buffer->m_Position = 3;
        }
    }
    if (writing) {
        if (file == nullptr) {
            // A file that could not be read is no error when writing was asked as well; the record
            // starts empty.
            file = NewRecord(nullptr, 0);
        } else if (Has(mode, 'a')) {
            file->buffer->m_Position = file->buffer->m_Size;
        }
        // A null path is stored as an empty string, since null would mark the file read-only. The
        // write at closing then fails and LoadSave_fclose returns false, so the loss is reported.
        const char* path = writePath != nullptr ? writePath : "";
        size_t n = strlen(path) + 1;
        file->writePath = static_cast<char*>(MEM_ALLOC(n));
        memcpy(file->writePath, path, n);
    }
    if (file != nullptr) file->text = text;
    return file;
}

LoadSaveFile* LoadSave_fopenText(const char* text) {
    if (text == nullptr) text = "";
    LoadSaveFile* file = NewRecord(reinterpret_cast<const uint8_t*>(text), static_cast<int32_t>(strlen(text)));
    file->text = true;
    return file;
}

// The record and its buffer are freed even when the write fails, so the pointer is dead after this
// call whatever it returns.
bool LoadSave_fclose(LoadSaveFile* file) {
    if (file == nullptr) return false;
    bool ok = true;
    if (file->writePath != nullptr) {
        ok = LoadSave_WriteResolvedFile(file->writePath, file->buffer->GetDataPtr(), file->buffer->GetUsedSize());
    }
    MEM_FREE(file->writePath);
    MEM_DELETE(file->buffer);
    MEM_FREE(file);
    return ok;
}

int32_t LoadSave_ftell(LoadSaveFile* file) { return file->buffer->m_Position; }

// Seek takes the base first and the offset second, the reverse of the order here.
int32_t LoadSave_fseek(LoadSaveFile* file, int32_t offset, int32_t base) { return file->buffer->Seek(base, offset); }

int32_t LoadSave_fsize(LoadSaveFile* file) { return file->buffer->m_Size; }

bool LoadSave_feof(LoadSaveFile* file) { return file->buffer->m_Position >= file->buffer->m_Size; }

bool LoadSave_feoln(LoadSaveFile* file) {
    // Testing for the end and for a negative position first keeps the byte access below inside the
    // data.
    if (LoadSave_feof(file) || file->buffer->m_Position < 0) return true;
    uint8_t c = file->buffer->GetDataPtr()[file->buffer->m_Position];
    return c == '\r' || c == '\n';
}

// A stored 0xFF byte gives the same result as the end, so callers that must tell them apart test
// LoadSave_feof before the call.
int32_t LoadSave_ReadTextChar(LoadSaveFile* file) {
    IBuffer* b = file->buffer;
    if (b->m_Position < 0) b->m_Position = 0;
    if (b->m_Position >= b->m_Size) {
        // The position moves on with each read past the end, and the limit keeps it from growing
        // without bound.
        if (b->m_Position < BUFFER_MAX_SIZE) ++b->m_Position;
        return 0xFF;
    }
    return b->GetDataPtr()[b->m_Position++];
}

// For "  12.5abc" from position 0 the blanks move it to 2, the conversion uses 4 characters, out
// becomes 12.5 and the position ends at 6, on the "a".
int32_t LoadSave_ReadReal(LoadSaveFile* file, double* out) {
    *out = 0.0;
    IBuffer* b = file->buffer;
    if (b->m_Position < 0) b->m_Position = 0;
    const uint8_t* data = b->GetDataPtr();
    while (b->m_Position < b->m_Size && IsBlank(data[b->m_Position])) ++b->m_Position;
    if (b->m_Position >= b->m_Size) return 0;
    // The conversion works on a terminated copy: it can never run past the file.
    char window[512];
    int32_t n = b->m_Size - b->m_Position;
    // At most 511 bytes are looked at, which leaves room for the terminator. A longer number is
    // cut there and its remaining digits stay for the next read.
    if (n > static_cast<int32_t>(sizeof window) - 1) n = sizeof window - 1;
    memcpy(window, data + b->m_Position, static_cast<size_t>(n));
    window[n] = '\0';
    char* end = nullptr;
    double value = strtod(window, &end);
    // When nothing converts, strtod sets end to the start of the window, so used is 0 and neither
    // out nor the position changes.
    int32_t used = static_cast<int32_t>(end - window);
    if (used > 0) *out = value;
    b->m_Position += used;
    return used;
}

int32_t LoadSave_fread(void* data, int32_t elementSize, int32_t count, LoadSaveFile* file) {
    return file->buffer->ReadBytes(data, elementSize, count);
}

int32_t LoadSave_fwrite(const void* data, int32_t elementSize, int32_t count, LoadSaveFile* file) {
    return file->buffer->WriteBytes(data, elementSize, count);
}

int32_t LoadSave_fputs(LoadSaveFile* file, const char* text) {
    if (text == nullptr || *text == '\0') return 0;
    std::string converted;
    for (size_t i = 0; text[i] != '\0'; ++i) {
        // The index test comes first because a leading LF has no character before it. "a\nb\r\nc"
        // goes in as 6 bytes and out as 7: the first LF gains a CR and the second already has one.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) converted += '\r';
        converted += text[i];
    }
    return file->buffer->WriteBytes(converted.data(), 1, static_cast<int32_t>(converted.size()));
}
