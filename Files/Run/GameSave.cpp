#include "Files/Run/GameSave.h"

#include <cstring>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Buffer/BufferTable.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/LoadSave.h"
#include "Files/Object/InstanceSaveRecord.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomSave.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/GameSaveRecords.h"
#include "Files/Run/GameSaveTable.h"
#include "Files/Run/RoomTransitions.h"
#include "Files/Run/RunState.h"
#include "Files/Variable/VariableAccess.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kSaveBufferSize = 0x20000;
constexpr const char* kNullName = "WARNING: Game load failed, null filename passed\n";
constexpr const char* kNotFound = "WARNING: Game load failed, %s not found\n";
constexpr const char* kAlreadyQueued = "WARNING: Load game being ignored due to load game already queued\n";
constexpr const char* kNoBuffer = "WARNING: No buffer available for %d\n";
constexpr const char* kDamaged = "WARNING: Game load failed, the saved game is damaged or incomplete\n";
constexpr const char* kNoRoomTable = "WARNING: Game load failed, no room table to load into\n";

// ---- the kept-room table ----

const KeptRoomTable* g_KeptRooms = nullptr;

// Saves can read the room transitions' kept rooms without a table: one
// slot per room of the game (and up to the current room's index).
int32_t ReadOnlyCount() {
    int32_t n = Room_Count();
    return g_CurrentRoomIndex >= n ? g_CurrentRoomIndex + 1 : n;
}
void NoResize(int32_t) {}
void NoSet(int32_t, CRoom*) {}
void NoCurrent(int32_t) {}
const KeptRoomTable kReadOnly = {ReadOnlyCount, Run_KeptRoom, NoResize, NoSet, NoCurrent};

// ---- the load queue ----

// Buffers are held by index and serial, never by pointer: the game may
// delete a queued buffer (and make another in its slot) before the step.
struct QueuedBuffer {
    int32_t id = -1;
    int64_t serial = 0;
};
QueuedBuffer g_Queued;
QueuedBuffer g_Temporary;  // made by game_load for its file

bool StillThere(const QueuedBuffer& b) { return b.id >= 0 && Buffer_GetSerial(b.id) == b.serial; }

void DeleteTemporary() {
    if (StillThere(g_Temporary)) Buffer_Delete(g_Temporary.id);
    g_Temporary = QueuedBuffer{};
}

void WriteGame(IBuffer* buffer) {
    SaveWriter out(buffer);
    Game_WriteRunState(out);
    GlobalVariables_Save(buffer);
    Game_WriteRooms(out);
    IO_SaveState(buffer);
}

// The saved bytes from the buffer's position, copied into a fixed buffer
// of our own: reads then end where the data ends (a wrap buffer's ring is
// unrolled once), and the game's buffer is left alone until the load is
// known to be good. The copy starts at the same alignment phase, so the
// padding a typed write left lines up. Sets *start to the copy's first
// saved byte.
IBuffer* CopySavedBytes(IBuffer* source, int32_t* start) {
    int32_t position = source->m_Position;
    int32_t phase = source->m_Alignment > 1 ? (position + source->m_WrapOffset) % source->m_Alignment : 0;
    bool fullRing = source->m_Type == buffer_wrap && source->m_UsedSize == source->m_Size;
    int32_t length = fullRing ? source->m_Size : source->m_UsedSize - position;
    if (length < 0 || position < 0 || position > source->m_Size) length = 0;
    if (length > BUFFER_MAX_SIZE - phase) length = BUFFER_MAX_SIZE - phase;
    int32_t size = phase + length;
    uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(size_t(size) + 1));
    if (length > 0) {
        int32_t first = source->m_Size - position < length ? source->m_Size - position : length;
        std::memcpy(block + phase, source->m_Data + position, size_t(first));
        if (first < length) std::memcpy(block + phase + first, source->m_Data, size_t(length - first));
    }
    IBuffer* copy = MEM_NEW(Buffer_Standard, block, size, buffer_fixed, source->m_Alignment, true);
    copy->m_Position = phase;
    *start = phase;
    return copy;
}

// Every instance of the running game leaves: the current room's are
// destroyed, every object's lists are emptied, then the old kept rooms go.
void RemoveRunningRooms(const KeptRoomTable& table, int32_t newCount) {
    if (g_CurrentRoom) {
        g_CurrentRoom->DestroyActiveInstances();
        g_CurrentRoom->DestroyDeactivatedInstances();
    }
    Object_ClearInstanceLists();
    int32_t old = table.count();
    for (int32_t i = 0; i < old; ++i) {
        CRoom* room = table.get(i);
        if (!room) continue;
        table.set(i, nullptr);
        room->Clear();
        MEM_DELETE(room);
    }
    table.resize(newCount);
}

void InstallRooms(const KeptRoomTable& table, SavedRooms& rooms, int32_t current) {
    RemoveRunningRooms(table, rooms.count);
    for (int32_t i = 0; i < rooms.count; ++i) {
        table.set(i, rooms.slots[i]);
        rooms.slots[i] = nullptr;
    }
    table.setCurrent(current);
    Room_RegisterInstances(table.get(current));
    // No id handed out later may meet one the load brought back.
    int32_t lastId = rooms.lastInstanceId, lastTile = rooms.lastTileId;
    for (int32_t i = 0; i < table.count(); ++i) {
        CRoom* room = table.get(i);
        if (!room) continue;
        for (CInstanceList* list : {&room->active, &room->deactivated})
            for (CInstance* instance = list->head; instance; instance = instance->next)
                if (instance->i_id > lastId) lastId = instance->i_id;
        for (int32_t k = 0; k < room->tileCount; ++k)
            if (!room->tiles[k].removed && room->tiles[k].id > lastTile) lastTile = room->tiles[k].id;
    }
    Room_SetLastInstanceId(lastId);
    Room_SetLastTileId(lastTile);
    Room_ResizeWindow();
}

// Reads the whole saved game, then (only when all of it was good) puts it
// in place of the running one.
bool LoadGame(IBuffer* bytes) {
    SaveReader in(bytes);
    SavedRunState run;
    if (!Game_ReadRunState(in, &run)) {
        // Another version is passed over without a word.
        if (run.version == kSaveFormatVersion || !in.Ok()) g_OutputConsole.Output("%s", kDamaged);
        return false;
    }
    int32_t globals = bytes->m_Position;
    SavedRooms rooms;
    bool read = Game_CheckGlobals(in) && Game_ReadRooms(in, run, &rooms);
    // The input block comes last and reads whole before it changes
    // anything, so it is the last check and the first change.
    if (read) in.Check(IO_LoadState(bytes));
    if (!read || !in.Ok()) {
        g_OutputConsole.Output("%s", kDamaged);
        return false;
    }
    int32_t end = bytes->m_Position;
    Game_ApplyRunState(run);
    bytes->Seek(0, globals);
    GlobalVariables_Load(bytes);
    InstallRooms(GameSave_KeptRoomTable(), rooms, run.room);
    bytes->Seek(0, end);
    return true;
}

}  // namespace

const KeptRoomTable& GameSave_KeptRoomTable() { return g_KeptRooms ? *g_KeptRooms : kReadOnly; }
bool GameSave_HasKeptRoomTable() { return g_KeptRooms != nullptr; }
void GameSave_SetKeptRooms(const KeptRoomTable* table) { g_KeptRooms = table; }

void Game_Save(const char* fileName) {
    if (!fileName) return;
    IBuffer* buffer = MEM_NEW(Buffer_Standard, kSaveBufferSize, buffer_grow, 1);
    WriteGame(buffer);
    LoadSave_WriteFile(fileName, buffer->GetDataPtr(), buffer->m_Position);
    MEM_DELETE(buffer);
}

bool Game_SaveBuffer(int32_t bufferId) {
    IBuffer* buffer = Buffer_Get(bufferId);
    if (!buffer) return false;
    WriteGame(buffer);
    return true;
}

void Game_RequestLoad(const char* fileName) {
    if (!fileName) {
        g_OutputConsole.Output("%s", kNullName);
        return;
    }
    // Refused before the file is read, so no second temporary buffer is made.
    if (g_Temporary.id >= 0) {
        g_OutputConsole.Output("%s", kAlreadyQueued);
        return;
    }
    std::string path = LoadSave_ResolveExistingPath(fileName);
    int32_t size = 0;
    uint8_t* bytes = path.empty() ? nullptr : LoadSave_ReadFile(path.c_str(), &size);
    if (!bytes) {
        g_OutputConsole.Output(kNotFound, path.c_str());
        return;
    }
    int32_t id = Buffer_CreateWrapped(bytes, size, true);
    if (!Game_RequestLoadBuffer(id)) {
        Buffer_Delete(id);
        return;
    }
    g_Temporary = QueuedBuffer{id, Buffer_GetSerial(id)};
}

bool Game_RequestLoadBuffer(int32_t bufferId) {
    if (g_Temporary.id >= 0) {
        g_OutputConsole.Output("%s", kAlreadyQueued);
        return false;
    }
    if (!Buffer_Get(bufferId)) {
        g_OutputConsole.Output(kNoBuffer, bufferId);
        return false;
    }
    g_Queued = QueuedBuffer{bufferId, Buffer_GetSerial(bufferId)};
    return true;
}

bool Game_ApplyPendingLoad() {
    if (g_Queued.id < 0) return false;
    QueuedBuffer queued = g_Queued;
    g_Queued = QueuedBuffer{};
    bool loaded = false;
    if (!StillThere(queued)) {
        g_OutputConsole.Output(kNoBuffer, queued.id);
    } else if (!GameSave_HasKeptRoomTable()) {
        g_OutputConsole.Output("%s", kNoRoomTable);
    } else {
        IBuffer* source = Buffer_Get(queued.id);
        int32_t start = 0;
        IBuffer* copy = CopySavedBytes(source, &start);
        loaded = LoadGame(copy);
        // The game's buffer moves on past what was read, as a direct read would.
        if (loaded) source->Seek(1, copy->m_Position - start);
        MEM_DELETE(copy);
    }
    // Whatever happened, the temporary buffer goes, so later loads are taken.
    DeleteTemporary();
    return loaded;
}

void Game_ClearPendingLoad() {
    g_Queued = QueuedBuffer{};
    DeleteTemporary();
}
