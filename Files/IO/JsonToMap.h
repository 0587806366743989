// The bridge between JSON text (json-c) and the script's maps and lists.
// Nested maps and lists are values marked in their kind word. Used by
// json_encode/json_decode, the machine-bound map files, the object runtime's
// JSON object and the in-app purchase records.
#pragma once

#include <cstddef>
#include <cstdint>

struct json_object;
struct RValue;

// Texts nested deeper than this are not parsed; deeper nesting is written
// as null, so that every text written parses back and a map that holds
// itself cannot loop.
constexpr int32_t JSON_MAX_PARSE_DEPTH = 64;
constexpr int32_t JSON_MAX_ENCODE_DEPTH = JSON_MAX_PARSE_DEPTH - 2;

// New json-c values (the caller puts them). A value marked as a map or list
// that names no live container becomes null.
json_object* Json_FromValue(const RValue* value);
json_object* Json_FromDsMap(int32_t map);
// A new manager text with the map's JSON text, or null when the index names
// no live map.
char* DsMap_ToJsonText(int32_t map);

// Scalars: null -> undefined, boolean -> 1 or 0, numbers -> real, string ->
// string; other types leave out unchanged. True when out was set.
bool Json_ToValue(json_object* json, RValue* out);
// A new map with the object's members (null members skipped, the first of a
// repeated name kept); returns its index.
int32_t Json_ToDsMap(json_object* object);
// A new list with the array's elements (null elements become 0).
int32_t Json_ToDsList(json_object* array);
// The list of the named member of an object (an empty list when the member
// is missing or not an array).
int32_t Json_ToDsList(json_object* object, const char* memberName);
// Parses the whole text (nothing but blanks may follow the value); null
// when it is not JSON.
json_object* Json_ParseWhole(const char* text);
// Reads the text (JsonReader.h: no tree of the whole text is made): with a
// negative map index into a new map (its index is returned), else into the
// existing map, whose names keep their values (-1 is returned). -1 when the
// text is not a JSON object.
int32_t Json_TextToDsMap(const char* text, int32_t map);
// json_decode's reading of a JSON text: a new map of an object, or for an
// array the map {"default": a new list of it}; its index, or -1 (nothing
// made) when the text is no JSON object or array with only blanks behind.
int32_t Json_DecodeText(const char* text, size_t length);
