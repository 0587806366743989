// json_encode, json_decode and zip_unzip.
#include <json-c/json.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "Files/IO/BuiltinArgs.h"
#include "Files/IO/FileBuiltins.h"
#include "Files/IO/JsonToMap.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/SaveArea.h"
#include "Files/IO/ZipExtract.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Tables.h"
#include "Platform/MemoryManager.h"

namespace {

// A text that cannot stand inside a JSON string as it is: it would need
// escaping, so the game could not have meant it as one.
bool NeedsEscaping(const std::string& text) {
    for (unsigned char c : text) {
        if (c == '"' || c == '\\' || c < 0x20) return true;
    }
    return false;
}

// {"default": value}: the map a text that is not a JSON object decodes to.
int32_t DefaultMap(json_object* value) {
    json_object* object = json_object_new_object();
    json_object_object_add(object, "default", value);
    int32_t map = Json_ToDsMap(object);
    json_object_put(object);
    return map;
}

// Plain text goes into "default" as a string only when it needs no
// escaping; anything else fails, so a text can never add keys of its own.
int32_t DefaultText(const std::string& text) {
    if (NeedsEscaping(text)) return -1;
    return DefaultMap(json_object_new_string(text.c_str()));
}

FILE_HANDLER(F_JsonEncode) {
    int32_t index = ArgInt(args, argc, 0);
    char* text = DsMap_ToJsonText(index);
    Result_SetText(result, text);
    MEM_FREE(text);
}

FILE_HANDLER(F_JsonDecode) {
    Result_SetReal(result, -1);
    const char* given = ArgText(args, argc, 0);
    if (!given) {
        char number[512];
        snprintf(number, sizeof number, "%.2f", ArgReal(args, argc, 0));
        Result_SetReal(result, DefaultText(number));
        return;
    }
    // Read where it stands: the text may be megabytes.
    const std::string_view text(given);
    size_t first = text.find_first_not_of(" \t\r\n");
    size_t last = text.find_last_not_of(" \t\r\n");
    char open = first == std::string_view::npos ? '\0' : text[first];
    char close = last == std::string_view::npos ? '\0' : text[last];
    int32_t map = -1;
    if ((open == '{' && close == '}') || (open == '[' && close == ']')) map = Json_DecodeText(text.data(), text.size());
    Result_SetReal(result, map >= 0 ? map : DefaultText(std::string(text)));
}

FILE_HANDLER(F_ZipUnzip) {
    const char* archive = ArgText(args, argc, 0);
    std::string source = LoadSave_ResolveExistingPath(archive);
    if (source.empty()) source = LoadSave_ResolveSavePath(archive);
    std::string destination = LoadSave_ResolveSavePath(ArgText(args, argc, 1));
    Result_SetReal(result, Command_UnzipFile(source.c_str(), destination.c_str()));
}

const FileBuiltin kJsonZipBuiltins[] = {
    {"json_encode", F_JsonEncode, 1},
    {"json_decode", F_JsonDecode, 1},
    {"zip_unzip", F_ZipUnzip, 2},
};

}  // namespace

void RegisterJsonZipFunctions() {
    FileBuiltins_Register(kJsonZipBuiltins, sizeof kJsonZipBuiltins / sizeof kJsonZipBuiltins[0]);
}
