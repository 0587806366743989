// Effects: twelve canned particle recipes in three sizes, fired with one
// call. They run on two ordinary particle systems, one behind everything
// and one in front, with particle types made on first use.
#pragma once

#include <cstdint>

enum EffectKind : int32_t {
    EF_EXPLOSION = 0, EF_RING, EF_ELLIPSE, EF_FIREWORK, EF_SMOKE, EF_SMOKEUP, EF_STAR, EF_SPARK, EF_FLARE,
    EF_CLOUD, EF_RAIN, EF_SNOW
};

extern int32_t g_EffectSystemBelow;  // depth 100000
extern int32_t g_EffectSystemAbove;  // depth -100000

// size: 0 small, 2 large, anything else medium. A kind outside 0..11 makes nothing.
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour);
void Effect_CreateSystems();
void Effect_CreateTypes();
// Removes every effect particle (effect_clear and each room start).
void Effect_Clear();
// Lives are divided and speeds multiplied by this, so that effects look
// the same at high room speeds.
double Effect_TimeFactor();
// The types are gone (every particle type was destroyed): made again on
// the next effect.
void Effect_ForgetTypes();
// The systems are gone (every particle system was destroyed).
void Effect_ForgetSystems();
