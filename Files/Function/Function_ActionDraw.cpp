// The drag-and-drop actions for score, lives and health, the action
// particle system, and drawing. The values go through their builtin
// variables, so that the no-more-lives and no-more-health events and the
// caption's changed mark work as they do for a script's assignment.
#include <cmath>
#include <cstdio>
#include <string>

#include "Files/Background/BackgroundTable.h"
#include "Files/Code/ScriptError.h"
#include "Files/Function/ActionShared.h"
#include "Files/Function/Function_Action.h"
#include "Files/Graphics/DrawShapes.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/TextLayout.h"
#include "Files/Particle/Effects.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/HighscoreBuiltins.h"
#include "Files/Run/Highscore.h"
#include "Files/Run/InputBuiltins.h"
#include "Files/Run/RunState.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Sprite/WholeFrame.h"
#include "Files/Support/StringRoutines.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Platform/MemoryManager.h"

using namespace action;

namespace {

// The blend colour handed to each sprite and background draw in these actions, together with an
// alpha of 1.
constexpr int32_t kWhite = 0xFFFFFF;

// ---- score, lives and health ----

void WriteVariable(const char* name, const RValue* value) {
    // The variable is looked up by its name on every write, so the names passed in must match the
    // builtin table's spelling exactly.
    BuiltinVariable_Write(BuiltinVariable_Find(name), nullptr, -1, value);
}
// A real owns no memory, so unlike WriteText nothing has to be released after the write.
void WriteNumber(const char* name, double v) {
    RValue value;
    RValue_InitReal(&value, v);
    WriteVariable(name, &value);
}
// A caption is held as a string: any other value is stored as its text.
void WriteText(const char* name, const RValue* v) {
    // The text is a buffer this function owns and must free. A null result is stored as an empty
    // caption.
    char* text = RValue_ToText(v);
    RValue value;
    RValue_InitString(&value, text ? text : "");
    // From here on the value must hold its own copy, because the text is released before the write
    // uses the value.
    MEM_FREE(text);
    WriteVariable(name, &value);
    RValue_Free(&value);
}

// Code 1 asks for less and 2 for greater; 0 and every other code ask for equality. The current
// value stands on the left: code 1 with a score of 50 and a value of 100 is true. Equality is
// exact, so a health of 99.9 does not equal 100.
bool CompareBy(int32_t op, double current, double value) {
    switch (op) {
        case 1: return current < value;
        case 2: return current > value;
        default: return current == value;
    }
}

// The caption's text followed by the number, at the (relative) position.
void DrawCounter(CInstance* self, const builtinargs::Args& a, int32_t count) {
    // The caption is optional: with only two arguments the number is drawn alone. With the caption
    // "Score: " and a count of 150 the text becomes "Score: 150".
    char* caption = a.argc > 2 ? Interaction_MessageText(&a.args[2]) : nullptr;
    // The longest 32-bit number, -2147483648, takes 11 characters and the terminator, so 16 bytes
    // always hold it.
    char number[16];
    std::snprintf(number, sizeof number, "%d", count);
    std::string text = std::string(caption ? caption : "") + number;
    // The caption has been copied into the joined text by now. It may still be null here, when the
    // argument was left out.
    MEM_FREE(caption);
    Text_Draw(X(self, a.F(0)), Y(self, a.F(1)), text.c_str(), -1, -1);
}

ACTION(F_SetScore) {
    ACTION_ARGS;
    // A relative change needs the present score, so it is passed beside the argument; Value
    // settles the number to store.
    WriteNumber("score", Value(double(g_Score), a.D(0)));
}
ACTION(F_IfScore) {
    ACTION_ARGS;
    // The value to compare with comes first in the arguments and the comparison code second, the
    // reverse of CompareBy's order.
    Result(result, CompareBy(a.I(1), g_Score, a.D(0)));
}
ACTION(F_DrawScore) {
    ACTION_ARGS;
    DrawCounter(self, a, g_Score);
}

ACTION(F_SetLife) {
    ACTION_ARGS;
    WriteNumber("lives", Value(double(g_Lives), a.D(0)));
}
ACTION(F_IfLife) {
    ACTION_ARGS;
    Result(result, CompareBy(a.I(1), g_Lives, a.D(0)));
}
ACTION(F_DrawLife) {
    ACTION_ARGS;
    DrawCounter(self, a, g_Lives);
}

ACTION(F_DrawLifeImages) {
    ACTION_ARGS;
    int32_t index = a.I(2);
    // A missing sprite ends the action quietly here, whereas F_DrawSprite reports it.
    if (!Sprite_Exists(index)) return;
    const CSprite* sprite = Sprite_Data(index);
    float x = X(self, a.F(0)), y = Y(self, a.F(1));
    // Images that would start past the room's right edge cannot be seen:
    // a huge number of lives draws a row, not a loop without end.
    double roomRight = g_CurrentRoom ? double(g_CurrentRoom->width) : 0;
    // With zero or fewer lives nothing is drawn. The bound is the live count, so the stop inside
    // the loop is what limits a very large one.
    for (int32_t i = 0; i < g_Lives; ++i) {
        // Worked out in double, since the index times the width could overflow 32 bits with a huge
        // number of lives.
        double left = double(x) + double(i) * double(sprite->m_Width);
        // The first image is drawn whatever its position. A sprite without width would put every
        // further image on the same spot, so one is enough. With x 10, width 32 and a room 100
        // wide, images start at 10, 42 and 74, and 106 ends the row.
        if (i > 0 && (sprite->m_Width <= 0 || left > roomRight)) break;
        sprite->DrawExt(0, float(left), y, 1, 1, 0, kWhite, 1);
    }
}

ACTION(F_SetHealth) {
    ACTION_ARGS;
    WriteNumber("health", Value(g_Health, a.D(0)));
}
ACTION(F_IfHealth) {
    ACTION_ARGS;
    Result(result, CompareBy(a.I(1), g_Health, a.D(0)));
}

// The health bar's colour codes: the back, and the bar at 0, 50 and 100.
struct BarColours {
    int32_t back, empty, half, full;
};
BarColours HealthColours(int32_t backCode, int32_t barCode) {
    // Code k's back colour; the bar of code k + 1 has the back colour of code k.
    static constexpr int32_t kBacks[] = {0x000000, 0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080,
                                         0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x0000FF,
                                         0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0x000000};
    // Derived from the table, which has 18 entries, so the codes 0 to 17 are valid and a longer
    // table moves the limit by itself.
    static constexpr int32_t kCodes = int32_t(sizeof kBacks / sizeof kBacks[0]);
    BarColours c{};
    // A code outside the table falls back to 0 rather than reading past its end.
    c.back = backCode >= 0 && backCode < kCodes ? kBacks[backCode] : 0;
    // Bar codes 0 and 1 are the two that change colour with the health; every other code gives one
    // colour at all three points.
    if (barCode == 0) {
        c.empty = 0x0000FF, c.half = 0x00FFFF, c.full = 0x00FF00;
    } else if (barCode == 1) {
        c.empty = 0x000000, c.half = 0x808080, c.full = 0xFFFFFF;
    } else {
        // The bar codes are shifted by one against the back codes: bar code 5 reads entry 4,
        // 0xFFFFFF, which is also the back colour of code 4.
        int32_t single = barCode >= 2 && barCode < kCodes ? kBacks[barCode - 1] : 0;
        c.empty = c.half = c.full = single;
    }
    return c;
}

ACTION(F_DrawHealth) {
    ACTION_ARGS;
    BarColours c = HealthColours(a.I(4), a.I(5));
    // Argument 4 serves twice, as the code of the back colour and as a yes/no flag. Codes 0 and 1
    // have the same colour, so only the flag tells them apart.
    Draw_Healthbar(X(self, a.F(0)), Y(self, a.F(1)), X(self, a.F(2)), Y(self, a.F(3)), float(g_Health), c.back,
                   c.empty, c.half, c.full, 0, a.B(4), true);
}

ACTION(F_SetCaption) {
    ACTION_ARGS;
    static const char* const kFlags[] = {"show_score", "show_lives", "show_health"};
    static const char* const kCaptions[] = {"caption_score", "caption_lives", "caption_health"};
    for (int i = 0; i < 3; ++i) {
        // The arguments come in pairs of flag and caption: score in 0 and 1, lives in 2 and 3,
        // health in 4 and 5.
        WriteNumber(kFlags[i], a.D(2 * i));
        // The caption is read straight from args, so the count is checked first; a caption that
        // was not passed keeps its old text.
        if (2 * i + 1 < argc) WriteText(kCaptions[i], &args[2 * i + 1]);
    }
}

ACTION(F_HighscoreShow) {
    ACTION_ARGS;
    int32_t cx = g_CurrentRoom ? g_CurrentRoom->width / 2 : 0;
    int32_t cy = g_CurrentRoom ? g_CurrentRoom->height / 2 : 0;
    // A box of 200 by 200 around the room's centre: a room of 640 by 480 gives 220, 140 to 420,
    // 340. Without a room it is centred on the origin.
    Highscore_Draw(cx - 100, cy - 100, cx + 100, cy + 100);
}

ACTION(F_HighscoreClear) {
    ACTION_ARGS;
    Highscore_Clear();
}

// ---- particles ----

constexpr int32_t kSlots = 16;
// Marks a missing system and an empty slot, and is also the answer for a slot number out of range.
constexpr int32_t kNone = -1;
// The id can outlive its system, so it is tested with ParticleSystem_Exists before it is relied
// on.
int32_t s_system = kNone;
// Static storage starts at 0, which is not kNone and could pass for an id.
// Action_ResetParticleState therefore has to run before the first particle action.
int32_t s_types[kSlots];
// These ids mean something only together with the system they were created in, so the existence
// test takes both.
int32_t s_emitters[kSlots];

// Only forgets the ids; no type or emitter is destroyed here.
void ClearSlots() {
    for (int32_t i = 0; i < kSlots; ++i) s_types[i] = s_emitters[i] = kNone;
}

// The action system, made when there is none (or it went with the game).
int32_t System() {
    if (s_system == kNone || !ParticleSystem_Exists(s_system)) s_system = ParticleSystem_Create();
    return s_system;
}

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < kSlots; }

// The type in a slot, made on first use; -1 for a slot outside 0..15.
int32_t Type(int32_t slot) {
    if (!ValidSlot(slot)) return kNone;
    // A type that was destroyed elsewhere is replaced by a new one, so the slot never hands out a
    // dead id.
    if (s_types[slot] == kNone || !ParticleType_Exists(s_types[slot])) s_types[slot] = ParticleType_Create();
    return s_types[slot];
}

int32_t Emitter(int32_t slot) {
    // The system is made before the slot is checked, so callers may use s_system directly once
    // this has returned.
    int32_t system = System();
    if (!ValidSlot(slot)) return kNone;
    if (s_emitters[slot] == kNone || !ParticleEmitter_Exists(system, s_emitters[slot]))
        s_emitters[slot] = ParticleEmitter_Create(system);
    return s_emitters[slot];
}

ACTION(F_PartSystCreate) {
    ACTION_ARGS;
    int32_t system = System();
    // An existing system is reset and used again rather than joined by a second one. The depth is
    // set after the reset so that it stands whatever the reset does.
    ParticleSystem_Reset(system);
    ParticleSystem_SetDepth(system, a.F(0));
    ClearSlots();
}

ACTION(F_PartSystDestroy) {
    ACTION_ARGS;
    if (s_system != kNone && ParticleSystem_Exists(s_system)) ParticleSystem_Destroy(s_system);
    // The type slots are kept. The next particle action makes a new system through System, and
    // types that still exist go on serving it.
    s_system = kNone;
}

ACTION(F_PartSystClear) {
    ACTION_ARGS;
    // Clearing never creates a system: with none there is nothing to clear.
    if (s_system != kNone && ParticleSystem_Exists(s_system)) ParticleSystem_ClearParticles(s_system);
}

// The type slot of argument 0, or -1 (nothing to change).
int32_t TypeArgument(const builtinargs::Args& a) {
    // Called only for its effect: setting up a type also makes sure that the action system exists.
    System();
    return Type(a.I(0));
}

ACTION(F_PartTypeCreateOld) {
    ACTION_ARGS;
    int32_t type = TypeArgument(a);
    if (type == kNone) return;
    ParticleType_SetShape(type, a.I(1));
    ParticleType_SetSize(type, a.F(2), a.F(3), 0, 0);
    ParticleType_SetColour2(type, a.I(4), a.I(5));
}

ACTION(F_PartTypeCreate) {
    ACTION_ARGS;
    int32_t type = TypeArgument(a);
    if (type == kNone) return;
    ParticleType_SetShape(type, a.I(1));
    ParticleType_SetSprite(type, a.I(2), true, false, false);
    ParticleType_SetSize(type, a.F(3), a.F(4), a.F(5), 0);
}

ACTION(F_PartTypeColour) {
    ACTION_ARGS;
    int32_t type = TypeArgument(a);
    if (type == kNone) return;
    // Both branches take the same two colours; argument 1 only picks how they are combined. The
    // alpha below is set in either case.
    if (a.I(1) != 0) ParticleType_SetColour2(type, a.I(2), a.I(3));
    else ParticleType_SetColourMix(type, a.I(2), a.I(3));
    ParticleType_SetAlpha2(type, a.F(4), a.F(5));
}

ACTION(F_PartTypeLife) {
    ACTION_ARGS;
    int32_t type = TypeArgument(a);
    if (type != kNone) ParticleType_SetLife(type, a.I(1), a.I(2));
}

ACTION(F_PartTypeSpeed) {
    ACTION_ARGS;
    int32_t type = TypeArgument(a);
    if (type == kNone) return;
    // The friction slows: a negative increment.
    ParticleType_SetSpeed(type, a.F(1), a.F(2), -a.F(5), 0);
    // The direction comes from arguments 3 and 4, while the friction belonging to the speed comes
    // last, in 5. A friction of 0.5 gives the speed an increment of -0.5.
    ParticleType_SetDirection(type, a.F(3), a.F(4), 0, 0);
}

ACTION(F_PartTypeGravity) {
    ACTION_ARGS;
    int32_t type = TypeArgument(a);
    if (type != kNone) ParticleType_SetGravity(type, a.F(1), a.F(2));
}

ACTION(F_PartTypeSecondary) {
    ACTION_ARGS;
    int32_t type = TypeArgument(a);
    if (type == kNone) return;
    // Type fills an empty slot, so a secondary type may be named before its own create action has
    // run; that action later sets up the same id. The arguments give slot before count, the setter
    // takes count before type.
    ParticleType_SetStep(type, a.I(2), Type(a.I(1)));
    ParticleType_SetDeath(type, a.I(4), Type(a.I(3)));
}

ACTION(F_PartEmitCreate) {
    ACTION_ARGS;
    // Creating in a slot that already has a living emitter keeps it and only gives it a new
    // region. The region's bounds are passed as given, not through X and Y.
    int32_t emitter = Emitter(a.I(0));
    if (emitter != kNone)
        ParticleEmitter_SetRegion(s_system, emitter, a.F(2), a.F(3), a.F(4), a.F(5), a.I(1), 0);
}

ACTION(F_PartEmitDestroy) {
    ACTION_ARGS;
    int32_t system = System(), slot = a.I(0);
    // The slot keeps the old id. Later uses rely on ParticleEmitter_Exists to see that the emitter
    // is gone, and Emitter then makes another.
    if (ValidSlot(slot) && s_emitters[slot] != kNone) ParticleEmitter_Destroy(system, s_emitters[slot]);
}

// The emitter of a slot that was made by partemit_create, or -1 (reported).
int32_t MadeEmitter(int32_t slot) {
    // Looks the emitter up as Emitter does but never creates one, because a new emitter would have
    // no region set by the game.
    int32_t system = System();
    // A slot outside 0..15 gives -1 without a message; only an empty or dead slot is reported.
    if (!ValidSlot(slot)) return kNone;
    if (s_emitters[slot] == kNone || !ParticleEmitter_Exists(system, s_emitters[slot])) {
        ReportScriptError("The particle emitter must first be created.", false);
        return kNone;
    }
    return s_emitters[slot];
}

ACTION(F_PartEmitBurst) {
    ACTION_ARGS;
    int32_t emitter = MadeEmitter(a.I(0));
    // The type is looked up only once the emitter is known, so a failed burst does not create a
    // type as a side effect. A single test of the type then covers both failures.
    int32_t type = emitter == kNone ? kNone : Type(a.I(1));
    if (type != kNone) ParticleEmitter_Burst(s_system, emitter, type, a.I(2));
}

ACTION(F_PartEmitStream) {
    ACTION_ARGS;
    int32_t emitter = MadeEmitter(a.I(0));
    int32_t type = emitter == kNone ? kNone : Type(a.I(1));
    if (type != kNone) ParticleEmitter_Stream(s_system, emitter, type, a.I(2));
}

ACTION(F_Effect) {
    ACTION_ARGS;
    // Argument 5 is passed inverted: 0 makes the first parameter true. The action particle system
    // and its slots are not involved.
    Effect_Create(!a.B(5), a.I(0), X(self, a.F(1)), Y(self, a.F(2)), a.I(3), a.I(4));
}

// ---- drawing ----


ACTION(F_DrawSprite) {
    ACTION_ARGS;
    int32_t index = a.I(0);
    if (!Sprite_Exists(index)) {
        ReportScriptError("Trying to draw a non-existing sprite.", false);
        return;
    }
    int32_t frame = a.I(3);
    // A negative frame stands for the image the instance is showing now; without an instance it
    // becomes frame 0.
    if (frame < 0) frame = self ? Sprite_WholeFrame(self->i_imageindex) : 0;
    Sprite_Data(index)->DrawExt(frame, X(self, a.F(1)), Y(self, a.F(2)), 1, 1, 0, kWhite, 1);
}

ACTION(F_DrawBackground) {
    ACTION_ARGS;
    int32_t index = a.I(0);
    if (!Background_Exists(index)) {
        ReportScriptError("Trying to draw a non-existing background.", false);
        return;
    }
    const CBackground* b = Background_Data(index);
    float x = X(self, a.F(1)), y = Y(self, a.F(2));
    if (a.Positive(3)) {
        // Tiling covers the room from its origin to its full size, and the position only shifts
        // the pattern. Without a room the area is empty.
        float w = g_CurrentRoom ? float(g_CurrentRoom->width) : 0, h = g_CurrentRoom ? float(g_CurrentRoom->height) : 0;
        b->DrawTiled(x, y, 1, 1, true, true, 0, 0, w, h, kWhite, 1);
    } else {
        b->DrawExt(x, y, 1, 1, 0, kWhite, 1);
    }
}

// Argument 0 as shown text, drawn by draw at the (relative) position.
template <typename Draw>
void DrawMessage(CInstance* self, const builtinargs::Args& a, Draw draw) {
    // The text takes argument 0, so the position sits in 1 and 2, not in 0 and 1 as for
    // DrawCounter.
    char* text = a.argc > 0 ? Interaction_MessageText(&a.args[0]) : nullptr;
    draw(X(self, a.F(1)), Y(self, a.F(2)), text ? text : "");
    // Freed once draw has returned, so a draw callback must not keep the pointer.
    MEM_FREE(text);
}

ACTION(F_DrawText) {
    ACTION_ARGS;
    DrawMessage(self, a, [](float x, float y, const char* text) { Text_Draw(x, y, text, -1, -1); });
}

ACTION(F_DrawTextTransformed) {
    ACTION_ARGS;
    // Capturing the arguments by reference is enough, as DrawMessage calls the lambda before it
    // returns.
    DrawMessage(self, a, [&a](float x, float y, const char* text) {
        Text_DrawTransformed(x, y, text, -1, -1, a.F(3), a.F(4), a.F(5));
    });
}

ACTION(F_DrawVariable) {
    ACTION_ARGS;
    // The value is converted with Value_ToNewString and not with the message text routine that
    // DrawMessage uses. The new string is freed below.
    char* text = argc > 0 ? Value_ToNewString(&args[0]) : nullptr;
    Text_Draw(X(self, a.F(1)), Y(self, a.F(2)), text ? text : "", -1, -1);
    MEM_FREE(text);
}

// The rectangle of arguments 0..3, each corner relative.
struct Box {
    float x1, y1, x2, y2;
};
Box BoxArguments(const CInstance* self, const builtinargs::Args& a) {
    // Both corners go through X and Y, so a relative box moves as a whole and keeps its size: 0,
    // 0, 32, 16 for an instance at 100, 50 becomes 100, 50, 132, 66.
    return {X(self, a.F(0)), Y(self, a.F(1)), X(self, a.F(2)), Y(self, a.F(3))};
}

ACTION(F_DrawRectangle) {
    ACTION_ARGS;
    Box b = BoxArguments(self, a);
    Draw_Rectangle(b.x1, b.y1, b.x2, b.y2, a.Positive(4));
}

ACTION(F_DrawGradientHor) {
    ACTION_ARGS;
    Box b = BoxArguments(self, a);
    int32_t left = a.I(4), right = a.I(5);
    // The colours go round the corners from the top left: top left, top right, bottom right,
    // bottom left. Hence left and right alternate in this order.
    Draw_RectangleColour(b.x1, b.y1, b.x2, b.y2, left, right, right, left, false);
}

ACTION(F_DrawGradientVert) {
    ACTION_ARGS;
    Box b = BoxArguments(self, a);
    int32_t top = a.I(4), bottom = a.I(5);
    // In the same corner order the two top corners come first and then the two bottom ones.
    Draw_RectangleColour(b.x1, b.y1, b.x2, b.y2, top, top, bottom, bottom, false);
}

ACTION(F_DrawEllipse) {
    ACTION_ARGS;
    Box b = BoxArguments(self, a);
    Draw_Ellipse(b.x1, b.y1, b.x2, b.y2, a.B(4));
}

ACTION(F_DrawEllipseGradient) {
    ACTION_ARGS;
    Box b = BoxArguments(self, a);
    Draw_EllipseColour(b.x1, b.y1, b.x2, b.y2, a.I(4), a.I(5), false);
}

ACTION(F_DrawLine) {
    ACTION_ARGS;
    Box b = BoxArguments(self, a);
    Draw_Line(b.x1, b.y1, b.x2, b.y2);
}

ACTION(F_DrawArrow) {
    ACTION_ARGS;
    Box b = BoxArguments(self, a);
    Draw_Arrow(b.x1, b.y1, b.x2, b.y2, a.F(4));
}

ACTION(F_Colour) {
    ACTION_ARGS;
    Draw_SetColour(a.I(0));
}

ACTION(F_Font) {
    ACTION_ARGS;
    // Font and alignment are lasting drawing state, so they also affect later text from the other
    // actions, such as the score and lives counters.
    Text_SetFont(a.I(0));
    Text_SetHAlign(a.I(1));
}

// The number in a row is the argument count, and a handler's highest argument index has to stay
// below it. The two spellings of colour are separate rows sharing one function.
const Row kDrawActions[] = {
    {"action_set_score", F_SetScore, 1, false},
    {"action_if_score", F_IfScore, 2, false},
    {"action_draw_score", F_DrawScore, 3, false},
    {"action_set_life", F_SetLife, 1, false},
    {"action_if_life", F_IfLife, 2, false},
    {"action_draw_life", F_DrawLife, 3, false},
    {"action_draw_life_images", F_DrawLifeImages, 3, false},
    {"action_set_health", F_SetHealth, 1, false},
    {"action_if_health", F_IfHealth, 2, false},
    {"action_draw_health", F_DrawHealth, 6, false},
    {"action_set_caption", F_SetCaption, 6, false},
    {"action_highscore_show", F_HighscoreShow, 11, false},
    {"action_highscore_clear", F_HighscoreClear, 0, false},
    {"action_partsyst_create", F_PartSystCreate, 1, true},
    {"action_partsyst_destroy", F_PartSystDestroy, 0, true},
    {"action_partsyst_clear", F_PartSystClear, 0, true},
    {"action_parttype_create_old", F_PartTypeCreateOld, 6, true},
    {"action_parttype_create", F_PartTypeCreate, 6, true},
    {"action_parttype_color", F_PartTypeColour, 6, true},
    {"action_parttype_colour", F_PartTypeColour, 6, true},
    {"action_parttype_life", F_PartTypeLife, 3, true},
    {"action_parttype_speed", F_PartTypeSpeed, 6, true},
    {"action_parttype_gravity", F_PartTypeGravity, 3, true},
    {"action_parttype_secondary", F_PartTypeSecondary, 5, true},
    {"action_partemit_create", F_PartEmitCreate, 6, true},
    {"action_partemit_destroy", F_PartEmitDestroy, 1, true},
    {"action_partemit_burst", F_PartEmitBurst, 3, true},
    {"action_partemit_stream", F_PartEmitStream, 3, true},
    {"action_effect", F_Effect, 6, true},
    {"action_draw_sprite", F_DrawSprite, 4, false},
    {"action_draw_background", F_DrawBackground, 4, false},
    {"action_draw_text", F_DrawText, 3, false},
    {"action_draw_text_transformed", F_DrawTextTransformed, 6, true},
    {"action_draw_variable", F_DrawVariable, 3, false},
    {"action_draw_rectangle", F_DrawRectangle, 5, false},
    {"action_draw_gradient_hor", F_DrawGradientHor, 6, true},
    {"action_draw_gradient_vert", F_DrawGradientVert, 6, true},
    {"action_draw_ellipse", F_DrawEllipse, 5, false},
    {"action_draw_ellipse_gradient", F_DrawEllipseGradient, 6, true},
    {"action_draw_line", F_DrawLine, 4, false},
    {"action_draw_arrow", F_DrawArrow, 5, false},
    {"action_color", F_Colour, 1, false},
    {"action_colour", F_Colour, 1, false},
    {"action_font", F_Font, 2, false},
};

}  // namespace

void Action_ResetParticleState() {
    // The ids are dropped without destroying anything. An id kept from an earlier game could match
    // a system made since by someone else, and an existence test could not tell them apart.
    s_system = kNone;
    ClearSlots();
}

// Only adds the rows; the particle state has to be reset separately.
void action::RegisterActionDrawFunctions() { AddRows(kDrawActions); }
