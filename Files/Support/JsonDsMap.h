// The bridge between JSON text (json-c) and the script's maps and lists:
// nested containers are values marked in their kind word. Used by the json
// builtins, the machine-bound map files, the object runtime's JSON object
// and the purchase records.
#pragma once

#include <cstdint>

struct json_object;
struct RValue;
class CDS_Map;
class CDS_List;

// New json-c values (the caller puts them). Null stands for JSON null.
json_object* Json_FromValue(const RValue* value);
json_object* Json_FromDsMap(const CDS_Map* map);
json_object* Json_FromDsList(CDS_List* list);

// When id names a live map, *text (freed first) becomes a new manager text
// holding the map's JSON form; otherwise *text is left unchanged.
void DsMap_ToJsonText(int32_t id, char** text);

// null -> undefined; bool, double, int -> real; string -> string; anything
// else leaves out unchanged.
void Json_ToValue(json_object* json, RValue* out);
// A new map (or list) holding the object's members (array's elements), with
// nested objects and arrays as new marked maps and lists. Returns its id.
int32_t Json_ToDsMap(json_object* object);
int32_t Json_ToDsList(json_object* array, const char* memberName);
// Parses text. A negative mapId gives the id of a new map; otherwise the
// members are added to that map and the result is -1. Text that does not
// parse as a JSON object gives -1.
int32_t Json_TextToDsMap(const char* text, int32_t mapId);
