/*
 * Registers the 2D joints as Lua classes, together with the small motor and limit values that go
 * with them. The joints share a base that derives from Behaviour, and the hinge adds its current
 * angle and speed.
 */
#include "engine/lua/Binder.h"
#include "engine/physics/Joint2D.h"
#include "engine/physics/Rigidbody2D.h"

VELOR_LUA_BINDINGS(Joint2D) {
    using namespace engine::lua;
    namespace e = engine;
    using J = e::Joint2D;
    using H = e::HingeJoint2D;
    using Motor = e::JointMotor2D;
    using Limits = e::JointAngleLimits2D;

    // Bound as a value type with an empty constructor, so a script makes one with no arguments.
    // The limits type below follows the same pattern.
    Class<Motor>("JointMotor2D")
        .ValueType()
        .Constructor<>()
        .Property("motorSpeed", &Motor::motorSpeed)
        .Property("maxMotorTorque", &Motor::maxMotorTorque);
    Class<Limits>("JointAngleLimits2D")
        .ValueType()
        .Constructor<>()
        .Property("min", &Limits::min)
        .Property("max", &Limits::max);

    // The reactions are bound without a setter, and the derived joints get them through Base.
    Class<J>("Joint2D")
        .Base<e::Behaviour>()
        .Fields()
        .Property("attachedRigidbody", &J::attachedRigidbody)
        .Property("reactionForce", &J::reactionForce)
        .Property("reactionTorque", &J::reactionTorque);
    Class<e::SpringJoint2D>("SpringJoint2D").Base<J>().Fields();
    Class<e::DistanceJoint2D>("DistanceJoint2D").Base<J>().Fields();
    Class<H>("HingeJoint2D")
        .Base<J>()
        .Fields()
        .Property("jointAngle", &H::jointAngle)
        .Property("jointSpeed", &H::jointSpeed);
    Class<e::FixedJoint2D>("FixedJoint2D").Base<J>().Fields();
}
