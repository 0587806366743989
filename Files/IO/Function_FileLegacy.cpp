// The older set of text-file builtins: one text file at a time through the
// C library's streams. Names are resolved like every other file name.
#include <cstdio>
#include <string>

#include "Files/Code/ScriptError.h"
#include "Files/IO/BuiltinArgs.h"
#include "Files/IO/FileBuiltins.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/SaveArea.h"
#include "Linux/FileSystem.h"

namespace {

// Lines longer than this are returned in pieces.
constexpr size_t kLegacyLineLimit = 1023;

FILE* g_LegacyFile = nullptr;
int32_t g_LegacyMode = 0;  // 0 closed, 1 reading, 2 writing

const char* const kLegacyNotReading = "File not opened for reading.";

void CloseLegacy() {
    if (g_LegacyFile != nullptr) fclose(g_LegacyFile);
    g_LegacyFile = nullptr;
    g_LegacyMode = 0;
}

bool RequireMode(int32_t mode, const char* message) {
    if (g_LegacyMode == mode) return true;
    ReportScriptError(message, false);
    return false;
}

void OpenForWriting(RValue* args, int argc, const char* mode, const char* nullMessage) {
    const char* name = ArgText(args, argc, 0);
    if (name == nullptr) {
        ReportScriptError(nullMessage, false);
        return;
    }
    CloseLegacy();
    std::string path = LoadSave_ResolveSavePath(name);
    if (path.empty()) return;
    File_CreateDirectoryOfPath(path.c_str());
    g_LegacyFile = fopen(path.c_str(), mode);
    if (g_LegacyFile != nullptr) g_LegacyMode = 2;
}

FILE_HANDLER(F_FileOpenRead) {
    CloseLegacy();
    std::string path = LoadSave_ResolveExistingPath(ArgText(args, argc, 0));
    if (path.empty()) return;
    // Reading mode even when the stream does not open: reads then see an
    // empty file.
    g_LegacyFile = fopen(path.c_str(), "r");
    g_LegacyMode = 1;
}

FILE_HANDLER(F_FileOpenWrite) { OpenForWriting(args, argc, "w+", "Error opening file for writing."); }
FILE_HANDLER(F_FileOpenAppend) { OpenForWriting(args, argc, "a+", "Error opening file for appending."); }
FILE_HANDLER(F_FileClose) { CloseLegacy(); }

FILE_HANDLER(F_FileEof) {
    if (!RequireMode(1, "File is not opened for reading.")) return;
    if (g_LegacyFile == nullptr) {
        Result_SetReal(result, 1);
        return;
    }
    int c = fgetc(g_LegacyFile);
    if (c != EOF) ungetc(c, g_LegacyFile);
    Result_SetReal(result, c == EOF ? 1 : 0);
}

// Reads up to a line end; CR LF counts as one line end, as the text
// streams of the original system read it.
std::string ReadLine(bool keepLineEnd) {
    std::string text;
    if (g_LegacyFile == nullptr) return text;
    while (text.size() < kLegacyLineLimit) {
        int c = fgetc(g_LegacyFile);
        if (c == EOF) break;
        if (c == '\r') {
            int next = fgetc(g_LegacyFile);
            if (next != '\n' && next != EOF) ungetc(next, g_LegacyFile);
            if (keepLineEnd) text += '\n';
            break;
        }
        if (c == '\n') {
            if (keepLineEnd) text += '\n';
            break;
        }
        text += static_cast<char>(c);
    }
    return text;
}

FILE_HANDLER(F_FileReadString) {
    if (!RequireMode(1, kLegacyNotReading)) return;
    Result_SetText(result, ReadLine(false).c_str());
}

FILE_HANDLER(F_FileReadln) {
    if (!RequireMode(1, kLegacyNotReading)) return;
    Result_SetText(result, ReadLine(true).c_str());
}

FILE_HANDLER(F_FileReadReal) {
    if (!RequireMode(1, kLegacyNotReading)) return;
    double value = 0;
    if (g_LegacyFile == nullptr || fscanf(g_LegacyFile, "%lf", &value) != 1) value = 0;
    Result_SetReal(result, value);
}

FILE_HANDLER(F_FileWriteString) {
    if (!RequireMode(2, "File not opened for writing.")) return;
    const char* text = ArgText(args, argc, 0);
    if (text != nullptr) fputs(text, g_LegacyFile);
}

FILE_HANDLER(F_FileWriteReal) {
    if (!RequireMode(2, "File not opened for writing.")) return;
    fprintf(g_LegacyFile, "%10.4f", ArgReal(args, argc, 0));
}

// Files of this set have CR LF line ends, as they always had.
FILE_HANDLER(F_FileWriteln) {
    if (!RequireMode(2, "File not opened for writing.")) return;
    fputs("\r\n", g_LegacyFile);
}

const FileBuiltin kLegacyFileBuiltins[] = {
    {"file_open_read", F_FileOpenRead, 1},
    {"file_open_write", F_FileOpenWrite, 1},
    {"file_open_append", F_FileOpenAppend, 1},
    {"file_close", F_FileClose, 0},
    {"file_read_string", F_FileReadString, 0},
    {"file_read_real", F_FileReadReal, 0},
    {"file_readln", F_FileReadln, 0},
    {"file_write_string", F_FileWriteString, 1},
    {"file_write_real", F_FileWriteReal, 1},
    {"file_writeln", F_FileWriteln, 0},
    {"file_eof", F_FileEof, 0},
};

}  // namespace

void LegacyFile_Close() { CloseLegacy(); }

void RegisterLegacyFileFunctions() {
    FileBuiltins_Register(kLegacyFileBuiltins, sizeof kLegacyFileBuiltins / sizeof kLegacyFileBuiltins[0]);
}
