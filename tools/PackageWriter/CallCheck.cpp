#include "tools/PackageWriter/CallCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Files/Variable/BuiltinVariable.h"
#include "tools/PackageWriter/NearestName.h"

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
    for (const CodeDesc& code : desc.code)
        for (const CodeRef& ref : code.refs) {
            if (ref.kind != CodeRef::Variable || ref.instanceKind != kBuiltinKind ||
                BuiltinVariable_Find(ref.name.c_str()) >= 0)
                continue;
            std::string nearest;
            size_t best = SIZE_MAX;
            for (int32_t i = 0; i < BuiltinVariable_Count(); ++i) {
                const char* name = BuiltinVariable_Get(i)->name;
                if (const size_t distance = EditDistance(ref.name, name); distance < best) {
                    best = distance;
                    nearest = name;
                }
            }
            error = AtLine(code.LineAt(ref.at), ref.name + " is no builtin variable (the nearest is " + nearest +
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
        std::string nearest;
        const char* kind = "";
        size_t best = SIZE_MAX;
        auto consider = [&](const std::string& name, const char* what) {
            const size_t distance = EditDistance(call.name, name.c_str());
            if (distance < best) {
                best = distance;
                nearest = name;
                kind = what;
            }
        };
        for (const ScriptDesc& script : desc.scripts) consider(script.name, "script");
        for (const ExtensionDesc& extension : desc.extensions)
            for (const ExtensionFileDesc& file : extension.files)
                for (const ExtensionFunctionDesc& function : file.functions) consider(function.name, "extension function");
        for (const char* builtin : kBuiltinNames) consider(builtin, "builtin");
        error = "line " + std::to_string(call.line) + ": " + call.name +
                " is no builtin, script or extension function (the nearest " + kind + " is " + nearest +
                "); a call meant to fail at load is declared with \".unbound " + call.name + "\"";
        return false;
    }
    return true;
}

}  // namespace packagewriter
