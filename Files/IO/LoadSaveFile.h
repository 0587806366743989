// An open file of the file builtins: the whole file is held in a grow
// buffer whose position is the file position; a writable file goes back to
// disk when it is closed, never before.
#pragma once

#include <cstdint>

class IBuffer;

struct LoadSaveFile {
    IBuffer* buffer;  // owned; kind grow, alignment 1
    bool text;        // opened with the letter t
    char* writePath;  // owned resolved path written on close; null when read-only
};

// Mode letters: t text, r read, w write, a append (read, write, position at
// the end), + write. readPath and writePath are resolved paths (either may
// be null). Null when reading was asked, nothing was read and no writing
// was asked.
LoadSaveFile* LoadSave_fopenPaths(const char* readPath, const char* writePath, const char* mode);
// An in-memory file holding a copy of the text, never written.
LoadSaveFile* LoadSave_fopenText(const char* text);
// Writes a writable file back (its bytes up to the used size) and frees the
// record; false when the write-back failed.
bool LoadSave_fclose(LoadSaveFile* file);

int32_t LoadSave_ftell(LoadSaveFile* file);
// base 0 start, 1 relative, 2 end; returns the new position.
int32_t LoadSave_fseek(LoadSaveFile* file, int32_t offset, int32_t base);
int32_t LoadSave_fsize(LoadSaveFile* file);
bool LoadSave_feof(LoadSaveFile* file);
// At the end, or on a CR or LF; the position does not move.
bool LoadSave_feoln(LoadSaveFile* file);
// The next byte; at the end 0xFF (and the position moves one past it).
int32_t LoadSave_ReadTextChar(LoadSaveFile* file);
// Skips white space and reads the longest decimal number there; returns the
// characters used (0: out is 0 and the position is on the first non-blank).
int32_t LoadSave_ReadReal(LoadSaveFile* file, double* out);
int32_t LoadSave_fread(void* data, int32_t elementSize, int32_t count, LoadSaveFile* file);
int32_t LoadSave_fwrite(const void* data, int32_t elementSize, int32_t count, LoadSaveFile* file);
// Writes the text with every LF not preceded by a CR as CR LF; returns the
// bytes written.
int32_t LoadSave_fputs(LoadSaveFile* file, const char* text);
