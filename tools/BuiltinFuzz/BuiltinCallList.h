// The builtins the fuzz target may call: every one in the registered
// table but a short deny-list, in table order, and the call itself made
// exactly as the interpreter's call instruction makes it.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Code/Function.h"

namespace builtinfuzz {

// The callable builtins' table indices, built once the table is filled.
const std::vector<int32_t>& CallableBuiltins();
// The position of the named builtin in CallableBuiltins(), or -1.
int32_t CallablePosition(const char* name);

// Calls the builtin with self and other, the result set to the real 0
// first; args are the handler's to change and the caller's to release.
void CallBuiltin(const BuiltinFunction& builtin, RValue& result, CInstance* self, CInstance* other, int argc,
                 RValue* args);

}  // namespace builtinfuzz
