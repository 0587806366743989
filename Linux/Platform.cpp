/*
 * Answers questions about the Linux host and hands URLs to the desktop. A URL has its slashes
 * normalised and its scheme checked against a short list before the launcher held in g_UrlLauncher
 * sees it. Language and region are both cut from one locale name taken from the environment, and
 * the OS version from the kernel release that uname reports. Reading the system is kept apart from
 * parsing, so the parsing functions work on any string they are given.
 */
#include "Linux/Platform.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/resource.h>
#include <sys/utsname.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/ScriptError.h"
#include "Linux/Process.h"

namespace {

bool DesktopOpen(const char* url) { return Shell_Execute(url, nullptr, nullptr); }

// Never null: Platform_SetUrlLauncher puts DesktopOpen back when given null, so Platform_OpenURL
// calls it without a test.
UrlLauncher g_UrlLauncher = DesktopOpen;

std::string Lower(std::string text) {
    // The cast matters: tolower is undefined for a negative char, which UTF-8 bytes can be.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The first locale variable that is set and not empty, as setlocale reads them.
const char* LocaleName() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return nullptr;
}

}  // namespace

void Platform_SetUrlLauncher(UrlLauncher launcher) { g_UrlLauncher = launcher ? launcher : DesktopOpen; }

std::string Platform_NormaliseURL(const char* url) {
    std::string in = url ? url : "";
    for (char& c : in)
        if (c == '\\') c = '/';
    std::string out;
    size_t colon = in.find(':');
    for (size_t i = 0; i < in.size(); ++i) {
        // The slashes right after the scheme's colon stay as they are
        // ("http://", and "file:///" before an absolute path).
        bool afterScheme = colon != std::string::npos && i > colon &&
                           in.find_first_not_of('/', colon + 1) >= i;
        if (in[i] == '/' && !out.empty() && out.back() == '/' && !afterScheme) continue;
        out += in[i];
    }
    return out;
}

bool Platform_IsOpenableURL(const std::string& url) {
    std::string lower = Lower(url.substr(0, 8));
    for (const char* scheme : {"http://", "https://", "mailto:", "file:/"})
        if (lower.compare(0, std::strlen(scheme), scheme) == 0) return true;
    return false;
}

double Platform_OpenURL(const char* url) {
    std::string normal = Platform_NormaliseURL(url);
    // Other schemes would start whatever program claims them.
    if (!Platform_IsOpenableURL(normal)) {
        g_OutputConsole.Output("OpenURL: refused a URL that is not http, https, mailto or a game file.\n");
    } else if (g_UrlLauncher(normal.c_str())) {
        return 0;
    } else {
        g_OutputConsole.Output("OpenURL: the desktop's opener did not start.\n");
    }
    // Reached both by a refused URL and by a launcher that failed; success has already returned 0.
    ReportScriptError("Could not launch openUrl", false);
    return 1;
}

std::string Platform_LanguageOfLocale(const char* locale) {
    if (!locale) return "--";
    size_t n = 0;
    while (std::isalpha(static_cast<unsigned char>(locale[n]))) ++n;
    char end = locale[n];
    // "en_GB.UTF-8" stops at "_" with two letters and gives "en". "C" is too short and "POSIX" too
    // long, so both give "--".
    if (n < 2 || n > 3 || (end != 0 && end != '_' && end != '.' && end != '@')) return "--";
    std::string code = Lower(std::string(locale, n));
    return code;
}

std::string Platform_RegionOfLocale(const char* locale) {
    if (!locale) return "";
    const char* bar = std::strchr(locale, '_');
    if (!bar) return "";
    size_t n = 0;
    while (std::isalpha(static_cast<unsigned char>(bar[1 + n]))) ++n;
    // "pt_BR.UTF-8" gives "BR", its case kept. Digits are not letters, so "es_419" gives an empty
    // region.
    return std::string(bar + 1, n);
}

std::string Platform_GetLanguage() { return Platform_LanguageOfLocale(LocaleName()); }
std::string Platform_GetRegion() { return Platform_RegionOfLocale(LocaleName()); }

double Platform_OSVersionOfRelease(const char* release) {
    char* end = nullptr;
    long major = std::strtol(release, &end, 10);
    if (end == release || *end != '.') return -1;
    const char* minorText = end + 1;
    long minor = std::strtol(minorText, &end, 10);
    // These limits also catch strtol's overflow value. The minor number must fit the low 16 bits
    // or it would spill into the major; the largest pair gives 2147483647.
    if (end == minorText || major < 0 || minor < 0 || minor > 65535 || major > 32767) return -1;
    // "6.8.0-45-generic" gives 6 * 65536 + 8 = 393224; what follows the minor number is ignored.
    return double(major) * 65536 + double(minor);
}

double Platform_GetOSVersion() {
    struct utsname names;
    if (uname(&names) != 0) return -1;
    return Platform_OSVersionOfRelease(names.release);
}

bool Platform_IsNetworkConnected() {
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool connected = false;
    for (struct ifaddrs* a = list; a && !connected; a = a->ifa_next) {
        unsigned flags = a->ifa_flags;
        // One interface that is up, running and not loopback is enough. This shows a working link,
        // not that the internet can be reached.
        connected = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return connected;
}

const char* Platform_GetPlayerDirectory() { return "player"; }

const AchievementService* Platform_GetAchievementService() { return nullptr; }

// Niceness runs against the level: a higher level means a lower niceness. Level 0 and levels
// outside the table give 0, while level 3 answers false and leaves *niceness untouched.
bool Platform_NicenessOfLevel(int32_t level, int* niceness) {
    switch (level) {
        case -3: *niceness = 19; return true;
        case -2: *niceness = 10; return true;
        case -1: *niceness = 5; return true;
        case 1: *niceness = -5; return true;
        case 2: *niceness = -10; return true;
        case 3: return false;
        default: *niceness = 0; return true;
    }
}

void Platform_SetProgramPriority(int32_t level) {
    // Lowering niceness usually needs a privilege, so levels 1 and 2, or a return to 0 after a
    // negative level, can end in the second message.
    int niceness = 0;
    if (!Platform_NicenessOfLevel(level, &niceness)) {
        g_OutputConsole.Output("set_program_priority: the realtime priority is not granted\n");
        return;
    }
    // On Linux this is the calling thread's niceness: the main thread's.
    if (setpriority(PRIO_PROCESS, 0, niceness) != 0)
        g_OutputConsole.Output("set_program_priority: the priority could not be changed\n");
}
