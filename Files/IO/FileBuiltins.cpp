// The "File.." group's registration and shutdown.
#include "Files/IO/FileBuiltins.h"

#include "Files/IO/AsyncRequest.h"
#include "Files/IO/FileSlots.h"
#include "Files/IO/IniFile.h"

void RegisterFileFunctions() {
    FileSlots_CloseAll();
    RegisterBinaryFileFunctions();
    RegisterTextFileFunctions();
    RegisterLegacyFileFunctions();
    RegisterFileManagementFunctions();
    RegisterFileNameFunctions();
    RegisterIniFunctions();
    RegisterHttpFunctions();
    RegisterJsonZipFunctions();
    RegisterProcessFunctions();
}

void File_CloseAll() {
    // Every open file is written back, text files included: nothing a game
    // wrote is lost because it forgot to close a file.
    FileSlots_CloseAll();
    LegacyFile_Close();
    FileFind_Clear();
    Ini_CloseOpenFile();
    Async_DeleteAll();
}
