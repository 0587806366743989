// Whole-file operations: how every other part of the runner reads and
// writes files. The *_ResolvedPath forms take a path a resolver produced;
// the others resolve the name first (into the bundle or the save area).
#pragma once

#include <cstdint>
#include <string>

// A new manager block with the file's bytes (one zero byte more, so text
// readers stop at the end), or null when it does not open. The caller frees.
uint8_t* LoadSave_ReadFile(const char* path, int32_t* size);
// The path opens for reading as a regular file.
bool LoadSave_FileExists(const char* path);
// Creates every missing directory of the path, then writes the bytes
// (truncating); false when the file cannot be written.
bool LoadSave_WriteResolvedFile(const char* path, const void* bytes, int32_t length);

uint8_t* LoadSave_ReadBundleFile(const char* name, int32_t* size);
uint8_t* LoadSave_ReadSaveFile(const char* name, int32_t* size);
bool LoadSave_BundleFileExists(const char* name);
bool LoadSave_SaveFileExists(const char* name);
bool LoadSave_WriteFile(const char* name, const void* bytes, int32_t length);
// Deletes a file of the save area; false when there was none to delete.
bool LoadSave_DeleteFile(const char* name);
// The save-area path of a file that exists there, else the bundle path of a
// file that exists there, else "".
std::string LoadSave_ResolveExistingPath(const char* name);
// Called by the game loader; nothing to do on this platform.
void LoadSave_PlatformHook();
