/*
 * Turns the fields of 2D colliders into Box2D fixtures and keeps the two in step. The shape
 * setters store their value and mark the collider dirty, and getters that read fixtures ask the
 * module to sync a dirty collider first. Rebuild drops the old fixtures, finds the body, records
 * the pose and passes a sink to BuildShapes, through which each collider type emits polygons,
 * circles or edges in its own space. A material change skips that path and is written straight
 * into the live fixtures. A negative index_ means the collider is not in the world, and then no
 * fixtures are made.
 */
#include "engine/physics/Collider2D.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Errors.h"
#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics2DModule.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/physics/detail/Box2DUtil.h"
#include "engine/physics/detail/ConvexDecomposition2D.h"

namespace engine {

VELOR_COMPONENT(BoxCollider2D)
VELOR_COMPONENT(CircleCollider2D)
VELOR_COMPONENT(CapsuleCollider2D)
VELOR_COMPONENT(PolygonCollider2D)
VELOR_COMPONENT(EdgeCollider2D)

using namespace physics2d;

namespace {

float Finite(float v, float fallback = 0.0f) { return std::isfinite(v) ? v : fallback; }
// Finite has to run first: std::max(NaN, 0) would hand back the NaN.
float NonNegative(float v) { return std::max(Finite(v), 0.0f); }
Vector2 Finite(Vector2 v) { return {Finite(v.x), Finite(v.y)}; }

// Null when there is no current runtime, so setters and the destructor can run without a world.
Physics2DModule* ModuleOrNull() {
    Runtime* rt = Runtime::Current();
    return rt ? rt->findModule<Physics2DModule>() : nullptr;
}

// The pose of a collider's object in its body's space.
struct Frame {
    b2Transform xf;
    Vector3 position;  // what PoseChanged compares: world pose (static) or place in the body
    Quaternion rotation;
};

// Works out where the shapes go on their Box2D body, in three cases: the world pose for a static
// collider, identity when the body is on the same object, otherwise the pose relative to the body.
// position and rotation hold the same place in the form that Rebuild stores and PoseChanged
// compares.
Frame FrameOf(const Transform& t, const Rigidbody2D* rb) {
    Frame f;
    ReadPose(t, f.position, f.rotation);
    if (!rb) {
        f.xf.Set(b2Vec2(f.position.x, f.position.y), AngleAboutZ(f.rotation));
        return f;
    }
    if (rb->gameObject() == t.gameObject()) {
        f.xf.SetIdentity();
        f.position = Vector3::zero();
        f.rotation = Quaternion::identity();
        return f;
    }
    Vector3 bp;
    Quaternion bq;
    ReadPose(*rb->transform(), bp, bq);
    const float bodyAngle = AngleAboutZ(bq);
    // Undoes the body's turn on the world offset. With the body at (2, 0) turned 90 degrees and
    // the child at (2, 3), the offset (0, 3) becomes (3, 0) in the body's space.
    const b2Rot inv(-bodyAngle);
    const b2Vec2 local = b2Mul(inv, b2Vec2(f.position.x - bp.x, f.position.y - bp.y));
    const float angle = AngleAboutZ(f.rotation) - bodyAngle;
    f.xf.Set(local, angle);
    f.position = Vector3(local.x, local.y, 0.0f);
    // Rebuilt from the planar angle alone, so a tilt out of the XY plane does not enter the stored
    // relative pose.
    f.rotation = Quaternion::AngleAxis(angle * Mathf::Rad2Deg, Vector3(0, 0, 1));
    return f;
}

// Makes fixtures of the shapes on `body`, placed by `frame` and scaled.
class FixtureSink final : public ShapeSink2D {
public:
    FixtureSink(b2Body* body, const b2Transform& xf, Vector3 scale, const b2FixtureDef& def,
                std::vector<b2Fixture*>& out)
        : body_(body), xf_(xf), sx_(scale.x), sy_(scale.y), def_(def), out_(out) {
        // A rounding radius cannot stretch per axis, so it takes the larger scale by magnitude: a
        // scale of (-3, 2) multiplies radii by 3.
        radiusScale_ = std::max(std::fabs(sx_), std::fabs(sy_));
    }

    void Polygon(const Vector2* points, int count, float radius) override {
        // The upper limit also protects the fixed array below.
        if (count < 3 || count > b2_maxPolygonVertices) return;
        b2Vec2 v[b2_maxPolygonVertices];
        for (int i = 0; i < count; ++i) v[i] = Map(points[i]);
        // Box2D turns a degenerate polygon into a unit box: refuse it here.
        if (!Solid(v, count)) return;
        b2PolygonShape shape;
        shape.Set(v, count);
        // Box2D's own polygon skin stays as the base; the collider's rounding is added on top of
        // it.
        shape.m_radius = b2_polygonRadius + NonNegative(radius) * radiusScale_;
        Add(shape);
    }
    void Circle(Vector2 center, float radius) override {
        const float r = NonNegative(radius) * radiusScale_;
        // Tiny circles make no fixture. The negated test refuses a NaN radius too, which r <=
        // limit would let through.
        if (!(r > b2_linearSlop * 0.5f)) return;
        b2CircleShape shape;
        shape.m_p = Map(center);
        shape.m_radius = r;
        Add(shape);
    }
    void Edge(Vector2 a, Vector2 b, float radius) override {
        const b2Vec2 pa = Map(a), pb = Map(b);
        // Measured after scaling, so an edge can be dropped because its transform shrinks it to
        // almost nothing.
        if (b2DistanceSquared(pa, pb) <= b2_linearSlop * b2_linearSlop) return;
        b2EdgeShape shape;
        shape.SetTwoSided(pa, pb);
        shape.m_radius = b2_polygonRadius + NonNegative(radius) * radiusScale_;
        Add(shape);
    }

private:
    // Scale comes before the turn and shift: with scale (2, 1) and a frame at (5, 0) without
    // rotation, point (1, 1) lands on (7, 1).
    b2Vec2 Map(Vector2 p) const { return b2Mul(xf_, b2Vec2(p.x * sx_, p.y * sy_)); }

    // Mirrors the welding of near points that b2PolygonShape::Set does, so a polygon that would
    // collapse there is refused beforehand.
    static bool Solid(const b2Vec2* v, int n) {
        // At least three points apart by more than Box2D welds, not all on a line.
        const float weld = 0.5f * b2_linearSlop;
        int distinct = 0;
        b2Vec2 kept[b2_maxPolygonVertices];
        for (int i = 0; i < n; ++i) {
            bool unique = true;
            for (int j = 0; j < distinct; ++j)
                if (b2DistanceSquared(v[i], kept[j]) < weld * weld) unique = false;
            if (unique) kept[distinct++] = v[i];
        }
        if (distinct < 3) return false;
        float area2 = 0.0f;
        for (int i = 0; i < distinct; ++i) {
            // The largest triangle from the first point tells a line from an area.
            for (int j = i + 1; j < distinct; ++j)
                area2 = std::max(area2, std::fabs(b2Cross(kept[i] - kept[0], kept[j] - kept[0])));
        }
        // area2 is twice a triangle's area, so the largest triangle must cover more than two
        // squared slops.
        return area2 > 4.0f * b2_linearSlop * b2_linearSlop;
    }

    // The shape may live on the caller's stack because CreateFixture clones it. The definition is
    // copied so that def_ never keeps a pointer to it.
    void Add(const b2Shape& shape) {
        b2FixtureDef def = def_;
        def.shape = &shape;
        out_.push_back(body_->CreateFixture(&def));
    }

    b2Body* body_;
    b2Transform xf_;
    float sx_, sy_, radiusScale_ = 1.0f;
    b2FixtureDef def_;
    // The collider's own fixtures_ list, filled while BuildShapes runs.
    std::vector<b2Fixture*>& out_;
};

}  // namespace

// ---- Collider2D -------------------------------------------------------------

Collider2D::~Collider2D() {
    if (!fixtures_.empty())
        if (Physics2DModule* m = ModuleOrNull()) m->RemoveCollider(this);
}

// Takes nothing from the original: the fixtures, list index and attachment describe one collider's
// place in the world and must not be shared.
void Collider2D::CopyFrom(const Component& original) { (void)original; }

void Collider2D::MarkDirty() {
    if (index_ < 0) return;  // not in the world: built when enabled
    dirty_ = true;
    if (Physics2DModule* m = ModuleOrNull()) m->MarkDirty();
}

void Collider2D::set_offset(Vector2 v) {
    offset_ = Finite(v);
    MarkDirty();
}
void Collider2D::set_isTrigger(bool v) {
    isTrigger_ = v;
    MarkDirty();
}
void Collider2D::set_density(float v) {
    density_ = NonNegative(v);
    MarkDirty();
}
void Collider2D::set_sharedMaterial(Ref<PhysicsMaterial2D> m) {
    sharedMaterial_ = std::move(m);
    // Forgets the applied version, since the new material may carry the same version number as the
    // old one and would then be skipped.
    materialVersion_ = 0;
    ApplyMaterial();
}

float Collider2D::friction() const {
    const PhysicsMaterial2D* m = sharedMaterial_.get();
    return m ? m->friction() : PhysicsMaterial2D::kDefaultFriction;
}
float Collider2D::bounciness() const {
    const PhysicsMaterial2D* m = sharedMaterial_.get();
    return m ? m->bounciness() : 0.0f;
}

void Collider2D::ApplyMaterial() {
    const PhysicsMaterial2D* m = sharedMaterial_.get();
    // Shifted by one so that 0 can stand for no material: a material at version 0 is stored as 1.
    const std::uint32_t version = m ? m->version() + 1 : 0;
    // Without a material this never returns early, so clearing the material still writes the
    // defaults to the fixtures.
    if (version == materialVersion_ && m) return;
    materialVersion_ = version;
    for (b2Fixture* f : fixtures_) {
        f->SetFriction(friction());
        f->SetRestitution(bounciness());
    }
    // New contacts mix the new values; touching ones keep theirs.
    for (b2Fixture* f : fixtures_)
        for (b2ContactEdge* e = f->GetBody()->GetContactList(); e; e = e->next) {
            b2Contact* c = e->contact;
            // The contact list belongs to the whole body, so contacts of its other fixtures are
            // passed over.
            if (c->GetFixtureA() != f && c->GetFixtureB() != f) continue;
            c->ResetFriction();
            c->ResetRestitution();
        }
}

Rigidbody2D* Collider2D::attachedRigidbody() const {
    // The attachment is only found during a rebuild, so a pending one must run before the handle
    // is read.
    if (Physics2DModule* m = ModuleOrNull(); m && dirty_ && index_ >= 0) m->Sync(SyncMode2D::Structure);
    return attached_.get();
}

Bounds Collider2D::bounds() const {
    if (Physics2DModule* m = ModuleOrNull(); m && dirty_ && index_ >= 0) m->Sync(SyncMode2D::Structure);
    const float z = transform()->position().z;
    if (fixtures_.empty()) {
        const Vector3 p = transform()->position();
        // Reached when the collider is not in the world, or when the sink refused its shapes as
        // too small or flat.
        return Bounds(p, Vector3::zero());
    }
    b2AABB box = fixtures_[0]->GetAABB(0);
    for (b2Fixture* f : fixtures_)
        for (int i = 0; i < f->GetShape()->GetChildCount(); ++i) box.Combine(f->GetAABB(i));
    Bounds b;
    b.SetMinMax(Vector3(box.lowerBound.x, box.lowerBound.y, z), Vector3(box.upperBound.x, box.upperBound.y, z));
    return b;
}

int Collider2D::shapeCount() const {
    if (Physics2DModule* m = ModuleOrNull(); m && dirty_ && index_ >= 0) m->Sync(SyncMode2D::Structure);
    // Can be 0 for an enabled collider whose shapes were all refused.
    return static_cast<int>(fixtures_.size());
}

bool Collider2D::OverlapPoint(Vector2 point) const {
    if (Physics2DModule* m = ModuleOrNull(); m && dirty_ && index_ >= 0) m->Sync(SyncMode2D::Structure);
    // Box2D edge shapes contain no point, so an EdgeCollider2D answers false everywhere.
    for (b2Fixture* f : fixtures_)
        if (f->TestPoint(ToB2(point))) return true;
    return false;
}

void Collider2D::OnEnable() { Physics2DModule::Get().AddCollider(this); }
void Collider2D::OnDisable() { Physics2DModule::Get().RemoveCollider(this); }

void Collider2D::DestroyFixtures() {
    if (fixtures_.empty()) return;
    b2Body* body = fixtures_[0]->GetBody();
    // The list is emptied before any fixture goes, because DestroyFixture can fire end-contact
    // callbacks, which must not find dying fixtures here.
    auto fixtures = std::move(fixtures_);
    fixtures_.clear();
    for (b2Fixture* f : fixtures) body->DestroyFixture(f);
    // attached_ still names the old body at this point, so Rebuild must call this before it
    // attaches to another one.
    if (Rigidbody2D* rb = attached_.get()) rb->massDirty_ = true;
}

// Builds from scratch each time. The old fixtures go first, even if the collider has left the
// world and gets no new ones.
void Collider2D::Rebuild(Physics2DModule& module) {
    DestroyFixtures();
    dirty_ = false;
    if (index_ < 0) return;
    Rigidbody2D* rb = nullptr;
    // The search starts at the collider's own object and climbs. A Rigidbody2D without a live
    // Box2D body is passed over, so a parent further up can still be chosen.
    for (Transform* t = transform(); t; t = t->parent())
        if (auto* r = t->gameObject()->GetComponent<Rigidbody2D>(); r && r->body()) {
            rb = r;
            break;
        }
    attached_ = rb;
    onBodyObject_ = rb && rb->gameObject() == gameObject();
    const Transform& t = *transform();
    const Frame frame = FrameOf(t, rb);
    builtScale_ = t.lossyScale();
    builtPosition_ = frame.position;
    builtRotation_ = frame.rotation;

    b2FixtureDef def;
    def.density = density_;
    def.friction = friction();
    def.restitution = bounciness();
    def.isSensor = isTrigger_;
    // Leads from a fixture back to its collider.
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    const PhysicsMaterial2D* m = sharedMaterial_.get();
    // The definition already carries these material values, so ApplyMaterial has nothing to do
    // until the version moves.
    materialVersion_ = m ? m->version() + 1 : 0;
    FixtureSink sink(rb ? rb->body() : module.staticBody(), frame.xf, builtScale_, def, fixtures_);
    BuildShapes(sink);
    // Needed besides the flag set in DestroyFixtures, which covers the previous body and does
    // nothing on a first build.
    if (rb) rb->massDirty_ = true;
}

bool Collider2D::PoseChanged() const {
    const Transform& t = *gameObject()->transform();
    // Without a parent the local scale is the lossy scale, which spares the lookup.
    if (!SamePosition(t.parent() ? t.lossyScale() : t.localScale(), builtScale_)) return true;
    if (onBodyObject_) return false;  // the shapes move with the body
    Rigidbody2D* rb = attached_.get();
    const Frame frame = FrameOf(t, rb);
    // The relative pose is recomputed from two world poses, so it wavers slightly as the body
    // moves. The squared limit 1e-12 allows a drift of 1e-6 units; an exact test would rebuild
    // fixtures for nothing.
    if (rb) {
        // Rounding of the relative pose is not a move.
        return (Vector3(frame.position) - builtPosition_).sqrMagnitude() > 1e-12f ||
               std::fabs(AngleAboutZ(frame.rotation) - AngleAboutZ(builtRotation_)) > 1e-6f;
    }
    return !SamePosition(frame.position, builtPosition_) || !SameRotation(frame.rotation, builtRotation_);
}

// ---- shapes -----------------------------------------------------------------

void BoxCollider2D::set_size(Vector2 v) {
    // A negative side becomes 0: (2, -1) is stored as (2, 0), a flat box that the sink refuses,
    // leaving no fixture.
    size_ = {NonNegative(v.x), NonNegative(v.y)};
    MarkDirty();
}
void BoxCollider2D::set_edgeRadius(float v) {
    edgeRadius_ = NonNegative(v);
    MarkDirty();
}
void BoxCollider2D::BuildShapes(ShapeSink2D& sink) const {
    // Size (2, 1) with offset (1, 0) gives corners from (0, -0.5) to (2, 0.5).
    const Vector2 h = size_ * 0.5f, o = offset();
    const Vector2 corners[4] = {{o.x - h.x, o.y - h.y}, {o.x + h.x, o.y - h.y}, {o.x + h.x, o.y + h.y},
                                {o.x - h.x, o.y + h.y}};
    sink.Polygon(corners, 4, edgeRadius_);
}

void CircleCollider2D::set_radius(float v) {
    radius_ = NonNegative(v);
    MarkDirty();
}
void CircleCollider2D::BuildShapes(ShapeSink2D& sink) const { sink.Circle(offset(), radius_); }

void CapsuleCollider2D::set_size(Vector2 v) {
    size_ = {NonNegative(v.x), NonNegative(v.y)};
    MarkDirty();
}
void CapsuleCollider2D::set_direction(CapsuleDirection2D d) {
    // A value outside the enum falls back to Vertical.
    direction_ = d == CapsuleDirection2D::Horizontal ? d : CapsuleDirection2D::Vertical;
    MarkDirty();
}
void CapsuleCollider2D::BuildShapes(ShapeSink2D& sink) const {
    const bool vertical = direction_ == CapsuleDirection2D::Vertical;
    const float across = vertical ? size_.x : size_.y;
    const float along = vertical ? size_.y : size_.x;
    // A vertical size of (0.5, 1) gives r = 0.25 and half = 0.25: circles at 0.25 above and below
    // the centre, joined by a 0.5 by 0.5 box, 1 tall in all.
    const float r = across * 0.5f;
    const float half = std::max(along * 0.5f - r, 0.0f);
    const Vector2 axis = vertical ? Vector2(0, 1) : Vector2(1, 0);
    const Vector2 o = offset();
    // The width wins over a shorter height: a vertical (2, 1) becomes a circle of radius 1, which
    // is 2 tall.
    if (half <= 0.0f) {
        sink.Circle(o, r);
        return;
    }
    sink.Circle(o + axis * half, r);
    sink.Circle(o - axis * half, r);
    const Vector2 side = vertical ? Vector2(r, 0) : Vector2(0, r);
    const Vector2 a = axis * half;
    const Vector2 box[4] = {o - a - side, o - a + side, o + a + side, o + a - side};
    sink.Polygon(box, 4);
}

// Starts as a unit square and cuts it at once, so pieces_ matches paths_ from the beginning.
PolygonCollider2D::PolygonCollider2D() {
    paths_ = {{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}}};
    Decompose();
}

void PolygonCollider2D::set_pathCount(int count) {
    if (count < 0) throw ArgumentError("PolygonCollider2D.pathCount cannot be negative");
    // Growing adds empty paths to be filled by SetPath; shrinking drops the last ones.
    paths_.resize(static_cast<std::size_t>(count));
    Decompose();
}

std::vector<Vector2> PolygonCollider2D::GetPath(int index) const {
    if (index < 0 || index >= pathCount())
        throw ArgumentError("PolygonCollider2D.GetPath: index " + std::to_string(index) + " is outside 0.." +
                            std::to_string(pathCount() - 1));
    return paths_[static_cast<std::size_t>(index)];
}

void PolygonCollider2D::SetPath(int index, const std::vector<Vector2>& points) {
    if (index < 0 || index > pathCount())
        throw ArgumentError("PolygonCollider2D.SetPath: index " + std::to_string(index) + " is outside 0.." +
                            std::to_string(pathCount()));
    if (index == pathCount()) paths_.emplace_back();
    paths_[static_cast<std::size_t>(index)] = points;
    Decompose();
}

void PolygonCollider2D::set_points(const std::vector<Vector2>& points) {
    // Replaces only the first path; the others stay.
    if (paths_.empty()) paths_.emplace_back();
    paths_[0] = points;
    Decompose();
}

int PolygonCollider2D::GetTotalPointCount() const {
    int n = 0;
    for (const auto& p : paths_) n += static_cast<int>(p.size());
    return n;
}

void PolygonCollider2D::set_paths(std::vector<std::vector<Vector2>> paths) {
    paths_ = std::move(paths);
    Decompose();
}

// Must follow every change of paths_, as BuildShapes reads only pieces_. Keeping the pieces means
// a move or a new scale rebuilds fixtures without cutting the outlines again.
void PolygonCollider2D::Decompose() {
    pieces_.clear();
    for (const auto& path : paths_)
        for (auto& piece : DecomposeConvex(path, b2_maxPolygonVertices)) pieces_.push_back(std::move(piece));
    MarkDirty();
}

void PolygonCollider2D::BuildShapes(ShapeSink2D& sink) const {
    const Vector2 o = offset();
    Vector2 v[b2_maxPolygonVertices];
    for (const auto& piece : pieces_) {
        const int n = static_cast<int>(piece.size());
        // Pieces are stored without the offset, so set_offset needs no new cut. The array is large
        // enough because Decompose asks for pieces within the same vertex limit.
        for (int i = 0; i < n; ++i) v[i] = piece[static_cast<std::size_t>(i)] + o;
        sink.Polygon(v, n);
    }
}

EdgeCollider2D::EdgeCollider2D() { points_ = {{-0.5f, 0.0f}, {0.5f, 0.0f}}; }

void EdgeCollider2D::set_points(std::vector<Vector2> points) {
    // Points with a NaN or infinite coordinate are left out and their neighbours joined: A, NaN, C
    // becomes one edge from A to C.
    points_.clear();
    for (Vector2 p : points)
        if (std::isfinite(p.x) && std::isfinite(p.y)) points_.push_back(p);
    MarkDirty();
}
void EdgeCollider2D::set_edgeRadius(float v) {
    edgeRadius_ = NonNegative(v);
    MarkDirty();
}
void EdgeCollider2D::BuildShapes(ShapeSink2D& sink) const {
    const Vector2 o = offset();
    // Written as i + 1 < size because size() - 1 would wrap around on an empty list. Three points
    // give two separate edges, and a single point gives none.
    for (std::size_t i = 0; i + 1 < points_.size(); ++i) sink.Edge(points_[i] + o, points_[i + 1] + o, edgeRadius_);
}

}  // namespace engine
