// Particle types, particle systems and their emitters: the records, the
// tables that hold them, their per-step update and their drawing. Scripts
// address each by a small integer; every operation takes any integer and
// does nothing (or answers -1, 0 or false) for one that names nothing.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Files/Room/RoomDraw.h"

enum ParticleShape : int32_t {
    PT_SHAPE_PIXEL = 0, PT_SHAPE_DISK, PT_SHAPE_SQUARE, PT_SHAPE_LINE, PT_SHAPE_STAR, PT_SHAPE_CIRCLE,
    PT_SHAPE_RING, PT_SHAPE_SPHERE, PT_SHAPE_FLARE, PT_SHAPE_SPARK, PT_SHAPE_EXPLOSION, PT_SHAPE_CLOUD,
    PT_SHAPE_SMOKE, PT_SHAPE_SNOW
};
constexpr int32_t kParticleShapeCount = 14;

enum EmitterShape : int32_t { PS_SHAPE_RECTANGLE = 0, PS_SHAPE_ELLIPSE, PS_SHAPE_DIAMOND, PS_SHAPE_LINE };
enum EmitterDistribution : int32_t { PS_DISTR_LINEAR = 0, PS_DISTR_GAUSSIAN, PS_DISTR_INVGAUSSIAN };

enum ParticleColourMode : int32_t {
    PARTICLE_COLOUR_ONE = 0,
    PARTICLE_COLOUR_TWO,
    PARTICLE_COLOUR_THREE,
    PARTICLE_COLOUR_RGB,
    PARTICLE_COLOUR_HSV,
    PARTICLE_COLOUR_MIX
};

struct ParticleType {
    int32_t sprite;
    uint8_t animate, stretch, randomImage;
    int32_t shape;
    float sizeMin, sizeMax, sizeIncrement, sizeWiggle;
    float xscale, yscale;
    int32_t lifeMin, lifeMax;
    int32_t deathType, deathNumber;
    int32_t stepType, stepNumber;
    float speedMin, speedMax, speedIncrement, speedWiggle;
    float directionMin, directionMax, directionIncrement, directionWiggle;
    float gravityAmount, gravityDirection;
    float orientationMin, orientationMax, orientationIncrement, orientationWiggle;
    uint8_t orientationRelative;
    int32_t colourMode;
    int32_t colours[6];
    float alpha1, alpha2, alpha3;
    uint8_t additive;
};

struct Particle {
    uint8_t alive;
    int32_t type;
    int32_t age, life;
    float x, y, xprevious, yprevious;
    float speed, direction, orientation;
    // (cos, -sin) of the direction: the unit vector a move follows, y down.
    // It goes with the direction so that a step that keeps the direction
    // moves without trigonometry; whatever sets the direction other than
    // the update calls Particle_SetHeading.
    float headingX, headingY;
    int32_t colour;  // BGR
    float alpha, size;
    int32_t imageOffset;  // 0..9999
    int32_t seed;         // 0..99999, the phase of the wiggles
};

struct ParticleEmitter {
    uint8_t alive;
    int32_t streamNumber;
    float xmin, xmax, ymin, ymax;
    int32_t distribution, shape;
    int32_t streamType;
};

// Particles stay in creation order (index 0 the oldest). The records are a
// pool: records between the count and the capacity are stale and reused by
// the next creation. The capacity grows by half again (8 records at first)
// and is given back down to twice the particles once they are fewer than a
// quarter of it, so a system's records cost what its particles do.
struct ParticleSystem {
    std::vector<Particle> particles;  // size() is the capacity
    int32_t count;
    std::vector<ParticleEmitter> emitters;
    uint8_t oldestFirst;
    float depth, x, y;
    uint8_t automaticUpdate, automaticDraw;
};

extern std::vector<std::unique_ptr<ParticleType>> g_ParticleTypes;
extern std::vector<std::unique_ptr<ParticleSystem>> g_ParticleSystems;
extern int32_t g_ParticleShapeTextures[kParticleShapeCount];

// The most live particles one system holds; creations beyond it are dropped.
constexpr int32_t kMaxParticlesPerSystem = 1000000;
// The most particles spawned within one ageing pass that the same pass goes
// on to age: a type whose death spawns its own kind with a life of one step
// would otherwise create and kill particles without end.
constexpr int32_t kMaxSpawnedVisitsPerPass = 100000;

// ---- types ----
int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t type);
bool ParticleType_Exists(int32_t type);
ParticleType* ParticleType_Get(int32_t type);  // null when invalid
void ParticleType_Clear(int32_t type);
void ParticleType_DestroyAll();
void ParticleType_SetShape(int32_t type, int32_t shape);
void ParticleType_SetSprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_SetSize(int32_t type, float min, float max, float increment, float wiggle);
void ParticleType_SetScale(int32_t type, float xscale, float yscale);
void ParticleType_SetLife(int32_t type, int32_t min, int32_t max);
void ParticleType_SetStep(int32_t type, int32_t number, int32_t stepType);
void ParticleType_SetDeath(int32_t type, int32_t number, int32_t deathType);
void ParticleType_SetSpeed(int32_t type, float min, float max, float increment, float wiggle);
void ParticleType_SetDirection(int32_t type, float min, float max, float increment, float wiggle);
void ParticleType_SetGravity(int32_t type, float amount, float direction);
void ParticleType_SetOrientation(int32_t type, float min, float max, float increment, float wiggle, bool relative);
void ParticleType_SetColour1(int32_t type, int32_t c);
void ParticleType_SetColour2(int32_t type, int32_t c1, int32_t c2);
void ParticleType_SetColour3(int32_t type, int32_t c1, int32_t c2, int32_t c3);
void ParticleType_SetColourMix(int32_t type, int32_t c1, int32_t c2);
void ParticleType_SetColourRGB(int32_t type, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                               int32_t bmax);
void ParticleType_SetColourHSV(int32_t type, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                               int32_t vmax);
void ParticleType_SetAlpha1(int32_t type, float a);
void ParticleType_SetAlpha2(int32_t type, float a1, float a2);
void ParticleType_SetAlpha3(int32_t type, float a1, float a2, float a3);
void ParticleType_SetBlend(int32_t type, bool additive);

// ---- systems ----
int32_t ParticleSystem_Create();
void ParticleSystem_Reset(int32_t system);
void ParticleSystem_Destroy(int32_t system);
void ParticleSystem_DestroyAll();
bool ParticleSystem_Exists(int32_t system);
ParticleSystem* ParticleSystem_Get(int32_t system);  // null when invalid
void ParticleSystem_SetDrawOrder(int32_t system, bool oldestFirst);
void ParticleSystem_SetDepth(int32_t system, float depth);
void ParticleSystem_SetPosition(int32_t system, float x, float y);
void ParticleSystem_SetAutoUpdate(int32_t system, bool on);
void ParticleSystem_SetAutoDraw(int32_t system, bool on);
void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t n);
void ParticleSystem_CreateParticlesColour(int32_t system, float x, float y, int32_t type, int32_t colour, int32_t n);
void ParticleSystem_ClearParticles(int32_t system);
// Room for at least count particles.
void ParticleSystem_Reserve(ParticleSystem& s, int32_t count);
// Gives back records once the particles fill less than a quarter of them.
void ParticleSystem_Trim(ParticleSystem& s);
int32_t ParticleSystem_ParticleCount(int32_t system);

// ---- emitters ----
int32_t ParticleEmitter_Create(int32_t system);
void ParticleEmitter_Destroy(int32_t system, int32_t emitter);
void ParticleEmitter_DestroyAll(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t emitter);
void ParticleEmitter_Clear(int32_t system, int32_t emitter);
void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                               int32_t shape, int32_t distribution);
void ParticleEmitter_Stream(int32_t system, int32_t emitter, int32_t type, int32_t number);
void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t n);

// ---- module ----
// The shape textures, from the program's embedded images 1..14; needs the
// graphics device.
void Particle_InitTextures();
// Every type and system destroyed (each start of a game).
void Particle_ClearAll();
// Everything freed and the shape textures released (program end).
void Particle_Shutdown();
float Particle_RandomInRange(float min, float max, int32_t distribution);
int32_t Particle_ComputeColour(const Particle& particle);
void ParticleType_InitParticle(float x, float y, int32_t type, Particle& particle);
// The heading from the direction (after the direction is set from outside
// the update).
void Particle_SetHeading(Particle& particle);

// ---- update ----
void ParticleSystem_Update(int32_t system);
// Every system whose automatic update is on, in index order: once a step,
// after the end-step events.
void ParticleSystem_UpdateAll();
// A motion vector (y down) as a direction in degrees (0 right, 90 up) and a
// speed; a zero vector leaves the direction as it was.
void Particle_VectorToDirSpeed(float vx, float vy, float& direction, float& speed);

// ---- drawing ----
void ParticleSystem_Draw(int32_t system);
void ParticleSystem_DrawRange(int32_t system, int32_t first, int32_t end, int32_t step);
// The depth walk of the room drawing: start at MaxDepth, draw the systems of
// that depth (DrawAtDepth), step to NextDepthBelow until it answers -1e9.
// Every automatic-draw system is drawn exactly once in such a walk; the
// walk ends at kNoParticleDepth (the room drawer's).
float ParticleSystem_MaxDepth();
float ParticleSystem_NextDepthBelow(float depth);
void ParticleSystem_DrawAtDepth(float depth);
// The whole walk, for a frame drawn without the room's depth merge.
void ParticleSystem_DrawAll();
// Hands the walk to the room drawer's depth merge.
void ParticleSystem_JoinRoomDrawing();
