// The path builtins of the resource family: settings, control points and
// positions along a path, and making, copying, editing and deleting paths
// from game code. A path index that names no path makes a query answer its
// "none" value and a change do nothing.
#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Path/PathTable.h"

namespace {

// Turns script calls about paths into calls on CPath objects held in the path table. A handler
// reads the path index from argument 0, fetches the object through ArgPath or asks the table
// directly, converts the other arguments and then queries or edits. Numeric queries share Query,
// and templates produce the handlers that differ just by a field or a member function. The
// handlers keep no state between calls; paths live in the table. RegisterPathFunctions publishes
// them under their script names and has to run before scripts can call them.
#define PATH_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int, RValue* args)

// Can be null, so callers test it before use. The pointer is looked up afresh in every call and
// not kept, since path_delete may remove the object between two calls.
CPath* ArgPath(RValue* args) { return Path_Data(QBGetInt32(args, 0)); }

PATH_BUILTIN(F_PathExists) { RValue_InitReal(&result, Path_Exists(QBGetInt32(args, 0)) ? 1 : 0); }
PATH_BUILTIN(F_PathGetName) { RValue_InitString(&result, Path_GetName(QBGetInt32(args, 0))); }

// A query of one number of the path, -1 when there is none.
template <typename Read>
void Query(RValue& result, CPath* path, Read read) {
    // Converting to double lets one template serve readers of different number types. For
    // coordinates -1 is also a possible real answer, so a script that must tell the two apart asks
    // path_exists first.
    RValue_InitReal(&result, path ? double(read(*path)) : -1.0);
}

PATH_BUILTIN(F_PathGetLength) { Query(result, ArgPath(args), [](CPath& p) { return p.GetLength(); }); }
PATH_BUILTIN(F_PathGetTime) {
    CPath* path = ArgPath(args);
    // Fetched before the path is tested, so the argument getter runs whether or not the path
    // exists. The other handlers with several arguments keep the same order.
    double speed = QBGetReal(args, 1);
    Query(result, path, [speed](CPath& p) { return double(p.GetTime()) * speed; });
}
PATH_BUILTIN(F_PathGetKind) { Query(result, ArgPath(args), [](CPath& p) { return p.GetKind(); }); }
PATH_BUILTIN(F_PathGetClosed) {
    CPath* path = ArgPath(args);
    // Does not go through Query: a missing path answers 0, the same as an open one, where the
    // neighbouring queries answer -1.
    RValue_InitReal(&result, path && path->GetClosed() ? 1 : 0);
}
PATH_BUILTIN(F_PathGetPrecision) { Query(result, ArgPath(args), [](CPath& p) { return p.GetPrecision(); }); }
PATH_BUILTIN(F_PathGetNumber) { Query(result, ArgPath(args), [](CPath& p) { return p.GetPointCount(); }); }

// The field is a compile-time parameter, so path_get_point_x, _y and _speed are separate functions
// with the plain handler signature the registration table needs, made from one body.
template <float PathPoint::* Field>
void GetPointField(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    CPath* path = ArgPath(args);
    int32_t n = QBGetInt32(args, 1);
    // The point number is passed on as given; what a number outside the path's points yields is
    // decided in GetControlPoint.
    Query(result, path, [n](CPath& p) { return p.GetControlPoint(n).*Field; });
}

// Computes the whole position and keeps one field of it, so a script that asks for x, y and speed
// at the same fraction runs GetPosition three times.
template <float PathPoint::* Field>
void GetPositionField(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    CPath* path = ArgPath(args);
    float fraction = QBGetFloat(args, 1);
    Query(result, path, [fraction](CPath& p) { return p.GetPosition(fraction).*Field; });
}

PATH_BUILTIN(F_PathSetKind) {
    (void)result;
    CPath* path = ArgPath(args);
    int32_t kind = QBGetInt32(args, 1);
    // Any value other than kSmooth, negative ones included, becomes kStraight, so CPath receives
    // one of these two kinds whatever the script passes.
    if (path) path->SetKind(kind == CPath::kSmooth ? CPath::kSmooth : CPath::kStraight);
}

PATH_BUILTIN(F_PathSetClosed) {
    (void)result;
    CPath* path = ArgPath(args);
    bool closed = QBGetBool(args, 1);
    if (path) path->SetClosed(closed);
}

PATH_BUILTIN(F_PathSetPrecision) {
    (void)result;
    CPath* path = ArgPath(args);
    int32_t precision = QBGetInt32(args, 1);
    if (path) path->SetPrecision(precision);
}

PATH_BUILTIN(F_PathAdd) {
    (void)args;
    // The answer is the index of the new path, which the script gives back as argument 0 of the
    // other path builtins.
    RValue_InitReal(&result, Path_Add());
}

// A failed copy leaves the result at 0, as every failed path builtin does;
// the report is what tells the game.
PATH_BUILTIN(F_PathDuplicate) {
    int32_t index = QBGetInt32(args, 0);
    if (!Path_Exists(index)) {
        ReportScriptError("Trying to duplicate non-existing path.", false);
        return;
    }
    RValue_InitReal(&result, Path_Duplicate(index));
}

PATH_BUILTIN(F_PathAssign) {
    (void)result;
    int32_t target = QBGetInt32(args, 0), source = QBGetInt32(args, 1);
    // Existence is not tested first as in path_duplicate. Path_Assign judges both indices, so the
    // one message covers a bad target as well as a bad source.
    if (!Path_Assign(target, source)) ReportScriptError("Error assigning a path.", false);
}

PATH_BUILTIN(F_PathAppend) {
    (void)result;
    CPath* target = ArgPath(args);
    CPath* source = Path_Data(QBGetInt32(args, 1));
    // The target is tested first, so when both paths are missing just this message appears.
    // Nothing is appended unless both exist. The two indices may be equal, and then Append
    // receives its own object as the source.
    if (!target) return ReportScriptError("Appending to non-existing path.", false);
    if (!source) return ReportScriptError("Appending a non-existing path.", false);
    target->Append(source);
}

PATH_BUILTIN(F_PathDelete) {
    int32_t index = QBGetInt32(args, 0);
    if (!Path_Exists(index)) {
        ReportScriptError("Trying to delete non-existing path.", false);
        RValue_InitReal(&result, 0);
        return;
    }
    // The missing path was reported above, so a 0 from here means that Path_Delete itself
    // declined, and it comes without a message.
    RValue_InitReal(&result, Path_Delete(index) ? 1 : 0);
}

PATH_BUILTIN(F_PathAddPoint) {
    (void)result;
    CPath* path = ArgPath(args);
    // Read in single precision because PathPoint stores its fields as floats; a script value such
    // as 0.1 is rounded here.
    float x = QBGetFloat(args, 1), y = QBGetFloat(args, 2), speed = QBGetFloat(args, 3);
    if (path) path->AddPoint(x, y, speed);
}

// path_insert_point and path_change_point share (path, n, x, y, speed).
template <void (CPath::*Edit)(int32_t, float, float, float)>
void EditPoint(RValue&, CInstance*, CInstance*, int, RValue* args) {
    CPath* path = ArgPath(args);
    int32_t n = QBGetInt32(args, 1);
    // The point number takes argument 1, so the coordinates and speed sit at 2 to 4, one place
    // further than in path_add_point.
    float x = QBGetFloat(args, 2), y = QBGetFloat(args, 3), speed = QBGetFloat(args, 4);
    if (path) (path->*Edit)(n, x, y, speed);
}

PATH_BUILTIN(F_PathDeletePoint) {
    (void)result;
    CPath* path = ArgPath(args);
    int32_t n = QBGetInt32(args, 1);
    if (path) path->DeletePoint(n);
}

// The edits of the whole path that take nothing but the path.
template <void (CPath::*Edit)()>
void EditWhole(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (CPath* path = ArgPath(args)) (path->*Edit)();
}

PATH_BUILTIN(F_PathRotate) {
    (void)result;
    CPath* path = ArgPath(args);
    float angle = QBGetFloat(args, 1);
    if (path) path->Rotate(angle);
}

PATH_BUILTIN(F_PathRescale) {
    (void)result;
    CPath* path = ArgPath(args);
    float xscale = QBGetFloat(args, 1), yscale = QBGetFloat(args, 2);
    if (path) path->Scale(xscale, yscale);
}

PATH_BUILTIN(F_PathShift) {
    (void)result;
    CPath* path = ArgPath(args);
    float dx = QBGetFloat(args, 1), dy = QBGetFloat(args, 2);
    if (path) path->Shift(dx, dy);
}

#undef PATH_BUILTIN

// One row per script name; the handler templates appear here with their field or member function
// filled in.
struct PathRegistration {
    const char* name;
    BuiltinHandler handler;
    // The handlers ignore the count they are passed and index args directly, so this must cover
    // the highest index read. EditPoint reads args[0] to args[4], hence 5 for path_insert_point.
    int32_t argumentCount;
    // False for the queries, true for the builtins that create, edit or delete; handed to
    // Function_Add as its last argument.
    bool changes;
};

// Rows are registered from top to bottom, and the platform tables note that registration order is
// part of the builtin ids, so a row put in the middle shifts the ids after it. Two names may share
// a handler, as path_name and path_get_name do.
constexpr PathRegistration kPathFunctions[] = {
    {"path_name", F_PathGetName, 1, false},
    {"path_exists", F_PathExists, 1, false},
    {"path_get_name", F_PathGetName, 1, false},
    {"path_get_length", F_PathGetLength, 1, false},
    {"path_get_time", F_PathGetTime, 2, false},
    {"path_get_kind", F_PathGetKind, 1, false},
    {"path_get_closed", F_PathGetClosed, 1, false},
    {"path_get_precision", F_PathGetPrecision, 1, false},
    {"path_get_number", F_PathGetNumber, 1, false},
    {"path_get_point_x", GetPointField<&PathPoint::x>, 2, false},
    {"path_get_point_y", GetPointField<&PathPoint::y>, 2, false},
    {"path_get_point_speed", GetPointField<&PathPoint::speed>, 2, false},
    {"path_get_x", GetPositionField<&PathPoint::x>, 2, false},
    {"path_get_y", GetPositionField<&PathPoint::y>, 2, false},
    {"path_get_speed", GetPositionField<&PathPoint::speed>, 2, false},
    {"path_set_kind", F_PathSetKind, 2, true},
    {"path_set_closed", F_PathSetClosed, 2, true},
    {"path_set_precision", F_PathSetPrecision, 2, true},
    {"path_add", F_PathAdd, 0, true},
    {"path_duplicate", F_PathDuplicate, 1, true},
    {"path_assign", F_PathAssign, 2, true},
    {"path_append", F_PathAppend, 2, true},
    {"path_delete", F_PathDelete, 1, true},
    {"path_add_point", F_PathAddPoint, 4, true},
    {"path_insert_point", EditPoint<&CPath::InsertPoint>, 5, true},
    {"path_change_point", EditPoint<&CPath::ChangePoint>, 5, true},
    {"path_delete_point", F_PathDeletePoint, 2, true},
    {"path_clear_points", EditWhole<&CPath::Clear>, 1, true},
    {"path_reverse", EditWhole<&CPath::Reverse>, 1, true},
    {"path_mirror", EditWhole<&CPath::Mirror>, 1, true},
    {"path_flip", EditWhole<&CPath::Flip>, 1, true},
    {"path_rotate", F_PathRotate, 2, true},
    {"path_rescale", F_PathRescale, 3, true},
    {"path_shift", F_PathShift, 3, true},
};

}  // namespace

void RegisterPathFunctions() {
    // The names are string literals with static lifetime, so they stay valid however long the
    // function table refers to them.
    for (const PathRegistration& r : kPathFunctions) Function_Add(r.name, r.handler, r.argumentCount, r.changes);
}
