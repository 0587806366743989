// The timeline builtins of the resource family: lookups, adding and
// deleting timelines, and editing their moments from game code.
#include "Files/Base/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/Function/Function_Resource.h"
#include "Files/timeline/TimeLineTable.h"

namespace {

// Lets game code look up, create, delete and edit timelines by index. Most handlers fetch the
// timeline through one helper and test it for null, while existence, name, adding and deleting go
// straight to the timeline table. A moment is addressed by its time, and adding a script at a time
// already in use replaces the script there. The handlers do not see the argument count, so they
// rely on the registered number of arguments being present.
#define TIMELINE_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int, RValue* args)

// The result may be null, and each caller has to test it before use.
CTimeLine* ArgTimeLine(RValue* args) { return TimeLine_Data(QBGetInt32(args, 0)); }

TIMELINE_BUILTIN(F_TimeLineExists) { RValue_InitReal(&result, TimeLine_Exists(QBGetInt32(args, 0)) ? 1 : 0); }
TIMELINE_BUILTIN(F_TimeLineGetName) { RValue_InitString(&result, TimeLine_GetName(QBGetInt32(args, 0))); }
TIMELINE_BUILTIN(F_TimeLineAdd) {
    (void)args;
    RValue_InitReal(&result, TimeLine_Add());
}

TIMELINE_BUILTIN(F_TimeLineDelete) {
    int32_t index = QBGetInt32(args, 0);
    // A missing timeline and a failed deletion both answer 0, but only the missing one is reported
    // as a script error.
    if (!TimeLine_Exists(index)) {
        ReportScriptError("Trying to delete non-existing timeline.", false);
        RValue_InitReal(&result, 0);
        return;
    }
    RValue_InitReal(&result, TimeLine_Delete(index) ? 1 : 0);
}

TIMELINE_BUILTIN(F_TimeLineMomentClear) {
    (void)result;
    CTimeLine* t = ArgTimeLine(args);
    int32_t time = QBGetInt32(args, 1);
    if (t) t->ClearMoment(time);
}

TIMELINE_BUILTIN(F_TimeLineClear) {
    (void)result;
    if (CTimeLine* t = ArgTimeLine(args)) t->Clear();
}

TIMELINE_BUILTIN(F_TimeLineMomentAdd) {
    (void)result, (void)args;
    g_OutputConsole.Output("timeline_moment_add :: deprecated function\n");
}

TIMELINE_BUILTIN(F_TimeLineMomentAddScript) {
    (void)result;
    CTimeLine* t = ArgTimeLine(args);
    int32_t time = QBGetInt32(args, 1), script = QBGetInt32(args, 2);
    if (!t) return;
    // The lookup keeps a time from getting a second moment. Adding script 4 at time 30 and then
    // script 7 at time 30 leaves one moment, which holds script 7.
    if (t->FindMoment(time) >= 0)
        t->SetMomentScript(time, script);
    else
        t->AddMomentScript(time, script);
}

TIMELINE_BUILTIN(F_TimeLineSize) {
    CTimeLine* t = ArgTimeLine(args);
    RValue_InitReal(&result, t ? t->GetMomentCount() : -1);
}

TIMELINE_BUILTIN(F_TimeLineMaxMoment) {
    CTimeLine* t = ArgTimeLine(args);
    if (!t) return RValue_InitReal(&result, -1);
    int32_t count = t->GetMomentCount();
    // Reads the time of the last moment only, so it relies on the moments being kept in ascending
    // order of time. An empty timeline answers 0 and a missing one -1.
    RValue_InitReal(&result, count > 0 ? t->GetMomentTime(count - 1) : 0);
}

#undef TIMELINE_BUILTIN

struct TimeLineRegistration {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
    // Handed on as the last argument of Function_Add, so it is chosen for each row.
    bool changes;
};

constexpr TimeLineRegistration kTimeLineFunctions[] = {
    {"timeline_name", F_TimeLineGetName, 1, false},
    {"timeline_exists", F_TimeLineExists, 1, false},
    {"timeline_get_name", F_TimeLineGetName, 1, false},
    {"timeline_add", F_TimeLineAdd, 0, true},
    {"timeline_delete", F_TimeLineDelete, 1, true},
    {"timeline_moment_clear", F_TimeLineMomentClear, 2, true},
    {"timeline_clear", F_TimeLineClear, 1, true},
    {"timeline_moment_add", F_TimeLineMomentAdd, 3, true},
    {"timeline_moment_add_script", F_TimeLineMomentAddScript, 3, true},
    {"timeline_size", F_TimeLineSize, 1, true},
    {"timeline_max_moment", F_TimeLineMaxMoment, 1, true},
};

}  // namespace

void RegisterTimelineFunctions() {
    for (const TimeLineRegistration& r : kTimeLineFunctions)
        Function_Add(r.name, r.handler, r.argumentCount, r.changes);
}
