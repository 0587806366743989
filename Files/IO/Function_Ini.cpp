// The ini builtins: one ini open at a time; changes are written when it
// is closed, when another is opened, or on the flush command.
#include <cstdio>
#include <cstdlib>

#include "Files/Code/ScriptError.h"
#include "Files/IO/BuiltinArgs.h"
#include "Files/IO/FileBuiltins.h"
#include "Files/IO/IniFile.h"
#include "Platform/MemoryManager.h"

namespace {

// Scripts work on a single shared ini object, g_IniFile, which the two open handlers create and
// F_IniClose saves and deletes. Everything between goes through RequireOpen, then passes section
// and key texts to that object. Opening while another ini is open closes the earlier one first, so
// scripts need not pair the calls strictly.
const char* const kIniUndefinedRead = "Trying to read from undefined INI file";
const char* const kIniUndefinedChange = "Trying to change undefined INI file";

// On false the handlers return at once and leave result as they received it.
bool RequireOpen(const char* message) {
    if (g_IniFile != nullptr) return true;
    ReportScriptError(message, false);
    return false;
}

FILE_HANDLER(F_IniOpen) {
    const char* name = ArgText(args, argc, 0);
    // Tested before the close, so a call without a usable name leaves the current ini open.
    if (name == nullptr) return;
    // Must come before the assignment, which would otherwise overwrite the only pointer used here
    // to reach the earlier ini.
    Ini_CloseOpenFile();
    g_IniFile = MEM_NEW(CIniFile, name, false);
    g_IniFile->Load();
}

FILE_HANDLER(F_IniOpenFromString) {
    Ini_CloseOpenFile();
    g_IniFile = MEM_NEW(CIniFile, nullptr, false);
    g_IniFile->SetText(ArgText(args, argc, 0));
}

FILE_HANDLER(F_IniClose) {
    // Closing with nothing open is not an error; it gives an empty text.
    if (g_IniFile == nullptr) {
        Result_SetText(result, "");
        return;
    }
    char* text = g_IniFile->Save();
    Result_SetText(result, text);
    MEM_FREE(text);
    MEM_DELETE(g_IniFile);
    // RequireOpen judges by this pointer alone, so leaving it set would let later calls use the
    // deleted object.
    g_IniFile = nullptr;
}

FILE_HANDLER(F_IniReadString) {
    if (!RequireOpen(kIniUndefinedRead)) return;
    // A null default tells a missing key from one with an empty value; the third argument is
    // converted only when the key is missing.
    const char* value = g_IniFile->ReadString(ArgText(args, argc, 0), ArgText(args, argc, 1), nullptr);
    if (value != nullptr) {
        Result_SetText(result, value);
        return;
    }
    char* text = RValue_ToText(Arg(args, argc, 2));
    Result_SetText(result, text);
    MEM_FREE(text);
}

FILE_HANDLER(F_IniReadReal) {
    if (!RequireOpen(kIniUndefinedRead)) return;
    const char* value = g_IniFile->ReadString(ArgText(args, argc, 0), ArgText(args, argc, 1), nullptr);
    // The default covers a missing key only. A value that does not start with a number reads as 0,
    // and "12px" reads as 12.
    Result_SetReal(result, value != nullptr ? strtod(value, nullptr) : ArgReal(args, argc, 2));
}

FILE_HANDLER(F_IniWriteString) {
    if (!RequireOpen(kIniUndefinedRead)) return;
    g_IniFile->WriteString(ArgText(args, argc, 0), ArgText(args, argc, 1), ArgText(args, argc, 2));
}

FILE_HANDLER(F_IniWriteReal) {
    if (!RequireOpen(kIniUndefinedRead)) return;
    char text[512];
    // Six decimals are kept: 0.1234567 is stored as 0.123457. The largest double takes 309 digits
    // before the point, so 512 bytes hold any value.
    snprintf(text, sizeof text, "%f", ArgReal(args, argc, 2));
    g_IniFile->WriteString(ArgText(args, argc, 0), ArgText(args, argc, 1), text);
}

FILE_HANDLER(F_IniKeyExists) {
    if (!RequireOpen(kIniUndefinedRead)) return;
    Result_SetReal(result, g_IniFile->FindKey(ArgText(args, argc, 0), ArgText(args, argc, 1)) != nullptr ? 1 : 0);
}

FILE_HANDLER(F_IniSectionExists) {
    if (!RequireOpen(kIniUndefinedRead)) return;
    Result_SetReal(result, g_IniFile->FindSection(ArgText(args, argc, 0)) != nullptr ? 1 : 0);
}

FILE_HANDLER(F_IniKeyDelete) {
    if (!RequireOpen(kIniUndefinedChange)) return;
    g_IniFile->DeleteKey(ArgText(args, argc, 0), ArgText(args, argc, 1));
}

FILE_HANDLER(F_IniSectionDelete) {
    if (!RequireOpen(kIniUndefinedChange)) return;
    g_IniFile->DeleteSection(ArgText(args, argc, 0));
}

const FileBuiltin kIniBuiltins[] = {
    {"ini_open_from_string", F_IniOpenFromString, 1},
    {"ini_open", F_IniOpen, 1},
    {"ini_close", F_IniClose, 0},
    {"ini_read_string", F_IniReadString, 3},
    {"ini_read_real", F_IniReadReal, 3},
    {"ini_write_string", F_IniWriteString, 3},
    {"ini_write_real", F_IniWriteReal, 3},
    {"ini_key_exists", F_IniKeyExists, 2},
    {"ini_section_exists", F_IniSectionExists, 1},
    {"ini_key_delete", F_IniKeyDelete, 2},
    {"ini_section_delete", F_IniSectionDelete, 1},
};

}  // namespace

void RegisterIniFunctions() { FileBuiltins_Register(kIniBuiltins, sizeof kIniBuiltins / sizeof kIniBuiltins[0]); }
