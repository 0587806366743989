#include "Files/Run/StartUp.h"

#include <cstdlib>
#include <string>

#include "Files/Animation/SkeletonWorld.h"
#include "Files/Background/BackgroundTable.h"
#include "Files/Base/Console.h"
#include "Files/Base/EmbeddedImages.h"
#include "Files/Buffer/BufferAsync.h"
#include "Files/Buffer/BufferBuiltins.h"
#include "Files/Buffer/BufferTable.h"
#include "Files/Code/Constants.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Debug/Debug_Watch.h"
#include "Files/Debug/Profiler.h"
#include "Files/Extension/DLL_Main.h"
#include "Files/Function/Function_Action.h"
#include "Files/Function/Function_Event.h"
#include "Files/Function/Function_Movement.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Function/Function_ResourceSounds.h"
#include "Files/Function/Function_DataStructures.h"
#include "Files/Function/MathBuiltins.h"
#include "Files/Function/PlatformBuiltins.h"
#include "Files/Function/ShapeBuiltins.h"
#include "Files/Graphics/D3DBuiltins.h"
#include "Files/Graphics/DrawBuiltins.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics/GraphicsBuiltins.h"
#include "Files/Graphics/SpriteDrawBuiltins.h"
#include "Files/Graphics/SurfaceBuiltins.h"
#include "Files/Graphics/TileBuiltins.h"
#include "Files/Graphics/ShaderBuiltins.h"
#include "Files/Graphics/TextBuiltins.h"
#include "Files/Graphics/TextLayout.h"
#include "Files/Font/FontTable.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/Model3D.h"
#include "Files/Graphics/VertexBuiltins.h"
#include "Files/Graphics_API/VertexBuffer.h"
#include "Files/Graphics_API/VertexFormat.h"
#include "Files/Graphics_API/DisplayModes.h"
#include "Files/IO/AsyncRequest.h"
#include "Files/IO/FileBuiltins.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/SaveArea.h"
#include "Files/Motion/MotionGrid.h"
#include "Files/Networking/Networking.h"
#include "Files/Object/EventLists.h"
#include "Files/Object/EventNames.h"
#include "Files/Object/EventPerform.h"
#include "Files/Object/Instance.h"
#include "Files/Option/Option.h"
#include "Files/Particle/ParticleBuiltins.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Path/PathTable.h"
#include "Files/Physics/Function_Physics.h"
#include "Files/Physics/PhysicsFixture.h"
#include "Files/Room/RoomDraw.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/BuiltinVariableTable.h"
#include "Files/Run/ErrorDialog.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Run/FrameLoop.h"
#include "Files/Run/GameBuiltins.h"
#include "Files/Run/GameCommandsRooms.h"
#include "Files/Run/GameSave.h"
#include "Files/Run/ReleaseMode.h"
#include "Files/Run/Highscore.h"
#include "Files/Run/HighscoreBuiltins.h"
#include "Files/Run/InputBuiltins.h"
#include "Files/Run/InputQuery.h"
#include "Files/Run/MainWindow.h"
#include "Files/Run/MessagePump.h"
#include "Files/Run/Relaunch.h"
#include "Files/Run/RoomTransitions.h"
#include "Files/Run/RunState.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Run/SplashScreen.h"
#include "Files/Run/RunnerOptions.h"
#include "Files/Runner/OptionsIni.h"
#include "Files/Runner/PackageHeader.h"
#include "Files/Runner/PrepareGame.h"
#include "Files/Runner/RunnerForm.h"
#include "Files/Sound/Audio_Builtins.h"
#include "Files/Sound/Sound_Builtins.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Steam/Steam.h"
#include "Files/Steam/SteamBuiltins.h"
#include "Files/Support/DS_Tables.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/BuiltinVariables_GlobalState.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableNames.h"
#include "Files/javascript/JSRuntime.h"
#include "Host/Window/Window.h"
#include "Linux/TempDir.h"
#include "Linux/Timing.h"
#include "Platform/CRC32.h"

namespace {

// The options' display mode, asked for before the device is made: each
// setting outside its table leaves that part of the mode as it is.
void ChangeDisplayFromOptions() {
    const GameOptions& o = g_GameOptions;
    static const int32_t kWidths[] = {320, 640, 800, 1024, 1280, 1600}, kHeights[] = {240, 480, 600, 768, 1024, 1200};
    static const int32_t kRates[] = {60, 70, 85, 100, 120};
    const int32_t bits = o.colourDepth == 1 ? 16 : o.colourDepth == 2 ? 32 : 255;
    const bool sized = o.resolution >= 1 && o.resolution <= 6;
    const int32_t width = sized ? kWidths[o.resolution - 1] : -1, height = sized ? kHeights[o.resolution - 1] : -1;
    const int32_t rate = o.frequency >= 1 && o.frequency <= 5 ? kRates[o.frequency - 1] : 255;
    if (!SetDisplayMode(width, height, rate, bits))
        g_OutputConsole.Output("The display refused the mode %dx%d %d Hz %d bits\n", width, height, rate, bits);
}

constexpr int kVersionMajor = 1, kVersionMinor = 0, kVersionBuild = 999, kVersionRevision = 32908;
// The seed of the runtime library's generator at every start.
constexpr unsigned kRuntimeSeed = 2101988;

using Registrar = void (*)();

// The builtin families, group by group, in the order the table is built:
// a function's id is its position, so the order is part of the format
// that debug tools and saved references see. A family that does not exist
// yet registers nothing; it takes its place in its group when it lands.
struct FunctionGroup {
    const char* logText;
    Registrar families[20];
};
constexpr FunctionGroup kFunctionGroups[] = {
    {"HighScore..", {Highscore_Load}},
    {"Game..", {RegisterMovementFunctions, RegisterMotionPlanningFunctions, RegisterInstanceFunctions,
                RegisterGameFunctions, RegisterShapeFunctions}},
    {"Math..", {RegisterMathFunctions}},
    {"Graphic..", {RegisterDisplayFunctions,
                   RegisterWindowFunctions,
                   RegisterScreenSaveFunctions,
                   RegisterDrawPixelFunctions,
                   RegisterDrawColourFunctions,
                   RegisterColourFunctions,
                   RegisterRenderStateFunctions,
                   RegisterDrawShapeFunctions,
                   RegisterUserPrimitiveFunctions,
                   RegisterTextureFunctions,
                   RegisterTextFunctions,
                   RegisterSpriteDrawFunctions,
                   RegisterCornerIdFunctions,
                   RegisterTileFunctions,
                   RegisterSurfaceFunctions,
                   RegisterSkeletonFunctions,
                   RegisterSwfAAFunctions}},
    {"Action..", {RegisterActionFunctions}},
    {"File..", {RegisterFileFunctions}},
    // Sprites and backgrounds come before the sounds, fonts after them;
    // script_execute follows the other script builtins.
    {"Resource..", {RegisterSpriteResourceFunctions, RegisterBackgroundResourceFunctions,
                    RegisterSoundResourceFunctions, RegisterFontResourceFunctions,
                    RegisterScriptResourceFunctions, Function_RegisterVMBuiltins, RegisterPathFunctions,
                    RegisterTimelineFunctions, RegisterObjectFunctions, RegisterRoomResourceFunctions,
                    RegisterAssetFunctions}},
    {"Interaction..", {RegisterInteractionFunctions}},
    {"3D..", {RegisterD3DFunctions}},
    {"Particle..", {RegisterParticleFunctions}},
    {"Misc..", {RegisterMiscFunctions}},
    {"DS..", {RegisterDataStructureFunctions}},
    {"Sound..", {InitSoundFunctions, RegisterLegacySoundFunctions}},
    {"Physics..", {InitPhysicsFunctions}},
    {"Gamepad..", {RegisterGamepadFunctions}},
    {"Buffers..", {RegisterBufferFunctions, RegisterVertexBufferFunctions}},
    {"Networking..", {RegisterNetworkingFunctions}},
    {"Shaders..", {RegisterShaderFunctions, RegisterVertexFormatFunctions, InitSteamFunctions, InitPushFunctions}},
    {"Quib..", {InitQuibFunctions, JS_RegisterVMBuiltins, InitWin8Functions}},
};

void SetPendingRoom(int32_t room) { g_PendingRoom = room; }
int32_t PendingRoom() { return g_PendingRoom; }
int32_t CurrentRoomIndex() { return g_CurrentRoomIndex; }
void SetTransitionKind(int32_t kind) { g_TransitionKind = kind; }
// Boxes show the window's caption once the game set one, else the game's name.
const char* BoxCaption() {
    const char* caption = Window_GetCaption();
    return caption ? caption : Interaction_DialogCaption();
}
bool CurrentRoomPersistent() { return g_CurrentRoom && g_CurrentRoom->persistent; }
bool AllErrorsFatal() { return g_GameOptions.errorsFatal; }
int32_t CurrentScore() { return g_Score; }
// A connected debugger shows the error and holds the game in its pause.
bool DebuggerTakesReport(const char* text) {
    if (!Debug_IsConnected()) return false;
    Debug_ReportError(text);
    return true;
}

// A fatal error ends the process from inside the game's code: nothing the
// game wrote may be lost, and an unattended run must say why it ended.
void BeforeFatalExit(const char* report) {
    if (report) Console_ReportFailure(report);
    BufferAsync_WriteQueuedSaves();
    File_CloseAll();
}

constexpr int64_t kDebuggerPollInterval = 500000;  // microseconds

// A debug build listens for the debugger that launched it, which starts
// the package without "-debug". A debug run ("-debug", or options.ini's
// "Debug") of it listens only when options.ini asks for the debugger link
// ("NewDebugger", or a host and port in "debugIP"). A release build never
// listens. The link answers on 127.0.0.1 only, and only after a login.
void StartDebugServerOfADebugBuild() {
    if (g_Gen8Header.debugByte != 0) return;
    if (!g_DebugMode) g_OptionsIni.newDebugger = true;
    if (g_OptionsIni.newDebugger && !g_DebugServer) Debug_StartServer();
}

}  // namespace

void Runner_InterpreterPoll() {
    ProcessMessages();
    static int64_t s_lastDebugPoll = 0;
    // Code run while the game is already held (a watch the debugger
    // evaluates, code run from inside a pause) leaves the link to the wait
    // that serves it.
    if (!g_DebugServer || Debug_OnServiceThread() || g_DebugPaused || Debug_EvaluatingWatch()) return;
    const int64_t now = Timing_Time();
    if (now - s_lastDebugPoll <= kDebuggerPollInterval) return;
    s_lastDebugPoll = now;
    Debug_Poll();
    if (g_DebugPaused && Debug_IsConnected()) Debug_WaitWhilePaused();
}

void Runner_ReportFailure(const char* text) {
    // Shown only when a display exists; on the error console in every case.
    if (!g_Headless) MessageBox_ShowUtf8(text);
    g_ErrorConsole.Output("%s\n", text);
    Console_ReportFailure(text);
}

void Runner_InstallHosts() {
    Vertex_InstallHooks();
    Runner_SetVertexAccessorSelector(RegisterVertexWriters);
    static const GameCommandRoomHost rooms = {SetPendingRoom, CurrentRoomIndex, SetTransitionKind};
    GameCommands_SetRoomHost(&rooms);
    static const EventRoomQueries queries = {PendingRoom, CurrentRoomPersistent};
    Event_SetRoomQueries(&queries);
    ScriptErrorHost errors{};
    errors.describeLocation = Event_DescribeLocation;
    errors.allErrorsFatal = AllErrorsFatal;
    errors.leaveFullScreen = LeaveFullscreen;
    errors.clearInput = IO_Clear;
    errors.setPendingRoom = SetPendingRoom;
    errors.postQuit = PostQuit;
    errors.debuggerTakesReport = DebuggerTakesReport;
    errors.beforeProcessExit = BeforeFatalExit;
    errors.runDialog = ErrorDialog_Run;
    ScriptError_SetHost(&errors);
    static const HighscoreHost highscores = {IO_Clear, CurrentScore};
    Highscore_SetHost(&highscores);
    Async_SetEventDispatch(HandleAsyncEvent);
    Network_SetEventDispatch(HandleNetworkEvent);
    MainWindow_SetEndGameHandler(EndGame);
    MessageBox_SetLeaveFullscreenHook(LeaveFullscreen);
    InputQuery_SetLeaveFullscreen(LeaveFullscreen);
    MessageBox_SetCaptionGetter(BoxCaption);
    // A long script loop keeps the window answering, can be ended, and can
    // be paused by the debugger.
    VM_SetMessagePump(Runner_InterpreterPoll);
}

bool Runner_InitGlobals() {
    EmbeddedImages_RegisterBuiltIn();
    Timing_Init();
    CRC32_BuildTable();
    for (PointerRecord& p : g_PointerRecords) p = PointerRecord{};
    TempDir_Create();
    Sound_InitGlobals();
    Code_Constant_RegisterBuiltins();
    Run_InitEventDefaults();
    Runner_RegisterBuiltinVariables();
    Path_Init();
    Sprite_Init();
    Skeleton_Install();
    Background_Init();
    RoomDraw_Init();
    ParticleSystem_JoinRoomDrawing();
    Highscore_Init();
    GameSave_SetKeptRooms(Run_KeptRoomTable());
    Instance_ClearChangeLists();
    Runner_InstallHosts();
    ProcessMessages();
    return true;
}

void InitCSLFunctions() {
    for (const FunctionGroup& group : kFunctionGroups) {
        g_OutputConsole.Output("%s", group.logText);
        for (Registrar family : group.families)
            if (family) family();
    }
    g_OutputConsole.Output("Fini\n");
}

bool Runner_InitGraphics() {
    if (g_GameOptions.changeDisplayMode) ChangeDisplayFromOptions();
    g_OutputConsole.Output("GR_D3D_Init()\n");
    if (!GR_D3D_Init(Window_GetHandle(), g_Gen8Header.windowWidth, g_Gen8Header.windowHeight,
                     g_Gen8Header.optionFlags))
        return false;
    // Whatever images the tables hold get textures on the new device; at
    // the first start-up the package's chunks are read later, so only
    // what a game made at run time has any.
    g_OutputConsole.Output("Background_InitTextures()\n");
    Background_InitTextures();
    g_OutputConsole.Output("Sprite_InitTextures()\n");
    Sprite_InitTextures();
    g_OutputConsole.Output("Font_InitTextures()\n");
    Font_InitTextures();
    OnGraphicsReady();
    return true;
}

bool Runner_StartUp() {
    g_OutputConsole.Output("\n***************************************\n*     Quib Games Runner v%d.%d(%d)[r%d]    *\n"
                           "***************************************\t \n",
                           kVersionMajor, kVersionMinor, kVersionBuild, kVersionRevision);
    std::string path = g_GameFileName ? g_GameFileName : "";
    if (!RunnerLoadGame(path.c_str())) {
        Runner_ReportFailure(Loader_Error());
        return false;
    }
    Runner_KeepFirstGame(g_GameFileName);
    RunnerForm_ReadWindowsOptions(g_OptionsIniFile);
    g_OutputConsole.Output("Get Resolution\n");
    if (!Code_Load()) {
        Runner_ReportFailure(Loader_Error());
        return false;
    }
    // A save area handed over by the game that launched this one is kept.
    std::string kept = GetSavePrePend();
    SaveArea_Configure(g_Gen8Header.projectName, g_GameFileName);
    if (!kept.empty()) SaveArea_SetDirectories(GetProgramDirectory(), kept.c_str(), SaveArea_WorkingDirectory());
    BuiltinVariable_InitWorkingDirectory(g_GameFileName);
    InitCSLFunctions();
    // Only now does the runner know whether the game may call out: the
    // calling conventions exist only beside the external-call builtins.
    if (!g_NoExternalCalls) Code_Constant_RegisterExternalCallConstants();

    g_OutputConsole.Output("Create Window\n");
    if (const char* refusal = Gen8_WindowSizeRefusal(0)) {
        Runner_ReportFailure(refusal);
        return false;
    }
    MainWindow_Create(g_Gen8Header.windowWidth, g_Gen8Header.windowHeight);
    g_OutputConsole.Output("Init Graphics\n");
    if (!Runner_InitGraphics()) {
        const char* refusal = Gen8_WindowSizeRefusal(GR_D3D_LargestTextureSide());
        Runner_ReportFailure(refusal ? refusal : "Failed to initialise graphics");
        return false;
    }
    g_OutputConsole.Output("IO Init\n");
    IO_Init();
    IO_LoadVirtualButtons(g_OptionsIniFile);
    g_OutputConsole.Output("Process Messages\n");
    ProcessMessages();
    g_OutputConsole.Output("Splash!\n");
    if (!g_Headless && HasSplashScreen()) ShowSplashScreen();
    g_OutputConsole.Output("Start Frame\n");
    GR_D3D_StartFrame();
    g_OutputConsole.Output("Part Create Textures\n");
    Particle_InitTextures();
    g_OutputConsole.Output("Debug Init Remote Interface\n");
    g_OutputConsole.Output("VM Init\n");
    VM_Init();
    StartDebugServerOfADebugBuild();
    g_OutputConsole.Output("Create Score Form\n");
    g_OutputConsole.Output("Create Load Form\n");
    g_OutputConsole.Output("Create Error Form\n");
    g_OutputConsole.Output("Do The Work\n");
    return Runner_DoTheWork();
}

bool Runner_DoTheWork() {
    std::srand(kRuntimeSeed);
    if (!LoadGameData()) {
        g_OutputConsole.Output("Failed to load the game\n");
        Runner_ReportFailure(Loader_Error());
        return false;
    }
    TexturePageEntry_RegisterPackage();
    // Every game starts with no globalvar declared; saved games carry the marks.
    GlobalVarFlags_Init();
    g_OutputConsole.Output("PrepareGame()\n");
    if (!PrepareGame()) return false;
    if (g_ObjectRuntimeMode) JS_BuildResourceObject();
    if (const char* error = Room_StartError()) {
        Runner_ReportFailure(error);
        return false;
    }
    g_OutputConsole.Output("Run_Start\n");
    Run_Start();
    return true;
}

void Runner_PreShutdown() {
    IO_Shutdown();
    Sound_Quit();
}

void Runner_Shutdown() {
    // The dump names code records and builtins, so it goes while they exist.
    g_Profiler.DumpIfRequested();
    Debug_Shutdown();
    Highscore_Save();
    Highscore_Free();
    Run_FreeCarriedInstances();
    // A table room can hold instances (room_assign creates them there); they
    // go with their room, before every instance left is deleted under it.
    Room_FreeAll();
    Instance_DeleteAll();
    // Fixture definitions belong to no room: they live until the game that
    // made them has gone (a game run next in this process starts with none;
    // their ids are still never handed out again).
    PhysicsFixture_FreeAll();
    ObjectEventLists_Free();
    Platform_Shutdown();
    Network_DestroyAll();
    Steam_Shutdown();
    TempDir_Delete();
    // Saves the game queued in its last frame are written, not dropped.
    BufferAsync_WriteQueuedSaves();
    File_CloseAll();
    g_Profiler.Shutdown();
    Async_DeleteAll();
    InputQuery_Reset();
    Interaction_Free();
    Window_ResetState();
    BufferAsync_Reset();
    Buffer_DeleteAll();
    DsTables_FreeAll();
    MotionGrid_FreeAll();
    Game_FreeData();
    DLL_FreeAll();
    Code_Constant_Free();
    Function_FreeAll();
    BuiltinVariables_Free();
    Code_Variable_Shutdown();
    GameCaptions_Free();
    g_LastError = RefString_ReleaseOrNull(g_LastError);
    // Errors after the game has gone (a later game in this process) must
    // not reach into its event tables or room state.
    ScriptError_SetHost(nullptr);
    MessageBox_SetLeaveFullscreenHook(nullptr);
    VM_SetMessagePump(nullptr);
    // The shape textures go while the texture table still holds them.
    Particle_Shutdown();
    // Vertex buffers, models and formats release their device objects
    // while the device exists.
    VertexBuffer_FreeAll();
    Model_FreeAll();
    VertexFormat_FreeAll();
    GR_D3D_Shutdown();
    Texture_FreeAll();
    Text_Free();
    Font_FreeAll();
    MainWindow_Destroy();
    VM_Shutdown();
}
