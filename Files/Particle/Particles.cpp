// The records and tables of particle types, systems and emitters, the
// creation of particles and the emitters' bursts.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Base/EmbeddedImages.h"
#include "Files/Code/RealTruncate.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/EmbeddedTexture.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Particle/Effects.h"
#include "Files/Particle/ParticleSystem.h"
#include "Platform/FreeSlots.h"

// Hands out small integer indices for types, systems and emitters and turns them back into
// records, so an index that names nothing is caught in one lookup. Particle creation runs from a
// burst or a direct call through the shared creation helper, which appends a zeroed record to the
// system and fills it with random draws from the ranges of its type. The tables and their lists of
// empty slots must change together. Records can move whenever a system grows or is trimmed, so
// pointers to particles are held only briefly. Colour is worked out here both at birth and, for
// the update, over a particle's life.
std::vector<std::unique_ptr<ParticleType>> g_ParticleTypes;
std::vector<std::unique_ptr<ParticleSystem>> g_ParticleSystems;
// -1 stands for no texture; anything from 0 up is freed before it is replaced.
int32_t g_ParticleShapeTextures[kParticleShapeCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

namespace {

// The fewest records a system with particles keeps.
constexpr size_t kFewestParticleRecords = 8;

// The empty slots of each table: creation takes the lowest of them at once,
// else appends one.
FreeSlots g_EmptyTypeSlots, g_EmptySystemSlots;

// Puts a new record in the lowest empty slot, or appends one. With slots 0 and 2 in use and 1
// empty, the next index is 1, so the index of a destroyed record can later name a new one.
template <typename T>
int32_t TakeSlot(std::vector<std::unique_ptr<T>>& table, FreeSlots& empty) {
    int32_t index = empty.Lowest();
    if (index < 0) {
        index = int32_t(table.size());
        table.emplace_back();
        // The list of empty slots has to cover the appended index before SetFree marks it as taken
        // below.
        empty.Grow(int32_t(table.size()));
    }
    table[size_t(index)] = std::make_unique<T>();
    empty.SetFree(index, false);
    return index;
}

// The table keeps its length, so the indices of the other records stay as they are.
template <typename T>
void EmptySlot(std::vector<std::unique_ptr<T>>& table, FreeSlots& empty, int32_t index) {
    table[size_t(index)].reset();
    empty.SetFree(index, true);
}

// Null for a negative index, one past the end, or a slot that was emptied. The sign is tested
// first because a negative index would turn into a huge size_t.
template <typename T>
T* Slot(const std::vector<std::unique_ptr<T>>& table, int32_t index) {
    return index >= 0 && size_t(index) < table.size() ? table[size_t(index)].get() : nullptr;
}

// The pointer goes into the system's emitter vector and holds only until an emitter is appended or
// the vector is replaced.
ParticleEmitter* LiveEmitter(int32_t system, int32_t emitter) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s || emitter < 0 || size_t(emitter) >= s->emitters.size()) return nullptr;
    ParticleEmitter& e = s->emitters[size_t(emitter)];
    return e.alive ? &e : nullptr;
}

// A uniform real in [0, 1).
double Uniform() { return Random_Real(1.0); }

// One draw of the bell-shaped sampler: x in [-3, 3) accepted with the
// weight of the normal curve.
double GaussianX() {
    // A candidate near 0 is nearly always kept, while one at 2 is kept with a chance of exp(-2),
    // about 0.14. The number of random draws therefore differs from call to call.
    for (;;) {
        double x = (Uniform() - 0.5) * 6.0;
        if (Uniform() < std::exp(-x * x / 2.0)) return x;
    }
}

// Particles are appended after every existing one; past the cap they are dropped.
Particle* AppendParticle(ParticleSystem& s) {
    if (s.count >= kMaxParticlesPerSystem) return nullptr;
    // Growing may move the records, so a reference to a particle taken earlier does not survive
    // this. The returned pointer holds until the next growth or trim.
    ParticleSystem_Reserve(s, s.count + 1);
    Particle* p = &s.particles[size_t(s.count++)];
    *p = Particle{};
    // The slot may hold a dead particle's values, and initialization does not set every field in
    // every case, so the record starts from zero.
    return p;
}

// A count of zero or less creates nothing. With colour null, each particle keeps the colour its
// type gave it.
void CreateParticles(int32_t system, float x, float y, int32_t type, int32_t n, const int32_t* colour) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s) {
        g_OutputConsole.Output("part_particles_create :: particle system does not exist!\n");
        return;
    }
    // Checked once before the loop, since creating particles never removes a type.
    if (!ParticleType_Exists(type)) {
        g_OutputConsole.Output("part_particles_create :: particle type does not exist!\n");
        return;
    }
    for (int32_t k = 0; k < n; ++k) {
        Particle* p = AppendParticle(*s);
        if (!p) return;
        ParticleType_InitParticle(x, y, type, *p);
        // Replaces the birth colour only. For the two- and three-colour modes the update works the
        // colour out from age again and overwrites it.
        if (colour) p->colour = *colour;
    }
}

}  // namespace

// ---- types ----

int32_t ParticleType_Create() {
    int32_t index = TakeSlot(g_ParticleTypes, g_EmptyTypeSlots);
    std::memset(g_ParticleTypes[size_t(index)].get(), 0, sizeof(ParticleType));
    // Clear carries over the blend flag and the last three colours, so those must already be zero
    // in a new record.
    ParticleType_Clear(index);
    return index;
}

void ParticleType_Destroy(int32_t type) {
    if (!ParticleType_Exists(type)) return;
    EmptySlot(g_ParticleTypes, g_EmptyTypeSlots, type);
}

bool ParticleType_Exists(int32_t type) { return Slot(g_ParticleTypes, type) != nullptr; }
ParticleType* ParticleType_Get(int32_t type) { return Slot(g_ParticleTypes, type); }

// Restores the defaults in place; the index stays valid, and particles already alive follow the
// new values from their next update.
void ParticleType_Clear(int32_t type) {
    ParticleType* t = ParticleType_Get(type);
    if (!t) return;
    const uint8_t additive = t->additive;  // survives a clear
    const int32_t laterColours[3] = {t->colours[3], t->colours[4], t->colours[5]};
    *t = ParticleType{};
    // Drawing prefers the sprite whenever it exists, so it must name none for the shape to show.
    t->sprite = -1;
    t->animate = 1;
    t->sizeMin = t->sizeMax = 1.0f;
    t->xscale = t->yscale = 1.0f;
    // Equal ends make the random range empty, so every particle gets exactly 100 steps.
    t->lifeMin = t->lifeMax = 100;
    // 270 degrees is downward on screen, but the amount is still 0, so nothing falls until gravity
    // is set.
    t->gravityDirection = 270.0f;
    t->colours[0] = t->colours[1] = t->colours[2] = 0xFFFFFF;
    for (int i = 0; i < 3; ++i) t->colours[3 + i] = laterColours[i];
    t->alpha1 = t->alpha2 = t->alpha3 = 1.0f;
    t->additive = additive;
}

void ParticleType_DestroyAll() {
    g_ParticleTypes.clear();
    // Must go with the table: an old entry left here would hand out an index past the end of the
    // emptied vector. Indices start from 0 again afterwards.
    g_EmptyTypeSlots.Clear();
    Effect_ForgetTypes();
}

// Drops the sprite, which would otherwise be drawn in place of the shape.
void ParticleType_SetShape(int32_t type, int32_t shape) {
    if (ParticleType* t = ParticleType_Get(type)) {
        t->shape = shape;
        t->sprite = -1;
    }
}
// The shape is left as it was, and drawing falls back to it when the sprite does not exist.
void ParticleType_SetSprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool random) {
    if (ParticleType* t = ParticleType_Get(type)) {
        t->sprite = sprite;
        t->animate = animate;
        t->stretch = stretch;
        t->randomImage = random;
    }
}
// The range is used once at birth and the increment is added every step. The wiggle only alters
// the drawn size, never the stored one.
void ParticleType_SetSize(int32_t type, float min, float max, float increment, float wiggle) {
    if (ParticleType* t = ParticleType_Get(type)) {
        t->sizeMin = min;
        t->sizeMax = max;
        t->sizeIncrement = increment;
        t->sizeWiggle = wiggle;
    }
}
void ParticleType_SetScale(int32_t type, float xscale, float yscale) {
    if (ParticleType* t = ParticleType_Get(type)) {
        t->xscale = xscale;
        t->yscale = yscale;
    }
}
void ParticleType_SetLife(int32_t type, int32_t min, int32_t max) {
    if (ParticleType* t = ParticleType_Get(type)) {
        t->lifeMin = min;
        t->lifeMax = max;
    }
}
// The number is spawned on each step a particle survives: 0 spawns none, and -5 spawns one with a
// chance of 1 in 5. A step type equal to the type itself is refused by the update with a script
// error.
void ParticleType_SetStep(int32_t type, int32_t number, int32_t stepType) {
    if (ParticleType* t = ParticleType_Get(type)) {
        t->stepNumber = number;
        t->stepType = stepType;
    }
}
// Uses the same counting as the step spawn, but a type may name itself here; the update bounds
// such chains within one pass.
void ParticleType_SetDeath(int32_t type, int32_t number, int32_t deathType) {
    if (ParticleType* t = ParticleType_Get(type)) {
        t->deathNumber = number;
        t->deathType = deathType;
    }
}
void ParticleType_SetSpeed(int32_t type, float min, float max, float increment, float wiggle) {
    if (ParticleType* t = ParticleType_Get(type)) {
        t->speedMin = min;
        t->speedMax = max;
        t->speedIncrement = increment;
        t->speedWiggle = wiggle;
    }
}
void ParticleType_SetDirection(int32_t type, float min, float max, float increment, float wiggle) {
    if (ParticleType* t = ParticleType_Get(type)) {
        t->directionMin = min;
        t->directionMax = max;
        t->directionIncrement = increment;
        t->directionWiggle = wiggle;
    }
}
// The amount is added to the velocity each step, so it is an acceleration; 0 also lets the update
// skip the gravity work.
void ParticleType_SetGravity(int32_t type, float amount, float direction) {
    if (ParticleType* t = ParticleType_Get(type)) {
        t->gravityAmount = amount;
        t->gravityDirection = direction;
    }
}
void ParticleType_SetOrientation(int32_t type, float min, float max, float increment, float wiggle, bool relative) {
    if (ParticleType* t = ParticleType_Get(type)) {
        t->orientationMin = min;
        t->orientationMax = max;
        t->orientationIncrement = increment;
        t->orientationWiggle = wiggle;
        t->orientationRelative = relative;
    }
}

namespace {
// Entries beyond those given keep their old values. The list must hold at most six colours, and
// its order must match how Particle_ComputeColour reads the entries for that mode.
void SetColours(int32_t type, int32_t mode, std::initializer_list<int32_t> colours) {
    ParticleType* t = ParticleType_Get(type);
    if (!t) return;
    t->colourMode = mode;
    int i = 0;
    for (int32_t c : colours) t->colours[i++] = c;
}
}  // namespace

void ParticleType_SetColour1(int32_t type, int32_t c) { SetColours(type, PARTICLE_COLOUR_ONE, {c}); }
void ParticleType_SetColour2(int32_t type, int32_t c1, int32_t c2) {
    SetColours(type, PARTICLE_COLOUR_TWO, {c1, c2});
}
void ParticleType_SetColour3(int32_t type, int32_t c1, int32_t c2, int32_t c3) {
    SetColours(type, PARTICLE_COLOUR_THREE, {c1, c2, c3});
}
void ParticleType_SetColourMix(int32_t type, int32_t c1, int32_t c2) {
    SetColours(type, PARTICLE_COLOUR_MIX, {c1, c2});
}
// Stored as min and max pairs, which the colour pick at birth reads from entries 0, 2 and 4.
void ParticleType_SetColourRGB(int32_t type, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                               int32_t bmax) {
    SetColours(type, PARTICLE_COLOUR_RGB, {rmin, rmax, gmin, gmax, bmin, bmax});
}
void ParticleType_SetColourHSV(int32_t type, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                               int32_t vmax) {
    SetColours(type, PARTICLE_COLOUR_HSV, {hmin, hmax, smin, smax, vmin, vmax});
}

void ParticleType_SetAlpha1(int32_t type, float a) { ParticleType_SetAlpha3(type, a, a, a); }
// The middle value is the mean, so the update's two-part fade becomes one straight line: 1 and 0
// store 1, 0.5, 0.
void ParticleType_SetAlpha2(int32_t type, float a1, float a2) {
    ParticleType_SetAlpha3(type, a1, (a1 + a2) * 0.5f, a2);
}
// The alpha runs from the first value to the second over the first half of the life, and on to the
// third over the second half.
void ParticleType_SetAlpha3(int32_t type, float a1, float a2, float a3) {
    if (ParticleType* t = ParticleType_Get(type)) {
        t->alpha1 = a1;
        t->alpha2 = a2;
        t->alpha3 = a3;
    }
}
void ParticleType_SetBlend(int32_t type, bool additive) {
    if (ParticleType* t = ParticleType_Get(type)) t->additive = additive;
}

// ---- systems ----

int32_t ParticleSystem_Create() {
    int32_t index = TakeSlot(g_ParticleSystems, g_EmptySystemSlots);
    ParticleSystem_Reset(index);
    return index;
}

// Returns a system to its state at creation under the same index, dropping its emitters as well as
// its particles.
void ParticleSystem_Reset(int32_t system) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return;
    // The vector's size is the capacity and count the live part, so both are emptied together;
    // count must never exceed the size.
    s->particles = {};
    s->count = 0;
    s->emitters = {};
    s->oldestFirst = 1;
    s->depth = s->x = s->y = 0.0f;
    s->automaticUpdate = s->automaticDraw = 1;
}

void ParticleSystem_Destroy(int32_t system) {
    if (ParticleSystem_Exists(system)) EmptySlot(g_ParticleSystems, g_EmptySystemSlots, system);
}
// As with the types, table and empty slots are cleared together, and the next system created gets
// index 0.
void ParticleSystem_DestroyAll() {
    g_ParticleSystems.clear();
    g_EmptySystemSlots.Clear();
    Effect_ForgetSystems();
}
bool ParticleSystem_Exists(int32_t system) { return Slot(g_ParticleSystems, system) != nullptr; }
ParticleSystem* ParticleSystem_Get(int32_t system) { return Slot(g_ParticleSystems, system); }

void ParticleSystem_SetDrawOrder(int32_t system, bool oldestFirst) {
    if (ParticleSystem* s = ParticleSystem_Get(system)) s->oldestFirst = oldestFirst;
}
void ParticleSystem_SetDepth(int32_t system, float depth) {
    if (ParticleSystem* s = ParticleSystem_Get(system)) s->depth = depth;
}
// The position is added when drawing, so moving a system shifts all its particles at once without
// touching their coordinates.
void ParticleSystem_SetPosition(int32_t system, float x, float y) {
    if (ParticleSystem* s = ParticleSystem_Get(system)) {
        s->x = x;
        s->y = y;
    }
}
void ParticleSystem_SetAutoUpdate(int32_t system, bool on) {
    if (ParticleSystem* s = ParticleSystem_Get(system)) s->automaticUpdate = on;
}
void ParticleSystem_SetAutoDraw(int32_t system, bool on) {
    if (ParticleSystem* s = ParticleSystem_Get(system)) s->automaticDraw = on;
}

void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t n) {
    CreateParticles(system, x, y, type, n, nullptr);
}
void ParticleSystem_CreateParticlesColour(int32_t system, float x, float y, int32_t type, int32_t colour, int32_t n) {
    CreateParticles(system, x, y, type, n, &colour);
}

// Growing by half keeps repeated single creations cheap: asking for 9 with 8 held gives 12
// records, and asking for 100 with 8 held gives 100.
void ParticleSystem_Reserve(ParticleSystem& s, int32_t count) {
    const size_t held = s.particles.size();
    if (size_t(count) <= held) return;
    const size_t grown = std::max({size_t(count), held + held / 2, kFewestParticleRecords});
    // Exactly that many: the vector's own growth could double them.
    s.particles.reserve(grown);
    // The added records must exist, not just be reserved, because AppendParticle indexes straight
    // into them.
    s.particles.resize(grown);
}

// With 100 records and 20 live, 100 exceeds 4 times 20, so 40 are kept. Leaving twice the live
// number gives room to grow again before the next reallocation.
void ParticleSystem_Trim(ParticleSystem& s) {
    const size_t held = s.particles.size(), live = size_t(s.count);
    if (held <= kFewestParticleRecords || held <= 4 * live) return;
    std::vector<Particle> kept;
    kept.reserve(std::max(2 * live, kFewestParticleRecords));
    kept.assign(s.particles.begin(), s.particles.begin() + ptrdiff_t(live));
    // Every record the memory can hold is made usable, since the size is what counts as capacity
    // here.
    kept.resize(kept.capacity());
    s.particles.swap(kept);
}

// Emitters and settings stay, so a streaming emitter fills the system again on its next update.
void ParticleSystem_ClearParticles(int32_t system) {
    if (ParticleSystem* s = ParticleSystem_Get(system)) {
        s->particles = {};
        s->count = 0;
    }
}

int32_t ParticleSystem_ParticleCount(int32_t system) {
    ParticleSystem* s = ParticleSystem_Get(system);
    return s ? s->count : 0;
}

// ---- emitters ----

int32_t ParticleEmitter_Create(int32_t system) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return -1;
    // Takes the lowest dead slot before appending. Existing emitters keep their indices, but a
    // destroyed emitter's index may come to name the new one.
    size_t index = 0;
    while (index < s->emitters.size() && s->emitters[index].alive) ++index;
    if (index == s->emitters.size()) s->emitters.emplace_back();
    s->emitters[index] = ParticleEmitter{};
    // Has to be set before the clear, which ignores dead emitters.
    s->emitters[index].alive = 1;
    ParticleEmitter_Clear(system, int32_t(index));
    return int32_t(index);
}

// Only marks the slot dead, which stops its stream. Particles it already made live on.
void ParticleEmitter_Destroy(int32_t system, int32_t emitter) {
    if (ParticleEmitter* e = LiveEmitter(system, emitter)) e->alive = 0;
}

void ParticleEmitter_DestroyAll(int32_t system) {
    if (ParticleSystem* s = ParticleSystem_Get(system)) s->emitters = {};
}

bool ParticleEmitter_Exists(int32_t system, int32_t emitter) { return LiveEmitter(system, emitter) != nullptr; }

// The leading 1 keeps the emitter alive; the zeros stop its stream and leave a linear rectangle
// shrunk to the point (0, 0).
void ParticleEmitter_Clear(int32_t system, int32_t emitter) {
    if (ParticleEmitter* e = LiveEmitter(system, emitter)) *e = ParticleEmitter{1, 0, 0, 0, 0, 0, 0, 0, 0};
}

void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                               int32_t shape, int32_t distribution) {
    if (ParticleEmitter* e = LiveEmitter(system, emitter)) {
        e->xmin = xmin;
        e->xmax = xmax;
        e->ymin = ymin;
        e->ymax = ymax;
        e->shape = shape;
        e->distribution = distribution;
    }
}

// Stores what ParticleSystem_Update bursts once per update; nothing is created here. A number of 0
// stops the stream, and a negative one gives a chance of a single particle.
void ParticleEmitter_Stream(int32_t system, int32_t emitter, int32_t type, int32_t number) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s) {
        g_OutputConsole.Output("part_emitter_stream :: particle system does not exist!\n");
        return;
    }
    if (emitter < 0 || size_t(emitter) >= s->emitters.size()) return;
    // A dead slot takes the values too; they are cleared when it is reused.
    s->emitters[size_t(emitter)].streamType = type;
    s->emitters[size_t(emitter)].streamNumber = number;
}

// Picks each point in a unit square, redraws it until it lies in the shape, then stretches it to
// the region.
void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t n) {
    ParticleEmitter* e = LiveEmitter(system, emitter);
    if (!e) return;
    ParticleSystem* s = ParticleSystem_Get(system);
    if (n < 0) {
        // One particle with a chance of 1 in -n (INT32_MIN included).
        if (Random_Int(n) != 0) return;
        n = 1;
    }
    // Never more than the system can still take.
    n = std::min(n, kMaxParticlesPerSystem - s->count);
    // Covers both a request for 0 particles and a system that is already full.
    if (n <= 0) return;
    // A missing type is said once for the burst, not once for each of its
    // particles (a stream of thousands would fill the log every step).
    if (!ParticleType_Exists(type)) {
        // Prints the message and creates nothing, because CreateParticles tests the type before
        // its loop.
        CreateParticles(system, 0, 0, type, 1, nullptr);
        return;
    }
    // Grows once for the whole burst, so the single creations below find room without moving the
    // records again.
    ParticleSystem_Reserve(*s, s->count + n);
    const ParticleEmitter region = *e;
    for (int32_t k = 0; k < n; ++k) {
        float u, v;
        for (;;) {
            u = Particle_RandomInRange(0.0f, 1.0f, region.distribution);
            v = Particle_RandomInRange(0.0f, 1.0f, region.distribution);
            // Points gather along the edges rather than in the corners.
            if (region.distribution == PS_DISTR_INVGAUSSIAN && region.shape != PS_SHAPE_LINE) {
                if (Uniform() < 0.5) u = float(Uniform());
                else v = float(Uniform());
            }
            if (region.shape == PS_SHAPE_ELLIPSE) {
                // The circle of radius 0.5 around the middle becomes an ellipse once stretched.
                // (0.9, 0.9) gives 0.32, over 0.25, and is redrawn; (0.5, 0.9) gives 0.16 and is
                // kept.
                if ((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f) <= 0.25f) break;
            } else if (region.shape == PS_SHAPE_DIAMOND) {
                // (0.8, 0.8) sums to 0.6 and is redrawn; (0.6, 0.8) sums to 0.4 and is kept.
                if (std::fabs(u - 0.5f) + std::fabs(v - 0.5f) <= 0.5f) break;
            } else {
                // Equal shares on both axes put the point on the line from (xmin, ymin) to (xmax,
                // ymax).
                if (region.shape == PS_SHAPE_LINE) v = u;
                break;
            }
        }
        // From 100 to 200, a share of 0.25 lands at 125. A region given with its ends swapped
        // works too, since the share is drawn from 0 to 1 and not from the region itself.
        ParticleSystem_CreateParticles(system, region.xmin + (region.xmax - region.xmin) * u,
                                       region.ymin + v * (region.ymax - region.ymin), type, 1);
    }
}

// ---- module ----

float Particle_RandomInRange(float min, float max, int32_t distribution) {
    // An empty or reversed range gives min without using up a random number. Written as a negation
    // so that NaN ends up here as well.
    if (!(max - min > 0.0f)) return min;
    const double range = double(max) - double(min);
    // Moves [-3, 3) to a share from 0 to 1, densest in the middle: a sample of 0 in the range 10
    // to 20 gives 15.
    if (distribution == PS_DISTR_GAUSSIAN) return float(min + (GaussianX() + 3.0) * double(0.16666667f) * range);
    if (distribution == PS_DISTR_INVGAUSSIAN) {
        double x = GaussianX();
        // Moves the lower half of the bell to the far end, so values crowd at both ends. In the
        // range 10 to 20, a sample of 0.5 gives about 10.8 and one of -0.5 becomes 5.5, about
        // 19.2.
        if (x < 0) x += 6.0;
        return float(min + x * double(0.16666667f) * range);
    }
    return float(min + Uniform() * range);
}

// Serves two moments: at age 0 it chooses the birth colour, possibly at random, and later it
// blends by age without random draws.
int32_t Particle_ComputeColour(const Particle& p) {
    const ParticleType* t = ParticleType_Get(p.type);
    if (!t) return p.colour;
    const int32_t* c = t->colours;
    if (p.age > 0 && p.life > 0) {
        if (t->colourMode == PARTICLE_COLOUR_TWO) {
            double f = double(p.age) / double(p.life);
            return Colour_Merge(c[0], c[1], f > 1.0 ? 1.0 : f);
        }
        if (t->colourMode == PARTICLE_COLOUR_THREE) {
            // Runs from 0 to 2 over the life, one unit for each pair of colours. At age 75 of 100
            // it is 1.5, so the second and third colours are merged with weight 0.5.
            double f = double(p.age) * 2.0 / double(p.life);
            if (f > 2.0) return Colour_Merge(c[1], c[2], 1.0);
            if (f >= 1.0) return Colour_Merge(c[1], c[2], f - 1.0);
            return Colour_Merge(c[0], c[1], f);
        }
        // The other modes keep the colour chosen at birth.
        return p.colour;
    }
    // Draws between entry i and the one after it, then drops the fraction.
    auto pick = [&](int i) {
        return Real_TruncateToInt32(
            Particle_RandomInRange(float(uint32_t(c[i])), float(uint32_t(c[i + 1])), PS_DISTR_LINEAR));
    };
    switch (t->colourMode) {
        case PARTICLE_COLOUR_ONE:
        case PARTICLE_COLOUR_TWO:
        case PARTICLE_COLOUR_THREE:
            return c[0];
        case PARTICLE_COLOUR_RGB: {
            // Separate declarations fix the order of the draws, which the order of evaluating call
            // arguments would not.
            int32_t r = pick(0), g = pick(2), b = pick(4);
            return Colour_MakeRGB(r, g, b);
        }
        case PARTICLE_COLOUR_HSV: {
            int32_t h = pick(0), s = pick(2), v = pick(4);
            ColourTriple hsv{};
            // Each value keeps only its low eight bits, so 300 becomes 44.
            Colour_ToBytes(hsv, uint8_t(h), uint8_t(s), uint8_t(v));
            return Colour_MakeHSV(hsv);
        }
        case PARTICLE_COLOUR_MIX:
            // One random weight for the whole colour, so every result lies on the blend between
            // the two.
            return Colour_Merge(c[0], c[1], Uniform());
        default:
            return p.colour;
    }
}

// Expects a zeroed record. The order of the random draws decides which value each field gets from
// a given random sequence, so moving a line changes the particles that sequence produces.
void ParticleType_InitParticle(float x, float y, int32_t type, Particle& p) {
    const ParticleType* t = ParticleType_Get(type);
    p.alive = 1;
    p.type = type;
    p.x = p.xprevious = x;
    p.y = p.yprevious = y;
    // Without a type, the life of a zeroed record stays 0: it is not drawn, and its next ageing
    // ends it.
    if (!t) return;
    p.speed = Particle_RandomInRange(t->speedMin, t->speedMax, PS_DISTR_LINEAR);
    p.direction = Particle_RandomInRange(t->directionMin, t->directionMax, PS_DISTR_LINEAR);
    // Must follow the direction: the update moves particles along the stored heading and does not
    // always rebuild it.
    Particle_SetHeading(p);
    p.orientation = Particle_RandomInRange(t->orientationMin, t->orientationMax, PS_DISTR_LINEAR);
    const float life = Particle_RandomInRange(float(t->lifeMin), float(t->lifeMax), PS_DISTR_LINEAR);
    // The fraction is dropped, so 17.6 becomes 17. A life outside the int32 range becomes 0 rather
    // than an undefined conversion.
    p.life = life > -2147483648.0f && life < 2147483648.0f ? int32_t(life) : 0;  // NaN fails both
    p.age = 0;
    // Needs type and age already set: the age of 0 is what selects the birth colour.
    p.colour = Particle_ComputeColour(p);
    p.alpha = t->alpha1;
    p.size = Particle_RandomInRange(t->sizeMin, t->sizeMax, PS_DISTR_LINEAR);
    // Drawing takes the offset modulo the sprite's frame count, so one range serves sprites of any
    // length.
    p.imageOffset = t->randomImage ? int32_t(Random_Int(10000)) : 0;
    // Shifts the phase of the wiggles, so particles born together do not sway in step.
    p.seed = int32_t(Random_Int(100000));
}

void Particle_InitTextures() {
    for (int32_t i = 0; i < kParticleShapeCount; ++i) {
        // A repeated call releases the earlier texture before its id is overwritten.
        if (g_ParticleShapeTextures[i] >= 0) Texture_Free(g_ParticleShapeTextures[i]);
        g_ParticleShapeTextures[i] = EmbeddedImage_CreateTexture(kEmbeddedImageFirstParticleShape + i);
    }
}

// The shape textures stay loaded, as they do not depend on the game being run.
void Particle_ClearAll() {
    ParticleType_DestroyAll();
    ParticleSystem_DestroyAll();
}

void Particle_Shutdown() {
    Particle_ClearAll();
    // Clearing a vector keeps its memory, so the tables are asked to give it back as well.
    g_ParticleTypes.shrink_to_fit();
    g_ParticleSystems.shrink_to_fit();
    for (int32_t& texture : g_ParticleShapeTextures) {
        if (texture >= 0) Texture_Free(texture);
        // Marks the texture as gone, so a second shutdown or a later init does not free it twice.
        texture = -1;
    }
}
