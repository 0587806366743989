#include "Files/Run/GameSaveRecords.h"

#include "Files/Code/RValue.h"
#include "Files/Object/InstanceSaveRecord.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomSave.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/GameSave.h"
#include "Files/Run/GameSaveTable.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/PackageFixups.h"
#include "Files/Runner/PackageHeader.h"
#include "Files/Variable/BuiltinVariables_GlobalState.h"
#include "Platform/MemoryManager.h"

namespace {

const char* CaptionText(const RefString* caption) { return caption && caption->text ? caption->text : ""; }

void SetCaption(RefString** caption, const char* text) {
    RefString_ReleaseOrNull(*caption);
    *caption = RefString_New(text ? text : "");
}

// The room change a saved game may ask for: none, an end, a restart, an
// abort, or a room the game has.
bool ValidPendingRoom(int32_t room) {
    return room == PENDING_ROOM_NONE || room == PENDING_ROOM_END_GAME || room == PENDING_ROOM_RESTART ||
           room == PENDING_ROOM_ABORT || Room_Exists(room);
}

}  // namespace

SavedRunState::~SavedRunState() {
    MEM_FREE(scoreCaption);
    MEM_FREE(livesCaption);
    MEM_FREE(healthCaption);
}

SavedRooms::~SavedRooms() {
    for (int32_t i = 0; i < count; ++i) {
        if (!slots || !slots[i]) continue;
        // Instances first: a room must not outlive an instance list it reads.
        slots[i]->Clear();
        MEM_DELETE(slots[i]);
    }
    MEM_FREE(slots);
}

void Game_WriteRunState(SaveWriter& out) {
    out.S32(kSaveFormatVersion);
    out.S32(g_Gen8Header.gameId);
    out.S32(g_CurrentRoomIndex);
    out.S32(g_PendingRoom);
    out.S32(g_TransitionKind);
    out.S32(g_Score);
    out.Flag(g_ShowScore);
    out.Flag(g_ShowScoreSet);
    out.Text(CaptionText(g_ScoreCaption));
    out.S32(g_Lives);
    out.Flag(g_ShowLives);
    out.Text(CaptionText(g_LivesCaption));
    out.F64(g_Health);
    out.Flag(g_ShowHealth);
    out.Text(CaptionText(g_HealthCaption));
    out.S32(g_CursorSprite);
    out.S32(g_FrameCounter);
    out.Flag(g_DrawEnabled);
}

bool Game_ReadRunState(SaveReader& in, SavedRunState* out) {
    out->version = in.S32();
    if (!in.Ok() || out->version != kSaveFormatVersion) return false;
    out->gameId = in.S32();
    out->room = in.S32();
    out->pendingRoom = in.S32();
    out->transitionKind = in.S32();
    out->score = in.S32();
    out->showScore = in.Flag();
    out->showScoreSet = in.Flag();
    out->scoreCaption = in.Text();
    out->lives = in.S32();
    out->showLives = in.Flag();
    out->livesCaption = in.Text();
    out->health = in.F64();
    out->showHealth = in.Flag();
    out->healthCaption = in.Text();
    out->cursorSprite = in.S32();
    out->frameCounter = in.S32();
    out->drawEnabled = in.Flag();
    if (in.Ok() && (!Room_Exists(out->room) || !ValidPendingRoom(out->pendingRoom))) in.Fail();
    return in.Ok();
}

void Game_ApplyRunState(const SavedRunState& run) {
    g_CurrentRoomIndex = run.room;
    g_PendingRoom = run.pendingRoom;
    g_TransitionKind = run.transitionKind;
    g_Score = run.score;
    g_ShowScore = run.showScore;
    g_ShowScoreSet = run.showScoreSet;
    SetCaption(&g_ScoreCaption, run.scoreCaption);
    g_Lives = run.lives;
    g_ShowLives = run.showLives;
    SetCaption(&g_LivesCaption, run.livesCaption);
    g_Health = run.health;
    g_ShowHealth = run.showHealth;
    SetCaption(&g_HealthCaption, run.healthCaption);
    g_CursorSprite = run.cursorSprite;
    g_FrameCounter = run.frameCounter;
    g_DrawEnabled = run.drawEnabled;
}

void Game_WriteRooms(SaveWriter& out) {
    const KeptRoomTable& table = GameSave_KeptRoomTable();
    int32_t n = table.count();
    out.S32(n);
    out.S32(g_LastInstanceId);
    out.S32(g_LastTileId);
    for (int32_t i = 0; i < n; ++i) {
        CRoom* room = table.get(i);
        out.Flag(room != nullptr);
        if (room) Room_SaveState(room, out);
    }
}

bool Game_ReadRooms(SaveReader& in, const SavedRunState& run, SavedRooms* out) {
    // Each slot takes at least its flag.
    int32_t n = in.Count(4);
    out->lastInstanceId = in.S32();
    out->lastTileId = in.S32();
    if (!in.Ok()) return false;
    out->slots = static_cast<CRoom**>(MEM_ALLOC_CLEAR(sizeof(CRoom*) * size_t(n > 0 ? n : 1)));
    out->count = n;
    for (int32_t i = 0; i < n && in.Ok(); ++i) {
        if (!in.Flag()) continue;
        // A kept room is a room of the game's table.
        if (!in.Ok() || !Room_Exists(i)) {
            in.Fail();
            break;
        }
        // What the record leaves out (creation code, physics settings,
        // layer definitions) comes from the room's table entry.
        out->slots[i] = MEM_NEW(CRoom);
        out->slots[i]->CopyFrom(Room_Data(i), false);
        Room_LoadState(out->slots[i], in);
    }
    // The game goes on in the saved current room: its slot must hold it.
    if (in.Ok() && (run.room >= n || out->slots[run.room] == nullptr)) in.Fail();
    return in.Ok();
}

bool Game_CheckGlobals(SaveReader& in) {
    // Laid out by GlobalVariables_Save: the saving game's count, a value per
    // global of that game, then the declared flags as a count and one word
    // each. The saved count is what steps over the values: a save from a game
    // with another number of globals must reach GlobalVariables_Load, which
    // reports the format change, rather than be read out of step as damaged.
    int32_t saved = in.Count(4);
    for (int32_t k = 0; k < saved && in.Ok(); ++k) {
        RValue value;
        RValue_InitUndefined(&value);
        in.Check(RValue_Deserialise(&value, in.Buffer()));
        RValue_Free(&value);
    }
    int32_t flags = in.Count(4);
    for (int32_t k = 0; k < flags && in.Ok(); ++k) in.S32();
    return in.Ok();
}
