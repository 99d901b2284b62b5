// Rays, sweeps and overlaps against real colliders: which colliders, in
// which order, with layer masks and trigger handling; mesh hits' texture
// coordinates; nearest points of shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "PhysicsTestSupport.h"
#include "engine/core/Asset.h"
#include "engine/math/Quaternion.h"
#include "engine/render/Mesh.h"

namespace engine::physicstest {
namespace {

using Names = std::vector<std::string>;

// Reduces query results to object names and compares them, order included, with tables of expected
// names. The Queries fixture sets up a row of four colliders along +z that its tests share, while
// the mesh and nearest-point tests build their own scenes. No test here steps a frame between
// building and asking, so the queries have to see colliders as soon as they are made, moved,
// scaled or disabled.
Names NamesOf(const std::vector<RaycastHit>& hits) {
    Names out;
    for (const RaycastHit& h : hits) out.push_back(h.collider->gameObject()->name());
    return out;
}
// Keeps the order the overlap query gave, so the expected lists below depend on that order too.
Names NamesOf(const std::vector<Collider*>& colliders) {
    Names out;
    for (const Collider* c : colliders) out.push_back(c->gameObject()->name());
    return out;
}

// Along +z from the origin: a box, a trigger, a box on layer 8 and a body.
class Queries : public PhysicsTest {
protected:
    // Along z the row covers 1.5 to 2.5 (Near), 3.5 to 4.5 (Trigger), 5.5 to 6.5 (Layer8) and 7.5
    // to 8.5 (Body). The distances and gaps in the tests rest on these numbers.
    void SetUp() override {
        PhysicsTest::SetUp();
        Box("Near", {0, 0, 2});
        Box("Trigger", {0, 0, 4})->GetComponent<Collider>()->set_isTrigger(true);
        Box("Layer8", {0, 0, 6})->set_layer(8);
        Rigidbody* rb = Sphere("Body", {0, 0, 8})->AddComponent<Rigidbody>();
        rb->set_isKinematic(true);
    }
    const Ray ray{{0, 0, 0}, {0, 0, 1}};
};

TEST_F(Queries, RaysFindTheRightCollidersInOrder) {
    using Q = QueryTriggerInteraction;
    // globalTriggers matters only where triggers is UseGlobal; Ignore and Collide decide for
    // themselves.
    struct Case {
        const char* name;
        float maxDistance;
        int mask;
        Q triggers;
        bool globalTriggers;
        Names hits;
    };
    const int all = Physics::kAllLayers;
    // The short ray of 3 reaches Near's face at 1.5 but not Trigger's at 3.5; the ray of 1 ends
    // before Near.
    const Case cases[] = {
        {"everything", Physics::kInfinity, all, Q::UseGlobal, true, {"Near", "Trigger", "Layer8", "Body"}},
        {"layer 8 only", Physics::kInfinity, 1 << 8, Q::UseGlobal, true, {"Layer8"}},
        {"all but layer 8", Physics::kInfinity, ~(1 << 8), Q::UseGlobal, true, {"Near", "Trigger", "Body"}},
        {"triggers ignored", Physics::kInfinity, all, Q::Ignore, true, {"Near", "Layer8", "Body"}},
        {"global says no triggers", Physics::kInfinity, all, Q::UseGlobal, false, {"Near", "Layer8", "Body"}},
        {"collide overrides the global", Physics::kInfinity, all, Q::Collide, false,
         {"Near", "Trigger", "Layer8", "Body"}},
        {"short ray", 3.0f, all, Q::UseGlobal, true, {"Near"}},
        {"too short", 1.0f, all, Q::UseGlobal, true, {}},
        {"nothing but layer 9", Physics::kInfinity, 1 << 9, Q::UseGlobal, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The setting is global, so each case sets it; otherwise one case's value would leak into
        // the next.
        Physics::set_queriesHitTriggers(c.globalTriggers);
        EXPECT_EQ(NamesOf(Physics::RaycastAll(ray, c.maxDistance, c.mask, c.triggers)), c.hits);
        RaycastHit hit;
        // The three forms must agree: the single hit is the first of the full list, and the
        // overload without a hit gives the same answer.
        const bool any = Physics::Raycast(ray, hit, c.maxDistance, c.mask, c.triggers);
        // Fatal on a mismatch, so front() below is never called on an empty list.
        ASSERT_EQ(any, !c.hits.empty());
        EXPECT_EQ(Physics::Raycast(ray, c.maxDistance, c.mask, c.triggers), any);
        if (any) {
            EXPECT_EQ(hit.collider->gameObject()->name(), c.hits.front());
        }
    }
}

TEST_F(Queries, AHitTellsWhereAndWhat) {
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0.2f, 0.1f, -1}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);  // the near face at z = 1.5
    ExpectNear(hit.point, {0.2f, 0.1f, 1.5f}, 1e-3f);
    ExpectNear(hit.normal, {0, 0, -1}, 1e-3f);
    EXPECT_EQ(hit.transform()->gameObject()->name(), "Near");
    EXPECT_EQ(hit.rigidbody(), nullptr);
    // A box has no mesh triangles, so the index is -1 and the texture coordinate stays zero.
    EXPECT_EQ(hit.triangleIndex, -1);
    EXPECT_EQ(hit.textureCoord, Vector2(0, 0));

    const auto all = Physics::RaycastAll(ray);
    ASSERT_EQ(all.size(), 4u);
    // The sphere's centre is at z = 8 and its radius is 0.5, so the ray meets it at 7.5.
    EXPECT_NEAR(all[3].distance, 7.5f, 1e-3f);
    EXPECT_EQ(all[3].rigidbody(), all[3].collider->gameObject()->GetComponent<Rigidbody>());

    // The vector's size is the limit: the ray crosses four colliders, but only the two nearest
    // fit.
    std::vector<RaycastHit> two(2);
    EXPECT_EQ(Physics::RaycastNonAlloc(ray, two), 2);
    EXPECT_EQ(NamesOf(two), (Names{"Near", "Trigger"}));
}

TEST_F(Queries, ASphereSweepHitsWhatARayMisses) {
    // At x = 0.8 the ray clears the row, which ends at x = 0.5, and meets only Side, which covers
    // 0.7 to 1.7.
    const Ray offset({0.8f, 0, 0}, {0, 0, 1});  // passes beside the unit boxes' faces
    Box("Side", {1.2f, 0, 10});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(offset, hit));
    EXPECT_EQ(hit.collider->gameObject()->name(), "Side");
    // The sphere reaches in to x = 0.4, past Near's edge at 0.5. Its centre is 0.3 to the side of
    // that edge, so it touches about 0.26 before the face at z = 1.5, after a sweep of about 1.24.
    ASSERT_TRUE(Physics::SphereCast(offset, 0.4f, hit));
    EXPECT_EQ(hit.collider->gameObject()->name(), "Near");
    // First touch on the near box's edge at x = 0.5 (its corners are rounded
    // a little).
    EXPECT_NEAR(hit.distance, 1.5f - std::sqrt(0.4f * 0.4f - 0.3f * 0.3f), 0.06f);
    // This sweep covers x from 4.6 to 5.4, far from Side, which ends at 1.7.
    EXPECT_FALSE(Physics::SphereCast(Ray({5, 0, 0}, {0, 0, 1}), 0.4f, hit));
}

TEST_F(Queries, OverlapsListTheTouchingColliders) {
    using Q = QueryTriggerInteraction;
    struct Case {
        const char* name;
        // Held as a function so that the query runs inside the loop, under its case's trace.
        std::function<std::vector<Collider*>()> query;
        Names found;
    };
    // The sphere of 1.2 at z = 3 covers 1.8 to 4.2 and so touches Near and Trigger. The long box
    // takes half sizes: 3.2 around z = 5 covers 1.8 to 8.2, the whole row. The last box would
    // reach z = 2 and touch Near, but the quarter turn lays it along x.
    const Case cases[] = {
        {"sphere over two boxes", [] { return Physics::OverlapSphere({0, 0, 3}, 1.2f); }, {"Near", "Trigger"}},
        {"sphere touching nothing", [] { return Physics::OverlapSphere({0, 5, 3}, 1.0f); }, {}},
        {"sphere without triggers",
         [] { return Physics::OverlapSphere({0, 0, 3}, 1.2f, Physics::kAllLayers, Q::Ignore); }, {"Near"}},
        {"box along the row", [] { return Physics::OverlapBox({0, 0, 5}, {0.2f, 0.2f, 3.2f}); },
         {"Near", "Trigger", "Layer8", "Body"}},
        {"box on layer 8", [] { return Physics::OverlapBox({0, 0, 5}, {0.2f, 0.2f, 3.2f}, Quaternion::identity(), 1 << 8); },
         {"Layer8"}},
        {"turned box across the row",
         [] { return Physics::OverlapBox({0, 0, 0}, {0.1f, 0.1f, 2.0f}, Quaternion::Euler(0, 90, 0)); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NamesOf(c.query()), c.found);
    }
    EXPECT_TRUE(Physics::CheckSphere({0, 0, 3}, 1.2f));
    // A radius of 0.4 covers z 2.6 to 3.4, which fits in the gap between Near and Trigger.
    EXPECT_FALSE(Physics::CheckSphere({0, 0, 3}, 0.4f));
    EXPECT_FALSE(Physics::CheckSphere({0, 0, 4}, 0.3f, Physics::kAllLayers, Q::Ignore)) << "inside the trigger only";
}

TEST_F(Queries, NewAndDisabledCollidersCountAtOnce) {
    // Covers z 0.5 to 1.5, so it stands in front of Near and has to become the first hit.
    Box("Late", {0, 0, 1});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(ray, hit));
    EXPECT_EQ(hit.collider->gameObject()->name(), "Late");
    // Switched off through the hit itself; the very next ray must pass it and find Near again.
    hit.collider->set_enabled(false);
    ASSERT_TRUE(Physics::Raycast(ray, hit));
    EXPECT_EQ(hit.collider->gameObject()->name(), "Near");
}

// A unit quad facing -z (toward the ray's origin), uv over its corners,
// placed at z = 5 and scaled twice.
TEST_F(PhysicsTest, AMeshHitInterpolatesTheMeshsUv) {
    auto* mesh = Asset::Create<Mesh>("Quad");
    mesh->set_vertices({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}});
    mesh->set_uv({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // Both triangles share the diagonal from corner 0 to corner 2: triangle 0 is the half where y
    // < x, triangle 1 the half where y > x. The winding sets the side that can be hit.
    mesh->set_triangles({0, 2, 1, 0, 3, 2});
    GameObject* go = GameObject::Create("Quad");
    go->transform()->set_position({0, 0, 5});
    go->transform()->set_localScale({2, 2, 2});
    go->AddComponent<MeshCollider>()->set_sharedMesh(mesh);

    struct Case {
        Vector2 at;  // world x, y of the ray
        Vector2 uv;
        int triangle;
    };
    // The scaled quad covers -1 to 1, so uv is at / 2 + 0.5 on each axis: (0.5, -0.5) gives (0.75,
    // 0.25), and y < x puts it in triangle 0.
    const Case cases[] = {
        {{0.5f, -0.5f}, {0.75f, 0.25f}, 0},
        {{-0.9f, 0.9f}, {0.05f, 0.95f}, 1},
        {{0.9f, -0.1f}, {0.95f, 0.45f}, 0},
        {{-0.6f, 0.2f}, {0.2f, 0.6f}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << ", " << c.at.y);
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast({c.at.x, c.at.y, 0}, {0, 0, 1}, hit));
        EXPECT_EQ(hit.triangleIndex, c.triangle);
        EXPECT_NEAR(hit.textureCoord.x, c.uv.x, 1e-3f);
        EXPECT_NEAR(hit.textureCoord.y, c.uv.y, 1e-3f);
        EXPECT_NEAR(hit.distance, 5.0f, 1e-3f);
    }
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast({1.5f, 0, 0}, {0, 0, 1}, hit)) << "beside the scaled quad";
    EXPECT_FALSE(Physics::Raycast({0, 0, 10}, {0, 0, -1}, hit)) << "its back face is not hit";
    // The convex form is a hull: no triangle, no uv.
    go->GetComponent<MeshCollider>()->set_convex(true);
    // The same ray hit triangle 0 in the first case, so only the switch to convex can account for
    // the different result.
    ASSERT_TRUE(Physics::Raycast({0.5f, -0.5f, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.triangleIndex, -1);
    EXPECT_EQ(hit.textureCoord, Vector2(0, 0));
}

// Mesh colliders on one body share its compound shape: a hit names the
// mesh that was hit and its triangle, whichever child it is.
TEST_F(PhysicsTest, RaysTellMeshCollidersOnOneBodyApart) {
    MeshesOnOneBody();
    struct Case {
        Vector3 origin, direction;
        const char* collider;
        int triangle;
    };
    // On the floor z > x means triangle 0, so (-1, 1) gives 0 and (1, -1) gives 1; on the wall y >
    // x decides in the same way. Post stands at x = 8, beyond the floor's edge at 5, and as a box
    // it has no triangle.
    const Case cases[] = {
        {{-1, 3, 1}, {0, -1, 0}, "Floor", 0},
        {{1, 3, -1}, {0, -1, 0}, "Floor", 1},
        {{-1, 1, 0}, {0, 0, 1}, "Wall", 0},
        {{1, -1, 0}, {0, 0, 1}, "Wall", 1},
        {{8, 3, 0}, {0, -1, 0}, "Post", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.collider + std::to_string(c.triangle));
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(c.origin, c.direction, hit));
        EXPECT_EQ(hit.collider->gameObject()->name(), c.collider);
        EXPECT_EQ(hit.triangleIndex, c.triangle);
    }
    // Down onto the floor at z = 4, on through the ground to the wall: both, nearest first.
    EXPECT_EQ(NamesOf(Physics::RaycastAll(Ray({-1, 1, 0}, {0, -0.25f, 1}))),
              (Names{"Floor", "Wall"}));
}

TEST_F(PhysicsTest, ClosestPointIsOnTheShapeOrThePointInside) {
    GameObject* box = Box("Box", {10, 0, 0}, {2, 2, 2});
    // The turn points a vertical edge along +x, about 1.414 from the centre, and puts the middle
    // of one face at (r, 0, r) from it.
    box->transform()->set_rotation(Quaternion::Euler(0, 45, 0));
    GameObject* sphere = Sphere("Sphere", {0, 10, 0}, 1.0f);
    // Only x is scaled, yet the sphere stays round: the largest scale sets the radius in every
    // direction, as the nearest point along y and the bounds show.
    sphere->transform()->set_localScale({2, 1, 1});  // radius 2
    GameObject* capsuleObject = GameObject::Create("Capsule");
    capsuleObject->transform()->set_position({0, 0, 10});
    auto* capsule = capsuleObject->AddComponent<CapsuleCollider>();
    capsule->set_direction(0);  // along x, caps at x = +-1.5
    capsule->set_height(3);
    const float r = 0.7071068f;
    struct Case {
        const char* name;
        Collider* collider;
        Vector3 point, nearest;
    };
    // From (15, 5, 0) the nearest point is the top end of the edge facing +x: 2r out from the
    // centre and 1 up. A point inside a shape comes back unchanged.
    const Case cases[] = {
        {"box: straight out from a face", box->GetComponent<Collider>(), {10 + 3 * r, 0, 3 * r}, {10 + r, 0, r}},
        {"box: past a corner", box->GetComponent<Collider>(), {15, 5, 0}, {10 + 2 * r, 1, 0}},
        {"box: inside", box->GetComponent<Collider>(), {10.2f, 0.3f, 0}, {10.2f, 0.3f, 0}},
        {"sphere: scaled radius", sphere->GetComponent<Collider>(), {0, 15, 0}, {0, 12, 0}},
        {"sphere: inside", sphere->GetComponent<Collider>(), {0.5f, 10, 0}, {0.5f, 10, 0}},
        {"capsule: beside the middle", capsule, {0.3f, 3, 10}, {0.3f, 0.5f, 10}},
        {"capsule: past a cap", capsule, {4, 0, 10}, {1.5f, 0, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectNear(c.collider->ClosestPoint(c.point), c.nearest, 1e-4f);
    }
    const Bounds b = sphere->GetComponent<Collider>()->bounds();
    ExpectNear(b.center, {0, 10, 0}, 1e-4f);
    ExpectNear(b.extents, {2, 2, 2}, 1e-3f);
}

}  // namespace
}  // namespace engine::physicstest
