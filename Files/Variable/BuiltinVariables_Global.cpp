// The global family of builtin variables: the state of the running game
// that belongs to no instance. Every getter ignores its instance, which is
// null when the interpreter reads the variable without one. The tables
// below are the registration order; the argument, background and view
// blocks stand where the registrar calls them.
#include <cstdint>
#include <ctime>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Code/ScriptError.h"
#include "Files/Graphics/WindowMapping.h"
#include "Files/IO/FileName.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/SaveArea.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventPerform.h"
#include "Files/Object/Object.h"
#include "Files/Run/Entry.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/PackageHeader.h"
#include "Files/Support/DateTime.h"
#include "Files/Support/Utf8.h"
#include "Files/Variable/BuiltinVariableValues.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/BuiltinVariables_GlobalRoom.h"
#include "Files/Variable/BuiltinVariables_GlobalState.h"
#include "Linux/TempDir.h"
#include "Linux/Timing.h"

using namespace builtinvar;

namespace {

// Event type and the two event numbers under it that the lives and health setters pass to
// Event_PerformAll.
constexpr int32_t kEventOther = 7;
constexpr int32_t kEventNoMoreLives = 6;
constexpr int32_t kEventNoMoreHealth = 9;

// One row of the registration tables below. A null setter makes the variable read-only, and
// takesString is spelled out only in the rows whose setter refuses other kinds.
struct GlobalVariable {
    const char* name;
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;
    bool takesString = false;
};

bool GetArgumentRelative(CInstance*, int32_t, RValue* out) { return Real(out, g_ArgumentRelative); }
// The sense of the bit is inverted: a header byte of 0 reads as 1, a byte of 1 reads as 0.
bool GetDebugMode(CInstance*, int32_t, RValue* out) { return Real(out, (g_Gen8Header.debugByte & 1) == 0); }
bool GetPointerInvalid(CInstance*, int32_t, RValue* out) {
    RValue_Free(out);
    // The invalid pointer has all bits set: -1 goes through intptr_t to be as wide as a pointer.
    // It therefore differs from pointer_null.
    RValue_InitPtr(out, reinterpret_cast<void*>(intptr_t(-1)));
    return true;
}
bool GetPointerNull(CInstance*, int32_t, RValue* out) {
    RValue_Free(out);
    RValue_InitPtr(out, nullptr);
    return true;
}
bool GetUndefined(CInstance*, int32_t, RValue* out) {
    RValue_Free(out);
    RValue_InitUndefined(out);
    return true;
}
bool GetNull(CInstance*, int32_t, RValue* out) {
    RValue_Free(out);
    RValue_InitUndefined(out);
    // The value is first initialised as undefined and then only its kind is changed, which is what
    // tells null apart from undefined.
    out->kind = VALUE_NULL;
    return true;
}

// Transitions are not drawn: the kind stays 0 whatever is assigned.
bool GetTransitionKind(CInstance*, int32_t, RValue* out) { return Real(out, g_TransitionKind); }
// The assigned value is not even looked at. Returning true makes the assignment count as done, so
// the script gets the console message and not a failed write.
bool SetTransitionKind(CInstance*, int32_t, const RValue*) {
    g_OutputConsole.Output(
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
    g_TransitionKind = 0;
    return true;
}
bool GetZero(CInstance*, int32_t, RValue* out) { return Real(out, 0); }
// Reports success without reading the value. Paired with GetZero for transition_steps, it lets a
// script assign the variable, which still reads 0 afterwards.
bool AcceptAndIgnore(CInstance*, int32_t, const RValue*) { return true; }

bool GetScore(CInstance*, int32_t, RValue* out) { return Real(out, g_Score); }
bool SetScore(CInstance*, int32_t, const RValue* value) {
    double d;
    if (!Number(value, &d)) return false;
    // Round takes halves to even, so 2.5 is stored as 2 and 3.5 as 4; a value beyond the 32-bit
    // range is stored as the nearest limit.
    g_Score = Round(d);
    return true;
}

// The no-more-lives and no-more-health events fire on the crossing from
// above 0 to 0 or below, not on every assignment at or below 0.
bool GetLives(CInstance*, int32_t, RValue* out) { return Real(out, g_Lives); }
bool SetLives(CInstance*, int32_t, const RValue* value) {
    double d;
    if (!Number(value, &d)) return false;
    int32_t previous = g_Lives;
    // The new count is stored before the event is performed, so the event's code reads it and not
    // the old one. The test uses the rounded count: going from 1 to 0.4 stores 0 and performs the
    // event, while going from 0 to -1 does not.
    g_Lives = Round(d);
    if (previous > 0 && g_Lives <= 0) Event_PerformAll(kEventOther, kEventNoMoreLives);
    return true;
}
bool GetHealth(CInstance*, int32_t, RValue* out) { return Real(out, g_Health); }
bool SetHealth(CInstance*, int32_t, const RValue* value) {
    double d;
    if (!Number(value, &d)) return false;
    double previous = g_Health;
    // Unlike lives, health is not rounded. Going from 1 to 0.4 leaves it above 0 and performs
    // nothing; a later step from 0.4 to 0 does.
    g_Health = d;
    if (previous > 0 && g_Health <= 0) Event_PerformAll(kEventOther, kEventNoMoreHealth);
    return true;
}

bool GetGameId(CInstance*, int32_t, RValue* out) { return Real(out, g_Gen8Header.gameId); }
bool GetGameGuid(CInstance*, int32_t, RValue* out) { return String(out, ""); }
bool GetDisplayName(CInstance*, int32_t, RValue* out) {
    // A header without a display name falls back to the default, so the variable does not read as
    // empty merely because the pointer is null.
    return String(out, g_Gen8Header.displayName ? g_Gen8Header.displayName : kDefaultDisplayName);
}
bool GetProjectName(CInstance*, int32_t, RValue* out) { return String(out, g_Gen8Header.projectName); }
bool GetSaveId(CInstance*, int32_t, RValue* out) { return String(out, GetSavePrePend()); }
bool GetWorkingDirectory(CInstance*, int32_t, RValue* out) { return String(out, BuiltinVariable_WorkingDirectory()); }
bool GetTempDirectory(CInstance*, int32_t, RValue* out) { return String(out, TempDir_Get()); }
bool GetProgramDirectory(CInstance*, int32_t, RValue* out) {
    std::string directory = FileName_Path(GetExecutablePath());
    // One trailing separator of either kind is dropped, so "/opt/game/" reads as "/opt/game". The
    // test for empty has to come first, because back() on an empty string is undefined.
    if (!directory.empty() && (directory.back() == '/' || directory.back() == '\\')) directory.pop_back();
    return String(out, directory.c_str());
}

// Mouse device 0 mapped into the room through the views of the last frame.
bool GetMouseX(CInstance*, int32_t, RValue* out) { return Real(out, Window_GetMouseX(0)); }
bool GetMouseY(CInstance*, int32_t, RValue* out) { return Real(out, Window_GetMouseY(0)); }

// An input value read and written through the input state's own calls.
template <int32_t (*Get)(), void (*Set)(int32_t)>
bool GetInput(CInstance*, int32_t, RValue* out) {
    return Real(out, Get());
}
// The accessors are template arguments, so each pair yields an ordinary function that fits the
// setter pointer in the table. The number is rounded before it is passed on, and a value that is
// not a number is refused without calling Set.
template <int32_t (*Get)(), void (*Set)(int32_t)>
bool SetInput(CInstance*, int32_t, const RValue* value) {
    double d;
    if (!Number(value, &d)) return false;
    Set(Round(d));
    return true;
}
// These four wrappers fix the device to 0, because GetInput and SetInput need accessors that take
// no device argument.
int32_t MouseButton() { return IO_GetMouseButton(0); }
void SetMouseButton(int32_t b) { IO_SetMouseButton(b, 0); }
int32_t MouseLastButton() { return IO_GetMouseLastButton(0); }
void SetMouseLastButton(int32_t b) { IO_SetMouseLastButton(b, 0); }

bool GetLastChar(CInstance*, int32_t, RValue* out) {
    // The encoder writes at most 3 bytes, so with the terminator the buffer is exactly large
    // enough. A last character of 0 is encoded as a single zero byte and so reads as an empty
    // string.
    char bytes[4] = {};
    char* cursor = bytes;
    UTF8_EncodeChar(&cursor, IO_GetLastChar());
    *cursor = '\0';
    return String(out, bytes);
}
// Only the first byte of the text is kept: a multi-byte character is not
// restored.
bool SetLastChar(CInstance*, int32_t, const RValue* value) {
    // A value that is not a string is accepted but changes nothing. An empty string, by contrast,
    // stores 0, since its first byte is the terminator.
    if (value->Kind() != VALUE_STRING) return true;
    const char* text = RValue_GetString(value);
    IO_SetLastChar(text ? static_cast<unsigned char>(text[0]) : 0);
    return true;
}
bool GetKeyboardString(CInstance*, int32_t, RValue* out) { return String(out, IO_GetKeyboardString()); }
bool SetKeyboardString(CInstance*, int32_t, const RValue* value) {
    // Here a value that is not a string is neither refused nor ignored: it clears the keyboard
    // string.
    const char* text = value->Kind() == VALUE_STRING ? RValue_GetString(value) : nullptr;
    IO_SetKeyboardString(text ? text : "");
    return true;
}

template <int32_t* Field>
bool GetIntField(CInstance*, int32_t, RValue* out) {
    return Real(out, *Field);
}
// The address of the global is the template argument, so one body serves different fields and each
// use is still a plain function for the table. A refused value leaves the field as it was.
template <int32_t* Field>
bool SetRoundedField(CInstance*, int32_t, const RValue* value) {
    double d;
    if (!Number(value, &d)) return false;
    *Field = Round(d);
    return true;
}
template <bool* Flag>
bool GetFlag(CInstance*, int32_t, RValue* out) {
    return Real(out, *Flag);
}
// The flag is set when the number rounds to 1 or more: 0.6 sets it, while 0.5 rounds to the even 0
// and clears it, as does a negative number.
template <bool* Flag>
bool SetFlagToOne(CInstance*, int32_t, const RValue* value) {
    double d;
    if (!Number(value, &d)) return false;
    *Flag = RoundsToOne(d);
    return true;
}
// Besides the flag itself this records that a script has assigned it. The order matters: a refused
// value returns first and leaves both globals unchanged.
bool SetShowScore(CInstance* self, int32_t index, const RValue* value) {
    if (!SetFlagToOne<&g_ShowScore>(self, index, value)) return false;
    g_ShowScoreSet = true;
    return true;
}

// Captions and the last error hold a reference to the assigned string. Only
// a string can be held: any other value is refused, and the failed
// assignment's report says that the variable takes a string.
bool HoldString(RefString** field, const RValue* value) {
    if (value->Kind() != VALUE_STRING || !value->val.str) return false;
    // The new reference is taken before the old one is released. If the value already shares the
    // field's string record, releasing first could free the very text about to be held.
    RefString* held = RefString_AddRef(value->val.str);
    RefString_ReleaseOrNull(*field);
    *field = held;
    return true;
}
// The value gets its own copy of the text: an assignment may replace the
// held string while the value lives on.
template <RefString** Field>
bool GetHeldString(CInstance*, int32_t, RValue* out) {
    // A caption or error that has not been set, or a record without text, reads as an empty
    // string.
    if (!*Field || !(*Field)->text) return String(out, "");
    RValue_SetStringRecordCopy(out, *Field);
    return true;
}
template <RefString** Field>
bool SetHeldString(CInstance*, int32_t, const RValue* value) {
    return HoldString(Field, value);
}

bool GetFPS(CInstance*, int32_t, RValue* out) { return Real(out, g_FPS); }
bool GetFPSReal(CInstance*, int32_t, RValue* out) { return Real(out, g_FPSReal); }
bool GetCurrentTime(CInstance*, int32_t, RValue* out) { return Real(out, double(Timing_Time() / 1000)); }

template <int Field>
bool GetDateField(CInstance*, int32_t, RValue* out) {
    struct tm now = {};
    // When the current time cannot be obtained the read itself fails, and out is left alone
    // instead of receiving a date made of zeros.
    if (!Date_GetCurrentTm(&now)) return false;
    // Field picks one of these seven places, 0 for the year up to 6 for the second. struct tm
    // counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1. The weekday is
    // passed on as it is, with 0 for Sunday.
    const int values[] = {now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, now.tm_wday,
                          now.tm_hour,        now.tm_min,     now.tm_sec};
    return Real(out, values[Field]);
}

bool GetEventType(CInstance*, int32_t, RValue* out) { return Real(out, g_EventType); }
bool GetEventNumber(CInstance*, int32_t, RValue* out) { return Real(out, g_EventNumber); }
bool GetEventObject(CInstance*, int32_t, RValue* out) { return Real(out, g_EventObject); }

// The variable's own flag, set by every shown report; the interpreter's
// quiet-mode flag is cleared before each run and would always read 0 here.
bool GetErrorOccurred(CInstance*, int32_t, RValue* out) { return Real(out, g_ErrorOccurredVariable); }
bool SetErrorOccurred(CInstance*, int32_t, const RValue* value) {
    double d;
    if (!Number(value, &d)) return false;
    // The threshold differs from the show flags: exactly 0.5 sets this one, where RoundsToOne
    // would clear it. NaN compares false and clears it.
    g_ErrorOccurredVariable = AtLeastHalf(d);
    return true;
}
bool GetApplicationSurface(CInstance*, int32_t, RValue* out) { return Real(out, g_ApplicationSurface); }

// Registers the rows in the order they stand. An id is a place in that order, so a row inserted in
// a table shifts the ids of the variables registered after it.
template <typename F>
void RegisterAll(const F& table) {
    for (const auto& v : table) BuiltinVariable_Register(v.name, v.getter, v.setter, v.takesString);
}

using namespace roomvars;

// A table for a single row, because this variable takes the id directly before the argument block,
// which is registered by its own function.
constexpr GlobalVariable kBeforeArguments[] = {
    {"argument_relative", GetArgumentRelative, nullptr},
};

// The two spellings of the background colour names share their functions and so act on the same
// room fields, but each spelling is a separate entry with its own id.
constexpr GlobalVariable kGameAndRoom[] = {
    {"debug_mode", GetDebugMode, nullptr},
    {"pointer_invalid", GetPointerInvalid, nullptr},
    {"pointer_null", GetPointerNull, nullptr},
    {"undefined", GetUndefined, nullptr},
    {"null", GetNull, nullptr},
    {"room", GetRoom, SetRoom},
    {"room_first", GetRoomFirst, nullptr},
    {"room_last", GetRoomLast, nullptr},
    {"transition_kind", GetTransitionKind, SetTransitionKind},
    {"transition_steps", GetZero, AcceptAndIgnore},
    {"score", GetScore, SetScore},
    {"lives", GetLives, SetLives},
    {"health", GetHealth, SetHealth},
    {"game_id", GetGameId, nullptr},
    {"game_guid", GetGameGuid, nullptr},
    {"game_display_name", GetDisplayName, nullptr},
    {"game_project_name", GetProjectName, nullptr},
    {"game_save_id", GetSaveId, nullptr},
    {"working_directory", GetWorkingDirectory, nullptr},
    {"temp_directory", GetTempDirectory, nullptr},
    {"program_directory", GetProgramDirectory, nullptr},
    {"instance_count", GetInstanceCount, nullptr},
    {"instance_id", GetInstanceId, nullptr},
    {"room_width", GetWidth, SetWidth},
    {"room_height", GetHeight, SetHeight},
    {"room_caption", GetCaption, SetCaption},
    {"room_speed", GetSpeed, SetSpeed},
    {"room_persistent", GetPersistent, SetPersistent},
    {"background_color", GetColour, SetColour},
    {"background_showcolor", GetShowColour, SetShowColour},
    {"background_colour", GetColour, SetColour},
    {"background_showcolour", GetShowColour, SetShowColour},
};

// These two concern the views as a whole and take the ids just before the per-slot view variables.
constexpr GlobalVariable kViewHead[] = {
    {"view_enabled", GetViewEnabled, SetViewEnabled},
    {"view_current", GetViewCurrent, nullptr},
};

// The rows marked true are the ones that go through HoldString; the mark must stay in step with
// the setter, since it is what tells a failed assignment's report that a string was needed. Rows
// that share GetZero without a setter always read 0 and cannot be assigned.
constexpr GlobalVariable kInputAndGame[] = {
    {"mouse_x", GetMouseX, nullptr},
    {"mouse_y", GetMouseY, nullptr},
    {"mouse_button", GetInput<MouseButton, SetMouseButton>, SetInput<MouseButton, SetMouseButton>},
    {"mouse_lastbutton", GetInput<MouseLastButton, SetMouseLastButton>, SetInput<MouseLastButton, SetMouseLastButton>},
    {"keyboard_key", GetInput<IO_GetCurrentKey, IO_SetCurrentKey>, SetInput<IO_GetCurrentKey, IO_SetCurrentKey>},
    {"keyboard_lastkey", GetInput<IO_GetLastKey, IO_SetLastKey>, SetInput<IO_GetLastKey, IO_SetLastKey>},
    {"keyboard_lastchar", GetLastChar, SetLastChar},
    {"keyboard_string", GetKeyboardString, SetKeyboardString},
    {"cursor_sprite", GetIntField<&g_CursorSprite>, SetRoundedField<&g_CursorSprite>},
    {"show_score", GetFlag<&g_ShowScore>, SetShowScore},
    {"show_lives", GetFlag<&g_ShowLives>, SetFlagToOne<&g_ShowLives>},
    {"show_health", GetFlag<&g_ShowHealth>, SetFlagToOne<&g_ShowHealth>},
    {"caption_score", GetHeldString<&g_ScoreCaption>, SetHeldString<&g_ScoreCaption>, true},
    {"caption_lives", GetHeldString<&g_LivesCaption>, SetHeldString<&g_LivesCaption>, true},
    {"caption_health", GetHeldString<&g_HealthCaption>, SetHeldString<&g_HealthCaption>, true},
    {"fps", GetFPS, nullptr},
    {"fps_real", GetFPSReal, nullptr},
    {"current_time", GetCurrentTime, nullptr},
    {"current_year", GetDateField<0>, nullptr},
    {"current_month", GetDateField<1>, nullptr},
    {"current_day", GetDateField<2>, nullptr},
    {"current_weekday", GetDateField<3>, nullptr},
    {"current_hour", GetDateField<4>, nullptr},
    {"current_minute", GetDateField<5>, nullptr},
    {"current_second", GetDateField<6>, nullptr},
    {"event_type", GetEventType, nullptr},
    {"event_number", GetEventNumber, nullptr},
    {"event_object", GetEventObject, nullptr},
    {"event_action", GetZero, nullptr},
    {"secure_mode", GetZero, nullptr},
    {"error_occurred", GetErrorOccurred, SetErrorOccurred},
    {"error_last", GetHeldString<&g_LastError>, SetHeldString<&g_LastError>, true},
    {"application_surface", GetApplicationSurface, nullptr},
};

BuiltinVariableFamily g_PlatformFamily = nullptr;

}  // namespace

// Only stores the pointer. It is called during registration, so a family installed after
// BuiltinVariable_Init has run is not in the table until the next registration.
void BuiltinVariable_SetPlatformFamily(BuiltinVariableFamily registrar) { g_PlatformFamily = registrar; }

// The sequence of calls fixes the ids. The platform family comes last, so whether it is installed
// does not alter the ids of the variables registered here before it.
void BuiltinVariable_RegisterGlobalVars() {
    RegisterAll(kBeforeArguments);
    BuiltinVariable_RegisterArguments();
    RegisterAll(kGameAndRoom);
    // The slot tables have another row type and a separate count, so they are walked here and not
    // by RegisterAll. takesString keeps its default of false, as their setters take numbers.
    for (int32_t i = 0; i < kBackgroundVariableCount; ++i) {
        const SlotVariable& v = kBackgroundVariables[i];
        BuiltinVariable_Register(v.name, v.getter, v.setter);
    }
    RegisterAll(kViewHead);
    for (int32_t i = 0; i < kViewVariableCount; ++i) {
        const SlotVariable& v = kViewVariables[i];
        BuiltinVariable_Register(v.name, v.getter, v.setter);
    }
    RegisterAll(kInputAndGame);
    if (g_PlatformFamily) g_PlatformFamily();
}

void BuiltinVariable_Init() {
    // Emptying the table first makes a repeated start-up begin again at index 0; without it the
    // families would be appended a second time under new ids.
    BuiltinVariables_Free();
    BuiltinVariable_RegisterInstanceVars();
    BuiltinVariable_RegisterGlobalVars();
}
