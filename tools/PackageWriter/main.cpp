// package-writer: writes a game package from a text description.
//   package-writer DESCRIPTION [-o PACKAGE]   (default: data.win)
//     [--host-calls PREFIX]   calls to names starting with PREFIX are left
//                             for the program that plays the package (a
//                             test's own builtins); repeatable
//   package-writer DESCRIPTION --vector SPRITE -o FILE
//     writes only that sprite's vector data: a ".qbs" file
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Files/Run/BuiltinVariableTable.h"
#include "Files/Variable/BuiltinVariable.h"
#include "tools/PackageWriter/CallCheck.h"
#include "tools/PackageWriter/PackageText.h"
#include "tools/PackageWriter/PackageWriter.h"
#include "tools/PackageWriter/ResourceCheck.h"
#include "tools/PackageWriter/VectorSprite.h"

namespace {

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s DESCRIPTION [-o PACKAGE] [--vector SPRITE] [--host-calls PREFIX]\n", program);
    return 2;
}

// Every message names the description, and its line where it has one.
int Refuse(const std::string& input, const std::string& error) {
    std::fprintf(stderr, "%s: %s\n", input.c_str(), error.c_str());
    return 1;
}

int WriteVectorFile(const packagewriter::PackageDesc& desc, const std::string& input, const std::string& sprite,
                    const std::string& output) {
    for (const packagewriter::SpriteDesc& s : desc.sprites) {
        if (s.name != sprite) continue;
        std::vector<uint8_t> bytes;
        std::string error;
        if (!packagewriter::WriteVectorData(s, bytes, error)) return Refuse(input, error);
        std::ofstream out(output, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) return Refuse(input, "cannot write " + output);
        return 0;
    }
    return Refuse(input, "no sprite named " + sprite);
}

}  // namespace

int main(int argc, char** argv) {
    std::string input, output = "data.win", vectorSprite;
    std::vector<std::string> hostPrefixes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) output = argv[++i];
        else if (std::strcmp(argv[i], "--host-calls") == 0 && i + 1 < argc) hostPrefixes.push_back(argv[++i]);
        else if (std::strcmp(argv[i], "--vector") == 0 && i + 1 < argc) vectorSprite = argv[++i];
        else if (argv[i][0] != '-' && input.empty()) input = argv[i];
        else return Usage(argv[0]);
    }
    if (input.empty()) return Usage(argv[0]);
    // The assembler binds a name the runner registers as a builtin variable
    // (self.x, other.x, id(N).x) to that builtin, as compiled packages do;
    // any other name stays an instance variable. The same table tells a
    // misspelt builtin.NAME.
    Runner_RegisterBuiltinVariables();
    packagewriter::PackageDesc desc;
    std::string error;
    const bool checked = packagewriter::ParseDescriptionFile(input, desc, error) &&
                         packagewriter::CheckBuiltinVariables(desc, error) &&
                         packagewriter::CheckNamedCalls(desc, hostPrefixes, error) &&
                         packagewriter::CheckResourceNumbers(desc, error);
    BuiltinVariables_Free();
    if (!checked) return Refuse(input, error);
    if (!vectorSprite.empty()) return WriteVectorFile(desc, input, vectorSprite, output);
    if (!packagewriter::WritePackageFile(desc, output, error)) return Refuse(input, error);
    const std::string warning = packagewriter::NewAudioWarning(desc);
    if (!warning.empty()) std::fprintf(stderr, "%s: %s\n", input.c_str(), warning.c_str());
    return 0;
}
