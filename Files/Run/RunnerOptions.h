// The runner options of section "Windows" of options.ini, and the question
// for the game package when none was found.
#pragma once

class CIniFile;

// Applies "CreateTexturesOnDemand", "VertexBufferMethod",
// "AlternateSyncMethod" and "SleepMargin"; a switch of the command line that
// set the same option wins. Does nothing without an ini file.
void RunnerForm_ReadWindowsOptions(const CIniFile* ini);

// There is no file dialog: with no package found the runner reports
// "Unable to find game!!: %s" and ends. Always null.
char* RunnerForm_AskGameFile();
