// Splitting file names. Both "\" and "/" separate directories.
#pragma once

#include <string>

// The part before the last separator (without it); "" when there is none.
std::string FileName_Path(const char* name);
// The part after the last separator, or the whole name.
std::string FileName_Name(const char* name);
// "X:" when the name begins with a drive letter and a colon, else "".
std::string FileName_Drive(const char* name);
// The last "." of the final component and what follows it, or "".
std::string FileName_Ext(const char* name);
// Everything before the last "." of the name followed by ext; with no "."
// the name, a "." unless ext is empty or starts with one, and ext.
std::string FileName_ChangeExt(const char* name, const char* ext);
