#pragma once
// 2D colliders: shapes in the object's XY plane, attached to the nearest
// live Rigidbody2D on the object or above it, or (without one) to the
// world's shared static body. Shapes follow the transform's lossy scale
// (x and y; a circle takes the larger of the two) and are rebuilt when it
// changes. A collider on a child object sits where the child is relative
// to its body.
//
// Changes of a collider's own fields apply at once for queries; moves of
// the transforms of static colliders are read at each fixed step (or at
// Physics2D::SyncTransforms).
#include <cstdint>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/Component.h"
#include "engine/core/EnumNames.h"
#include "engine/math/Bounds.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/physics/PhysicsMaterial2D.h"

class b2Body;
class b2Fixture;

namespace engine {

class Rigidbody2D;
class Physics2DModule;

// Where a collider's shapes go: points in the collider's own space (before
// scale), turned into the body's space by the sink.
class ShapeSink2D {
public:
    virtual ~ShapeSink2D() = default;
    // A convex polygon of up to 8 points (any winding); `radius` rounds it.
    virtual void Polygon(const Vector2* points, int count, float radius = 0.0f) = 0;
    virtual void Circle(Vector2 center, float radius) = 0;
    virtual void Edge(Vector2 a, Vector2 b, float radius = 0.0f) = 0;
};

class Collider2D : public Behaviour {
public:
    ~Collider2D() override;

    Vector2 offset() const { return offset_; }
    void set_offset(Vector2 v);
    bool isTrigger() const { return isTrigger_; }
    void set_isTrigger(bool v);
    // Mass per unit area, used by the body's useAutoMass and to place its
    // centre of mass.
    float density() const { return density_; }
    void set_density(float v);
    PhysicsMaterial2D* sharedMaterial() const { return sharedMaterial_.get(); }
    void set_sharedMaterial(Ref<PhysicsMaterial2D> m);
    float friction() const;
    float bounciness() const;

    // The body the shapes are on (null: static, on the world's static body).
    Rigidbody2D* attachedRigidbody() const;
    // The world box of the shapes (z: the transform's z, no depth).
    Bounds bounds() const;
    bool OverlapPoint(Vector2 point) const;
    // The live fixtures (several for polygons split into convex pieces).
    int shapeCount() const;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("offset", &Collider2D::offset_, &Collider2D::set_offset);
        f.Add("isTrigger", &Collider2D::isTrigger_, &Collider2D::set_isTrigger);
        f.Add("density", &Collider2D::density_, &Collider2D::set_density);
        f.Add("sharedMaterial", &Collider2D::sharedMaterial_, &Collider2D::set_sharedMaterial);
    }

    void OnEnable() override;
    void OnDisable() override;

    // ---- internal: the module's side -----------------------------------
    const std::vector<b2Fixture*>& fixtures() const { return fixtures_; }
    // The shapes changed: rebuilt before the next query or step.
    void MarkDirty();

protected:
    Collider2D() = default;
    void CopyFrom(const Component& original) override;
    virtual void BuildShapes(ShapeSink2D& sink) const = 0;

private:
    friend class Physics2DModule;
    void DestroyFixtures();
    void Rebuild(Physics2DModule& module);
    // Whether the transform moved against the body since the last build.
    bool PoseChanged() const;
    void ApplyMaterial();

    Vector2 offset_;
    bool isTrigger_ = false;
    float density_ = 1.0f;
    Ref<PhysicsMaterial2D> sharedMaterial_;

    std::vector<b2Fixture*> fixtures_;
    Handle<Rigidbody2D> attached_;
    int index_ = -1;  // in the module's list of colliders
    bool dirty_ = true;
    bool onBodyObject_ = false;  // on the object of the body it is attached to
    std::uint32_t materialVersion_ = 0;
    // The pose the shapes were built for: the scale, and the place in the
    // body (or in the world, for static colliders).
    Vector3 builtScale_;
    Vector3 builtPosition_;
    Quaternion builtRotation_;
};

class BoxCollider2D : public Collider2D {
public:
    Vector2 size() const { return size_; }
    void set_size(Vector2 v);
    // Rounds the corners; the box grows by it on every side.
    float edgeRadius() const { return edgeRadius_; }
    void set_edgeRadius(float v);

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        Collider2D::DeclareFields(f);
        f.Add("size", &BoxCollider2D::size_, &BoxCollider2D::set_size);
        f.Add("edgeRadius", &BoxCollider2D::edgeRadius_, &BoxCollider2D::set_edgeRadius);
    }

protected:
    void BuildShapes(ShapeSink2D& sink) const override;

private:
    Vector2 size_{1, 1};
    float edgeRadius_ = 0.0f;
};

class CircleCollider2D : public Collider2D {
public:
    float radius() const { return radius_; }
    void set_radius(float v);

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        Collider2D::DeclareFields(f);
        f.Add("radius", &CircleCollider2D::radius_, &CircleCollider2D::set_radius);
    }

protected:
    void BuildShapes(ShapeSink2D& sink) const override;

private:
    float radius_ = 0.5f;
};

enum class CapsuleDirection2D { Vertical = 0, Horizontal = 1 };
VELOR_ENUM_NAMES(CapsuleDirection2D, "CapsuleDirection2D", {"Vertical", CapsuleDirection2D::Vertical},
                 {"Horizontal", CapsuleDirection2D::Horizontal})

// Two half circles joined by a box, filling `size`: a vertical capsule's
// circles have the width as diameter (a size wider than tall is a circle).
class CapsuleCollider2D : public Collider2D {
public:
    Vector2 size() const { return size_; }
    void set_size(Vector2 v);
    CapsuleDirection2D direction() const { return direction_; }
    void set_direction(CapsuleDirection2D d);

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        Collider2D::DeclareFields(f);
        f.Add("size", &CapsuleCollider2D::size_, &CapsuleCollider2D::set_size);
        f.Add("direction", &CapsuleCollider2D::direction_, &CapsuleCollider2D::set_direction);
    }

protected:
    void BuildShapes(ShapeSink2D& sink) const override;

private:
    Vector2 size_{0.5f, 1.0f};
    CapsuleDirection2D direction_ = CapsuleDirection2D::Vertical;
};

// Closed outlines (paths); each is a simple polygon, convex or not. A
// concave path is cut into convex pieces of at most 8 points (ears, then
// merged). Paths are separate solids (a path inside another is no hole).
class PolygonCollider2D : public Collider2D {
public:
    PolygonCollider2D();

    int pathCount() const { return static_cast<int>(paths_.size()); }
    void set_pathCount(int count);
    // Throws ArgumentError for an index outside 0..pathCount-1 (SetPath
    // also takes pathCount, adding a path).
    std::vector<Vector2> GetPath(int index) const;
    void SetPath(int index, const std::vector<Vector2>& points);
    // The first path.
    std::vector<Vector2> points() const { return paths_.empty() ? std::vector<Vector2>{} : paths_[0]; }
    void set_points(const std::vector<Vector2>& points);
    int GetTotalPointCount() const;
    const std::vector<std::vector<Vector2>>& paths() const { return paths_; }
    void set_paths(std::vector<std::vector<Vector2>> paths);

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        Collider2D::DeclareFields(f);
        f.AddData("paths", &PolygonCollider2D::paths_, &PolygonCollider2D::set_paths);
    }

protected:
    void BuildShapes(ShapeSink2D& sink) const override;

private:
    void Decompose();
    std::vector<std::vector<Vector2>> paths_;
    std::vector<std::vector<Vector2>> pieces_;  // convex, from the paths
};

// An open line through `points` (at least two), solid from both sides.
class EdgeCollider2D : public Collider2D {
public:
    EdgeCollider2D();

    const std::vector<Vector2>& points() const { return points_; }
    void set_points(std::vector<Vector2> points);
    int pointCount() const { return static_cast<int>(points_.size()); }
    int edgeCount() const { return points_.size() < 2 ? 0 : static_cast<int>(points_.size()) - 1; }
    float edgeRadius() const { return edgeRadius_; }
    void set_edgeRadius(float v);

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        Collider2D::DeclareFields(f);
        f.Add("points", &EdgeCollider2D::points_, &EdgeCollider2D::set_points, &EdgeCollider2D::points);
        f.Add("edgeRadius", &EdgeCollider2D::edgeRadius_, &EdgeCollider2D::set_edgeRadius);
    }

protected:
    void BuildShapes(ShapeSink2D& sink) const override;

private:
    std::vector<Vector2> points_;
    float edgeRadius_ = 0.0f;
};

}  // namespace engine
