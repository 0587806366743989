// The rows of the builtin-constant tables, for the registrars and the tests.
#pragma once

#include <cstdint>

// Registered only while external calls are allowed.
constexpr uint32_t kConstantNeedsExternalCalls = 1;

struct BuiltinConstant {
    const char* name;
    double value;
    uint32_t flags = 0;
};

const BuiltinConstant* Code_Constant_BuiltinTable(int32_t* count);
const BuiltinConstant* Platform_OSConstantTable(int32_t* count);
