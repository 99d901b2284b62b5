#pragma once
// Colliders: the shapes of 3D physics.
//
// - A collider belongs to the nearest live Rigidbody on its object or a
//   parent (attachedRigidbody); the solid colliders of one body make one
//   shape (a compound when there are several, or one is offset). A collider
//   without a Rigidbody is static: it follows its transform.
// - A trigger reports overlaps (OnTriggerEnter / Stay / Exit) and pushes
//   nothing. Each trigger is an object of its own in the world that follows
//   its transform, also when a Rigidbody holds it; it adds nothing to the
//   body's mass or shape.
// - Sizes are in the object's space: the lossy scale of the transform
//   applies (a sphere takes the largest axis, a capsule's radius the larger
//   of its two cross axes). A change of a field, of the scale or of the
//   transform takes effect at the next fixed step (queries see it at once
//   for added and changed colliders, and moves after Physics.SyncTransforms).
// - A MeshCollider with convex = false is a triangle mesh: static objects
//   and kinematic bodies only; under a non-kinematic Rigidbody it is left
//   out of the body with an error.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/Component.h"
#include "engine/math/Bounds.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Ray.h"
#include "engine/math/Vector3.h"
#include "engine/physics/PhysicMaterial.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/render/Mesh.h"

class btCollisionShape;
class btCollisionObject;
class btTriangleIndexVertexArray;

namespace engine {

class Rigidbody;
class PhysicsModule;

class Collider : public Component {
public:
    ~Collider() override;

    bool enabled() const { return enabled_; }
    void set_enabled(bool enabled);
    bool enabledSelf() const override { return enabled_; }
    bool isTrigger() const { return isTrigger_; }
    void set_isTrigger(bool v);
    PhysicMaterial* sharedMaterial() const { return material_.get(); }
    void set_sharedMaterial(Ref<PhysicMaterial> m) { material_ = std::move(m); }

    // The body this collider moves with, or null (static).
    Rigidbody* attachedRigidbody() const;
    // The world box around the shape (empty while the collider is not live).
    Bounds bounds() const;
    // The point of the shape nearest `position` (the position itself when
    // inside; the position when the collider is not live).
    Vector3 ClosestPoint(const Vector3& position) const;
    // This collider alone against a ray.
    bool Raycast(const Ray& ray, RaycastHit& hitInfo, float maxDistance) const;

    void OnEnable() override;
    void OnDisable() override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("enabled", &Collider::enabled_, &Collider::set_enabled);
        f.Add("isTrigger", &Collider::isTrigger_, &Collider::set_isTrigger);
        f.Add("sharedMaterial", &Collider::material_, &Collider::set_sharedMaterial);
    }

    // ---- for the physics module --------------------------------------
    // The shape at the transform's current scale (null when there is none:
    // an empty mesh).
    virtual std::unique_ptr<btCollisionShape> BuildShape(const Vector3& lossyScale) = 0;
    // The shape's centre in the object's space.
    virtual Vector3 localCenter() const = 0;
    // World pose of the shape: the transform's position and rotation, with
    // the centre offset (scaled).
    void ShapePose(Vector3& position, Quaternion& rotation) const;

protected:
    Collider();
    // A field that shapes the collider changed: rebuild at the next step.
    void ShapeChanged();

private:
    friend class PhysicsModule;

    bool enabled_ = true;
    bool isTrigger_ = false;
    Ref<PhysicMaterial> material_;

    // Module bookkeeping.
    std::unique_ptr<btCollisionShape> shape_;
    std::unique_ptr<btCollisionObject> object_;  // static and trigger colliders
    Rigidbody* body_ = nullptr;                  // the body whose shape holds shape_
    int childIndex_ = -1;                        // in the body's compound, or -1
    std::uint64_t serial_ = 0;                   // registration order, for stable reports
    bool registered_ = false;
    bool dirty_ = false;
    Vector3 syncedPosition_, syncedScale_;
    Quaternion syncedRotation_;
};

class BoxCollider : public Collider {
public:
    const Vector3& center() const { return center_; }
    void set_center(const Vector3& v);
    const Vector3& size() const { return size_; }
    void set_size(const Vector3& v);

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        Collider::DeclareFields(f);
        f.Add("center", &BoxCollider::center_, &BoxCollider::set_center);
        f.Add("size", &BoxCollider::size_, &BoxCollider::set_size);
    }

    std::unique_ptr<btCollisionShape> BuildShape(const Vector3& lossyScale) override;
    Vector3 localCenter() const override { return center_; }

private:
    Vector3 center_{0, 0, 0};
    Vector3 size_{1, 1, 1};
};

class SphereCollider : public Collider {
public:
    const Vector3& center() const { return center_; }
    void set_center(const Vector3& v);
    float radius() const { return radius_; }
    void set_radius(float v);

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        Collider::DeclareFields(f);
        f.Add("center", &SphereCollider::center_, &SphereCollider::set_center);
        f.Add("radius", &SphereCollider::radius_, &SphereCollider::set_radius);
    }

    std::unique_ptr<btCollisionShape> BuildShape(const Vector3& lossyScale) override;
    Vector3 localCenter() const override { return center_; }

private:
    Vector3 center_{0, 0, 0};
    float radius_ = 0.5f;
};

// A capsule along the object's x (direction 0), y (1) or z (2) axis; height
// counts the two caps, and is at least twice the radius.
class CapsuleCollider : public Collider {
public:
    const Vector3& center() const { return center_; }
    void set_center(const Vector3& v);
    float radius() const { return radius_; }
    void set_radius(float v);
    float height() const { return height_; }
    void set_height(float v);
    int direction() const { return direction_; }
    void set_direction(int v);  // 0, 1 or 2; other values throw ArgumentError

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        Collider::DeclareFields(f);
        f.Add("center", &CapsuleCollider::center_, &CapsuleCollider::set_center);
        f.Add("radius", &CapsuleCollider::radius_, &CapsuleCollider::set_radius);
        f.Add("height", &CapsuleCollider::height_, &CapsuleCollider::set_height);
        f.Add("direction", &CapsuleCollider::direction_, &CapsuleCollider::set_direction);
    }

    std::unique_ptr<btCollisionShape> BuildShape(const Vector3& lossyScale) override;
    Vector3 localCenter() const override { return center_; }

private:
    Vector3 center_{0, 0, 0};
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
};

// The triangles of a mesh asset, or their convex hull (convex = true).
class MeshCollider : public Collider {
public:
    MeshCollider();
    ~MeshCollider() override;

    Mesh* sharedMesh() const { return mesh_.get(); }
    void set_sharedMesh(Ref<Mesh> mesh);
    bool convex() const { return convex_; }
    void set_convex(bool v);

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        Collider::DeclareFields(f);
        f.Add("sharedMesh", &MeshCollider::mesh_, &MeshCollider::set_sharedMesh);
        f.Add("convex", &MeshCollider::convex_, &MeshCollider::set_convex);
    }

    std::unique_ptr<btCollisionShape> BuildShape(const Vector3& lossyScale) override;
    Vector3 localCenter() const override { return Vector3::zero(); }

    // The uv at a point of triangle `triangle` of the mesh, by the point's
    // barycentric coordinates in that triangle (world space); zero without
    // uvs. Also answers the barycentric coordinates.
    Vector2 TextureCoordAt(int triangle, const Vector3& worldPoint, Vector3* barycentric) const;

private:
    Ref<Mesh> mesh_;
    bool convex_ = false;
    // The triangle data Bullet reads while the shape lives.
    std::vector<float> vertices_;
    std::vector<int> indices_;
    std::unique_ptr<btTriangleIndexVertexArray> triangles_;
};

}  // namespace engine
