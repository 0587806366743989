// Writes the package a benchmark plays from its description, with the
// package writer, as the tests write theirs.
#pragma once

#include <cstdio>
#include <string>

#include "Files/Variable/BuiltinVariables.h"
#include "tools/PackageWriter/PackageText.h"
#include "tools/PackageWriter/PackageWriter.h"

// False, with the writer's reason on the standard error, when it refused.
inline bool Bench_WriteGame(const std::string& description, const std::string& path) {
    // The builtin variables' names resolve only once the writer's process knows them.
    BuiltinVariable_Init();
    packagewriter::PackageDesc desc;
    std::string error;
    if (!packagewriter::ParseDescription(description, ".", desc, error) ||
        !packagewriter::WritePackageFile(desc, path, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    return true;
}
