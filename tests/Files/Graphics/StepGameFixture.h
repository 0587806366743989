// Games whose one object draws from its step event (no draw events run in
// a frame yet) in a 160 x 120 room, with t_pixel, t_array and t_error.
#pragma once

#include <string>

#include "Files/Code/ScriptError.h"
#include "Files/Run/GameCommandsRooms.h"
#include "Files/Run/MessagePump.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace stepgame {

// t_error("text", ...) logs "E" when the last report held every text, with
// "!" when it was fatal, and lets the game go on after a fatal one.
inline void T_Error(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    std::string report = g_LastError && g_LastError->text ? g_LastError->text : "";
    bool all = !report.empty();
    for (int i = 0; i < argc; ++i) all = all && report.find(QBGetString(args, i)) != std::string::npos;
    gamerun::Log() += all ? (g_ErrorTerminating ? "E!;" : "E;") : "not [" + report + "];";
    g_LastError = RefString_ReleaseOrNull(g_LastError);
    g_ErrorTerminating = false;
    g_PendingRoom = PENDING_ROOM_NONE;
}

// t_array(v, ...) answers an array of its arguments.
inline void T_Array(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    for (int i = 0; i < argc; ++i) RValue_ArraySet(&result, &args[i], i);
}

inline std::string Error(const std::string& text) { return gamescript::Do("t_error", {"\"" + text + "\""}); }

// Back to plain 2D, whatever an earlier game of this process left.
inline std::string Reset2D() {
    using gamescript::Do;
    return Do("d3d_end") + Do("d3d_transform_set_identity") +
           Do("d3d_set_projection_ortho", {"0", "0", "160", "120", "0"});
}

class StepGame : public gamerun::GameRunTest {
protected:
    void SetUp() override {
        GameRunTest::SetUp();
        if (IsSkipped()) return;
        gamescript::Printer() = "t_log";
    }
    void TearDown() override {
        // Each fatal report posted a quit message; the pump stops at the
        // first, so the rest go here rather than end the next test's game.
        for (int i = 0; i < 32; ++i) ProcessMessages();
        GameRunTest::TearDown();
        gamescript::Printer() = "show_debug_message";
    }
    void AddTestBuiltins() override {
        Function_Add("t_pixel", gamerun::T_Pixel, 2, false);
        Function_Add("t_error", T_Error, -1, false);
        Function_Add("t_array", T_Array, -1, false);
    }
    // extra: further sections of the package (shaders).
    bool StartStepping(const std::string& step, const std::string& extra = "") {
        return Start("[header]\nversion = 15\nwindow = 160 120\nlast_instance_id = 100001\n[asm]\n"
                     ".code painter_step\n" + step + "    exit.i\n[object obj_painter]\nevent step 0 = painter_step\n"
                     "[room room_one]\nsize = 160 120\ninstance = obj_painter 0 0 id = 100001\n" + extra);
    }
};

}  // namespace stepgame
