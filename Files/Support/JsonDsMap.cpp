/*
 * Converts both ways between json-c trees and the script's maps and lists. Writing recurses
 * through Json_FromValueAt, which follows a marked value's id to its container and passes the
 * depth along. Reading recurses through Json_ToDsMap and Json_ToDsList, which create a container
 * and then fill it one member at a time. Nested containers are held as ids in marked reals, so
 * both directions look containers up by id. The two text functions put the json-c tree they built
 * before they return.
 */
#include "Files/Support/JsonDsMap.h"

#include <json-c/json.h>

#include <cstdio>
#include <cstring>

#include "Files/Code/RValue.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Services.h"
#include "Files/Support/DS_Tables.h"
#include "Files/Support/DS_Value.h"
#include "Platform/MemoryManager.h"

namespace {

// A map may hold itself through its marks; beyond this depth the writer
// answers null instead of recursing for ever.
constexpr int kMaxWriteDepth = 256;

json_object* Json_FromValueAt(const RValue* value, int depth);

// 1.5 is written as 1.500000. The format is a string literal that outlives the number, so no
// delete function is passed with it.
json_object* NewDouble(double d) {
    json_object* number = json_object_new_double(d);
    // Reals are written with six decimals.
    json_object_set_serializer(number, json_object_double_to_json_string, const_cast<char*>("%lf"), nullptr);
    return number;
}

// Returns a new object that owns its member values. Json-c copies the member name, so the stack
// buffer can be reused for the next entry.
json_object* Json_FromDsMapAt(const CDS_Map* map, int depth) {
    json_object* object = json_object_new_object();
    for (DsMapEntry* entry = map->FindFirst(); entry != nullptr; entry = map->Next(entry)) {
        char name[32];
        const char* key;
        if (entry->key.Kind() == VALUE_STRING) {
            key = RValue_GetString(&entry->key);
            if (key == nullptr) key = "";
        } else if (entry->key.Kind() == VALUE_REAL) {
            // A real key 5 becomes the member "5". If the map also holds the string key "5", both
            // share one member and the later entry in map order replaces the earlier. Reading the
            // text back gives string keys, since JSON has no other kind.
            std::snprintf(name, sizeof name, "%d", Ds_TruncateToInt32(entry->key.val.real));
            key = name;
        } else {
            continue;  // other key kinds have no member name
        }
        json_object_object_add(object, key, Json_FromValueAt(&entry->value, depth + 1));
    }
    return object;
}

json_object* Json_FromDsListAt(CDS_List* list, int depth) {
    json_object* array = json_object_new_array();
    for (int32_t i = 0; i < list->Size(); ++i) json_object_array_add(array, Json_FromValueAt(list->GetValue(i), depth + 1));
    return array;
}

json_object* Json_FromValueAt(const RValue* value, int depth) {
    // The outermost container has depth 0 and its values depth 1. A map that holds itself is thus
    // written as 257 nested objects, depths 0 to 256, with JSON null inside the last.
    if (depth > kMaxWriteDepth) return nullptr;
    // The marks are tested before the kind, because a nested container is stored as a real and
    // would otherwise be written as its id number. A negative id, or one that no longer names a
    // container, becomes JSON null.
    if (value->kind & VALUE_MARK_BITS) {
        int32_t id = Ds_TruncateToInt32(value->val.real);
        if (value->kind & VALUE_MARK_MAP) {
            CDS_Map* map = id >= 0 ? DsMap_Lookup(id) : nullptr;
            return map ? Json_FromDsMapAt(map, depth) : nullptr;
        }
        CDS_List* list = id >= 0 ? DsList_Lookup(id) : nullptr;
        return list ? Json_FromDsListAt(list, depth) : nullptr;
    }
    switch (value->Kind()) {
        case VALUE_REAL: return NewDouble(value->val.real);
        case VALUE_STRING: {
            const char* text = RValue_GetString(value);
            return json_object_new_string(text ? text : "");
        }
        // Rows are flattened into one JSON array: rows of 2 and 3 items give 5 elements, and the
        // row boundaries are not recorded. A null array gives an empty one.
        case VALUE_ARRAY: {
            json_object* array = json_object_new_array();
            const RefArray* source = value->val.arr;
            for (int32_t r = 0; source && r < source->rowCount; ++r)
                for (int32_t c = 0; c < source->rows[r].length; ++c)
                    json_object_array_add(array, Json_FromValueAt(&source->rows[r].items[c], depth + 1));
            return array;
        }
        case VALUE_PTR: {
            char text[32];
            std::snprintf(text, sizeof text, "%p", value->val.ptr);
            return json_object_new_string(text);
        }
        // Undefined is written as {}, which the reading side turns into a new empty map, so it
        // does not survive a round trip as undefined.
        case VALUE_UNDEFINED: return json_object_new_object();
        default: return nullptr;
    }
}

// Stores a new nested container id in a value marked with its kind.
void MarkedId(RValue* out, int32_t id, uint32_t mark) {
    // The real is set up first because that sets the kind word; the mark is then added on top of
    // it.
    RValue_InitReal(out, double(id));
    out->kind |= mark;
}

void Json_FillDsList(int32_t listId, json_object* array);

// Adds the members to an existing map, which is named by id so that no map pointer is held while
// nested containers are created.
void Json_FillDsMap(int32_t mapId, json_object* object) {
    json_object_object_foreach(object, name, member) {
        if (member == nullptr) continue;  // null members are left out
        RValue key, value;
        RValue_InitString(&key, name);
        RValue_InitUndefined(&value);
        switch (json_object_get_type(member)) {
            case json_type_object: MarkedId(&value, Json_ToDsMap(member), VALUE_MARK_MAP); break;
            case json_type_array: MarkedId(&value, Json_ToDsList(member, nullptr), VALUE_MARK_LIST); break;
            default: Json_ToValue(member, &value); break;
        }
        // Looked up afresh: creating nested maps may move the table.
        CDS_Map* map = DsMap_Lookup(mapId);
        // When the map is gone or refuses the entry, nothing would own a container just created
        // for it, so it is destroyed here.
        if (map == nullptr || !map->Add(&key, &value)) DsValue_DestroyMarkedChild(&value);
        RValue_Free(&key);
        // The mark is cleared from the local value before the free, which then works on a plain
        // kind word. This happens whether or not the entry was added.
        value.kind &= KIND_MASK;
        RValue_Free(&value);
    }
    Ds_CollectDestroyed();
}

void Json_FillDsList(int32_t listId, json_object* array) {
    size_t n = json_object_array_length(array);
    for (size_t i = 0; i < n; ++i) {
        json_object* element = json_object_array_get_idx(array, i);
        RValue value;
        // A null element stays in the list as 0, so later elements keep their index: [1, null, 3]
        // gives three entries with 0 in the middle. Maps leave null members out instead.
        RValue_InitReal(&value, 0);
        if (element != nullptr) {
            switch (json_object_get_type(element)) {
                case json_type_object: MarkedId(&value, Json_ToDsMap(element), VALUE_MARK_MAP); break;
                case json_type_array: MarkedId(&value, Json_ToDsList(element, nullptr), VALUE_MARK_LIST); break;
                default: Json_ToValue(element, &value); break;
            }
        }
        CDS_List* list = DsList_Lookup(listId);
        if (list != nullptr) list->Add(&value);
        else DsValue_DestroyMarkedChild(&value);
        value.kind &= KIND_MASK;
        RValue_Free(&value);
    }
    Ds_CollectDestroyed();
}

}  // namespace

json_object* Json_FromValue(const RValue* value) { return Json_FromValueAt(value, 0); }
json_object* Json_FromDsMap(const CDS_Map* map) { return Json_FromDsMapAt(map, 0); }
json_object* Json_FromDsList(CDS_List* list) { return Json_FromDsListAt(list, 0); }

void DsMap_ToJsonText(int32_t id, char** text) {
    CDS_Map* map = id >= 0 ? DsMap_Lookup(id) : nullptr;
    if (map == nullptr) return;
    json_object* object = Json_FromDsMap(map);
    // The text belongs to the object and dies with it, so it is copied, terminator included,
    // before json_object_put.
    const char* written = json_object_to_json_string_ext(object, JSON_C_TO_STRING_SPACED);
    size_t n = std::strlen(written);
    char* copy = static_cast<char*>(MEM_ALLOC(n + 1));
    std::memcpy(copy, written, n + 1);
    json_object_put(object);
    MEM_FREE(*text);
    *text = copy;
}

// Most cases free out before setting it again, so out must hold an initialised value on entry, as
// the fill functions ensure.
void Json_ToValue(json_object* json, RValue* out) {
    if (json == nullptr) {
        RValue_Free(out);
        RValue_InitUndefined(out);
        return;
    }
    switch (json_object_get_type(json)) {
        case json_type_null: RValue_Free(out); RValue_InitUndefined(out); break;
        case json_type_boolean: RValue_Free(out); RValue_InitReal(out, json_object_get_boolean(json) ? 1 : 0); break;
        case json_type_double: RValue_Free(out); RValue_InitReal(out, json_object_get_double(json)); break;
        // A double holds integers exactly up to 2^53, so larger ones can lose low digits:
        // 9007199254740993 becomes 9007199254740992.
        case json_type_int: RValue_Free(out); RValue_InitReal(out, double(json_object_get_int64(json))); break;
        case json_type_string: RValue_SetString(out, json_object_get_string(json)); break;
        default: break;
    }
}

// A map is created in every case; null or a value that is not an object gives the id of an empty
// one.
int32_t Json_ToDsMap(json_object* object) {
    int32_t id = DsMap_Create();
    if (json_object_is_type(object, json_type_object)) Json_FillDsMap(id, object);
    return id;
}

// With a memberName, array is really the enclosing object and the list is taken from that member.
// A missing member, or one that is not an array, still gives a new, empty list.
int32_t Json_ToDsList(json_object* array, const char* memberName) {
    if (memberName != nullptr) {
        json_object* member = nullptr;
        array = json_object_object_get_ex(array, memberName, &member) ? member : nullptr;
    }
    int32_t id = DsList_Create();
    if (json_object_is_type(array, json_type_array)) Json_FillDsList(id, array);
    return id;
}

// Adding to a live map gives -1 just as a failure does, so with a mapId of 0 or more the result
// does not tell the caller whether members were added.
int32_t Json_TextToDsMap(const char* text, int32_t mapId) {
    if (text == nullptr) return -1;
    json_object* parsed = json_tokener_parse(text);
    if (parsed == nullptr) return -1;
    int32_t result = -1;
    if (json_object_is_type(parsed, json_type_object)) {
        if (mapId < 0) {
            result = Json_ToDsMap(parsed);
        } else if (DsMap_Lookup(mapId) != nullptr) {
            Json_FillDsMap(mapId, parsed);
        }
    }
    json_object_put(parsed);
    return result;
}
