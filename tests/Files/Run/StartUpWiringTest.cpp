// The pieces the start-up joins: every builtin family registered in its
// place, every hook installed, and games run by the runner executable that
// reach what the start-up joined (the command line's parameters, the sound
// resource builtins, error_occurred, the saved globalvar marks, format-14
// locals, zip_unzip).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Buffer/BufferBuiltins.h"
#include "Files/Code/VM.h"
#include "Files/Run/ErrorDialog.h"
#include "Files/Function/Function_Action.h"
#include "Files/Function/Function_DataStructures.h"
#include "Files/Function/Function_Event.h"
#include "Files/Function/Function_Movement.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Function/Function_ResourceSounds.h"
#include "Files/Physics/Function_Physics.h"
#include "Files/Function/MathBuiltins.h"
#include "Files/Function/PlatformBuiltins.h"
#include "Files/Function/ShapeBuiltins.h"
#include "Files/Graphics/D3DBuiltins.h"
#include "Files/Graphics/DrawBuiltins.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics/GraphicsBuiltins.h"
#include "Files/Graphics/ShaderBuiltins.h"
#include "Files/Graphics/SpriteDrawBuiltins.h"
#include "Files/Animation/SkeletonWorld.h"
#include "Files/Object/CollisionSprite.h"
#include "Files/Graphics/SurfaceBuiltins.h"
#include "Files/Graphics/TileBuiltins.h"
#include "Files/Graphics/TextBuiltins.h"
#include "Files/Graphics/VertexBuiltins.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/Run/ReleaseMode.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/FileBuiltins.h"
#include "Files/Networking/Networking.h"
#include "Files/Particle/ParticleBuiltins.h"
#include "Files/Steam/SteamBuiltins.h"
#include "Files/javascript/JSRuntime.h"
#include "Files/Run/GameBuiltins.h"
#include "Files/Run/GameCommandsRooms.h"
#include "Files/Run/HighscoreBuiltins.h"
#include "Files/Run/InputBuiltins.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/Sound/Audio_Builtins.h"
#include "Files/Sound/Sound_Builtins.h"
#include "Files/Variable/VariableAccess.h"
#include "support/BuiltinCall.h"
#include "support/FileContents.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace {

using namespace gamerun;
using namespace gamescript;

// Every builtin family in the order the start-up registers it: the builtin table
// after start-up is these families' names one after another, so every
// builtin's id is the one the family tables give it. A family that lands
// joins this table where its group stands.
struct Family {
    // Used only in the failure message for a family that registers nothing; several rows share one
    // group.
    const char* group;
    void (*registrar)();
};
// Row order is part of the check: two swapped rows fail at the first name that differs, even
// though every builtin is still registered.
const Family kFamilies[] = {
    {"Game..", RegisterMovementFunctions},
    {"Game..", RegisterMotionPlanningFunctions},
    {"Game..", RegisterInstanceFunctions},
    {"Game..", RegisterGameFunctions},
    {"Game..", RegisterShapeFunctions},
    {"Math..", RegisterMathFunctions},
    {"Graphic..", RegisterDisplayFunctions},
    {"Graphic..", RegisterWindowFunctions},
    {"Graphic..", RegisterScreenSaveFunctions},
    {"Graphic..", RegisterDrawPixelFunctions},
    {"Graphic..", RegisterDrawColourFunctions},
    {"Graphic..", RegisterColourFunctions},
    {"Graphic..", RegisterRenderStateFunctions},
    {"Graphic..", RegisterDrawShapeFunctions},
    {"Graphic..", RegisterUserPrimitiveFunctions},
    {"Graphic..", RegisterTextureFunctions},
    {"Graphic..", RegisterTextFunctions},
    {"Graphic..", RegisterSpriteDrawFunctions},
    {"Graphic..", RegisterCornerIdFunctions},
    {"Graphic..", RegisterTileFunctions},
    {"Graphic..", RegisterSurfaceFunctions},
    {"Graphic..", RegisterSkeletonFunctions},
    {"Graphic..", RegisterSwfAAFunctions},
    {"Action..", RegisterActionFunctions},
    {"File..", RegisterFileFunctions},
    {"Resource..", RegisterSpriteResourceFunctions},
    {"Resource..", RegisterBackgroundResourceFunctions},
    {"Resource..", RegisterSoundResourceFunctions},
    {"Resource..", RegisterFontResourceFunctions},
    {"Resource..", RegisterScriptResourceFunctions},
    {"Resource..", Function_RegisterVMBuiltins},
    {"Resource..", RegisterPathFunctions},
    {"Resource..", RegisterTimelineFunctions},
    {"Resource..", RegisterObjectFunctions},
    {"Resource..", RegisterRoomResourceFunctions},
    {"Resource..", RegisterAssetFunctions},
    {"Interaction..", RegisterInteractionFunctions},
    {"3D..", RegisterD3DFunctions},
    {"Particle..", RegisterParticleFunctions},
    {"Misc..", RegisterMiscFunctions},
    {"DS..", RegisterDataStructureFunctions},
    {"Sound..", InitSoundFunctions},
    {"Sound..", RegisterLegacySoundFunctions},
    {"Physics..", InitPhysicsFunctions},
    {"Gamepad..", RegisterGamepadFunctions},
    {"Buffers..", RegisterBufferFunctions},
    {"Buffers..", RegisterVertexBufferFunctions},
    {"Networking..", RegisterNetworkingFunctions},
    {"Shaders..", RegisterShaderFunctions},
    {"Shaders..", RegisterVertexFormatFunctions},
    {"Shaders..", InitSteamFunctions},
    {"Shaders..", InitPushFunctions},
    {"Quib..", InitQuibFunctions},
    {"Quib..", JS_RegisterVMBuiltins},
    {"Quib..", InitWin8Functions},
};

// The names a family registers, in its order, registered alone.
std::vector<std::string> NamesOf(void (*registrar)()) {
    // The table is global, so it is emptied first to make index 0 the family's own first builtin.
    // The names are copied into strings before the second call frees the entries, and that call
    // leaves nothing for the next family to be counted with.
    Function_FreeAll();
    registrar();
    std::vector<std::string> names;
    for (int32_t i = 0; i < Function_Count(); ++i) names.emplace_back(Function_Get(i)->name);
    Function_FreeAll();
    return names;
}

// The object has no events, so no game code runs and whatever the tests see comes from the
// start-up or from their own calls.
constexpr const char* kIdleGame =
    "[header]\nversion = 15\nwindow = 64 48\n[object obj]\n[room r]\ninstance = obj 0 0\n";

class StartUpWiring : public GameRunTest {};

TEST_F(StartUpWiring, EveryFamilyIsRegisteredInItsPlace) {
    std::vector<std::string> expected;
    for (const Family& f : kFamilies) {
        // NamesOf empties the builtin table, so all families must be collected before Start fills
        // it; calling it afterwards would wipe the very table under test.
        std::vector<std::string> names = NamesOf(f.registrar);
        EXPECT_FALSE(names.empty()) << f.group;
        expected.insert(expected.end(), names.begin(), names.end());
    }
    ASSERT_TRUE(Start(kIdleGame));
    // The test's own builtins come first; the families follow them.
    int32_t first = 0;
    while (first < Function_Count() && std::strncmp(Function_Get(first)->name, "t_", 2) == 0) ++first;
    // Comparing the counts first keeps the loop below inside the table and catches a family
    // registered at start-up but absent from kFamilies, which a comparison of the expected names
    // alone would miss at the end of the table.
    ASSERT_EQ(Function_Count() - first, int32_t(expected.size()));
    for (size_t k = 0; k < expected.size(); ++k) {
        // If the test's builtins took ids 0 to 2, first would be 3 and expected[0] would be
        // compared with id 3. The check is an ASSERT because one extra or lost builtin shifts all
        // the names after it, and only the first mismatch tells where.
        ASSERT_EQ(Function_Get(first + int32_t(k))->name, expected[k]) << "builtin id " << first + int32_t(k);
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(expected[k].c_str(), &id)) << expected[k];
    }
}

// The hooks are mostly judged by their effect, in one started game that the rows share and change
// in turn. The order of the rows therefore matters: the fatal report comes last because it stops
// the game.
TEST_F(StartUpWiring, EveryBuiltHookIsInstalled) {
    ASSERT_TRUE(Start(kIdleGame));
    // Goes full screen as Alt+Enter does; true when the window went at the
    // display change of the next frame.
    auto fullScreen = [this] {
        // The call only asks for the change, and the frame after it carries it out. Both the
        // game's flag and the window's real state must agree, so a request that never reached the
        // window does not pass.
        MainWindow_SetFullScreen(true);
        Frames(1);
        return g_FullScreen && Window_IsFullscreen();
    };
    auto windowed = [] { return !g_FullScreen && !Window_IsFullscreen(); };
    struct Hook {
        const char* name;
        // The rows capture the helpers above by reference and are called inside this test, while
        // those still exist. In the full-screen rows && skips the box or report if the window
        // never went full screen, and the comma runs that call before windowed() looks at the
        // result.
        std::function<bool()> installed;
    } hooks[] = {
        {"the interpreter pumps window messages in long loops", [] { return VM_GetMessagePump() == &Runner_InterpreterPoll; }},
        {"a message box leaves full screen",
         [&] { return fullScreen() && (MessageBox_ShowUtf8("box"), windowed()); }},
        {"a shown error report leaves full screen",
         [&] { return fullScreen() && (ReportScriptError("report", false), windowed()); }},
        {"a message box leaves full screen while the switch off waits for its display change",
         [&] { return fullScreen() && (MainWindow_SetFullScreen(false), MessageBox_ShowUtf8("box"), windowed()); }},
        {"a resize reaches the back buffer at the display change",
         [this] {
             ProcessMessages();  // the window's own size changes from the rows above
             // The player makes the window 200 x 150.
             Window_SetClientSize(200, 150);
             // Delivers the size change made above, so the frames that follow can bring the back
             // buffer to the new size.
             ProcessMessages();
             Frames(12);
             int32_t w = 0, h = 0;
             GR_GetBackbufferSize(w, h);
             return w == 200 && h == 150;
         }},
        {"the globalvar marks are set", [] { return GlobalVarFlags_Count() == 10000; }},
        {"vertex-format handles resolve in the batcher",
         [] {
             CallBuiltin("vertex_format_begin");
             CallBuiltin("vertex_format_add_position_3d");
             // The format holds a single 3D position: three floats of 4 bytes, so the batcher must
             // answer a stride of 12 for the handle that vertex_format_end returned.
             return VertexFormatStride(uint32_t(CallBuiltin("vertex_format_end").Real())) == 12;
         }},
        {"release mode swaps the vertex writers",
         [] {
             BuiltinHandler checked = FindBuiltin("vertex_position");
             Runner_SetReleaseMode(false);
             bool swapped = FindBuiltin("vertex_position") != checked;
             // Passing true restores the checked writers, both for the comparison below and for
             // the code that runs after this row.
             Runner_SetReleaseMode(true);
             return swapped && FindBuiltin("vertex_position") == checked;
         }},
        {"the buffer builtins find vertex buffers",
         [] {
             int32_t vb = int32_t(CallBuiltin("vertex_create_buffer").Real());
             int32_t b = int32_t(CallBuiltin("buffer_create_from_vertex_buffer", {double(vb), 1, 1}).Real());
             // An empty vertex buffer is found (and refused as empty), not missing.
             std::string report = g_LastError && g_LastError->text ? g_LastError->text : "";
             // The -1 alone would not tell why the call was refused, so the text of the last error
             // has to name the empty buffer.
             return b == -1 && report.find("Can't create buffer from empty vertex buffer.") != std::string::npos;
         }},
        {"skeletons answer the collision questions", [] { return CollisionSkeleton_Services() != nullptr; }},
        {"a shown report asks the error dialog",
         [] {
             // The box is a lambda without captures and can reach only a static. A static keeps
             // its value between calls, hence the separate reset on the next line.
             static bool asked;
             asked = false;
             ErrorDialog_SetBox([](const char*, const char*, bool) {
                 asked = true;
                 return ErrorBoxChoice::Ignore;
             });
             ReportScriptError("report", false);
             // Takes the box away again, so that the fatal report in the next row does not run
             // this lambda.
             ErrorDialog_SetBox(nullptr);
             return asked;
         }},
        {"the error reporter stops the game after a fatal report",
         [] {
             ReportScriptError("fatal", true);
             // Read before the messages are pumped, so the result shows the state that the report
             // itself left behind.
             bool stopping = g_PendingRoom == PENDING_ROOM_ABORT;
             // The quit it posts ends this game, not the next test's.
             ProcessMessages();
             return stopping;
         }},
    };
    // EXPECT lets the remaining hooks run after one fails, and the name tells which one it was.
    for (Hook& h : hooks) EXPECT_TRUE(h.installed()) << h.name;
}

TEST_F(StartUpWiring, AGameMadeForFullScreenStartsThereAndLeavesForAReport) {
    // Apart from option_flags the game matches kIdleGame. No frame is run before the checks, so
    // the window must already be full screen when Start returns.
    ASSERT_TRUE(Start("[header]\nversion = 15\nwindow = 64 48\noption_flags = 1\n[object obj]\n[room r]\n"
                      "instance = obj 0 0\n"));
    EXPECT_TRUE(g_FullScreen);
    EXPECT_TRUE(Window_IsFullscreen());
    ReportScriptError("report", false);
    EXPECT_FALSE(g_FullScreen);
    EXPECT_FALSE(Window_IsFullscreen());
}

// Games played by the runner executable; what they printed.
class JoinedGame : public RunnerExecutableTest {
protected:
    // Returns the lines printed before the start-up reported that it was done, and keeps the whole
    // output in m_output for failure messages. The exit code is checked here, so the tests need
    // not repeat it.
    std::vector<std::string> Play(const std::string& description, std::vector<std::string> arguments = {}) {
        if (!Write(description, "game.win")) {
            // ASSERT cannot be used in a function that returns a value, so the failure is recorded
            // by hand and an empty list goes back to the caller.
            ADD_FAILURE() << "the writer refused the game";
            return {};
        }
        // The game's switch goes in front of the test's own arguments, which fixes the positions
        // that the parameter builtins report.
        arguments.insert(arguments.begin(), {"-game", "game.win"});
        ProgramOutcome played = RunRunner(arguments);
        EXPECT_EQ(played.exitCode, 0) << played.output;
        m_output = played.output;
        // The game runs in its first instance's creation, inside the start.
        std::vector<std::string> printed = Printed(played.output);
        // Cutting the list at k also ends the loop, since k + 1 is then past the new size.
        for (size_t k = 0; k < printed.size(); ++k)
            if (printed[k] == "StartGame() - DONE") printed.resize(k);
        return printed;
    }
    // A game whose one instance runs code at its creation, then ends.
    static std::string Game(const std::string& code, int version = 15) {
        // game_end follows the test's code in the same creation event, so each of these games ends
        // by itself once its code has run.
        return "[header]\nversion = " + std::to_string(version) + "\nwindow = 64 48\n[asm]\n.code create\n" + code +
               Do("game_end") + "    exit.i\n[object obj]\nevent create 0 = create\n[room r]\ninstance = obj 0 0\n";
    }
    std::string m_output;
};

TEST_F(JoinedGame, ParametersAreTheRunnersCommandLine) {
    // The expected count is 5 for four arguments, as the program itself is counted too; its name
    // would be parameter 0, which is not shown. "extra words" must arrive as one parameter despite
    // its space.
    std::string code = Show("parameter_count");
    for (int i = 1; i <= 4; ++i) code += Show("parameter_string", {std::to_string(i)});
    std::vector<std::string> printed = Play(Game(code), {"-noaudio", "extra words"});
    EXPECT_EQ(printed, (std::vector<std::string>{"5", "-game", "game.win", "-noaudio", "extra words"})) << m_output;
}

TEST_F(JoinedGame, SoundResourceBuiltinsAreThereWithNoSounds) {
    std::string code = Show("sound_exists", {"0"}) + Show("sound_get_kind", {"0"}) + Show("sound_get_name", {"0"});
    std::vector<std::string> printed = Play(Game(code));
    // The size is asserted before the list is indexed. The third line, the name of a sound that
    // does not exist, has to be printed but its text is not compared.
    ASSERT_EQ(printed.size(), 3u) << m_output;
    EXPECT_EQ(printed[0], "0");
    EXPECT_EQ(printed[1], "-1");
}

TEST_F(JoinedGame, ErrorOccurredFollowsAShownReport) {
    // The five lines in order: the flag starts at 0, the report of the failed delete is printed,
    // sound_delete returns 0, the flag reads 1, and after the game clears it the flag reads 0. The
    // report appears and sets the flag even under -noerrors.
    std::string code = ShowVar("builtin.error_occurred") + Show("sound_delete", {"3"}) +
                       ShowVar("builtin.error_occurred") + Set("builtin.error_occurred", "0") +
                       ShowVar("builtin.error_occurred");
    std::vector<std::string> printed = Play(Game(code), {"-noerrors"});
    EXPECT_EQ(printed, (std::vector<std::string>{"0", "!Trying to delete non-existing sound.", "0", "1", "0"}))
        << m_output;
}

TEST_F(JoinedGame, SavedGamesCarryTheGlobalvarMarks) {
    // The game loads its own save in the same event that wrote it, so the size it prints equals
    // the file's size on disk only if game_save finished writing before it returned.
    std::string code = Do("game_save", {"\"save.dat\""}) + Keep("b", "buffer_load", {"\"save.dat\""}) +
                       Show("buffer_get_size", {"global.b"});
    std::vector<std::string> printed = Play(Game(code));
    std::string saved = ReadWholeFile(Path("data/Game/save.dat"));
    ASSERT_EQ(printed, std::vector<std::string>{std::to_string(saved.size())}) << m_output;
    // The globals end with the marks: their count, then one word each.
    std::string marks(4 + 4 * 10000, '\0');
    // The count is a little-endian word: 10000 is 0x2710, so the bytes are 0x10, 0x27, 0, 0. With
    // 10000 words of zero behind it, the pattern is 40004 bytes long.
    marks[0] = char(10000 & 0xFF);
    marks[1] = char(10000 >> 8);
    // The string was built with an explicit length, so its zero bytes take part in the search. The
    // pattern may stand anywhere in the file; its position is not checked.
    EXPECT_NE(saved.find(marks), std::string::npos);
}

TEST_F(JoinedGame, FormatFourteenGamesKeepTheirLocalsInListsAndDiscardResults) {
    // Each run has its own locals: the script's t is not the caller's. Call
    // results are discarded with the older numbering's opcode 31, which runs
    // as popz.
    std::string code =
        ".script add_one\n.locals t\n    push.v self.argument0\n    pop.v.v local.t\n    push.v local.t\n"
        "    push.i 1\n    add.i.v\n    ret.v\n"
        ".code create\n.locals t\n    push.d 41\n    pop.v.d local.t\n    push.v local.t\n"
        "    call.i add_one 1\n    pop.v.v global.g\n    push.s \"kept\"\n    pop.v.s self.iv\n"
        "    push.v global.g\n    call.i show_debug_message 1\n    popz.v\n"
        "    push.v local.t\n    call.i add_one 1\n    popz.v\n"
        "    push.v local.t\n    call.i show_debug_message 1\n    popz.v\n"
        "    push.v self.iv\n    call.i show_debug_message 1\n    popz.v\n"
        "    call.i game_end 0\n    popz.v\n    exit.i\n";
    // The description is written out here because Game() puts its own code header before the code,
    // while this code brings a script and its lists of locals.
    std::string game = "[header]\nversion = 14\nwindow = 64 48\n[asm]\n" + code +
                       "[object obj]\nevent create 0 = create\n[room r]\ninstance = obj 0 0\n";
    // t is 41, so add_one gives 42, which is stored in global.g and shown first. The second call's
    // result is dropped, then t is shown as 41, and last the text kept in the instance variable.
    EXPECT_EQ(Play(game), (std::vector<std::string>{"42", "41", "kept"})) << m_output;
}

TEST_F(JoinedGame, UnzipAnswersTheArchivesEntryCount) {
    // ZipFile stores entries uncompressed by default, so the text can be found and replaced in the
    // raw archive. Both texts are 11 bytes long, which keeps every offset and size valid; only the
    // entry's checksum no longer matches.
    ProgramOutcome made = RunProgram(
        {"/usr/bin/env", "python3", "-c",
         "import zipfile\n"
         "with zipfile.ZipFile('pack.zip', 'w') as z:\n"
         "    z.writestr('one.txt', 'one')\n"
         "    z.writestr('empty.txt', '')\n"
         "    z.writestr('../outside.txt', 'no')\n"
         "    z.writestr('damaged.txt', 'intact text')\n"
         "data = open('pack.zip', 'rb').read()\n"
         "open('pack.zip', 'wb').write(data.replace(b'intact text', b'broken text'))\n"});
    // Without a working python3 there is no archive to unpack, so the test is skipped rather than
    // failed.
    if (made.exitCode != 0) GTEST_SKIP() << "no python3 zipfile: " << made.output;
    // The 4 counts all the archive's entries, including the refused outside.txt and damaged.txt.
    // Of the three files asked for, only one.txt exists afterwards: the empty entry leaves no
    // file, and neither does the damaged one.
    std::string code = Show("zip_unzip", {"\"pack.zip\"", "\"out\""}) + Show("file_exists", {"\"out/one.txt\""}) +
                       Show("file_exists", {"\"out/empty.txt\""}) + Show("file_exists", {"\"out/damaged.txt\""});
    // An entry whose bytes fail their check is refused whole and still counts.
    EXPECT_EQ(Play(Game(code)), (std::vector<std::string>{"UNZIP: refusing entry '../outside.txt' outside the destination",
                                                          "read underflow detected", "4", "1", "0", "0"}))
        << m_output;
    // Read straight from disk, which also shows that the relative folder "out" was placed in the
    // game's save area.
    EXPECT_EQ(ReadWholeFile(Path("data/Game/out/one.txt")), "one");
}

}  // namespace
