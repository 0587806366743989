/*
 * Puts the save and load builtins into the function table and ties queued loads to the frame loop.
 * A save handler passes its argument straight on, while a load handler only files a request, which
 * the hook installed at registration later carries out.
 */
#include "Files/Code/Function.h"
#include "Files/Function/GameSaveBuiltins.h"
#include "Files/Run/FrameLoop.h"
#include "Files/Run/GameSave.h"

namespace {

// None of these gives a value of its own.
void F_GameLoad(RValue&, CInstance*, CInstance*, int, RValue* args) { Game_RequestLoad(QBGetString(args, 0)); }
void F_GameSave(RValue&, CInstance*, CInstance*, int, RValue* args) { Game_Save(QBGetString(args, 0)); }
void F_GameSaveBuffer(RValue&, CInstance*, CInstance*, int, RValue* args) { Game_SaveBuffer(QBGetInt32(args, 0)); }
void F_GameLoadBuffer(RValue&, CInstance*, CInstance*, int, RValue* args) {
    Game_RequestLoadBuffer(QBGetInt32(args, 0));
}

// The step applies a queued load before its input update.
void ApplyQueuedLoad() { Game_ApplyPendingLoad(); }

struct GameSaveRegistration {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
};

const GameSaveRegistration kGameSaveFunctions[] = {
    {"game_load", F_GameLoad, 1},
    {"game_save", F_GameSave, 1},
    {"game_save_buffer", F_GameSaveBuffer, 1},
    {"game_load_buffer", F_GameLoadBuffer, 1},
};

}  // namespace

void RegisterGameSaveFunctions() {
    for (const GameSaveRegistration& entry : kGameSaveFunctions)
        Function_Add(entry.name, entry.handler, entry.argumentCount, true);
    // Installed together with the builtins, so a script that can request a load also has a step
    // that applies it.
    Run_SetPendingLoadHook(ApplyQueuedLoad);
}
