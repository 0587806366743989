// JSON.parse of the object runtime: JSON text read by json-c and turned
// into runtime values.
#pragma once

#include "Files/Code/Function.h"

struct json_object;

// A runtime value for a parsed JSON value: objects become plain objects
// (null members left out), arrays arrays, scalars as the engine's JSON
// reading gives them.
void JS_ValueFromJson(json_object* json, RValue& out);

void JS_JSON_parse(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
