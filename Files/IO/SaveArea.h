// Where the game may read and write. Every file name a builtin receives
// passes one of two resolvers before any file is touched: the read resolver
// maps it into the program directory (the game package's directory), the
// save resolver into the per-game save area. Outside those, only paths the
// player picked in a file dialog (and prefix entries such as workshop
// folders) are allowed. A resolved path is final: nothing resolves it again.
#pragma once

#include <cstdint>
#include <string>

// ---- the directories ----
// Sets the program directory (the package's directory; also the working
// directory) and the save area $XDG_DATA_HOME/<game>/ (default
// ~/.local/share/<game>/). A game with no name has no save area.
void SaveArea_Configure(const char* gameName, const char* packagePath);
// Explicit directories (tests, relaunches); "" leaves one unknown.
void SaveArea_SetDirectories(const char* programDirectory, const char* saveDirectory,
                             const char* workingDirectory);
// Each with a trailing "/", or "" when unknown.
const char* GetProgramDirectory();
const char* GetSavePrePend();
const char* SaveArea_WorkingDirectory();
// Forgets the directories and both allow-lists.
void SaveArea_Reset();

// ---- allow-lists of paths outside the managed directories ----
struct PathListEntry {
    PathListEntry* next;
    char* path;   // owned, normalised
    bool prefix;  // a directory: everything below it is covered
};
extern PathListEntry* g_AllowedReadPaths;
extern PathListEntry* g_AllowedWritePaths;
void PathList_Add(PathListEntry** list, const char* path, bool prefix);
// An exact entry matches the same path; a prefix entry matches itself and
// everything below it (whole path components, so "/a/b" does not cover
// "/a/bc").
bool PathList_Match(const PathListEntry* list, const char* path);
bool PathList_MatchPrefix(const PathListEntry* list, const char* path);
void PathList_Clear(PathListEntry** list);

// ---- the resolvers ----
// "\" becomes "/", a relative name is taken from the current directory,
// and "." and ".." steps are removed lexically. Empty for null.
std::string Path_MakeAbsolute(const char* name);
// True when path is root itself or lies below it (whole components).
bool Path_IsInside(const std::string& path, const std::string& root);
// The resolved path, or "" when the name is refused. The read resolver
// takes a relative name from the program directory, wherever the runner
// was started; the save resolver takes it into the save area. Refused:
// anything outside the managed directories and the allow-lists, anything
// whose existing part reaches outside its directory through a symbolic
// link, and paths longer than the system accepts.
std::string LoadSave_ResolveReadPath(const char* name);
std::string LoadSave_ResolveSavePath(const char* name);
// A relative name (from an archive, say) joined to a resolved directory:
// "" when the name is absolute, steps out with "..", or reaches outside the
// directory through a symbolic link.
std::string Path_JoinInside(const std::string& directory, const char* relative);
