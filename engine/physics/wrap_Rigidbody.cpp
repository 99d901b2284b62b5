/*
 * Registers the 3D rigidbody as a Lua component class, covering its motion state, forces, direct
 * moves and sleep control.
 */
#include "engine/lua/Binder.h"
#include "engine/physics/Rigidbody.h"

VELOR_LUA_BINDINGS(Rigidbody) {
    using namespace engine::lua;
    namespace e = engine;
    using R = e::Rigidbody;
    using e::ForceMode;
    using e::Vector3;
    // Shared by the force and torque methods below, so a call that omits the mode uses
    // ForceMode::Force.
    const auto force = Defaults(ForceMode::Force);

    // AddForce and AddTorque each have two overloads, one bound to the C++ method and one whose
    // lambda packs three numbers into a vector. AddForce(0, 5, 0) thus ends in the same call as
    // passing the vector (0, 5, 0), with the same default mode. worldCenterOfMass has no setter;
    // the centre is changed through centerOfMass.
    Class<R>("Rigidbody")
        .Base<e::Component>()
        .Fields()
        .Property("velocity", &R::velocity, &R::set_velocity)
        .Property("angularVelocity", &R::angularVelocity, &R::set_angularVelocity)
        .Property("centerOfMass", &R::centerOfMass, &R::set_centerOfMass)
        .Property("worldCenterOfMass", &R::worldCenterOfMass)
        .Property("position", &R::position, &R::set_position)
        .Property("rotation", &R::rotation, &R::set_rotation)
        .Method("AddForce", &R::AddForce, force)
        .Method("AddForce", [](R& r, float x, float y, float z, ForceMode m) { r.AddForce({x, y, z}, m); }, force)
        .Method("AddRelativeForce", &R::AddRelativeForce, force)
        .Method("AddForceAtPosition", &R::AddForceAtPosition, force)
        .Method("AddTorque", &R::AddTorque, force)
        .Method("AddTorque", [](R& r, float x, float y, float z, ForceMode m) { r.AddTorque({x, y, z}, m); }, force)
        .Method("AddRelativeTorque", &R::AddRelativeTorque, force)
        .Method("GetPointVelocity", &R::GetPointVelocity)
        .Method("MovePosition", &R::MovePosition)
        .Method("MoveRotation", &R::MoveRotation)
        .Method("ResetCenterOfMass", &R::ResetCenterOfMass)
        .Method("Sleep", &R::Sleep)
        .Method("WakeUp", &R::WakeUp)
        .Method("IsSleeping", &R::IsSleeping);
}
