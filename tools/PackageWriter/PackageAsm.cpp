#include "tools/PackageWriter/PackageAsm.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "Files/Code/Function.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Variable/BuiltinVariable.h"
#include "tools/Assembler/Assembler.h"

namespace packagewriter {

namespace {

// Calls to functions this process does not know are assembled against
// placeholder ids from here up, and named again afterwards.
constexpr int32_t kPlaceholderBase = 0x0E000000;

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r"), z = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : s.substr(a, z - a + 1);
}

// Rewrites "call... NAME N" to a placeholder id when NAME is neither one of
// the text's scripts nor a function the builtin table knows, noting the
// name and its line in desc; takes ".unbound NAME..." lines out (blank, so
// the lines keep their numbers) into desc's unbound names.
std::string PlaceCalls(const std::string& text, std::vector<std::string>& placed, PackageDesc& desc) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    std::map<std::string, bool> scripts;
    while (std::getline(in, line)) {
        lines.push_back(line);
        std::istringstream words(Trim(line.substr(0, line.find(';'))));
        std::string first, name;
        if (words >> first >> name && first == ".script") scripts[name] = true;
    }
    std::string out;
    int number = 0;
    for (const std::string& l : lines) {
        ++number;
        std::string code = l.substr(0, l.find(';'));
        std::istringstream words(code);
        std::string mnemonic, name, rest;
        int32_t id = 0;
        if (words >> mnemonic && mnemonic == ".unbound") {
            while (words >> name) desc.unboundNames.push_back(name);
            out += "\n";
            continue;
        }
        words.clear();
        words.str(code);
        // call.v calls a value and names no function.
        if (words >> mnemonic >> name && mnemonic.rfind("call", 0) == 0 && mnemonic != "call.v" && name[0] != '#' &&
            !scripts.count(name) &&
            !Code_Function_Find(name.c_str(), &id)) {
            size_t at = code.find(name, code.find(mnemonic) + mnemonic.size());
            std::string replaced = code;
            replaced.replace(at, name.size(), "#" + std::to_string(kPlaceholderBase + int32_t(placed.size())));
            placed.push_back(name);
            desc.namedCalls.push_back({name, number});
            out += replaced + "\n";
            continue;
        }
        out += l + "\n";
    }
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// What the debug-information file says of a code record from assembler
// text: its own lines of the text, after blank lines that keep their
// numbers those of the description, and each instruction's offset mapped
// to its line. Script errors and the verifier then report the line.
DebugCodeDesc DebugEntry(const std::string& codeName, const AsmCode& a, const std::vector<std::string>& text) {
    DebugCodeDesc d;
    d.code = codeName;
    int first = a.lines.front().second, last = first;
    for (const auto& entry : a.lines) {
        first = std::min(first, entry.second);
        last = std::max(last, entry.second);
    }
    // The labels above the first instruction too: a report of paths that
    // join there names the label's line.
    while (first > 1 && size_t(first - 1) <= text.size()) {
        const std::string above = Trim(text[size_t(first - 2)].substr(0, text[size_t(first - 2)].find(';')));
        if (!above.empty() && (above.back() != ':' || above.find_first_of(" \t") != std::string::npos)) break;
        --first;
    }
    std::vector<int32_t> starts(size_t(last) + 1, 0);
    d.source.assign(size_t(first - 1), '\n');
    for (int line = first; line <= last && size_t(line) <= text.size(); ++line) {
        starts[size_t(line)] = int32_t(d.source.size());
        d.source += text[size_t(line - 1)] + "\n";
    }
    for (const auto& [offset, line] : a.lines) d.lines.push_back({offset, starts[size_t(line)]});
    return d;
}

template <typename T>
void AddNames(const std::vector<T>& records, std::map<std::string, int32_t>& names, std::map<std::string, int>& uses) {
    for (size_t i = 0; i < records.size(); ++i) {
        names.emplace(records[i].name, int32_t(i));
        ++uses[records[i].name];
    }
}

// The resources code may name in place of their numbers, as a compiled
// game's code holds them: every kind's sections by name. A name that two
// resources share stands for neither.
AsmNames ResourceConstants(const PackageDesc& desc) {
    AsmNames names;
    std::map<std::string, int> uses;
    AddNames(desc.sprites, names.constants, uses);
    AddNames(desc.sounds, names.constants, uses);
    AddNames(desc.backgrounds, names.constants, uses);
    AddNames(desc.paths, names.constants, uses);
    AddNames(desc.fonts, names.constants, uses);
    AddNames(desc.timelines, names.constants, uses);
    AddNames(desc.objects, names.constants, uses);
    AddNames(desc.rooms, names.constants, uses);
    AddNames(desc.shaders, names.constants, uses);
    AddNames(desc.audioGroups, names.constants, uses);
    for (const auto& [name, count] : uses)
        if (count > 1) {
            names.constants.erase(name);
            names.shared.insert(name);
        }
    for (size_t i = 0; i < desc.objects.size(); ++i)
        if (uses[desc.objects[i].name] == 1) names.objects.emplace(desc.objects[i].name, int32_t(i));
    return names;
}

const std::string* NameAt(const std::vector<std::string>& names, uint32_t id) {
    if (id < 100000 || id - 100000 >= names.size()) return nullptr;
    return &names[id - 100000];
}

}  // namespace

bool AddAssembly(const std::string& text, PackageDesc& desc, std::string& error) {
    std::vector<std::string> placed;
    AsmProgram program;
    std::string why;
    if (!Asm_Assemble(PlaceCalls(text, placed, desc), ResourceConstants(desc), &program, &why)) {
        error = "asm " + why;
        return false;
    }
    // Scripts are called by their own names; their code entries get the
    // editor's "gml_Script_" names.
    std::vector<std::string> scriptNames;
    for (const AsmCode& a : program.codes)
        if (a.script) scriptNames.push_back(a.name);
    const std::vector<std::string> textLines = Lines(text);
    for (const AsmCode& a : program.codes) {
        CodeDesc c;
        c.name = a.script ? "gml_Script_" + a.name : a.name;
        bool described = false;
        for (const DebugCodeDesc& d : desc.debugCode) described = described || d.code == c.name;
        if (!described && !a.lines.empty()) desc.debugCode.push_back(DebugEntry(c.name, a, textLines));
        c.bytes = a.bytes;
        c.locals = int32_t(a.locals.size());
        for (const std::string& local : a.locals) c.localNames.push_back(local);
        for (const auto& [offset, line] : a.lines) c.lines.push_back({uint32_t(offset), line});
        if (a.startOffset != 0) {
            error = AtLine(a.startLine, "asm code " + a.name + ": .start is not written to packages");
            return false;
        }
        for (size_t pc = 0; pc + 4 <= c.bytes.size();) {
            uint32_t word = Get32(c.bytes, pc);
            size_t size = size_t(VM_InstructionSize(word));
            const VMInstructionInfo* info = VM_InstructionInfo(uint8_t(VM_OPCODE(word)));
            if (pc + size > c.bytes.size()) break;
            if (info && info->operand == OPERAND_TYPED && VM_TYPE1(word) == VM_STRING && VM_HAS_OPERAND(word)) {
                uint32_t index = Get32(c.bytes, pc + 4);
                if (index < program.strings.size()) {
                    int32_t at = -1;
                    for (size_t k = 0; k < desc.strings.size(); ++k)
                        if (desc.strings[k] == program.strings[index]) at = int32_t(k);
                    if (at < 0) {
                        desc.strings.push_back(program.strings[index]);
                        at = int32_t(desc.strings.size() - 1);
                    }
                    Set32(c.bytes, pc + 4, uint32_t(at));
                }
            } else if (info && VM_HAS_OPERAND(word) && size == 8 &&
                       (info->operand == OPERAND_VARIABLE ||
                        (info->operand == OPERAND_TYPED && VM_TYPE1(word) == VM_VARIABLE))) {
                // push.v carries a variable operand as its typed constant;
                // the swap form of pop (pop.e) carries none.
                uint32_t operand = Get32(c.bytes, pc + 4);
                uint32_t id = operand & VAR_ID_MASK;
                int32_t scope = (operand & VAR_INSTANCE_IMMEDIATE) ? VM_IMMEDIATE16(word) : INSTANCE_SELF;
                if (info->slot == SLOT_PUSH_LOCAL) scope = INSTANCE_LOCAL;
                if (info->slot == SLOT_PUSH_GLOBAL) scope = INSTANCE_GLOBAL;
                if (info->slot == SLOT_PUSH_BUILTIN) scope = INSTANCE_BUILTIN;
                const std::string* name = nullptr;
                std::string builtin;
                int32_t kind = INSTANCE_SELF;
                if (id < 100000) {
                    builtin = BuiltinVariable_GetName(int32_t(id));
                    name = &builtin;
                    kind = INSTANCE_BUILTIN;
                } else if (scope == INSTANCE_LOCAL) {
                    name = NameAt(a.locals, id);
                    kind = INSTANCE_LOCAL;
                } else if (scope == INSTANCE_GLOBAL) {
                    name = NameAt(program.globalNames, id);
                    kind = INSTANCE_GLOBAL;
                } else {
                    name = NameAt(program.instanceNames, id);
                    kind = scope == INSTANCE_BUILTIN ? INSTANCE_BUILTIN : INSTANCE_SELF;
                }
                if (name == nullptr) {
                    error = AtLine(c.LineAt(uint32_t(pc)),
                                   "asm code " + a.name + ": variable id " + std::to_string(id) + " has no name");
                    return false;
                }
                c.refs.push_back({CodeRef::Variable, uint32_t(pc), *name, kind, operand & 0xF0000000u});
                Set32(c.bytes, pc + 4, 0);
            } else if (info && info->operand == OPERAND_FUNCTION && VM_HAS_OPERAND(word)) {
                int32_t id = int32_t(Get32(c.bytes, pc + 4));
                std::string name;
                if (id >= kPlaceholderBase && size_t(id - kPlaceholderBase) < placed.size()) {
                    name = placed[size_t(id - kPlaceholderBase)];
                } else if (id >= FUNCTION_ID_SCRIPT_BASE + program.scriptBase &&
                           size_t(id - FUNCTION_ID_SCRIPT_BASE - program.scriptBase) < scriptNames.size()) {
                    name = scriptNames[size_t(id - FUNCTION_ID_SCRIPT_BASE - program.scriptBase)];
                } else if (id == FUNCTION_ID_SCRIPT_EXECUTE_DIRECT) {
                    // The direct form of script_execute has no table entry;
                    // the loader binds the name to it again.
                    name = "script_execute";
                } else if (const BuiltinFunction* f = Function_Get(id)) {
                    name = f->name;
                } else {
                    error = AtLine(c.LineAt(uint32_t(pc)),
                                   "asm code " + a.name + ": function id " + std::to_string(id) + " has no name");
                    return false;
                }
                c.refs.push_back({CodeRef::Function, uint32_t(pc), name, -1, 0});
                Set32(c.bytes, pc + 4, 0);
            }
            pc += size;
        }
        desc.code.push_back(std::move(c));
        if (a.script) desc.scripts.push_back({a.name, desc.code.back().name});
    }
    return true;
}

}  // namespace packagewriter
