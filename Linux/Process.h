// Starting documents and programs, and the environment. No shell is ever
// involved: programs get an argument vector, documents and URLs are handed
// to the desktop's opener as one argument.
#pragma once

#include <string>
#include <vector>

// Opens a document or URL with the desktop's opener ("xdg-open"); a file
// that is itself an executable program is started with the parameters
// instead. True when the program started, a URL was handed to the opener,
// or a document exists and its opener did not fail within half a second
// (the call waits that long at most, for an opener that stays running).
bool Shell_Execute(const char* file, const char* parameters, const char* directory);
// Starts program with the arguments split like a command line (blanks
// separate, double quotes group, backslash-quote is a quote), in the
// directory (null or empty: the current one). The program text is the head
// of that command line (Process_CommandHead). With wait it returns only
// when the program has ended, pumping window messages every 50 ms. False
// for a null program or one that does not start. No shell reads either text.
bool Process_Execute(const char* program, const char* arguments, const char* directory, bool wait);
// A program text read as a command line's head: the program, then the
// arguments it carries. A leading quoted path runs to its closing quote and
// what follows it is split as arguments; otherwise the whole text is the
// program when it names a file (relative names in the directory), so a path
// with a blank runs whole; otherwise its first word is the program and the
// rest leading arguments. Empty for a null text.
std::vector<std::string> Process_CommandHead(const char* program, const char* directory);
// A program the game waits for runs in a process group of its own, out of
// the terminal's reach; these two, safe inside a signal handler, keep it
// from outliving the run. The first passes a quit signal on to it (as the
// terminal would have); the second, for a runner about to exit at once,
// ends it and all it started: asked with SIGTERM and given a moment when it
// was not passed the signal before, then killed.
void Process_PassOnToWaited(int signal);
void Process_EndWaited();
// The command-line splitting Process_Execute uses.
std::vector<std::string> Process_SplitArguments(const char* arguments);
// A new manager copy of the variable's value, or null when it is not set.
char* Env_GetVariable(const char* name);
