#include "Files/Run/RoomTransitions.h"

#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "Files/Graphics_API/RenderStateCache.h"
#include "Files/Graphics_API/VertexFormat.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code.h"
#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMGarbage.h"
#include "Files/Function/Function_Action.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Graphics/DrawShapes.h"
#include "Files/Graphics/TextLayout.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventLists.h"
#include "Files/Object/EventPerform.h"
#include "Files/Object/Instance.h"
#include "Files/Object/InstanceSlab.h"
#include "Files/Object/Object.h"
#include "Files/Object/QBObjectBase.h"
#include "Files/Particle/Effects.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Physics/PhysicsRoom.h"
#include "Files/Room/Layer.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/GameSave.h"
#include "Files/Run/RunState.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Sound/Audio_Main.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kOtherGameStart = 2;
constexpr int32_t kOtherGameEnd = 3;
constexpr int32_t kOtherRoomStart = 4;
constexpr int32_t kOtherRoomEnd = 5;

// One slot per room index; a persistent room stays in its slot after it is left.
CRoom** s_kept = nullptr;
int32_t s_keptCount = 0;

// Persistent instances between the end of one room and the start of the next.
CInstance** s_carried = nullptr;
int32_t s_carriedCount = 0;
int32_t s_carriedCapacity = 0;

void DefaultHeadlessExit() {
    std::fflush(nullptr);
    std::exit(0);
}
RunHeadlessExit s_headlessExit = DefaultHeadlessExit;

void GrowKept(int32_t count) {
    if (count <= s_keptCount) return;
    s_kept = static_cast<CRoom**>(MEM_REALLOC(s_kept, sizeof(CRoom*) * size_t(count)));
    for (int32_t k = s_keptCount; k < count; ++k) s_kept[k] = nullptr;
    s_keptCount = count;
}

void FreeRoom(CRoom* room) {
    if (!room) return;
    if (room == g_CurrentRoom) Room_SetCurrent(nullptr);
    room->Clear();
    MEM_DELETE(room);
}

void FreeKept() {
    for (int32_t k = 0; k < s_keptCount; ++k) FreeRoom(s_kept[k]);
    MEM_FREE(s_kept);
    s_kept = nullptr;
    s_keptCount = 0;
}

void Carry(CInstance* copy) {
    if (s_carriedCount == s_carriedCapacity) {
        // Grown by half again: thousands of persistent instances are
        // carried without copying the list once per handful.
        s_carriedCapacity = s_carriedCapacity == 0 ? 10 : s_carriedCount + s_carriedCount / 2;
        s_carried = static_cast<CInstance**>(MEM_REALLOC(s_carried, sizeof(CInstance*) * size_t(s_carriedCapacity)));
    }
    s_carried[s_carriedCount++] = copy;
}

void RemoveMarked() {
    if (g_CurrentRoom) g_CurrentRoom->RemoveMarkedInstances();
}

// The first instance of the room's active list with each id, as a walk
// from its head finds it; made once per room start when instances arrive.
class ActiveById {
public:
    explicit ActiveById(const CRoom* room) {
        for (CInstance* i = room->active.head; i; i = i->next) m_first.try_emplace(i->i_id, i);
    }
    CInstance* Find(int32_t id) const {
        auto found = m_first.find(id);
        return found == m_first.end() ? nullptr : found->second;
    }
    // A new member with an id that no member had.
    void Added(CInstance* i) { m_first.try_emplace(i->i_id, i); }

private:
    std::unordered_map<int32_t, CInstance*> m_first;
};

void MergeCarried(CRoom* room) {
    if (s_carriedCount == 0) return Run_FreeCarriedInstances();
    ActiveById active(room);
    for (int32_t k = 0; k < s_carriedCount; ++k) {
        CInstance* copy = s_carried[k];
        CInstance* target = active.Find(copy->i_id);
        if (target) {
            target->Assign(copy, true);
            // The body the room made stands where the instance was placed:
            // it is made again where the carried instance is.
            Physics_RecreateInstanceBody(target, room);
        } else {
            target = InstanceSlab_New(copy->i_x, copy->i_y, copy->i_id, copy->i_objindex, false);
            target->Assign(copy, true);
            room->active.InsertByDepth(target);
            active.Added(target);
            Instance_AddToIdHash(target);
            Layer_AddInstance(target);
        }
        target->carriedOver = true;
        QBObjectBase_Free(copy);
        s_carried[k] = nullptr;
    }
    s_carriedCount = 0;
    Run_FreeCarriedInstances();
}

void RunCreateEvents(CRoom* room) {
    for (int32_t k = 0; k < room->createdCount; ++k) {
        CInstance* i = InstanceTable_FindById(room->createdIds[k]);
        if (!i) continue;
        if (i->carriedOver) {
            i->carriedOver = false;
            continue;
        }
        if (i->i_marked) continue;
        Event_PerformObject(i, i, i->i_objindex, EVENT_CREATE, 0);
        if (i->creationCode) Code_ExecuteEvent(i->creationCode, i, i, nullptr, 0);
        i->created = true;
    }
    MEM_FREE(room->createdIds);
    room->createdIds = nullptr;
    room->createdCount = 0;
}

void RunRoomCreationCode(CRoom* room) {
    if (!room->creationCode || !room->creationCodeText) return;
    if (g_ObjectRuntimeMode) {
        Code_ExecuteEvent(room->creationCode, nullptr, nullptr, nullptr, 0);
    } else {
        // A stand-in self that joins no list: the code sees id 0 at 0, 0.
        CInstance* self = MEM_NEW(CInstance, 0.0f, 0.0f, 0, 0, false);
        Code_ExecuteEvent(room->creationCode, self, self, nullptr, 0);
        QBObjectBase_Free(self);
    }
}

}  // namespace

void Run_SetHeadlessExit(RunHeadlessExit hook) { s_headlessExit = hook ? hook : DefaultHeadlessExit; }

CRoom* Run_KeptRoom(int32_t index) { return index >= 0 && index < s_keptCount ? s_kept[index] : nullptr; }

namespace {

int32_t KeptCount() { return s_keptCount; }

// A load takes every room out before it resizes, so the slots that go are
// empty; the block itself never shrinks.
void KeptResize(int32_t count) {
    if (count < 0) count = 0;
    if (count <= s_keptCount) {
        s_keptCount = count;
        return;
    }
    GrowKept(count);
}

void KeptSet(int32_t slot, CRoom* room) {
    if (slot >= 0 && slot < s_keptCount) s_kept[slot] = room;
}

void KeptSetCurrent(int32_t slot) {
    g_CurrentRoomIndex = slot;
    Room_SetCurrent(Run_KeptRoom(slot));
}

const KeptRoomTable kKeptRoomTable = {KeptCount, Run_KeptRoom, KeptResize, KeptSet, KeptSetCurrent};

}  // namespace

const KeptRoomTable* Run_KeptRoomTable() { return &kKeptRoomTable; }

void Run_FreeCarriedInstances() {
    for (int32_t k = 0; k < s_carriedCount; ++k) QBObjectBase_Free(s_carried[k]);
    MEM_FREE(s_carried);
    s_carried = nullptr;
    s_carriedCount = s_carriedCapacity = 0;
}

void StartGame() {
    g_OutputConsole.Output("StartGame()\n");
    ObjectEventLists_Build();
    g_Score = 0;
    g_Lives = -1;
    g_CursorSprite = -1;
    g_FrameCounter = 0;
    g_TransitionKind = 0;
    // A restarted game draws circles as a new one does.
    Draw_ResetCirclePrecision();
    // Types and systems of the game that ended do not survive a restart.
    Particle_ClearAll();
    Action_ResetParticleState();
    FreeKept();
    GrowKept(Room_Count());
    // Copies carried out of the game that ended do not survive a restart.
    Run_FreeCarriedInstances();
    // A missing or failing initialisation function has ended the game.
    if (!Extension_RunInit()) return;
    const int32_t first = Room_First();
    Run_RoomStart(first, true);
    if (g_PendingRoom >= 0) {
        Run_RoomEnd(false);
        Run_RoomStart(g_PendingRoom, false);
    }
    g_OutputConsole.Output("StartGame() - DONE\n");
    MemoryManager::DumpMemory();
}

void Run_GotoRoom(int32_t index) {
    Run_RoomEnd(false);
    Run_RoomStart(index, false);
}

void Run_RoomEnd(bool ending) {
    Layer_RemoveAll();
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    RemoveMarked();
    // The events of leaving run even though a change is pending.
    const int32_t pending = g_PendingRoom;
    g_PendingRoom = PENDING_ROOM_NONE;
    Event_PerformAll(EVENT_OTHER, kOtherRoomEnd);
    RemoveMarked();
    if (ending) {
        Event_PerformAll(EVENT_OTHER, kOtherGameEnd);
        RemoveMarked();
    }
    g_PendingRoom = pending;
    IO_ResetVirtualKeys();

    Run_FreeCarriedInstances();
    for (CInstance* i = room->active.head; i; i = i->next) {
        if (i->i_marked || i->i_deactivated || !i->i_persistent) continue;
        CInstance* copy = InstanceSlab_New(i->i_x, i->i_y, i->i_id, i->i_objindex, false);
        copy->Assign(i, false);
        Carry(copy);
        Instance_Mark(i);
    }
    RemoveMarked();

    if (!room->persistent) {
        if (g_CurrentRoomIndex >= 0 && g_CurrentRoomIndex < s_keptCount && s_kept[g_CurrentRoomIndex] == room)
            s_kept[g_CurrentRoomIndex] = nullptr;
        FreeRoom(room);
    } else {
        // The room keeps its instances for its next visit, out of sight of
        // the id table and the object lists meanwhile.
        for (CInstance* i = room->active.head; i; i = i->next) {
            if (i->i_marked || i->i_deactivated || i->i_persistent) continue;
            if (i->object) i->object->RemoveInstance(i);
            Layer_RemoveInstance(i);
            Instance_RemoveFromIdHash(i);
        }
        Room_SetCurrent(nullptr);
    }
    g_ActivationChangedInstances.Clear();
}

void Run_RoomStart(int32_t index, bool first) {
    g_PendingRoom = PENDING_ROOM_NONE;
    if (first) IO_Clear();
    if (index < 0) {
        g_OutputConsole.Output("StartGame: the game has no room to start in\n");
        return;
    }
    GrowKept(index + 1);
    g_CurrentRoomIndex = index;
    CRoom* room = s_kept[index];
    const bool fresh = room == nullptr;
    if (!fresh) {
        for (CInstance* i = room->active.head; i; i = i->next) {
            if (i->object) i->object->AddInstance(i);
            Instance_AddToIdHash(i);
        }
        Room_SetCurrent(room);
    } else {
        room = MEM_NEW(CRoom);
        s_kept[index] = room;
        Room_SetCurrent(room);
        room->CopyFrom(Room_Data(index), true);
    }
    Layer_BuildFromRoom(room);
    Effect_Clear();
    Room_ResizeWindow();
    MergeCarried(room);
    // Instances carried in from another room left their bodies in its world.
    for (CInstance* i = room->active.head; i; i = i->next)
        if (!i->physicsObject) Physics_CreateInstanceBody(i, room);
    if (fresh) RunCreateEvents(room);
    RemoveMarked();
    if (first) {
        Event_PerformAll(EVENT_OTHER, kOtherGameStart);
        RemoveMarked();
    }
    if (fresh) RunRoomCreationCode(room);
    // A headless run ends here in its first room, whether or not the room
    // has creation code. A fatal error on the way is a failed run: the game
    // ends through the error path (exit status 1), never as a success.
    if (first && g_Headless && !g_ErrorTerminating) s_headlessExit();
    Event_PerformAll(EVENT_OTHER, kOtherRoomStart);
    RemoveMarked();
}

void Run_GameEnd() {
    Game_ClearPendingLoad();
    Run_RoomEnd(true);
    // A failing finalisation function has shown its fatal error; the rest
    // of the clean-up still runs, so nothing of the game is left behind.
    Extension_RunFinal();
    FreeKept();
    Room_SetCurrent(nullptr);
    g_CurrentRoomIndex = -1;
    Instance_ClearChangeLists();
    VM_CollectGarbage();
    Audio_StopAll(true);
    VM_ReleasePools();
    // A restarted game starts with the render states a started one has,
    // whatever blend, fog or culling this one left: the defaults, then, as
    // at graphics start-up, the start-up texture interpolation and the
    // texture addressing that goes with the repeat flags (the defaults alone
    // filter every texture).
    g_RenderStateCache.Reset();
    GR_ApplyDefaultStates();
    Text_Init();
    VertexFormat_Reset();
}
