// The joint creators of a world: each fills a library definition from the
// game's values (pixels become metres by the world's scale), wakes both
// bodies and registers the joint. What the library would assert on is
// refused first, with its expression as the message.
#include <box2d/box2d.h>

#include "Files/Physics/PhysicsChecks.h"
#include "Files/Physics/PhysicsJoint.h"
#include "Files/Physics/PhysicsObject.h"
#include "Files/Physics/PhysicsWorld.h"

namespace {

constexpr float kPi = 3.1415927410125732f;

// Box2D does not wake bodies when a joint is attached, so a sleeping pair would not react to it.
// Some creators call this before their last check, and a refusal there still leaves the bodies
// awake.
void WakeBoth(CPhysicsObject* a, CPhysicsObject* b) {
    a->Body()->SetAwake(true);
    b->Body()->SetAwake(true);
}

// Frequency and damping ratio bypass the definition: PhysicsJoint_Create keeps them in the record
// and derives the stiffness from them. A refused joint becomes -1, which cannot be mistaken for a
// registered id because those count up from 1.
int32_t Register(CPhysicsWorld* world, b2JointDef& def, bool collide, PhysicsJointKind kind, float frequency = 0,
                 float dampingRatio = 0) {
    def.collideConnected = collide;
    CPhysicsJoint* joint = PhysicsJoint_Create(world, def, kind, frequency, dampingRatio);
    return joint ? joint->id : -1;
}

// Equal limits pass. Callers check for finite numbers first, since a NaN compares false and would
// be reported as limits out of order.
bool LimitsInOrder(float lower, float upper) {
    Physics_AssertHandler(lower <= upper, "lower <= upper");
    return lower <= upper;
}

using namespace physics_check;

bool Numbers(std::initializer_list<float> values) { return Physics_Require(Physics_AllFinite(values), kNumber); }

// Anchors in metres.
bool Anchors(std::initializer_list<float> coordinates) {
    // One bad value fails the whole set, and the outcome goes to Physics_Require once rather than
    // once per value.
    bool sound = true;
    for (float c : coordinates) sound = sound && Physics_Coordinate(c);
    return Physics_Require(sound, kPoint);
}

bool Axis(float x, float y) {
    // The squared length is tested as well as the parts: 1e20 is finite, but its square exceeds
    // the float range. A sum of 0 means the axis has no direction, which also catches parts so
    // small that their squares vanish.
    return Physics_Require(Physics_AllFinite({x, y, x * x + y * y}) && x * x + y * y > 0.0f, kAxis);
}

bool Spring(float frequency, float dampingRatio) {
    return Physics_Require(Physics_Material(frequency) && Physics_Material(dampingRatio), kSpring);
}

}  // namespace

int32_t CPhysicsWorld::CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx,
                                           float by, bool collide) {
    if (!Anchors({ax * m_scale, ay * m_scale, bx * m_scale, by * m_scale})) return -1;
    WakeBoth(a, b);
    b2DistanceJointDef def;
    // Initialize takes world points and uses their distance as the rest length. At a scale of 0.1,
    // anchors (0,0) and (30,40) become (0,0) and (3,4), a length of 5 metres.
    def.Initialize(a->Body(), b->Body(), b2Vec2(ax * m_scale, ay * m_scale), b2Vec2(bx * m_scale, by * m_scale));
    return Register(this, def, collide, PhysicsJointKind::Distance);
}

int32_t CPhysicsWorld::CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                                       float maxLength, bool collide) {
    if (!Anchors({ax * m_scale, ay * m_scale, bx * m_scale, by * m_scale, maxLength * m_scale})) return -1;
    WakeBoth(a, b);
    b2DistanceJointDef def;
    // Filled by hand instead of through Initialize, because the length comes from maxLength and
    // not from the present distance of the anchors. The anchors must then be converted to each
    // body's own coordinates here.
    def.bodyA = a->Body();
    def.bodyB = b->Body();
    def.localAnchorA = a->Body()->GetLocalPoint(b2Vec2(ax * m_scale, ay * m_scale));
    def.localAnchorB = b->Body()->GetLocalPoint(b2Vec2(bx * m_scale, by * m_scale));
    def.minLength = 0;
    def.maxLength = maxLength * m_scale;
    // No stiffness is set, so this rest length exerts no pull. The bodies move freely until the
    // anchors are maxLength apart: 100 pixels at a scale of 0.1 stop them at 10 metres.
    def.length = def.maxLength;
    return Register(this, def, collide, PhysicsJointKind::Rope);
}

int32_t CPhysicsWorld::CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower,
                                           float upper, bool limit, float maxMotorTorque, float motorSpeed, bool motor,
                                           bool collide) {
    if (!Anchors({x * m_scale, y * m_scale}) || !Numbers({lower, upper, maxMotorTorque, motorSpeed})) return -1;
    WakeBoth(a, b);
    // The order is checked even when limit is false, so swapped angles are refused with the limit
    // switched off as well.
    if (!LimitsInOrder(lower, upper)) return -1;
    b2RevoluteJointDef def;
    def.Initialize(a->Body(), b->Body(), b2Vec2(x * m_scale, y * m_scale));
    // The angles go in unconverted and so count as radians, unlike the limits in
    // PhysicsJoint_SetValue, which are given in degrees.
    def.lowerAngle = lower;
    def.upperAngle = upper;
    def.enableLimit = limit;
    def.maxMotorTorque = maxMotorTorque;
    def.motorSpeed = motorSpeed;
    def.enableMotor = motor;
    return Register(this, def, collide, PhysicsJointKind::Revolute);
}

int32_t CPhysicsWorld::CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                            float axisY, float lower, float upper, bool limit, float maxMotorForce,
                                            float motorSpeed, bool motor, bool collide) {
    // The limits are distances along the axis, so they are scaled and range-checked like
    // coordinates: -50 and 50 pixels at a scale of 0.1 become -5 and 5 metres. Motor force and
    // speed are passed on unscaled.
    if (!Anchors({x * m_scale, y * m_scale, lower * m_scale, upper * m_scale}) || !Axis(axisX, axisY) ||
        !Numbers({maxMotorForce, motorSpeed}))
        return -1;
    WakeBoth(a, b);
    if (!LimitsInOrder(lower * m_scale, upper * m_scale)) return -1;
    b2PrismaticJointDef def;
    def.Initialize(a->Body(), b->Body(), b2Vec2(x * m_scale, y * m_scale), b2Vec2(axisX, axisY));
    def.lowerTranslation = lower * m_scale;
    def.upperTranslation = upper * m_scale;
    def.enableLimit = limit;
    def.maxMotorForce = maxMotorForce;
    def.motorSpeed = motorSpeed;
    def.enableMotor = motor;
    return Register(this, def, collide, PhysicsJointKind::Prismatic);
}

int32_t CPhysicsWorld::CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float groundAX, float groundAY,
                                         float groundBX, float groundBY, float localAX, float localAY, float localBX,
                                         float localBY, float ratio, bool collide) {
    if (!Anchors({groundAX * m_scale, groundAY * m_scale, groundBX * m_scale, groundBY * m_scale, localAX, localAY,
                  localBX, localBY}))
        return -1;
    WakeBoth(a, b);
    Physics_AssertHandler(ratio > b2_epsilon, "ratio > b2_epsilon");
    // Written as a negated comparison so that NaN is refused too. Infinity passes the comparison,
    // which is why Numbers follows.
    if (!(ratio > b2_epsilon) || !Numbers({ratio})) return -1;
    b2PulleyJointDef def;
    // The ground anchors are world pixels and get scaled; the local anchors are body coordinates,
    // used as given and turned into world points because Initialize expects those. The pulley then
    // keeps lengthA + ratio * lengthB constant: with lengths 4 and 3 and a ratio of 2 the sum is
    // 10, so if A grows by 2, B shrinks by 1.
    def.Initialize(a->Body(), b->Body(), b2Vec2(groundAX * m_scale, groundAY * m_scale),
                   b2Vec2(groundBX * m_scale, groundBY * m_scale), a->Body()->GetWorldPoint(b2Vec2(localAX, localAY)),
                   b->Body()->GetWorldPoint(b2Vec2(localBX, localBY)), ratio);
    return Register(this, def, collide, PhysicsJointKind::Pulley);
}

int32_t CPhysicsWorld::CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                        float axisY, bool motor, float maxMotorTorque, float motorSpeed,
                                        float frequency, float dampingRatio, bool collide) {
    if (!Anchors({x * m_scale, y * m_scale}) || !Axis(axisX, axisY) || !Numbers({maxMotorTorque, motorSpeed}) ||
        !Spring(frequency, dampingRatio))
        return -1;
    WakeBoth(a, b);
    b2WheelJointDef def;
    // No travel limit is switched on, so the spring alone holds the wheel in place along the axis.
    // With a frequency of 0 it slides freely there.
    def.Initialize(a->Body(), b->Body(), b2Vec2(x * m_scale, y * m_scale), b2Vec2(axisX, axisY));
    def.enableMotor = motor;
    def.maxMotorTorque = maxMotorTorque;
    def.motorSpeed = motorSpeed;
    return Register(this, def, collide, PhysicsJointKind::Wheel, frequency, dampingRatio);
}

int32_t CPhysicsWorld::CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float angleDegrees,
                                       float frequency, float dampingRatio, bool collide) {
    if (!Anchors({x * m_scale, y * m_scale}) || !Numbers({angleDegrees * kPi / 180.0f}) ||
        !Spring(frequency, dampingRatio))
        return -1;
    WakeBoth(a, b);
    b2WeldJointDef def;
    def.Initialize(a->Body(), b->Body(), b2Vec2(x * m_scale, y * m_scale));
    // Has to follow Initialize, which sets the reference angle from the bodies' present angles. An
    // angle of 90 is stored as about -1.5708, and value 8 of PhysicsJoint_GetValue returns it in
    // that form.
    def.referenceAngle = -angleDegrees * kPi / 180.0f;
    return Register(this, def, collide, PhysicsJointKind::Weld, frequency, dampingRatio);
}

int32_t CPhysicsWorld::CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                                           float maxTorque, bool collide) {
    if (!Anchors({x * m_scale, y * m_scale}) ||
        !Physics_Require(Physics_Material(maxForce) && Physics_Material(maxTorque), kLimit))
        return -1;
    WakeBoth(a, b);
    b2FrictionJointDef def;
    def.Initialize(a->Body(), b->Body(), b2Vec2(x * m_scale, y * m_scale));
    // Both limits reach the library unscaled; the scale applies to the anchor alone.
    def.maxForce = maxForce;
    def.maxTorque = maxTorque;
    return Register(this, def, collide, PhysicsJointKind::Friction);
}

// joint1 and joint2 must not be null, as their records are read without a test. The gear keeps
// pointers to both library joints, so Destroy in PhysicsJoint.cpp removes it before either of
// them.
int32_t CPhysicsWorld::CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* joint1,
                                       CPhysicsJoint* joint2, float ratio) {
    if (!Numbers({ratio})) return -1;
    WakeBoth(a, b);
    // The library can gear revolute and prismatic joints only. Other kinds give -1 without a
    // message, and by then the bodies have been woken.
    auto geared = [](const CPhysicsJoint* j) {
        return j->kind == PhysicsJointKind::Revolute || j->kind == PhysicsJointKind::Prismatic;
    };
    // The library also needs both linked joints in this world.
    if (!geared(joint1) || !geared(joint2) || joint1->world != this || joint2->world != this) return -1;
    b2GearJointDef def;
    // PhysicsJoint_Create reads both bodies for its checks whatever the kind, so they must be set
    // for a gear as well.
    def.bodyA = a->Body();
    def.bodyB = b->Body();
    def.joint1 = joint1->joint;
    def.joint2 = joint2->joint;
    def.ratio = ratio;
    // Called directly instead of through Register because a gear has no collide setting; the
    // definition keeps the library's default.
    CPhysicsJoint* joint = PhysicsJoint_Create(this, def, PhysicsJointKind::Gear);
    return joint ? joint->id : -1;
}
