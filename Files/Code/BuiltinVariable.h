// The builtin-variable table belongs to the world model's variables; the
// interpreter reaches it through this name too.
#pragma once

#include "Files/Variable/BuiltinVariable.h"
