// The drag-and-drop actions that control, move, create and change
// instances, play sounds, change rooms, timelines and the game, and ask
// questions. Each fronts an operation that lives elsewhere; what is theirs
// alone is the relative flag and the actions' own error texts.
#include "Files/Function/Function_Action.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <strings.h>

#include "Files/Background/BackgroundTable.h"
#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Function/ActionShared.h"
#include "Files/Function/Function_Event.h"
#include "Files/Function/Function_Movement.h"
#include "Files/Function/Function_ResourceSounds.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/LoadSave.h"
#include "Files/Motion/MotionSteppers.h"
#include "Files/Object/EventPerform.h"
#include "Files/Object/InstanceMotion.h"
#include "Files/Object/InstanceMotionPath.h"
#include "Files/Object/Object.h"
#include "Files/Room/RoomDraw.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/GameCommandsError.h"
#include "Files/Run/GameCommandsInstances.h"
#include "Files/Run/GameCommandsMove.h"
#include "Files/Run/GameCommandsRooms.h"
#include "Files/Run/GameCommandsSearch.h"
#include "Files/Run/GameSave.h"
#include "Files/Run/InputBuiltins.h"
#include "Files/Run/InputQuery.h"
#include "Files/Run/RunState.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sprite/SpriteTable.h"
#include "Linux/FileSystem.h"
#include "Linux/Process.h"
#include "Linux/Timing.h"
#include "Platform/MemoryManager.h"

using namespace action;

namespace {

// Null until Action_InstallSoundServices is called. Single entries may be null too, so the
// handlers test both the table and the entry before a call.
const ActionSoundServices* g_Sounds = nullptr;

// ---- control ----

ACTION(F_SetRelative) {
    ACTION_ARGS;
    // The flag is global and no handler here resets it, so it governs the actions that follow
    // until it is set again. They read it through Relative(), Value(), X() and Y().
    g_ArgumentRelative = a.B(0);
}

ACTION(F_If) {
    ACTION_ARGS;
    // The argument is passed on unchanged, kind included, and the caller decides what counts as
    // true. Without an argument the result stays as it was.
    if (argc > 0) RValue_Copy(&result, &args[0]);
}

// Numbers of every kind compare as reals; strings compare as strings; any
// other pair of equal kinds is read as reals too.
int32_t KindClass(const RValue& v) {
    // An int32 3 and a real 3.0 land in the same class and can be compared, while a string and a
    // real do not, which F_IfVariable reports as an error.
    switch (v.Kind()) {
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL: return VALUE_REAL;
        default: return v.Kind();
    }
}

// Gives -1, 0 or 1, like the numeric branch of F_IfVariable, so that both feed the same operator
// switch. A null string and a string object without text count as equal.
int32_t CompareTexts(const RefString* a, const RefString* b) {
    if (a == b) return 0;
    const char* ta = a ? a->text : nullptr;
    const char* tb = b ? b->text : nullptr;
    if (!ta || !tb) return ta == tb ? 0 : ta ? -1 : 1;  // a missing text is the greater
    int c = std::strcmp(ta, tb);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Works in two steps: the pair is reduced to an order of -1, 0 or 1, then the third argument picks
// the test on it. The result is set to 0 at the start, so the early returns answer no.
ACTION(F_IfVariable) {
    ACTION_ARGS;
    RValue_InitReal(&result, 0);
    if (argc < 3) return;
    if (KindClass(args[0]) != KindClass(args[1])) {
        ReportScriptError("Cannot compare arguments.", false);
        return;
    }
    int32_t order;
    if (args[0].Kind() == VALUE_STRING) {
        order = CompareTexts(args[0].val.str, args[1].val.str);
    } else {
        double d = a.D(0) - a.D(1);
        order = d < 0 ? -1 : d > 0 ? 1 : 0;
    }
    bool yes;
    // For 3 against 5 the order is -1, so operators 1 (less) and 3 (less or equal) say yes, and 2
    // and 4 say no. Operator 0 and unknown ones test for equality.
    switch (a.I(2)) {
        case 1: yes = order < 0; break;
        case 2: yes = order > 0; break;
        case 3: yes = order <= 0; break;
        case 4: yes = order >= 0; break;
        default: yes = order == 0; break;
    }
    Result(result, yes);
}

// Argument 0 is the script and arguments 1 to 5 go to it. The script gets five values however many
// were given: with two, the remaining three are real zeros.
ACTION(F_ExecuteScript) {
    ACTION_ARGS;
    constexpr int kArguments = 5;
    int32_t script = a.I(0);
    RValue copied[kArguments];
    for (int i = 0; i < kArguments; ++i) {
        if (i + 1 < argc) RValue_Copy(&copied[i], &args[i + 1]);
        else RValue_InitReal(&copied[i], 0);
    }
    RValue scriptResult;
    RValue_InitReal(&scriptResult, 0);
    // Cleared so that the flag, when read after the run, speaks of this script and not of an
    // earlier error.
    g_ErrorOccurred = false;
    // Script_Perform releases the copies of a script it runs; those of one
    // that does not exist or has no code are released below.
    Script_Perform(script, self, other, kArguments, &scriptResult, copied);
    for (RValue& value : copied) RValue_Free(&value);
    if (g_ErrorOccurred && g_LastError && g_LastError->text) ReportScriptError(g_LastError->text, false);
    // The old result is released before it is overwritten. The script's value is then copied over
    // and its own holder released, so no reference is left behind.
    RValue_Free(&result);
    RValue_Copy(&result, &scriptResult);
    RValue_Free(&scriptResult);
}

// Serves the names that are still registered but do nothing. It leaves the result untouched.
ACTION(F_NoEffect) { ACTION_ARGS; }

// ---- motion ----

ACTION(F_SetMotion) {
    ACTION_ARGS;
    if (!self) return;
    // In relative mode direction and speed go together to Instance_AddMotion; they are not added
    // one by one to the current values as Value() would do.
    if (Relative()) {
        Instance_AddMotion(self, a.F(0), a.F(1));
        return;
    }
    Instance_SetDirection(self, a.F(0));
    Instance_SetSpeed(self, a.F(1));
}

// The nine keypad directions from the bottom left; -1 is the middle (stop).
constexpr float kMoveDirections[9] = {225, 270, 315, 180, -1, 0, 135, 90, 45};

// The first argument is a string of nine characters, one for each entry of kMoveDirections, where
// '1' marks a direction that may be chosen. The relative flag applies to the speed only: a speed
// of 2 with a relative 3 becomes 5.
ACTION(F_Move) {
    ACTION_ARGS;
    const char* keys = argc > 0 ? RValue_GetString(&args[0]) : nullptr;
    if (!keys || std::strlen(keys) != 9) {
        ReportScriptError("Wrong argument to action_move().", false);
        return;
    }
    // The search for a '1' also guards the loop below, which would never end on a string without
    // one.
    if (!self || !std::strchr(keys, '1')) return;
    Instance_SetSpeed(self, Value(self->i_speed, a.F(1)));
    int32_t pick;
    // Draws until a marked position comes up, which gives each marked one the same chance: with
    // only positions 1 and 7 marked, the result is 270 or 90. The number of draws varies, so this
    // uses up a varying amount of the random sequence.
    do pick = int32_t(Random_Int(9));
    while (keys[pick] != '1');
    // The middle overrides the speed set above, so a chosen stop really ends at speed 0.
    if (kMoveDirections[pick] < 0) {
        Instance_SetDirection(self, 0);
        Instance_SetSpeed(self, 0);
    } else {
        Instance_SetDirection(self, kMoveDirections[pick]);
    }
}

ACTION(F_SetHSpeed) {
    ACTION_ARGS;
    if (self) Instance_SetHSpeed(self, Value(self->i_hspeed, a.F(0)));
}

ACTION(F_SetVSpeed) {
    ACTION_ARGS;
    if (self) Instance_SetVSpeed(self, Value(self->i_vspeed, a.F(0)));
}

ACTION(F_SetGravity) {
    ACTION_ARGS;
    if (!self) return;
    // Direction and strength are both subject to the relative flag. The sum is stored without
    // wrapping: direction 350 with a relative 20 becomes 370.
    self->i_gravitydir = Value(self->i_gravitydir, a.F(0));
    self->i_gravity = Value(self->i_gravity, a.F(1));
}

ACTION(F_SetFriction) {
    ACTION_ARGS;
    if (self) self->i_friction = Value(self->i_friction, a.F(0));
}

ACTION(F_MovePoint) {
    ACTION_ARGS;
    // Only the target point is taken from the instance's own position in relative mode. The speed
    // in argument 2 is used as given.
    if (self) Command_MoveTowardsPoint(self, X(self, a.F(0)), Y(self, a.F(1)), a.F(2));
}

ACTION(F_MoveTo) {
    ACTION_ARGS;
    if (self) self->SetPosition(X(self, a.F(0)), Y(self, a.F(1)));
}

ACTION(F_MoveStart) {
    ACTION_ARGS;
    // The relative flag plays no part here, since the start position is already absolute.
    if (self) self->SetPosition(self->i_xstart, self->i_ystart);
}

// One try fewer than move_random makes.
constexpr int32_t kMoveRandomTries = 99;

ACTION(F_MoveRandom) {
    ACTION_ARGS;
    Movement_MoveRandom(self, a.I(0), a.I(1), kMoveRandomTries);
}

ACTION(F_Snap) {
    ACTION_ARGS;
    if (self) Command_MoveSnap(self, a.F(0), a.F(1));
}

ACTION(F_Wrap) {
    ACTION_ARGS;
    int32_t how = a.I(0);
    // 0 sets the first flag, 1 the second and 2 both. Any other number sets neither.
    if (self) Command_MoveWrap(self, how == 0 || how == 2, how == 1 || how == 2);
}

ACTION(F_ReverseX) {
    ACTION_ARGS;
    if (self) Instance_SetHSpeed(self, -self->i_hspeed);
}

ACTION(F_ReverseY) {
    ACTION_ARGS;
    if (self) Instance_SetVSpeed(self, -self->i_vspeed);
}

ACTION(F_MoveContact) {
    ACTION_ARGS;
    if (self) Command_MoveContact(self, a.F(0), a.F(1), a.B(2));
}

ACTION(F_Bounce) {
    ACTION_ARGS;
    if (self) Command_MoveBounce(self, a.B(0), a.B(1));
}

ACTION(F_Path) {
    ACTION_ARGS;
    // The relative flag is not consulted; argument 3 decides instead and is passed on inverted.
    // Mind the order: argument 2 goes last in the call, after argument 3.
    if (self) Instance_StartPath(self, a.I(0), a.F(1), 1, 0, !a.B(3), a.I(2));
}

ACTION(F_PathEnd) {
    ACTION_ARGS;
    // A path is ended by starting path -1 with speed 0.
    if (self) Instance_StartPath(self, -1, 0, 1, 0, false, 0);
}

ACTION(F_PathPosition) {
    ACTION_ARGS;
    // Goes through the setter with the sum already formed, so a relative 0.25 at position 0.5 asks
    // for 0.75.
    if (self) self->SetPathPosition(Value(self->i_pathposition, a.F(0)));
}

ACTION(F_PathSpeed) {
    ACTION_ARGS;
    if (self) self->SetPathSpeed(Value(self->i_pathspeed, a.F(0)));
}

ACTION(F_LinearStep) {
    ACTION_ARGS;
    // The step is tested against all instances, and the step size in argument 2 is never relative.
    if (self) Motion_LinearStep(self, X(self, a.F(0)), Y(self, a.F(1)), a.F(2), INSTANCE_SPECIFIER_ALL, a.B(3));
}

ACTION(F_PotentialStep) {
    ACTION_ARGS;
    if (self)
        Motion_PotentialStep(self, X(self, a.F(0)), Y(self, a.F(1)), a.F(2), INSTANCE_SPECIFIER_ALL, a.Positive(3));
}

// ---- instances ----

// A new instance of an existing object, given its motion before its
// create event runs when withMotion.
void CreateInstance(int32_t object, float x, float y, bool withMotion, float speed, float direction) {
    // A missing object is reported to the script, while a missing current room makes the call do
    // nothing without a word.
    if (!Object_Exists(object)) {
        ReportScriptError(Command_FormatError("Creating instance for non-existing object: ", object), false);
        return;
    }
    if (!g_CurrentRoom) return;
    CInstance* made = g_CurrentRoom->CreateInstance(x, y, object);
    if (withMotion) {
        Instance_SetSpeed(made, speed);
        Instance_SetDirection(made, direction);
    }
    // The new instance is both self and other in its create event. Since its motion is set
    // already, the event can read it or replace it. The created mark follows once the event has
    // returned.
    Event_Perform(made, made, EVENT_CREATE, 0);
    made->created = true;
}

ACTION(F_CreateObject) {
    ACTION_ARGS;
    // With the relative flag the position counts from self. Without a self, X and Y fall back to
    // the plain coordinates, so the action still works.
    CreateInstance(a.I(0), X(self, a.F(1)), Y(self, a.F(2)), false, 0, 0);
}

ACTION(F_CreateObjectMotion) {
    ACTION_ARGS;
    CreateInstance(a.I(0), X(self, a.F(1)), Y(self, a.F(2)), true, a.F(3), a.F(4));
}

ACTION(F_CreateObjectRandom) {
    ACTION_ARGS;
    int32_t objects[4] = {a.I(0), a.I(1), a.I(2), a.I(3)};
    // Ensures that the loop below can end: at least one of the four must exist. If none does,
    // nothing is created and no error is reported.
    if (std::none_of(objects, objects + 4, Object_Exists)) return;
    int32_t pick;
    // Entries that do not exist are drawn again, and an object listed twice keeps double weight.
    // With 3, 3, 5 and -1, where 3 and 5 exist, object 3 comes up two times in three.
    do pick = objects[Random_Int(4)];
    while (!Object_Exists(pick));
    CreateInstance(pick, X(self, a.F(4)), Y(self, a.F(5)), false, 0, 0);
}

ACTION(F_ChangeObject) {
    ACTION_ARGS;
    Command_InstanceChange(self, a.I(0), a.B(1));
}

ACTION(F_KillObject) {
    ACTION_ARGS;
    Command_InstanceDestroy(self);
}

ACTION(F_KillPosition) {
    ACTION_ARGS;
    Command_PositionDestroy(X(self, a.F(0)), Y(self, a.F(1)));
}

// ---- sprite and appearance ----

ACTION(F_SetSprite) {
    ACTION_ARGS;
    Command_InstanceSetSprite(self, a.I(0));
    // A scale of 0 or less means leave the scaling alone. A positive one is applied to both axes.
    if (self && a.Positive(1)) {
        self->SetImageXScale(a.F(1));
        self->SetImageYScale(a.F(1));
    }
}

ACTION(F_SpriteSet) {
    ACTION_ARGS;
    Command_InstanceSetSprite(self, a.I(0));
    if (!self) return;
    // A negative index keeps the current frame, which lets a script change the sprite without
    // restarting its animation. The image speed is set in either case.
    if (a.F(1) >= 0) self->i_imageindex = a.F(1);
    self->i_imagespeed = a.F(2);
}

ACTION(F_SpriteTransform) {
    ACTION_ARGS;
    if (!self) return;
    // Mirroring is done by negating the scale: 1 flips x, 2 flips y and 3 both. Scales 2 and 1
    // with mirror 3 are set as -2 and -1.
    int32_t mirror = a.I(3);
    self->SetImageXScale(mirror == 1 || mirror == 3 ? -a.F(0) : a.F(0));
    self->SetImageYScale(mirror == 2 || mirror == 3 ? -a.F(1) : a.F(1));
    self->SetImageAngle(a.F(2));
}

ACTION(F_SpriteColour) {
    ACTION_ARGS;
    if (!self) return;
    self->i_imageblend = uint32_t(a.I(0));
    self->i_imagealpha = a.F(1);
}

// ---- sound ----

bool NewAudio() { return g_Sounds && g_Sounds->newAudio && g_Sounds->newAudio(); }
// Without installed services no sound exists, so F_Sound and F_EndSound report an error then. A
// true answer also proves g_Sounds is not null, which their later branches rely on.
bool SoundExists(int32_t sound) { return g_Sounds && g_Sounds->soundExists && g_Sounds->soundExists(sound); }

ACTION(F_Sound) {
    ACTION_ARGS;
    int32_t sound = a.I(0);
    // With the new audio the sound index is passed on without an existence check or error text of
    // our own. Only the older path makes that check.
    if (NewAudio()) {
        if (g_Sounds->audioPlay) g_Sounds->audioPlay(sound, 1, a.B(1) ? 1 : 0);
    } else if (!SoundExists(sound)) {
        ReportScriptError("Trying to play non-existing sound.", false);
    } else if (g_Sounds->soundPlay) {
        g_Sounds->soundPlay(sound, a.B(1));
    }
}

ACTION(F_EndSound) {
    ACTION_ARGS;
    int32_t sound = a.I(0);
    if (NewAudio()) {
        if (g_Sounds->audioStop) g_Sounds->audioStop(sound);
    } else if (!SoundExists(sound)) {
        ReportScriptError("Trying to stop non-existing sound.", false);
    } else if (g_Sounds->soundStop) {
        g_Sounds->soundStop(sound);
    }
}

ACTION(F_IfSound) {
    ACTION_ARGS;
    int32_t sound = a.I(0);
    // Both helpers answer true only when g_Sounds is set, so the entries can be read after them. A
    // sound that does not exist is simply not playing; no error is reported, unlike in F_Sound.
    bool playing = NewAudio() ? g_Sounds->audioIsPlaying && g_Sounds->audioIsPlaying(sound)
                              : SoundExists(sound) && g_Sounds->soundIsPlaying && g_Sounds->soundIsPlaying(sound);
    Result(result, playing);
}

ACTION(F_CdPlay) {
    ACTION_ARGS;
    if (g_Sounds && g_Sounds->cdPlay) g_Sounds->cdPlay(a.I(0), a.I(1));
}
// The table entry is a template argument, so one body serves stop, pause and resume, and each
// instance is still a plain function that fits the handler column. A missing service makes the
// command do nothing.
template <void (*const ActionSoundServices::*Entry)()>
void F_CdCommand(RValue&, CInstance*, CInstance*, int, RValue*) {
    if (g_Sounds && g_Sounds->*Entry) (g_Sounds->*Entry)();
}
// The same scheme for questions. A missing table or entry answers no.
template <bool (*const ActionSoundServices::*Entry)()>
void F_CdQuery(RValue& result, CInstance*, CInstance*, int, RValue*) {
    Result(result, g_Sounds && g_Sounds->*Entry && (g_Sounds->*Entry)());
}

// ---- rooms, timing and the game ----

ACTION(F_AnotherRoom) {
    ACTION_ARGS;
    Command_RoomGoto(a.I(0));
}
ACTION(F_CurrentRoom) { ACTION_ARGS; Command_RoomRestart(); }
ACTION(F_PreviousRoom) { ACTION_ARGS; Command_RoomGotoPrevious(); }
ACTION(F_NextRoom) { ACTION_ARGS; Command_RoomGotoNext(); }
// Compared with the first room that Room_First gives, not with index 0, as room order need not
// follow the index.
ACTION(F_IfPreviousRoom) { ACTION_ARGS; Result(result, g_CurrentRoomIndex != Room_First()); }
ACTION(F_IfNextRoom) { ACTION_ARGS; Result(result, g_CurrentRoomIndex != Room_Last()); }

ACTION(F_SetAlarm) {
    ACTION_ARGS;
    if (!self) return;
    // The steps come first in the argument list and the alarm number second.
    int32_t alarm = a.I(1), steps = a.I(0);
    int32_t current = self->GetAlarm(alarm);
    // A negative count means the alarm is not running, and it must not be added. A relative 30
    // gives 40 on an alarm at 10, but 30, not 29, on one at -1.
    if (Relative() && current >= 0) steps += current;
    self->SetAlarm(alarm, steps);
}

ACTION(F_Sleep) {
    ACTION_ARGS;
    // Draws the room and closes the frame before the pause, so that the screen shows the present
    // state while the game stands still. A new frame is then opened for the drawing that follows.
    if (a.D(1) >= 0.5) {
        DrawRoom();
        GR_D3D_EndFrame(true);
        GR_D3D_StartFrame();
    }
    // Milliseconds become microseconds: 2.5 turns into 2500. The range test that follows also
    // rejects NaN, so the cast to int64_t sees only values it can hold.
    double micro = std::round(a.D(0) * 1000);
    // Timing_Sleep holds any sleep to a few seconds; nothing waits on a nonsense time.
    if (micro > 0 && micro < 1e12) Timing_Sleep(int64_t(micro));
}

ACTION(F_SetTimeline) {
    ACTION_ARGS;
    if (!self) return;
    self->i_timelineindex = a.I(0);
    self->i_timelineposition = a.F(1);
    // Starts the timeline as well as choosing it. Its speed and loop setting are left as they
    // were.
    self->i_timelinerunning = true;
}
ACTION(F_SetTimelinePosition) {
    ACTION_ARGS;
    if (self) self->i_timelineposition = Value(self->i_timelineposition, a.F(0));
}
ACTION(F_SetTimelineSpeed) {
    ACTION_ARGS;
    if (self) self->i_timelinespeed = Value(self->i_timelinespeed, a.F(0));
}
ACTION(F_TimelineSet) {
    ACTION_ARGS;
    if (!self) return;
    self->i_timelineindex = a.I(0);
    self->i_timelineposition = a.F(1);
    // The two options run opposite ways: 0 in argument 2 means running, while argument 3 must be
    // exactly 1 for looping.
    self->i_timelinerunning = a.I(2) == 0;
    self->i_timelineloop = a.I(3) == 1;
}
ACTION(F_TimelineStart) {
    ACTION_ARGS;
    // Goes on from the present position; F_TimelineStop is the one that rewinds to 0,
    // F_TimelinePause does not.
    if (self) self->i_timelinerunning = true;
}
ACTION(F_TimelinePause) {
    ACTION_ARGS;
    if (self) self->i_timelinerunning = false;
}
ACTION(F_TimelineStop) {
    ACTION_ARGS;
    if (!self) return;
    self->i_timelinerunning = false;
    self->i_timelineposition = 0;
}

ACTION(F_EndGame) { ACTION_ARGS; Command_EndGame(); }
ACTION(F_RestartGame) { ACTION_ARGS; Command_RestartGame(); }
ACTION(F_SaveGame) { ACTION_ARGS; Game_Save(a.S(0)); }
ACTION(F_LoadGame) { ACTION_ARGS; Game_RequestLoad(a.S(0)); }

ACTION(F_Message) {
    ACTION_ARGS;
    // The text is allocated for this call and freed here after the box has closed. A missing text
    // shows as an empty message.
    char* text = argc > 0 ? Interaction_MessageText(&args[0]) : nullptr;
    MessageBox_ShowUtf8(text ? text : "");
    MEM_FREE(text);
    // Drops the input gathered while the box was open, so that the key or click that closed it
    // does not act in the game.
    IO_Clear();
}

// Registered for actions that show nothing here. Clearing the input is all that is left of them,
// and the result stays untouched.
ACTION(F_ClearsInput) {
    ACTION_ARGS;
    IO_Clear();
}

// Only web and mail addresses: anything else handed to the desktop's
// opener could start a program.
bool IsWebAddress(const char* text) {
    for (const char* scheme : {"http://", "https://", "mailto:"})
        if (strncasecmp(text, scheme, std::strlen(scheme)) == 0) return true;
    return false;
}

ACTION(F_Webpage) {
    ACTION_ARGS;
    const char* url = argc > 0 ? RValue_GetString(&args[0]) : nullptr;
    std::string here = File_GetCurrentDirectory();
    // The tests run left to right, so the opener is reached only with a text that has one of the
    // accepted schemes. A missing argument, a refused scheme and a failed launch share one error
    // text.
    if (!url || !IsWebAddress(url) || !Shell_Execute(url, "", here.c_str()))
        ReportScriptError("Failed to open the webpage.", false);
}

ACTION(F_Snapshot) {
    ACTION_ARGS;
    Command_SaveScreenshot(a.S(0));
}

constexpr int32_t kCursorDefault = 0, kCursorNone = -1;

ACTION(F_SetCursor) {
    ACTION_ARGS;
    // The cursor sprite and the window's own cursor are set independently, so both can show at
    // once, or neither.
    g_CursorSprite = a.I(0);
    Window_SetCursor(a.Positive(1) ? kCursorDefault : kCursorNone);
}

ACTION(F_Fullscreen) {
    ACTION_ARGS;
    // 1 asks for a window and 2 for fullscreen. Any other value switches to whichever is not
    // active now.
    switch (a.I(0)) {
        case 1: Window_SetFullscreen(false); break;
        case 2: Window_SetFullscreen(true); break;
        default: Window_SetFullscreen(!Window_GetFullscreen()); break;
    }
}

// The checks every replace action makes: the resource, then the file.
bool MayReplace(bool exists, const char* file) {
    if (!exists) {
        ReportScriptError("Trying to replace non-existing resource.", false);
        return false;
    }
    // The resolved path serves only as a test that the file is there. Callers hand the original
    // name to the replace function.
    if (!file || LoadSave_ResolveExistingPath(file).empty()) {
        ReportScriptError("File does not exist.", false);
        return false;
    }
    return true;
}

ACTION(F_ReplaceSprite) {
    ACTION_ARGS;
    int32_t index = a.I(0);
    const char* file = a.S(1);
    if (!MayReplace(Sprite_Exists(index), file)) return;
    // May be read without a null check because MayReplace has just confirmed the sprite. Its flags
    // and origin are passed back in, so the new image keeps the old settings.
    const CSprite* s = Sprite_Data(index);
    Sprite_Replace(index, file, a.I(2), s->m_Precise, s->m_Transparent, s->m_Smooth, s->m_Preload, s->m_OriginX,
                   s->m_OriginY);
}

ACTION(F_ReplaceSound) {
    ACTION_ARGS;
    int32_t index = a.I(0);
    const char* file = a.S(1);
    const SoundResourceServices* sounds = SoundResource_Services();
    // False when there is no service table, and MayReplace then refuses. That is what allows
    // sounds to be used without a null check from the next line on.
    bool exists = sounds && sounds->soundExists && sounds->soundExists(index);
    if (!MayReplace(exists, file) || !sounds->soundReplace) return;
    // Kind and preload carry over from the old sound. Where the services cannot tell, they become
    // 0 and false.
    int32_t kind = sounds->soundKind ? sounds->soundKind(index) : 0;
    bool preload = sounds->soundPreload && sounds->soundPreload(index);
    sounds->soundReplace(index, file, kind, preload);
}

ACTION(F_ReplaceBackground) {
    ACTION_ARGS;
    int32_t index = a.I(0);
    const char* file = a.S(1);
    if (!MayReplace(Background_Exists(index), file)) return;
    // As with sprites, the old background's three settings are carried over to its replacement.
    const CBackground* b = Background_Data(index);
    Background_Replace(index, file, b->GetTransparent(), b->GetSmooth(), b->GetPreload());
}

// ---- questions ----

ACTION(F_IfEmpty) {
    ACTION_ARGS;
    if (!self) return Result(result, false);
    float x = X(self, a.F(0)), y = Y(self, a.F(1));
    Result(result, a.I(2) == 0 ? Command_PlaceFree(self, x, y) : Command_PlaceEmpty(self, x, y));
}

ACTION(F_IfCollision) {
    ACTION_ARGS;
    // Without an instance the answer is no, as in F_IfEmpty, so the two questions are not strict
    // opposites.
    if (!self) return Result(result, false);
    float x = X(self, a.F(0)), y = Y(self, a.F(1));
    Result(result, a.I(2) == 0 ? !Command_PlaceEmpty(self, x, y) : !Command_PlaceFree(self, x, y));
}

ACTION(F_IfNumber) {
    ACTION_ARGS;
    // The count is held as a double, so it can be compared with a fraction: 2 instances are fewer
    // than 2.5. Operator 1 is less, 2 is greater and the rest test equality.
    double n = Command_InstanceNumber(a.I(0)), value = a.D(1);
    switch (a.I(2)) {
        case 1: return Result(result, n < value);
        case 2: return Result(result, n > value);
        default: return Result(result, n == value);
    }
}

ACTION(F_IfObject) {
    ACTION_ARGS;
    Result(result, self && Command_PlaceMeeting(self, a.I(0), X(self, a.F(1)), Y(self, a.F(2))));
}

ACTION(F_IfQuestion) {
    ACTION_ARGS;
    char* text = argc > 0 ? Interaction_MessageText(&args[0]) : nullptr;
    bool yes = InputQuery_ShowQuestion("", text ? text : "");
    MEM_FREE(text);
    Result(result, yes);
    // Cleared after the answer is stored, so that the key or click that gave it is not seen again
    // as game input.
    IO_Clear();
}

// A die of s sides comes up with chance 1/s, drawn in thousandths.
ACTION(F_IfDice) {
    ACTION_ARGS;
    double sides = a.D(0);
    // Written as a negation so that NaN also lands here, with 1, 0 and negative numbers. These
    // succeed without drawing a random number.
    if (!(sides > 1)) return Result(result, true);
    // Six sides give a range of 6000, of which 1000 values win; 2.5 sides give 2500 and a chance
    // of 0.4. The cap keeps the cast to int32_t within range for huge dice.
    double range = std::min(std::round(sides * 1000), double(INT32_MAX));
    Result(result, Random_Int(int32_t(range)) < 1000);
}

ACTION(F_IfMouse) {
    ACTION_ARGS;
    int32_t button = a.I(0);
    // For buttons 1 to 3 a release counts like a press that is still held. Any other number asks
    // whether no button is down.
    if (button >= 1 && button <= 3)
        return Result(result, IO_MouseButtonDown(button, 0) || IO_MouseButtonReleased(button, 0));
    Result(result, IO_GetMouseButton(0) == 0);
}

// Measures the distance to the nearest grid line. With a grid of 16, 50 is 2 away from 48 and off,
// while 47.9995 passes within the tolerance. A grid of 0 or less puts no condition on that axis.
bool OffGrid(double v, double grid) { return grid > 0 && std::fabs(v - std::round(v / grid) * grid) >= 0.001; }

ACTION(F_IfAligned) {
    ACTION_ARGS;
    if (!self) return Result(result, false);
    Result(result, !OffGrid(self->i_x, a.D(0)) && !OffGrid(self->i_y, a.D(1)));
}

// Each row gives the name, the handler, the argument count and the flag passed to Function_Add.
// The count has to fit the indexes the handler reads, such as 6 for action_execute_script with its
// script and five values. Both spellings of colour share one handler.
const Row kActionFunctions[] = {
    {"action_set_relative", F_SetRelative, 1, false},
    {"action_if", F_If, 1, false},
    {"action_if_variable", F_IfVariable, 3, false},
    {"action_execute_script", F_ExecuteScript, 6, false},
    {"action_inherited", F_EventInherited, 0, false},
    {"action_path_old", F_NoEffect, 3, false},
    {"action_draw_font", F_NoEffect, 1, false},
    {"action_draw_font_old", F_NoEffect, 6, false},
    {"action_fill_color", F_NoEffect, 1, false},
    {"action_fill_colour", F_NoEffect, 1, false},
    {"action_line_color", F_NoEffect, 1, false},
    {"action_line_colour", F_NoEffect, 1, false},
    {"action_highscore", F_NoEffect, 0, false},
    {"action_set_motion", F_SetMotion, 2, false},
    {"action_move", F_Move, 2, false},
    {"action_set_hspeed", F_SetHSpeed, 1, false},
    {"action_set_vspeed", F_SetVSpeed, 1, false},
    {"action_set_gravity", F_SetGravity, 2, false},
    {"action_set_friction", F_SetFriction, 1, false},
    {"action_move_point", F_MovePoint, 3, false},
    {"action_move_to", F_MoveTo, 2, false},
    {"action_move_start", F_MoveStart, 0, false},
    {"action_move_random", F_MoveRandom, 2, false},
    {"action_snap", F_Snap, 2, false},
    {"action_wrap", F_Wrap, 1, false},
    {"action_reverse_xdir", F_ReverseX, 0, false},
    {"action_reverse_ydir", F_ReverseY, 0, false},
    {"action_move_contact", F_MoveContact, 3, false},
    {"action_bounce", F_Bounce, 2, false},
    {"action_path", F_Path, 4, false},
    {"action_path_end", F_PathEnd, 0, false},
    {"action_path_position", F_PathPosition, 1, false},
    {"action_path_speed", F_PathSpeed, 1, false},
    {"action_linear_step", F_LinearStep, 4, false},
    {"action_potential_step", F_PotentialStep, 4, false},
    {"action_create_object", F_CreateObject, 3, false},
    {"action_create_object_motion", F_CreateObjectMotion, 5, false},
    {"action_create_object_random", F_CreateObjectRandom, 6, false},
    {"action_change_object", F_ChangeObject, 2, false},
    {"action_kill_object", F_KillObject, 0, false},
    {"action_kill_position", F_KillPosition, 2, false},
    {"action_set_sprite", F_SetSprite, 2, false},
    {"action_sprite_set", F_SpriteSet, 3, false},
    {"action_sprite_transform", F_SpriteTransform, 4, true},
    {"action_sprite_color", F_SpriteColour, 2, true},
    {"action_sprite_colour", F_SpriteColour, 2, true},
    {"action_sound", F_Sound, 2, false},
    {"action_end_sound", F_EndSound, 1, false},
    {"action_if_sound", F_IfSound, 1, false},
    {"action_cd_play", F_CdPlay, 2, true},
    {"action_cd_stop", F_CdCommand<&ActionSoundServices::cdStop>, 0, true},
    {"action_cd_pause", F_CdCommand<&ActionSoundServices::cdPause>, 0, true},
    {"action_cd_resume", F_CdCommand<&ActionSoundServices::cdResume>, 0, true},
    {"action_cd_present", F_CdQuery<&ActionSoundServices::cdPresent>, 0, true},
    {"action_cd_playing", F_CdQuery<&ActionSoundServices::cdPlaying>, 0, true},
    {"action_another_room", F_AnotherRoom, 1, false},
    {"action_current_room", F_CurrentRoom, 0, false},
    {"action_previous_room", F_PreviousRoom, 0, false},
    {"action_next_room", F_NextRoom, 0, false},
    {"action_if_previous_room", F_IfPreviousRoom, 0, false},
    {"action_if_next_room", F_IfNextRoom, 0, false},
    {"action_set_alarm", F_SetAlarm, 2, false},
    {"action_sleep", F_Sleep, 2, false},
    {"action_set_timeline", F_SetTimeline, 2, false},
    {"action_set_timeline_position", F_SetTimelinePosition, 1, false},
    {"action_set_timeline_speed", F_SetTimelineSpeed, 1, false},
    {"action_timeline_set", F_TimelineSet, 4, false},
    {"action_timeline_start", F_TimelineStart, 0, false},
    {"action_timeline_pause", F_TimelinePause, 0, false},
    {"action_timeline_stop", F_TimelineStop, 0, false},
    {"action_end_game", F_EndGame, 0, false},
    {"action_restart_game", F_RestartGame, 0, false},
    {"action_save_game", F_SaveGame, 1, false},
    {"action_load_game", F_LoadGame, 1, false},
    {"action_message", F_Message, 1, false},
    {"action_show_info", F_ClearsInput, 0, false},
    {"action_show_video", F_ClearsInput, 3, true},
    {"action_webpage", F_Webpage, 1, true},
    {"action_snapshot", F_Snapshot, 1, true},
    {"action_set_cursor", F_SetCursor, 2, true},
    {"action_fullscreen", F_Fullscreen, 1, false},
    {"action_replace_sprite", F_ReplaceSprite, 3, true},
    {"action_replace_sound", F_ReplaceSound, 2, true},
    {"action_replace_background", F_ReplaceBackground, 2, true},
    {"action_if_empty", F_IfEmpty, 3, false},
    {"action_if_collision", F_IfCollision, 3, false},
    {"action_if_number", F_IfNumber, 3, false},
    {"action_if_object", F_IfObject, 3, false},
    {"action_if_question", F_IfQuestion, 1, false},
    {"action_if_dice", F_IfDice, 1, false},
    {"action_if_mouse", F_IfMouse, 1, false},
    {"action_if_aligned", F_IfAligned, 2, false},
};

}  // namespace

// Keeps the pointer and does not copy the table, so the caller must keep it alive while actions
// can run. Passing null takes the services away again.
void Action_InstallSoundServices(const ActionSoundServices* services) { g_Sounds = services; }

void RegisterActionFunctions() {
    // The particle state that the drawing actions use is reset before any action is registered.
    Action_ResetParticleState();
    AddRows(kActionFunctions);
    RegisterActionDrawFunctions();
}
