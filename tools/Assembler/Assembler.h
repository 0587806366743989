// The bytecode assembler: readable text to code records, for the package
// writer, tests and benchmarks. The language (directives, every mnemonic
// with its suffixes and stack effect, operands, scopes) is described in
// tools/Assembler/README.md; `runner-tables instructions` prints the
// instruction table this reads.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CCode;

struct AsmCode {
    std::string name;
    bool script = false;
    int32_t startOffset = 0;
    int32_t startLine = 0;  // the line of its .start, when it has one
    std::vector<std::string> locals;  // "" for a cell without a name
    std::vector<uint8_t> bytes;
    // Each instruction's byte offset and the text line it came from, in
    // order: what a debug-information file's line table is made of.
    std::vector<std::pair<int32_t, int32_t>> lines;
};

struct AsmProgram {
    std::vector<AsmCode> codes;
    std::vector<std::string> strings;
    std::vector<std::string> instanceNames;  // ids 100000 + index
    std::vector<std::string> globalNames;
    int32_t scriptBase = 0;  // index of the program's first script
};

// Names that stand for numbers in the text: the package writer's resources.
// A constant stands wherever an instruction takes a number (push.i
// spr_ball, push.e snd_jump); an object's name also as a scope (obj_ball.x:
// the variable of that object's instances). A name that two resources
// share stands for neither; the refusal of such a name says so.
struct AsmNames {
    std::map<std::string, int32_t> constants;
    std::map<std::string, int32_t> objects;
    std::set<std::string> shared;
};

// False with "line N: reason" in error.
bool Asm_Assemble(const std::string& text, AsmProgram* program, std::string* error);
bool Asm_Assemble(const std::string& text, const AsmNames& names, AsmProgram* program, std::string* error);

// A program made live: its scripts appended to the script table, its other
// code records owned here, its strings and variable names installed as the
// interpreter's string source and variable namer. One module at a time.
class AsmModule {
public:
    explicit AsmModule(const AsmProgram& program);
    AsmModule(const AsmModule&) = delete;
    AsmModule& operator=(const AsmModule&) = delete;
    ~AsmModule();  // removes every script and record it made

    CCode* Find(const std::string& name) const;  // a code record or a script's code
    const AsmProgram& Program() const { return m_program; }
    // The whole program as assembler text, through the disassembler.
    std::string Listing() const;

private:
    AsmProgram m_program;
    std::vector<CCode*> m_codes;  // parallel to the program's codes; scripts' records belong to the script table
};

// Assembles and loads in one step; null with error on failure.
AsmModule* Asm_LoadText(const std::string& text, std::string* error);
