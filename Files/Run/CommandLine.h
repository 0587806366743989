// The runner's command line: an argument vector (never one re-quoted text,
// so a path holding quotes or spaces stays one argument), the switch table
// that turns it into runner options, and the table of every token seen that
// parameter_count and parameter_string read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using CommandLineArgs = std::vector<std::string>;

// The command line of the current run: the process's own (program path
// first) for the first run, the one Runner_PrepareRelaunch built after that.
extern CommandLineArgs g_CommandLine;

// Every token of the last parse, program path included, as manager copies.
constexpr int32_t kMaxCommandLineParameters = 100;
struct CommandLineParameters {
    char* token[kMaxCommandLineParameters];
    int32_t count;
};
extern CommandLineParameters g_CommandLineParameters;

// parameter_count and parameter_string: entry i, or "" outside the table.
int32_t CommandLine_ParameterCount();
const char* CommandLine_Parameter(int32_t index);
// Empties the table (end of a run, tests).
void CommandLine_ClearParameters();

// A switch of the runner's command line: its name, the values it reads
// after it (one token each), named as the README's switch table names them
// ("FILE SECONDS"; "" for none), and what it sets (given those tokens;
// empty when it takes none or the command line ends first). Unknown tokens
// are no switches: they stay for the game's parameter_string.
using CommandLineSwitchEffect = void (*)(const std::string& argument, const std::string& second);
struct CommandLineSwitch {
    const char* name;
    const char* values;
    CommandLineSwitchEffect apply;
};
// How many tokens the switch reads: the words of its values.
int CommandLineSwitch_ValueCount(const CommandLineSwitch& s);
// Every switch the parser takes, in the table's order.
extern const CommandLineSwitch g_CommandLineSwitches[];
extern const int32_t g_CommandLineSwitchCount;

// Resets the per-run options, empties the parameter table and applies every
// switch of args. Null only resets. "-game" and "-debug" read and set
// g_GameFileName, so the default package must be chosen first.
void ParseCommandLine(const CommandLineArgs* args);

// True when any token is exactly "-headless".
bool CommandLine_HasHeadless(const CommandLineArgs& args);
