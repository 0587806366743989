// Games with sounds, written by the package writer and played in process
// through the real start-up, frame loop and shut-down. The audio core is
// driven through its entry points or the game's audio_* calls; the output
// console is kept in a file so tests can read what was logged.
#pragma once

#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Sound/Audio_Main.h"
#include "Linux/Timing.h"
#include "Platform/Thread.h"
#include "support/AudioFiles.h"
#include "support/ChildProcess.h"
#include "support/FileContents.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace soundgame {

// Every game here uses the newer audio system.
inline const char* kNewAudio = "[header]\nversion = 15\n[options]\nflags = new_audio\n";

// The device's own clock: the nanoseconds of sound it has mixed, read from
// the library itself (-1 with no device). It stands still while the null
// device rests, and falls behind the wall clock when a loaded machine keeps
// the mixer waiting.
inline int64_t MixClock() {
    ALCcontext* context = alcGetCurrentContext();
    ALCdevice* device = context ? alcGetContextsDevice(context) : nullptr;
    auto get = device ? reinterpret_cast<LPALCGETINTEGER64VSOFT>(alcGetProcAddress(device, "alcGetInteger64vSOFT"))
                      : nullptr;
    ALCint64SOFT nanoseconds = -1;
    if (get) get(device, ALC_DEVICE_CLOCK_SOFT, 1, &nanoseconds);
    return nanoseconds;
}

class SoundGameTest : public gamerun::GameRunTest {
protected:
    void SetUp() override {
        GameRunTest::SetUp();
        if (IsSkipped()) return;
        gamescript::Printer() = "t_log";
        Console_SetLogFile(1, Path("console.txt").c_str());
    }
    void TearDown() override {
        GameRunTest::TearDown();
        Console_SetLogFile(1, nullptr);
        gamescript::Printer() = "show_debug_message";
    }

    // The output console since the start of the test.
    std::string Console() { return ReadWholeFile(Path("console.txt")); }

    // Frames run while the clock moves on by that many milliseconds: the
    // device plays in real time. On a loaded machine the audio threads may
    // get less done in that time than the clock says, so a check of how far
    // a sound or a group got waits for its own clock (FramesUntil) instead.
    void PlayFor(int milliseconds) {
        const int64_t end = Timing_Time() + int64_t(milliseconds) * 1000;
        while (Timing_Time() < end) {
            Frames(1);
            Thread_Sleep(5);
        }
    }
    // How long a wait for what a test expects may take before it counts as
    // never: a minute, as a sanitizer build on a machine whose every core is
    // busy may run the frames and the audio threads many times slower than
    // an idle one. A wait whose condition holds ends at once.
    static constexpr int kPatience = 60000;
    // Runs frames until the condition holds or the time has gone by.
    template <typename F>
    bool FramesUntil(F condition, int milliseconds = kPatience) {
        const int64_t end = Timing_Time() + int64_t(milliseconds) * 1000;
        while (Timing_Time() < end) {
            if (condition()) return true;
            Frames(1);
            Thread_Sleep(5);
        }
        return condition();
    }

    void Tone(const std::string& name, ToneShape tone) {
        const bool ogg = name.size() > 4 && name.compare(name.size() - 4, 4, ".ogg") == 0;
        WriteBytes(Path(name), ogg ? ToneOgg(tone) : ToneWav(tone));
    }

    // Runs the test named by the filter in a child process of this binary
    // whose device is OpenAL Soft's "wave" driver writing the mix to the
    // file (the driver and its configuration are chosen once per process).
    // The child sees the variable set.
    ProgramOutcome PlayInWaveChild(const std::string& filter, const std::string& mix, const char* childVariable) {
        Touch("alsoft.conf", ("[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n"
                              "dither = false\noutput-limiter = false\nhrtf = false\n[wave]\nfile = " + mix + "\n")
                                 .c_str());
        setenv(childVariable, "1", 1);
        setenv("ALSOFT_CONF", Path("alsoft.conf").c_str(), 1);
        const char* drivers = std::getenv("ALSOFT_DRIVERS");
        const std::string keptDrivers = drivers ? drivers : "";
        setenv("ALSOFT_DRIVERS", "wave", 1);
        ProgramOutcome child = RunProgram({"/proc/self/exe", "--gtest_filter=" + filter});
        unsetenv(childVariable);
        unsetenv("ALSOFT_CONF");
        if (drivers) setenv("ALSOFT_DRIVERS", keptDrivers.c_str(), 1);
        else unsetenv("ALSOFT_DRIVERS");
        return child;
    }
};

// One sounding stretch of a mix: where it starts, how long it sounds (in
// samples), the amplitude of each channel, and how far its start is from
// the source tone (-1 when it is shorter than the tone).
struct Segment {
    long start = 0, length = 0;
    double left = 0, right = 0, residual = -1;
};

// The mix cut into segments by wave_segments.py; empty with the script's
// output in *failure when it fails.
inline std::vector<Segment> MeasureSegments(const std::string& mix, const std::string& source, std::string* failure) {
    const std::string script = std::string(std::getenv("RUNNER_SOURCE_DIR")) + "/tests/Files/Sound/wave_segments.py";
    ProgramOutcome measured = RunProgram({"/usr/bin/env", "python3", script, mix, source});
    std::vector<Segment> segments;
    if (measured.exitCode != 0) {
        *failure = measured.output;
        return segments;
    }
    std::istringstream lines(measured.output);
    for (Segment s; lines >> s.start >> s.length >> s.left >> s.right >> s.residual;) segments.push_back(s);
    *failure = measured.output;
    return segments;
}

}  // namespace soundgame
