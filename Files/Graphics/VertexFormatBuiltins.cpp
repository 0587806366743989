// Building vertex formats from scripts. Builder misuse is reported as a
// non-fatal error naming the builtin, and leaves the builder as it was.
#include <cstdio>

#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/Graphics/BuiltinArgs.h"
#include "Files/Graphics/VertexBuiltins.h"
#include "Files/Graphics_API/VertexFormat.h"

namespace {

using builtinargs::IsNumber;

// Text beyond 159 characters is cut by snprintf, so a long problem can't overrun the buffer. The
// false passed on makes the report non-fatal, so the script carries on after it.
void Fail(const char* name, const char* problem) {
    char text[160];
    std::snprintf(text, sizeof text, "%s(): %s", name, problem);
    ReportScriptError(text, false);
}


DRAW_BUILTIN(F_VertexFormatBegin) {
    // The result is set to -1 before any check, so every early return hands the script -1.
    RValue_InitReal(&result, -1);
    (void)args;
    if (argc != 0) return Fail("vertex_format_begin", "Illegal argument count");
    if (g_BuildingFormat) return Fail("vertex_format_begin", "Can't start a new format, still creating another one.");
    g_BuildingFormat = VertexFormat_New();
    // Each element of a format gets a bit of its own: the first takes 1, the next 2, then 4, as
    // each add shifts the bit left.
    g_NextUsageBit = 1;
}

// The builder checks every add shares; false after the report.
bool CanAdd(const char* name) {
    if (!g_BuildingFormat) return Fail(name, "haven't started a new format."), false;
    // Once the single bit has been shifted out at the top the value is 0, and a further element
    // would have no bit to tell it apart.
    if (g_NextUsageBit == 0) return Fail(name, "Too many elements"), false;
    return true;
}

// The common path of the adds without arguments. Both checks come before AddElement and the shift,
// so a refused call changes neither the format nor the next bit.
void Add(const char* name, int argc, int32_t type, int32_t usage) {
    if (argc != 0) return Fail(name, "Illegal argument count");
    if (!CanAdd(name)) return;
    g_BuildingFormat->AddElement(type, usage, g_NextUsageBit);
    g_NextUsageBit <<= 1;
}

// Each use defines one handler with a fixed type and usage. Add never sees the result, so the
// script reads -1 after a successful add too.
#define ADD_BUILTIN(handler, name, type, usage)  \
    DRAW_BUILTIN(handler) {                      \
        RValue_InitReal(&result, -1);            \
        (void)args;                              \
        Add(name, argc, type, usage);            \
    }
ADD_BUILTIN(F_VertexFormatAddPosition, "vertex_format_add_position", kVertexTypeFloat2, kVertexUsagePosition)
ADD_BUILTIN(F_VertexFormatAddPosition3d, "vertex_format_add_position_3d", kVertexTypeFloat3, kVertexUsagePosition)
ADD_BUILTIN(F_VertexFormatAddColour, "vertex_format_add_colour", kVertexTypeColour, kVertexUsageColour)
ADD_BUILTIN(F_VertexFormatAddNormal, "vertex_format_add_normal", kVertexTypeFloat3, kVertexUsageNormal)
ADD_BUILTIN(F_VertexFormatAddTexcoord, "vertex_format_add_textcoord", kVertexTypeFloat2, kVertexUsageTexCoord)
#undef ADD_BUILTIN

DRAW_BUILTIN(F_VertexFormatAddCustom) {
    RValue_InitReal(&result, -1);
    const char* name = "vertex_format_add_custom";
    if (argc != 2) return Fail(name, "Illegal argument count");
    if (!IsNumber(args[0]) || !IsNumber(args[1])) return Fail(name, "incorrect formats.");
    if (!CanAdd(name)) return;
    int32_t type = QBGetInt32(args, 0), usage = QBGetInt32(args, 1);
    // Both ranges are checked before the element is added, so a bad value leaves the format open
    // and unchanged. Usages count from 1, so 0 is refused.
    if (type < kVertexTypeFloat1 || type > kVertexTypeUByte4) return Fail(name, "illegal types");
    if (usage < 1 || usage > kVertexUsageLast) return Fail(name, "illegal usage");
    g_BuildingFormat->AddElement(type, usage, g_NextUsageBit);
    g_NextUsageBit <<= 1;
}

DRAW_BUILTIN(F_VertexFormatEnd) {
    RValue_InitReal(&result, -1);
    (void)args;
    if (argc != 0) return Fail("vertex_format_end", "Illegal argument count");
    if (!g_BuildingFormat) return Fail("vertex_format_end", "Can't end format, you haven't started one yet.");
    VertexFormat* f = g_BuildingFormat;
    // The builder is emptied here and f carries the format on, so the next vertex_format_begin is
    // accepted. Without this it would keep reporting a format still under construction.
    g_BuildingFormat = nullptr;
    g_NextUsageBit = 0;
    int32_t handle = VertexFormat_Register(f);
    VertexFormat_CreateDeclaration(f);
    // Only a completed format replaces the -1 with its handle.
    RValue_InitReal(&result, handle);
}

DRAW_BUILTIN(F_VertexFormatDelete) {
    RValue_InitReal(&result, -1);
    // Unlike the builder calls, wrong arguments here are reported with true, which makes the error
    // fatal.
    if (argc != 1) return ReportScriptError("vertex_format_delete(): Illegal argument count", true);
    if (!IsNumber(args[0])) return ReportScriptError("vertex_format_delete(): Illegal argument type", true);
    VertexFormat_Delete(VertexFormat_Get(QBGetInt32(args, 0)));
}

// The last column matches the argc each handler tests for itself. The names are what scripts call,
// so the spelling "textcoord" has to stay, and it must agree with the name used in the error text.
const builtinargs::Registration kVertexFormat[] = {
    {"vertex_format_begin", F_VertexFormatBegin, 0},
    {"vertex_format_delete", F_VertexFormatDelete, 1},
    {"vertex_format_end", F_VertexFormatEnd, 0},
    {"vertex_format_add_position", F_VertexFormatAddPosition, 0},
    {"vertex_format_add_position_3d", F_VertexFormatAddPosition3d, 0},
    {"vertex_format_add_colour", F_VertexFormatAddColour, 0},
    {"vertex_format_add_normal", F_VertexFormatAddNormal, 0},
    {"vertex_format_add_textcoord", F_VertexFormatAddTexcoord, 0},
    {"vertex_format_add_custom", F_VertexFormatAddCustom, 2},
};

}  // namespace

void RegisterVertexFormatFunctions() { builtinargs::AddAll(kVertexFormat); }
