// Programs of this build run as child processes by the tests: the runner
// executable, the package writer. No shell is involved, so arguments with
// spaces stay whole.
#pragma once

#include <string>
#include <vector>

struct ProgramOutcome {
    int exitCode;        // 128 + the signal when one ended it; -1 when it could not start
    std::string output;  // standard output and standard error, interleaved as written
    std::string errors;  // standard error alone (RunProgramApart only)
    // The most memory it held resident at once, in kilobytes: measured by
    // the ...MeasuringPeak runs alone (-1 when that failed), 0 otherwise.
    long peakKilobytes = 0;
};

// Where this build puts the programs the tests run.
inline constexpr const char* kRunnerProgram = "runner";
inline constexpr const char* kPackageWriterProgram = "tools/PackageWriter/package-writer";

// The path of a program built in this build tree ("runner", "tools/...").
std::string BuiltProgram(const std::string& relativePath);
// Whether that program is there to run (a partial build may lack it).
bool ProgramBuilt(const std::string& relativePath);

// Runs argv[0] with the rest as its arguments, in the current directory and
// with no display, until it ends.
ProgramOutcome RunProgram(std::vector<std::string> argv);

// The same with the two streams kept apart: output holds the standard
// output alone, errors the standard error.
ProgramOutcome RunProgramApart(std::vector<std::string> argv);

// The runner executable of this build with these arguments.
ProgramOutcome RunRunner(const std::vector<std::string>& arguments);
ProgramOutcome RunRunnerApart(const std::vector<std::string>& arguments);
// RunRunnerApart through tools/PeakMemory, which measures the runner's own
// peak: a child this test process spawns itself would report at least the
// test's own size. The runner has the C library's default heap settings.
ProgramOutcome RunRunnerApartMeasuringPeak(const std::vector<std::string>& arguments);

// The output cut into lines, without their line ends.
std::vector<std::string> OutputLines(const std::string& output);
