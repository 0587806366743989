// Asset lookups by name for any kind: asset_get_index answers what the name
// resolves to (a resource's index, else a constant's value), asset_get_type
// the kind of the first resource with that exact name. Each resource
// subsystem installs its own finder; a kind without one finds nothing.
#include "Files/Code/Constants.h"
#include "Files/Code/Function.h"
#include "Files/Function/Function_Resource.h"

namespace {

// The asset_* kind constants.
constexpr int32_t ASSET_UNKNOWN = -1;
constexpr int32_t ASSET_OBJECT = 0;
constexpr int32_t ASSET_SPRITE = 1;
constexpr int32_t ASSET_SOUND = 2;
constexpr int32_t ASSET_ROOM = 3;
constexpr int32_t ASSET_BACKGROUND = 4;
constexpr int32_t ASSET_PATH = 5;
constexpr int32_t ASSET_SCRIPT = 6;
constexpr int32_t ASSET_FONT = 7;
constexpr int32_t ASSET_TIMELINE = 8;

struct AssetKind {
    ConstantResource resource;
    int32_t type;
};

// The order asset_get_type searches in: not the order of the index lookup
// (timelines before scripts before rooms; shaders never).
constexpr AssetKind kTypeOrder[] = {
    {ConstantResource::Object, ASSET_OBJECT},       {ConstantResource::Sprite, ASSET_SPRITE},
    {ConstantResource::Sound, ASSET_SOUND},         {ConstantResource::Audio, ASSET_SOUND},
    {ConstantResource::Background, ASSET_BACKGROUND}, {ConstantResource::Path, ASSET_PATH},
    {ConstantResource::Font, ASSET_FONT},           {ConstantResource::TimeLine, ASSET_TIMELINE},
    {ConstantResource::Script, ASSET_SCRIPT},       {ConstantResource::Room, ASSET_ROOM},
};

void F_AssetGetIndex(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const char* name = QBGetString(args, 0);
    Code_Constant_Resolve(name, result);
}

void F_AssetGetType(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const char* name = QBGetString(args, 0);
    int32_t type = ASSET_UNKNOWN;
    for (const AssetKind& kind : kTypeOrder) {
        ConstantResourceFinder finder = Code_Constant_GetFinder(kind.resource);
        if (name && finder && finder(name) >= 0) {
            type = kind.type;
            break;
        }
    }
    RValue_InitReal(&result, type);
}

}  // namespace

void RegisterAssetFunctions() {
    Function_Add("asset_get_index", F_AssetGetIndex, 1, true);
    Function_Add("asset_get_type", F_AssetGetType, 1, true);
}
