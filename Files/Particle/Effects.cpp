/*
 * Fires ready-made particle effects by configuring ordinary particle types and emitting them into
 * one of two systems. Effect_Create first makes sure that systems and types exist, then gathers
 * the call's values in a Firing, turns the size into an index from 0 to 2 and hands both to one
 * recipe. A recipe writes its type's settings anew at each firing and then emits. The system ids
 * and the type table outlive a call, so whoever destroys all systems or all types must call the
 * matching Forget function before the next effect.
 */
#include "Files/Particle/Effects.h"

#include <cmath>

#include "Files/Base/Common.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/RunState.h"

// -1 until the first effect, and again after Effect_ForgetSystems.
int32_t g_EffectSystemBelow = -1;
int32_t g_EffectSystemAbove = -1;

namespace {

constexpr float kBelowDepth = 100000.0f, kAboveDepth = -100000.0f;
constexpr int32_t kEffectTypeCount = 35;
// Where each kind's types start in the table made on first use.
constexpr int32_t kExplosionTypes = 0, kRingTypes = 6, kEllipseTypes = 9, kFireworkType = 13, kSmokeTypes = 15,
                  kSmokeupTypes = 18, kStarTypes = 21, kSparkTypes = 24, kFlareTypes = 27, kCloudTypes = 30,
                  kRainType = 33, kSnowType = 34;

bool s_typesMade = false;
// The ids count only while s_typesMade is true.
int32_t s_types[kEffectTypeCount];

// Rounds to the nearest integer, halves to even in the default rounding mode. NaN and values
// outside the 32-bit range give 0.
int32_t Nint(double v) {
    const double r = std::nearbyint(v);
    return r > -2147483648.0 && r < 2147483648.0 ? int32_t(r) : 0;
}

// One firing: the system, the time factor, the place and the colour.
struct Firing {
    int32_t system;
    // From Effect_TimeFactor: above 0 and at most 1.
    double f;
    float x, y;
    int32_t colour;

    // Scales a change per step, while Life stretches the number of steps. With f = 0.5 a speed of
    // 4 over 20 steps becomes 2 over 40, and the particle still covers 80 pixels.
    float F(double v) const { return float(v * f); }
    int32_t Life(double steps) const { return Nint(steps / f); }
    void SetLife(int32_t type, double a, double b) const { ParticleType_SetLife(type, Life(a), Life(b)); }
    void Emit(int32_t type, int32_t n) const { ParticleSystem_CreateParticlesColour(system, x, y, type, colour, n); }
    void EmitAt(float px, float py, int32_t type) const {
        ParticleSystem_CreateParticlesColour(system, px, py, type, colour, 1);
    }
};

// Two types work together: 20 particles of main fly out in all directions and slow down, while one
// puff grows at the centre. The puff lives for main's longest life, so it lasts as long as the
// burst does.
void Explosion(const Firing& w, int z) {
    static const float kSize[3] = {0.1f, 0.3f, 0.4f}, kGrowth[3] = {0.05f, 0.1f, 0.2f};
    static const float kSpeed[3] = {2, 4, 7}, kSlowing[3] = {-0.1f, -0.18f, -0.2f};
    static const float kPuffGrowth[3] = {0.1f, 0.2f, 0.4f};
    static const int kLifeMin[3] = {10, 12, 15}, kLifeMax[3] = {15, 17, 20};
    const int32_t main = s_types[kExplosionTypes + 2 * z], puff = s_types[kExplosionTypes + 2 * z + 1];
    ParticleType_SetShape(main, PT_SHAPE_EXPLOSION);
    ParticleType_SetSize(main, kSize[z], kSize[z], w.F(kGrowth[z]), 0);
    ParticleType_SetOrientation(main, 0, 360, 0, 0, false);
    ParticleType_SetDirection(main, 0, 360, 0, 0);
    ParticleType_SetSpeed(main, w.F(kSpeed[z]), w.F(kSpeed[z]), w.F(kSlowing[z]), 0);
    ParticleType_SetAlpha2(main, 0.6f, 0);
    w.SetLife(main, kLifeMin[z], kLifeMax[z]);
    ParticleType_SetShape(puff, PT_SHAPE_EXPLOSION);
    ParticleType_SetSize(puff, kSize[z], kSize[z], w.F(kPuffGrowth[z]), 0);
    ParticleType_SetOrientation(puff, 0, 360, 0, 0, false);
    ParticleType_SetAlpha2(puff, 0.8f, 0);
    w.SetLife(puff, kLifeMax[z], kLifeMax[z]);
    w.Emit(main, 20);
    // Bypasses Emit because the puff is always black, whatever colour the call gave.
    ParticleSystem_CreateParticlesColour(w.system, w.x, w.y, puff, 0, 1);
}

// A single particle that starts at size 0 and grows while it fades. At factor 1 a small ring gains
// 0.15 a step for 10 to 12 steps and ends near 1.5 to 1.8.
void Ring(const Firing& w, int z, bool ellipse) {
    static const float kRingGrowth[3] = {0.15f, 0.25f, 0.4f}, kEllipseGrowth[3] = {0.2f, 0.35f, 0.6f};
    static const int kLifeMin[3] = {10, 13, 18}, kLifeMax[3] = {12, 15, 20};
    const int32_t t = s_types[(ellipse ? kEllipseTypes : kRingTypes) + z];
    ParticleType_SetShape(t, PT_SHAPE_RING);
    ParticleType_SetAlpha2(t, 1, 0);
    ParticleType_SetSize(t, 0, 0, w.F(ellipse ? kEllipseGrowth[z] : kRingGrowth[z]), 0);
    // Only the ellipse is flattened. Rings have their own types, so this scale does not reach
    // them.
    if (ellipse) ParticleType_SetScale(t, 1, 0.5f);
    w.SetLife(t, kLifeMin[z], kLifeMax[z]);
    w.Emit(t, 1);
}

// All sizes rewrite the same type, so every value that depends on z has to be set again here.
void Firework(const Firing& w, int z) {
    static const float kSpeed[3] = {3, 6, 8}, kGravity[3] = {0.1f, 0.15f, 0.17f};
    static const int kLifeMin[3] = {15, 20, 30}, kLifeMax[3] = {25, 30, 40}, kCount[3] = {75, 150, 250};
    const int32_t t = s_types[kFireworkType];
    ParticleType_SetShape(t, PT_SHAPE_FLARE);
    ParticleType_SetSize(t, 0.1f, 0.2f, 0, 0);
    ParticleType_SetSpeed(t, w.F(0.5), w.F(kSpeed[z]), 0, 0);
    ParticleType_SetDirection(t, 0, 360, 0, 0);
    ParticleType_SetAlpha2(t, 1, 0.4f);
    w.SetLife(t, kLifeMin[z], kLifeMax[z]);
    // Direction 270 is straight down, which bends the burst into falling arcs.
    ParticleType_SetGravity(t, w.F(kGravity[z]), 270);
    w.Emit(t, kCount[z]);
}

// Scatters single puffs over a square centred on the place: a small smoke has a spread of 10 and
// starts from 5 left of and 5 above it.
void Smoke(const Firing& w, int z, bool rising) {
    static const float kSizeMin[3] = {0.2f, 0.4f, 0.4f}, kSizeMax[3] = {0.4f, 0.7f, 1.0f};
    static const float kSpeedMin[3] = {3, 5, 6}, kSpeedMax[3] = {4, 6, 7};
    static const int kLife[3] = {25, 30, 50}, kCount[3] = {6, 11, 16}, kSpread[3] = {10, 30, 60};
    const int32_t t = s_types[(rising ? kSmokeupTypes : kSmokeTypes) + z];
    ParticleType_SetShape(t, PT_SHAPE_EXPLOSION);
    ParticleType_SetSize(t, kSizeMin[z], kSizeMax[z], w.F(-0.01), 0);
    ParticleType_SetAlpha2(t, 0.4f, 0);
    w.SetLife(t, kLife[z], kLife[z]);
    // Plain smoke sets no speed or direction. It can rely on that because rising smoke uses other
    // types.
    if (rising) {
        ParticleType_SetSpeed(t, w.F(kSpeedMin[z]), w.F(kSpeedMax[z]), 0, 0);
        ParticleType_SetDirection(t, 90, 90, 0, 0);
    }
    const int32_t r = kSpread[z];
    for (int k = 0; k < kCount[z]; ++k) {
        // The vertical offset is drawn first. Swapping the two would give each axis the other's
        // random number.
        const int32_t j = int32_t(Random_Int(r)), i = int32_t(Random_Int(r));
        w.EmitAt(w.x - float(r / 2) + float(i), w.y - float(r / 2) + float(j), t);
    }
}

// Serves star, spark and flare, which differ only in shape and block of types. Shrink times life
// uses up the size: the large one loses 0.04 for 30 steps, exactly its 1.2.
void Star(const Firing& w, int z, int32_t firstType, int32_t shape) {
    static const float kSizeMin[3] = {0.4f, 0.75f, 1.2f}, kSizeMax[3] = {0.3f, 0.75f, 1.2f};
    static const float kShrink[3] = {-0.02f, -0.03f, -0.04f};
    static const int kLife[3] = {20, 25, 30};
    const int32_t t = s_types[firstType + z];
    ParticleType_SetShape(t, shape);
    ParticleType_SetSize(t, kSizeMin[z], kSizeMax[z], w.F(kShrink[z]), 0);
    ParticleType_SetOrientation(t, 0, 360, 0, 0, false);
    w.SetLife(t, kLife[z], kLife[z]);
    w.Emit(t, 1);
}

void Cloud(const Firing& w, int z) {
    static const float kSize[3] = {2, 4, 8};
    const int32_t t = s_types[kCloudTypes + z];
    ParticleType_SetShape(t, PT_SHAPE_EXPLOSION);
    ParticleType_SetSize(t, kSize[z], kSize[z], 0, 0);
    ParticleType_SetScale(t, 1, 0.5f);
    // Fades in from nothing to 0.3 and out again, so a cloud neither pops up nor vanishes at once.
    ParticleType_SetAlpha3(t, 0, 0.3f, 0);
    w.SetLife(t, 100, 100);
    w.Emit(t, 1);
}

// Rain and snow fall across the whole room, whatever place the call gave.
void Weather(const Firing& w, int z, bool snow) {
    static const int kRainCount[3] = {2, 5, 9}, kSnowCount[3] = {1, 3, 7};
    const CRoom* room = g_CurrentRoom;
    // Without a room both are 0, which makes the lives 0 as well.
    const double width = room ? room->width : 0, height = room ? room->height : 0;
    const int32_t t = s_types[snow ? kSnowType : kRainType];
    if (snow) {
        ParticleType_SetShape(t, PT_SHAPE_SNOW);
        ParticleType_SetSize(t, 0.1f, 0.25f, 0, 0);
        ParticleType_SetAlpha1(t, 0.6f);
        ParticleType_SetOrientation(t, 0, 360, 0, 0, false);
        ParticleType_SetSpeed(t, w.F(2.5), w.F(3), 0, 0);
        ParticleType_SetDirection(t, 240, 300, 0, 20);
        // Life follows the room's height so that flakes reach the bottom. In a room 480 high they
        // live 240 steps at factor 1 and travel at least 600 pixels.
        w.SetLife(t, height * 0.5, height * 0.5);
    } else {
        ParticleType_SetShape(t, PT_SHAPE_LINE);
        ParticleType_SetSize(t, 0.2f, 0.3f, 0, 0);
        ParticleType_SetOrientation(t, 0, 0, 0, 0, true);
        ParticleType_SetSpeed(t, w.F(7), w.F(7), 0, 0);
        ParticleType_SetDirection(t, 260, 260, 0, 0);
        ParticleType_SetAlpha1(t, 0.4f);
        // At height 480 this is 96 steps of 7 pixels, 672 in all.
        w.SetLife(t, height * 0.2, height * 0.2);
    }
    const int n = snow ? kSnowCount[z] : kRainCount[z];
    for (int k = 0; k < n; ++k) {
        const double v = Random_Real(20.0), u = Random_Real(1.0);
        // Starts 10 to 30 pixels above the room. The width is stretched by 1.2 because rain slants
        // to the left and would otherwise miss the right side. Snow drifts both ways, so its range
        // is moved 60 to the left.
        w.EmitAt(float(u * 1.2 * width - (snow ? 60.0 : 0.0)), float(v - 30.0), t);
    }
}

void MakeWhenMissing(int32_t& system, float depth) {
    // Asks whether the system exists instead of testing for -1, so one that was destroyed on its
    // own is replaced too. The depth is set only on creation.
    if (ParticleSystem_Exists(system)) return;
    system = ParticleSystem_Create();
    ParticleSystem_SetDepth(system, depth);
}

}  // namespace

double Effect_TimeFactor() {
    const double s = g_CurrentRoom ? g_CurrentRoom->speed : 30, r = g_FPS;
    // Normally the room speed counts, but the measured rate does when the game lags well behind.
    // Speed 60 at 58 frames gives 30 / 60 = 0.5, while 60 at 40 gives 30 / 40 = 0.75. The float
    // 1.2f lies slightly above 1.2, so 60 at 50 still uses the room speed; a plain 1.2 would
    // switch it to the frame rate.
    if (s > 30 && r > 30) return 30.0 / (s / r < double(1.2f) ? s : r);
    return 1.0;
}

void Effect_CreateSystems() {
    MakeWhenMissing(g_EffectSystemBelow, kBelowDepth);
    MakeWhenMissing(g_EffectSystemAbove, kAboveDepth);
}

void Effect_CreateTypes() {
    if (s_typesMade) return;
    for (int32_t& t : s_types) t = ParticleType_Create();
    s_typesMade = true;
}

// The old ids stay in s_types but are not read again, since Effect_Create refills the table before
// a recipe runs.
void Effect_ForgetTypes() { s_typesMade = false; }
void Effect_ForgetSystems() { g_EffectSystemBelow = g_EffectSystemAbove = -1; }

void Effect_Clear() {
    ParticleSystem_ClearParticles(g_EffectSystemBelow);
    ParticleSystem_ClearParticles(g_EffectSystemAbove);
}

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour) {
    // Both calls must come before the Firing, which copies the system id. They run even for an
    // unknown kind, which then emits nothing.
    Effect_CreateSystems();
    Effect_CreateTypes();
    const Firing w{below ? g_EffectSystemBelow : g_EffectSystemAbove, Effect_TimeFactor(), x, y, colour};
    // Keeps z within the three-entry tables for any size a script passes, negative ones included.
    const int z = size == 0 ? 0 : size == 2 ? 2 : 1;
    switch (kind) {
        case EF_EXPLOSION: Explosion(w, z); break;
        case EF_RING: Ring(w, z, false); break;
        case EF_ELLIPSE: Ring(w, z, true); break;
        case EF_FIREWORK: Firework(w, z); break;
        case EF_SMOKE: Smoke(w, z, false); break;
        case EF_SMOKEUP: Smoke(w, z, true); break;
        case EF_STAR: Star(w, z, kStarTypes, PT_SHAPE_STAR); break;
        case EF_SPARK: Star(w, z, kSparkTypes, PT_SHAPE_SPARK); break;
        case EF_FLARE: Star(w, z, kFlareTypes, PT_SHAPE_FLARE); break;
        case EF_CLOUD: Cloud(w, z); break;
        case EF_RAIN: Weather(w, z, false); break;
        case EF_SNOW: Weather(w, z, true); break;
        default: break;
    }
}
