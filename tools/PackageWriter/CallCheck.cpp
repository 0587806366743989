#include "tools/PackageWriter/CallCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Files/Code/VMInstructions.h"
#include "Files/Variable/BuiltinVariable.h"
#include "tools/Assembler/NearestName.h"

namespace packagewriter {

namespace {

// The runner's builtin table, as runner-tables printed it when this
// program was built.
const char* const kBuiltinNames[] = {
#include "BuiltinNames.inc"
};

bool IsBuiltin(const std::string& name) {
    for (const char* builtin : kBuiltinNames)
        if (name == builtin) return true;
    return false;
}

// A script or an extension function of the package.
bool PackageDefines(const PackageDesc& desc, const std::string& name) {
    for (const ScriptDesc& script : desc.scripts)
        if (script.name == name) return true;
    for (const ExtensionDesc& extension : desc.extensions)
        for (const ExtensionFileDesc& file : extension.files)
            for (const ExtensionFunctionDesc& function : file.functions)
                if (function.name == name) return true;
    return false;
}

bool Known(const PackageDesc& desc, const std::vector<std::string>& hostPrefixes, const std::string& name) {
    // Scripts of [script] sections count (those of the text were bound already).
    if (IsBuiltin(name) || PackageDefines(desc, name)) return true;
    if (std::find(desc.unboundNames.begin(), desc.unboundNames.end(), name) != desc.unboundNames.end()) return true;
    for (const std::string& prefix : hostPrefixes)
        if (name.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

// The flag word's bit of the new audio system (flags = new_audio).
constexpr uint32_t kNewAudioFlag = 1u << 2;

// Whether the instruction at that offset of the code stores into its variable.
bool Stores(const CodeDesc& code, uint32_t at) {
    if (size_t(at) + 4 > code.bytes.size()) return false;
    uint32_t word = 0;
    std::memcpy(&word, &code.bytes[at], 4);
    const VMInstructionInfo* info = VM_InstructionInfo(uint8_t(VM_OPCODE(word)));
    return info != nullptr && info->slot == SLOT_POP && info->operand == OPERAND_VARIABLE;
}

}  // namespace

std::string NewAudioWarning(const PackageDesc& desc) {
    if (desc.options.present && (desc.options.flags & kNewAudioFlag) != 0) return "";
    for (const CodeDesc& code : desc.code)
        for (const CodeRef& ref : code.refs) {
            if (ref.kind != CodeRef::Function || ref.name.rfind("audio_", 0) != 0 || !IsBuiltin(ref.name) ||
                PackageDefines(desc, ref.name))
                continue;
            return AtLine(code.LineAt(ref.at),
                          "warning: this package calls " + ref.name +
                              " but leaves the new audio system off, so no audio_* builtin plays a sound; turn it on "
                              "in its [options] section: \"flags = new_audio\" (beside any other flags it names)");
        }
    return "";
}

bool CheckBuiltinVariables(const PackageDesc& desc, std::string& error) {
    // The kind of a builtin variable's use (the VARI instance kind).
    constexpr int32_t kBuiltinKind = -6;
    // Format 14 and below bind every name the runner has as a builtin
    // variable to it, whatever the use's kind.
    const bool byName = desc.header.version <= 14;
    for (const CodeDesc& code : desc.code)
        for (const CodeRef& ref : code.refs) {
            if (ref.kind != CodeRef::Variable) continue;
            const int32_t builtin = BuiltinVariable_Find(ref.name.c_str());
            if (builtin >= 0) {
                // A store the runner would refuse at run time, ending the game.
                if ((ref.instanceKind == kBuiltinKind || byName) && !BuiltinVariable_Get(builtin)->canSet &&
                    Stores(code, ref.at)) {
                    error = AtLine(code.LineAt(ref.at), ref.name + " is a read-only builtin variable: code cannot set it "
                                                                   "(runner-tables builtin-variables marks them)");
                    return false;
                }
                continue;
            }
            if (ref.instanceKind != kBuiltinKind) continue;
            NearestName nearest(ref.name);
            for (int32_t i = 0; i < BuiltinVariable_Count(); ++i) nearest.Offer(BuiltinVariable_Get(i)->name);
            error = AtLine(code.LineAt(ref.at), ref.name + " is no builtin variable (the nearest is " + nearest.Name() +
                                                    "; runner-tables builtin-variables lists them all)");
            return false;
        }
    return true;
}

bool CheckNamedCalls(const PackageDesc& desc, const std::vector<std::string>& hostPrefixes, std::string& error) {
    for (const PackageDesc::NamedCall& call : desc.namedCalls) {
        if (Known(desc, hostPrefixes, call.name)) continue;
        // The nearest of every name a call can reach: a misspelt script is
        // nearer its script than any builtin. The package's own names come
        // first, so that they win a tie.
        NearestName nearest(call.name);
        const char* kind = "";
        auto consider = [&](const std::string& name, const char* what) {
            if (nearest.Offer(name)) kind = what;
        };
        for (const ScriptDesc& script : desc.scripts) consider(script.name, "script");
        for (const ExtensionDesc& extension : desc.extensions)
            for (const ExtensionFileDesc& file : extension.files)
                for (const ExtensionFunctionDesc& function : file.functions) consider(function.name, "extension function");
        for (const char* builtin : kBuiltinNames) consider(builtin, "builtin");
        error = "line " + std::to_string(call.line) + ": " + call.name +
                " is no builtin, script or extension function (the nearest " + kind + " is " + nearest.Name() +
                "); a call meant to fail at load is declared with \".unbound " + call.name + "\"";
        return false;
    }
    return true;
}

}  // namespace packagewriter
