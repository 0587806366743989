#include "Files/Run/UnpackAtPaths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "Files/Base/Console.h"

namespace {

// The parts between the '@'s; empty when one of them could step out of the
// directory or is empty.
std::vector<std::string> SplitParts(const std::string& name) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t at = name.find('@', start);
        std::string part = name.substr(start, at == std::string::npos ? std::string::npos : at - start);
        if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string::npos) return {};
        parts.push_back(part);
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// Creates each directory on the way (one that exists is no error) and
// insists that each is a real directory, so a link cannot carry the file out.
bool MakeDirectories(int base, const std::vector<std::string>& parts, std::string& target) {
    target.clear();
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        target += parts[i];
        if (mkdirat(base, target.c_str(), 0777) != 0 && errno != EEXIST) return false;
        struct stat st{};
        if (fstatat(base, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return false;
        target += '/';
    }
    target += parts.back();
    return true;
}

// Moves without replacing a file that is already there.
bool MoveNoReplace(int base, const char* from, const char* to) {
    if (renameat2(base, from, base, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without the no-replace rename: link, then drop the name.
    if (linkat(base, from, base, to, 0) != 0) return false;
    return unlinkat(base, from, 0) == 0;
}

}  // namespace

int UnpackAtPaths(const char* directory) {
    int base = open(directory ? directory : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base < 0) return 0;
    DIR* dir = fdopendir(dup(base));
    if (dir == nullptr) {
        close(base);
        return 0;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.find('@') != std::string::npos && name[0] != '.') names.push_back(name);
    }
    closedir(dir);

    int moved = 0;
    for (const std::string& name : names) {
        struct stat st{};
        if (fstatat(base, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            (st.st_mode & S_IWUSR) == 0)
            continue;
        std::vector<std::string> parts = SplitParts(name);
        std::string target;
        if (parts.size() < 2 || !MakeDirectories(base, parts, target) || !MoveNoReplace(base, name.c_str(), target.c_str())) {
            g_OutputConsole.Output("Unable to move %s into place\n", name.c_str());
            continue;
        }
        g_OutputConsole.Output("Moved %s to %s\n", name.c_str(), target.c_str());
        ++moved;
    }
    close(base);
    return moved;
}
