// Saved games played through the runner executable: a game saves, changes
// its globals, an instance's variable and a kept persistent room, loads, and
// prints what it sees from the next step on.
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

#include <vector>

#include "support/FileContents.h"

namespace gamerun {
namespace {

using gamescript::Call;
std::string Int(int value) { return "    push.e " + std::to_string(value) + "\n    conv.i.v\n"; }
std::string Text(const std::string& text) { return "    push.s \"" + text + "\"\n    conv.s.v\n"; }
// Appends " name=value" (value read by the push line) to the text on the stack.
std::string Append(const std::string& name, const std::string& push) {
    return Text(name) + "    add.v.v\n" + push + "    call.i string 1\n    add.v.v\n";
}
std::string Print(const std::string& first, const std::string& firstPush, const std::string& rest) {
    return Text(first) + firstPush + "    call.i string 1\n    add.v.v\n" + rest + gamescript::PrintTop();
}
// Runs body in the step whose number (global.p) is n.
std::string At(int n, const std::string& body) {
    std::string label = "not" + std::to_string(n);
    return "    push.v global.p\n    push.e " + std::to_string(n) + "\n    set.i.v eq\n    bf " + label + "\n" + body +
           label + ":\n";
}

// obj_ctl (persistent, placed in room_one) numbers the steps in a buffer of
// its own, which no saved game holds, so a load does not turn the count
// back. room_two is persistent and holds obj_mark, whose v the game changes.
// The step's line shows the globals, obj_ctl's k and the room, and in
// room_two obj_mark's v.
std::string SaveGame(const std::string& save, const std::string& load) {
    std::string state = Print("p=", "    push.v global.p\n", Append(" g=", "    push.v global.g\n") +
                                                                Append(" k=", "    push.v self.k\n") +
                                                                Append(" room=", "    push.v builtin.room\n"));
    std::string mark = Print("v=", "    push.v 1.v\n", "");
    std::string step =
        ".code step\n" + state +
        At(1, "    push.e 10\n    pop.v.i global.g\n    push.e 20\n    pop.v.i self.k\n" + Call("room_goto", Int(1), 1)) +
        At(2, mark + "    push.e 7\n    pop.v.i 1.v\n" + Call("room_goto", Int(0), 1)) + At(3, save) +
        At(4, "    push.e 11\n    pop.v.i global.g\n    push.e 21\n    pop.v.i self.k\n" + Call("room_goto", Int(1), 1)) +
        At(5, mark + "    push.e 8\n    pop.v.i 1.v\n" + Call("room_goto", Int(0), 1)) +
        At(6, load + state) + At(7, Call("room_goto", Int(1), 1)) + At(8, mark + Call("game_end")) + "    exit.i\n";
    std::string begin =
        ".code begin\n    push.e 6\n    conv.i.v\n    push.e 0\n    conv.i.v\n    push.v global.buf\n"
        "    call.i buffer_peek 3\n    push.e 1\n    add.i.v\n    pop.v.v global.p\n"
        "    push.v global.p\n    push.e 6\n    conv.i.v\n    push.e 0\n    conv.i.v\n    push.v global.buf\n"
        "    call.i buffer_poke 4\n    popz.v\n    exit.i\n";
    std::string create = ".code create\n" + Int(1) + Int(0) + Int(8) + "    call.i buffer_create 3\n    pop.v.v global.buf\n" +
                         Int(1) + Int(1) + Int(1024) + "    call.i buffer_create 3\n    pop.v.v global.sb\n" +
                         "    push.e 0\n    pop.v.i global.g\n    push.e 0\n    pop.v.i self.k\n    exit.i\n";
    std::string markCreate = ".code mark_create\n    push.e 1\n    pop.v.i self.v\n    exit.i\n";
    return "[header]\nversion = 15\nproject = \"SaveGame\"\nwindow = 64 48\n[asm]\n" + create + begin + step + markCreate +
           "[object obj_ctl]\npersistent = true\nevent create 0 = create\nevent step 1 = begin\nevent step 0 = step\n"
           "[object obj_mark]\nevent create 0 = mark_create\n"
           "[room room_one]\nspeed = 60\ninstance = obj_ctl 0 0\n"
           "[room room_two]\nspeed = 60\npersistent = true\ninstance = obj_mark 8 8\n";
}

const std::string kSaveFile = Call("game_save", Text("save.dat"), 1);
const std::string kSaveBuffer = Call("game_save_buffer", "    push.v global.sb\n", 1);
const std::string kLoadBuffer =
    Call("buffer_seek", Int(0) + Int(0) + "    push.v global.sb\n", 3) + Call("game_load_buffer", "    push.v global.sb\n", 1);
std::string LoadFile(const std::string& name) { return Call("game_load", Text(name), 1); }

// The lines up to the load, the same for every run.
const std::vector<std::string> kBeforeLoad = {
    "p=1 g=0 k=0 room=0",  "p=2 g=10 k=20 room=1", "v=1",
    "p=3 g=10 k=20 room=0", "p=4 g=10 k=20 room=0", "p=5 g=11 k=21 room=1",
    "v=7",                  "p=6 g=11 k=21 room=0",
    // The load is only queued: the rest of its step sees the game unchanged.
    "p=6 g=11 k=21 room=0"};
const std::vector<std::string> kLoaded = {"p=7 g=10 k=20 room=0", "p=8 g=10 k=20 room=1", "v=7"};
const std::vector<std::string> kUnchanged = {"p=7 g=11 k=21 room=0", "p=8 g=11 k=21 room=1", "v=8"};

std::vector<std::string> GameLines(const std::string& output) {
    std::vector<std::string> lines;
    for (const std::string& line : OutputLines(output))
        if (line.rfind("p=", 0) == 0 || line.rfind("v=", 0) == 0) lines.push_back(line);
    return lines;
}
std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class RunnerSaveGameTest : public RunnerExecutableTest {
protected:
    std::string SaveArea(const std::string& name) const { return Path("data/SaveGame/" + name); }
};

TEST_F(RunnerSaveGameTest, SavedGameLoadedFromAFileOrABufferIsBackFromTheNextStep) {
    struct Case {
        const char* what;
        std::string save, load;
    };
    const Case cases[] = {
        {"file", kSaveFile, LoadFile("save.dat")},
        {"buffer", kSaveBuffer, kLoadBuffer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Write(SaveGame(c.save, c.load), "game.win"));
        ProgramOutcome r = RunRunner({"-game", "game.win"});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(GameLines(r.output), Joined(kBeforeLoad, kLoaded)) << r.output;
        EXPECT_EQ(r.output.find("WARNING"), std::string::npos) << r.output;
    }
}

TEST_F(RunnerSaveGameTest, DamagedSaveFileIsRefusedAndTheGameGoesOnUnchanged) {
    // A good save of this very game to damage: the save step writes it.
    ASSERT_TRUE(Write(SaveGame(kSaveFile, LoadFile("save.dat")), "game.win"));
    ProgramOutcome first = RunRunner({"-game", "game.win"});
    ASSERT_EQ(first.exitCode, 0) << first.output;
    std::string good = ReadWholeFile(SaveArea("save.dat"));
    ASSERT_GT(good.size(), 16u);
    std::string otherVersion = good;
    otherVersion[0] = char(otherVersion[0] + 1);
    struct Case {
        const char* what;
        std::string bytes;
        bool warned;
    };
    const Case cases[] = {
        {"empty", "", true},
        {"three bytes", good.substr(0, 3), true},
        {"cut in half", good.substr(0, good.size() / 2), true},
        {"last byte missing", good.substr(0, good.size() - 1), true},
        {"another format version", otherVersion, false},
    };
    ASSERT_TRUE(Write(SaveGame(kSaveFile, LoadFile("bad.dat")), "game.win"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteWholeFile(SaveArea("bad.dat"), c.bytes);
        ProgramOutcome r = RunRunner({"-game", "game.win"});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(GameLines(r.output), Joined(kBeforeLoad, kUnchanged)) << r.output;
        EXPECT_EQ(r.output.find("WARNING: Game load failed, the saved game is damaged or incomplete") !=
                      std::string::npos,
                  c.warned)
            << r.output;
    }
}

TEST_F(RunnerSaveGameTest, MissingSaveFileIsReportedAndTheGameGoesOnUnchanged) {
    ASSERT_TRUE(Write(SaveGame(kSaveFile, LoadFile("nothing.dat")), "game.win"));
    ProgramOutcome r = RunRunner({"-game", "game.win"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(GameLines(r.output), Joined(kBeforeLoad, kUnchanged)) << r.output;
    EXPECT_NE(r.output.find("WARNING: Game load failed,  not found"), std::string::npos) << r.output;
}

// A game with `count` globals g0, g1, ... set to base, base + 1, ... at its
// start. The saving game saves them to globals.dat in its first step; the
// loading one queues globals.dat at its start and prints its globals as
// "globals=a,b,..." in the step the load was applied in. Both games have
// the same rooms and objects: only their number of globals differs.
std::string CountedGlobals(int count, int base, bool saves) {
    std::string create = ".code create\n";
    for (int k = 0; k < count; ++k) create += Int(base + k) + "    pop.v.v global.g" + std::to_string(k) + "\n";
    if (!saves) create += LoadFile("globals.dat");
    std::string rest;
    for (int k = 1; k < count; ++k) rest += Append(",", "    push.v global.g" + std::to_string(k) + "\n");
    std::string step = ".code step\n" +
                       (saves ? Call("game_save", Text("globals.dat"), 1) : Print("globals=", "    push.v global.g0\n", rest)) +
                       Call("game_end") + "    exit.i\n";
    return "[header]\nversion = 15\nproject = \"Globals\"\nwindow = 64 48\n[asm]\n" + create + "    exit.i\n" + step +
           "[object obj_ctl]\nevent create 0 = create\nevent step 0 = step\n[room room_one]\ninstance = obj_ctl 0 0\n";
}

const char* const kFormatChanged = "Save game format has changed";

TEST_F(RunnerSaveGameTest, ASaveFromAGameWithAnotherNumberOfGlobalsIsAFormatChange) {
    struct Case {
        int saved, loading;
        bool loads;
    };
    const Case cases[] = {{3, 3, true}, {3, 4, false}, {4, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.saved) + " globals saved, " + std::to_string(c.loading) + " loading");
        ASSERT_TRUE(Write(CountedGlobals(c.saved, 10, true), "saver.win"));
        ProgramOutcome saved = RunRunner({"-game", "saver.win"});
        ASSERT_EQ(saved.exitCode, 0) << saved.output;
        ASSERT_TRUE(Write(CountedGlobals(c.loading, 20, false), "loader.win"));
        ProgramOutcome r = RunRunner({"-game", "loader.win"});
        // Not taken for a damaged save: the error of a format change ends the game.
        EXPECT_EQ(r.output.find("damaged or incomplete"), std::string::npos) << r.output;
        if (c.loads) {
            EXPECT_EQ(r.exitCode, 0) << r.output;
            EXPECT_NE(r.output.find("\nglobals=10,11,12\n"), std::string::npos) << r.output;
            EXPECT_EQ(r.output.find(kFormatChanged), std::string::npos) << r.output;
        } else {
            EXPECT_NE(r.exitCode, 0) << r.output;
            EXPECT_NE(r.output.find(kFormatChanged), std::string::npos) << r.output;
            EXPECT_EQ(r.output.find("globals="), std::string::npos) << r.output;
        }
    }
}

// With errors non-fatal (the debugger's quiet mode) the load goes on: the
// globals both games have take their saved values, the loading game's
// others keep theirs, and the rest of the save is read in step.
class SaveGameNonFatal : public LoggedGameTest {};

TEST_F(SaveGameNonFatal, AFormatChangeLoadsTheGlobalsBothGamesHave) {
    struct Case {
        int saved, loading;
        const char* printed;
    };
    const Case cases[] = {{3, 4, "globals=10,11,12,23;"}, {4, 3, "globals=10,11,12;"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.saved) + " globals saved, " + std::to_string(c.loading) + " loading");
        ASSERT_TRUE(Start(CountedGlobals(c.saved, 10, true)));
        Frames(3);
        Finish();
        ASSERT_TRUE(Start(CountedGlobals(c.loading, 20, false)));
        g_ErrorsNonFatal = true;
        Frames(3);
        g_ErrorsNonFatal = false;
        EXPECT_EQ(Take(), c.printed);
        Finish();
    }
}

}  // namespace
}  // namespace gamerun
