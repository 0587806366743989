#include "Files/Run/GameBuiltins.h"

#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Function/GameSaveBuiltins.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/GameCommandsRooms.h"
#include "Linux/Timing.h"

namespace {

// Waits are capped so that a game never stalls the runner for long.
constexpr int64_t kLongestSleep = 3000000;

void F_RoomGoto(RValue&, CInstance*, CInstance*, int, RValue* args) { Command_RoomGoto(QBGetInt32(args, 0)); }
void F_RoomGotoPrevious(RValue&, CInstance*, CInstance*, int, RValue*) { Command_RoomGotoPrevious(); }
void F_RoomGotoNext(RValue&, CInstance*, CInstance*, int, RValue*) { Command_RoomGotoNext(); }
void F_RoomRestart(RValue&, CInstance*, CInstance*, int, RValue*) { Command_RoomRestart(); }
void F_GameEnd(RValue&, CInstance*, CInstance*, int, RValue*) { Command_EndGame(); }
void F_GameRestart(RValue&, CInstance*, CInstance*, int, RValue*) { Command_RestartGame(); }

void F_RoomPrevious(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int32_t room = QBGetInt32(args, 0);
    RValue_InitReal(&result, Room_Exists(room) && room != Room_First() ? Room_Previous(room) : -1);
}

void F_RoomNext(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int32_t room = QBGetInt32(args, 0);
    RValue_InitReal(&result, Room_Exists(room) && room != Room_Last() ? Room_Next(room) : -1);
}

// Room transitions are not supported by this runner.
void F_TransitionUnsupported(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitReal(&result, -1); }

void F_Sleep(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // Milliseconds widened before the product, so a large count cannot wrap
    // round to a short or negative wait.
    int64_t microseconds = int64_t(QBGetInt32(args, 0)) * 1000;
    if (microseconds <= 0) return;
    Timing_Sleep(microseconds > kLongestSleep ? kLongestSleep : microseconds);
}

struct GameBuiltin {
    const char* name;
    BuiltinHandler handler;
    int32_t arguments;
};

// In registration order; the saved-game builtins join between
// game_restart and transition_define.
constexpr GameBuiltin kGameBuiltins[] = {
    {"room_goto", F_RoomGoto, 1},
    {"room_goto_previous", F_RoomGotoPrevious, 0},
    {"room_goto_next", F_RoomGotoNext, 0},
    {"room_previous", F_RoomPrevious, 1},
    {"room_next", F_RoomNext, 1},
    {"room_restart", F_RoomRestart, 0},
    {"game_end", F_GameEnd, 0},
    {"game_restart", F_GameRestart, 0},
    {"transition_define", F_TransitionUnsupported, 2},
    {"transition_exists", F_TransitionUnsupported, 1},
    {"sleep", F_Sleep, 1},
};

}  // namespace

void RegisterGameFunctions() {
    // Function ids follow registration order: the saved-game builtins take
    // their place right after game_restart.
    for (const GameBuiltin& b : kGameBuiltins) {
        Function_Add(b.name, b.handler, b.arguments, true);
        if (b.handler == F_GameRestart) RegisterGameSaveFunctions();
    }
}

void EndGame() { Command_EndGame(); }
