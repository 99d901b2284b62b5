/*
 * Answers ray, sphere-sweep and overlap questions against a Bullet world, and passes settings and
 * ignore rules to the physics module. A query gets the world through PhysicsWorld, which flushes
 * pending changes, then hands Bullet a callback object that collects results. The callback turns
 * Bullet's record into a Collider, drops what Accept refuses, and keeps either the nearest hit or
 * one entry per collider. Bullet reports hits as fractions of the cast segment; they become
 * distances at the end, using the same length the segment was built with.
 */
#include "engine/physics/Physics.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsModule.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/detail/Bullet.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

namespace engine {

using physics::FromBt;
using physics::Pose;
using physics::ToBt;

// ---- records --------------------------------------------------------------

Rigidbody* RaycastHit::rigidbody() const {
    // The handle is read once and tested, so a record without a collider answers null. The other
    // accessors below work the same way.
    Collider* c = collider.get();
    return c ? c->attachedRigidbody() : nullptr;
}

Transform* RaycastHit::transform() const {
    Collider* c = collider.get();
    return c ? c->transform() : nullptr;
}

GameObject* Collision::gameObject() const {
    Collider* c = collider.get();
    return c ? c->gameObject() : nullptr;
}

Transform* Collision::transform() const {
    Collider* c = collider.get();
    return c ? c->transform() : nullptr;
}

ContactPoint Collision::GetContact(int index) const {
    // Negative indexes are refused here, before the cast to size_t would turn them into huge ones.
    if (index < 0 || index >= contactCount())
        throw ArgumentError("contact index " + std::to_string(index) + " is out of range (" +
                            std::to_string(contactCount()) + " contacts)");
    return contacts[static_cast<std::size_t>(index)];
}

namespace {

// Queries start here rather than at the module itself: without the Flush, Bullet's world could
// still lack colliders that were just added or changed.
PhysicsModule& PhysicsWorld() {
    PhysicsModule& m = Runtime::Get().module<PhysicsModule>();
    m.Flush();
    return m;
}

// An explicit choice overrides the world's setting, which is read for UseGlobal alone.
bool HitsTriggers(const PhysicsModule& m, QueryTriggerInteraction q) {
    if (q == QueryTriggerInteraction::UseGlobal) return m.queriesHitTriggers;
    return q == QueryTriggerInteraction::Collide;
}

// The mask has one bit per layer. With ~4 (kDefaultRaycastLayers) an object on layer 2 finds a 0
// bit and is refused, while one on layer 3 finds a 1. Null is refused first, so callers can pass
// on whatever their lookup gave them.
bool Accept(const Collider* c, int layerMask, bool triggers) {
    if (!c) return false;
    if (!((layerMask >> c->gameObject()->layer()) & 1)) return false;
    return triggers || !c->isTrigger();
}

// The length of a ray: its maximum distance, or for an endless ray far
// enough to leave every object's box (a finite ray keeps hit fractions
// precise).
float RayLength(const btDiscreteDynamicsWorld& world, const Vector3& origin, float maxDistance) {
    // Limits from 1e6 up are treated as endless at first. Callers have already refused NaN, zero
    // and negative distances.
    if (std::isfinite(maxDistance) && maxDistance < 1e6f) return maxDistance;
    btVector3 lo, hi;
    world.getBroadphase()->getBroadphaseAabb(lo, hi);
    const btVector3 o = ToBt(origin);
    btVector3 far;
    // Takes the farther side of the world's box on each axis, so the vector's length reaches past
    // the whole box from inside or outside it. For a box of -10..10 on each axis and an origin of
    // (30, 0, 0), far is (40, 10, 10) and its length about 42.4; the 1 added below is slack.
    for (int i = 0; i < 3; ++i) far[i] = std::max(std::fabs(lo[i] - o[i]), std::fabs(hi[i] - o[i]));
    const float length = far.length() + 1.0f;
    // A large but finite limit still applies when it is the shorter one.
    return std::isfinite(maxDistance) ? std::min(length, maxDistance) : length;
}

// Collects the hit fraction of one triangle of one concave shape.
struct TriangleHit : btCollisionWorld::RayResultCallback {
    int triangle;
    // A real hit lies in 0..1, so 2 means that the wanted triangle was not hit.
    btScalar fraction = 2;
    explicit TriangleHit(int t, unsigned flags) : triangle(t) { m_flags = flags; }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool) override {
        if (r.m_localShapeInfo && r.m_localShapeInfo->m_triangleIndex == triangle)
            fraction = std::min(fraction, r.m_hitFraction);
        // Returned unchanged, so that a nearer hit on another triangle does not clip the ray
        // before the wanted one is tested.
        return m_closestHitFraction;
    }
};

// A compound's concave child reports its own triangle rather than its index
// among the children. The child is the only concave one, or else the one
// that the ray, cast at it alone, hits on that triangle at that fraction.
int ConcaveChildHit(const btCollisionObject* object, const btCompoundShape& compound, const btVector3* ray,
                    btScalar fraction, int triangle, unsigned flags) {
    int only = -1, count = 0;
    for (int i = 0; i < compound.getNumChildShapes(); ++i)
        if (compound.getChildShape(i)->isConcave()) only = i, ++count;
    // With one concave child there is nothing to decide. With none, or with several and no ray to
    // repeat, -1 says that the child is not known.
    if (count <= 1 || ray == nullptr) return count == 1 ? only : -1;
    const btTransform from(btQuaternion::getIdentity(), ray[0]), to(btQuaternion::getIdentity(), ray[1]);
    int best = -1;
    // The repeated cast may round differently, so the fractions need only agree within 1e-4. For a
    // recorded 0.25, a sibling hit at 0.4 is off by 0.15 and a child without a hit by 1.75, so
    // neither qualifies.
    btScalar bestGap = btScalar(1e-4);
    for (int i = 0; i < compound.getNumChildShapes(); ++i) {
        const btCollisionShape* child = compound.getChildShape(i);
        if (!child->isConcave()) continue;
        // Takes the flags of the first cast, so that back faces are treated alike in both.
        TriangleHit one(triangle, flags);
        // The child is placed by the object's transform times its own local one, as it was in the
        // first cast; any other pose would give fractions that cannot be compared.
        btCollisionWorld::rayTestSingle(from, to, const_cast<btCollisionObject*>(object), child,
                                        object->getWorldTransform() * compound.getChildTransform(i), one);
        const btScalar gap = std::fabs(one.fraction - fraction);
        // Narrowing bestGap leaves the closest match. On an equal gap the later child wins.
        if (gap <= bestGap) best = i, bestGap = gap;
    }
    return best;
}

// The collider a ray or sweep record names: the compound's child, or the
// object's own shape. `ray` (from, to) lets a ray's hit on a concave child
// of a compound be told apart from its siblings'.
Collider* HitCollider(const btCollisionObject* object, const btCollisionWorld::LocalShapeInfo* info, int& triangle,
                      const btVector3* ray = nullptr, btScalar fraction = 0, unsigned flags = 0) {
    // Set before anything else, so callers may pass an uninitialized variable. It stays -1 unless
    // the shape hit is a triangle mesh.
    triangle = -1;
    const int index = info ? info->m_triangleIndex : -1;
    if (object->getCollisionShape()->isCompound()) {
        // Convex children report their child index with no part; concave
        // ones their mesh part and triangle.
        if (!info || info->m_shapePart < 0) return PhysicsModule::ColliderOf(object, index);
        auto* compound = static_cast<const btCompoundShape*>(object->getCollisionShape());
        const int child = ConcaveChildHit(object, *compound, ray, fraction, index, flags);
        if (child >= 0 && compound->getChildShape(child)->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE)
            triangle = index;
        return PhysicsModule::ColliderOf(object, child);
    }
    // Only triangle meshes (non-convex mesh colliders) number their triangles.
    if (object->getCollisionShape()->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE) triangle = index;
    return PhysicsModule::ColliderOf(object, -1);
}

// Collects ray hits in one of two modes. With all off, an accepted hit shortens the ray, so the
// last one stored is the nearest. With all on, the ray keeps its full length and each collider has
// one entry that moves to its nearest hit.
struct RayHits : btCollisionWorld::RayResultCallback {
    struct Found {
        Collider* collider;
        float fraction;
        btVector3 normal;
        int triangle;
    };
    int mask;
    bool triggers;
    bool all;
    Found best{};
    std::vector<Found> hits;  // all: one per collider, nearest

    // Kept for HitCollider, which may have to repeat the cast against single children of a
    // compound.
    btVector3 ray[2];  // from, to

    RayHits(int m, bool t, bool a, const btVector3& from, const btVector3& to)
        : mask(m), triggers(t), all(a), ray{from, to} {
        // Makes Bullet skip triangles seen from behind, so a ray that starts inside a mesh with
        // outward faces passes out through it.
        m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        int triangle;
        Collider* c = HitCollider(r.m_collisionObject, r.m_localShapeInfo, triangle, ray, r.m_hitFraction, m_flags);
        // A refused hit must not shorten the ray, or a filtered collider would hide an accepted
        // one behind it.
        if (!Accept(c, mask, triggers)) return m_closestHitFraction;
        // A normal given in the object's own space is turned by the rotation alone, since a
        // direction has no position to move.
        const btVector3 normal = normalInWorldSpace
                                     ? r.m_hitNormalLocal
                                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        const Found f{c, r.m_hitFraction, normal, triangle};
        if (all) {
            auto it = std::find_if(hits.begin(), hits.end(), [c](const Found& h) { return h.collider == c; });
            // One collider can be reported many times, for instance by several triangles of a
            // mesh, so a later hit replaces the entry only if it is nearer.
            if (it == hits.end()) hits.push_back(f);
            else if (f.fraction < it->fraction) *it = f;
            m_collisionObject = r.m_collisionObject;
            return m_closestHitFraction;  // keep going
        }
        // Bullet leaves out hits beyond this fraction, which is why best can be overwritten
        // without a comparison.
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        best = f;
        return r.m_hitFraction;
    }
};

RaycastHit MakeHit(const Vector3& origin, const Vector3& direction, float length, const RayHits::Found& f) {
    RaycastHit hit;
    hit.distance = f.fraction * length;
    hit.point = origin + direction * hit.distance;
    hit.normal = FromBt(f.normal).normalized();
    hit.collider = f.collider;
    hit.triangleIndex = f.triangle;
    // Texture and barycentric coordinates belong to a triangle, so hits on other shapes keep the
    // record's defaults.
    if (f.triangle >= 0)
        if (auto* mesh = dynamic_cast<MeshCollider*>(f.collider))
            hit.textureCoord = mesh->TextureCoordAt(f.triangle, hit.point, &hit.barycentricCoordinate);
    return hit;
}

bool Cast(const Ray& ray, RaycastHit* hit, float maxDistance, int mask, QueryTriggerInteraction q) {
    PhysicsModule& m = PhysicsWorld();
    // The negated comparison refuses NaN along with zero and negative distances.
    if (!(maxDistance > 0.0f)) return false;
    const Vector3& origin = ray.origin();
    const float length = RayLength(m.world(), origin, maxDistance);
    const btVector3 from = ToBt(origin), to = ToBt(ray.GetPoint(length));
    RayHits result(mask, HitsTriggers(m, q), false, from, to);
    m.world().rayTest(from, to, result);
    if (!result.hasHit()) return false;
    // Callers that need only a yes or no pass null. On a miss the caller's record is left as it
    // was.
    if (hit) *hit = MakeHit(origin, ray.direction(), length, result.best);
    return true;
}

std::vector<RaycastHit> CastAll(const Ray& ray, float maxDistance, int mask, QueryTriggerInteraction q) {
    std::vector<RaycastHit> out;
    PhysicsModule& m = PhysicsWorld();
    if (!(maxDistance > 0.0f)) return out;
    const Vector3& origin = ray.origin();
    const float length = RayLength(m.world(), origin, maxDistance);
    const btVector3 from = ToBt(origin), to = ToBt(ray.GetPoint(length));
    RayHits result(mask, HitsTriggers(m, q), true, from, to);
    m.world().rayTest(from, to, result);
    // Bullet's order follows its tree, not the ray. The stable sort keeps that order among equal
    // fractions.
    std::stable_sort(result.hits.begin(), result.hits.end(),
                     [](const RayHits::Found& a, const RayHits::Found& b) { return a.fraction < b.fraction; });
    out.reserve(result.hits.size());
    for (const auto& f : result.hits) out.push_back(MakeHit(origin, ray.direction(), length, f));
    return out;
}

// The sweep's counterpart of RayHits in its nearest mode: a refused collider leaves the sweep at
// full length, an accepted one clips it. The collider stays null when nothing was accepted, and
// SphereCast tests exactly that.
struct SweepHit : btCollisionWorld::ConvexResultCallback {
    int mask;
    bool triggers;
    Collider* collider = nullptr;
    btVector3 point, normal;
    SweepHit(int m, bool t) : mask(m), triggers(t) {}
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        int triangle;
        Collider* c = HitCollider(r.m_hitCollisionObject, r.m_localShapeInfo, triangle);
        if (!Accept(c, mask, triggers)) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        collider = c;
        // Despite the member's name, Bullet gives this point in world space, so it needs no
        // transform.
        point = r.m_hitPointLocal;
        normal = normalInWorldSpace ? r.m_hitNormalLocal
                                    : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
};

// Colliders touching a shape, once each.
struct Overlaps : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* query;
    int mask;
    bool triggers;
    bool any = false;
    std::vector<Collider*> found;
    Overlaps(const btCollisionObject* q, int m, bool t) : query(q), mask(m), triggers(t) {}
    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        // The query object can be on either side of the pair, so the other side is found by
        // comparing.
        const btCollisionObjectWrapper* other = w0->getCollisionObject() == query ? w1 : w0;
        Collider* c = nullptr;
        // Part of a compound or mesh can arrive with a shape that carries no collider, so the
        // search climbs through the parents until one does. The cast relies on user pointers of
        // shapes in this world being Collider pointers.
        for (const btCollisionObjectWrapper* w = other; w && !c; w = w->m_parent)
            c = static_cast<Collider*>(w->getCollisionShape()->getUserPointer());
        // Contact points are reported one by one; a collider that touches at four of them is still
        // listed once.
        if (Accept(c, mask, triggers) && std::find(found.begin(), found.end(), c) == found.end()) {
            found.push_back(c);
            any = true;
        }
        return 0;
    }
};

std::vector<Collider*> Overlap(btCollisionShape& shape, const btTransform& pose, int mask, QueryTriggerInteraction q,
                               bool stopAtFirst, bool* any) {
    PhysicsModule& m = PhysicsWorld();
    // A temporary that is never added to the world. It borrows the caller's shape, which must live
    // until contactTest returns.
    btCollisionObject query;
    query.setCollisionShape(&shape);
    query.setWorldTransform(pose);
    Overlaps result(&query, mask, HitsTriggers(m, q));
    m.world().contactTest(&query, result);
    if (any) *any = result.any;
    (void)stopAtFirst;
    // In the order the colliders were enabled.
    std::unordered_map<const Collider*, std::size_t> order;
    // A single result needs no sorting, so the map over all colliders is built only for two or
    // more.
    if (result.found.size() > 1) {
        const auto& all = m.colliders();
        for (std::size_t i = 0; i < all.size(); ++i) order[all[i]] = i;
        std::sort(result.found.begin(), result.found.end(),
                  [&](const Collider* a, const Collider* b) { return order[a] < order[b]; });
    }
    return result.found;
}

}  // namespace

// ---- settings ---------------------------------------------------------------

Vector3 Physics::gravity() { return Runtime::Get().module<PhysicsModule>().gravity(); }
// The settings go to the module directly, bypassing PhysicsWorld and its Flush.
void Physics::set_gravity(const Vector3& g) { Runtime::Get().module<PhysicsModule>().set_gravity(g); }
bool Physics::queriesHitTriggers() { return Runtime::Get().module<PhysicsModule>().queriesHitTriggers; }
void Physics::set_queriesHitTriggers(bool v) { Runtime::Get().module<PhysicsModule>().queriesHitTriggers = v; }

// ---- queries ------------------------------------------------------------------

bool Physics::Raycast(const Ray& ray, RaycastHit& hitInfo, float maxDistance, int layerMask,
                      QueryTriggerInteraction q) {
    return Cast(ray, &hitInfo, maxDistance, layerMask, q);
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hitInfo, float maxDistance,
                      int layerMask, QueryTriggerInteraction q) {
    return Cast(Ray(origin, direction), &hitInfo, maxDistance, layerMask, q);
}

bool Physics::Raycast(const Ray& ray, float maxDistance, int layerMask, QueryTriggerInteraction q) {
    return Cast(ray, nullptr, maxDistance, layerMask, q);
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, int layerMask,
                                            QueryTriggerInteraction q) {
    return CastAll(ray, maxDistance, layerMask, q);
}

int Physics::RaycastNonAlloc(const Ray& ray, std::vector<RaycastHit>& results, float maxDistance, int layerMask,
                             QueryTriggerInteraction q) {
    // The full list is built and sorted first, so a short list receives the nearest hits: 5 hits
    // into a list of 3 store the first three and answer 3. Entries past the count keep their old
    // content, and an empty list answers 0.
    const std::vector<RaycastHit> hits = CastAll(ray, maxDistance, layerMask, q);
    const std::size_t n = std::min(hits.size(), results.size());
    std::copy_n(hits.begin(), n, results.begin());
    return static_cast<int>(n);
}

bool Physics::SphereCast(const Ray& ray, float radius, RaycastHit& hitInfo, float maxDistance, int layerMask,
                         QueryTriggerInteraction q) {
    PhysicsModule& m = PhysicsWorld();
    if (!(maxDistance > 0.0f) || !(radius > 0.0f)) return false;
    const float length = RayLength(m.world(), ray.origin(), maxDistance);
    btSphereShape sphere(radius);
    SweepHit result(layerMask, HitsTriggers(m, q));
    m.world().convexSweepTest(&sphere, Pose(ray.origin(), Quaternion::identity()),
                              Pose(ray.GetPoint(length), Quaternion::identity()), result);
    if (!result.collider) return false;
    // Clears the fields a sweep does not fill, such as a triangle index left over from an earlier
    // raycast.
    hitInfo = RaycastHit();
    hitInfo.collider = result.collider;
    // This is how far the sphere's centre travels, not the distance to the touched point. A sphere
    // of radius 0.5 aimed straight at a wall 10 away gives about 9.5.
    hitInfo.distance = result.m_closestHitFraction * length;
    hitInfo.point = FromBt(result.point);
    hitInfo.normal = FromBt(result.normal).normalized();
    return true;
}

std::vector<Collider*> Physics::OverlapSphere(const Vector3& position, float radius, int layerMask,
                                              QueryTriggerInteraction q) {
    if (!(radius > 0.0f)) return {};
    btSphereShape sphere(radius);
    return Overlap(sphere, Pose(position, Quaternion::identity()), layerMask, q, false, nullptr);
}

std::vector<Collider*> Physics::OverlapBox(const Vector3& center, const Vector3& halfExtents,
                                           const Quaternion& orientation, int layerMask, QueryTriggerInteraction q) {
    // Half extents count by size, so a box given with negative ones is the same box.
    const Vector3 h(std::fabs(halfExtents.x), std::fabs(halfExtents.y), std::fabs(halfExtents.z));
    btBoxShape box(ToBt(h));
    const float thinnest = std::min(h.x, std::min(h.y, h.z));
    // Bullet shrinks a box by its margin and adds the margin back around it, so a margin larger
    // than the thinnest half extent would turn the inner box inside out. With a margin of 0.04 and
    // a half extent of 0.05, 0.05 is below 0.08 and the margin becomes 0.025. The floor of 1e-4
    // keeps it above zero for a flat box.
    if (thinnest < 2.0f * box.getMargin()) box.setMargin(std::max(thinnest * 0.5f, 1e-4f));
    return Overlap(box, Pose(center, orientation), layerMask, q, false, nullptr);
}

bool Physics::CheckSphere(const Vector3& position, float radius, int layerMask, QueryTriggerInteraction q) {
    if (!(radius > 0.0f)) return false;
    btSphereShape sphere(radius);
    bool any = false;
    // Runs the whole overlap and uses only the flag; the list is dropped.
    Overlap(sphere, Pose(position, Quaternion::identity()), layerMask, q, true, &any);
    return any;
}

// The ignore rules live in the module and concern collisions between colliders. Accept does not
// look at them, so an ignored collider is still found by queries.
void Physics::IgnoreCollision(Collider* a, Collider* b, bool ignore) {
    Runtime::Get().module<PhysicsModule>().IgnoreCollision(a, b, ignore);
}
bool Physics::GetIgnoreCollision(Collider* a, Collider* b) {
    return Runtime::Get().module<PhysicsModule>().GetIgnoreCollision(a, b);
}
void Physics::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
    Runtime::Get().module<PhysicsModule>().IgnoreLayerCollision(layer1, layer2, ignore);
}
bool Physics::GetIgnoreLayerCollision(int layer1, int layer2) {
    return Runtime::Get().module<PhysicsModule>().GetIgnoreLayerCollision(layer1, layer2);
}
void Physics::SyncTransforms() { Runtime::Get().module<PhysicsModule>().SyncTransforms(); }

}  // namespace engine
