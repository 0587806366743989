/*
 * Builds a small two-room game from a text description and puts it into the state a played game
 * would have, so it can be saved and loaded without a window. StartGame writes the package in
 * memory, loads it, fills g_Slots with copies of the rooms and runs the setup code. The save code
 * reaches those rooms through the callbacks in kKeptRooms, so g_Slots, g_CurrentRoomIndex and the
 * runner's current room have to agree. ChangeGame and EndGame work on what StartGame left and must
 * come after it.
 */
#include "tools/SaveFuzz/SaveFuzzGame.h"

#include <cstring>

#include "Files/Code/Code.h"
#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/SaveArea.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/GameSave.h"
#include "Files/Run/RunState.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Runner/RunnerForm.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/Variable/BuiltinVariables_GlobalState.h"
#include "Platform/MemoryManager.h"
#include "tools/PackageWriter/PackageText.h"
#include "tools/PackageWriter/PackageWriter.h"

namespace savefuzz {
namespace {

// The order of rooms and instances matters: PlayRooms takes room 0 as the kept one and room 1 as
// the current one, and ChangeGame picks instances by position, so it needs two in rm_keep and
// three in rm_play.
constexpr const char* kGame = R"(
[header]
version = 16
game_id = 4242

[object obj_player]
depth = -10
persistent = true

[object obj_crate]
depth = 5

[asm]
.code setup
    push.d 5
    conv.d.v
    pop.v.v self.hp
    push.s "loot"
    conv.s.v
    push.i 2
    pop.v.v self.items[]
    push.s "saved"
    conv.s.v
    pop.v.v global.title
    push.d 2.5
    conv.d.v
    pop.v.v global.speed
.code change
    push.d -3
    conv.d.v
    pop.v.v self.hp
    push.d 7
    conv.d.v
    push.i 0
    pop.v.v self.items[]
    push.s "changed"
    conv.s.v
    pop.v.v global.title

[room rm_keep]
persistent = true
instance = obj_crate 8 8
instance = obj_crate 24 8
tile = 0 0 0 0 0 16 16 1000

[room rm_play]
caption = "Play"
instance = obj_player 32 32
instance = obj_crate 64 32
instance = obj_crate 96 32 xscale = 2
tile = 0 0 0 0 0 16 16 1000
tile = 16 16 0 16 0 16 16 900
)";

// At file scope because the loader is handed a bare pointer: the bytes stay valid after StartGame
// returns.
std::vector<uint8_t> g_PackageBytes;

// The room transitions' kept-room table, one slot per room index.
std::vector<CRoom*> g_Slots;
int32_t SlotCount() { return int32_t(g_Slots.size()); }
// An index outside the table gives null, so SetCurrentSlot(-1) leaves no current room.
CRoom* Slot(int32_t i) { return i >= 0 && i < SlotCount() ? g_Slots[size_t(i)] : nullptr; }
// New slots start null; rooms in slots cut off by a smaller size are not deleted here.
void ResizeSlots(int32_t n) { g_Slots.resize(size_t(n), nullptr); }
void SetSlot(int32_t i, CRoom* room) { g_Slots[size_t(i)] = room; }
void SetCurrentSlot(int32_t i) {
    g_CurrentRoomIndex = i;
    Room_SetCurrent(Slot(i));
}
const KeptRoomTable kKeptRooms = {SlotCount, Slot, ResizeSlots, SetSlot, SetCurrentSlot};

// Counts from 0 along the active list: n = 2 steps twice and gives the third instance. Null when
// the room is null or its list is too short.
CInstance* Nth(CRoom* room, int n) {
    CInstance* i = room ? room->active.head : nullptr;
    while (i && n-- > 0) i = i->next;
    return i;
}

int32_t CodeIndex(const char* name) {
    for (int32_t k = 0; k < g_CodePackage.entryCount; ++k)
        if (g_CodePackage.entries[k].name && std::strcmp(g_CodePackage.entries[k].name, name) == 0) return k;
    return -1;
}

// Runs one of the package's code entries with the nth instance of the
// current room as self; false when there is no such code or instance.
bool RunCode(const char* codeName, int instanceIndex) {
    int32_t index = CodeIndex(codeName);
    CInstance* self = Nth(Slot(g_CurrentRoomIndex), instanceIndex);
    // Leaves before the code object is made, so there is nothing to free.
    if (index < 0 || !self) return false;
    CCode* code = MEM_NEW(CCode, index, false);
    RValue result;
    RValue_InitUndefined(&result);
    Code_Execute(code, self, self, &result, 0);
    RValue_Free(&result);
    MEM_DELETE(code);
    // Errors are non-fatal here, so a failed run shows only in this flag. It is read and then
    // cleared, along with the message, so that one failure is not counted against the next run.
    bool ran = !g_ErrorOccurred;
    g_ErrorOccurred = false;
    g_LastError = RefString_ReleaseOrNull(g_LastError);
    return ran;
}

// Rooms as the transitions leave them: rm_keep visited and left (kept,
// its instances out of the id table and object lists), rm_play current.
void PlayRooms() {
    g_Slots.assign(size_t(Room_Count()), nullptr);
    CRoom* kept = MEM_NEW(CRoom);
    kept->CopyFrom(Room_Data(0), true);
    for (CInstance* i = kept->active.head; i; i = i->next) {
        if (i->object) i->object->RemoveInstance(i);
        Instance_RemoveFromIdHash(i);
    }
    g_Slots[0] = kept;
    CRoom* current = MEM_NEW(CRoom);
    current->CopyFrom(Room_Data(1), true);
    g_Slots[1] = current;
    // Comes last because it reads the slot filled just above.
    SetCurrentSlot(1);
}

}  // namespace

bool StartGame(const std::string& saveDirectory, std::string& error) {
    g_Headless = true;
    // Lets RunCode report a script error as false rather than have it end the program.
    g_ErrorsNonFatal = true;
    BuiltinVariable_RegisterArguments();
    packagewriter::PackageDesc desc;
    if (!packagewriter::ParseDescription(kGame, ".", desc, error) ||
        !packagewriter::WritePackage(desc, g_PackageBytes, error))
        return false;
    if (!Runner_LoadPackageFromMemory(g_PackageBytes.data(), g_PackageBytes.size())) {
        error = "the saved-game fuzz package does not load";
        return false;
    }
    IO_Init();
    GameSave_SetKeptRooms(&kKeptRooms);
    SaveArea_SetDirectories(saveDirectory.c_str(), saveDirectory.c_str(), saveDirectory.c_str());
    Run_InitEventDefaults();
    // Needs the loaded package, since it copies the rooms' data, and must precede the setup code,
    // which runs on instances of the current room.
    PlayRooms();
    // Both of the first two instances get their own hp and items; the globals are simply set twice
    // to the same values.
    if (!RunCode("setup", 0) || !RunCode("setup", 1)) {
        error = "the saved-game fuzz package's setup code does not run";
        return false;
    }
    return true;
}

void EndGame() {
    // The kept rooms are the table's alone: the table's storage goes at exit,
    // so they are freed here as a game's end frees the runner's own table.
    if (g_CurrentRoom) {
        g_CurrentRoom->DestroyActiveInstances();
        g_CurrentRoom->DestroyDeactivatedInstances();
    }
    // Cleared before the loop deletes the room it points to.
    Room_SetCurrent(nullptr);
    Object_ClearInstanceLists();
    for (CRoom*& room : g_Slots) {
        if (!room) continue;
        room->Clear();
        MEM_DELETE(room);
        // A null slot is skipped, so a second call deletes nothing twice.
        room = nullptr;
    }
}

void ChangeGame() {
    CRoom* current = Slot(g_CurrentRoomIndex);
    RunCode("change", 0);
    Nth(current, 0)->SetPosition(123, 45);
    Nth(current, 0)->SetAlarm(2, 30);
    // Changes a room that is kept but not current, so the save's kept-room part differs too.
    Nth(Slot(0), 1)->SetPosition(1, 2);
    current->AddTile(RoomTile{1, 2, 0, 0, 0, 8, 8, 500, 0, 1, 1, 0xFFFFFF, 1, true});
    // Position 2 is rm_play's third instance. Removal comes after the other lookups, so it cannot
    // shift the positions they count.
    Instance_Mark(Nth(current, 2));
    current->RemoveMarkedInstances();
    g_Score = 1500;
    g_Lives = 2;
    g_PendingRoom = 0;
}

}  // namespace savefuzz
