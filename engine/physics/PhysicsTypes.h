#pragma once
// The value types and enumerations of 3D physics: force modes, axis
// constraints, trigger handling of queries, ray hits and collision reports.
#include <vector>

#include "engine/core/EnumNames.h"
#include "engine/core/Object.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {

class Collider;
class Rigidbody;
class Transform;
class GameObject;

// How AddForce and AddTorque read their vector: a force (mass-dependent,
// over one fixed step), an acceleration (mass-independent, over one step),
// an impulse (mass-dependent, at once) or a velocity change (at once).
enum class ForceMode { Force = 0, Impulse = 1, VelocityChange = 2, Acceleration = 5 };
VELOR_ENUM_NAMES(ForceMode, "ForceMode", {"Force", ForceMode::Force}, {"Impulse", ForceMode::Impulse},
                 {"VelocityChange", ForceMode::VelocityChange}, {"Acceleration", ForceMode::Acceleration})

// Axes a body may not move along or turn about (world axes).
enum class RigidbodyConstraints {
    None = 0,
    FreezePositionX = 2,
    FreezePositionY = 4,
    FreezePositionZ = 8,
    FreezePosition = 14,
    FreezeRotationX = 16,
    FreezeRotationY = 32,
    FreezeRotationZ = 64,
    FreezeRotation = 112,
    FreezeAll = 126,
};
VELOR_FLAG_NAMES(RigidbodyConstraints, "RigidbodyConstraints", {"None", RigidbodyConstraints::None},
                 {"FreezePositionX", RigidbodyConstraints::FreezePositionX},
                 {"FreezePositionY", RigidbodyConstraints::FreezePositionY},
                 {"FreezePositionZ", RigidbodyConstraints::FreezePositionZ},
                 {"FreezePosition", RigidbodyConstraints::FreezePosition},
                 {"FreezeRotationX", RigidbodyConstraints::FreezeRotationX},
                 {"FreezeRotationY", RigidbodyConstraints::FreezeRotationY},
                 {"FreezeRotationZ", RigidbodyConstraints::FreezeRotationZ},
                 {"FreezeRotation", RigidbodyConstraints::FreezeRotation},
                 {"FreezeAll", RigidbodyConstraints::FreezeAll})
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr bool HasConstraint(RigidbodyConstraints set, RigidbodyConstraints c) {
    return (static_cast<int>(set) & static_cast<int>(c)) == static_cast<int>(c);
}

// Whether a query reports trigger colliders: as Physics.queriesHitTriggers
// says, never, or always.
enum class QueryTriggerInteraction { UseGlobal = 0, Ignore = 1, Collide = 2 };
VELOR_ENUM_NAMES(QueryTriggerInteraction, "QueryTriggerInteraction",
                 {"UseGlobal", QueryTriggerInteraction::UseGlobal}, {"Ignore", QueryTriggerInteraction::Ignore},
                 {"Collide", QueryTriggerInteraction::Collide})

// One hit of a ray or a sweep.
struct RaycastHit {
    Vector3 point;
    Vector3 normal;
    float distance = 0.0f;
    // The triangle of a mesh collider that was hit (-1 for other shapes).
    int triangleIndex = -1;
    // The mesh's uv at the hit point, interpolated over the triangle (zero
    // for other shapes and for meshes without uvs).
    Vector2 textureCoord;
    Vector3 barycentricCoordinate;
    Handle<Collider> collider;

    Rigidbody* rigidbody() const;
    Transform* transform() const;
};

// One point of contact, seen from the object that receives the report:
// the normal points from the other collider towards this one.
struct ContactPoint {
    Vector3 point;
    Vector3 normal;
    float separation = 0.0f;  // negative when the shapes overlap
    Handle<Collider> thisCollider;
    Handle<Collider> otherCollider;
};

// What OnCollisionEnter / Stay / Exit receive: the other side of the
// contact. relativeVelocity is the other side's velocity minus this side's,
// as they were before the step; impulse the total the solver applied.
struct Collision {
    Handle<Collider> collider;
    Handle<Rigidbody> rigidbody;
    std::vector<ContactPoint> contacts;
    Vector3 relativeVelocity;
    Vector3 impulse;

    GameObject* gameObject() const;
    Transform* transform() const;
    int contactCount() const { return static_cast<int>(contacts.size()); }
    // Contact i (throws ArgumentError when out of range).
    ContactPoint GetContact(int index) const;
};

}  // namespace engine
