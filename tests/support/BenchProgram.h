// The interpreter benchmarks' programs (bench/vm/<name>.asm), which tests
// run too, with smaller bounds. Each change replaces a text that must stand
// in the program, so a benchmark edited past what a test expects fails that
// test instead of quietly testing something else.
#pragma once

#include <string>
#include <utility>
#include <vector>

using ProgramChange = std::pair<std::string, std::string>;  // every `first` becomes `second`

std::string BenchProgram(const std::string& name, const std::vector<ProgramChange>& changes = {});
