// POSIX implementation of the file-system services.
#include "Linux/FileSystem.h"

#include <dirent.h>
#include <fnmatch.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The size test keeps a lone "/" whole: "/a//" becomes "/a", and "//" becomes "/".
std::string WithoutTrailingSeparators(const char* path) {
    std::string p(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// Called by nftw for each entry. A non-zero answer ends the walk and becomes nftw's own result,
// which is how Directory_DeleteTree learns of the first failure. Links arrive here unfollowed, so
// unlink removes the link and leaves its target.
int RemoveEntry(const char* path, const struct stat*, int typeflag, struct FTW*) {
    // Depth-first: a directory comes after everything below it.
    int rc = typeflag == FTW_DP ? rmdir(path) : unlink(path);
    return rc == 0 ? 0 : 1;
}

}  // namespace

bool Directory_Exists(const char* path) {
    struct stat st;
    // stat follows links, so a link to a directory counts as a directory.
    return path != nullptr && *path != '\0' && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool File_Exists(const char* path) {
    struct stat st;
    return path != nullptr && *path != '\0' && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool Directory_CreateTree(const char* path) {
    if (path == nullptr || *path == '\0') return false;
    std::string p = WithoutTrailingSeparators(path);
    if (Directory_Exists(p.c_str())) return true;
    // Create each missing component from the top down.
    for (size_t i = 1; i <= p.size(); ++i) {
        // Starting at 1 skips a leading "/", so no empty name is ever made. For "/a/b" the loop
        // acts at i = 2 ("/a") and at i = 4 (the whole path).
        if (i != p.size() && p[i] != '/') continue;
        std::string part = p.substr(0, i);
        // EEXIST is the normal case for the upper components, and also covers another process
        // making the directory first.
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    // EEXIST also comes back when a plain file holds the last name, so only this test proves there
    // is a directory.
    return Directory_Exists(p.c_str());
}

bool File_CreateDirectoryOfPath(const char* path) {
    if (path == nullptr) return false;
    const char* slash = strrchr(path, '/');
    if (slash == nullptr) return false;
    if (slash == path) return true;  // the root
    // "a/b/c.txt" creates "a/b"; the last component is never created.
    return Directory_CreateTree(std::string(path, static_cast<size_t>(slash - path)).c_str());
}

bool Directory_DeleteTree(const char* path) {
    if (!Directory_Exists(path)) return false;
    // FTW_DEPTH is what makes nftw report directories as FTW_DP, which RemoveEntry relies on to
    // choose rmdir. The 16 limits how many directories are held open at once, not how deep the
    // tree may be.
    return nftw(path, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

bool File_Delete(const char* path) { return path != nullptr && unlink(path) == 0; }

bool File_Rename(const char* from, const char* to) {
    // rename replaces an existing target file, and fails when the two paths lie on different file
    // systems.
    return from != nullptr && to != nullptr && rename(from, to) == 0;
}

std::string File_GetCurrentDirectory() {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) == nullptr) return std::string();
    return WithoutTrailingSeparators(buffer);
}

int32_t File_Attributes(const char* path) {
    struct stat st;
    if (path == nullptr || lstat(path, &st) != 0) return 0;
    // A link is described by its target; a dangling one answers 0, like a missing path.
    if (S_ISLNK(st.st_mode) && stat(path, &st) != 0) return 0;
    int32_t attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTR_DIRECTORY;
    else if (S_ISREG(st.st_mode)) attributes |= FILE_ATTR_ARCHIVE;
    else attributes |= FILE_ATTR_SYSTEM;
    if (access(path, W_OK) != 0) attributes |= FILE_ATTR_READONLY;
    const char* name = strrchr(path, '/');
    name = name == nullptr ? path : name + 1;
    // Bits add up: a regular file ".cfg" that cannot be written gives 0x20 + 0x01 + 0x02 = 0x23.
    if (name[0] == '.') attributes |= FILE_ATTR_HIDDEN;
    return attributes & FILE_ATTR_MASK;
}

void File_FindMatches(const char* pattern, int32_t mask, void (*found)(const char* name, void* context),
                      void* context) {
    if (pattern == nullptr || *pattern == '\0' || found == nullptr) return;
    const char* slash = strrchr(pattern, '/');
    std::string directory(".");
    if (slash == pattern) directory.assign(1, '/');
    else if (slash != nullptr) directory.assign(pattern, static_cast<size_t>(slash - pattern));
    const char* wildcard = slash == nullptr ? pattern : slash + 1;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return;
    while (struct dirent* entry = readdir(dir)) {
        // Without flags, "*" also matches names that begin with a dot, "." and ".." among them.
        if (fnmatch(wildcard, entry->d_name, 0) != 0) continue;
        // A mask of nothing but the directory bit asks only whether the
        // entry is a directory, which the entry itself says for a plain file
        // or directory: no look-up of the file (a search of a folder of
        // many files made one for each).
        int32_t attributes;
        // Links, and file systems that leave d_type unknown, take the slower branch, so a link to
        // a directory is judged as a directory.
        if ((mask & ~FILE_ATTR_DIRECTORY) == 0 && (entry->d_type == DT_REG || entry->d_type == DT_DIR)) {
            attributes = entry->d_type == DT_DIR ? FILE_ATTR_DIRECTORY : 0;
        } else {
            std::string full = directory;
            if (full.back() != '/') full += '/';
            full += entry->d_name;
            attributes = File_Attributes(full.c_str());
        }
        bool passes;
        if (attributes & FILE_ATTR_DIRECTORY) {
            passes = (mask & FILE_ATTR_DIRECTORY) != 0;
        } else {
            // Mask 0 passes everything but directories, 0x10 passes everything, and 0x12 passes
            // all directories but only hidden files.
            passes = (mask & ~FILE_ATTR_DIRECTORY) == 0 || (attributes & FILE_ATTR_MASK & mask) != 0;
        }
        // The name lies in readdir's buffer, which the next turn may overwrite: found must copy
        // what it wants to keep.
        if (passes) found(entry->d_name, context);
    }
    closedir(dir);
}

std::string Path_Canonical(const std::string& absolutePath) {
    // Walk up to the deepest part that exists, resolve it, put the rest back.
    std::string existing = absolutePath;
    std::string rest;
    while (true) {
        struct stat st;
        // lstat, not stat: a dangling link counts as existing here, so realpath fails on it and
        // the answer is empty, instead of the link's name being put back unresolved.
        if (lstat(existing.c_str(), &st) == 0) {
            char* real = realpath(existing.c_str(), nullptr);
            if (real == nullptr) return std::string();
            std::string result(real);
            free(real);
            if (!rest.empty()) {
                if (result.back() != '/') result += '/';
                result += rest;
            }
            return result;
        }
        size_t slash = existing.find_last_of('/');
        if (slash == std::string::npos) return std::string();
        std::string component = existing.substr(slash + 1);
        // If only "/a/link" exists and leads to "/srv", then "/a/link/new/f" collects "f", then
        // "new/f", and the result is "/srv/new/f".
        rest = rest.empty() ? component : component + "/" + rest;
        // Stepping up from "/x" must give "/", not an empty string; "/" exists, so an absolute
        // path ends the loop there.
        existing = slash == 0 ? std::string("/") : existing.substr(0, slash);
    }
}
