/*
 * Turns collider settings into Bullet collision shapes and answers closest-point, bounds and ray
 * queries against a single collider. Enabling a collider adds it to the physics module, and the
 * shape setters report edits through ShapeChanged. BuildShape bakes the world scale into the
 * shape, while ShapePose supplies position and rotation without scale. Queries flush the module
 * before they look at shape_, which may still be null. ClosestPoint works out box, sphere and
 * capsule sizes itself, so its formulas must stay in step with the matching BuildShape.
 */
#include "engine/physics/Collider.h"

#include <algorithm>
#include <cmath>

#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include "engine/core/Errors.h"
#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/physics/PhysicsModule.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/detail/Bullet.h"

namespace engine {

VELOR_COMPONENT(BoxCollider)
VELOR_COMPONENT(SphereCollider)
VELOR_COMPONENT(CapsuleCollider)
VELOR_COMPONENT(MeshCollider)

using physics::FromBt;
using physics::Pose;
using physics::ToBt;

namespace {

PhysicsModule& PhysicsWorld() { return Runtime::Get().module<PhysicsModule>(); }

Vector3 Abs(const Vector3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
float MaxOf(const Vector3& v) { return std::max(v.x, std::max(v.y, v.z)); }
// NaN fails the comparison and infinity fails isfinite, so both become 0, as negative values do.
float NonNegative(float v) { return v > 0.0f && std::isfinite(v) ? v : 0.0f; }

// The capsule's radius and half height of its cylinder, scaled.
void CapsuleSize(float radius, float height, int direction, const Vector3& scale, float& r, float& half) {
    // Mirrored axes count by their size. height includes both caps: radius 0.5, height 2,
    // direction 1 and scale (2, 3, 1) give along 3, across 2, r = 1 and half = 3 - 1 = 2. A height
    // below the diameter gives half = 0, which is a sphere.
    const Vector3 s = Abs(scale);
    const float along = direction == 0 ? s.x : (direction == 1 ? s.y : s.z);
    const float across = direction == 0 ? std::max(s.y, s.z) : (direction == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y));
    r = radius * across;
    half = std::max(height * along * 0.5f - r, 0.0f);
}

}  // namespace

// ---- Collider -----------------------------------------------------------

Collider::Collider() = default;
Collider::~Collider() = default;

void Collider::OnEnable() { PhysicsWorld().Add(this); }
void Collider::OnDisable() { PhysicsWorld().Remove(this); }

void Collider::set_enabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    RefreshLive();
}

void Collider::set_isTrigger(bool v) {
    if (isTrigger_ == v) return;
    isTrigger_ = v;
    ShapeChanged();
}

void Collider::ShapeChanged() {
    // Before registration a setter only stores its value; BuildShape reads the fields when a shape
    // is made, so nothing is lost.
    if (registered_) PhysicsWorld().Changed(this);
}

// Searches from the collider's own object up through its parents. An inactive or disabled body
// does not end the search, so an enabled one further up can still be found.
Rigidbody* Collider::attachedRigidbody() const {
    for (Transform* t = transform(); t; t = t->parent())
        if (auto* b = t->gameObject()->GetComponent<Rigidbody>(); b && b->isActiveAndEnabled()) return b;
    return nullptr;
}

void Collider::ShapePose(Vector3& position, Quaternion& rotation) const {
    const Transform* t = transform();
    rotation = t->rotation();
    const Vector3 center = localCenter();
    position = t->position();
    // TransformPoint applies scale to the centre as well: centre (1, 0, 0) on an unrotated object
    // at (5, 0, 0) with scale 2 lands at (7, 0, 0).
    if (center != Vector3::zero()) position = t->TransformPoint(center);
}

Bounds Collider::bounds() const {
    if (!registered_) return Bounds();
    // Pending changes have to be applied first, so shape_ is tested only after the flush.
    PhysicsWorld().Flush();
    if (!shape_) return Bounds();
    Vector3 p;
    Quaternion q;
    ShapePose(p, q);
    btVector3 lo, hi;
    shape_->getAabb(Pose(p, q), lo, hi);
    Bounds b;
    b.SetMinMax(FromBt(lo), FromBt(hi));
    return b;
}

// A point inside a box, sphere, capsule or hull comes back unchanged, and so does any point when
// there is no shape to measure against.
Vector3 Collider::ClosestPoint(const Vector3& position) const {
    if (!registered_) return position;
    PhysicsWorld().Flush();
    if (!shape_) return position;
    Vector3 p;
    Quaternion q;
    ShapePose(p, q);
    const Quaternion inverse = Quaternion::Inverse(q);
    // Only position and rotation are undone, so lengths here remain world units and the sizes
    // below must carry the scale themselves.
    const Vector3 local = inverse * (position - p);
    const Vector3 scale = transform()->lossyScale();
    Vector3 nearest = local;
    if (auto* box = dynamic_cast<const BoxCollider*>(this)) {
        const Vector3 half = Vector3::Scale(box->size(), Abs(scale)) * 0.5f;
        // With half extents of 1, local (3, 0.5, -2) clamps to (1, 0.5, -1).
        nearest = {std::clamp(local.x, -half.x, half.x), std::clamp(local.y, -half.y, half.y),
                   std::clamp(local.z, -half.z, half.z)};
    } else if (auto* sphere = dynamic_cast<const SphereCollider*>(this)) {
        const float r = sphere->radius() * MaxOf(Abs(scale));
        const float d = local.magnitude();
        // d is greater than r, which is never negative, so the division cannot be by zero.
        if (d > r) nearest = local * (r / d);
    } else if (auto* capsule = dynamic_cast<const CapsuleCollider*>(this)) {
        float r, half;
        CapsuleSize(capsule->radius(), capsule->height(), capsule->direction(), scale, r, half);
        const int axis = capsule->direction();
        Vector3 onAxis;
        // Finds the nearest point on the segment between the cap centres, then moves at most r
        // away from it. With axis y, half 2 and r 1, local (3, 5, 0) gives onAxis (0, 2, 0) and a
        // result near (0.71, 2.71, 0).
        onAxis[axis] = std::clamp(local[axis], -half, half);
        const Vector3 away = local - onAxis;
        const float d = away.magnitude();
        if (d > r) nearest = onAxis + away * (r / d);
    } else if (shape_->isConvex()) {
        // A point against the hull: the nearest point of the hull's surface,
        // or the point itself when the hull holds it.
        btSphereShape point(0.0f);
        btVoronoiSimplexSolver simplex;
        // A sphere of radius 0 stands for the point. The hull must be the second shape, because
        // Bullet reports the contact point on that one. With no penetration solver, a point inside
        // yields no positive distance and is returned as it is.
        btGjkPairDetector gjk(&point, static_cast<const btConvexShape*>(shape_.get()), &simplex, nullptr);
        btGjkPairDetector::ClosestPointInput input;
        input.m_transformA = Pose(position, Quaternion::identity());
        input.m_transformB = Pose(p, q);
        btPointCollector out;
        gjk.getClosestPoints(input, out, nullptr);
        if (!out.m_hasResult || out.m_distance <= 0.0f) return position;
        return FromBt(out.m_pointInWorld);
    } else {
        // Triangle meshes have no inside: the nearest point of their box.
        return bounds().ClosestPoint(position);
    }
    return p + q * nearest;
}

bool Collider::Raycast(const Ray& ray, RaycastHit& hitInfo, float maxDistance) const {
    if (!registered_) return false;
    PhysicsWorld().Flush();
    if (!shape_) return false;
    // Bullet needs a finite end point, so an infinite maxDistance becomes 1e6 units.
    const float length = std::isfinite(maxDistance) ? maxDistance : 1e6f;
    if (length <= 0.0f) return false;
    Vector3 p;
    Quaternion q;
    ShapePose(p, q);
    // A temporary object outside any world, so the ray meets this shape alone, whatever else lies
    // in its way.
    btCollisionObject object;
    object.setCollisionShape(shape_.get());
    object.setWorldTransform(Pose(p, q));
    const btVector3 from = ToBt(ray.origin());
    const btVector3 to = ToBt(ray.GetPoint(length));
    btCollisionWorld::ClosestRayResultCallback result(from, to);
    // Triangles seen from behind are ignored, so a ray can pass through the back of a mesh.
    result.m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                    btTransform(btQuaternion::getIdentity(), to), &object, shape_.get(),
                                    object.getWorldTransform(), result);
    if (!result.hasHit()) return false;
    // Written only on a hit: a miss leaves the caller's value alone, and a hit clears whatever an
    // earlier query left there.
    hitInfo = RaycastHit();
    hitInfo.point = FromBt(result.m_hitPointWorld);
    hitInfo.normal = FromBt(result.m_hitNormalWorld).normalized();
    // The fraction runs along from-to, so 0.25 of a length of 40 is a distance of 10.
    hitInfo.distance = result.m_closestHitFraction * length;
    hitInfo.collider = const_cast<Collider*>(this);
    return true;
}

// ---- shapes -------------------------------------------------------------

void BoxCollider::set_center(const Vector3& v) {
    center_ = v;
    ShapeChanged();
}
void BoxCollider::set_size(const Vector3& v) {
    // Kept non-negative because ClosestPoint clamps between -half and half, and std::clamp needs
    // its bounds in order.
    size_ = Abs(v);
    ShapeChanged();
}

std::unique_ptr<btCollisionShape> BoxCollider::BuildShape(const Vector3& lossyScale) {
    const Vector3 half = Vector3::Scale(size_, Abs(lossyScale)) * 0.5f;
    auto box = std::make_unique<btBoxShape>(ToBt(half));
    // The margin lies inside the box; thin boxes get a thinner one.
    const float thinnest = std::min(half.x, std::min(half.y, half.z));
    // For example, a margin of 0.04 with a thinnest half extent of 0.05 is under the 0.08 limit
    // and becomes 0.025. The outer size of the box stays the same.
    if (thinnest < 2.0f * box->getMargin()) box->setMargin(std::max(thinnest * 0.5f, 1e-4f));
    return box;
}

void SphereCollider::set_center(const Vector3& v) {
    center_ = v;
    ShapeChanged();
}
void SphereCollider::set_radius(float v) {
    radius_ = NonNegative(v);
    ShapeChanged();
}

std::unique_ptr<btCollisionShape> SphereCollider::BuildShape(const Vector3& lossyScale) {
    // A sphere cannot stretch, so the largest axis decides: radius 0.5 at scale (1, 3, 2) gives
    // 1.5. The floor keeps a zero radius from making an empty shape.
    return std::make_unique<btSphereShape>(std::max(radius_ * MaxOf(Abs(lossyScale)), 1e-4f));
}

void CapsuleCollider::set_center(const Vector3& v) {
    center_ = v;
    ShapeChanged();
}
void CapsuleCollider::set_radius(float v) {
    radius_ = NonNegative(v);
    ShapeChanged();
}
void CapsuleCollider::set_height(float v) {
    height_ = NonNegative(v);
    ShapeChanged();
}
void CapsuleCollider::set_direction(int v) {
    // Throws before storing, so the old direction stays. ClosestPoint uses the value as a vector
    // index, which is why it must remain within 0 to 2.
    if (v < 0 || v > 2) throw ArgumentError("CapsuleCollider.direction is 0 (x), 1 (y) or 2 (z)");
    direction_ = v;
    ShapeChanged();
}

std::unique_ptr<btCollisionShape> CapsuleCollider::BuildShape(const Vector3& lossyScale) {
    float r, half;
    CapsuleSize(radius_, height_, direction_, lossyScale, r, half);
    r = std::max(r, 1e-4f);
    // Bullet's capsule height is the distance between the cap centres, hence half * 2 and not the
    // full height. Its plain btCapsuleShape stands along y.
    switch (direction_) {
        case 0: return std::make_unique<btCapsuleShapeX>(r, half * 2.0f);
        case 2: return std::make_unique<btCapsuleShapeZ>(r, half * 2.0f);
        default: return std::make_unique<btCapsuleShape>(r, half * 2.0f);
    }
}

MeshCollider::MeshCollider() = default;
MeshCollider::~MeshCollider() = default;

void MeshCollider::set_sharedMesh(Ref<Mesh> mesh) {
    // There is no test for the same mesh, so assigning it again still reports a change.
    mesh_ = std::move(mesh);
    ShapeChanged();
}
void MeshCollider::set_convex(bool v) {
    convex_ = v;
    ShapeChanged();
}

std::unique_ptr<btCollisionShape> MeshCollider::BuildShape(const Vector3& lossyScale) {
    // The triangle array points into vertices_ and indices_, so it goes before they are cleared. A
    // triangle shape built earlier by this collider relies on all three and must not be used from
    // here on.
    triangles_.reset();
    vertices_.clear();
    indices_.clear();
    if (!mesh_ || mesh_->vertexCount() == 0) return nullptr;
    const std::vector<Vector3>& points = mesh_->vertices();
    if (convex_) {
        auto hull = std::make_unique<btConvexHullShape>();
        // Vertices keep the sign of the scale, so a mirrored object gets a mirrored hull. Passing
        // false puts off the bounds update, which recalcLocalAabb then does once for all points.
        for (const Vector3& v : points) hull->addPoint(ToBt(Vector3::Scale(v, lossyScale)), false);
        hull->recalcLocalAabb();
        hull->setMargin(0.01f);
        return hull;
    }
    indices_ = mesh_->triangles();
    if (indices_.size() < 3) return nullptr;
    vertices_.reserve(points.size() * 3);
    for (const Vector3& v : points) {
        const Vector3 s = Vector3::Scale(v, lossyScale);
        vertices_.insert(vertices_.end(), {s.x, s.y, s.z});
    }
    // Bullet keeps these pointers and copies nothing, so both vectors must stay unchanged while
    // the shape lives. Integer division drops an incomplete last triangle: 7 indices make 2
    // triangles. The strides are in bytes.
    triangles_ = std::make_unique<btTriangleIndexVertexArray>(
        static_cast<int>(indices_.size() / 3), indices_.data(), static_cast<int>(3 * sizeof(int)),
        static_cast<int>(points.size()), vertices_.data(), static_cast<int>(3 * sizeof(float)));
    return std::make_unique<btBvhTriangleMeshShape>(triangles_.get(), true);
}

Vector2 MeshCollider::TextureCoordAt(int triangle, const Vector3& worldPoint, Vector3* barycentric) const {
    // Cleared first, so a bad index or a flat triangle leaves zero weights with the caller.
    if (barycentric) *barycentric = Vector3::zero();
    if (!mesh_ || triangle < 0) return Vector2();
    const std::vector<int> tris = mesh_->triangles();
    const std::size_t base = static_cast<std::size_t>(triangle) * 3;
    // Triangle 2 starts at index 6 and needs entries 6 to 8, so at least 9 indices must exist.
    if (base + 2 >= tris.size()) return Vector2();
    const std::vector<Vector3>& v = mesh_->vertices();
    const int i0 = tris[base], i1 = tris[base + 1], i2 = tris[base + 2];
    const Transform* t = transform();
    const Vector3 a = t->TransformPoint(v[static_cast<std::size_t>(i0)]);
    const Vector3 b = t->TransformPoint(v[static_cast<std::size_t>(i1)]);
    const Vector3 c = t->TransformPoint(v[static_cast<std::size_t>(i2)]);
    // Barycentric coordinates of the point in the triangle's plane.
    const Vector3 e0 = b - a, e1 = c - a, e2 = worldPoint - a;
    // Solves for the weights of b and c from dot products. With a at the origin, b (1, 0, 0), c
    // (0, 1, 0) and point (0.25, 0.5, 0), denom is 1, wb 0.25, wc 0.5 and wa 0.25.
    const float d00 = Vector3::Dot(e0, e0), d01 = Vector3::Dot(e0, e1), d11 = Vector3::Dot(e1, e1);
    const float d20 = Vector3::Dot(e2, e0), d21 = Vector3::Dot(e2, e1);
    const float denom = d00 * d11 - d01 * d01;
    // Zero means the corners lie on one line or coincide, so no unique weights exist.
    if (denom == 0.0f) return Vector2();
    const float wb = (d11 * d20 - d01 * d21) / denom;
    const float wc = (d00 * d21 - d01 * d20) / denom;
    // The weights sum to 1 but are not clamped; a point outside the triangle gets a negative
    // weight and an extrapolated coordinate.
    const float wa = 1.0f - wb - wc;
    if (barycentric) *barycentric = Vector3(wa, wb, wc);
    const std::vector<Vector2>& uv = mesh_->uv();
    // A mesh without one uv per vertex gives a zero coordinate, though the barycentric weights are
    // already filled in.
    if (uv.size() != v.size()) return Vector2();
    return uv[static_cast<std::size_t>(i0)] * wa + uv[static_cast<std::size_t>(i1)] * wb +
           uv[static_cast<std::size_t>(i2)] * wc;
}

}  // namespace engine
