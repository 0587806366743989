// Binary and text files by id: ids 1 to 31 name open file records. Reading
// and writing act on the record's memory; a writable file reaches the disk
// when it is closed.
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code.h"
#include "Files/Code/ScriptError.h"
#include "Files/IO/BuiltinArgs.h"
#include "Files/IO/FileBuiltins.h"
#include "Files/IO/FileSlots.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/LoadSaveFile.h"
#include "Files/IO/SaveArea.h"
#include "Platform/MemoryManager.h"

// Static storage starts zeroed: inUse is false, the pointers are null and mode 0 is
// TEXT_FILE_CLOSED. FileSlots_CloseAll relies on this, since RegisterFileFunctions runs it before
// anything has been opened.
BinaryFileSlot g_BinaryFiles[FILE_SLOT_COUNT];
TextFileSlot g_TextFiles[FILE_SLOT_COUNT];

namespace {

const char* const kMaximumExceeded = "Cannot open another file (maximum exceeded).";
const char* const kNotOpened = "File is not opened.";
const char* const kNotForReading = "File is not opened for reading.";
const char* const kNotForWriting = "File not opened for writing.";

// The lowest free id is reused: with 1 and 3 open and 2 closed, the next open gets 2. An id a game
// kept after closing may therefore name another file later.
int32_t LowestFreeBinary() {
    for (int32_t id = 1; id < FILE_SLOT_COUNT; ++id) {
        if (!g_BinaryFiles[id].inUse) return id;
    }
    return -1;
}

int32_t LowestFreeText() {
    for (int32_t id = 1; id < FILE_SLOT_COUNT; ++id) {
        // Text slots have no inUse flag; the mode alone says whether a slot is taken.
        if (g_TextFiles[id].mode == TEXT_FILE_CLOSED) return id;
    }
    return -1;
}

// Answers null for an id out of range or not open and reports nothing, because the callers word
// that error differently. The pointer leads into the table itself, so changes through it last.
BinaryFileSlot* OpenBinary(RValue* args, int argc) {
    int32_t id = ArgInt(args, argc, 0);
    if (id < 1 || id >= FILE_SLOT_COUNT || !g_BinaryFiles[id].inUse) return nullptr;
    return &g_BinaryFiles[id];
}

TextFileSlot* TextWithMode(RValue* args, int argc, int32_t mode, const char* message) {
    int32_t id = ArgInt(args, argc, 0);
    // The range test comes first so that a bad id never indexes the table. A file open in the
    // other mode fails with the same message as one not open at all.
    if (id < 1 || id >= FILE_SLOT_COUNT || g_TextFiles[id].mode != mode || g_TextFiles[id].file == nullptr) {
        ReportScriptError(message, false);
        return nullptr;
    }
    return &g_TextFiles[id];
}

// Closing the record is what brings a writable file to the disk. The pointers are cleared
// afterwards so that releasing the slot again, as FileSlots_CloseAll may, neither closes nor frees
// anything twice.
void ReleaseBinary(BinaryFileSlot& slot) {
    if (slot.file != nullptr) LoadSave_fclose(slot.file);
    slot.file = nullptr;
    MEM_FREE(slot.name);
    MEM_FREE(slot.savePath);
    slot.name = nullptr;
    slot.savePath = nullptr;
    slot.inUse = false;
}

void ReleaseText(TextFileSlot& slot) {
    if (slot.file != nullptr) LoadSave_fclose(slot.file);
    slot.file = nullptr;
    MEM_FREE(slot.name);
    slot.name = nullptr;
    // This is what makes the slot free again for LowestFreeText.
    slot.mode = TEXT_FILE_CLOSED;
}

// ---- binary files ----

FILE_HANDLER(F_FileBinOpen) {
    // The failure answer comes first; each early return below leaves -1 as the id.
    Result_SetReal(result, -1);
    int32_t id = LowestFreeBinary();
    if (id < 0) {
        ReportScriptError(kMaximumExceeded, false);
        return;
    }
    BinaryFileSlot& slot = g_BinaryFiles[id];
    ReleaseBinary(slot);
    const char* name = ArgText(args, argc, 0);
    int32_t mode = ArgInt(args, argc, 1);
    // An unknown mode falls back to reading, which also keeps the index into kModes within its
    // three entries.
    if (mode < BINARY_FILE_READ || mode > BINARY_FILE_READ_WRITE) mode = BINARY_FILE_READ;
    // Two paths are needed because a file may be read from one place and written to another: the
    // first is where its data is now, the second where it goes.
    std::string existing = LoadSave_ResolveExistingPath(name);
    std::string save = LoadSave_ResolveSavePath(name);
    static const char* const kModes[] = {"rb", "wb", "rw"};
    // A writable file whose name the save area refuses could never be
    // written back: the open fails instead of losing the data at the close.
    LoadSaveFile* file = nullptr;
    if (mode == BINARY_FILE_READ || !save.empty()) {
        file = LoadSave_fopenPaths(existing.empty() ? nullptr : existing.c_str(), save.c_str(), kModes[mode]);
    }
    if (file == nullptr) {
        g_OutputConsole.Output("Error opening binary file %s\n", name != nullptr ? name : "");
        return;
    }
    // The slot is filled only after the open succeeded, so a failed one leaves it free for the
    // next call.
    slot.file = file;
    // The paths are local strings that end with this call; the slot keeps its own copies, which
    // ReleaseBinary frees.
    slot.name = VM_StrDup((existing.empty() ? save : existing).c_str());
    slot.savePath = VM_StrDup(save.c_str());
    slot.mode = mode;
    slot.inUse = true;
    Result_SetReal(result, id);
}

FILE_HANDLER(F_FileBinRewrite) {
    BinaryFileSlot* slot = OpenBinary(args, argc);
    if (slot == nullptr) {
        ReportScriptError("Trying to rewrite unopened file.", false);
        return;
    }
    LoadSave_fclose(slot->file);
    slot->file = LoadSave_fopenPaths(nullptr, slot->savePath, "wb+");
    // Whatever mode the file was opened with, from here on file_bin_write_byte accepts it and
    // file_bin_read_byte reports an error.
    slot->mode = BINARY_FILE_WRITE;
}

FILE_HANDLER(F_FileBinClose) {
    BinaryFileSlot* slot = OpenBinary(args, argc);
    if (slot == nullptr) {
        ReportScriptError("Trying to close unopened file.", false);
        return;
    }
    ReleaseBinary(*slot);
}

FILE_HANDLER(F_FileBinSeek) {
    if (BinaryFileSlot* slot = OpenBinary(args, argc)) LoadSave_fseek(slot->file, ArgInt(args, argc, 1), 0);
    else ReportScriptError(kNotOpened, false);
}

FILE_HANDLER(F_FileBinSize) {
    if (BinaryFileSlot* slot = OpenBinary(args, argc)) Result_SetReal(result, LoadSave_fsize(slot->file));
    else ReportScriptError(kNotOpened, false);
}

FILE_HANDLER(F_FileBinPosition) {
    if (BinaryFileSlot* slot = OpenBinary(args, argc)) Result_SetReal(result, LoadSave_ftell(slot->file));
    else ReportScriptError(kNotOpened, false);
}

FILE_HANDLER(F_FileBinReadByte) {
    BinaryFileSlot* slot = OpenBinary(args, argc);
    if (slot == nullptr) {
        ReportScriptError(kNotOpened, false);
        return;
    }
    uint8_t byte = 0;
    // The mode is tested first, so a file open for writing is not read at all. That case and a
    // read that delivers no byte, as at the end of the file, both report the error and answer 0.
    if (slot->mode == BINARY_FILE_WRITE || LoadSave_fread(&byte, 1, 1, slot->file) != 1) {
        ReportScriptError("Error reading byte.", false);
        Result_SetReal(result, 0);
        return;
    }
    Result_SetReal(result, byte);
}

FILE_HANDLER(F_FileBinWriteByte) {
    BinaryFileSlot* slot = OpenBinary(args, argc);
    if (slot == nullptr) {
        ReportScriptError(kNotOpened, false);
        return;
    }
    // Writing to a file opened for reading is ignored without an error, unlike writing to an id
    // that is not open.
    if (slot->mode == BINARY_FILE_READ) return;
    // Only the low eight bits are kept: 256 writes 0, 300 writes 44 and -1 writes 255.
    uint8_t byte = static_cast<uint8_t>(ArgInt(args, argc, 1) & 0xFF);
    LoadSave_fwrite(&byte, 1, 1, slot->file);
}

// ---- text files ----

bool ClaimText(RValue& result, int32_t* id) {
    // Stays the answer unless FillText replaces it with the id, so callers can simply return when
    // an open fails.
    Result_SetReal(result, -1);
    *id = LowestFreeText();
    if (*id < 0) {
        ReportScriptError(kMaximumExceeded, false);
        return false;
    }
    // The slot is picked but not yet taken: it stays TEXT_FILE_CLOSED until FillText sets a mode,
    // so a caller that gives up in between has nothing to undo.
    ReleaseText(g_TextFiles[*id]);
    return true;
}

// Completes what ClaimText began: setting the mode takes the slot, and the id replaces the -1 in
// the result. The slot owns the file from here on.
void FillText(RValue& result, int32_t id, LoadSaveFile* file, const std::string& name, int32_t mode) {
    TextFileSlot& slot = g_TextFiles[id];
    slot.file = file;
    slot.name = VM_StrDup(name.c_str());
    slot.mode = mode;
    Result_SetReal(result, id);
}

FILE_HANDLER(F_FileTextOpenRead) {
    int32_t id;
    if (!ClaimText(result, &id)) return;
    const char* name = ArgText(args, argc, 0);
    std::string path = LoadSave_ResolveExistingPath(name);
    LoadSaveFile* file = path.empty() ? nullptr : LoadSave_fopenPaths(path.c_str(), nullptr, "rt");
    if (file == nullptr) {
        g_OutputConsole.Output("ERROR!!! :: Failed to open file: %s\n", name != nullptr ? name : "");
        return;
    }
    FillText(result, id, file, path, TEXT_FILE_READ);
}

void OpenTextForWriting(RValue& result, RValue* args, int argc, bool append) {
    int32_t id;
    if (!ClaimText(result, &id)) return;
    const char* name = ArgText(args, argc, 0);
    std::string save = LoadSave_ResolveSavePath(name);
    // A name without a save path ends here, before a slot is taken that could not be written back.
    if (save.empty()) {
        g_OutputConsole.Output("ERROR!!! :: Failed to open file: %s\n", name != nullptr ? name : "");
        return;
    }
    std::string read;
    if (append) {
        read = save;
        // A file only the bundle has is copied into the save area first.
        if (!LoadSave_FileExists(save.c_str())) {
            std::string bundle = LoadSave_ResolveReadPath(name);
            int32_t size = 0;
            // Having no bundle copy either is not an error: nothing is copied and the append goes
            // on with the save path alone.
            if (uint8_t* bytes = LoadSave_ReadFile(bundle.c_str(), &size)) {
                // Has to come before the open below, which reads the existing text from this same
                // path.
                LoadSave_WriteResolvedFile(save.c_str(), bytes, size);
                MEM_FREE(bytes);
            }
        }
    }
    // Appending names the save path as both source and target, so the old text is kept; plain
    // writing names no source.
    LoadSaveFile* file = LoadSave_fopenPaths(append ? read.c_str() : nullptr, save.c_str(), append ? "a+" : "w");
    FillText(result, id, file, save, TEXT_FILE_WRITE);
}

FILE_HANDLER(F_FileTextOpenWrite) { OpenTextForWriting(result, args, argc, false); }
FILE_HANDLER(F_FileTextOpenAppend) { OpenTextForWriting(result, args, argc, true); }

FILE_HANDLER(F_FileTextOpenFromString) {
    int32_t id;
    if (!ClaimText(result, &id)) return;
    const char* text = ArgText(args, argc, 0);
    if (text == nullptr) {
        g_OutputConsole.Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    // No path is involved here; the name is a mere label. With the reading mode set, the read
    // builtins treat the text like an opened file.
    FillText(result, id, LoadSave_fopenText(text), "FileFromString", TEXT_FILE_READ);
}

FILE_HANDLER(F_FileTextClose) {
    int32_t id = ArgInt(args, argc, 0);
    if (id < 1 || id >= FILE_SLOT_COUNT) {
        ReportScriptError("Trying to close text file that has not been opened.", false);
        return;
    }
    // The mode is not checked: closing an id that is in range but already closed passes without an
    // error.
    ReleaseText(g_TextFiles[id]);
}

FILE_HANDLER(F_FileTextEof) {
    if (TextFileSlot* slot = TextWithMode(args, argc, TEXT_FILE_READ, kNotForReading)) {
        Result_SetReal(result, LoadSave_feof(slot->file) ? 1 : 0);
    }
}

FILE_HANDLER(F_FileTextEoln) {
    if (TextFileSlot* slot = TextWithMode(args, argc, TEXT_FILE_READ, kNotForReading)) {
        Result_SetReal(result, LoadSave_feoln(slot->file) ? 1 : 0);
    }
}

FILE_HANDLER(F_FileTextReadString) {
    TextFileSlot* slot = TextWithMode(args, argc, TEXT_FILE_READ, kNotForReading);
    if (slot == nullptr) return;
    std::string text;
    while (!LoadSave_feof(slot->file)) {
        int32_t c = LoadSave_ReadTextChar(slot->file);
        // Given "ab\r\ncd", the first call answers "ab" and stops at the "\r". Until
        // file_text_readln moves past the line end, further calls answer "".
        if (c == '\r' || c == '\n') {
            LoadSave_fseek(slot->file, -1, 1);  // the line end stays for readln
            break;
        }
        // A character of value 0xFF is left out of the text, and reading goes on after it.
        if (c != 0xFF) text += static_cast<char>(c);
    }
    Result_SetText(result, text.c_str());
}

FILE_HANDLER(F_FileTextReadln) {
    TextFileSlot* slot = TextWithMode(args, argc, TEXT_FILE_READ, kNotForReading);
    if (slot == nullptr) return;
    std::string text;
    while (!LoadSave_feof(slot->file)) {
        int32_t c = LoadSave_ReadTextChar(slot->file);
        text += static_cast<char>(c);
        // Only "\n" ends the line, and it is part of the answer, as is a "\r" before it: after
        // file_text_read_string stopped in "ab\r\n", this gives "\r\n". A last line without a line
        // end stops at the end of the file.
        if (c == '\n') break;
    }
    Result_SetText(result, text.c_str());
}

FILE_HANDLER(F_FileTextReadReal) {
    TextFileSlot* slot = TextWithMode(args, argc, TEXT_FILE_READ, kNotForReading);
    if (slot == nullptr) return;
    // Preset so that the answer is 0 if no number is stored.
    double value = 0;
    LoadSave_ReadReal(slot->file, &value);
    Result_SetReal(result, value);
}

FILE_HANDLER(F_FileTextWriteString) {
    if (TextFileSlot* slot = TextWithMode(args, argc, TEXT_FILE_WRITE, kNotForWriting)) {
        LoadSave_fputs(slot->file, ArgText(args, argc, 1));
    }
}

FILE_HANDLER(F_FileTextWriteReal) {
    if (TextFileSlot* slot = TextWithMode(args, argc, TEXT_FILE_WRITE, kNotForWriting)) {
        char text[64];
        // %g keeps six significant digits, so 3.14159265 is written as "3.14159 " and 1000000 as
        // "1e+06 ". The space after it keeps numbers written in a row apart.
        snprintf(text, sizeof text, "%g ", ArgReal(args, argc, 1));
        LoadSave_fputs(slot->file, text);
    }
}

FILE_HANDLER(F_FileTextWriteln) {
    if (TextFileSlot* slot = TextWithMode(args, argc, TEXT_FILE_WRITE, kNotForWriting)) LoadSave_fputs(slot->file, "\n");
}

// The count passed at registration is computed from the array, so a new builtin needs only its row
// here.
const FileBuiltin kBinaryFileBuiltins[] = {
    {"file_bin_open", F_FileBinOpen, 2},
    {"file_bin_rewrite", F_FileBinRewrite, 1},
    {"file_bin_close", F_FileBinClose, 1},
    {"file_bin_position", F_FileBinPosition, 1},
    {"file_bin_size", F_FileBinSize, 1},
    {"file_bin_seek", F_FileBinSeek, 2},
    {"file_bin_read_byte", F_FileBinReadByte, 1},
    {"file_bin_write_byte", F_FileBinWriteByte, 2},
};

const FileBuiltin kTextFileBuiltins[] = {
    {"file_text_open_from_string", F_FileTextOpenFromString, 1},
    {"file_text_open_read", F_FileTextOpenRead, 1},
    {"file_text_open_write", F_FileTextOpenWrite, 1},
    {"file_text_open_append", F_FileTextOpenAppend, 1},
    {"file_text_close", F_FileTextClose, 1},
    {"file_text_read_string", F_FileTextReadString, 1},
    {"file_text_read_real", F_FileTextReadReal, 1},
    {"file_text_readln", F_FileTextReadln, 1},
    {"file_text_eof", F_FileTextEof, 1},
    {"file_text_eoln", F_FileTextEoln, 1},
    {"file_text_write_string", F_FileTextWriteString, 2},
    {"file_text_write_real", F_FileTextWriteReal, 2},
    {"file_text_writeln", F_FileTextWriteln, 1},
};

}  // namespace

void FileSlots_CloseAll() {
    // One index serves both tables, as they have the same size. Slots that were never opened pass
    // through too, which the null tests in the release functions allow for.
    for (int32_t id = 0; id < FILE_SLOT_COUNT; ++id) {
        ReleaseBinary(g_BinaryFiles[id]);
        ReleaseText(g_TextFiles[id]);
    }
}

void RegisterBinaryFileFunctions() {
    FileBuiltins_Register(kBinaryFileBuiltins, sizeof kBinaryFileBuiltins / sizeof kBinaryFileBuiltins[0]);
}

void RegisterTextFileFunctions() {
    FileBuiltins_Register(kTextFileBuiltins, sizeof kTextFileBuiltins / sizeof kTextFileBuiltins[0]);
}
