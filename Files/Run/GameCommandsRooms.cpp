/*
 * Turns room changes, game end and restart into a pending room value handed to the installed host.
 * Moves to a room go through GoToRoom, which also resets the transition kind and replaces a
 * missing room with the abort value. Screenshots are apart from this and are saved during the
 * call.
 */
#include "Files/Run/GameCommandsRooms.h"

#include "Files/Base/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/Graphics/ImageFiles.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/GameCommandsError.h"
#include "Host/Window/Window.h"

namespace {

// Only the pointer is kept, so the host must outlive its use here.
const GameCommandRoomHost* g_Host = nullptr;

void SetPending(int32_t room) {
    if (g_Host && g_Host->setPendingRoom) g_Host->setPendingRoom(room);
}
// -1 stands for no room when the host cannot tell.
int32_t CurrentRoom() { return g_Host && g_Host->currentRoomIndex ? g_Host->currentRoomIndex() : -1; }
void SetTransitionKind(int32_t kind) {
    if (g_Host && g_Host->setTransitionKind) g_Host->setTransitionKind(kind);
}

// A missing room stops the game at the end of the stage.
void GoToRoom(int32_t room) {
    SetPending(room);
    SetTransitionKind(0);
    if (Room_Exists(room)) return;
    ReportScriptError(Command_FormatError("Unexisting room number: ", room), true);
    // Must come after the first SetPending, whose missing room it overwrites.
    SetPending(PENDING_ROOM_ABORT);
}

void StopWith(const char* message) {
    ReportScriptError(message, true);
    SetPending(PENDING_ROOM_ABORT);
}

}  // namespace

void GameCommands_SetRoomHost(const GameCommandRoomHost* host) { g_Host = host; }

void Command_RoomGoto(int32_t room) { GoToRoom(room); }

void Command_RoomGotoPrevious() {
    int32_t current = CurrentRoom();
    if (current == Room_First()) return StopWith("Moving to previous room before the first room.");
    GoToRoom(Room_Previous(current));
}

void Command_RoomGotoNext() {
    int32_t current = CurrentRoom();
    if (current == Room_Last()) return StopWith("Moving to next room after the last room.");
    GoToRoom(Room_Next(current));
}

void Command_RoomRestart() { GoToRoom(CurrentRoom()); }

// End and restart skip GoToRoom, whose check is meant for room indexes, and leave the transition
// kind alone.
void Command_EndGame() { SetPending(PENDING_ROOM_END_GAME); }
void Command_RestartGame() { SetPending(PENDING_ROOM_RESTART); }

void Command_SaveScreenshot(const char* fileName) {
    if (!fileName || !*fileName) {
        ReportScriptError("Trying to save screen to empty image file name.", false);
        return;
    }
    int32_t w = 0, h = 0;
    Window_GetClientSize(&w, &h);
    ScreenSave(fileName, 0, 0, w, h);
}
