// runner-tables: prints the runner's own tables, read from the runner
// itself, so that what the assembler reference and the README list cannot
// drift from what the runner takes.
//   runner-tables instructions    every mnemonic, with its type suffixes and operand
//   runner-tables builtins        every builtin in table order: name, argument count
//   runner-tables switches        every command-line switch: name, then the values
//                                 it reads as the README names them (FILE SECONDS)
//   runner-tables events          the named event subtypes: type, subtype, name
//   runner-tables builtin-variables  every builtin variable in table order: its
//                                 name, then "read-only" for one code cannot set
//   runner-tables builtin-names   the builtin names as C++ string literals, one a
//                                 line (the package writer's list of known names)
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Code/Function.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Object/EventNames.h"
#include "Files/Room/RoomDraw.h"
#include "Files/Run/BuiltinVariableTable.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Run/CommandLine.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Run/StartUp.h"
#include "Files/Variable/BuiltinVariable.h"

namespace {

// The suffixes a type mask allows, as the assembler writes them.
std::string Suffixes(uint16_t types) {
    if (types == 0xFFFF) return "any";
    std::string out;
    for (int t = 0; t < 16; ++t) {
        if (!(types & (1u << t)) || !*VM_TypeSuffix(t)) continue;
        if (!out.empty()) out += " ";
        out += VM_TypeSuffix(t);
    }
    return out;
}

const char* OperandText(const VMInstructionInfo& info) {
    switch (info.operand) {
    case OPERAND_TYPED: return "a constant of the first type";
    case OPERAND_VARIABLE: return "a variable";
    case OPERAND_FUNCTION: return "a function name, then the argument count";
    case OPERAND_NONE: break;
    }
    switch (info.immediate) {
    case IMM_CONSTANT: return "a 16-bit number";
    case IMM_INSTANCE: return "an instance (scope) number";
    case IMM_ARGCOUNT: return "the argument count";
    case IMM_RAW: return "raw immediate bits";
    case IMM_MODE: return "obj, val or mode=N";
    case IMM_COMPARE: return "a comparison kind";
    case IMM_CONVERT: return "bool or number";
    case IMM_BREAK: return "the break's sub-operation";
    case IMM_NONE: break;
    }
    return VM_IS_BRANCH_FORM(info.opcode) ? "a label" : "";
}

void PrintInstructions() {
    std::printf("%-8s %-6s %-9s %-28s %s\n", "mnemonic", "opcode", "suffixes", "first type", "operand");
    for (int32_t i = 0; i < g_VMInstructionCount; ++i) {
        const VMInstructionInfo& info = g_VMInstructions[i];
        std::printf("%-8s 0x%02X   %-9d %-28s %s\n", info.mnemonic, info.opcode, VM_SuffixCount(info.opcode),
                    VM_SuffixCount(info.opcode) ? Suffixes(info.firstTypes).c_str() : "-", OperandText(info));
    }
}

// The subtypes a description's event lines name, with the names the
// runner's error reports give them (the step and draw stages, which those
// reports do not tell apart, by the runner's constants).
void PrintEvents() {
    const struct {
        int32_t subtype;
        const char* name;
    } steps[] = {{STEP_NORMAL, "Step"}, {STEP_BEGIN, "Begin Step"}, {STEP_END, "End Step"}},
      draws[] = {{DRAW_EVENT_NORMAL, "Draw"},          {DRAW_EVENT_GUI, "Draw GUI"},
                 {DRAW_EVENT_BEGIN, "Draw Begin"},     {DRAW_EVENT_END, "Draw End"},
                 {DRAW_EVENT_GUI_BEGIN, "Draw GUI Begin"}, {DRAW_EVENT_GUI_END, "Draw GUI End"},
                 {DRAW_EVENT_PRE, "Pre-Draw"},         {DRAW_EVENT_POST, "Post-Draw"}};
    for (const auto& e : steps) std::printf("step %d %s\n", e.subtype, e.name);
    for (const auto& e : draws) std::printf("draw %d %s\n", e.subtype, e.name);
    const std::string unknown = Event_GetOtherName(-1);
    for (int32_t subtype = 0; subtype < 256; ++subtype) {
        const char* other = subtype < 60 ? Event_GetOtherName(subtype) : Event_GetAsyncName(subtype);
        if (other != unknown) std::printf("other %d %s\n", subtype, other);
    }
    for (int32_t subtype = 0; subtype < 256; ++subtype)
        if (Event_GetMouseName(subtype) != unknown) std::printf("mouse %d %s\n", subtype, Event_GetMouseName(subtype));
}

// The table a run of the runner builds, family by family, at start-up.
void RegisterBuiltins() {
    // Quiet: the families' start-up log is no part of the table.
    g_Headless = true;
    InitCSLFunctions();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc == 2 ? argv[1] : "";
    if (what == "instructions") {
        PrintInstructions();
    } else if (what == "builtins") {
        RegisterBuiltins();
        for (int32_t i = 0; i < Function_Count(); ++i) {
            const BuiltinFunction* f = Function_Get(i);
            if (f->argumentCount < 0) std::printf("%s any\n", f->name);
            else std::printf("%s %d\n", f->name, f->argumentCount);
        }
    } else if (what == "builtin-names") {
        RegisterBuiltins();
        for (int32_t i = 0; i < Function_Count(); ++i) std::printf("\"%s\",\n", Function_Get(i)->name);
    } else if (what == "builtin-variables") {
        // The table the runner binds a package's builtin variables against.
        Runner_RegisterBuiltinVariables();
        for (int32_t i = 0; i < BuiltinVariable_Count(); ++i) {
            const BuiltinVariable* v = BuiltinVariable_Get(i);
            std::printf("%s%s\n", v->name, v->canSet ? "" : " read-only");
        }
    } else if (what == "switches") {
        for (int32_t i = 0; i < g_CommandLineSwitchCount; ++i)
            std::printf("%s%s%s\n", g_CommandLineSwitches[i].name, g_CommandLineSwitches[i].values[0] ? " " : "",
                        g_CommandLineSwitches[i].values);
    } else if (what == "events") {
        PrintEvents();
    } else {
        std::fprintf(stderr, "usage: %s instructions|builtins|builtin-variables|switches|builtin-names|events\n", argv[0]);
        return 2;
    }
    return 0;
}
