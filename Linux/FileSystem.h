// File-system services of the file subsystem: directory trees, existence
// tests, attributes, renames and deletes, the current directory, symlink-free
// canonical paths and wildcard listings. Paths are UTF-8 with "/" separators;
// callers normalise "\" before they get here.
#pragma once

#include <cstdint>
#include <string>

bool Directory_Exists(const char* path);
// A regular file: not a directory, not a device.
bool File_Exists(const char* path);
// Creates the directory and every missing parent; true when it exists
// afterwards. False for a null or empty path.
bool Directory_CreateTree(const char* path);
// Creates the directory part of a path (everything before its last
// separator); false when the path has no separator.
bool File_CreateDirectoryOfPath(const char* path);
// Deletes the directory with every entry below it. Symbolic links are
// removed, never followed. False at the first entry that cannot be deleted.
bool Directory_DeleteTree(const char* path);
bool File_Delete(const char* path);
bool File_Rename(const char* from, const char* to);
// The current directory without a trailing separator (except "/").
std::string File_GetCurrentDirectory();

// Attribute bits of the file builtins (0x37 keeps all of them).
constexpr int32_t FILE_ATTR_READONLY = 0x01;
constexpr int32_t FILE_ATTR_HIDDEN = 0x02;
constexpr int32_t FILE_ATTR_SYSTEM = 0x04;
constexpr int32_t FILE_ATTR_DIRECTORY = 0x10;
constexpr int32_t FILE_ATTR_ARCHIVE = 0x20;
constexpr int32_t FILE_ATTR_MASK = 0x37;
// 0 when the path does not exist. Regular files carry the archive bit, as
// they do on the system the games were written for.
int32_t File_Attributes(const char* path);

// Calls found(name) for every entry of the pattern's directory whose name
// matches the pattern's last component ("*" and "?" wildcards) and whose
// attributes pass the mask: a directory only when the mask has the
// directory bit; anything else when the mask has no other bit, or shares one
// with the entry's attributes.
void File_FindMatches(const char* pattern, int32_t mask, void (*found)(const char* name, void* context),
                      void* context);

// The path with every symbolic link of its existing part resolved; the part
// that does not exist yet is appended as it stands. Empty when a link
// cannot be resolved (dangling, a loop, no permission): such a path cannot
// be shown to stay anywhere.
std::string Path_Canonical(const std::string& absolutePath);
