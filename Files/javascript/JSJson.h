// JSON.parse of the object runtime: JSON text read as json-c reads it
// (JsonReader.h) and made into runtime values: objects become plain objects
// (null members left out), arrays arrays, scalars as the engine's JSON
// reading gives them.
#pragma once

#include "Files/Code/Function.h"

void JS_JSON_parse(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
