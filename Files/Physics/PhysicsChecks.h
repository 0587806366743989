// What the physics library would refuse, checked before it is called. The
// library ends the process on a failed assertion; here each such input is
// reported as the assertion would read (its expression, not fatal) and the
// call that carried it changes nothing.
#pragma once

#include <box2d/box2d.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

// The expressions reported, one per kind of refusal.
namespace physics_check {
constexpr const char* kNumber = "b2IsValid(value)";
constexpr const char* kPoint = "v.IsValid()";
constexpr const char* kDensity = "b2IsValid(density) && density >= 0.0f";
constexpr const char* kFriction = "b2IsValid(friction) && friction >= 0.0f";
constexpr const char* kRestitution = "b2IsValid(restitution) && restitution >= 0.0f";
constexpr const char* kDamping = "b2IsValid(damping) && damping >= 0.0f";
constexpr const char* kRadius = "b2IsValid(radius) && radius > 0.0f";
constexpr const char* kArea = "area > b2_epsilon";
constexpr const char* kSpacing = "b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop";
constexpr const char* kInertia = "m_I > 0.0f";
constexpr const char* kScale = "b2IsValid(scale) && scale > 0.0f";
constexpr const char* kIterations = "iterations > 0";
constexpr const char* kAxis = "axis.LengthSquared() > 0.0f";
constexpr const char* kSpring = "b2IsValid(frequency) && frequency >= 0.0f && dampingRatio >= 0.0f";
constexpr const char* kLimit = "b2IsValid(limit) && limit >= 0.0f";
constexpr const char* kLocked = "IsLocked() == false";
constexpr const char* kSameBody = "def->bodyA != def->bodyB";
constexpr const char* kOtherWorld = "bodyA->GetWorld() == bodyB->GetWorld()";
}  // namespace physics_check

// The assertion hook: a failed outcome is reported as a script error that
// does not end the game, with the expression and the context text.
void Physics_AssertHandler(bool outcome, const char* expression);
// The hook's outcome handed back, so a caller can report and refuse at once.
inline bool Physics_Require(bool outcome, const char* expression) {
    Physics_AssertHandler(outcome, expression);
    return outcome;
}

// Every value finite (no NaN, no infinity).
bool Physics_AllFinite(std::initializer_list<float> values);
// Every value finite and not negative: densities, dampings, materials.
bool Physics_Material(float value);

// A coordinate or length in metres the library can compute with: finite,
// and small enough that its products stay finite.
bool Physics_Coordinate(float value);

// Three to eight points from which the library makes a convex polygon with
// area, without its hull search going wrong (it asserts otherwise).
bool Physics_PolygonSound(const b2Vec2* points, size_t count);

// A world's pixel-to-metre scale: finite and above zero.
bool Physics_WorldScale(float scale);

// Two points far enough apart for the library to keep an edge between them.
bool Physics_PointsApart(const b2Vec2& a, const b2Vec2& b);

// The mass the library would give a body from its fixtures, with one
// fixture's density changed (changed, or null) and one shape added (added,
// or null), has a finite mass and, where the library asserts on it, a
// rotational inertia about the centre of mass that stays above zero after
// the float arithmetic the library does.
bool Physics_FixtureMassSound(const b2Body* body, b2BodyType type, const b2Fixture* changed, float changedDensity,
                              const b2Shape* added, float addedDensity);
// The same for mass data a game gives a body outright.
bool Physics_MassDataSound(const b2Body* body, float mass, float centreX, float centreY, float inertia);
