#pragma once
// The 3D physics world of the current runtime, as static functions: its
// settings and its queries. (The world itself is PhysicsModule's.)
//
// Queries:
// - A layer mask picks the colliders by their object's layer (all layers
//   by default); queryTriggerInteraction says whether triggers count
//   (UseGlobal: as queriesHitTriggers says, true by default).
// - Raycast answers the nearest hit; RaycastAll every collider hit once (its
//   nearest point), nearest first; RaycastNonAlloc fills the list it is
//   given (at most its size) in that order and answers the count. Mesh
//   colliders are hit on their front faces only. An endless ray (the
//   default) reaches every collider.
// - Overlap and Check functions count a collider that touches or overlaps
//   the shape. OverlapSphere and OverlapBox list colliders in the order
//   they were enabled.
// - Queries see colliders as they are now for added and changed ones;
//   transforms moved since the last fixed step count after SyncTransforms.
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Ray.h"
#include "engine/math/Vector3.h"
#include "engine/physics/PhysicsTypes.h"

namespace engine {

class Collider;

class Physics {
public:
    static constexpr int kIgnoreRaycastLayer = 1 << 2;
    static constexpr int kDefaultRaycastLayers = ~kIgnoreRaycastLayer;
    static constexpr int kAllLayers = -1;
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    static Vector3 gravity();
    static void set_gravity(const Vector3& g);
    static bool queriesHitTriggers();
    static void set_queriesHitTriggers(bool v);

    static bool Raycast(const Ray& ray, RaycastHit& hitInfo, float maxDistance = kInfinity, int layerMask = kAllLayers,
                        QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hitInfo,
                        float maxDistance = kInfinity, int layerMask = kAllLayers,
                        QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Ray& ray, float maxDistance = kInfinity, int layerMask = kAllLayers,
                        QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = kInfinity,
                                              int layerMask = kAllLayers,
                                              QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    static int RaycastNonAlloc(const Ray& ray, std::vector<RaycastHit>& results, float maxDistance = kInfinity,
                               int layerMask = kAllLayers,
                               QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    // A sphere swept along the ray; the hit is the first collider it touches.
    static bool SphereCast(const Ray& ray, float radius, RaycastHit& hitInfo, float maxDistance = kInfinity,
                           int layerMask = kAllLayers, QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    static std::vector<Collider*> OverlapSphere(const Vector3& position, float radius, int layerMask = kAllLayers,
                                                QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    static std::vector<Collider*> OverlapBox(const Vector3& center, const Vector3& halfExtents,
                                             const Quaternion& orientation = Quaternion::identity(),
                                             int layerMask = kAllLayers,
                                             QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    static bool CheckSphere(const Vector3& position, float radius, int layerMask = kAllLayers,
                            QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);

    // Collisions between two colliders, or between two layers (both ways),
    // stop or start again; touching pairs that stop get their Exit. An
    // ignored pair of compound colliders ignores their two bodies.
    static void IgnoreCollision(Collider* a, Collider* b, bool ignore = true);
    static bool GetIgnoreCollision(Collider* a, Collider* b);
    static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layer1, int layer2);

    // Moves static colliders, triggers and bodies to where their transforms
    // are now (each fixed step does this first).
    static void SyncTransforms();
};

}  // namespace engine
