/*
 * Answers ray, line, point, circle, area and depth-ray questions against a Box2D world, and passes
 * settings, ignore rules and stepping to the 2D module. A query syncs the world through World,
 * builds a Filter from the layer mask, depth limits and trigger setting, takes candidate fixtures
 * from the broad phase and then tests their exact shapes. One collider may own several fixtures,
 * so lists are reduced to one entry per collider. Overlap lists are sorted by z and ray lists by
 * position along the ray, with the instance ID deciding ties.
 */
#include "engine/physics/Physics2D.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2DModule.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/physics/detail/Box2DUtil.h"

namespace engine {

using namespace physics2d;

// ---- records ----------------------------------------------------------------

Rigidbody2D* RaycastHit2D::rigidbody() const {
    // Null when the record has no collider, which is also how a missed Raycast looks.
    Collider2D* c = collider.get();
    return c ? c->attachedRigidbody() : nullptr;
}

Transform* RaycastHit2D::transform() const {
    Collider2D* c = collider.get();
    return c ? c->transform() : nullptr;
}

GameObject* Collision2D::gameObject() const {
    Collider2D* c = collider_.get();
    return c ? c->gameObject() : nullptr;
}

Transform* Collision2D::transform() const {
    Collider2D* c = collider_.get();
    return c ? c->transform() : nullptr;
}

ContactPoint2D Collision2D::GetContact(int index) const {
    if (index < 0 || index >= contactCount())
        throw ArgumentError("Collision2D.GetContact: index " + std::to_string(index) + " is outside 0.." +
                            std::to_string(contactCount() - 1));
    return contacts_[static_cast<std::size_t>(index)];
}

// ---- settings ---------------------------------------------------------------

namespace {

// Longer and endless rays are cut to this, since an infinite end point would give Box2D no usable
// segment. Fractions are then relative to the cut length.
constexpr float kMaxDistance = 100000.0f;

// Queries take the world from here, so that a sync has run before fixtures are read. It asks for
// the Structure mode, while SyncTransforms asks for Teleport.
Physics2DModule& World() {
    Physics2DModule& m = Physics2DModule::Get();
    m.Sync(SyncMode2D::Structure);
    return m;
}

// Layers are bit positions in a 32-bit mask. The caller's name goes into the message so that a
// script can tell which call was wrong.
void CheckLayer(int layer, const char* what) {
    if (layer < 0 || layer > 31)
        throw ArgumentError(std::string(what) + ": layer " + std::to_string(layer) + " is outside 0..31");
}

// Which colliders a query keeps.
struct Filter {
    int layerMask;
    float minDepth, maxDepth;
    bool triggers;

    // The collider is filled in before the layer and depth checks, so callers may use it only when
    // the answer is true. The depth range includes both ends.
    bool Accept(const b2Fixture* f, Collider2D*& collider) const {
        if (!triggers && f->IsSensor()) return false;
        collider = ColliderOf(f);
        if (!collider) return false;
        // The & 31 keeps the shift within the width of the mask, as a wider shift is undefined.
        if (((layerMask >> (collider->gameObject()->layer() & 31)) & 1) == 0) return false;
        // Without depth limits the transform need not be read.
        if (minDepth == -kPhysics2DInfinity && maxDepth == kPhysics2DInfinity) return true;
        const float z = collider->transform()->position().z;
        return z >= minDepth && z <= maxDepth;
    }
};

Filter MakeFilter(const Physics2DModule& m, int layerMask, float minDepth, float maxDepth) {
    // A NaN limit would fail its comparison and refuse every collider, so it counts as no limit.
    if (std::isnan(minDepth)) minDepth = -kPhysics2DInfinity;
    if (std::isnan(maxDepth)) maxDepth = kPhysics2DInfinity;
    return Filter{layerMask, minDepth, maxDepth, m.queriesHitTriggers};
}

class AabbQuery final : public b2QueryCallback {
public:
    // Fixtures are gathered first and tested later. One with several children, such as a chain,
    // has a box per child and can appear here more than once.
    std::vector<b2Fixture*> fixtures;
    bool ReportFixture(b2Fixture* f) override {
        fixtures.push_back(f);
        return true;
    }
};

// Takes opposite corners in either order: (3, 1) and (1, 5) give the box from (1, 1) to (3, 5).
// The same point twice gives a box of no size, which the point queries use.
b2AABB BoxAround(b2Vec2 a, b2Vec2 b) {
    b2AABB box;
    box.lowerBound = b2Min(a, b);
    box.upperBound = b2Max(a, b);
    return box;
}

// Colliders keeping the fixtures that pass `test`, each once, by z then
// creation.
template <typename Test>
std::vector<Collider2D*> Overlap(Physics2DModule& m, const b2AABB& box, const Filter& filter, Test test) {
    AabbQuery q;
    // The tree stores boxes slightly larger than the shapes, so this yields candidates only; the
    // test below looks at the shape itself.
    m.world().QueryAABB(&q, box);
    std::vector<std::pair<float, Collider2D*>> found;
    for (b2Fixture* f : q.fixtures) {
        Collider2D* c = nullptr;
        if (!filter.Accept(f, c) || !test(f)) continue;
        // Checked after the tests, so that one fixture missing the shape does not rule out the
        // collider's other fixtures.
        if (std::any_of(found.begin(), found.end(), [c](const auto& e) { return e.second == c; })) continue;
        found.emplace_back(c->transform()->position().z, c);
    }
    // Sorting the pairs directly would order equal depths by memory address; instance IDs give an
    // order that can be repeated.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return a.second->GetInstanceID() < b.second->GetInstanceID();
    });
    std::vector<Collider2D*> out;
    out.reserve(found.size());
    for (const auto& e : found) out.push_back(e.second);
    return out;
}

// The query shape is already in world coordinates, hence its identity transform; the fixture's
// shape is placed by its body. All children are tried because a chain holds each of its edges as a
// separate child.
bool OverlapsShape(const b2Fixture* f, const b2Shape& shape) {
    const b2Shape* other = f->GetShape();
    for (int i = 0; i < other->GetChildCount(); ++i)
        if (b2TestOverlap(&shape, 0, other, i, b2Transform(b2Vec2_zero, b2Rot(0.0f)), f->GetBody()->GetTransform()))
            return true;
    return false;
}

// One walk of the broad phase's tree along the ray: each fixture whose box
// the ray crosses is tested for holding the origin (a ray starting inside
// hits at once), then cast against.
class TreeRay {
public:
    // The tree and the filter are held by reference and must outlive the walk. The reversed
    // direction serves as the normal when the ray starts inside a shape, where no surface is met.
    TreeRay(const b2BroadPhase& tree, const Filter& filter, b2Vec2 origin, b2Vec2 dir, bool startInside, bool all)
        : tree_(tree), filter_(filter), origin_(origin), against_(-dir), startInside_(startInside), all_(all) {}
    struct Hit {
        Collider2D* collider;
        b2Vec2 point, normal;
        float fraction;
    };
    // A fraction of 2 lies beyond a real hit, so the first hit replaces it and the tie test in
    // Record does not reach the null collider.
    Hit nearest{nullptr, {}, {}, 2.0f};
    std::vector<Hit> hits;

    // Box2D takes the return value as the new length of the ray: input.maxFraction leaves it
    // alone, a smaller value clips it, and 0 ends the walk.
    float RayCastCallback(const b2RayCastInput& input, int32 proxyId) {
        const auto* proxy = static_cast<const b2FixtureProxy*>(tree_.GetUserData(proxyId));
        b2Fixture* f = proxy->fixture;
        // The shape first: most boxes the ray crosses it misses, and the
        // shape is at hand where the collider's object is not.
        Collider2D* c = nullptr;
        const b2AABB& box = proxy->aabb;
        // A cheap comparison that spares most fixtures the exact point test. It is false when
        // starting inside does not count, and the shape is then only cast against.
        const bool holdsOrigin = startInside_ && origin_.x >= box.lowerBound.x && origin_.x <= box.upperBound.x &&
                                 origin_.y >= box.lowerBound.y && origin_.y <= box.upperBound.y;
        if (holdsOrigin && f->TestPoint(origin_)) {
            if (!filter_.Accept(f, c)) return input.maxFraction;
            return Record({c, origin_, against_, 0.0f}, input.maxFraction);
        }
        b2RayCastOutput out;
        if (!f->RayCast(&out, input, proxy->childIndex)) return input.maxFraction;
        if (!filter_.Accept(f, c)) return input.maxFraction;
        // The fraction counts along the full segment, even after clipping: 0.25 of the way from
        // (0, 0) to (8, 0) is (2, 0).
        const b2Vec2 point = (1.0f - out.fraction) * input.p1 + out.fraction * input.p2;
        return Record({c, point, out.normal, out.fraction}, input.maxFraction);
    }

private:
    float Record(const Hit& h, float maxFraction) {
        if (!all_) {
            // Keep the nearest; clipping the ray to it finds only nearer ones.
            if (h.fraction < nearest.fraction ||
                (h.fraction == nearest.fraction && h.collider->GetInstanceID() < nearest.collider->GetInstanceID()))
                nearest = h;
            return h.fraction;
        }
        // The ray keeps its length here, so colliders behind this one are still found.
        for (Hit& e : hits)
            if (e.collider == h.collider) {
                if (h.fraction < e.fraction) e = h;
                return maxFraction;
            }
        hits.push_back(h);
        return maxFraction;
    }

    const b2BroadPhase& tree_;
    const Filter& filter_;
    b2Vec2 origin_, against_;
    bool startInside_, all_;
};

// The distance must be the length that was walked, after the cut to kMaxDistance: a fraction of
// 0.25 over 8 gives 2, while an endless length would give infinity.
RaycastHit2D ToHit(const TreeRay::Hit& h, float distance) {
    RaycastHit2D r;
    r.point = ToVector2(h.point);
    r.normal = ToVector2(h.normal);
    r.fraction = h.fraction;
    r.distance = h.fraction * distance;
    r.collider = h.collider;
    return r;
}

// Casts the ray; `all` keeps every collider's nearest hit, else only the
// nearest of all lands in `nearest`.
bool Cast(Vector2 origin, Vector2 direction, float distance, int layerMask, float minDepth, float maxDepth, bool all,
          RaycastHit2D& nearest, std::vector<RaycastHit2D>* out) {
    // The two outputs exclude each other: nearest is written only when all is off and something is
    // hit, and out is used only when all is on and must not be null then.
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y)) return false;
    const float length = direction.magnitude();
    // A direction too short to normalize gives no hit, and neither does a negative distance. The
    // comparisons are negated so that NaN fails them as well.
    if (!(length > 1e-12f) || !std::isfinite(length) || !(distance >= 0.0f)) return false;
    const Vector2 dir = direction / length;
    distance = std::min(distance, kMaxDistance);
    Physics2DModule& m = World();
    const Filter filter = MakeFilter(m, layerMask, minDepth, maxDepth);
    // b2World's own ray cast reports finished hits only. Walking the tree directly shows TreeRay
    // each box, so the test for a start inside shares the same walk. The tree is taken after World
    // has synced it.
    const b2BroadPhase& tree = m.world().GetContactManager().m_broadPhase;
    TreeRay ray(tree, filter, ToB2(origin), ToB2(dir), m.queriesStartInColliders, all);
    if (distance > 0.0f) {
        b2RayCastInput input;
        input.p1 = ToB2(origin);
        input.p2 = ToB2(origin + dir * distance);
        input.maxFraction = 1.0f;
        tree.RayCast(&ray, input);
    } else if (m.queriesStartInColliders) {
        // No length to walk: only what holds the origin.
        AabbQuery q;
        // Box2D's ray walk needs two different end points, so a distance of 0 is answered by a
        // point query instead.
        const b2Vec2 p = ToB2(origin);
        m.world().QueryAABB(&q, BoxAround(p, p));
        for (b2Fixture* f : q.fixtures) {
            Collider2D* c = nullptr;
            if (!filter.Accept(f, c) || !f->TestPoint(p)) continue;
            const TreeRay::Hit h{c, p, ToB2(-dir), 0.0f};
            if (!all) {
                // These hits share the fraction 0, so the lowest instance ID decides.
                if (!ray.nearest.collider || c->GetInstanceID() < ray.nearest.collider->GetInstanceID()) ray.nearest = h;
            } else if (std::none_of(ray.hits.begin(), ray.hits.end(), [c](const auto& e) { return e.collider == c; })) {
                ray.hits.push_back(h);
            }
        }
    }
    if (!all) {
        if (!ray.nearest.collider) return false;
        nearest = ToHit(ray.nearest, distance);
        return true;
    }
    // The tree gives hits in its own order; nearest first is made here.
    std::sort(ray.hits.begin(), ray.hits.end(), [](const auto& a, const auto& b) {
        if (a.fraction != b.fraction) return a.fraction < b.fraction;
        return a.collider->GetInstanceID() < b.collider->GetInstanceID();
    });
    out->reserve(ray.hits.size());
    for (const auto& h : ray.hits) out->push_back(ToHit(h, distance));
    return !out->empty();
}

}  // namespace

Vector2 Physics2D::gravity() { return ToVector2(Physics2DModule::Get().world().GetGravity()); }
void Physics2D::set_gravity(Vector2 g) {
    // The old gravity stays, since a non-finite value would spread from the velocities into the
    // positions of the bodies.
    if (!std::isfinite(g.x) || !std::isfinite(g.y)) return;
    b2World& w = Physics2DModule::Get().world();
    w.SetGravity(ToB2(g));
    // Sleeping bodies would not notice.
    for (b2Body* b = w.GetBodyList(); b; b = b->GetNext())
        if (b->GetType() == b2_dynamicBody) b->SetAwake(true);
}
bool Physics2D::queriesHitTriggers() { return Physics2DModule::Get().queriesHitTriggers; }
void Physics2D::set_queriesHitTriggers(bool v) { Physics2DModule::Get().queriesHitTriggers = v; }
bool Physics2D::queriesStartInColliders() { return Physics2DModule::Get().queriesStartInColliders; }
void Physics2D::set_queriesStartInColliders(bool v) { Physics2DModule::Get().queriesStartInColliders = v; }
bool Physics2D::autoSimulation() { return Physics2DModule::Get().autoSimulation; }
void Physics2D::set_autoSimulation(bool v) { Physics2DModule::Get().autoSimulation = v; }

// ---- queries ----------------------------------------------------------------

RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int layerMask, float minDepth,
                                float maxDepth) {
    // Cast leaves the record untouched on a miss, so the caller gets a hit without a collider.
    RaycastHit2D hit;
    Cast(origin, direction, distance, layerMask, minDepth, maxDepth, false, hit, nullptr);
    return hit;
}

std::vector<RaycastHit2D> Physics2D::RaycastAll(Vector2 origin, Vector2 direction, float distance, int layerMask,
                                                float minDepth, float maxDepth) {
    RaycastHit2D unused;
    std::vector<RaycastHit2D> hits;
    Cast(origin, direction, distance, layerMask, minDepth, maxDepth, true, unused, &hits);
    return hits;
}

RaycastHit2D Physics2D::Linecast(Vector2 start, Vector2 end, int layerMask, float minDepth, float maxDepth) {
    // Cast normalizes the direction, so the plain difference will do: from (1, 1) to (4, 5) the
    // distance is 5. Equal points leave no direction and so no hit.
    return Raycast(start, end - start, (end - start).magnitude(), layerMask, minDepth, maxDepth);
}

std::vector<Collider2D*> Physics2D::OverlapPointAll(Vector2 point, int layerMask, float minDepth, float maxDepth) {
    Physics2DModule& m = World();
    const b2Vec2 p = ToB2(point);
    // Edges and chains enclose no area, so Box2D's TestPoint is false for them and a point query
    // does not find them.
    return Overlap(m, BoxAround(p, p), MakeFilter(m, layerMask, minDepth, maxDepth),
                   [p](const b2Fixture* f) { return f->TestPoint(p); });
}

Collider2D* Physics2D::OverlapPoint(Vector2 point, int layerMask, float minDepth, float maxDepth) {
    auto all = OverlapPointAll(point, layerMask, minDepth, maxDepth);
    // The list is sorted, so its front is the collider with the lowest z and, among equals, the
    // lowest instance ID.
    return all.empty() ? nullptr : all.front();
}

std::vector<Collider2D*> Physics2D::OverlapCircleAll(Vector2 center, float radius, int layerMask, float minDepth,
                                                     float maxDepth) {
    // A radius of 0 is accepted; negative, infinite and NaN ones find nothing.
    if (!(radius >= 0.0f) || !std::isfinite(radius)) return {};
    Physics2DModule& m = World();
    b2CircleShape circle;
    circle.m_p = ToB2(center);
    circle.m_radius = radius;
    const b2Vec2 r(radius, radius);
    // The square around the circle picks the candidates, and OverlapsShape drops those that reach
    // only its corners.
    return Overlap(m, BoxAround(circle.m_p - r, circle.m_p + r), MakeFilter(m, layerMask, minDepth, maxDepth),
                   [&circle](const b2Fixture* f) { return OverlapsShape(f, circle); });
}

Collider2D* Physics2D::OverlapCircle(Vector2 center, float radius, int layerMask, float minDepth, float maxDepth) {
    auto all = OverlapCircleAll(center, radius, layerMask, minDepth, maxDepth);
    return all.empty() ? nullptr : all.front();
}

std::vector<Collider2D*> Physics2D::OverlapAreaAll(Vector2 a, Vector2 b, int layerMask, float minDepth,
                                                   float maxDepth) {
    Physics2DModule& m = World();
    const b2AABB box = BoxAround(ToB2(a), ToB2(b));
    const b2Vec2 half = 0.5f * (box.upperBound - box.lowerBound);
    const Filter filter = MakeFilter(m, layerMask, minDepth, maxDepth);
    // An area without width or height cannot form a polygon, so it finds nothing.
    if (half.x <= 0.0f || half.y <= 0.0f) return {};
    b2PolygonShape shape;
    // Corners (1, 1) and (3, 5) give half sizes (1, 2) around the centre (2, 3).
    shape.SetAsBox(half.x, half.y, box.GetCenter(), 0.0f);
    // Box2D gives polygons a thin skin. Clearing it after the shape is built keeps the area from
    // reaching past its corners.
    shape.m_radius = 0.0f;
    return Overlap(m, box, filter, [&shape](const b2Fixture* f) { return OverlapsShape(f, shape); });
}

Collider2D* Physics2D::OverlapArea(Vector2 a, Vector2 b, int layerMask, float minDepth, float maxDepth) {
    auto all = OverlapAreaAll(a, b, layerMask, minDepth, maxDepth);
    return all.empty() ? nullptr : all.front();
}

std::vector<RaycastHit2D> Physics2D::GetRayIntersectionAll(const Ray& ray, float distance, int layerMask) {
    std::vector<RaycastHit2D> out;
    const Vector3 o = ray.origin();
    const Vector3 d = ray.direction();
    if (!(std::fabs(d.z) > 1e-6f) || !(distance >= 0.0f)) return out;  // along the plane: no z to meet
    distance = std::min(distance, kMaxDistance);
    Physics2DModule& m = World();
    // No depth limits are set, because the ray itself decides which depths it reaches.
    const Filter filter = MakeFilter(m, layerMask, -kPhysics2DInfinity, kPhysics2DInfinity);
    const Vector3 end = o + d * distance;
    AabbQuery q;
    // Projected onto the plane, the ray runs between these two corners, so their box holds each
    // point it could hit within the distance.
    m.world().QueryAABB(&q, BoxAround(b2Vec2(o.x, o.y), b2Vec2(end.x, end.y)));
    for (b2Fixture* f : q.fixtures) {
        Collider2D* c = nullptr;
        if (!filter.Accept(f, c)) continue;
        // A collider counts as a flat figure at its own z. From z -10 with a direction z of 0.5,
        // one at z 0 is met at t = 20. The check of d.z above keeps this division from blowing up.
        const float t = (c->transform()->position().z - o.z) / d.z;
        // A negative t lies behind the origin.
        if (t < 0.0f || t > distance) continue;
        const Vector3 p = o + d * t;
        if (!f->TestPoint(b2Vec2(p.x, p.y))) continue;
        RaycastHit2D hit;
        hit.point = {p.x, p.y};
        hit.distance = t;
        // With a distance of 0 only t = 0 gets this far, and 0 / 0 would be NaN.
        hit.fraction = distance > 0.0f ? t / distance : 0.0f;
        hit.collider = c;
        auto it = std::find_if(out.begin(), out.end(), [c](const auto& h) { return h.collider.get() == c; });
        if (it == out.end()) out.push_back(hit);
        else if (t < it->distance) *it = hit;
    }
    // Order follows the ray, not z: a ray pointing toward negative z lists the highest collider
    // first.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.collider.get()->GetInstanceID() < b.collider.get()->GetInstanceID();
    });
    return out;
}

// ---- filters and stepping ---------------------------------------------------

void Physics2D::IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore) {
    // Changing a pair needs both colliders and throws otherwise, while asking about a pair with a
    // null answers false.
    if (!a || !b) throw ArgumentError("Physics2D.IgnoreCollision: both colliders are needed");
    Physics2DModule::Get().SetIgnoredPair(a, b, ignore);
}

bool Physics2D::GetIgnoreCollision(Collider2D* a, Collider2D* b) {
    if (!a || !b) return false;
    return Physics2DModule::Get().IgnoredPair(a, b);
}

void Physics2D::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
    // Both layers are checked before the module is called, so a bad one leaves the rules
    // unchanged.
    CheckLayer(layer1, "Physics2D.IgnoreLayerCollision");
    CheckLayer(layer2, "Physics2D.IgnoreLayerCollision");
    Physics2DModule::Get().SetIgnoredLayers(layer1, layer2, ignore);
}

bool Physics2D::GetIgnoreLayerCollision(int layer1, int layer2) {
    CheckLayer(layer1, "Physics2D.GetIgnoreLayerCollision");
    CheckLayer(layer2, "Physics2D.GetIgnoreLayerCollision");
    return Physics2DModule::Get().IgnoredLayers(layer1, layer2);
}

void Physics2D::Simulate(float step) {
    // A step that is zero, negative, NaN or infinite does nothing and raises no error.
    if (!(step > 0.0f) || !std::isfinite(step)) return;
    Physics2DModule::Get().Step(step);
}

void Physics2D::SyncTransforms() { Physics2DModule::Get().Sync(SyncMode2D::Teleport); }

}  // namespace engine
