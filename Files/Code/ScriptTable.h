// The script table in its least form: script records by index, each with its
// name and code record, and Script_Perform. The world-model loader fills it
// from the package; the assembler fills it for tools and tests.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class CCode;
class CInstance;

class CScript {
public:
    CScript(const char* name, CCode* code);  // takes over the code record
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;
    virtual ~CScript();
    CCode* GetCode() const { return m_code; }
    const char* Name() const { return m_name; }

private:
    char* m_name;
    CCode* m_code;
};

// Appends a script; returns its index.
int32_t Script_Add(const char* name, CCode* code);
int32_t Script_Count();
bool Script_Exists(int32_t index);
const char* Script_GetName(int32_t index);  // "<undefined>" for no script
int32_t Script_Find(const char* name);       // -1 when none
CScript* Script_Data(int32_t index);         // null out of range
void Script_FreeAll();
// Runs script index with the given arguments, which are released afterwards.
bool Script_Perform(int32_t index, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args);
