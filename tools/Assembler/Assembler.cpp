/*
 * Translates assembler text into bytecode records and turns those into code the interpreter can
 * run. The text is read twice: first to number its scripts, then line by line to append words to
 * the newest code record. References to labels are filled in at the end, when all positions are
 * known. The first error stops the run and comes back with its line number. AsmModule then builds
 * a runnable code from each record and installs itself as the source of strings and variable names
 * for the VM. Script ids count on the size of the script table at assembly time, so no scripts may
 * be added in between.
 */
#include "tools/Assembler/Assembler.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "Files/Code/Code.h"
#include "Files/Code/ErrStreamConsole.h"
#include "Files/Code/Function.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMDisassemble.h"
#include "Files/Code/VMHandlers.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Platform/MemoryManager.h"
#include "tools/Assembler/NearestName.h"
#include "tools/Assembler/TextEscape.h"

namespace {

// A use of a label that is filled in after the last line, because the label may stand further
// down. The code is kept as an index, since the vector of codes can move while it grows.
// wordOffset is the byte position of the instruction word in that code.
struct Fixup {
    size_t code;
    size_t wordOffset;
    std::string label;
    int line;
    bool byteOffset = false;  // the operand takes the label's byte offset (push.i &label)
};

// Empty parts are kept: "a..b" gives three parts and an empty text gives one. Run relies on this,
// because blank lines have to count for the line numbers to be right.
std::vector<std::string> Split(const std::string& s, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(separator, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// Whitespace-separated tokens; a quoted string is one token; ';' starts a comment.
bool Tokenize(const std::string& line, std::vector<std::string>* tokens, std::string* error) {
    // The loop moves i past a whole token at a time. Tokens are never empty, so callers may look
    // at the first and last character without a check.
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == ';') {
            break;
        } else if (c == '"') {
            // The token keeps its quotes and backslashes for Unquote to deal with. A backslash
            // skips the character after it, so \" does not end the string and a ';' inside the
            // quotes is no comment.
            size_t j = i + 1;
            while (j < line.size() && line[j] != '"') j += (line[j] == '\\') ? 2 : 1;
            // Also catches a backslash as the last character, which moves j one past the end of
            // the line.
            if (j >= line.size()) {
                *error = "unterminated string";
                return false;
            }
            tokens->push_back(line.substr(i, j - i + 1));
            i = j + 1;
        } else {
            // A bare word ends at white space or ';' but not at a quote, so a"b is one token.
            size_t j = i;
            while (j < line.size() && !isspace(static_cast<unsigned char>(line[j])) && line[j] != ';') ++j;
            tokens->push_back(line.substr(i, j - i));
            i = j;
        }
    }
    return true;
}

// A quoted token's text, its escapes read (TextEscape.h); false with the
// reason in error for a token that is no quoted text or holds a bad escape.
bool Unquote(const std::string& token, std::string* out, std::string* error) {
    // The length check refuses a lone quote, which would otherwise pass as both the opening and
    // the closing one.
    if (token.size() < 2 || token.front() != '"' || token.back() != '"') {
        *error = "bad string " + token;
        return false;
    }
    const std::string body = token.substr(1, token.size() - 2);
    out->clear();
    for (size_t i = 0; i < body.size();) {
        const char c = body[i++];
        if (c != '\\') {
            out->push_back(c);
            continue;
        }
        // At this point i stands just past the backslash, on the character that selects the
        // escape.
        if (!TextEscape_Read(body, i, *out, *error)) return false;
    }
    return true;
}

// Base 0 lets the prefix decide: 0x10 is 16 and 010 is octal 8. The whole text has to be a number,
// and one that does not fit in 64 signed bits is refused. On failure the output is left unchanged.
bool ParseInt64(const std::string& s, int64_t* out) {
    if (s.empty()) return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would be
    // taken for an error.
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(s.c_str(), &end, 0);
    if (*end || errno) return false;
    *out = v;
    return true;
}

// The position in the list is the type code itself: "i" is 2 and "s" is 6. Codes 8 to 14 are
// written as plain numbers, and "e" is 15.
bool ParseType(const std::string& s, int* type) {
    static const char* const names[16] = {"d", "f", "i", "l", "b", "v", "s", "ds", "8", "9", "10", "11", "12", "13", "14", "e"};
    for (int t = 0; t < 16; ++t)
        if (s == names[t]) {
            *type = t;
            return true;
        }
    return false;
}

// Holds the state of a single run. Labels, script numbers and the error message pile up in its
// fields, so each text needs a new object.
class Assembler {
public:
    Assembler(AsmProgram* program, const AsmNames& names) : m_program(program), m_names(names) {}

    // Stops at the first error. Whatever was assembled up to that point stays in the program, so
    // its contents count only after a true result.
    bool Run(const std::string& text, std::string* error) {
        // Read before anything is numbered, because Function adds it to each script's place in the
        // text.
        m_program->scriptBase = Script_Count();
        std::vector<std::string> lines = Split(text, '\n');
        // Script names first: calls may come before the script they name.
        int scripts = 0;
        // Errors are ignored in this pass, since the pass below tokenizes the same lines again and
        // reports them with their number. When two scripts share a name, the later one takes the
        // name, though both use up a number.
        for (const std::string& raw : lines) {
            std::vector<std::string> t;
            std::string ignored;
            if (Tokenize(raw, &t, &ignored) && t.size() >= 2 && t[0] == ".script") m_scriptIds[t[1]] = scripts++;
        }
        for (size_t n = 0; n < lines.size(); ++n) {
            m_line = static_cast<int>(n + 1);
            if (!Line(lines[n])) return Report(error);
        }
        // Labels are looked up in the code that uses them, so two codes may each have a label of
        // the same name. m_line is set back to the line of the use, so an unknown label is
        // reported there.
        for (const Fixup& f : m_fixups) {
            m_line = f.line;
            auto it = m_labels[f.code].find(f.label);
            if (it == m_labels[f.code].end()) {
                m_error = "unknown label " + f.label;
                return Report(error);
            }
            std::vector<uint8_t>& bytes = m_program->codes[f.code].bytes;
            // This form stores the label's absolute byte position in the operand after the
            // instruction word, hence the + 4. It is not relative and not counted in words.
            if (f.byteOffset) {
                memcpy(&bytes[f.wordOffset + 4], &it->second, 4);
                continue;
            }
            // The distance is counted in 4-byte words from the branch itself. A branch at byte 20
            // to a label at byte 8 gives (8 - 20) / 4 = -3. The division is exact because
            // instructions and operands come in multiples of four bytes.
            int32_t words = (it->second - static_cast<int32_t>(f.wordOffset)) / 4;
            uint32_t word;
            memcpy(&word, &bytes[f.wordOffset], 4);
            // The upper nine bits hold the opcode and the "obj" flag and have to survive. The
            // distance takes the lower 23 bits, so -3 is stored as 0x7FFFFD.
            word = (word & 0xFF800000u) | (static_cast<uint32_t>(words) & 0x7FFFFFu);
            memcpy(&bytes[f.wordOffset], &word, 4);
        }
        return true;
    }

private:
    bool Report(std::string* error) {
        *error = "line " + std::to_string(m_line) + ": " + m_error;
        return false;
    }
    // Returns false so that a caller can store the message and leave in one statement. Report adds
    // the line number later.
    bool Fail(const std::string& message) {
        m_error = message;
        return false;
    }
    // The pointer is good until the next code record is added, because the vector may then move.
    // It is null before the first record. Line checks for that once, and the emitting methods rely
    // on the check.
    AsmCode* Current() { return m_program->codes.empty() ? nullptr : &m_program->codes.back(); }

    // Copies the word in the byte order of the machine that runs the assembler.
    void Emit32(uint32_t v) {
        uint8_t b[4];
        memcpy(b, &v, 4);
        Current()->bytes.insert(Current()->bytes.end(), b, b + 4);
    }
    void EmitBytes(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        Current()->bytes.insert(Current()->bytes.end(), b, b + n);
    }

    // Handles one line: a directive, a label or an instruction. Blank lines and pure comments give
    // no tokens and are accepted.
    bool Line(const std::string& raw) {
        std::vector<std::string> t;
        if (!Tokenize(raw, &t, &m_error)) return false;
        if (t.empty()) return true;
        if (t[0] == ".script" || t[0] == ".code") {
            if (t.size() < 2) return Fail("a code record needs a name");
            AsmCode code;
            code.name = t[1];
            code.script = t[0] == ".script";
            m_program->codes.push_back(code);
            // Keeps m_labels parallel to the program's codes, so that one index serves both.
            m_labels.emplace_back();
            return true;
        }
        if (!Current()) return Fail("instructions before any .script or .code");
        if (t[0] == ".locals") {
            // "_" reserves a cell without a name. The empty text keeps the later names at their
            // right positions: in ".locals a _ b", b is cell 2.
            for (size_t i = 1; i < t.size(); ++i) Current()->locals.push_back(t[i] == "_" ? std::string() : t[i]);
            return true;
        }
        if (t[0] == ".start") {
            int64_t v;
            if (t.size() < 2 || !ParseInt64(t[1], &v)) return Fail(".start needs a number");
            Current()->startOffset = static_cast<int32_t>(v);
            Current()->startLine = m_line;
            return true;
        }
        if (t[0] == ".word") {
            for (size_t i = 1; i < t.size(); ++i) {
                int64_t v;
                // A value is cut to its lower 32 bits, so -1 gives 0xFFFFFFFF. These words get no
                // entry in the line table.
                if (!ParseInt64(t[i], &v)) return Fail("bad word " + t[i]);
                Emit32(static_cast<uint32_t>(v));
            }
            return true;
        }
        // A label has to be alone on its line. It stands for the current end of the code, which is
        // where the next instruction will begin.
        if (t[0].back() == ':' && t.size() == 1) {
            std::string label = t[0].substr(0, t[0].size() - 1);
            if (!m_labels.back().emplace(label, static_cast<int32_t>(Current()->bytes.size())).second)
                return Fail("label " + label + " defined twice");
            return true;
        }
        return Instruction(t);
    }

    // Finds the table row for a written mnemonic and reads its type suffixes. "conv.s.v" fits a
    // row named conv with two suffixes and gives types 6 and 5. Returns null with the reason in
    // why when no row fits.
    const VMInstructionInfo* Match(const std::string& mnemonic, int* t1, int* t2, std::string* why) {
        std::vector<std::string> parts = Split(mnemonic, '.');
        const VMInstructionInfo* fallback = nullptr;
        for (int k = 0; k < g_VMInstructionCount; ++k) {
            const VMInstructionInfo& info = g_VMInstructions[k];
            std::vector<std::string> m = Split(info.mnemonic, '.');
            int suffixes = VM_SuffixCount(info.opcode);
            // Comparing the number of parts first makes the indexing of parts below safe.
            if (parts.size() != m.size() + static_cast<size_t>(suffixes)) continue;
            bool same = true;
            for (size_t i = 0; i < m.size(); ++i) same = same && parts[i] == m[i];
            if (!same) continue;
            int a = 0, b = 0;
            if (suffixes >= 1 && !ParseType(parts[m.size()], &a)) continue;
            if (suffixes >= 2 && !ParseType(parts[m.size() + 1], &b)) continue;
            if (suffixes >= 1 && !(info.firstTypes & (1u << a))) {
                // The mnemonic is right but the row does not take this first type. The search goes
                // on, as another row of the same name may take it. If none does, the row kept here
                // lets the error speak of the type and not of an unknown instruction.
                fallback = &info;
                continue;
            }
            *t1 = a;
            *t2 = b;
            return &info;
        }
        *why = fallback ? "type not taken by " + std::string(fallback->mnemonic) : "unknown instruction " + mnemonic;
        return nullptr;
    }

    // The id is 100000 plus the name's position, so after ".locals a b" the name b is 100001. A
    // name not seen before is appended. For locals this gives the code one more cell. Since names
    // are only added at the end, ids handed out earlier stay valid.
    int32_t NameId(std::vector<std::string>& table, const std::string& name) {
        for (size_t i = 0; i < table.size(); ++i)
            if (table[i] == name) return 100000 + static_cast<int32_t>(i);
        table.push_back(name);
        return 100000 + static_cast<int32_t>(table.size() - 1);
    }

    // scope.name[]! -> the operand word and the immediate. An instance id
    // beyond what the immediate holds comes back in *stackId: the
    // instruction then takes its instance from the stack.
    bool Variable(const std::string& text, int slot, uint32_t* op, int32_t* imm, std::optional<int32_t>* stackId) {
        stackId->reset();
        std::string s = text;
        uint32_t flags = VAR_NO_INDEX | VAR_INSTANCE_IMMEDIATE;
        // The '!' is taken off before the brackets are looked for, so the two are written in the
        // order "self.hp[]!".
        if (!s.empty() && s.back() == '!') {
            flags |= VAR_CLEAR_CONFIGURABLE;
            s.pop_back();
        }
        if (s.size() > 2 && s.compare(s.size() - 2, 2, "[]") == 0) {
            // Brackets mean that an index is taken from the stack, so the flag for "no index"
            // goes.
            flags &= ~VAR_NO_INDEX;
            s.resize(s.size() - 2);
        }
        size_t dot = s.find('.');
        if (dot == std::string::npos) return Fail("a variable is scope.name: " + text);
        std::string scope = s.substr(0, dot), name = s.substr(dot + 1);
        static const std::map<std::string, int32_t> scopes = {
            {"self", INSTANCE_SELF}, {"other", INSTANCE_OTHER}, {"all", INSTANCE_ALL}, {"noone", INSTANCE_NOONE},
            {"global", INSTANCE_GLOBAL}, {"builtin", INSTANCE_BUILTIN}, {"local", INSTANCE_LOCAL}};
        int64_t number = 0;
        // The scope that decides where the name lives: an instance's own
        // variables for ids and the stack, whatever their number.
        int32_t kind = INSTANCE_SELF;
        if (scope == "stack") {
            // The instance comes from the stack at run time, so the flag that announces it in the
            // immediate has to go.
            flags &= ~VAR_INSTANCE_IMMEDIATE;
            *imm = 0;
        } else if (scope.rfind("id(", 0) == 0 && scope.back() == ')') {
            // "id(" and ")" make four characters. For "id(100005)" the text from position 3 with
            // length 10 - 4 = 6 is "100005".
            if (!ParseInt64(scope.substr(3, scope.size() - 4), &number) || number < INT32_MIN || number > INT32_MAX)
                return Fail("bad instance id " + scope);
            // The immediate holds the id's distance from the first id, in
            // 16 bits; an id further off is pushed, as code does with an id
            // held in a variable.
            const int64_t distance = number - VAR_INSTANCE_ID_BASE;
            // The distance has to fit 16 signed bits, from -32768 to 32767. Beyond that the id
            // goes back through stackId, and Instruction emits a push of it ahead of the access.
            if (distance >= INT16_MIN && distance <= INT16_MAX) {
                flags |= VAR_INSTANCE_ID;
                *imm = static_cast<int32_t>(distance);
            } else {
                flags &= ~VAR_INSTANCE_IMMEDIATE;
                *imm = 0;
                *stackId = static_cast<int32_t>(number);
            }
        } else if (scopes.count(scope)) {
            *imm = kind = scopes.at(scope);
        } else if (ParseInt64(scope, &number)) {
            *imm = kind = static_cast<int32_t>(number);
        } else if (m_names.objects.count(scope)) {
            *imm = kind = m_names.objects.at(scope);
        } else {
            // Offers all three kinds of scope name, so a misspelt object is matched against
            // keywords and objects alike.
            NearestName nearest(scope);
            nearest.Offer("stack");
            for (const auto& known : scopes) nearest.Offer(known.first);
            for (const auto& object : m_names.objects) nearest.Offer(object.first);
            return Fail("unknown scope " + scope + " (the nearest is " + nearest.Name() + ")");
        }
        int32_t id;
        // "#5" gives the id as a number and skips the name tables, so no name is added.
        if (name.size() > 1 && name[0] == '#') {
            if (!ParseInt64(name.substr(1), &number)) return Fail("bad variable id " + name);
            id = static_cast<int32_t>(number);
        } else if (BuiltinVariable_Find(name.c_str()) >= 0) {
            // Builtin names are tried before the tables, so a builtin's name means the builtin in
            // whichever scope it is written.
            id = BuiltinVariable_Find(name.c_str());
        } else if (slot == SLOT_PUSH_LOCAL || kind == INSTANCE_LOCAL) {
            // Locals are numbered for each code, while global and instance names are shared by the
            // whole program. The same name can therefore have different ids in different scopes.
            id = NameId(Current()->locals, name);
        } else if (slot == SLOT_PUSH_GLOBAL || kind == INSTANCE_GLOBAL) {
            id = NameId(m_program->globalNames, name);
        } else {
            id = NameId(m_program->instanceNames, name);
        }
        *op = flags | (static_cast<uint32_t>(id) & VAR_ID_MASK);
        return true;
    }

    // Tries a literal "#N" first, then the scripts of this text, then the functions the runner
    // knows. A script therefore hides a runner function of the same name.
    bool Function(const std::string& name, int32_t* id) {
        int64_t number;
        if (name.size() > 1 && name[0] == '#' && ParseInt64(name.substr(1), &number)) {
            *id = static_cast<int32_t>(number);
            return true;
        }
        auto it = m_scriptIds.find(name);
        if (it != m_scriptIds.end()) {
            *id = FUNCTION_ID_SCRIPT_BASE + m_program->scriptBase + it->second;
            return true;
        }
        if (Code_Function_Find(name.c_str(), id)) return true;
        return Fail("unknown function " + name);
    }

    bool Instruction(const std::vector<std::string>& t) {
        int t1 = 0, t2 = 0;
        std::string why;
        const VMInstructionInfo* info = Match(t[0], &t1, &t2, &why);
        if (!info) return Fail(why);
        // The word has the opcode in its top byte, the first type in bits 16 to 19, the second in
        // bits 20 to 23 and an immediate in the low 16. For push.s that is 0xC0 and 6, giving
        // 0xC0060000.
        uint32_t word = static_cast<uint32_t>(info->opcode) << 24;
        // Branch forms use the lower 23 bits for their distance, so type bits would land inside
        // it.
        if (!VM_IS_BRANCH_FORM(info->opcode)) word |= static_cast<uint32_t>(t1) << 16 | static_cast<uint32_t>(t2) << 20;
        std::vector<std::string> args(t.begin() + 1, t.end());
        // Trailing keywords common to all forms.
        uint32_t extra = 0;
        std::vector<std::string> rest;
        for (const std::string& a : args) {
            int64_t v;
            // The value is or-ed into the finished word at the end, so it adds bits to an
            // immediate set on the way and clears none. An "imm=" without a valid number stays
            // among the ordinary arguments.
            if (a.rfind("imm=", 0) == 0 && ParseInt64(a.substr(4), &v)) extra |= static_cast<uint32_t>(v) & 0xFFFF;
            else rest.push_back(a);
        }
        auto number = [&](size_t i, int64_t* v) {
            if (i >= rest.size() || !ParseInt64(rest[i], v)) return Fail(std::string(info->mnemonic) + " needs a number");
            return true;
        };
        std::vector<uint8_t> operand;
        // Remembers where the word will go before anything is emitted. The line table and the
        // label patching both need this position.
        size_t wordAt = Current()->bytes.size();
        std::string label;
        int64_t v = 0;
        auto imm16 = [&](int64_t value) { word = (word & 0xFFFF0000u) | (static_cast<uint32_t>(value) & 0xFFFFu); };
        switch (info->slot) {
        case SLOT_PUSH:
        case SLOT_PUSH_LOCAL:
        case SLOT_PUSH_GLOBAL:
        case SLOT_PUSH_BUILTIN:
        case SLOT_POP:
            if (info->slot == SLOT_POP && t1 == VM_IMMEDIATE) {
                int64_t k = 0, shift = 0;
                // Two byte-sized numbers share the immediate, the first in the low byte and the
                // optional second above it. "1 2" gives 0x0201.
                if (!number(0, &k)) return false;
                if (rest.size() > 1 && !number(1, &shift)) return false;
                imm16((k & 0xFF) | ((shift & 0xFF) << 8));
            } else if (info->operand == OPERAND_VARIABLE || (info->slot == SLOT_PUSH && t1 == VM_VARIABLE && info->operand != OPERAND_NONE)) {
                uint32_t op;
                int32_t imm;
                std::optional<int32_t> stackId;
                // Variable has already stored its own message if it failed. An empty m_error
                // therefore means that the operand was missing altogether.
                if (rest.empty() || !Variable(rest[0], info->slot, &op, &imm, &stackId)) return m_error.empty() ? Fail("a variable is missing") : false;
                if (stackId) {
                    if (!PushInstanceId(*info, t1, t2, op, *stackId)) return false;
                    // The push of the id has been emitted in front, so the access itself now
                    // starts further on.
                    wordAt = Current()->bytes.size();
                }
                imm16(imm);
                operand.resize(4);
                memcpy(operand.data(), &op, 4);
            } else if (info->operand == OPERAND_NONE) {
                if (rest.empty()) {
                    if (info->slot != SLOT_POP && info->opcode != 0x80) return Fail("a number is missing");
                } else {
                    if (!number(0, &v)) return false;
                    imm16(v);
                }
            } else if (t1 == VM_INT && !rest.empty() && rest[0].size() > 1 && rest[0][0] == '&') {
                // A label's byte offset, as try statements give their handlers.
                operand.assign(4, 0);
                // Four zero bytes hold the operand's place until Run knows the label's position.
                // The current size of the code is where the instruction word is about to go.
                m_fixups.push_back({m_program->codes.size() - 1, Current()->bytes.size(), rest[0].substr(1), m_line, true});
            } else {
                if (rest.empty()) return Fail("push needs a value");
                // Constant gets the word as well as the operand, because a value of the immediate
                // type is stored in the word itself.
                if (!Constant(t1, rest[0], &word, &operand)) return false;
            }
            break;
        case SLOT_PUSH_IMMEDIATE:
            if (!number(0, &v)) return false;
            imm16(v);
            break;
        case SLOT_BREAK:
            // Break words carry the type byte 0xFF: no operand follows them.
            word |= 0x00FF0000u;
            [[fallthrough]];
        case SLOT_DUP:
            if (!rest.empty()) {
                // The number may be left out, in which case the immediate stays 0.
                if (!number(0, &v)) return false;
                imm16(v);
            }
            break;
        case SLOT_CALL: {
            size_t next = 0;
            // With a function operand the argument count is the second argument. Without one it is
            // the first.
            if (info->operand == OPERAND_FUNCTION) {
                int32_t id;
                if (rest.empty() || !Function(rest[0], &id)) return m_error.empty() ? Fail("call needs a function") : false;
                operand.resize(4);
                memcpy(operand.data(), &id, 4);
                next = 1;
            }
            if (!number(next, &v)) return false;
            imm16(v);
            break;
        }
        case SLOT_BRANCH:
        case SLOT_BRANCH_TRUE:
        case SLOT_BRANCH_FALSE:
        case SLOT_PUSHENV:
        case SLOT_POPENV:
            for (const std::string& a : rest) {
                // The "obj" bit lies just above the 23 bits of the distance, so neither an @ value
                // nor a later label patch disturbs it.
                if (a == "obj") word |= 0x800000u;
                else if (a == "exit") word |= 0xF00000u;
                else if (a[0] == '@' && ParseInt64(a.substr(1), &v)) word = (word & 0xFF800000u) | (static_cast<uint32_t>(v) & 0x7FFFFFu);
                else label = a;
            }
            break;
        case SLOT_RET:
        case SLOT_EXIT:
        case SLOT_POPZ:
            break;
        default:
            for (const std::string& a : rest) {
                if (a == "obj") word |= VM_MODE_OBJECT << 8;
                else if (a == "val") word |= VM_MODE_VALUE << 8;
                else if (a.rfind("mode=", 0) == 0 && ParseInt64(a.substr(5), &v)) word |= (static_cast<uint32_t>(v) & 0xF) << 8;
                else if (a == "unsigned") word |= 0x8000u;
                else if (a == "bool") word |= 0x100u;
                else if (a == "number") word |= 0x200u;
                else {
                    int kind = -1;
                    // Starts at 1, so entry 0 of the names is not accepted as a comparison. The
                    // number found goes into the word from bit 8 upwards.
                    for (int k = 1; k < 16; ++k)
                        if (a == g_VMCompareNames[k]) kind = k;
                    if (kind < 0) return Fail("unknown keyword " + a);
                    word |= static_cast<uint32_t>(kind) << 8;
                }
            }
            break;
        }
        word |= extra;
        // Ties the instruction's byte position to its source line. The operand needs no entry of
        // its own.
        Current()->lines.push_back({static_cast<int32_t>(wordAt), m_line});
        Emit32(word);
        if (!operand.empty()) EmitBytes(operand.data(), operand.size());
        // Registered with wordAt and not the current size, because the distance is counted from
        // the instruction word and patched into it.
        if (!label.empty()) m_fixups.push_back({m_program->codes.size() - 1, wordAt, label, m_line});
        return true;
    }

    // An instruction of the table with its operand, recorded at the current line.
    bool EmitPlain(const char* mnemonic, uint32_t imm, const void* operand, size_t operandSize) {
        int t1 = 0, t2 = 0;
        std::string why;
        const VMInstructionInfo* info = Match(mnemonic, &t1, &t2, &why);
        if (!info) return Fail(why);
        Current()->lines.push_back({static_cast<int32_t>(Current()->bytes.size()), m_line});
        Emit32(static_cast<uint32_t>(info->opcode) << 24 | static_cast<uint32_t>(t1) << 16 |
               static_cast<uint32_t>(t2) << 20 | (imm & 0xFFFFu));
        if (operandSize) EmitBytes(operand, operandSize);
        return true;
    }

    // The instance id of an access whose instance comes from the stack:
    // pushed, then moved below what the access pops before it (its index,
    // and the value of a pop that takes the value first).
    bool PushInstanceId(const VMInstructionInfo& info, int t1, int t2, uint32_t op, int32_t id) {
        // Counts the 4-byte stack cells that the access pops before the instance. An index takes
        // one cell. A pop of first type int also has its value on top, so a 16-byte entry together
        // with an index makes 4 + 1 = 5.
        int32_t above = (op & VAR_NO_INDEX) ? 0 : 1;
        if (info.slot == SLOT_POP && t1 == VM_INT) above += VM_StackEntrySize(t2) / 4;
        else if (info.slot != SLOT_PUSH && info.slot != SLOT_POP)
            return Fail("id(" + std::to_string(id) + ") does not fit the instance field of " + info.mnemonic + " (ids " +
                        std::to_string(VAR_INSTANCE_ID_BASE + INT16_MIN) + " to " +
                        std::to_string(VAR_INSTANCE_ID_BASE + INT16_MAX) + "), and it takes none from the stack");
        // The id is pushed on top first. When nothing lies above its proper place, this push is
        // enough, and otherwise the pop.e.i moves it down by the counted cells.
        if (!EmitPlain("push.i", 0, &id, 4)) return false;
        return above == 0 || EmitPlain("pop.e.i", static_cast<uint32_t>(above), nullptr, 0);
    }

    // A number, or a name the text's names give one.
    bool Number(const std::string& text, int64_t* out) const {
        // Numbers are tried first, so a resource whose name reads as a number cannot be reached by
        // that name.
        if (ParseInt64(text, out)) return true;
        const auto named = m_names.constants.find(text);
        if (named == m_names.constants.end()) return false;
        *out = named->second;
        return true;
    }

    // The refusal of an operand that is no number ("bad number 1x"); a word
    // that reads as a name, where the text's names could have stood, is
    // told as the name it is, with the nearest of those names.
    bool NotANumber(const char* what, const std::string& text) {
        // Only a word that starts with a letter or underscore can have been meant as a name. "1x"
        // stays a bad number, as does any word when the caller supplied no names.
        const bool name = std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_';
        if (!name || (m_names.constants.empty() && m_names.shared.empty()))
            return Fail(std::string("bad ") + what + " " + text);
        // A name shared by two resources is reported as such, since offering a nearest name would
        // hide the real reason.
        if (m_names.shared.count(text))
            return Fail(text + " names two resources, so it stands for neither: give the index");
        NearestName nearest(text);
        for (const auto& constant : m_names.constants) nearest.Offer(constant.first);
        return Fail(text + " is no number and no resource" +
                    (nearest.Name().empty() ? std::string() : " (the nearest is " + nearest.Name() + ")"));
    }

    // Encodes the value of a push according to its type. Most types fill the operand, but the
    // immediate type changes the instruction word and leaves the operand empty.
    bool Constant(int type, const std::string& text, uint32_t* word, std::vector<uint8_t>* operand) {
        int64_t v = 0;
        switch (type) {
        case VM_DOUBLE: {
            char* end = nullptr;
            double d = strtod(text.c_str(), &end);
            // Text left over after the number means that it was not one, so the names get their
            // turn. strtod itself accepts words such as inf and nan, so those are not looked up.
            if (*end && Number(text, &v)) d = double(v);
            else if (*end) return NotANumber("double", text);
            operand->resize(8);
            memcpy(operand->data(), &d, 8);
            return true;
        }
        case VM_FLOAT: {
            char* end = nullptr;
            float f = strtof(text.c_str(), &end);
            // Floats take numbers only. Names of resources are not tried for them.
            if (*end) return Fail("bad float " + text);
            operand->resize(4);
            memcpy(operand->data(), &f, 4);
            return true;
        }
        case VM_INT:
        case VM_BOOL: {
            if (type == VM_BOOL && (text == "true" || text == "false")) v = text == "true";
            else if (!Number(text, &v)) return NotANumber("number", text);
            // Only the lower 32 bits are kept, so 0xFFFFFFFF and -1 are stored alike.
            int32_t i = static_cast<int32_t>(v);
            operand->resize(4);
            memcpy(operand->data(), &i, 4);
            return true;
        }
        case VM_LONG:
            if (!Number(text, &v)) return NotANumber("number", text);
            operand->resize(8);
            memcpy(operand->data(), &v, 8);
            return true;
        case VM_IMMEDIATE:
            if (!Number(text, &v)) return NotANumber("number", text);
            *word = (*word & 0xFFFF0000u) | (static_cast<uint32_t>(v) & 0xFFFFu);
            return true;
        case VM_STRING:
        case VM_DEBUG_STRING: {
            int32_t index;
            std::string s;
            // "#3" refers to string 3 directly. This is the one form that debug strings accept,
            // while plain strings may also be quoted.
            if (text[0] == '#' && ParseInt64(text.substr(1), &v)) {
                index = static_cast<int32_t>(v);
            } else if (type == VM_STRING && text[0] == '"') {
                std::string why;
                if (!Unquote(text, &s, &why)) return Fail(why);
                index = -1;
                // Equal texts share one entry, so pushing the same string twice gives the same
                // index. Escapes are read first, so "\x41" and "A" count as equal.
                for (size_t i = 0; i < m_program->strings.size(); ++i)
                    if (m_program->strings[i] == s) index = static_cast<int32_t>(i);
                if (index < 0) {
                    m_program->strings.push_back(s);
                    index = static_cast<int32_t>(m_program->strings.size() - 1);
                }
            } else {
                return Fail("bad string " + text);
            }
            operand->resize(4);
            memcpy(operand->data(), &index, 4);
            return true;
        }
        default: return Fail("push of the type " + std::to_string(type));
        }
    }

    AsmProgram* m_program;
    // A reference and not a copy, so the names have to live until Run returns.
    const AsmNames& m_names;
    int m_line = 0;
    // Empty until something fails. Instruction depends on that to tell a missing operand from one
    // that was refused.
    std::string m_error;
    std::map<std::string, int> m_scriptIds;
    // One map for each code, in the order of the program's codes, from label to byte position.
    std::vector<std::map<std::string, int32_t>> m_labels;
    std::vector<Fixup> m_fixups;
};

// The module that answers the VM's questions. The callbacks below are plain functions with no
// argument for a module, so they find it here.
const AsmModule* s_active = nullptr;

int32_t StringCount() { return s_active ? static_cast<int32_t>(s_active->Program().strings.size()) : 0; }
// The text belongs to the module's program and is gone once the module is deleted. An index out of
// range gives null.
const char* StringText(int32_t index) {
    if (!s_active || index < 0 || index >= StringCount()) return nullptr;
    return s_active->Program().strings[static_cast<size_t>(index)].c_str();
}

// Undoes the numbering of NameId. Ids outside the table and cells reserved with "_" give null.
const char* Name(const std::vector<std::string>& table, int32_t id) {
    int32_t i = id - 100000;
    if (i < 0 || i >= static_cast<int32_t>(table.size()) || table[static_cast<size_t>(i)].empty()) return nullptr;
    return table[static_cast<size_t>(i)].c_str();
}

const char* VariableNamer(const char* codeName, int32_t kind, int32_t id) {
    if (!s_active) return nullptr;
    const AsmProgram& p = s_active->Program();
    if (kind == INSTANCE_LOCAL || kind == INSTANCE_OUTWARD) {
        // With a code name, the first code of that name decides, even if the cell has no name
        // there. Without one, the search goes on to the first code that has a name for the cell,
        // which may be a different code from the one meant.
        for (const AsmCode& code : p.codes)
            if (!codeName || code.name == codeName) {
                const char* n = Name(code.locals, id);
                if (n || codeName) return n;
            }
        return nullptr;
    }
    if (kind == INSTANCE_GLOBAL) return Name(p.globalNames, id);
    // Whatever is neither local nor global is looked up as an instance variable, the same fallback
    // that the assembler uses when it hands out ids.
    return Name(p.instanceNames, id);
}

}  // namespace

bool Asm_Assemble(const std::string& text, AsmProgram* program, std::string* error) {
    // The empty names live until the call returns, which is as long as the assembler refers to
    // them.
    return Asm_Assemble(text, AsmNames{}, program, error);
}

bool Asm_Assemble(const std::string& text, const AsmNames& names, AsmProgram* program, std::string* error) {
    *program = AsmProgram{};
    Assembler assembler(program, names);
    return assembler.Run(text, error);
}

// Works from the module's own copy of the program, because each code's name points into the
// strings stored there. That copy must not change while the codes exist.
AsmModule::AsmModule(const AsmProgram& program) : m_program(program) {
    for (const AsmCode& source : m_program.codes) {
        CCode* code = MEM_NEW(CCode, -1, false);
        code->name = source.name.c_str();
        code->bytecode = MEM_NEW(VMBuffer);
        code->bytecode->ownsData = true;
        code->bytecode->size = static_cast<int32_t>(source.bytes.size());
        code->bytecode->locals = static_cast<int32_t>(source.locals.size());
        // A record without instructions gets no data block and has size 0.
        if (!source.bytes.empty()) {
            code->bytecode->data = static_cast<uint8_t*>(MEM_ALLOC(source.bytes.size()));
            memcpy(code->bytecode->data, source.bytes.data(), source.bytes.size());
        }
        code->localsCount = static_cast<int32_t>(source.locals.size());
        code->startOffset = source.startOffset;
        // A script is registered with the script table, while other codes stay in the module's
        // hands. The destructor follows the same split.
        if (source.script) Script_Add(source.name.c_str(), code);
        m_codes.push_back(code);
    }
    // From here on the callbacks read this module. One built earlier loses its place, since there
    // is a single active module.
    s_active = this;
    VMStringSource strings = {StringCount, StringText};
    VM_SetStringSource(&strings);
    VM_SetVariableNamer(VariableNamer);
}

AsmModule::~AsmModule() {
    // Codes that are not scripts are deleted here. The scripts were handed to the script table and
    // are left to Script_FreeAll, as deleting them here too would free them twice.
    for (size_t i = 0; i < m_codes.size(); ++i)
        if (!m_program.codes[i].script) MEM_DELETE(m_codes[i]);
    Script_FreeAll();
    // A newer module may have taken over the callbacks, and they must then stay installed.
    // Otherwise they are removed, so that the VM does not ask a module that is gone.
    if (s_active == this) {
        s_active = nullptr;
        VM_SetStringSource(nullptr);
        VM_SetVariableNamer(nullptr);
    }
}

// Returns the first code of that name, or null. The module keeps ownership, so the pointer must
// not be used after the module is deleted.
CCode* AsmModule::Find(const std::string& name) const {
    for (size_t i = 0; i < m_codes.size(); ++i)
        if (m_program.codes[i].name == name) return m_codes[i];
    return nullptr;
}

std::string AsmModule::Listing() const {
    TErrStreamConsole out;
    for (size_t i = 0; i < m_codes.size(); ++i) VM_DisassembleListing(m_codes[i], m_program.codes[i].script, &out);
    return out.Text();
}

// Assembles and loads in one step. The caller owns the module and has to delete it. On failure the
// result is null and error holds the line and the reason.
AsmModule* Asm_LoadText(const std::string& text, std::string* error) {
    AsmProgram program;
    if (!Asm_Assemble(text, &program, error)) return nullptr;
    return new AsmModule(program);
}
