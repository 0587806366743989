// End-to-end fixture of the world-model tests: a game package written by
// the package writer from a text description, loaded by the loader with
// the real name binding, instances made in a room-like active list, and
// code of the package run with a chosen self and other. Every test
// releases what it made.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Object/QBObjectBase.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Runner/RunnerForm.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableList.h"
#include "Files/Variable/VariableNames.h"
#include "Files/javascript/JSThrow.h"
#include "Platform/MemoryManager.h"
#include "support/PackageBytes.h"

namespace worldtest {

inline std::string& Log() {
    static std::string log;
    return log;
}
inline double& GlobalFamilyValue() {
    static double value = 0;
    return value;
}

// "t_log(a, b)" appends "a,b;" to the log.
inline void LogBuiltin(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    for (int i = 0; i < argc; ++i) {
        char* text = RValue_ToText(&args[i]);
        Log() += text ? text : "";
        MEM_FREE(text);
        Log() += i + 1 < argc ? "," : ";";
    }
    RValue_InitReal(&r, 0);
}

// Stand-ins of the builtin families: an instance variable "x", a read-only
// "id", a global-family variable that never touches its instance, and
// "alarm" as an array-like variable.
inline bool GetX(CInstance* i, int32_t, RValue* out) {
    if (!i) return false;
    RValue_InitReal(out, i->i_x);
    return true;
}
inline bool SetX(CInstance* i, int32_t, const RValue* v) {
    if (!i) return false;
    i->SetPosition(float(v->val.real), i->i_y);
    return true;
}
inline bool GetId(CInstance* i, int32_t, RValue* out) {
    if (!i) return false;
    RValue_InitReal(out, i->i_id);
    return true;
}
inline bool GetGlobalFamily(CInstance*, int32_t, RValue* out) {
    RValue_InitReal(out, GlobalFamilyValue());
    return true;
}
inline bool SetGlobalFamily(CInstance*, int32_t, const RValue* v) {
    GlobalFamilyValue() = v->val.real;
    return true;
}
inline bool GetAlarm(CInstance* i, int32_t index, RValue* out) {
    if (!i) return false;
    RValue_InitReal(out, i->GetAlarm(uint32_t(index) < 12u ? index : 0));
    return true;
}
inline bool SetAlarm(CInstance* i, int32_t index, const RValue* v) {
    if (!i) return false;
    i->SetAlarm(uint32_t(index) < 12u ? index : 0, int32_t(v->val.real));
    return true;
}

class WorldTest : public testing::Test {
protected:
    int32_t m_nextId = 100001;
    std::string m_report;

    void SetUp() override {
        BuiltinVariable_RegisterArguments();
        BuiltinVariable_Register("x", GetX, SetX);
        BuiltinVariable_Register("id", GetId, nullptr);
        BuiltinVariable_Register("t_global", GetGlobalFamily, SetGlobalFamily);
        BuiltinVariable_Register("alarm", GetAlarm, SetAlarm);
        Function_Add("t_log", LogBuiltin, -1, false);
        g_Headless = true;
        ScriptError_SetExitHook([](int) {});
        static const InstanceRoomLists lists = {&m_sharedActive, nullptr};
        Instance_SetRoomLists(&lists);
        Log().clear();
        GlobalFamilyValue() = 0;
        ResetErrors();
    }
    void TearDown() override {
        m_sharedActive = CInstanceList{};
        Instance_SetRoomLists(nullptr);
        Instance_DeleteAll();
        Game_FreeData();
        Function_FreeAll();
        BuiltinVariables_Free();
        VariableList_FreeNodePool();
        QBObjectBase_DrainPool();
        ScriptError_SetExitHook(nullptr);
        ResetErrors();
    }
    static void ResetErrors() {
        g_ErrorTerminating = false;
        g_ErrorOccurred = false;
        g_LastError = RefString_ReleaseOrNull(g_LastError);
        JS_ClearException();
    }

    // Writes and loads a package from its description.
    bool LoadGame(const std::string& text) {
        std::string error;
        if (!packagebytes::WriteFromText(text, m_bytes, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        return Runner_LoadPackageFromMemory(m_bytes.data(), m_bytes.size());
    }
    std::vector<uint8_t> m_bytes;

    // An instance of an object in the active list (by depth) and the id table.
    CInstance* Spawn(const char* objectName, float x = 0, float y = 0) {
        int32_t object = Object_Find(objectName);
        CInstance* i = MEM_NEW(CInstance, x, y, m_nextId++, object, true);
        m_sharedActive.InsertByDepth(i);
        Instance_AddToIdHash(i);
        return i;
    }

    // Runs the package's code of that name; the value it returned, as text
    // ("undefined" when none), and the error report in m_report.
    std::string Run(const char* codeName, CInstance* self = nullptr, CInstance* other = nullptr) {
        int32_t index = -1;
        for (int32_t k = 0; k < g_CodePackage.entryCount; ++k)
            if (g_CodePackage.entries[k].name && std::strcmp(g_CodePackage.entries[k].name, codeName) == 0) index = k;
        if (index < 0) {
            ADD_FAILURE() << "no code " << codeName;
            return "";
        }
        ResetErrors();
        CCode* code = MEM_NEW(CCode, index, false);
        RValue result;
        RValue_InitUndefined(&result);
        Code_Execute(code, self, other ? other : self, &result, 0);
        std::string out = Describe(result);
        RValue_Free(&result);
        MEM_DELETE(code);
        m_report = g_LastError && g_LastError->text ? g_LastError->text : "";
        ResetErrors();
        return out;
    }

    static std::string Describe(const RValue& v) {
        char text[64];
        switch (v.Kind()) {
        case VALUE_REAL: std::snprintf(text, sizeof text, "%g", v.val.real); return text;
        case VALUE_STRING: return std::string("\"") + (RValue_GetString(&v) ? RValue_GetString(&v) : "") + "\"";
        case VALUE_UNDEFINED: return "undefined";
        case VALUE_ARRAY: return "array";
        case VALUE_OBJECT: return "object";
        default: std::snprintf(text, sizeof text, "kind%u", v.Kind()); return text;
        }
    }

    // A named instance variable's value through the access layer.
    std::string Var(CInstance* i, const char* name, int32_t index = ARRAY_INDEX_NONE) {
        int32_t slot = Variable_FindInstanceName(name);
        RValue out;
        RValue_InitUnset(&out);
        bool ok = slot >= 0 && InstanceVariable_Get(i, 100000 + slot, index, &out);
        std::string text = ok ? Describe(out) : "missing";
        RValue_Free(&out);
        return text;
    }

    static inline CInstanceList m_sharedActive;
};

}  // namespace worldtest
