#pragma once
// The 2D physics world of the current runtime, as static functions (the
// `Physics2D` table in Lua), and the records its queries and contact
// messages hand out.
//
// Queries:
// - A layerMask keeps colliders whose object's layer bit is set (default:
//   all); minDepth..maxDepth keeps colliders whose transform z lies in the
//   range (default: any).
// - Raycast answers the nearest hit along the ray (falsy when none); a ray
//   starting inside a collider hits it at distance 0 with the normal
//   against the ray (queriesStartInColliders). RaycastAll answers every
//   collider hit once, nearest first. Distances beyond 100000 units are
//   taken as 100000.
// - Overlap* answer the colliders touching a point, circle or box. The
//   single forms answer the first of the All forms, which order by the
//   colliders' transform z, smaller z first (the default camera looks along
//   +z, so smaller z is nearer the viewer), then by collider creation.
// - Triggers are hit while queriesHitTriggers (default true).
// - Queries see the shapes as of the last fixed step, plus every collider
//   added or changed since; SyncTransforms reads moved transforms now.
//
// Contacts, after each fixed step's world step, are named messages to
// every component of both objects (SendMessage without a required
// receiver, so scripted components answer them too):
//   OnCollisionEnter2D / OnCollisionStay2D / OnCollisionExit2D (Collision2D)
//   OnTriggerEnter2D / OnTriggerStay2D / OnTriggerExit2D (the other Collider2D)
// Enter in the step two colliders start touching, Stay in every later step
// they touch, Exit in the first step they do not (also when one of them was
// disabled or destroyed: a destroyed side is null in the record and gets no
// message). Pairs come in the order of their colliders' creation. Contacts
// need a dynamic body on at least one side; a pair with a trigger on either
// side is a trigger pair. A Collision2D lives for its message: keep what
// it holds, not the record.
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Ray.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {

class Collider2D;
class Rigidbody2D;
class Transform;
class GameObject;

inline constexpr float kPhysics2DInfinity = std::numeric_limits<float>::infinity();
inline constexpr int kAllLayers = -1;

struct RaycastHit2D {
    Vector2 point;
    Vector2 normal;
    float distance = 0.0f;
    float fraction = 0.0f;  // of the ray's length (0 at the origin)
    Handle<Collider2D> collider;

    Rigidbody2D* rigidbody() const;
    Transform* transform() const;
    explicit operator bool() const { return !collider.IsNull(); }
};

struct ContactPoint2D {
    Vector2 point;
    // Points from the other collider into this object's collider.
    Vector2 normal;
    // Below 0: the shapes overlap by that much.
    float separation = 0.0f;
};

class Collision2D final : public Object {
public:
    std::string_view GetTypeName() const override { return "Collision2D"; }

    // The other object's collider and body, and this object's.
    Collider2D* collider() const { return collider_.get(); }
    Collider2D* otherCollider() const { return otherCollider_.get(); }
    Rigidbody2D* rigidbody() const { return rigidbody_.get(); }
    Rigidbody2D* otherRigidbody() const { return otherRigidbody_.get(); }
    GameObject* gameObject() const;
    Transform* transform() const;
    const std::vector<ContactPoint2D>& contacts() const { return contacts_; }
    int contactCount() const { return static_cast<int>(contacts_.size()); }
    ContactPoint2D GetContact(int index) const;  // throws ArgumentError outside 0..contactCount-1
    // The other body's velocity less this one's, as the contact began (Enter)
    // or now (Stay, Exit).
    Vector2 relativeVelocity() const { return relativeVelocity_; }

private:
    friend class Physics2DModule;
    Handle<Collider2D> collider_, otherCollider_;
    Handle<Rigidbody2D> rigidbody_, otherRigidbody_;
    std::vector<ContactPoint2D> contacts_;
    Vector2 relativeVelocity_;
};

class Physics2D {
public:
    static Vector2 gravity();
    static void set_gravity(Vector2 g);
    static bool queriesHitTriggers();
    static void set_queriesHitTriggers(bool v);
    static bool queriesStartInColliders();
    static void set_queriesStartInColliders(bool v);
    // Off: the fixed step leaves the world alone; Simulate still steps it.
    static bool autoSimulation();
    static void set_autoSimulation(bool v);

    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance = kPhysics2DInfinity,
                                int layerMask = kAllLayers, float minDepth = -kPhysics2DInfinity,
                                float maxDepth = kPhysics2DInfinity);
    static std::vector<RaycastHit2D> RaycastAll(Vector2 origin, Vector2 direction,
                                                float distance = kPhysics2DInfinity, int layerMask = kAllLayers,
                                                float minDepth = -kPhysics2DInfinity,
                                                float maxDepth = kPhysics2DInfinity);
    static RaycastHit2D Linecast(Vector2 start, Vector2 end, int layerMask = kAllLayers,
                                 float minDepth = -kPhysics2DInfinity, float maxDepth = kPhysics2DInfinity);

    static Collider2D* OverlapPoint(Vector2 point, int layerMask = kAllLayers, float minDepth = -kPhysics2DInfinity,
                                    float maxDepth = kPhysics2DInfinity);
    static std::vector<Collider2D*> OverlapPointAll(Vector2 point, int layerMask = kAllLayers,
                                                    float minDepth = -kPhysics2DInfinity,
                                                    float maxDepth = kPhysics2DInfinity);
    static Collider2D* OverlapCircle(Vector2 center, float radius, int layerMask = kAllLayers,
                                     float minDepth = -kPhysics2DInfinity, float maxDepth = kPhysics2DInfinity);
    static std::vector<Collider2D*> OverlapCircleAll(Vector2 center, float radius, int layerMask = kAllLayers,
                                                     float minDepth = -kPhysics2DInfinity,
                                                     float maxDepth = kPhysics2DInfinity);
    // The box with corners a and b.
    static Collider2D* OverlapArea(Vector2 a, Vector2 b, int layerMask = kAllLayers,
                                   float minDepth = -kPhysics2DInfinity, float maxDepth = kPhysics2DInfinity);
    static std::vector<Collider2D*> OverlapAreaAll(Vector2 a, Vector2 b, int layerMask = kAllLayers,
                                                   float minDepth = -kPhysics2DInfinity,
                                                   float maxDepth = kPhysics2DInfinity);

    // A 3D ray against the colliders, each in the plane z = its transform's
    // z; hits nearest first (what a camera's pointer is over). A hit's
    // distance is along the 3D ray, its point the x and y where it meets the
    // collider's plane, its normal (0, 0).
    static std::vector<RaycastHit2D> GetRayIntersectionAll(const Ray& ray, float distance = kPhysics2DInfinity,
                                                                int layerMask = kAllLayers);

    // Pairs and layers that never touch. Layers are 0..31; others are an
    // ArgumentError.
    static void IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore = true);
    static bool GetIgnoreCollision(Collider2D* a, Collider2D* b);
    static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layer1, int layer2);

    // One step of `step` seconds now, with its contact messages.
    static void Simulate(float step);
    static void SyncTransforms();
};

}  // namespace engine
