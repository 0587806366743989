// An instance's part in the physics simulation: its body, the pixel offset
// from the body origin to the instance position, its object's collision
// category, and the fixtures bound to it by small per-instance ids.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <map>
#include <memory>

#include "Files/Physics/PhysicsFixture.h"

// Every setter first checks what it hands the library; a value the library
// would refuse is reported as its assertion and changes nothing.
class CPhysicsObject {
public:
    CPhysicsObject(b2Body* body, int32_t category, float offsetX, float offsetY);
    ~CPhysicsObject();
    CPhysicsObject(const CPhysicsObject&) = delete;
    CPhysicsObject& operator=(const CPhysicsObject&) = delete;

    b2Body* Body() const { return m_body; }
    int32_t Category() const { return m_category; }
    float OffsetX() const { return m_offsetX; }
    float OffsetY() const { return m_offsetY; }
    float PreviousX() const { return m_previousX; }
    float PreviousY() const { return m_previousY; }
    void StorePreviousPosition();

    // Creates a library fixture on the body with the 32-bit filter carried
    // in its user data; the binding id is taken in every case.
    int32_t CreateFixture(b2FixtureDef def, const PhysicsFilter& filter);
    b2Fixture* FindFixture(int32_t binding) const;
    void SetFilters(uint32_t categoryBits, uint32_t maskBits);
    bool RemoveFixture(int32_t binding);

    float GetFriction(int32_t binding) const;
    float GetDensity(int32_t binding) const;
    float GetRestitution(int32_t binding) const;
    void SetFriction(int32_t binding, float value);
    void SetDensity(int32_t binding, float value);
    void SetRestitution(int32_t binding, float value);

    void SetPosition(float x, float y);
    void SetRotation(float degrees);
    void SetLinearVelocity(float vx, float vy);
    void SetAngularVelocity(float degrees);
    void SetLinearDamping(float damping);
    void SetAngularDamping(float damping);
    void SetMassData(float mass, float centreX, float centreY, float inertia);
    void ApplyForce(float px, float py, float fx, float fy);
    void ApplyImpulse(float px, float py, float ix, float iy);
    void ApplyLocalForce(float px, float py, float fx, float fy);
    void ApplyLocalImpulse(float px, float py, float ix, float iy);
    void ApplyTorque(float torque);
    void ApplyAngularImpulse(float impulse);

    // Outlines the body's shapes and joints in the current colour; k turns
    // metres into pixels.
    void DrawDebug(float k) const;

    // Removes the body (its fixtures go with it) and every binding.
    void Destroy();

private:
    // The library changes nothing of a world while it steps (and asserts).
    bool Unlocked() const;

    struct Binding {
        b2Fixture* fixture = nullptr;
        PhysicsFilter filter;
    };

    b2Body* m_body;
    float m_offsetX, m_offsetY;
    float m_previousX, m_previousY;
    int32_t m_category;
    int32_t m_nextBinding = 0;
    std::map<int32_t, std::unique_ptr<Binding>> m_bindings;
};

// The filter a fixture carries, or null for one made outside a binding.
const PhysicsFilter* PhysicsFixture_Filter(b2Fixture* fixture);
