// Games with sounds, written by the package writer and played in process
// through the real start-up, frame loop and shut-down. The audio core is
// driven through its entry points or the game's audio_* calls; the output
// console is kept in a file so tests can read what was logged.
#pragma once

#include <string>

#include "Files/Base/Console.h"
#include "Files/Sound/Audio_Main.h"
#include "Linux/Timing.h"
#include "Platform/Thread.h"
#include "support/AudioFiles.h"
#include "support/FileContents.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace soundgame {

// Every game here uses the newer audio system.
inline const char* kNewAudio = "[header]\nversion = 15\n[options]\nflags = new_audio\n";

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
    // device plays in real time.
    void PlayFor(int milliseconds) {
        const int64_t end = Timing_Time() + int64_t(milliseconds) * 1000;
        while (Timing_Time() < end) {
            Frames(1);
            Thread_Sleep(5);
        }
    }
    // Runs frames until the condition holds or the time has gone by.
    template <typename F>
    bool FramesUntil(F condition, int milliseconds = 3000) {
        const int64_t end = Timing_Time() + int64_t(milliseconds) * 1000;
        while (Timing_Time() < end) {
            if (condition()) return true;
            Frames(1);
            Thread_Sleep(5);
        }
        return condition();
    }

    void Tone(const std::string& name, ToneSpec spec) {
        const bool ogg = name.size() > 4 && name.compare(name.size() - 4, 4, ".ogg") == 0;
        WriteBytes(Path(name), ogg ? ToneOgg(spec) : ToneWav(spec));
    }
};

}  // namespace soundgame
