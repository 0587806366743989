// Process-wide switches set from the command line before anything else runs.
#pragma once

// "-headless": no dialogs, console lines not echoed to standard output.
extern bool g_Headless;
