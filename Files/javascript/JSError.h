// The error kinds' prototypes: their shared toString.
#pragma once

#include "Files/Code/Function.h"

// "name", then ": " and "message" when both are there.
void JS_Error_prototype_toString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
