// File management builtins: existence, deletion, renaming, copying,
// attributes, directories, searches, names and the command line.
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/ScriptError.h"
#include "Files/IO/BuiltinArgs.h"
#include "Files/IO/FileBuiltins.h"
#include "Files/IO/FileName.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/SaveArea.h"
#include "Files/Run/CommandLine.h"
#include "Linux/FileSystem.h"
#include "Platform/MemoryManager.h"

namespace {

// ---- search state ----
// The names found, in the order found (the order file_find_next hands them
// out), each once: a set of them beside the list answers whether a name is
// already there at the same cost for every name.
std::vector<std::string> g_FindNames;
// Holds the same names as g_FindNames. FileFind_AddMatch fills both and FindClear empties both; a
// name left behind in the set alone would be missing from the next search.
std::unordered_set<std::string> g_FindNameSet;
// Index in g_FindNames of the next name to hand out; equal to the list's size once the search is
// used up.
size_t g_FindNext = 0;
// Set by file_find_first, even when nothing matches, and dropped by FindClear.
bool g_FindActive = false;

void FindClear() {
    g_FindNames.clear();
    g_FindNameSet.clear();
    g_FindNext = 0;
    g_FindActive = false;
}

// Gives FileFind_AddMatch the signature File_FindMatches calls back with; the user pointer is not
// needed, as the search state is global.
void AddMatch(const char* name, void*) { FileFind_AddMatch(name); }

FILE_HANDLER(F_FileExists) {
    const char* name = ArgText(args, argc, 0);
    // The bundle is asked only when the save area does not have the file. The conditional covers
    // the whole "or", since || binds tighter than ?:.
    Result_SetReal(result, LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name) ? 1 : 0);
}

FILE_HANDLER(F_FileDelete) {
    Result_SetReal(result, LoadSave_DeleteFile(ArgText(args, argc, 0)) ? 1 : 0);
}

FILE_HANDLER(F_FileRename) {
    std::string from = LoadSave_ResolveSavePath(ArgText(args, argc, 0));
    std::string to = LoadSave_ResolveSavePath(ArgText(args, argc, 1));
    // Evaluated left to right: the rename is tried only when the source exists and the new name
    // resolved to a path. A failure at any of the three steps answers 0.
    bool moved = LoadSave_FileExists(from.c_str()) && !to.empty() && File_Rename(from.c_str(), to.c_str());
    Result_SetReal(result, moved ? 1 : 0);
}

FILE_HANDLER(F_FileCopy) {
    // The failure answer is set first, so both early returns leave -1; only a completed copy
    // reaches the 0 at the end.
    Result_SetReal(result, -1);
    const char* source = ArgText(args, argc, 0);
    const char* destination = ArgText(args, argc, 1);
    // The two names are resolved differently: the source to a file that exists, the destination to
    // its place in the save area.
    std::string from = LoadSave_ResolveExistingPath(source);
    int32_t size = 0;
    uint8_t* bytes = LoadSave_ReadFile(from.c_str(), &size);
    if (bytes == nullptr) {
        g_OutputConsole.Output("Unable to open source file %s\n", source != nullptr ? source : "");
        return;
    }
    std::string to = LoadSave_ResolveSavePath(destination);
    bool written = LoadSave_WriteResolvedFile(to.c_str(), bytes, size);
    // Freed before the outcome is tested, so a failed write does not leak the bytes.
    MEM_FREE(bytes);
    if (!written) {
        g_OutputConsole.Output("Unable to open destination file %s\n", destination != nullptr ? destination : "");
        return;
    }
    Result_SetReal(result, 0);
}

FILE_HANDLER(F_FileAttributes) {
    std::string path = LoadSave_ResolveExistingPath(ArgText(args, argc, 0));
    Result_SetReal(result, path.empty() ? 0 : File_Attributes(path.c_str()));
}

FILE_HANDLER(F_DirectoryExists) {
    const char* name = ArgText(args, argc, 0);
    // A directory counts as existing when either the save path or the read path of the name leads
    // to one.
    bool exists = Directory_Exists(LoadSave_ResolveSavePath(name).c_str()) ||
                  Directory_Exists(LoadSave_ResolveReadPath(name).c_str());
    Result_SetReal(result, exists ? 1 : 0);
}

FILE_HANDLER(F_DirectoryCreate) {
    std::string path = LoadSave_ResolveSavePath(ArgText(args, argc, 0));
    Result_SetReal(result, !path.empty() && Directory_CreateTree(path.c_str()) ? 1 : 0);
}

FILE_HANDLER(F_DirectoryDestroy) {
    std::string path = LoadSave_ResolveSavePath(ArgText(args, argc, 0));
    // The empty test keeps a name that resolved to no path from ever starting a tree delete. No
    // result is set either way.
    if (!path.empty()) Directory_DeleteTree(path.c_str());
}

FILE_HANDLER(F_FileFindFirst) {
    // The previous search goes first: its names would otherwise come out again, and would hide
    // equal names of the new search as duplicates.
    FindClear();
    g_FindActive = true;
    const char* mask = ArgText(args, argc, 0);
    int32_t attributes = ArgInt(args, argc, 1);
    std::string save = LoadSave_ResolveSavePath(mask);
    std::string read = LoadSave_ResolveReadPath(mask);
    // The save path is searched before the read path, so a name found in both keeps its place from
    // the first. With a.txt and b.txt in one and b.txt and c.txt in the other, the game gets
    // a.txt, b.txt, c.txt.
    if (!save.empty()) File_FindMatches(save.c_str(), attributes, AddMatch, nullptr);
    if (!read.empty()) File_FindMatches(read.c_str(), attributes, AddMatch, nullptr);
    // Hands out entry 0 and leaves g_FindNext at 1, where file_find_next goes on.
    Result_SetText(result, g_FindNames.empty() ? "" : g_FindNames[g_FindNext++].c_str());
}

FILE_HANDLER(F_FileFindNext) {
    // Past the last name, or after a close, the answer is "" and the index stays put, so further
    // calls are harmless.
    bool more = g_FindActive && g_FindNext < g_FindNames.size();
    Result_SetText(result, more ? g_FindNames[g_FindNext++].c_str() : "");
}

FILE_HANDLER(F_FileFindClose) { FindClear(); }

// ---- names ----

FILE_HANDLER(F_FilenameName) { Result_SetText(result, FileName_Name(ArgText(args, argc, 0)).c_str()); }
FILE_HANDLER(F_FilenameDrive) { Result_SetText(result, FileName_Drive(ArgText(args, argc, 0)).c_str()); }
FILE_HANDLER(F_FilenameExt) { Result_SetText(result, FileName_Ext(ArgText(args, argc, 0)).c_str()); }
FILE_HANDLER(F_FilenameChangeExt) {
    Result_SetText(result, FileName_ChangeExt(ArgText(args, argc, 0), ArgText(args, argc, 1)).c_str());
}

// The directory of a name; a bare file name takes the directory of the file
// it resolves to. With the trailing separator when asked.
void DirectoryOf(RValue& result, RValue* args, int argc, bool trailing, const char* nullMessage) {
    const char* name = ArgText(args, argc, 0);
    if (name == nullptr) {
        Builtin_Error("%s", nullMessage);
        return;
    }
    std::string directory = FileName_Path(name);
    char separator = '\\';
    // An empty directory alone does not prove a bare name, because FileName_Path also gives "" for
    // "/save.txt"; the search for a separator settles it.
    if (directory.empty() && strpbrk(name, "\\/") == nullptr) {
        std::string path = LoadSave_ResolveExistingPath(name);
        if (path.empty()) {
            Result_SetText(result, "");
            return;
        }
        directory = FileName_Path(path.c_str());
        separator = '/';
    } else {
        // The directory's length is the index of the separator that ended it: for "a\b" the
        // directory is "a" and name[1] is the "\". The trailing separator thus keeps the style the
        // name was written in.
        separator = name[directory.size()];
    }
    if (trailing) directory += separator;
    Result_SetText(result, directory.c_str());
}

FILE_HANDLER(F_FilenamePath) { DirectoryOf(result, args, argc, true, "null string passed to filename_path"); }
FILE_HANDLER(F_FilenameDir) { DirectoryOf(result, args, argc, false, "null string passed to filename_dir"); }

// The command line's own table: the runner records every token it parses.
FILE_HANDLER(F_ParameterCount) { Result_SetReal(result, CommandLine_ParameterCount()); }

FILE_HANDLER(F_ParameterString) { Result_SetText(result, CommandLine_Parameter(ArgInt(args, argc, 0))); }

const FileBuiltin kFileManagementBuiltins[] = {
    {"file_exists", F_FileExists, 1},
    {"file_delete", F_FileDelete, 1},
    {"file_rename", F_FileRename, 2},
    {"file_copy", F_FileCopy, 2},
    {"directory_exists", F_DirectoryExists, 1},
    {"directory_create", F_DirectoryCreate, 1},
    {"directory_destroy", F_DirectoryDestroy, 1},
    {"file_find_first", F_FileFindFirst, 2},
    {"file_find_next", F_FileFindNext, 0},
    {"file_find_close", F_FileFindClose, 0},
    {"file_attributes", F_FileAttributes, 2},
};

const FileBuiltin kFileNameBuiltins[] = {
    {"filename_name", F_FilenameName, 1},
    {"filename_path", F_FilenamePath, 1},
    {"filename_dir", F_FilenameDir, 1},
    {"filename_drive", F_FilenameDrive, 1},
    {"filename_ext", F_FilenameExt, 1},
    {"filename_change_ext", F_FilenameChangeExt, 2},
    {"parameter_count", F_ParameterCount, 0},
    {"parameter_string", F_ParameterString, 1},
};

}  // namespace

void FileFind_AddMatch(const char* name) {
    // Null is tested first, as strcmp must not be given it.
    if (name == nullptr || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return;
    // insert reports true only for a name not yet in the set, so the list grows by first
    // occurrences alone.
    if (g_FindNameSet.insert(name).second) g_FindNames.emplace_back(name);
}

void FileFind_Clear() { FindClear(); }

void RegisterFileManagementFunctions() {
    FileBuiltins_Register(kFileManagementBuiltins, sizeof kFileManagementBuiltins / sizeof kFileManagementBuiltins[0]);
}

void RegisterFileNameFunctions() {
    FileBuiltins_Register(kFileNameBuiltins, sizeof kFileNameBuiltins / sizeof kFileNameBuiltins[0]);
}
