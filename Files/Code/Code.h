// Code records: one piece of compiled game code (an event action, a script,
// a timeline moment, a creation code) and the byte buffers that carry its
// bytecode and its bytecode-to-source line table.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

// Marks a try handler entry that a throw enters without pushing the thrown
// value (handler offsets are whole words, so the low bit is free).
constexpr int32_t VM_HANDLER_BARE = 1;

// A byte buffer of bytecode or of line-table words. The data usually points
// into the loaded package and is never freed through the buffer; a buffer
// made by the runner itself owns its data.
class VMBuffer {
public:
    VMBuffer() = default;
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;
    virtual ~VMBuffer();

    int32_t size = 0;       // bytes
    int32_t locals = 0;
    int32_t arguments = 0;
    uint8_t* data = nullptr;
    bool ownsData = false;
    // The interpreter's decoded steps of data, made once the code has
    // passed verification (VMTranslate.h).
    struct VMTranslation* translation = nullptr;
};

enum CodeKind : int32_t {
    CODE_KIND_NONE = 0,
    CODE_KIND_RUNNABLE = 1,
    CODE_KIND_RUNNABLE_FLAGGED = 2,  // runs exactly like 1
    CODE_KIND_VALUE = 3,             // execution yields the stored value
};

class CCode {
public:
    // Prepended to the global code list when codeIndex is not negative.
    CCode(int32_t codeIndex, bool flag);
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;
    virtual ~CCode();

    CCode* next = nullptr;
    int32_t kind = CODE_KIND_RUNNABLE;
    const char* sourceText = "";
    RValue value;
    VMBuffer* bytecode = nullptr;
    VMBuffer* lineTable = nullptr;
    const char* source = "";
    const char* name = nullptr;
    int32_t codeIndex = -1;
    void* nativeEntry = nullptr;
    int32_t startOffset = 0;
    int32_t localsCount = 0;
    int32_t argumentCount = 0;
    // Set by VM_VerifyCode; the interpreter runs nothing that has not passed.
    bool verified = false;
    bool verifyFailed = false;
    // Whether a run may read or write its locals object; set with the
    // verification. A run of code that cannot takes none.
    bool touchesLocals = true;
    // The local cells its bytecode names, [from, to): all a run of it can
    // give a value in its own locals object. Set with touchesLocals; until
    // then every cell.
    int32_t localCellsFrom = 0;
    int32_t localCellsTo = INT32_MAX;
    // How a run of it can meet the call object that a call of a function
    // value keeps in cell 0 of its locals (the arguments object), set with
    // touchesLocals. needsCallObject: it reads the object or an argument
    // through it, or makes closures whose code may. letsCallObjectOut: it
    // does more with the object than read a member of it at once (a store, a
    // copy it keeps, a call on it), so the object may be held anywhere. Until
    // then both.
    bool needsCallObject = true;
    bool letsCallObjectOut = true;
    // The cells a run of it takes when handed no locals object, worked out
    // once it is verified, while the game's cell count is localsCellsFor
    // (-1: not yet).
    int32_t localsCells = 0;
    int32_t localsCellsFor = -1;
    // The most bytes a run of it holds on its stack at once (a bound the
    // verifier works out; until then more than any stack has). Its steps
    // run only where that much room is free, and so push without asking.
    int32_t stackReach = 1 << 28;
    // Where the code ends (ret, exit, its end) with counted entries still on
    // its stack, the verifier lists their types so that they are released:
    // a manager block of VMLeftover records, null when there are none.
    struct VMLeftovers* leftovers = nullptr;
    // The catch and finally offsets the verifier found given to try
    // statements (a manager block of handlerCount offsets, with
    // VM_HANDLER_BARE set on a handler entered without the thrown value on
    // the stack); a throw resumes only at one of these.
    int32_t* handlerEntries = nullptr;
    int32_t handlerCount = 0;
    // A code may keep a locals object between its runs (keepsLocals, see
    // VMLocals.h); keptLocals is it while no run holds it.
    class QBObjectBase* keptLocals = nullptr;
    bool keepsLocals = false;
};

// Global code list (newest first) and the positional code array.
extern CCode* g_CodeList;
extern int32_t g_CodeListCount;

int32_t Code_AddRecord(int32_t codeIndex, bool flag);
CCode* Code_GetRecord(int32_t position);
int32_t Code_RecordCount();
// Deletes every record of the array (and their buffer records); the end of a game.
void Code_FreeRecords();

// What a package provides to build code records from: its code entries. The
// package loader fills this; until then no record gets bytecode from it.
struct CodePackageEntry {
    const char* name;
    uint8_t* data;       // the bytecode, or the shared block that holds it
    int32_t length;      // bytes of data
    int32_t locals;
    int32_t arguments;
    int32_t startOffset = 0;  // first instruction inside a shared block
    // From the debug-information file, when one lies beside the package:
    // the line table's words (pairs {bytecode offset, source position}) and
    // the source text. Null when the file has none for this code.
    const int32_t* lineWords = nullptr;
    int32_t lineWordCount = 0;
    const char* sourceText = nullptr;
};
struct CodePackage {
    int32_t entryCount = 0;
    const CodePackageEntry* entries = nullptr;
};
extern CodePackage g_CodePackage;

// Line table lookups for error reports and the debugger.
struct VMLinePair {
    int32_t offset;
    int32_t position;
};
const VMLinePair* VM_FindLineEntry(const VMBuffer* lineTable, int32_t offset);

// The source line (counted from 1) of the instruction at a byte offset of
// a code record's bytecode, from the line table and source text its debug
// file gave it; -1 when it has none. A "#line" directive in the text
// renumbers, and names its file in *file when file is not null (a new
// manager-allocated text the caller frees, else left null).
int32_t Code_LineAt(const CCode* code, int32_t offset, char** file = nullptr);
// The text of that source line, "<unknown source line>" when it has none
// (a static buffer, valid until the next call).
const char* Code_SourceLineAt(const CCode* code, int32_t offset);
// For source in assembler text: the line of the label that names the
// instruction at a byte offset ("done:" alone on its line, above the
// instruction past blank and comment lines), with its text in label; -1
// when the debug file gives no line there or no label stands above it.
int32_t Code_LabelLineAt(const CCode* code, int32_t offset, char* label, size_t size);
// file receives a new manager-allocated text (caller frees) when a "#line "
// directive names one and file is not null.
int32_t VM_GetLineNumber(const VMLinePair* pair, const char* source, char** file);
const char* VM_GetSourceLine(const VMLinePair* pair, const char* source);

// A manager copy of a text; null stays null.
char* VM_StrDup(const char* text);
