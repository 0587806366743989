#include "tools/BuiltinFuzz/BuiltinFuzzGame.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "Files/Background/BackgroundTable.h"
#include "Files/Buffer/BufferAsync.h"
#include "Files/Buffer/BufferTable.h"
#include "Files/Code/ScriptError.h"
#include "Files/Font/FontTable.h"
#include "Files/Graphics/Model3D.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics_API/VertexBuffer.h"
#include "Files/Graphics_API/VertexFormat.h"
#include "Files/IO/AsyncRequest.h"
#include "Files/IO/FileBuiltins.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IniFile.h"
#include "Files/IO/SaveArea.h"
#include "Files/Motion/MotionGrid.h"
#include "Files/Object/EventNames.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Object/QBObjectBase.h"
#include "Files/Path/PathTable.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/FrameLoop.h"
#include "Files/Run/GameCommandsRooms.h"
#include "Files/Run/Highscore.h"
#include "Files/Run/MessagePump.h"
#include "Files/Run/Relaunch.h"
#include "Files/Run/RoomTransitions.h"
#include "Files/Run/RunState.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Run/StartUp.h"
#include "Files/Runner/RunnerForm.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Support/DS_Tables.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableList.h"
#include "Files/javascript/JSThrow.h"
#include "Files/timeline/TimeLineTable.h"
#include "Linux/FileSystem.h"
#include "Platform/MemoryManager.h"
#include "tools/PackageWriter/PackageText.h"
#include "tools/PackageWriter/PackageWriter.h"
#include "tools/SaveFuzz/SavedGameBytes.h"

namespace builtinfuzz {
namespace {

// The walker steps, moves and runs the timeline, so a frame after the calls
// reaches what they changed; the crate stands still. The physics room's
// balls fall onto a floor they collide with, so its calls meet bodies,
// fixtures and contacts.
constexpr const char* kGame = R"(
[header]
version = 16
game_id = 4343
project = "BuiltinFuzz"

[asm]
.code walker_step
    push.d 1
    conv.d.v
    pop.v.v global.steps
    exit.i
.code moment_mark
    push.d 2
    conv.d.v
    pop.v.v global.moment
    exit.i
.code ball_hit
    push.d 3
    conv.d.v
    pop.v.v global.hits
    exit.i

[timeline tl_marks]
moment = 0 moment_mark
moment = 5 moment_mark

[path pth_square]
point = 0 0
point = 64 0 50
point = 64 64
point = 0 64 200

[object obj_walker]
event step 0 = walker_step

[object obj_crate]
solid = true
depth = 5

[sprite spr_body]
size = 10 10
frames = -1

[object obj_ball]
sprite = 0
physics = 0 1 0.5 0 0.1 0.1 0.2 false true false
physics_point = 0 0
physics_point = 5 0
event collision 3 = ball_hit

[object obj_floor]
sprite = 0
physics = 1 0 0 0 0 0 0.5 false true false
physics_point = -100 -5
physics_point = 100 -5
physics_point = 100 5
physics_point = -100 5
event collision 2 = ball_hit

[room rm_main]
size = 320 240
instance = obj_walker 32 32
instance = obj_walker 96 32 xscale = 2
instance = obj_crate 64 64
instance = obj_crate 160 120

[room rm_physics]
size = 320 240
physics = true 0 10 0.1
instance = obj_ball 100 150
instance = obj_ball 160 40 rotation = 30
instance = obj_floor 160 200
instance = obj_walker 32 32
)";

std::string s_root;                // the temporary folder, removed at exit
std::vector<uint8_t> s_base;       // the game as StartGame left it
int32_t s_basePaths = 0, s_baseTimelines = 0, s_baseObjects = 0;
int32_t s_baseSprites = 0, s_baseBackgrounds = 0, s_baseFonts = 0;

// Every surface but the one the room is drawn into.
void FreeScriptSurfaces() {
    std::vector<int32_t> ids;
    g_Surfaces.ForEach([&](int32_t id, SurfaceRecord*) { ids.push_back(id); });
    for (int32_t id : ids) Surface_Free(id, false);
}
CInstance* s_standIn = nullptr;

// A folder in memory when the machine has one: file builtins write often.
bool MakeRoot() {
    std::string pattern = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/builtin_fuzz_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) return false;
    s_root = buffer.data();
    atexit([] { Directory_DeleteTree(s_root.c_str()); });
    return true;
}

bool WritePackage(const char* description, const std::string& path, std::string& error) {
    packagewriter::PackageDesc desc;
    std::vector<uint8_t> bytes;
    if (!packagewriter::ParseDescription(description, ".", desc, error) || !packagewriter::WritePackage(desc, bytes, error))
        return false;
    FILE* file = fopen(path.c_str(), "wb");
    bool written = file != nullptr && fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file == nullptr || fclose(file) != 0 || !written) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// The start-up's error consequences but the quit: a fatal error leaves its
// stop pending, where CancelFatalStop finds it.
void KeepRunningAfterFatalErrors() {
    static ScriptErrorHost host{};
    host.describeLocation = Event_DescribeLocation;
    host.clearInput = IO_Clear;
    host.setPendingRoom = [](int32_t room) { g_PendingRoom = room; };
    ScriptError_SetHost(&host);
}

void ForgetErrors() {
    g_LastError = RefString_ReleaseOrNull(g_LastError);
    g_ErrorOccurred = false;
    g_ErrorTerminating = false;
    JS_ClearException();
}

}  // namespace

bool StartGame(std::string& error) { return StartGame(kGame, error); }

bool StartGame(const char* description, std::string& error) {
    if (!MakeRoot()) {
        error = "no temporary folder";
        return false;
    }
    // The save area lands inside the temporary folder, the window nowhere.
    setenv("XDG_DATA_HOME", (s_root + "/data").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    std::string path = s_root + "/game.win";
    if (!WritePackage(description, path, error)) return false;
    g_Headless = true;
    g_ShowErrorDialog = false;
    g_ErrorsNonFatal = true;
    ScriptError_SetExitHook([](int) {});
    Run_SetHeadlessExit([] {});
    g_GameFileName = static_cast<char*>(MEM_ALLOC(path.size() + 1));
    std::memcpy(g_GameFileName, path.c_str(), path.size() + 1);
    if (!Runner_InitGlobals() || !Runner_StartUp()) {
        error = "the builtin fuzz game does not start";
        return false;
    }
    KeepRunningAfterFatalErrors();
    if (!RunFrame()) {
        error = "the builtin fuzz game stops after its first frame";
        return false;
    }
    s_standIn = MEM_NEW(CInstance, 0.0f, 0.0f, 0, 0, false);
    s_basePaths = Path_Count();
    s_baseTimelines = TimeLine_Count();
    s_baseObjects = g_ObjectCount;
    s_baseSprites = Sprite_Count();
    s_baseBackgrounds = Background_Count();
    s_baseFonts = Font_Count();
    s_base = savedgame::Snapshot();
    // A loaded game holds a few blocks the started one does not: every
    // input starts from the base as a load leaves it.
    if (!RestoreGame()) {
        error = "the builtin fuzz game's save does not load back";
        return false;
    }
    return true;
}

bool EnterPhysicsRoom() {
    Run_GotoRoom(Room_Find("rm_physics"));
    ForgetErrors();
    return g_CurrentRoom && g_CurrentRoom->physicsWorld && g_RunningFlag;
}

void CancelFatalStop() {
    if (g_PendingRoom == PENDING_ROOM_ABORT) g_PendingRoom = PENDING_ROOM_NONE;
}

bool RunFrame() {
    if (!g_RunningFlag) return false;
    // Frames follow each other as fast as they run; the run state's reset
    // puts the limiter back on.
    g_FrameLimiter = false;
    IO_SnapshotPointers();
    Run_Frame();
    ProcessMessages();
    ForgetErrors();
    return g_RunningFlag != 0;
}

CInstance* InstanceAt(int n) {
    int count = 0;
    CInstance* first = g_CurrentRoom ? g_CurrentRoom->active.head : nullptr;
    for (CInstance* i = first; i; i = i->next) ++count;
    if (count == 0) return s_standIn;
    CInstance* i = first;
    for (int k = n % count; k > 0; --k) i = i->next;
    return i;
}

std::vector<int32_t> InstanceIds() {
    std::vector<int32_t> ids;
    int32_t highest = 0;
    for (CInstance* i = g_CurrentRoom ? g_CurrentRoom->active.head : nullptr; i; i = i->next) {
        ids.push_back(i->i_id);
        if (i->i_id > highest) highest = i->i_id;
    }
    ids.push_back(highest + 1000);
    return ids;
}

bool RestoreGame() {
    Ini_CloseOpenFile();
    File_CloseAll();
    Async_DeleteAll();
    BufferAsync_Reset();
    Buffer_DeleteAll();
    DsTables_FreeAll();
    MotionGrid_FreeAll();
    Highscore_Clear();
    // Vertex buffers, models and vertex formats outlive a loaded game.
    VertexBuffer_FreeAll();
    Model_FreeAll();
    VertexFormat_Reset();
    bool loaded = savedgame::Load(s_base.data(), s_base.size());
    // A saved game holds the package's globals only; those a call named
    // first at run time are not part of the base and go here.
    if (g_GlobalObject && g_GlobalObject->properties) g_GlobalObject->properties->Clear();
    for (int32_t p = Path_Count() - 1; p >= s_basePaths; --p) Path_Delete(p);
    for (int32_t t = TimeLine_Count() - 1; t >= s_baseTimelines; --t) TimeLine_Delete(t);
    for (int32_t o = g_ObjectCount - 1; o >= s_baseObjects; --o) Object_Delete(o);
    // Sprites, backgrounds and fonts made at run time leave their slots
    // behind, empty; the package's own stay as they are.
    for (int32_t s = Sprite_Count() - 1; s >= s_baseSprites; --s) Sprite_Delete(s);
    for (int32_t b = Background_Count() - 1; b >= s_baseBackgrounds; --b) Background_Delete(b);
    for (int32_t f = Font_Count() - 1; f >= s_baseFonts; --f) Font_Delete(f);
    FreeScriptSurfaces();
    // A call may have removed the game's folders; later calls need them.
    Directory_CreateTree(GetSavePrePend());
    Directory_CreateTree(GetProgramDirectory());
    ForgetErrors();
    return loaded;
}

}  // namespace builtinfuzz
