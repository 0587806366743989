/*
 * Makes particle types, systems, emitters and effects callable from scripts. Each handler wraps
 * its raw arguments in Args, converts them by position and passes them to one function of the
 * particle or effect code. Handlers that return something write it through Answer; the others
 * leave the result as the caller prepared it. Ids are not checked here, so whatever number a
 * script gives reaches the called function. The table at the end ties script names to handlers,
 * and RegisterParticleFunctions adds them in table order.
 */
#include "Files/Particle/ParticleBuiltins.h"

#include <cmath>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"
#include "Files/Particle/Effects.h"
#include "Files/Particle/ParticleSystem.h"

namespace {

// Arguments are read as reals without a type error: a value that is not a
// number reads as 0, and a missing argument as 0 too.
struct Args {
    // The number of arguments the script really passed, which may be lower than the highest index
    // a handler reads.
    int argc;
    // Borrowed for the length of the call.
    RValue* args;
    double Real(int i) const {
        // Must come before the array access: args has no entry past argc.
        if (i >= argc) return 0.0;
        switch (args[i].Kind()) {
            case VALUE_REAL:
            // A boolean keeps its value in the same real field, so both kinds share this line.
            case VALUE_BOOL: return args[i].val.real;
            case VALUE_INT32: return args[i].val.v32;
            // Whole numbers beyond 2^53 lose their lowest digits here.
            case VALUE_INT64: return double(args[i].val.v64);
            default: return 0.0;
        }
    }
    // Indices, counts, colours: the nearest integer, halves to even.
    int32_t I(int i) const {
        const double r = std::nearbyint(Real(i));
        // Out-of-range values stop at the nearest limit: 3000000000 becomes INT32_MAX. The lower
        // bound is one below INT32_MIN so that INT32_MIN itself converts directly. NaN fails both
        // comparisons and ends as INT32_MIN, unlike Nint in the effects, which gives 0.
        return r > -2147483649.0 && r < 2147483648.0 ? int32_t(r) : (r > 0 ? INT32_MAX : INT32_MIN);
    }
    // For sizes, speeds, angles and positions, where the fraction matters. Scripts calculate in
    // doubles, so some precision is lost here.
    float R(int i) const { return float(Real(i)); }
    // The threshold is 0.5, not "anything but 0": 0.4 and all negative numbers are false.
    bool B(int i) const { return Real(i) >= 0.5; }
};

// The signature has to fit BuiltinHandler, since the table stores these functions as such. The two
// instances stay unnamed because particle calls do not depend on who makes them.
#define PARTICLE_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
// Opens every handler and gives it the name a. The void casts quiet warnings where a handler has
// no use for the arguments or for the result, as in F_EffectClear.
#define ARGS                \
    const Args a{argc, args}; \
    (void)a;                \
    (void)result

// Ids, counts and yes-or-no answers all return to the script as reals. A double holds every 32-bit
// integer exactly.
void Answer(RValue& result, double value) { RValue_InitReal(&result, value); }

// ---- types ----
PARTICLE_BUILTIN(F_PartTypeCreate) {
    ARGS;
    Answer(result, ParticleType_Create());
}
PARTICLE_BUILTIN(F_PartTypeDestroy) {
    ARGS;
    ParticleType_Destroy(a.I(0));
}
PARTICLE_BUILTIN(F_PartTypeExists) {
    ARGS;
    // Existence is answered as the real 1 or 0, not as a boolean value.
    Answer(result, ParticleType_Exists(a.I(0)) ? 1 : 0);
}
PARTICLE_BUILTIN(F_PartTypeClear) {
    ARGS;
    ParticleType_Clear(a.I(0));
}
PARTICLE_BUILTIN(F_PartTypeShape) {
    ARGS;
    ParticleType_SetShape(a.I(0), a.I(1));
}
PARTICLE_BUILTIN(F_PartTypeSprite) {
    ARGS;
    // Type and sprite are indices; the last three arguments are switches and go through the 0.5
    // threshold.
    ParticleType_SetSprite(a.I(0), a.I(1), a.B(2), a.B(3), a.B(4));
}
PARTICLE_BUILTIN(F_PartTypeSize) {
    ARGS;
    ParticleType_SetSize(a.I(0), a.R(1), a.R(2), a.R(3), a.R(4));
}
PARTICLE_BUILTIN(F_PartTypeScale) {
    ARGS;
    ParticleType_SetScale(a.I(0), a.R(1), a.R(2));
}
PARTICLE_BUILTIN(F_PartTypeLife) {
    ARGS;
    // Lives are whole steps, so 10.5 turns into 10 and 11.5 into 12.
    ParticleType_SetLife(a.I(0), a.I(1), a.I(2));
}
PARTICLE_BUILTIN(F_PartTypeStep) {
    ARGS;
    ParticleType_SetStep(a.I(0), a.I(1), a.I(2));
}
PARTICLE_BUILTIN(F_PartTypeDeath) {
    ARGS;
    // The sign of the number is kept, so a negative one reaches the particle code unchanged.
    // F_PartTypeStep does the same.
    ParticleType_SetDeath(a.I(0), a.I(1), a.I(2));
}
PARTICLE_BUILTIN(F_PartTypeSpeed) {
    ARGS;
    ParticleType_SetSpeed(a.I(0), a.R(1), a.R(2), a.R(3), a.R(4));
}
PARTICLE_BUILTIN(F_PartTypeDirection) {
    ARGS;
    ParticleType_SetDirection(a.I(0), a.R(1), a.R(2), a.R(3), a.R(4));
}
PARTICLE_BUILTIN(F_PartTypeOrientation) {
    ARGS;
    // The sixth argument is a switch, while the four before it keep their fractions.
    ParticleType_SetOrientation(a.I(0), a.R(1), a.R(2), a.R(3), a.R(4), a.B(5));
}
PARTICLE_BUILTIN(F_PartTypeGravity) {
    ARGS;
    ParticleType_SetGravity(a.I(0), a.R(1), a.R(2));
}
PARTICLE_BUILTIN(F_PartTypeColourMix) {
    ARGS;
    ParticleType_SetColourMix(a.I(0), a.I(1), a.I(2));
}
PARTICLE_BUILTIN(F_PartTypeColourRGB) {
    ARGS;
    // Six whole numbers follow the type. They are not limited to a colour channel's range here.
    ParticleType_SetColourRGB(a.I(0), a.I(1), a.I(2), a.I(3), a.I(4), a.I(5), a.I(6));
}
PARTICLE_BUILTIN(F_PartTypeColourHSV) {
    ARGS;
    ParticleType_SetColourHSV(a.I(0), a.I(1), a.I(2), a.I(3), a.I(4), a.I(5), a.I(6));
}
PARTICLE_BUILTIN(F_PartTypeColour1) {
    ARGS;
    ParticleType_SetColour1(a.I(0), a.I(1));
}
PARTICLE_BUILTIN(F_PartTypeColour2) {
    ARGS;
    ParticleType_SetColour2(a.I(0), a.I(1), a.I(2));
}
PARTICLE_BUILTIN(F_PartTypeColour3) {
    ARGS;
    // Also answers to part_type_color and part_type_colour without a digit, so a change here
    // affects four script names.
    ParticleType_SetColour3(a.I(0), a.I(1), a.I(2), a.I(3));
}
PARTICLE_BUILTIN(F_PartTypeAlpha1) {
    ARGS;
    ParticleType_SetAlpha1(a.I(0), a.R(1));
}
PARTICLE_BUILTIN(F_PartTypeAlpha2) {
    ARGS;
    ParticleType_SetAlpha2(a.I(0), a.R(1), a.R(2));
}
PARTICLE_BUILTIN(F_PartTypeAlpha3) {
    ARGS;
    // Registered a second time as part_type_alpha.
    ParticleType_SetAlpha3(a.I(0), a.R(1), a.R(2), a.R(3));
}
PARTICLE_BUILTIN(F_PartTypeBlend) {
    ARGS;
    ParticleType_SetBlend(a.I(0), a.B(1));
}

// ---- systems and particles ----
PARTICLE_BUILTIN(F_PartSystemCreate) {
    ARGS;
    Answer(result, ParticleSystem_Create());
}
PARTICLE_BUILTIN(F_PartSystemDestroy) {
    ARGS;
    ParticleSystem_Destroy(a.I(0));
}
PARTICLE_BUILTIN(F_PartSystemExists) {
    ARGS;
    Answer(result, ParticleSystem_Exists(a.I(0)) ? 1 : 0);
}
PARTICLE_BUILTIN(F_PartSystemClear) {
    ARGS;
    // Despite the script name this resets the system. Removing just the particles is the work of
    // part_particles_clear, which calls ParticleSystem_ClearParticles, so the two must not be
    // exchanged.
    ParticleSystem_Reset(a.I(0));
}
PARTICLE_BUILTIN(F_PartSystemDrawOrder) {
    ARGS;
    ParticleSystem_SetDrawOrder(a.I(0), a.B(1));
}
PARTICLE_BUILTIN(F_PartSystemDepth) {
    ARGS;
    // A float holds whole depths exactly up to 16777216; beyond that, neighbouring depths can fall
    // together.
    ParticleSystem_SetDepth(a.I(0), a.R(1));
}
PARTICLE_BUILTIN(F_PartSystemPosition) {
    ARGS;
    ParticleSystem_SetPosition(a.I(0), a.R(1), a.R(2));
}
PARTICLE_BUILTIN(F_PartSystemAutomaticUpdate) {
    ARGS;
    ParticleSystem_SetAutoUpdate(a.I(0), a.B(1));
}
PARTICLE_BUILTIN(F_PartSystemAutomaticDraw) {
    ARGS;
    ParticleSystem_SetAutoDraw(a.I(0), a.B(1));
}
PARTICLE_BUILTIN(F_PartSystemUpdate) {
    ARGS;
    // Lets a script advance the system itself, for instance after turning automatic updating off.
    // F_PartSystemDrawit is the counterpart for drawing.
    ParticleSystem_Update(a.I(0));
}
PARTICLE_BUILTIN(F_PartSystemDrawit) {
    ARGS;
    ParticleSystem_Draw(a.I(0));
}
PARTICLE_BUILTIN(F_PartParticlesCreate) {
    ARGS;
    ParticleSystem_CreateParticles(a.I(0), a.R(1), a.R(2), a.I(3), a.I(4));
}
PARTICLE_BUILTIN(F_PartParticlesCreateColour) {
    ARGS;
    // The colour comes before the count, so argument 4 means something else here than in
    // F_PartParticlesCreate, where it is the count.
    ParticleSystem_CreateParticlesColour(a.I(0), a.R(1), a.R(2), a.I(3), a.I(4), a.I(5));
}
PARTICLE_BUILTIN(F_PartParticlesClear) {
    ARGS;
    ParticleSystem_ClearParticles(a.I(0));
}
PARTICLE_BUILTIN(F_PartParticlesCount) {
    ARGS;
    Answer(result, ParticleSystem_ParticleCount(a.I(0)));
}

// ---- emitters ----
PARTICLE_BUILTIN(F_PartEmitterCreate) {
    ARGS;
    // Takes the system the emitter will belong to. The calls on a single emitter therefore expect
    // the system first and the emitter second.
    Answer(result, ParticleEmitter_Create(a.I(0)));
}
PARTICLE_BUILTIN(F_PartEmitterDestroy) {
    ARGS;
    ParticleEmitter_Destroy(a.I(0), a.I(1));
}
PARTICLE_BUILTIN(F_PartEmitterDestroyAll) {
    ARGS;
    ParticleEmitter_DestroyAll(a.I(0));
}
PARTICLE_BUILTIN(F_PartEmitterExists) {
    ARGS;
    Answer(result, ParticleEmitter_Exists(a.I(0), a.I(1)) ? 1 : 0);
}
PARTICLE_BUILTIN(F_PartEmitterClear) {
    ARGS;
    ParticleEmitter_Clear(a.I(0), a.I(1));
}
PARTICLE_BUILTIN(F_PartEmitterRegion) {
    ARGS;
    // The four numbers of the region stay floats; the last two arguments select by whole number.
    ParticleEmitter_SetRegion(a.I(0), a.I(1), a.R(2), a.R(3), a.R(4), a.R(5), a.I(6), a.I(7));
}
PARTICLE_BUILTIN(F_PartEmitterBurst) {
    ARGS;
    ParticleEmitter_Burst(a.I(0), a.I(1), a.I(2), a.I(3));
}
PARTICLE_BUILTIN(F_PartEmitterStream) {
    ARGS;
    // Takes the same four arguments in the same order as a burst, so the two are easily confused
    // in the table.
    ParticleEmitter_Stream(a.I(0), a.I(1), a.I(2), a.I(3));
}

// ---- effects ----
PARTICLE_BUILTIN(F_EffectCreateBelow) {
    ARGS;
    // The layer is not a script argument: the two builtins differ only in the first value passed
    // here. The effect's size and colour are rounded to integers like the ids.
    Effect_Create(true, a.I(0), a.R(1), a.R(2), a.I(3), a.I(4));
}
PARTICLE_BUILTIN(F_EffectCreateAbove) {
    ARGS;
    Effect_Create(false, a.I(0), a.R(1), a.R(2), a.I(3), a.I(4));
}
PARTICLE_BUILTIN(F_EffectClear) {
    ARGS;
    // Empties both layers, so a script cannot clear only the one below or above.
    Effect_Clear();
}

struct Registration {
    const char* name;
    BuiltinHandler handler;
    // Handed to Function_Add with the name. It should equal the highest index the handler reads
    // plus one, as with 8 for the emitter region, which reads 0 to 7.
    int32_t argumentCount;
};

// The registration order is part of the builtin ids: the colour names go
// as one block, the American spellings first.
constexpr Registration kParticleFunctions[] = {
    {"part_type_create", F_PartTypeCreate, 0},
    {"part_type_destroy", F_PartTypeDestroy, 1},
    {"part_type_exists", F_PartTypeExists, 1},
    {"part_type_clear", F_PartTypeClear, 1},
    {"part_type_shape", F_PartTypeShape, 2},
    {"part_type_sprite", F_PartTypeSprite, 5},
    {"part_type_size", F_PartTypeSize, 5},
    {"part_type_scale", F_PartTypeScale, 3},
    {"part_type_life", F_PartTypeLife, 3},
    {"part_type_step", F_PartTypeStep, 3},
    {"part_type_death", F_PartTypeDeath, 3},
    {"part_type_speed", F_PartTypeSpeed, 5},
    {"part_type_direction", F_PartTypeDirection, 5},
    {"part_type_orientation", F_PartTypeOrientation, 6},
    {"part_type_gravity", F_PartTypeGravity, 3},
    {"part_type_color_mix", F_PartTypeColourMix, 3},
    {"part_type_color_rgb", F_PartTypeColourRGB, 7},
    {"part_type_color_hsv", F_PartTypeColourHSV, 7},
    {"part_type_color1", F_PartTypeColour1, 2},
    {"part_type_color2", F_PartTypeColour2, 3},
    {"part_type_color3", F_PartTypeColour3, 4},
    {"part_type_color", F_PartTypeColour3, 4},
    {"part_type_colour_mix", F_PartTypeColourMix, 3},
    {"part_type_colour_rgb", F_PartTypeColourRGB, 7},
    {"part_type_colour_hsv", F_PartTypeColourHSV, 7},
    {"part_type_colour1", F_PartTypeColour1, 2},
    {"part_type_colour2", F_PartTypeColour2, 3},
    {"part_type_colour3", F_PartTypeColour3, 4},
    {"part_type_colour", F_PartTypeColour3, 4},
    {"part_type_alpha1", F_PartTypeAlpha1, 2},
    {"part_type_alpha2", F_PartTypeAlpha2, 3},
    {"part_type_alpha3", F_PartTypeAlpha3, 4},
    {"part_type_alpha", F_PartTypeAlpha3, 4},
    {"part_type_blend", F_PartTypeBlend, 2},
    {"part_system_create", F_PartSystemCreate, 0},
    {"part_system_destroy", F_PartSystemDestroy, 1},
    {"part_system_exists", F_PartSystemExists, 1},
    {"part_system_clear", F_PartSystemClear, 1},
    {"part_system_draw_order", F_PartSystemDrawOrder, 2},
    {"part_system_depth", F_PartSystemDepth, 2},
    {"part_system_position", F_PartSystemPosition, 3},
    {"part_system_automatic_update", F_PartSystemAutomaticUpdate, 2},
    {"part_system_automatic_draw", F_PartSystemAutomaticDraw, 2},
    {"part_system_update", F_PartSystemUpdate, 1},
    {"part_system_drawit", F_PartSystemDrawit, 1},
    {"part_particles_create", F_PartParticlesCreate, 5},
    {"part_particles_create_color", F_PartParticlesCreateColour, 6},
    {"part_particles_create_colour", F_PartParticlesCreateColour, 6},
    {"part_particles_clear", F_PartParticlesClear, 1},
    {"part_particles_count", F_PartParticlesCount, 1},
    {"part_emitter_create", F_PartEmitterCreate, 1},
    {"part_emitter_destroy", F_PartEmitterDestroy, 2},
    {"part_emitter_destroy_all", F_PartEmitterDestroyAll, 1},
    {"part_emitter_exists", F_PartEmitterExists, 2},
    {"part_emitter_clear", F_PartEmitterClear, 2},
    {"part_emitter_region", F_PartEmitterRegion, 8},
    {"part_emitter_burst", F_PartEmitterBurst, 4},
    {"part_emitter_stream", F_PartEmitterStream, 4},
    {"effect_create_below", F_EffectCreateBelow, 5},
    {"effect_create_above", F_EffectCreateAbove, 5},
    {"effect_clear", F_EffectClear, 0},
};
// Stops the build when an entry is added or dropped without thought, since that would shift the
// ids of whatever is registered later. It does not notice two entries changing places.
static_assert(sizeof(kParticleFunctions) / sizeof(kParticleFunctions[0]) == 61);

}  // namespace

void RegisterParticleFunctions() {
    // Both spellings of a colour name get an entry and an id of their own but run the same
    // handler.
    for (const Registration& r : kParticleFunctions) Function_Add(r.name, r.handler, r.argumentCount, true);
}
