#pragma once
// Conversions between the engine's values and Box2D's, and the owners of
// Box2D's bodies and fixtures. Internal to engine/physics.
#include <cmath>

#include <box2d/box2d.h>

#include "engine/core/Transform.h"
#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {

class Collider2D;
class Rigidbody2D;

namespace physics2d {

inline b2Vec2 ToB2(Vector2 v) { return {v.x, v.y}; }
inline Vector2 ToVector2(const b2Vec2& v) { return {v.x, v.y}; }

inline Collider2D* ColliderOf(const b2Fixture* f) {
    return reinterpret_cast<Collider2D*>(const_cast<b2Fixture*>(f)->GetUserData().pointer);
}
inline Rigidbody2D* BodyOf(const b2Body* b) {
    return reinterpret_cast<Rigidbody2D*>(const_cast<b2Body*>(b)->GetUserData().pointer);
}

// The angle about z (radians) that a rotation turns the x axis to.
inline float AngleAboutZ(const Quaternion& q) {
    const Vector3 r = q * Vector3(1.0f, 0.0f, 0.0f);
    return std::atan2(r.y, r.x);
}

// A transform's world pose without computing its matrix for root objects.
inline void ReadPose(const Transform& t, Vector3& position, Quaternion& rotation) {
    if (t.parent() == nullptr) {
        position = t.localPosition();
        rotation = t.localRotation();
    } else {
        position = t.position();
        rotation = t.rotation();
    }
}

inline bool SameRotation(const Quaternion& a, const Quaternion& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
inline bool SamePosition(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace physics2d
}  // namespace engine
