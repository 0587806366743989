// Boolean.prototype's members (Boolean called and constructed are the
// conversions').
#pragma once

#include "Files/Code/Function.h"

void JS_Boolean_prototype_toString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Boolean_prototype_valueOf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
