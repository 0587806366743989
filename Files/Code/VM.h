// The bytecode interpreter's front door: running code records, the execution
// context chain, call frames and the value stack.
#pragma once

#include <cstdint>

#include "Files/Code/Code.h"
#include "Files/Code/RValue.h"

class CInstance;
class CScript;
// A locals object is a script-visible object whose cells are the locals.
class QBObjectBase;
using VMLocals = QBObjectBase;

// A try statement in force: pushed by the object runtime's try builtins on
// the frame at call depth depth, popped when its block completes, when its
// handler is entered, or when the frame returns.
struct VMTryRecord {
    VMTryRecord* next;
    int32_t catchOffset;   // -1: none
    int32_t finallyOffset; // -1: none
    int32_t depth;
    bool entered;          // its catch runs; a throw from there goes to its finally
    int64_t stackOffset;   // the stack height of the try statement, from the block's end
};

// Who releases the running code's locals object (VMExecContext::localsRetained).
enum VMLocalsHold : int32_t {
    // The run's own: released when the code returns.
    VM_LOCALS_OWN = 0,
    // Supplied by another (a debugger's watch), or captured as a closure's
    // scope: never released by the run; the collector reclaims it.
    VM_LOCALS_RETAINED = 1,
    // The activation made for a call of a function value: released when the
    // call returns, with its call object when the code cannot have let that
    // out, unless a closure captured it meanwhile (it is then retained).
    VM_LOCALS_ACTIVATION = 2,
};

// One per run of VM_ExecuteCode, on the native stack.
struct VMExecContext {
    VMExecContext* inner = nullptr;
    VMExecContext* outer = nullptr;
    uint8_t* stackBlock = nullptr;
    // stackBlock + VM_STACK_MARGIN: below it the stack grows.
    uint8_t* stackLimit = nullptr;
    int32_t localsRetained = VM_LOCALS_OWN;
    VMLocals* locals = nullptr;
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    const uint8_t* codeBytes = nullptr;
    struct VMCallFrame* frame = nullptr;
    // The running code: its bytecode, line table, source and name are read
    // from it.
    CCode* code = nullptr;
    int32_t stackSize = 0;
    int32_t pc = 0;
    int32_t callDepth = 0;
    // Levels below this run's entry: the levels of the run it interrupts
    // and that run itself (0 for an outermost run); and how many script
    // frames this run may push before it reaches the call-depth limit.
    int32_t depthBase = 0;
    int32_t depthRoom = 0;
    int32_t codeLength = 0;
    int32_t instructionOffset = 0;
    // Set by ret at call depth 0: the value on top is the run's result.
    bool returned = false;
    // The run ends at once (an error it cannot go on from); its script
    // frames are unwound and released.
    bool aborted = false;
    // exit at call depth 0 has released what the code left on its stack.
    bool exited = false;
    // Try statements in force, newest first.
    VMTryRecord* tryRecords = nullptr;
    // Where the stack stood before the builtin being called had its
    // arguments pushed (from the block's end): the height of a try statement.
    int64_t builtinArgumentsEndOffset = 0;
    // How many arguments the builtin being called has while it runs, 0 once
    // it returned: a run the builtin started may be all that stands between
    // the debugger and values held only there (VM_BuiltinArguments).
    int32_t builtinArgCount = 0;
};

// The arguments of the builtin the run is inside (placed below
// builtinArgumentsEndOffset as the call aligned them) and their count; null
// and 0 when it is in none.
const RValue* VM_BuiltinArguments(const VMExecContext* context, int32_t* count);

// Frees the run's try records of frames deeper than depth.
RUNNER_COLD_CALL void VM_FreeTryRecords(VMExecContext* context, int32_t depth);

// Written directly below a callee's arguments. Its pointers into the stack
// block are moved with the block when it grows (VM_EnsureStack walks the
// run's frames). It holds what a return restores and what an error report's
// call-stack lines read. The caller's bytecode, line table, source and name
// are its code's (a run's context takes them from there).
struct VMCallFrame {
    int32_t callerPc;
    int32_t callerArgCount;
    int32_t callerLocalsRetained;
    uint32_t callerStepsGeneration;  // of the translations when callerSteps was taken
    struct VMCallFrame* callerFrame;  // null: none (the entry frame)
    RValue* callerArguments;          // in this block, another run's or a builtin's own
    uint8_t* argumentsEnd;            // where the caller's stack stood before it pushed the arguments
    CInstance* callerSelf;
    CInstance* callerOther;
    CCode* callerCode;  // null marks the entry frame
    VMLocals* callerLocals;
    // The steps the caller ran from when it called from one (null: the call
    // went through a handler): a return goes straight back to them while
    // they are still current.
    const struct VMStep* callerSteps;
};
static_assert(sizeof(VMCallFrame) % 16 == 0, "frames keep the values above them aligned");

extern VMExecContext* g_VMCurrentContext;
// The running script's arguments and their count, always set together:
// where the count is above 0 the arguments are there.
extern RValue* g_ScriptArguments;
extern int32_t g_ScriptArgCount;

// Branches taken by the interpreter: every 4096th calls VM_Poll.
extern uint32_t g_VMBranchCount;

// Runner switches the interpreter honours.
extern bool g_VMExecutionEnabled;  // off: Code_Execute runs nothing
extern bool g_VMTrace;             // "-trace"

// Window messages pumped every 4096 branches; the window issue installs it.
using VMMessagePump = void (*)();
void VM_SetMessagePump(VMMessagePump pump);
VMMessagePump VM_GetMessagePump();
// The quit flag: set when the player asks the game to end (Ctrl+C, SIGTERM,
// the window closed). Every run looks at it where it lets the message pump
// in, and ends at once while it is set, so a script stuck in a loop cannot
// keep the game from ending. Safe to set from a signal handler.
void VM_RequestQuit(bool quit);
// Where a run lets the outside in (every 4096th branch): the message pump
// runs, and the run ends when the quit flag is set.
RUNNER_COLD_CALL void VM_Poll(VMExecContext* context);

constexpr int32_t VM_STACK_BLOCK = 0x4000;
constexpr int32_t VM_STACK_MARGIN = 1024;
// The value stack of one run grows no further than this: a run that piles
// up more ends with a stack overflow instead of taking all memory.
extern int64_t g_VMStackLimit;
// Script frames and runs standing at once, counted across the chain of
// runs: each script call and each run started from code is one level more.
// A call or run past it ends with a stack overflow. Counted by level, not
// by the value stack's bytes alone, since a frame may hold far more on the
// heap (a function value's call makes its locals and arguments objects).
extern int32_t g_VMCallDepthLimit;
// The levels standing in the run of context (its running frame's level).
inline int32_t VM_CallDepthOf(const VMExecContext* context) { return context->depthBase + context->callDepth; }

bool Code_Execute(CCode* code, CInstance* self, CInstance* other, RValue* result, int flags);
bool Code_ExecuteEvent(CCode* code, CInstance* self, CInstance* other, RValue* result, int flags);
bool Code_ExecuteScript(CCode* code, CInstance* self, CInstance* other, RValue* result, int flags);
// flags VM_EXECUTE_ACTIVATION: locals is the activation of a call of a
// function value, which the run takes over (VM_LOCALS_ACTIVATION); any other
// locals object given is retained.
constexpr int VM_EXECUTE_ACTIVATION = 2;
void VM_ExecuteCode(CCode* code, CInstance* self, CInstance* other, RValue* result, VMLocals* locals, int argc,
                    RValue* args, int flags, void* callObject);

void VM_Init();
void VM_Shutdown();
// Value stacks and locals objects are kept between runs; this frees them
// (game end, and whoever counts blocks between runs).
void VM_ReleasePools();

// Stack entry sizes by VMDataType. String entries hold a whole RefString
// pointer (8 bytes); every other size is the format's.
int32_t VM_StackEntrySize(int type);
// Reads one stack entry of a VMDataType as a value; returns the address past it.
const uint8_t* RValue_FromStackEntry(RValue* out, int type, const uint8_t* entry);
// Reads the two operands of a binary instruction (the right one on top, the
// types in the word); returns the stack bottom below both. The entries are
// popped: the caller owns the values and releases them.
uint8_t* VM_ReadOperands(uint32_t word, uint8_t* sp, RValue* left, RValue* right);

// Whether the package turned the object runtime on (header flag).
extern bool g_ObjectRuntimeMode;
// Local-variable cells the package asks every locals object to have.
extern int32_t g_VMLocalsCellCount;
// Packages of format 14 and below name no local cells: every run still
// gets a locals object, and its locals live in that object's variable list.
extern bool g_VMLocalsInLists;

// Where push .s reads its texts: the package's string table.
struct VMStringSource {
    int32_t (*count)();
    const char* (*text)(int32_t index);  // null outside the table
};
void VM_SetStringSource(const VMStringSource* source);
int32_t VM_StringCount();
const char* VM_StringText(int32_t index);  // null outside the table
// A new reference to the table's text as a counted record, shared with
// every other push of it; null outside the table.
RefString* VM_StringRecord(int32_t index);
// Where push .ds reads its texts: the strings of code the debugger sent (a
// watch's own table), in force while that code runs; none otherwise.
void VM_SetDebugStringSource(const VMStringSource* source);
const char* VM_DebugStringText(int32_t index);  // null outside the table

// Names of variables for messages (the variable-name tables install it).
using VMVariableNamer = const char* (*)(const char* codeName, int32_t instanceKind, int32_t id);
void VM_SetVariableNamer(VMVariableNamer namer);
const char* VM_VariableName(const VMExecContext* context, int32_t instanceKind, int32_t id);
const char* VM_VariableNameInCode(const char* codeName, int32_t instanceKind, int32_t id);

// Extension functions: the extension subsystem installs the caller and
// tells the verifier how many there are.
using VMExtensionCaller = void (*)(int32_t id, int argc, RValue* args, RValue* result);
void VM_SetExtensionFunctions(VMExtensionCaller caller, int32_t count);
int32_t VM_ExtensionCount();

// The stack entries of a run: growth when less than the margin is left.
uint8_t* VM_GrowStack(uint8_t* sp, VMExecContext* context);
// Null when the stack may not grow further (the run has been ended).
uint8_t* VM_EnsureStack(uint8_t* sp, int32_t bytes, VMExecContext* context);
// A locals object given to these is the activation of a call of a function
// value: the call takes it over (VM_LOCALS_ACTIVATION), and releases it
// itself when the code does not run.
uint8_t* VM_CallScript(int32_t script, int argc, uint8_t* sp, VMExecContext* context, VMLocals* locals,
                       void* callObject);
// Enters the script's code as a script call with the argc arguments at sp;
// a run-less code leaves the real 0 in their place.
uint8_t* VM_CallCode(CCode* code, int argc, uint8_t* sp, VMExecContext* context, VMLocals* locals,
                     const CScript* script);
// A call of a function value: the callee on top, then the this-value, then
// the arguments.
uint8_t* VM_CallValue(int argc, uint8_t* sp, VMExecContext* context);
uint8_t* VM_PopFrame(uint8_t* sp, VMExecContext* context);
// Releases the counted entries the running code leaves between top and its
// frame where it ends at offset (a ret, an exit, or its length).
void VM_ReleaseLeftovers(const VMExecContext* context, int32_t offset, uint8_t* top);
// Where the run's own code ends without a return: the entry it left on top
// moves into result (released first) and the rest is released; with
// nothing left, result is untouched.
void VM_TakeLeftoverResult(const VMExecContext* context, uint8_t* top, RValue* result);
