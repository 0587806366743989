// ds_map_secure_save and ds_map_secure_load: a map as JSON in a file of the
// save area that only this machine loads again.
#include "Files/Base/Console.h"
#include "Files/Code/Function.h"
#include "Files/Function/DsMapSecureBuiltins.h"
#include "Files/Function/Function_DS_Common.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/DsMapSecure.h"
#include "Files/IO/JsonToMap.h"
#include "Platform/MemoryManager.h"

namespace {

void F_DsMapSecureSave(RValue&, CInstance*, CInstance*, int, RValue* args) {
    int32_t id = QBGetInt32(args, 0);
    const char* name = QBGetString(args, 1);
    char* json = DsMap_ToJsonText(id);
    // A bad id is reported; the file a game saved before is kept rather
    // than overwritten with an empty map.
    if (json == nullptr) {
        Ds_ReportNoIndex();
        return;
    }
    if (name != nullptr) {
        int32_t length = 0;
        uint8_t* file = DsMapSecure_Encode(json, &length);
        if (file == nullptr)
            g_OutputConsole.Output("ds_map_secure_save: this machine has no identifier to bind the file to\n");
        else
            LoadSave_WriteFile(name, file, length);
        MEM_FREE(file);
    }
    MEM_FREE(json);
}

void F_DsMapSecureLoad(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RValue_InitReal(&result, -1);
    const char* name = QBGetString(args, 0);
    if (name == nullptr) return;
    int32_t size = 0;
    uint8_t* file = LoadSave_ReadSaveFile(name, &size);
    if (file == nullptr) return;
    char* json = DsMapSecure_Decode(file, size);
    MEM_FREE(file);
    if (json == nullptr) return;
    RValue_InitReal(&result, Json_TextToDsMap(json, -1));
    MEM_FREE(json);
}

struct SecureRegistration {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
};

constexpr SecureRegistration kDsMapSecureFunctions[] = {
    {"ds_map_secure_save", F_DsMapSecureSave, 2},
    {"ds_map_secure_load", F_DsMapSecureLoad, 1},
};

}  // namespace

void RegisterDsMapSecureFunctions() {
    for (const SecureRegistration& entry : kDsMapSecureFunctions)
        Function_Add(entry.name, entry.handler, entry.argumentCount, false);
}
