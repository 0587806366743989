// JSON <-> ds_map and ds_list over json-c.
#include "Files/IO/JsonToMap.h"

#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "Files/Code/RValue.h"
#include "Files/IO/JsonReader.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Tables.h"
#include "Files/Support/DS_Value.h"
#include "Platform/CRC32.h"
#include "Platform/MemoryManager.h"

namespace {

json_object* FromValue(const RValue* value, int32_t depth);

// Reals are written with six decimals, as the stored files always had them.
// Infinities and NaN get the spellings the reader takes back: "%f" would
// give "inf" or "-nan", and the whole text would then fail to decode.
json_object* NewReal(double d) {
    if (std::isnan(d)) return json_object_new_double_s(d, "NaN");
    if (std::isinf(d)) return json_object_new_double_s(d, d > 0 ? "Infinity" : "-Infinity");
    char text[512];
    snprintf(text, sizeof text, "%f", d);
    return json_object_new_double_s(d, text);
}

// The member name of a real key: the decimal text of the key truncated to
// an integer, exact at any size (1e20 is "100000000000000000000"), so two
// keys outside the int64 range keep two members. NaN and the infinities,
// which have no integer, are named as the reals' spellings above: no finite
// key gives those texts.
const char* RealKeyName(double d, char* name, size_t size) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    const double whole = std::trunc(d);
    if (whole >= -9223372036854775808.0 && whole < 9223372036854775808.0) {
        snprintf(name, size, "%lld", static_cast<long long>(whole));
    } else {
        snprintf(name, size, "%.0f", whole);  // beyond 2^53 every double is whole, and printed exactly
    }
    return name;
}

json_object* FromMap(int32_t index, int32_t depth) {
    CDS_Map* map = DsMap_Lookup(index);
    if (map == nullptr || depth > JSON_MAX_ENCODE_DEPTH) return nullptr;
    json_object* object = json_object_new_object();
    for (DsMapEntry* e = map->FindFirst(); e != nullptr; e = map->Next(e)) {
        char name[400];  // the longest whole double has 309 digits
        const char* key;
        if (e->key.Kind() == VALUE_STRING) {
            key = RValue_GetString(&e->key);
            if (key == nullptr) key = "";
        } else if (e->key.Kind() == VALUE_REAL || e->key.Kind() == VALUE_BOOL) {
            key = RealKeyName(e->key.val.real, name, sizeof name);
        } else if (e->key.Kind() == VALUE_INT64) {
            // By its number, as the text form writes it, and whole: through a
            // real, a large one would lose its last digits.
            snprintf(name, sizeof name, "%lld", static_cast<long long>(e->key.val.v64));
            key = name;
        } else if (e->key.Kind() == VALUE_INT32) {
            snprintf(name, sizeof name, "%d", e->key.val.v32);
            key = name;
        } else {
            continue;  // arrays, pointers and the like have no JSON name
        }
        json_object_object_add(object, key, FromValue(&e->value, depth + 1));
    }
    return object;
}

json_object* FromList(int32_t index, int32_t depth) {
    CDS_List* list = DsList_Lookup(index);
    if (list == nullptr || depth > JSON_MAX_ENCODE_DEPTH) return nullptr;
    json_object* array = json_object_new_array();
    for (int32_t i = 0; i < list->Size(); ++i) json_object_array_add(array, FromValue(list->GetValue(i), depth + 1));
    return array;
}

json_object* FromValue(const RValue* value, int32_t depth) {
    if (value->kind & VALUE_MARK_MAP) return FromMap(Ds_TruncateToInt32(value->val.real), depth);
    if (value->kind & VALUE_MARK_LIST) return FromList(Ds_TruncateToInt32(value->val.real), depth);
    switch (value->Kind()) {
    case VALUE_REAL:
        return NewReal(value->val.real);
    case VALUE_STRING: {
        const char* text = RValue_GetString(value);
        return json_object_new_string(text != nullptr ? text : "");
    }
    case VALUE_ARRAY: {
        // Row after row: a two-dimensional array becomes one flat array.
        json_object* array = json_object_new_array();
        const RefArray* a = value->val.arr;
        if (a != nullptr && depth <= JSON_MAX_ENCODE_DEPTH) {
            for (int32_t r = 0; r < a->rowCount; ++r) {
                for (int32_t c = 0; c < a->rows[r].length; ++c) {
                    json_object_array_add(array, FromValue(&a->rows[r].items[c], depth + 1));
                }
            }
        }
        return array;
    }
    case VALUE_PTR: {
        char text[32];
        snprintf(text, sizeof text, "%p", value->val.ptr);
        return json_object_new_string(text);
    }
    case VALUE_UNDEFINED:
        return json_object_new_object();
    case VALUE_INT32:
        return json_object_new_int64(value->val.v32);
    case VALUE_INT64:
        return json_object_new_int64(value->val.v64);
    case VALUE_BOOL:
        return json_object_new_boolean(value->val.real > 0.5);
    default:
        return nullptr;
    }
}

void StoreMarked(RValue* out, int32_t index, uint32_t mark) {
    RValue_InitReal(out, index);
    out->kind |= mark;
}

// The value a member or element becomes; false when it has none (a null
// member). Nested containers are made here and owned by the caller's slot.
bool ToStored(json_object* json, RValue* out) {
    switch (json_object_get_type(json)) {
    case json_type_object:
        StoreMarked(out, Json_ToDsMap(json), VALUE_MARK_MAP);
        return true;
    case json_type_array:
        StoreMarked(out, Json_ToDsList(json), VALUE_MARK_LIST);
        return true;
    default:
        return Json_ToValue(json, out);
    }
}

void FillMap(CDS_Map* map, json_object* object) {
    json_object_object_foreach(object, key, member) {
        if (member == nullptr || json_object_get_type(member) == json_type_null) continue;
        RValue name;
        RValue_InitString(&name, key);
        // The first of a repeated name is kept. Looked for once: making the
        // value adds nothing to this map, so the name is still absent after.
        if (!map->Exists(&name)) {
            RValue value;
            RValue_InitUndefined(&value);
            if (ToStored(member, &value)) map->Append(&name, &value);
            RValue_Free(&value);
        }
        RValue_Free(&name);
    }
}

// Maps and lists made from a text as the JSON reader reads it. What json-c's
// tree held is kept exactly: a member name given twice holds its first
// place and its last value, and a member whose value is null at the end of
// its object is left out (so it still holds its place for a later value
// while the object is read). Member names recur across a text's objects:
// each name is made once and shared.
class MapBuilder : public JsonBuilder {
public:
    // Into `into` (an existing map: names it holds already keep their
    // values), else into new maps.
    explicit MapBuilder(CDS_Map* into = nullptr) : m_into(into) {}
    ~MapBuilder() override {
        for (RefString* name : m_names) RefString_ReleaseOrNull(name);
    }

    void* BeginObject() override {
        CDS_Map* map = m_into && m_open.empty() ? m_into : MEM_NEW(CDS_Map);
        m_open.push_back({map, {}});
        return map;
    }
    void* BeginArray() override {
        auto* list = MEM_NEW(CDS_List);
        m_lists.push_back({list, {}});
        return list;
    }

    void Member(void* object, const char* name, JsonRead& value) override {
        auto* map = static_cast<CDS_Map*>(object);
        RValue key;
        RValue_InitUndefined(&key);
        key.val.str = RefString_AddRef(Name(name));
        key.kind = VALUE_STRING;
        RValue stored;
        RValue_InitUnset(&stored);
        if (value.kind != JsonRead::kNull) Store(value, &stored);
        else NoteNull(name);
        DsMapEntry* entry = map->Find(&key);
        if (entry && map == m_into && m_open.size() == 1 && !m_added.count(name)) {
            // A name the existing map held before keeps its value.
            DsValue_DestroyMarkedChild(&stored);
            RValue_Free(&stored);
        } else if (entry) {
            DsValue_DestroyMarkedChild(&entry->value);
            RValue_Free(&entry->value);
            entry->value = stored;
        } else {
            map->Append(&key, &stored);
            RValue_Free(&stored);
            if (map == m_into && m_open.size() == 1) m_added.insert(name);
        }
        RValue_Free(&key);
    }

    // A list's elements wait until its end, so that it is made at its size.
    void Element(void*, JsonRead& value) override {
        RValue stored;
        RValue_InitReal(&stored, 0.0);  // a null element is 0
        if (value.kind != JsonRead::kNull) Store(value, &stored);
        m_lists.back().elements.push_back(stored);
    }

    void EndObject(void* object) override {
        auto* map = static_cast<CDS_Map*>(object);
        for (const std::string& name : m_open.back().nulls) {
            RValue key;
            RValue_InitString(&key, name.c_str());
            if (DsMapEntry* entry = map->Find(&key); entry && entry->value.Kind() == VALUE_UNSET) map->Delete(&key);
            RValue_Free(&key);
        }
        m_open.pop_back();
    }
    void EndArray(void*) override {
        OpenList& open = m_lists.back();
        open.list->Reserve(int32_t(open.elements.size()));
        for (RValue& v : open.elements) {
            open.list->Add(&v);
            RValue_Free(&v);
        }
        m_lists.pop_back();
    }

    void Release(JsonRead& value) override {
        switch (value.kind) {
        case JsonRead::kScalar: RValue_Free(&value.scalar); break;
        case JsonRead::kObject:
            if (!m_open.empty() && m_open.back().map == value.made) m_open.pop_back();
            if (value.made != m_into) MEM_DELETE(static_cast<CDS_Map*>(value.made));
            else Unfill();
            break;
        case JsonRead::kArray:
            if (!m_lists.empty() && m_lists.back().list == value.made) {
                for (RValue& v : m_lists.back().elements) {
                    DsValue_DestroyMarkedChild(&v);
                    RValue_Free(&v);
                }
                m_lists.pop_back();
            }
            MEM_DELETE(static_cast<CDS_List*>(value.made));
            break;
        default: break;
        }
        value = JsonRead{};
    }

    // A read object or array as the index of a new table entry, marked.
    static int32_t Keep(JsonRead& value, RValue* out) {
        const bool map = value.kind == JsonRead::kObject;
        int32_t index = DsTable_Add(map ? DS_KIND_MAP : DS_KIND_LIST, value.made);
        StoreMarked(out, index, map ? VALUE_MARK_MAP : VALUE_MARK_LIST);
        value = JsonRead{};
        return index;
    }

private:
    // A text that fails leaves the existing map as it found it: the names it
    // added go (the others it never changed).
    void Unfill() {
        for (const std::string& text : m_added) {
            RValue key;
            RValue_InitString(&key, text.c_str());
            if (DsMapEntry* entry = m_into->Find(&key)) DsValue_DestroyMarkedChild(&entry->value);
            m_into->Delete(&key);
            RValue_Free(&key);
        }
        m_added.clear();
    }

    struct Open {
        CDS_Map* map;
        std::vector<std::string> nulls;  // names whose value was null when last given
    };

    // The last names by hash, each shared by the maps that use it; a name
    // that differs takes the place.
    RefString* Name(const char* text) {
        const size_t length = std::strlen(text);
        RefString*& kept = m_names[CRC32_OfData(text, length) & (kNames - 1)];
        if (!kept || size_t(kept->length) != length || std::memcmp(kept->text, text, length) != 0) {
            RefString_ReleaseOrNull(kept);
            kept = RefString_New(text);
        }
        return kept;
    }
    void NoteNull(const char* text) {
        std::vector<std::string>& nulls = m_open.back().nulls;
        if (std::find(nulls.begin(), nulls.end(), text) == nulls.end()) nulls.emplace_back(text);
    }
    static constexpr uint32_t kNames = 512;
    static void Store(JsonRead& value, RValue* out) {
        if (value.kind == JsonRead::kScalar) {
            *out = value.scalar;  // taken
            value = JsonRead{};
            return;
        }
        Keep(value, out);
    }

    struct OpenList {
        CDS_List* list;
        std::vector<RValue> elements;
    };

    CDS_Map* m_into;
    std::vector<Open> m_open;
    std::vector<OpenList> m_lists;
    std::vector<RefString*> m_names = std::vector<RefString*>(kNames, nullptr);
    std::unordered_set<std::string> m_added;
};

// Reads the text into a map (or into `into`); false, with nothing made,
// when it is no JSON object (arrays too, when wanted).
bool ReadTextToMap(const char* text, size_t length, CDS_Map* into, bool arraysToo, JsonRead* read) {
    MapBuilder builder(into);
    JsonReadResult r = Json_Read(text, length, false, JSON_MAX_PARSE_DEPTH, builder);
    // Only blanks may follow the value.
    bool whole = r.ok;
    for (size_t i = r.end; whole && i < length; ++i) whole = text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n';
    bool wanted = r.value.kind == JsonRead::kObject || (arraysToo && r.value.kind == JsonRead::kArray);
    if (!whole || !wanted) {
        builder.Release(r.value);
        // What was given up, and the maps and lists nested in it, go now:
        // none of them is left in the tables for a game to find.
        Ds_CollectDestroyed();
        return false;
    }
    Ds_CollectDestroyed();  // what a cut short reading gave up on the way
    *read = r.value;
    return true;
}

}  // namespace

json_object* Json_FromValue(const RValue* value) { return FromValue(value, 0); }
json_object* Json_FromDsMap(int32_t map) { return FromMap(map, 0); }

char* DsMap_ToJsonText(int32_t map) {
    json_object* object = Json_FromDsMap(map);
    if (object == nullptr) return nullptr;
    const char* text = json_object_to_json_string_ext(object, JSON_C_TO_STRING_SPACED);
    size_t n = strlen(text) + 1;
    char* copy = static_cast<char*>(MEM_ALLOC(n));
    memcpy(copy, text, n);
    json_object_put(object);
    return copy;
}

bool Json_ToValue(json_object* json, RValue* out) {
    switch (json_object_get_type(json)) {
    case json_type_null:
        RValue_Free(out);
        RValue_InitUndefined(out);
        return true;
    case json_type_boolean:
        RValue_Free(out);
        RValue_InitReal(out, json_object_get_boolean(json) ? 1.0 : 0.0);
        return true;
    case json_type_double:
        RValue_Free(out);
        RValue_InitReal(out, json_object_get_double(json));
        return true;
    case json_type_int:
        RValue_Free(out);
        RValue_InitReal(out, static_cast<double>(json_object_get_int64(json)));
        return true;
    case json_type_string:
        RValue_SetString(out, json_object_get_string(json));
        return true;
    default:
        return false;
    }
}

int32_t Json_ToDsMap(json_object* object) {
    CDS_Map* map = MEM_NEW(CDS_Map);
    if (json_object_get_type(object) == json_type_object) FillMap(map, object);
    return DsTable_Add(DS_KIND_MAP, map);
}

int32_t Json_ToDsList(json_object* array) {
    CDS_List* list = MEM_NEW(CDS_List);
    if (json_object_get_type(array) == json_type_array) {
        size_t n = json_object_array_length(array);
        for (size_t i = 0; i < n; ++i) {
            json_object* element = json_object_array_get_idx(array, i);
            RValue value;
            RValue_InitReal(&value, 0.0);
            if (element != nullptr && json_object_get_type(element) != json_type_null) ToStored(element, &value);
            list->Add(&value);
            RValue_Free(&value);
        }
    }
    return DsTable_Add(DS_KIND_LIST, list);
}

int32_t Json_ToDsList(json_object* object, const char* memberName) {
    if (memberName == nullptr) return Json_ToDsList(object);
    json_object* member = nullptr;
    if (json_object_get_type(object) == json_type_object) json_object_object_get_ex(object, memberName, &member);
    return Json_ToDsList(member);
}

json_object* Json_ParseWhole(const char* text) {
    if (text == nullptr) return nullptr;
    size_t length = strlen(text);
    if (length > 0x7FFFFFFF) return nullptr;
    json_tokener* tokener = json_tokener_new_ex(JSON_MAX_PARSE_DEPTH);
    json_object* value = json_tokener_parse_ex(tokener, text, static_cast<int>(length));
    bool whole = json_tokener_get_error(tokener) == json_tokener_success;
    if (whole) {
        for (size_t i = tokener->char_offset; i < length; ++i) {
            char c = text[i];
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') whole = false;
        }
    }
    json_tokener_free(tokener);
    if (!whole) {
        json_object_put(value);
        return nullptr;
    }
    return value;
}

int32_t Json_TextToDsMap(const char* text, int32_t map) {
    if (text == nullptr) return -1;
    CDS_Map* existing = map >= 0 ? DsMap_Lookup(map) : nullptr;
    if (map >= 0 && !existing) return -1;
    JsonRead read;
    if (!ReadTextToMap(text, strlen(text), existing, false, &read)) return -1;
    if (existing) return -1;
    RValue kept;
    return MapBuilder::Keep(read, &kept);
}

int32_t Json_DecodeText(const char* text, size_t length) {
    JsonRead read;
    if (text == nullptr || !ReadTextToMap(text, length, nullptr, true, &read)) return -1;
    RValue kept;
    if (read.kind == JsonRead::kObject) return MapBuilder::Keep(read, &kept);
    // An array: the map {"default": the list}, the list made first.
    MapBuilder::Keep(read, &kept);
    CDS_Map* map = MEM_NEW(CDS_Map);
    RValue name;
    RValue_InitString(&name, "default");
    map->Append(&name, &kept);
    RValue_Free(&name);
    return DsTable_Add(DS_KIND_MAP, map);
}
