// The music and CD players send their commands to the media control and
// read its replies; its errors are logged and never stop anything.
#include "Files/Sound/Sound_Music.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/RealTruncate.h"
#include "Files/IO/SaveArea.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Host/Mci/MediaControl.h"

namespace {

// The open music device is "MediaFile" and this counter; 0 when none.
int32_t g_MusicAlias = 0;

// Sends a command with no reply; on an error the log line is written with
// the file's path (when the line names one) and the command's error text.
void MusicCommand(const char* command, const char* errorFormat, const char* path = nullptr) {
    const uint32_t error = mci::MediaControl_Get().SendString(command, nullptr, 0);
    if (error == 0) return;
    const std::string text = mci::MediaControl_Get().ErrorString(error);
    if (path) g_OutputConsole.Output(errorFormat, path, text.c_str());
    else g_OutputConsole.Output(errorFormat, text.c_str());
}

std::string AliasCommand(const char* format) {
    char command[128];
    std::snprintf(command, sizeof command, format, g_MusicAlias);
    return command;
}

// ---- CD: one command text and one short reply, shared by every operation ----
char g_CdReply[20];

void CdSend(const char* format, ...) __attribute__((format(printf, 1, 2)));
void CdSend(const char* format, ...) {
    char command[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(command, sizeof command, format, args);
    va_end(args);
    mci::MediaControl_Get().SendString(command, g_CdReply, int32_t(sizeof g_CdReply));
}

// "status cdaudio media present" without the "open cdaudio" first.
bool CdPresentNow() {
    CdSend("status cdaudio media present");
    return std::strcmp(g_CdReply, "true") == 0;
}

bool CdModeIs(const char* mode) {
    CdSend("status cdaudio mode");
    return std::strcmp(g_CdReply, mode) == 0;
}

}  // namespace

void MCI_PlayMusic(const char* name, bool loop) {
    // The name resolves like every file the game reads: inside the game's
    // own folders, never through a command interpreter.
    // A refused name (or one that would end the quoted path early) opens
    // nothing; the log names what the game asked for.
    std::string path = LoadSave_ResolveReadPath(name);
    if (path.find('"') != std::string::npos) path.clear();
    ++g_MusicAlias;
    const char* p = path.empty() ? (name ? name : "") : path.c_str();
    const std::string open = "open \"" + path + "\" type mpegvideo alias MediaFile" + std::to_string(g_MusicAlias);
    MusicCommand(open.c_str(), "error opening mp3 file %s - %s\n", p);
    MusicCommand(AliasCommand("set MediaFile%d time format milliseconds").c_str(),
                 "error opening set file time format for %s - %s\n", p);
    MusicCommand(AliasCommand("set MediaFile%d seek exactly on").c_str(),
                 "error opening set file seek exactly for %s - %s\n", p);
    MusicCommand(AliasCommand(loop ? "play MediaFile%d repeat" : "play MediaFile%d").c_str(),
                 "error playing file for %s - %s\n", p);
    MCI_SetMusicVolume(SoundHardware_MusicVolume());
}

std::string MCI_MusicMode() {
    char command[64];
    char reply[1024] = {};
    std::snprintf(command, sizeof command, "status MediaFile%d mode", g_MusicAlias);
    const uint32_t error = mci::MediaControl_Get().SendString(command, reply, int32_t(sizeof reply));
    if (error != 0) {
        g_OutputConsole.Output("error getting mp3 status - %s\n", mci::MediaControl_Get().ErrorString(error).c_str());
        return std::string();
    }
    return reply;
}

bool MCI_MusicIsActive() {
    const std::string mode = MCI_MusicMode();
    return strcasecmp(mode.c_str(), "playing") == 0 || strcasecmp(mode.c_str(), "paused") == 0;
}

void MCI_StopMusic() {
    if (g_MusicAlias == 0 || !MCI_MusicIsActive()) return;
    MusicCommand(AliasCommand("seek MediaFile%d to start").c_str(), "error stopping mp3 file seeking - %s\n");
    MusicCommand(AliasCommand("stop MediaFile%d").c_str(), "error stopping mp3 - %s\n");
    MusicCommand(AliasCommand("close MediaFile%d").c_str(), "error closing mp3 - %s\n");
    g_MusicAlias = 0;
}

void MCI_SetMusicVolume(float volume) {
    if (g_MusicAlias == 0) return;
    // A fade toward any volume a game names goes on past 1; the level the
    // command carries stops at the ends of its range.
    const int32_t level = Real_ClampToInt32(volume * 1000.0f);
    const uint32_t error = [&] {
        char command[64];
        std::snprintf(command, sizeof command, "setaudio MediaFile%d volume to %d", g_MusicAlias, level);
        return mci::MediaControl_Get().SendString(command, nullptr, 0);
    }();
    if (error != 0)
        g_OutputConsole.Output("error setting mp3 volume to %g(%d) - %s\n", double(volume), level,
                               mci::MediaControl_Get().ErrorString(error).c_str());
}

void MCI_CloseAll() {
    mci::MediaControl_Get().SendString("close all", nullptr, 0);
    g_MusicAlias = 0;
}

namespace {

// The command's first word and where the next one starts.
const char* SkipSpaces(const char* p) {
    while (*p == ' ') ++p;
    return p;
}

// Whether the words of a command's rest include this one.
bool HasWord(const char* rest, const char* word) {
    const size_t n = std::strlen(word);
    for (const char* p = SkipSpaces(rest); *p; p = SkipSpaces(p)) {
        if (std::strncmp(p, word, n) == 0 && (p[n] == ' ' || p[n] == '\0')) return true;
        while (*p && *p != ' ') ++p;
    }
    return false;
}

// An "open" command with its device (a file name, quoted or not) replaced
// by the resolved path; "" when the name is refused. Without an alias the
// device keeps the name the game gave, by which its next commands address
// it. Named devices such as "cdaudio" pass as they are.
std::string ResolveOpen(const char* rest) {
    std::string name;
    const char* p = SkipSpaces(rest);
    if (*p == '"') {
        for (++p; *p && *p != '"'; ++p) name += *p;
        if (*p == '"') ++p;
    } else {
        for (; *p && *p != ' '; ++p) name += *p;
    }
    if (strcasecmp(name.c_str(), "cdaudio") == 0) return std::string("open cdaudio") + p;
    std::string path = LoadSave_ResolveReadPath(name.c_str());
    if (path.empty() || path.find('"') != std::string::npos) {
        g_OutputConsole.Output("MCI_command: refused to open %s - outside the game's folders\n", name.c_str());
        return std::string();
    }
    std::string sent = "open \"" + path + "\"" + p;
    if (!HasWord(p, "alias")) sent += " alias \"" + name + "\"";
    return sent;
}

}  // namespace

std::string MCI_GameCommand(const char* command) {
    const char* p = SkipSpaces(command ? command : "");
    std::string sent = p;
    if (strncasecmp(p, "open ", 5) == 0) {
        sent = ResolveOpen(p + 5);
        if (sent.empty()) return std::string();
    }
    char reply[256] = {};
    const uint32_t error = mci::MediaControl_Get().SendString(sent.c_str(), reply, int32_t(sizeof reply));
    if (error != 0) {
        g_OutputConsole.Output("MCI_command: %s - %s\n", p, mci::MediaControl_Get().ErrorString(error).c_str());
        return std::string();
    }
    return reply;
}

// ---------------------------------------------------------------- CD audio

void CD_Init() {
    CdSend("close cdaudio");
    CdSend("open cdaudio");
}

bool CD_Present() {
    CdSend("open cdaudio");
    return CdPresentNow();
}

int32_t CD_Number() {
    if (!CD_Present()) return 0;
    CdSend("status cdaudio number of tracks");
    return std::atoi(g_CdReply);
}

bool CD_Playing() {
    if (!CD_Present()) return false;
    return CdModeIs("playing");
}

bool CD_Paused() {
    if (!CD_Present()) return false;
    CdSend("status cdaudio mode");
    return std::strcmp(g_CdReply, "paused") == 0 || std::strcmp(g_CdReply, "stopped") == 0;
}

int32_t CD_Track() {
    CdSend("open cdaudio");
    CdSend("set cdaudio time format tmsf wait");
    if (!CdPresentNow()) return 0;
    CdSend("status cdaudio position");
    char track[3] = {g_CdReply[0], g_CdReply[0] ? g_CdReply[1] : '\0', '\0'};
    return std::atoi(track);
}

int32_t CD_Length() {
    CdSend("open cdaudio");
    CdSend("set cdaudio time format ms wait");
    int32_t length = 0;
    if (CdPresentNow()) {
        CdSend("status cdaudio length wait");
        length = std::atoi(g_CdReply);
    }
    CdSend("set cdaudio time format tmsf wait");
    return length;
}

int32_t CD_TrackLength(int32_t track) {
    if (track < 1 || track > CD_Number()) return 0;
    CdSend("open cdaudio");
    CdSend("set cdaudio time format milliseconds wait");
    int32_t length = 0;
    if (CdPresentNow()) {
        CdSend("status cdaudio length track %d", track);
        length = std::atoi(g_CdReply);
    }
    CdSend("set cdaudio time format tmsf wait");
    return length;
}

int32_t CD_Position() {
    CdSend("open cdaudio");
    CdSend("set cdaudio time format milliseconds wait");
    int32_t position = 0;
    if (CdPresentNow()) {
        CdSend("status cdaudio position");
        position = std::atoi(g_CdReply);
    }
    CdSend("set cdaudio time format tmsf wait");
    return position;
}

int32_t CD_TrackPosition() {
    CdSend("open cdaudio");
    CdSend("set cdaudio time format tmsf wait");
    if (!CdPresentNow()) return 0;
    CdSend("status cdaudio position");
    // tt:mm:ss:ff
    int32_t track = 0, minutes = 0, seconds = 0, frames = 0;
    std::sscanf(g_CdReply, "%d:%d:%d:%d", &track, &minutes, &seconds, &frames);
    return minutes * 60000 + seconds * 1000;
}

void CD_Play(int32_t first, int32_t last) {
    if (!CdPresentNow()) return;
    CdSend("set cdaudio time format tmsf wait");
    if (last < first) return;
    if (first < 1) first = 1;
    if (last < CD_Number()) CdSend("play cdaudio from %d to %d", first, last + 1);
    else CdSend("play cdaudio from %d", first);
}

void CD_Stop() {
    if (CdPresentNow()) CdSend("stop cdaudio");
}

void CD_Pause() {
    if (CdPresentNow()) CdSend("pause cdaudio");
}

void CD_Resume() {
    if (CdPresentNow()) CdSend("play cdaudio");
}

void CD_SetPosition(int32_t milliseconds) {
    if (!CdPresentNow()) return;
    CdSend("set cdaudio time format milliseconds wait");
    if (CD_Playing()) CdSend("play cdaudio from %d", milliseconds);
    else CdSend("seek cdaudio to %d", milliseconds);
    CdSend("set cdaudio time format tmsf");
}

void CD_SetTrackPosition(int32_t milliseconds) {
    if (!CdPresentNow()) return;
    const int32_t track = CD_Track();
    if (track == 0) return;
    char position[64];
    std::snprintf(position, sizeof position, "%d:%d:%d", track, milliseconds / 60000, (milliseconds % 60000) / 1000);
    CdSend("set cdaudio time format tmsf wait");
    if (CD_Playing()) CdSend("play cdaudio from %s", position);
    else CdSend("seek cdaudio to %s", position);
    CdSend("set cdaudio time format tmsf");
}

void CD_OpenDoor() {
    CdSend("open cdaudio");
    CdSend("set cdaudio door open");
}

void CD_CloseDoor() {
    CdSend("open cdaudio");
    CdSend("set cdaudio door closed");
}
