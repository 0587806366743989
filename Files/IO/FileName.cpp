/*
 * Splits file names purely as text, without looking at the disk; a null name counts as an empty
 * one.
 */
#include "Files/IO/FileName.h"

#include <cstring>

namespace {

// The last separator, or npos.
size_t LastSeparator(const std::string& name) { return name.find_last_of("\\/"); }

}  // namespace

std::string FileName_Path(const char* name) {
    if (name == nullptr) return std::string();
    std::string text(name);
    size_t at = LastSeparator(text);
    // "data/save.txt" gives "data", but "/save.txt" gives "", the same as a name with no
    // separator; DirectoryOf has to tell those two apart itself.
    return at == std::string::npos ? std::string() : text.substr(0, at);
}

std::string FileName_Name(const char* name) {
    if (name == nullptr) return std::string();
    std::string text(name);
    size_t at = LastSeparator(text);
    return at == std::string::npos ? text : text.substr(at + 1);
}

std::string FileName_Drive(const char* name) {
    // The order of the tests matters: an empty name stops at its terminator and name[1] is not
    // read.
    if (name == nullptr || name[0] == '\0' || name[1] != ':') return std::string();
    return std::string(name, 2);
}

std::string FileName_Ext(const char* name) {
    // Cutting to the final component first keeps a directory's dot out: "a.b/c" has no extension.
    std::string last = FileName_Name(name);
    size_t dot = last.find_last_of('.');
    return dot == std::string::npos ? std::string() : last.substr(dot);
}

std::string FileName_ChangeExt(const char* name, const char* ext) {
    std::string text(name != nullptr ? name : "");
    std::string extension(ext != nullptr ? ext : "");
    size_t dot = text.find_last_of('.');
    if (dot != std::string::npos) return text.substr(0, dot) + extension;
    if (!extension.empty() && extension[0] != '.') text += '.';
    return text + extension;
}
