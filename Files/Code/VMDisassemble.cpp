/*
 * Turns bytecode into text in two forms, both built line by line in fixed buffers and sent to a
 * console. The debug form decodes one instruction at a time and returns the next offset, so a loop
 * can walk a buffer. The listing form makes two passes: the first marks branch targets, the second
 * prints labels and instructions, and both must step through the bytes alike or labels would land
 * on the wrong lines. Names are printed in the listing only where looking them up gives the same
 * id again; otherwise the id is written as a number. Bits that have no notation of their own are
 * mostly added as a trailing imm= field.
 */
#include "Files/Code/VMDisassemble.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code.h"
#include "Files/Code/Function.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMHandlers.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Code/VMStack.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/BuiltinVariable.h"

namespace {

// Fills with spaces up to column and stops early to leave room for the terminator. A line already
// past the column is left as it is.
void Pad(char* line, size_t column, size_t size) {
    size_t n = strlen(line);
    while (n < column && n + 1 < size) line[n++] = ' ';
    line[n] = '\0';
}

// Writes at the current end of line, found by strlen, so line must already be terminated. Text
// that does not fit is cut off, and a full line stays unchanged. The attribute lets the compiler
// check the arguments against the format.
void Append(char* line, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Append(char* line, size_t size, const char* format, ...) {
    size_t n = strlen(line);
    if (n + 1 >= size) return;
    va_list args;
    va_start(args, format);
    vsnprintf(line + n, size - n, format, args);
    va_end(args);
}

// Returns null for an instance number that has no keyword; the caller then prints the number
// itself.
const char* ScopeName(int32_t instance) {
    switch (instance) {
    case INSTANCE_SELF: return "self";
    case INSTANCE_OTHER: return "other";
    case INSTANCE_ALL: return "all";
    case INSTANCE_NOONE: return "noone";
    case INSTANCE_GLOBAL: return "global";
    case INSTANCE_BUILTIN: return "builtin";
    case INSTANCE_LOCAL: return "local";
    default: return nullptr;
    }
}

// A name the assembler reads back to the same id, else "#id".
void VariableText(char* out, size_t size, const char* codeName, int32_t instance, int32_t id) {
    const char* name = nullptr;
    if (id >= 0 && id < 100000) {
        name = BuiltinVariable_GetName(id);
        // Two ids could share a name, so the name is kept only if looking it up leads back to this
        // id.
        if (BuiltinVariable_Find(name) != id) name = nullptr;
    } else {
        // Ids from 100000 up, and negative ones, are resolved within the named code and instance.
        // The lookup reports failure by a fixed text, not by null, hence the comparison.
        name = VM_VariableNameInCode(codeName, instance, id);
        if (strcmp(name, "<unknown variable>") == 0) name = nullptr;
    }
    if (name) snprintf(out, size, "%s", name);
    else snprintf(out, size, "#%d", id);
}

// Picks a name by the range the id falls in, then accepts it only if Code_Function_Find maps it
// back to the same id. An id without such a name is written as "#id".
void FunctionText(char* out, size_t size, int32_t id) {
    const char* name = nullptr;
    if (id >= 0 && id < FUNCTION_ID_SCRIPT_BASE) {
        const BuiltinFunction* f = Function_Get(id);
        name = f ? f->name : nullptr;
    } else if (id == FUNCTION_ID_SCRIPT_EXECUTE_DIRECT) {
        name = "script_execute";
    } else if (id >= FUNCTION_ID_SCRIPT_BASE && id < FUNCTION_ID_EXTENSION_BASE && Script_Exists(id - FUNCTION_ID_SCRIPT_BASE)) {
        name = Script_GetName(id - FUNCTION_ID_SCRIPT_BASE);
    }
    int32_t found = -1;
    if (name && Code_Function_Find(name, &found) && found == id) snprintf(out, size, "%s", name);
    else snprintf(out, size, "#%d", id);
}

// Writes text as a quoted literal with escapes, so that quotes, backslashes and control characters
// cannot break the line. Bytes from 0x20 up, including those of UTF-8 sequences, are copied as
// they are apart from the quote and the backslash.
void QuotedText(char* out, size_t size, const char* text) {
    size_t n = 0;
    auto put = [&](char c) {
        // Keeps one byte free for the terminator; characters beyond that are dropped.
        if (n + 1 < size) out[n++] = c;
    };
    put('"');
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p == '"' || *p == '\\') {
            put('\\');
            put(static_cast<char>(*p));
        } else if (*p == '\n') {
            put('\\');
            put('n');
        } else if (*p < 0x20) {
            // Exactly enough for a backslash, an x, two digits and the terminator: a tab becomes
            // \x09.
            char hex[5];
            snprintf(hex, sizeof hex, "\\x%02x", *p);
            for (char* h = hex; *h; ++h) put(*h);
        } else {
            put(static_cast<char>(*p));
        }
    }
    put('"');
    out[n] = '\0';
}

// The listing's text for the variable operand of an access.
void VariableOperandText(char* line, size_t size, const char* codeName, uint32_t word, uint32_t op) {
    // The instance sits in the low 16 bits of the instruction word and counts only when the
    // operand has VAR_INSTANCE_IMMEDIATE; without that flag the scope is printed as "stack".
    int32_t instance = VM_IMMEDIATE16(word);
    char scope[32];
    if (!(op & VAR_INSTANCE_IMMEDIATE)) snprintf(scope, sizeof scope, "stack");
    else if (op & VAR_INSTANCE_ID) snprintf(scope, sizeof scope, "id(%d)", instance + VAR_INSTANCE_ID_BASE);
    else if (ScopeName(instance)) snprintf(scope, sizeof scope, "%s", ScopeName(instance));
    else snprintf(scope, sizeof scope, "%d", instance);
    char name[128];
    // With a stack scope the instance is not known from the code, so the name is looked up as if
    // it belonged to self.
    VariableText(name, sizeof name, codeName, (op & VAR_INSTANCE_IMMEDIATE) ? instance : INSTANCE_SELF, static_cast<int32_t>(op & VAR_ID_MASK));
    // "[]" marks an access that takes an index, and "!" marks the clear-configurable flag.
    Append(line, size, " %s.%s%s%s", scope, name, (op & VAR_NO_INDEX) ? "" : "[]", (op & VAR_CLEAR_CONFIGURABLE) ? "!" : "");
}

// Prints the parts of the low 16 bits that this kind of instruction gives a meaning, clears them
// from imm, and prints what remains as a number. No set bit is lost that way: a mode instruction
// with imm 0x0005 has mode 0 and ends in " imm=0x5".
void ModeText(char* line, size_t size, const VMInstructionInfo* info, uint32_t word) {
    uint32_t imm = word & 0xFFFF;
    // The mode is held in bits 8 to 11; the masks below clear these same bits.
    int mode = static_cast<int>((imm >> 8) & 0xF);
    switch (info->immediate) {
    case IMM_MODE:
        if (mode == VM_MODE_OBJECT) Append(line, size, " obj");
        else if (mode == VM_MODE_VALUE) Append(line, size, " val");
        else if (mode != 0) Append(line, size, " mode=%d", mode);
        if (info->slot == SLOT_SHR && (imm & 0x8000u)) Append(line, size, " unsigned");
        // A right shift has bit 15 printed as "unsigned", so its mask clears that bit too. For
        // other instructions bit 15 remains and shows up in the imm= field.
        imm &= info->slot == SLOT_SHR ? 0x70FFu : 0xF0FFu;
        break;
    case IMM_COMPARE:
        if (mode) Append(line, size, " %s", g_VMCompareNames[mode]);
        imm &= 0xF0FFu;
        break;
    case IMM_CONVERT:
        // The same two bits that DoConv tests to choose the boolean and number conversions.
        if (imm & 0x100u) Append(line, size, " bool");
        if (imm & 0x200u) Append(line, size, " number");
        imm &= ~0x300u;
        break;
    default: break;
    }
    if (imm) Append(line, size, " imm=0x%x", imm);
}

}  // namespace

int32_t VM_DisassembleInstruction(const VMBuffer* code, int32_t offset, tagIConsole* console) {
    // Still moves on by 4, so a caller looping on the returned offset cannot get stuck.
    if (!code || offset < 0 || offset + 4 > code->size) return offset + 4;
    const uint8_t* bytes = code->data + offset;
    uint32_t word = VM_Read<uint32_t>(bytes);
    uint8_t opcode = static_cast<uint8_t>(word >> 24);
    int32_t size = VM_InstructionSize(word);
    // The operand would run past the end of the buffer. Treating the instruction as a bare word
    // keeps both the byte dump and the operand decoding inside it.
    if (offset + size > code->size) size = 4;
    char line[512];
    snprintf(line, sizeof line, "%08x : ", offset);
    // Bytes are shown in memory order, not as one 32-bit number.
    for (int32_t i = 0; i < size; ++i) Append(line, sizeof line, "%02x", bytes[i]);
    Pad(line, 36, sizeof line);
    Append(line, sizeof line, "%s", VM_OpcodeName(opcode));
    int t1 = static_cast<int>(VM_TYPE1(word)), t2 = static_cast<int>(VM_TYPE2(word));
    // Opcodes with bit 0x20 are printed as branches and have no type suffix. Of the rest, those
    // with bit 0x80 show one type and the others two.
    if (!(opcode & 0x20)) {
        Append(line, sizeof line, "%s", VM_TypeSuffix(t1));
        if (!(opcode & 0x80)) Append(line, sizeof line, "%s", VM_TypeSuffix(t2));
    }
    Pad(line, 46, sizeof line);
    const uint8_t* operand = bytes + 4;
    if (opcode & 0x20) {
        // Branch offsets count 4-byte words from the branch itself: at offset 32 an offset of -3
        // gives 32 - 12 = 20, printed as 0x00000014.
        if (!VM_HAS_OPERAND(word)) Append(line, sizeof line, "0x%08x", offset + 4 * VM_BRANCH_OFFSET(word));
    } else if (VM_HAS_OPERAND(word) && size > 4) {
        switch (t1) {
        case VM_DOUBLE: Append(line, sizeof line, "%f", VM_Read<double>(operand)); break;
        case VM_FLOAT: Append(line, sizeof line, "%f", static_cast<double>(VM_Read<float>(operand))); break;
        case VM_INT: {
            int32_t v = VM_Read<int32_t>(operand);
            // For this opcode an int operand in the builtin range is looked up as a function id.
            // If there is no such function, the plain number is printed.
            const BuiltinFunction* f = opcode == 0xD9 && v >= 0 && v < FUNCTION_ID_SCRIPT_BASE ? Function_Get(v) : nullptr;
            if (f) Append(line, sizeof line, "%s", f->name);
            else Append(line, sizeof line, "%d", v);
            break;
        }
        case VM_LONG: Append(line, sizeof line, "%lld", static_cast<long long>(VM_Read<int64_t>(operand))); break;
        case VM_BOOL: Append(line, sizeof line, "%s", VM_Read<int32_t>(operand) ? "true" : "false"); break;
        case VM_VARIABLE: {
            uint32_t op = VM_Read<uint32_t>(operand);
            if (op & VAR_INSTANCE_IMMEDIATE) {
                int32_t instance = VM_IMMEDIATE16(word) + ((op & VAR_INSTANCE_ID) ? 100000 : 0);
                // The name is resolved through the context that is current when this runs, unlike
                // the listing, which uses the code's own name.
                Append(line, sizeof line, "$%s$", VM_VariableName(g_VMCurrentContext, instance, static_cast<int32_t>(op & VAR_ID_MASK)));
            } else {
                Append(line, sizeof line, "$unknown$");
            }
            break;
        }
        case VM_STRING: {
            const char* text = VM_StringText(VM_Read<int32_t>(operand));
            Append(line, sizeof line, "\"%s\"", text ? text : "");
            break;
        }
        case VM_DEBUG_STRING: Append(line, sizeof line, "\"\""); break;
        default: break;
        }
    } else if (t1 == VM_IMMEDIATE) {
        Append(line, sizeof line, "%d", VM_IMMEDIATE16(word));
    }
    // The line is passed as an argument and not as the format, so a percent sign from a string
    // operand is printed as it is.
    console->Output("%s\n", line);
    return offset + size;
}

void VM_DisassembleCode(const char* name, const VMBuffer* code, tagIConsole* console) {
    console->Output("%s\n", name ? name : "");
    // A null code leaves just the heading line.
    if (!code) return;
    for (int32_t offset = 0; offset + 4 <= code->size;) offset = VM_DisassembleInstruction(code, offset, console);
}

void VM_DisassembleListing(const CCode* code, bool script, tagIConsole* console) {
    const VMBuffer* buffer = code->bytecode;
    // Code without a buffer counts as empty, so both passes are skipped and only the directives
    // are printed.
    int32_t length = buffer ? buffer->size : 0;
    console->Output("%s %s\n", script ? ".script" : ".code", code->name ? code->name : "");
    if (code->localsCount > 0) {
        console->Output(".locals");
        for (int32_t i = 0; i < code->localsCount; ++i) {
            char name[128];
            // Local variable ids start at 100000, so local i is looked up as 100000 + i.
            const char* n = VM_VariableNameInCode(code->name, INSTANCE_LOCAL, 100000 + i);
            snprintf(name, sizeof name, "%s", n);
            // A local without a name still gets a placeholder, which keeps the names after it in
            // their positions.
            console->Output(" %s", strcmp(name, "<unknown variable>") == 0 ? "_" : name);
        }
        console->Output("\n");
    }
    if (code->startOffset) console->Output(".start %d\n", code->startOffset);
    // Labels at every branch target.
    std::vector<bool> target(static_cast<size_t>(length / 4 + 1), false);
    for (int32_t pc = 0; pc + 4 <= length;) {
        uint32_t word = VM_Read<uint32_t>(buffer->data + pc);
        const VMInstructionInfo* info = VM_InstructionInfo(static_cast<uint8_t>(word >> 24));
        // A break has the branch form but its low bits are no jump distance, so it must not create
        // a label.
        if (info && VM_IS_BRANCH_FORM(info->opcode) && info->slot != SLOT_BREAK) {
            int32_t t = pc + 4 * VM_BRANCH_OFFSET(word);
            // A target equal to length is allowed and uses the extra last element: 12 bytes of
            // code give 4 elements, with index 3 for the end.
            if (t >= 0 && t <= length && t % 4 == 0) target[static_cast<size_t>(t / 4)] = true;
        }
        int32_t size = info ? VM_InstructionSize(word) : 4;
        // An unknown opcode or an instruction running past the end advances by one word, exactly
        // as in the printing pass.
        pc += (pc + size <= length) ? size : 4;
    }
    for (int32_t pc = 0; pc + 4 <= length;) {
        if (target[static_cast<size_t>(pc / 4)]) console->Output("L%x:\n", pc);
        uint32_t word = VM_Read<uint32_t>(buffer->data + pc);
        uint8_t opcode = static_cast<uint8_t>(word >> 24);
        const VMInstructionInfo* info = VM_InstructionInfo(opcode);
        int32_t size = info ? VM_InstructionSize(word) : 4;
        // A break whose second type byte is not 0xFF is written as raw words, operand included, so
        // that its unusual bits are kept.
        bool oddBreak = info && info->slot == SLOT_BREAK && ((word >> 16) & 0xFF) != 0xFF;
        if (oddBreak && pc + size <= length) {
            console->Output("    .word");
            for (int32_t o = 0; o < size; o += 4) console->Output(" 0x%08x", VM_Read<uint32_t>(buffer->data + pc + o));
            console->Output("\n");
            pc += size;
            continue;
        }
        if (!info || pc + size > length) {
            // The word cannot be decoded as a whole instruction, so its value is written out and
            // decoding resumes at the next word.
            console->Output("    .word 0x%08x\n", word);
            pc += 4;
            continue;
        }
        char line[512];
        snprintf(line, sizeof line, "    %s", info->mnemonic);
        int t1 = static_cast<int>(VM_TYPE1(word)), t2 = static_cast<int>(VM_TYPE2(word));
        int suffixes = VM_SuffixCount(opcode);
        // Types without a suffix of their own are written by number.
        for (int i = 0; i < suffixes; ++i) {
            int t = i == 0 ? t1 : t2;
            // A type with an empty suffix text would otherwise vanish from the line, so its number
            // is written instead.
            if (VM_TypeSuffix(t)[0]) Append(line, sizeof line, "%s", VM_TypeSuffix(t));
            else Append(line, sizeof line, ".%d", t);
        }
        const uint8_t* operand = buffer->data + pc + 4;
        uint32_t imm = word & 0xFFFF;
        // From here to the end of the loop body this hides the label vector of the same name, so
        // label lookups have to come before it.
        int32_t target = pc + 4 * VM_BRANCH_OFFSET(word);
        switch (info->slot) {
        case SLOT_PUSH:
        case SLOT_PUSH_LOCAL:
        case SLOT_PUSH_GLOBAL:
        case SLOT_PUSH_BUILTIN:
        case SLOT_POP:
            if (info->slot == SLOT_POP && t1 == VM_IMMEDIATE) {
                // This form packs two signed bytes into the immediate, printed low byte first:
                // 0xFF02 becomes "2 -1".
                Append(line, sizeof line, " %d %d", static_cast<int8_t>(imm & 0xFF), static_cast<int8_t>(imm >> 8));
            } else if (t1 == VM_VARIABLE || info->slot == SLOT_POP || info->operand == OPERAND_VARIABLE) {
                if (VM_HAS_OPERAND(word)) {
                    VariableOperandText(line, sizeof line, code->name, word, VM_Read<uint32_t>(operand));
                } else {
                    // Without an operand there is no variable to name, so just the signed 16-bit
                    // immediate is shown.
                    Append(line, sizeof line, " %d", VM_IMMEDIATE16(word));
                }
            } else {
                switch (t1) {
                // 17 significant digits are enough to read any finite double back unchanged; 9 do
                // the same for the float below.
                case VM_DOUBLE: Append(line, sizeof line, " %.17g", VM_Read<double>(operand)); break;
                case VM_FLOAT: Append(line, sizeof line, " %.9g", static_cast<double>(VM_Read<float>(operand))); break;
                case VM_INT: Append(line, sizeof line, " %d", VM_Read<int32_t>(operand)); break;
                case VM_LONG: Append(line, sizeof line, " %lld", static_cast<long long>(VM_Read<int64_t>(operand))); break;
                case VM_BOOL: Append(line, sizeof line, " %s", VM_Read<int32_t>(operand) ? "true" : "false"); break;
                case VM_STRING: {
                    const char* text = VM_StringText(VM_Read<int32_t>(operand));
                    char quoted[400];
                    QuotedText(quoted, sizeof quoted, text ? text : "");
                    // A string index without text is written as "#index", which keeps it apart
                    // from an empty string, written as "".
                    if (text) Append(line, sizeof line, " %s", quoted);
                    else Append(line, sizeof line, " #%d", VM_Read<int32_t>(operand));
                    break;
                }
                case VM_DEBUG_STRING: Append(line, sizeof line, " #%d", VM_Read<int32_t>(operand)); break;
                case VM_IMMEDIATE: Append(line, sizeof line, " %d", VM_IMMEDIATE16(word)); break;
                default: break;
                }
                // An immediate type has already had these bits printed as its value; for the
                // others a nonzero rest is added here.
                if (t1 != VM_IMMEDIATE && imm) Append(line, sizeof line, " imm=0x%x", imm);
            }
            break;
        case SLOT_PUSH_IMMEDIATE: Append(line, sizeof line, " %d", VM_IMMEDIATE16(word)); break;
        case SLOT_DUP:
            if (imm) Append(line, sizeof line, " %u", imm);
            break;
        case SLOT_CALL:
            if (VM_HAS_OPERAND(word)) {
                char name[128];
                FunctionText(name, sizeof name, VM_Read<int32_t>(operand));
                Append(line, sizeof line, " %s", name);
            }
            // Printed even when zero, unlike the immediate of dup, which is left out then.
            Append(line, sizeof line, " %u", imm);
            break;
        case SLOT_BREAK: Append(line, sizeof line, " %d", VM_IMMEDIATE16(word)); break;
        case SLOT_BRANCH:
        case SLOT_BRANCH_TRUE:
        case SLOT_BRANCH_FALSE:
        case SLOT_PUSHENV:
        case SLOT_POPENV:
            // This byte value marks the popenv form that has no jump target, so "exit" is written
            // in place of a label.
            if (info->slot == SLOT_POPENV && ((word >> 16) & 0xFF) == 0xF0) {
                Append(line, sizeof line, " exit");
                if (word & 0xFFFF) Append(line, sizeof line, " imm=0x%x", word & 0xFFFF);
            } else if (target >= 0 && target <= length && target % 4 == 0) {
                // The same range and alignment test as in the first pass, so the label named here
                // was also marked there.
                Append(line, sizeof line, " L%x", target);
            } else {
                // A target outside the code can have no label, so the raw distance in words is
                // written.
                Append(line, sizeof line, " @%d", VM_BRANCH_OFFSET(word));
            }
            if (info->slot == SLOT_PUSHENV && (word & 0x800000u)) Append(line, sizeof line, " obj");
            break;
        case SLOT_RET:
        case SLOT_EXIT:
        case SLOT_POPZ:
            if (imm) Append(line, sizeof line, " imm=0x%x", imm);
            break;
        default: ModeText(line, sizeof line, info, word); break;
        }
        console->Output("%s\n", line);
        pc += size;
    }
    // The loop ends before reaching offset length, so a label for a branch to the very end is
    // printed here.
    if (length / 4 < static_cast<int32_t>(target.size()) && target[static_cast<size_t>(length / 4)]) console->Output("L%x:\n", length);
}
