// package-writer: writes a game package from a text description.
//   package-writer DESCRIPTION [-o PACKAGE]   (default: data.win)
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/PackageWriter/PackageText.h"
#include "tools/PackageWriter/PackageWriter.h"

int main(int argc, char** argv) {
    std::string input, output = "data.win";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) output = argv[++i];
        else if (argv[i][0] != '-' && input.empty()) input = argv[i];
        else {
            std::fprintf(stderr, "usage: %s DESCRIPTION [-o PACKAGE]\n", argv[0]);
            return 2;
        }
    }
    if (input.empty()) {
        std::fprintf(stderr, "usage: %s DESCRIPTION [-o PACKAGE]\n", argv[0]);
        return 2;
    }
    packagewriter::PackageDesc desc;
    std::string error;
    if (!packagewriter::ParseDescriptionFile(input, desc, error)) {
        std::fprintf(stderr, "%s: %s\n", input.c_str(), error.c_str());
        return 1;
    }
    if (!packagewriter::WritePackageFile(desc, output, error)) {
        std::fprintf(stderr, "%s: %s\n", output.c_str(), error.c_str());
        return 1;
    }
    return 0;
}
