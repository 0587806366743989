// The directories, allow-lists and resolvers of the save area.
#include "Files/IO/SaveArea.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Linux/FileSystem.h"
#include "Platform/MemoryManager.h"

// Heads of two singly linked lists: the read resolver asks the first and the save resolver the
// second. The entries are owned and go away through PathList_Clear.
PathListEntry* g_AllowedReadPaths = nullptr;
PathListEntry* g_AllowedWritePaths = nullptr;

namespace {

// Each is absolute and ends in a slash, or is empty when unknown. An empty program directory makes
// the read resolver refuse every name; an empty save directory leaves only allow-listed paths to
// write.
std::string g_ProgramDirectory;
std::string g_SaveDirectory;
std::string g_WorkingDirectory;

// An empty path stays empty. Adding a slash would turn an unknown directory into the root of the
// file system.
std::string WithTrailingSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// A lone "/" is kept, so the root does not become an empty, unknown path.
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// A game name becomes one path component whatever it holds.
std::string SafeComponent(const char* name) {
    // The name must not be null; SaveArea_Configure checks that first. "a/b" becomes "a_b".
    std::string out(name);
    for (char& c : out) {
        if (c == '/' || c == '\\') c = '_';
    }
    // These two names hold no slash but would still name the parent data directory or the one
    // above it, so they are replaced whole.
    if (out == "." || out == "..") out = "_";
    return out;
}

// The rest of path after root ("" when they are the same), without the
// separator between them. Path must be inside root.
std::string RestAfter(const std::string& path, const std::string& root) {
    std::string r = WithoutTrailingSlash(root);
    if (path.size() <= r.size()) return std::string();
    // With root "/home/u/" and path "/home/u/x.txt", r has 7 characters and the rest starts at 8,
    // giving "x.txt". Root "/" is its own separator, so just one character is dropped.
    return path.substr(r == "/" ? 1 : r.size() + 1);
}

std::string Join(const std::string& directory, const std::string& rest) {
    std::string d = WithoutTrailingSlash(directory);
    if (rest.empty()) return d;
    return d == "/" ? "/" + rest : d + "/" + rest;
}

// The resolved path must stay inside its root once symbolic links are
// followed, so that a link placed in the save area cannot lead out of it.
bool StaysInsideAfterLinks(const std::string& path, const std::string& root) {
    // The root is followed through links too. If it were itself reached by a link, the real path
    // would not begin with its written form and every name would be refused.
    std::string realRoot = Path_Canonical(WithoutTrailingSlash(root));
    std::string realPath = Path_Canonical(path);
    return !realRoot.empty() && !realPath.empty() && Path_IsInside(realPath, realRoot);
}

// PATH_MAX counts the terminating zero, so the length must be strictly below it.
bool FitsTheSystem(const std::string& path) { return !path.empty() && path.size() < PATH_MAX; }

}  // namespace

// ---- directories ----

void SaveArea_SetDirectories(const char* programDirectory, const char* saveDirectory,
                             const char* workingDirectory) {
    // The empty case is handled apart because Path_MakeAbsolute turns "" into the current
    // directory. The slash is added last, since normalising removes it.
    g_ProgramDirectory = programDirectory && *programDirectory ? WithTrailingSlash(Path_MakeAbsolute(programDirectory)) : "";
    g_SaveDirectory = saveDirectory && *saveDirectory ? WithTrailingSlash(Path_MakeAbsolute(saveDirectory)) : "";
    g_WorkingDirectory = workingDirectory && *workingDirectory ? WithTrailingSlash(Path_MakeAbsolute(workingDirectory)) : "";
}

void SaveArea_Configure(const char* gameName, const char* packagePath) {
    std::string package = Path_MakeAbsolute(packagePath);
    std::string directory;
    size_t slash = package.find_last_of('/');
    // The slash is kept in the cut: "/opt/game/data.bin" gives "/opt/game/", and a package
    // directly under the root gives "/" and not an empty, unknown directory.
    if (slash != std::string::npos) directory = package.substr(0, slash + 1);
    std::string save;
    if (gameName != nullptr && *gameName != '\0') {
        // Only an absolute XDG_DATA_HOME counts; a relative one is ignored.
        const char* data = getenv("XDG_DATA_HOME");
        std::string base;
        // When neither variable holds an absolute path, base stays empty and the game gets no save
        // area, as if it had no name.
        if (data != nullptr && data[0] == '/') {
            base = data;
        } else if (const char* home = getenv("HOME"); home != nullptr && home[0] == '/') {
            base = std::string(home) + "/.local/share";
        }
        if (!base.empty()) save = WithTrailingSlash(base) + SafeComponent(gameName) + "/";
    }
    SaveArea_SetDirectories(directory.c_str(), save.c_str(), directory.c_str());
    g_OutputConsole.Output("SavePrePend = %s\n", g_SaveDirectory.c_str());
}

const char* GetProgramDirectory() { return g_ProgramDirectory.c_str(); }
const char* GetSavePrePend() { return g_SaveDirectory.c_str(); }
const char* SaveArea_WorkingDirectory() { return g_WorkingDirectory.c_str(); }

void SaveArea_Reset() {
    g_ProgramDirectory.clear();
    g_SaveDirectory.clear();
    g_WorkingDirectory.clear();
    PathList_Clear(&g_AllowedReadPaths);
    PathList_Clear(&g_AllowedWritePaths);
}

// ---- allow-lists ----

void PathList_Add(PathListEntry** list, const char* path, bool prefix) {
    if (list == nullptr || path == nullptr) return;
    // Entries are normalised the same way as the names the resolvers look up, which is what lets
    // an exact entry be compared with strcmp.
    std::string normal = Path_MakeAbsolute(path);
    PathListEntry* entry = static_cast<PathListEntry*>(MEM_ALLOC(sizeof(PathListEntry)));
    entry->path = static_cast<char*>(MEM_ALLOC(normal.size() + 1));
    memcpy(entry->path, normal.c_str(), normal.size() + 1);
    entry->prefix = prefix;
    // New entries go in front. Order has no effect on matching, because any hit is enough, and a
    // path added twice is simply held twice.
    entry->next = *list;
    *list = entry;
}

// The path must already be absolute and normalised: a relative one, or one with ".." steps, is
// compared as it stands.
bool PathList_Match(const PathListEntry* list, const char* path) {
    if (path == nullptr) return false;
    for (const PathListEntry* e = list; e != nullptr; e = e->next) {
        if (e->prefix ? Path_IsInside(path, e->path) : strcmp(path, e->path) == 0) return true;
    }
    return false;
}

bool PathList_MatchPrefix(const PathListEntry* list, const char* path) {
    if (path == nullptr) return false;
    for (const PathListEntry* e = list; e != nullptr; e = e->next) {
        // Exact entries are passed over, so a path that was listed singly does not match here even
        // when it is equal.
        if (e->prefix && Path_IsInside(path, e->path)) return true;
    }
    return false;
}

void PathList_Clear(PathListEntry** list) {
    while (*list != nullptr) {
        // The next pointer is read before its entry is freed. The head ends up null, so the list
        // can be filled again.
        PathListEntry* next = (*list)->next;
        MEM_FREE((*list)->path);
        MEM_FREE(*list);
        *list = next;
    }
}

// ---- resolvers ----

namespace {

// Both slashes count because AbsoluteFrom turns the backslash into "/". An empty name is relative.
bool IsRelativeName(const char* name) { return name[0] != '/' && name[0] != '\\'; }

// The name made absolute with a relative one taken from directory.
std::string AbsoluteFrom(const std::string& directory, const char* name) {
    std::string path(name);
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    if (path.empty() || path[0] != '/') path = WithoutTrailingSlash(directory) + "/" + path;
    // Lexical normalisation: ".." above the root stays at the root.
    std::string out;
    // Takes one component at a time: "/a/b/../c//d/." builds "/a", then "/a/b", goes back to "/a",
    // and ends as "/a/c/d". Nothing on disk is looked at, so links are left to
    // StaysInsideAfterLinks.
    size_t i = 0;
    while (i < path.size()) {
        size_t end = path.find('/', i);
        if (end == std::string::npos) end = path.size();
        std::string component = path.substr(i, end - i);
        i = end + 1;
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            size_t slash = out.find_last_of('/');
            // Cuts the last component with its slash. When out is already empty the erase does
            // nothing, which is how ".." stays at the root.
            out.erase(slash == std::string::npos ? 0 : slash);
            continue;
        }
        out += "/" + component;
    }
    return out.empty() ? "/" : out;
}

}  // namespace

std::string Path_MakeAbsolute(const char* name) {
    if (name == nullptr) return std::string();
    return AbsoluteFrom(File_GetCurrentDirectory(), name);
}

bool Path_IsInside(const std::string& path, const std::string& root) {
    std::string r = WithoutTrailingSlash(root);
    // An unknown directory contains nothing; without this test an empty root would be a prefix of
    // every path.
    if (r.empty()) return false;
    if (r == "/") return !path.empty() && path[0] == '/';
    if (path.compare(0, r.size(), r) != 0) return false;
    // The character after the prefix must end a component: for root "/a/b" the path "/a/bc" has
    // "c" there and is outside.
    return path.size() == r.size() || path[r.size()] == '/';
}

std::string LoadSave_ResolveReadPath(const char* name) {
    if (name == nullptr || g_ProgramDirectory.empty()) return std::string();
    // A relative name is the game's name for a file beside its package,
    // whatever directory the runner was started from: taken from the
    // current directory, a start in a folder inside the package's folder
    // would look in that folder. Absolute names keep the steps below.
    const bool relative = IsRelativeName(name);
    std::string full = relative ? AbsoluteFrom(g_ProgramDirectory, name) : Path_MakeAbsolute(name);
    std::string current = File_GetCurrentDirectory();
    std::string result;
    if (Path_IsInside(full, g_ProgramDirectory)) {
        result = full;
    } else if (!relative && Path_IsInside(full, current)) {
        // Started in "/home/u" with the program in "/opt/g/", the absolute name
        // "/home/u/data/a.txt" becomes "/opt/g/data/a.txt".
        result = Join(g_ProgramDirectory, RestAfter(full, current));
    } else if (!g_WorkingDirectory.empty() && Path_IsInside(full, g_WorkingDirectory)) {
        // After SaveArea_Configure the working directory equals the program directory and the
        // first branch has taken such names; this one counts when SaveArea_SetDirectories was
        // given different ones.
        result = Join(g_ProgramDirectory, RestAfter(full, g_WorkingDirectory));
    } else if (PathList_Match(g_AllowedReadPaths, full.c_str())) {
        // Reached when no managed directory holds the path. It is returned as it stands, not
        // mapped into the program directory.
        return FitsTheSystem(full) ? full : std::string();
    } else {
        return std::string();
    }
    if (!FitsTheSystem(result) || !StaysInsideAfterLinks(result, g_ProgramDirectory)) return std::string();
    return result;
}

std::string LoadSave_ResolveSavePath(const char* name) {
    if (name == nullptr) return std::string();
    // Unlike in the read resolver, a relative name starts from the current directory here.
    // "slot.sav" lies inside that directory, so it is then moved to the same place under the save
    // area.
    std::string full = Path_MakeAbsolute(name);
    // Looked up early but used last: a path that maps into the save area goes there even when it
    // is allow-listed, and then the console gets a warning about the redirection.
    bool allowed = PathList_Match(g_AllowedWritePaths, full.c_str());
    std::string current = File_GetCurrentDirectory();
    std::string result;
    if (g_SaveDirectory.empty()) {
        // No save area: only what the player picked.
    } else if (Path_IsInside(full, g_SaveDirectory)) {
        // First, so that a path already in the save area stays where it is.
        result = full;
    } else if (Path_IsInside(full, current)) {
        result = Join(g_SaveDirectory, RestAfter(full, current));
    } else if (!g_WorkingDirectory.empty() && Path_IsInside(full, g_WorkingDirectory)) {
        result = Join(g_SaveDirectory, RestAfter(full, g_WorkingDirectory));
    }
    // Once a name maps into the save area the decision is made here; a refusal does not fall back
    // to the allow-list.
    if (!result.empty()) {
        if (allowed) g_OutputConsole.Output("Warning! Save location - redirected to: '%s'\n", result.c_str());
        if (!FitsTheSystem(result) || !StaysInsideAfterLinks(result, g_SaveDirectory)) {
            g_OutputConsole.Output("Error! not allowing save with filename '%s'\n", full.c_str());
            return std::string();
        }
        return result;
    }
    if (allowed && FitsTheSystem(full)) return full;
    g_OutputConsole.Output("Error! not allowing save with filename '%s'\n", full.c_str());
    return std::string();
}

std::string Path_JoinInside(const std::string& directory, const char* relative) {
    if (relative == nullptr || directory.empty()) return std::string();
    std::string name(relative);
    for (char& c : name) {
        // Done before the checks below, so "\x" is seen as absolute and "a\..\b" as holding a ".."
        // step.
        if (c == '\\') c = '/';
    }
    if (name.empty() || name[0] == '/') return std::string();
    size_t i = 0;
    // Any ".." component refuses the name, even in "a/../b", which would stay inside. A name such
    // as "..a" is a normal component and passes.
    while (i <= name.size()) {
        size_t end = name.find('/', i);
        if (end == std::string::npos) end = name.size();
        if (name.compare(i, end - i, "..") == 0 && end - i == 2) return std::string();
        i = end + 1;
    }
    std::string joined = Path_MakeAbsolute((WithoutTrailingSlash(directory) + "/" + name).c_str());
    if (!FitsTheSystem(joined) || !Path_IsInside(joined, directory) || !StaysInsideAfterLinks(joined, directory)) {
        return std::string();
    }
    return joined;
}
