// What the object runtime shows of the running game: the "resource" object
// (every resource's index by name) and the builtin variables of world
// instances as accessor properties.
#include <string>
#include <utility>
#include <vector>

#include "Files/Background/BackgroundTable.h"
#include "Files/Code/VMGarbage.h"
#include "Files/Font/FontTable.h"
#include "Files/Graphics_API/Shader.h"
#include "Files/Object/Object.h"
#include "Files/Path/PathTable.h"
#include "Files/Room/RoomTable.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSRuntime.h"
#include "Files/javascript/JSStandardObjects.h"
#include "Files/timeline/TimeLineTable.h"

namespace {

// One accessor object per instance builtin variable, shared by every
// instance: the getter and setter take the instance as `this`, so nothing
// in them belongs to one instance.
std::vector<std::pair<std::string, QBObjectBase*>> s_instanceAccessors;
bool s_rooted = false;

void MarkAccessors(void*) {
    for (auto& entry : s_instanceAccessors) VM_GarbageMarkObject(entry.second);
}

void BuildInstanceAccessors() {
    for (int32_t i = 0; i < BuiltinVariable_Count(); ++i) {
        const BuiltinVariable* v = BuiltinVariable_Get(i);
        if (!v || !v->name || IsBuiltinVariableName(v->name)) continue;
        s_instanceAccessors.emplace_back(v->name, JS_NewAccessorObject(v->getter, v->canSet ? v->setter : nullptr));
    }
    if (!s_rooted) VM_AddGarbageRoots(MarkAccessors, nullptr);
    s_rooted = true;
}

struct ResourceKind {
    int32_t (*count)();
    bool (*exists)(int32_t);
    const char* (*name)(int32_t);
};

int32_t ObjectCount() { return g_ObjectCount; }
int32_t ShaderCount() { return g_ShaderCount; }
const char* ShaderName(int32_t index) {
    const ShaderRecord* shader = Shader_Get(index);
    return shader ? shader->name : nullptr;
}

}  // namespace

void JS_AddBuiltinVariableAccessors(QBObjectBase* instance) {
    if (!instance || !g_JSObjectPrototype) return;
    if (s_instanceAccessors.empty()) BuildInstanceAccessors();
    for (auto& [name, accessor] : s_instanceAccessors)
        instance->AddPropertyObject(name.c_str(), accessor, VALUE_FLAG_ENUMERABLE);
}

void JS_ForgetBuiltinVariableAccessors() {
    if (s_rooted) VM_RemoveGarbageRoots(MarkAccessors, nullptr);
    s_rooted = false;
    s_instanceAccessors.clear();
}

void JS_BuildResourceObject() {
    if (!g_GlobalObject || !g_JSObjectPrototype) return;
    QBObjectBase* resource = JS_NewPlainObjectRecord();
    // In this order, so that a later kind's name replaces an earlier one.
    const ResourceKind kinds[] = {
        {ObjectCount, Object_Exists, Object_GetName},
        {Sprite_Count, Sprite_Exists, Sprite_GetName},
        {Audio_AssetCount, Audio_Exists, Audio_GetName},
        {Background_Count, Background_Exists, Background_GetName},
        {Path_Count, Path_Exists, Path_GetName},
        {Font_Count, Font_Exists, Font_GetName},
        {TimeLine_Count, TimeLine_Exists, TimeLine_GetName},
        {Script_Count, Script_Exists, Script_GetName},
        {Room_Count, Room_Exists, Room_GetName},
        {ShaderCount, Shader_Exists, ShaderName},
    };
    for (const ResourceKind& kind : kinds) {
        int32_t n = kind.count();
        for (int32_t i = 0; i < n; ++i) {
            const char* name = kind.exists(i) ? kind.name(i) : nullptr;
            if (!name || !*name || JS_IsInternalName(name)) continue;
            resource->AddPropertyReal(name, i, VALUE_FLAG_ENUMERABLE);
        }
    }
    g_GlobalObject->AddPropertyObject("resource", resource, VALUE_FLAG_ENUMERABLE);
}
