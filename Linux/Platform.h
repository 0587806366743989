// The machine as the platform builtins see it on Linux: opening URLs with
// the desktop's opener, the language and region of the locale environment,
// the kernel version, the network state and the machine's identifier.
#pragma once

#include <cstdint>
#include <string>

// Hands a URL to the desktop's opener. Back-slashes become slashes and
// doubled slashes collapse, except the run that follows the scheme's colon.
// Only http, https, mailto and file URLs are handed on; anything else, or
// an opener that does not start, fails. 0 when the opener started, 1 when
// not (the failure is reported as the script error "Could not launch
// openUrl").
double Platform_OpenURL(const char* url);
// The URL text Platform_OpenURL would hand to the opener.
std::string Platform_NormaliseURL(const char* url);
// True for the schemes a URL may be opened with.
bool Platform_IsOpenableURL(const std::string& url);

// Who starts the opener; tests record instead. Null restores the desktop's.
using UrlLauncher = bool (*)(const char* url);
void Platform_SetUrlLauncher(UrlLauncher launcher);

// The language code of the locale environment (LC_ALL, LC_MESSAGES, LANG):
// two or three lower-case letters, or "--" when none is set or it has none.
std::string Platform_GetLanguage();
// The region of the same locale ("GB" of en_GB.UTF-8), or "".
std::string Platform_GetRegion();
// Both from one locale name, for the environment-free tests.
std::string Platform_LanguageOfLocale(const char* locale);
std::string Platform_RegionOfLocale(const char* locale);

// Kernel major * 65536 + minor, or -1 when unknown.
double Platform_GetOSVersion();
// The version from a release text such as "6.1.0-13-amd64"; -1 without one.
double Platform_OSVersionOfRelease(const char* release);
// True when an interface other than the loopback is up and running.
bool Platform_IsNetworkConnected();
// The text "player": put before the achievement cache's file name.
const char* Platform_GetPlayerDirectory();
// The platform's achievement service: none exists on this machine (null),
// so achievements are never available and cached posts wait.
struct AchievementService;
const AchievementService* Platform_GetAchievementService();

// set_program_priority's levels: -3 idle, -2 lowest, -1 below normal,
// 1 above normal, 2 highest; anything else normal. The realtime level (3)
// is refused: a game must not be able to starve the desktop. Raising above
// normal needs the right to do so, without which the priority stays.
// The niceness a level asks for, or false for a refused level.
bool Platform_NicenessOfLevel(int32_t level, int* niceness);
void Platform_SetProgramPriority(int32_t level);
