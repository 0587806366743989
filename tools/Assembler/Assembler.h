// The bytecode assembler: readable text to code records, for tests, tools
// and benchmarks.
//
//   ; a comment runs to the end of the line
//   .script fib            ; a script (numbered in order after the scripts already in the table)
//   .code main             ; a code record that is not a script
//   .locals i sum a        ; local variable names, ids 100000, 100001, ...
//   .start 8               ; first instruction's byte offset (shared-bytecode records)
//   loop:                  ; a label
//       push.d 1.5         ; mnemonic, then the data types as suffixes
//       push.e -3          ; ".e": the 16-bit immediate
//       push.s "text\n"    ; strings go to the program's string table
//       push.v local.a[]   ; variables: scope.name, [] pops an index, ! clears configurable
//       push.v id(3).x     ; scopes: self other all noone global builtin local stack id(N) or a number
//       pop.v.v local.sum
//       pop.e.v 2 0        ; the swap form: words moved, words dropped
//       add.v.v obj        ; operator modes: obj, val, mode=N; shr also "unsigned"
//       set.i.v le         ; comparison kinds: lt le eq ne ge gt js_lt ... js_sne
//       conv.v.d bool      ; conv: bool or number
//       dup.i 1            ; the raw immediate
//       call.i fib 1       ; function by name (script, builtin, extension) or #id, then the argument count
//       bt loop            ; branches to labels, or @N words
//       .word 0xB6000000   ; a raw word, any bytes at all
// Any instruction may end with imm=0x.... to set further bits of its low 16 bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CCode;

struct AsmCode {
    std::string name;
    bool script = false;
    int32_t startOffset = 0;
    std::vector<std::string> locals;  // "" for a cell without a name
    std::vector<uint8_t> bytes;
};

struct AsmProgram {
    std::vector<AsmCode> codes;
    std::vector<std::string> strings;
    std::vector<std::string> instanceNames;  // ids 100000 + index
    std::vector<std::string> globalNames;
    int32_t scriptBase = 0;  // index of the program's first script
};

// False with "line N: reason" in error.
bool Asm_Assemble(const std::string& text, AsmProgram* program, std::string* error);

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
