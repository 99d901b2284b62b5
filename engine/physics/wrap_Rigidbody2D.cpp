/*
 * Registers the Rigidbody2D component with the Lua binder, so scripts can read and change its
 * motion state, push it with forces and ask about points on it. Three enums are registered, then
 * one class chain ties each Lua name to a C++ member function.
 */
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/physics/Rigidbody2D.h"

VELOR_LUA_BINDINGS(Rigidbody2D) {
    using namespace engine::lua;
    namespace e = engine;
    using R = e::Rigidbody2D;
    using e::ForceMode2D;

    Enum<e::RigidbodyType2D>();
    Enum<e::RigidbodyConstraints2D>();
    Enum<ForceMode2D>();

    // worldCenterOfMass, inertia and attachedColliderCount are given a getter alone, so the chain
    // offers scripts no setter for them. Defaults(ForceMode2D::Force) fills in the mode when a Lua
    // call such as AddForce leaves it out.
    Class<R>("Rigidbody2D")
        .Base<e::Component>()
        .Fields()
        .Property("isKinematic", &R::isKinematic, &R::set_isKinematic)
        .Property("freezeRotation", &R::freezeRotation, &R::set_freezeRotation)
        .Property("velocity", &R::velocity, &R::set_velocity)
        .Property("angularVelocity", &R::angularVelocity, &R::set_angularVelocity)
        .Property("position", &R::position, &R::set_position)
        .Property("rotation", &R::rotation, &R::set_rotation)
        .Property("worldCenterOfMass", &R::worldCenterOfMass)
        .Property("inertia", &R::inertia)
        .Property("attachedColliderCount", &R::attachedColliderCount)
        .Method("AddForce", &R::AddForce, Defaults(ForceMode2D::Force))
        .Method("AddRelativeForce", &R::AddRelativeForce, Defaults(ForceMode2D::Force))
        .Method("AddForceAtPosition", &R::AddForceAtPosition, Defaults(ForceMode2D::Force))
        .Method("AddTorque", &R::AddTorque, Defaults(ForceMode2D::Force))
        .Method("MovePosition", &R::MovePosition)
        .Method("MoveRotation", &R::MoveRotation)
        .Method("Sleep", &R::Sleep)
        .Method("WakeUp", &R::WakeUp)
        .Method("IsSleeping", &R::IsSleeping)
        .Method("IsAwake", &R::IsAwake)
        .Method("GetPointVelocity", &R::GetPointVelocity)
        .Method("GetPoint", &R::GetPoint)
        .Method("GetRelativePoint", &R::GetRelativePoint);
}
