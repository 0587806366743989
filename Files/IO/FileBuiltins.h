// The "File.." builtin group: file records by id, the older text file,
// file management and names, ini files, HTTP requests, JSON, zip and
// programs.
#pragma once

// Empties the file tables, then registers every builtin of the group.
void RegisterFileFunctions();
// Shutdown: writes back every open file (binary and text), closes the older
// text file, saves the open ini and deletes the pending requests.
void File_CloseAll();

// The family registrars RegisterFileFunctions calls.
void RegisterBinaryFileFunctions();
void RegisterTextFileFunctions();
void RegisterLegacyFileFunctions();
void RegisterFileManagementFunctions();
void RegisterFileNameFunctions();
void RegisterIniFunctions();
void RegisterHttpFunctions();
void RegisterJsonZipFunctions();
void RegisterProcessFunctions();
// The search back end hands each found name here: "." and ".." and names
// already found are skipped.
void FileFind_AddMatch(const char* name);
void FileFind_Clear();
void LegacyFile_Close();
