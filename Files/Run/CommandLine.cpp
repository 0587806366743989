#include "Files/Run/CommandLine.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code.h"
#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/Option/Option.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Runner/PackageHeader.h"
#include "Files/Runner/RunnerForm.h"
#include "Linux/Timing.h"
#include "Platform/MemoryManager.h"

CommandLineArgs g_CommandLine;
CommandLineParameters g_CommandLineParameters = {};

namespace {

// A text option given twice keeps the last value.
void ReplaceText(char*& slot, const std::string& value) {
    MEM_FREE(slot);
    slot = VM_StrDup(value.c_str());
}

// Leading decimal digits with an optional sign; 0 without digits. Values
// past the 32-bit range stop at its ends.
int32_t LeadingNumber(const std::string& text) {
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

void Record(const std::string& token) {
    // Tokens past the table are still applied, just not listed.
    if (g_CommandLineParameters.count >= kMaxCommandLineParameters) return;
    g_CommandLineParameters.token[g_CommandLineParameters.count++] = VM_StrDup(token.c_str());
}

}  // namespace

const CommandLineSwitch g_CommandLineSwitches[] = {
    {"-debug", "", [](const std::string&, const std::string&) {
         // A package that is already chosen (beside the program or by an
         // earlier "-game") is a release run: debug stays off.
         if (g_GameFileName != nullptr) return;
         g_DebugMode = true;
         g_DebugOverlayFlags = 2;
     }},
    {"-trace", "", [](const std::string&, const std::string&) { g_VMTrace = true; }},
    {"-ext", "", [](const std::string&, const std::string&) { g_ExtensionCallsDisabled = true; }},
    {"-noerrors", "", [](const std::string&, const std::string&) { g_ShowErrorDialog = false; }},
    {"-oldexec", "", [](const std::string&, const std::string&) { g_VMExecutionEnabled = false; }},
    {"-noaudio", "", [](const std::string&, const std::string&) { g_AudioDisabled = true; }},
    {"-inawindow", "", [](const std::string&, const std::string&) { g_ForceWindowed = true; }},
    {"-game", "FILE", [](const std::string& file, const std::string&) { ReplaceText(g_GameFileName, file); }},
    {"-exit", "FILE", [](const std::string& file, const std::string&) { ReplaceText(g_ExitGameFile, file); }},
    {"-dir", "DIR", [](const std::string&, const std::string&) {}},
    {"-record", "FILE", [](const std::string& file, const std::string&) {
         g_InputRecording = true;
         ReplaceText(g_InputFileName, file);
     }},
    {"-playback", "FILE", [](const std::string& file, const std::string&) {
         g_InputPlayback = true;
         ReplaceText(g_InputFileName, file);
     }},
    {"-steam", "", [](const std::string&, const std::string&) {
         // The header read recomputes the flag; the switch is kept for it.
         g_SteamSwitch = true;
         g_NoExternalCalls = true;
     }},
    // Software vertex processing, the detection of one vendor's adapters
    // and compressed textures choose among Direct3D devices; the GL ES
    // device has no such choice, so these switches are taken and change nothing.
    {"-software", "", [](const std::string&, const std::string&) {}},
    {"-intel", "", [](const std::string&, const std::string&) { g_IntelWorkarounds = true; }},
    {"-audiodebug", "", [](const std::string&, const std::string&) { g_DebugOverlayFlags |= 0x10; }},
    {"-networkdebug", "", [](const std::string&, const std::string&) { g_NetworkDebug = true; }},
    {"-vanillaGFX", "", [](const std::string&, const std::string&) {}},
    {"-output", "FILE", [](const std::string& file, const std::string&) { Console_SetLogFile(0, file.c_str()); }},
    {"-debugoutput", "FILE", [](const std::string& file, const std::string&) { Console_SetLogFile(1, file.c_str()); }},
    {"-headless", "", [](const std::string&, const std::string&) { g_Headless = true; }},
    {"-profiledump", "FILE SECONDS", [](const std::string& file, const std::string& seconds) {
         ReplaceText(g_ProfileDumpFile, file);
         g_ProfileDumpSeconds = LeadingNumber(seconds);
     }},
    {"-sleepmargin", "MS", [](const std::string& ms, const std::string&) {
         Timing_SetSleepMargin(LeadingNumber(ms));
         g_SleepMarginGiven = true;
     }},
    // "-multivb" turns the ring buffer off and leaves "-novb"'s system
    // memory as it is; "-novb" turns the ring off and system memory on.
    {"-multivb", "", [](const std::string&, const std::string&) {
         if (g_VertexBufferMethod == 0) g_VertexBufferMethod = 1;
         g_VertexBufferMethodGiven = true;
     }},
    {"-novb", "", [](const std::string&, const std::string&) {
         g_VertexBufferMethod = 2;
         g_VertexBufferMethodGiven = true;
     }},
    {"-compresstextures", "", [](const std::string&, const std::string&) {}},
    {"-manualvsync", "", [](const std::string&, const std::string&) {
         g_AlternateSync = true;
         g_AlternateSyncGiven = true;
     }},
};
const int32_t g_CommandLineSwitchCount = sizeof g_CommandLineSwitches / sizeof g_CommandLineSwitches[0];

int CommandLineSwitch_ValueCount(const CommandLineSwitch& s) {
    int count = 0;
    for (const char* p = s.values; *p != '\0'; ++p)
        if (*p != ' ' && (p == s.values || p[-1] == ' ')) ++count;
    return count;
}

namespace {

const CommandLineSwitch* FindSwitch(const std::string& token) {
    for (int32_t i = 0; i < g_CommandLineSwitchCount; ++i)
        if (token == g_CommandLineSwitches[i].name) return &g_CommandLineSwitches[i];
    return nullptr;
}

// "clplayer://abc/" and "clplayer:abc" both launch with "abc".
bool ApplyPlayerLaunch(const std::string& token) {
    static constexpr const char kPrefix[] = "clplayer:";
    static constexpr const char kLongPrefix[] = "clplayer://";
    if (token.compare(0, sizeof kPrefix - 1, kPrefix) != 0) return false;
    std::string rest = token;
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    size_t skip = token.compare(0, sizeof kLongPrefix - 1, kLongPrefix) == 0 ? sizeof kLongPrefix - 1 : sizeof kPrefix - 1;
    ReplaceText(g_PlayerLaunchArgs, skip < rest.size() ? rest.substr(skip) : std::string());
    return true;
}

void ResetRunOptions() {
    g_DebugMode = false;
    g_VMTrace = false;
    g_ExtensionCallsDisabled = false;
    g_SteamSwitch = false;
    g_InputRecording = false;
    g_InputPlayback = false;
    g_VMExecutionEnabled = true;
    g_AudioDisabled = false;
    g_DebugOverlayFlags = 0;
    // Another game run in this process reads its own switches and options.ini.
    g_VertexBufferMethod = 0;
    g_VertexBufferMethodGiven = false;
}

}  // namespace

int32_t CommandLine_ParameterCount() { return g_CommandLineParameters.count; }

const char* CommandLine_Parameter(int32_t index) {
    if (index < 0 || index >= g_CommandLineParameters.count) return "";
    return g_CommandLineParameters.token[index];
}

void CommandLine_ClearParameters() {
    for (int32_t i = 0; i < g_CommandLineParameters.count; ++i) MEM_FREE(g_CommandLineParameters.token[i]);
    g_CommandLineParameters.count = 0;
}

void ParseCommandLine(const CommandLineArgs* args) {
    ResetRunOptions();
    CommandLine_ClearParameters();
    if (args == nullptr) return;
    const CommandLineArgs& a = *args;
    for (size_t i = 0; i < a.size(); ++i) {
        Record(a[i]);
        if (ApplyPlayerLaunch(a[i])) continue;
        const CommandLineSwitch* s = FindSwitch(a[i]);
        if (s == nullptr) continue;  // the program path and unknown tokens
        std::string argument[2];
        for (int k = 0; k < CommandLineSwitch_ValueCount(*s) && i + 1 < a.size(); ++k) {
            argument[k] = a[++i];
            Record(argument[k]);
        }
        s->apply(argument[0], argument[1]);
    }
}

bool CommandLine_HasHeadless(const CommandLineArgs& args) {
    for (const std::string& token : args)
        if (token == "-headless") return true;
    return false;
}
