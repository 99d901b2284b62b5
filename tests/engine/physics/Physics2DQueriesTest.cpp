// Raycasts and overlaps through Physics2D: which colliders, in which order,
// with layer masks, depth ranges and triggers; shapes of every collider kind.
#include <gtest/gtest.h>

#include <cmath>

#include "Physics2DTestSupport.h"
#include "engine/core/Errors.h"
#include "engine/physics/detail/ConvexDecomposition2D.h"

namespace engine::physics2dtest {
namespace {

using Lines = std::vector<std::string>;

// A row of boxes along x on different layers and depths:
//   Near  at x = 2 (layer 0, z = -1)
//   Far   at x = 4 (layer 8, z = 3)
//   Mid   at x = 6 (layer 8, z = 1), a trigger
// and a stack at x = 10 where two boxes and a circle overlap.
class Physics2DQueries : public Physics2DTest {
protected:
    // None of these objects gets a body. The last argument is z, which serves as depth for the
    // filters and for the order of overlaps. In the stack, StackFront spans x from 8.8 to 11.2,
    // StackBack from 9 to 11 and StackMiddle from 9.5 to 11.5, so the order along a ray differs
    // from the order by depth. Moving or resizing one changes the expected lists below.
    void SetUp() override {
        Physics2DTest::SetUp();
        Box("Near", {2, 0}, {1, 1}, std::nullopt, -1.0f);
        Box("Far", {4, 0}, {1, 1}, std::nullopt, 3.0f)->set_layer(8);
        GameObject* mid = Box("Mid", {6, 0}, {1, 1}, std::nullopt, 1.0f);
        mid->set_layer(8);
        mid->GetComponent<Collider2D>()->set_isTrigger(true);
        Box("StackBack", {10, 0}, {2, 2}, std::nullopt, 5.0f);
        Ball("StackFront", {10, 0}, 1.2f, std::nullopt, -2.0f);
        Box("StackMiddle", {10.5f, 0}, {2, 2}, std::nullopt, 0.0f)->set_layer(8);
    }
};

// Each case runs RaycastAll and Raycast with the same arguments: the full list must match in
// order, and the single hit must be the first of that list or empty when the list is.
TEST_F(Physics2DQueries, RaycastsFindTheRightCollidersNearestFirst) {
    // Masks hold one bit per layer, so layer 8 is bit 8; a mask of -1 has all bits set and lets
    // every layer through.
    const int layer8 = 1 << 8;
    struct Case {
        const char* name;
        Vector2 origin, direction;
        float distance;
        int mask;
        // Both depth limits are inclusive: the range 0..3 still finds StackMiddle at z = 0 and Far
        // at z = 3.
        float minDepth, maxDepth;
        Lines all;
    };
    const float inf = kPhysics2DInfinity;
    // The expected lists follow from the sides a ray meets first. A limit of 5 ends at x = 5,
    // before Mid begins at 5.5, whatever the length of the direction; a limit of 3 ends before Far
    // at 3.5. From the right the stack is met at 11.5, 11.2 and 11, which puts StackMiddle first.
    // The ray that starts inside Far leaves out StackBack because its depth of 5 is above 3.5.
    const std::vector<Case> cases = {
        {"everything along +x", {0, 0}, {1, 0}, inf, -1, -inf, inf,
         {"Near", "Far", "Mid", "StackFront", "StackBack", "StackMiddle"}},
        {"a direction's length does not matter", {0, 0}, {20, 0}, 5, -1, -inf, inf, {"Near", "Far"}},
        {"the distance stops the ray", {0, 0}, {1, 0}, 3, -1, -inf, inf, {"Near"}},
        {"layer 8 only", {0, 0}, {1, 0}, inf, layer8, -inf, inf, {"Far", "Mid", "StackMiddle"}},
        {"depths 0..3", {0, 0}, {1, 0}, inf, -1, 0, 3, {"Far", "Mid", "StackMiddle"}},
        {"layer and depth together", {0, 0}, {1, 0}, inf, layer8, 2, 4, {"Far"}},
        {"backwards from the right", {20, 0}, {-1, 0}, inf, -1, -inf, inf,
         {"StackMiddle", "StackFront", "StackBack", "Mid", "Far", "Near"}},
        {"starting inside a box hits it first", {4, 0}, {1, 0}, inf, -1, -inf, 3.5f,
         {"Far", "Mid", "StackFront", "StackMiddle"}},
        {"a miss", {0, 5}, {1, 0}, inf, -1, -inf, inf, {}},
        {"no direction", {0, 0}, {0, 0}, inf, -1, -inf, inf, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto all = Physics2D::RaycastAll(c.origin, c.direction, c.distance, c.mask, c.minDepth, c.maxDepth);
        EXPECT_EQ(Names(all), c.all);
        const RaycastHit2D first = Physics2D::Raycast(c.origin, c.direction, c.distance, c.mask, c.minDepth, c.maxDepth);
        // The bool conversion of a hit tells whether there was one. The check also guards the next
        // lines, since a miss has no collider to ask for its name.
        ASSERT_EQ(static_cast<bool>(first), !c.all.empty());
        if (first) {
            EXPECT_EQ(first.collider->gameObject()->name(), c.all.front());
        }
    }
}

TEST_F(Physics2DQueries, AHitTellsWhereAndHowFar) {
    const RaycastHit2D hit = Physics2D::Raycast({0, 0.25f}, {1, 0}, 10);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit.point.x, 1.5f, 0.02f);  // Near's left side, within the shape's skin
    EXPECT_NEAR(hit.point.y, 0.25f, 1e-5f);
    EXPECT_EQ(hit.normal, Vector2(-1, 0));
    EXPECT_NEAR(hit.distance, 1.5f, 0.02f);
    // Fraction is the part of the allowed distance that was used, here about 1.5 / 10 = 0.15.
    EXPECT_NEAR(hit.fraction, hit.distance / 10.0f, 1e-6f);
    EXPECT_EQ(hit.transform()->gameObject()->name(), "Near");
    EXPECT_EQ(hit.rigidbody(), nullptr);

    // The origin is the centre of Near, so the ray has no surface to enter through; the hit is
    // reported at distance 0 with the reversed direction as its normal.
    const RaycastHit2D inside = Physics2D::Raycast({2, 0}, {0, 1});
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside.distance, 0.0f);
    EXPECT_EQ(inside.normal, Vector2(0, -1)) << "against the ray";
    // With this setting off, a collider around the origin is left out, and nothing else lies above
    // Near, so the same ray now misses.
    Physics2D::set_queriesStartInColliders(false);
    EXPECT_FALSE(Physics2D::Raycast({2, 0}, {0, 1}));
}

// Overlaps have no travel distance to sort by, so z decides. Over the row the result is Near (-1),
// Mid (1), Far (3), although Far stands left of Mid.
TEST_F(Physics2DQueries, OverlapsOrderByDepthNearestTheCameraFirst) {
    const int layer8 = 1 << 8;
    const float inf = kPhysics2DInfinity;
    struct Case {
        const char* name;
        // Kept as a function so that each query runs inside the loop, under its own trace message,
        // and can change settings around itself.
        std::function<std::vector<Collider2D*>()> query;
        Lines found;
    };
    // Between Near and Far there is a gap from x = 2.5 to 3.5, so a circle at x = 3 needs a radius
    // above 0.5 to touch either. The point (9.1, 0.9) is about 1.27 from the centre of the stack,
    // outside the circle of 1.2, and left of StackMiddle, which leaves only StackBack.
    const std::vector<Case> cases = {
        {"a point in the stack: smaller z first", [] { return Physics2D::OverlapPointAll({10.2f, 0}); },
         {"StackFront", "StackMiddle", "StackBack"}},
        {"the point with layer 8", [=] { return Physics2D::OverlapPointAll({10.2f, 0}, layer8); }, {"StackMiddle"}},
        {"the point at depths 0..10", [=] { return Physics2D::OverlapPointAll({10.2f, 0}, -1, 0, 10); },
         {"StackMiddle", "StackBack"}},
        {"a point outside the circle", [] { return Physics2D::OverlapPointAll({9.1f, 0.9f}); }, {"StackBack"}},
        {"a circle reaching two boxes", [] { return Physics2D::OverlapCircleAll({3, 0}, 0.6f); }, {"Near", "Far"}},
        {"a circle in the gap", [] { return Physics2D::OverlapCircleAll({3, 0}, 0.4f); }, {}},
        {"an area over the row", [] { return Physics2D::OverlapAreaAll({1, -1}, {7, 1}); }, {"Near", "Mid", "Far"}},
        {"corners in any order", [] { return Physics2D::OverlapAreaAll({7, 1}, {1, -1}); }, {"Near", "Mid", "Far"}},
        {"the area without triggers",
         [] {
             // The setting is shared by all queries, so it is put back before returning; the next
             // case expects the trigger Mid and would fail otherwise.
             Physics2D::set_queriesHitTriggers(false);
             auto r = Physics2D::OverlapAreaAll({1, -1}, {7, 1});
             Physics2D::set_queriesHitTriggers(true);
             return r;
         },
         {"Near", "Far"}},
        {"the area's layer 8 at depths -inf..2", [=] { return Physics2D::OverlapAreaAll({1, -1}, {7, 1}, layer8, -inf, 2); },
         {"Mid"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Names(c.query()), c.found);
    }
    // The single-result forms return the first entry of the same order, or null when nothing is
    // there.
    EXPECT_EQ(Physics2D::OverlapPoint({10.2f, 0})->gameObject()->name(), "StackFront");
    EXPECT_EQ(Physics2D::OverlapCircle({3, 0}, 0.6f)->gameObject()->name(), "Near");
    EXPECT_EQ(Physics2D::OverlapArea({0, 5}, {1, 6}), nullptr);
}

// A pair of layers is one entry whichever is named first, for setting, clearing and reading. Valid
// layers are 0 to 31, so 32 and -1 both throw.
TEST_F(Physics2DQueries, ALayerMatrixAndIgnoredPairsAreKeptAndChecked) {
    EXPECT_FALSE(Physics2D::GetIgnoreLayerCollision(3, 8));
    Physics2D::IgnoreLayerCollision(3, 8);
    EXPECT_TRUE(Physics2D::GetIgnoreLayerCollision(8, 3)) << "both ways";
    Physics2D::IgnoreLayerCollision(8, 3, false);
    EXPECT_FALSE(Physics2D::GetIgnoreLayerCollision(3, 8));
    EXPECT_THROW(Physics2D::IgnoreLayerCollision(32, 0), ArgumentError);
    EXPECT_THROW(Physics2D::GetIgnoreLayerCollision(-1, 0), ArgumentError);
}

// Checks the properties that the pieces must have rather than one particular split, so another way
// of cutting passes as long as it stays within the piece limit.
TEST(ConvexDecomposition2D, ConcaveOutlinesBecomeFewConvexPiecesOfTheSameArea) {
    struct Case {
        const char* name;
        std::vector<Vector2> outline;
        std::size_t maxPieces;
    };
    // An L, a U, a clockwise star, and a 12-point circle (convex but over 8 points).
    std::vector<Vector2> star, circle;
    // Ten points 36 degrees apart alternate between radius 2 and 0.8, which gives five tips and
    // five inward corners. The negative angle makes the outline clockwise, so the decomposition
    // must also cope with reversed input.
    for (int i = 0; i < 10; ++i) {
        const float a = -static_cast<float>(i) * 0.6283185f;  // clockwise
        const float r = i % 2 == 0 ? 2.0f : 0.8f;
        star.push_back({r * std::cos(a), r * std::sin(a)});
    }
    for (int i = 0; i < 12; ++i) {
        const float a = static_cast<float>(i) * 0.5235988f;
        circle.push_back({std::cos(a), std::sin(a)});
    }
    // For the concave outlines the limit is one more than the number of inward corners: one for
    // the L, two for the U, five for the star. The circle has none, but its 12 points exceed the 8
    // allowed in a piece, so it needs two.
    const std::vector<Case> cases = {
        {"L", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 2},
        {"U", {{0, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 3},
        {"star", star, 6},
        {"circle", circle, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pieces = physics2d::DecomposeConvex(c.outline);
        ASSERT_FALSE(pieces.empty());
        EXPECT_LE(pieces.size(), c.maxPieces);
        float area = 0.0f;
        for (const auto& piece : pieces) {
            EXPECT_LE(piece.size(), 8u);
            EXPECT_GE(piece.size(), 3u);
            for (std::size_t i = 0; i < piece.size(); ++i) {
                // Takes three neighbouring corners, wrapping round at the end, so that the corners
                // next to the seam are tested too.
                const Vector2 a = piece[i], b = piece[(i + 1) % piece.size()], d = piece[(i + 2) % piece.size()];
                // The cross product is positive for a left turn and zero for a straight run; the
                // small negative bound only allows for rounding.
                EXPECT_GE((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x), -1e-5f) << "convex, counter-clockwise";
            }
            area += physics2d::SignedArea2(piece);
        }
        // The pieces run counter-clockwise and add up as positive, while a clockwise outline such
        // as the star has a negative value, hence the absolute value. A lost or doubly covered
        // region would shift the sum.
        EXPECT_NEAR(area, std::fabs(physics2d::SignedArea2(c.outline)), 1e-3f);
    }
}

// Doubling x and moving by 100 puts the U at world x from 100 to 106, with its notch from 102 to
// 104 above y = 1. So (103, 0.5) is in the base and (103, 1.5) is in the open notch.
TEST_F(Physics2DTest, AConcavePolygonIsHitOnlyInsideItsOutline) {
    // A U open at the top, scaled twice in x.
    GameObject* go = GameObject::Create("U");
    go->transform()->set_position(Vector3(100, 0, 0));
    go->transform()->set_localScale(Vector3(2, 1, 1));
    auto* poly = go->AddComponent<PolygonCollider2D>();
    poly->set_points({{0, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
    // No single convex shape can represent the U, so at least two must be built from the one path.
    EXPECT_GE(poly->shapeCount(), 2);
    struct Case {
        Vector2 point;
        bool inside;
    };
    const std::vector<Case> cases = {
        {{101, 0.5f}, true},  {{103, 0.5f}, true},  {{101, 1.5f}, true},  {{105, 1.5f}, true},
        {{103, 1.5f}, false}, {{103, 1.9f}, false}, {{107, 0.5f}, false}, {{99, 0.5f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y);
        EXPECT_EQ(poly->OverlapPoint(c.point), c.inside);
        // Asks the world as well as the collider. Outside the outline the query gives null, which
        // also compares unequal to poly.
        EXPECT_EQ(Physics2D::OverlapPoint(c.point) == poly, c.inside);
    }
    // A ray down into the notch lands on the notch's floor, not the top.
    const RaycastHit2D hit = Physics2D::Raycast({103, 5}, {0, -1});
    // The arms reach y = 2, so a shape that filled in the notch would stop the ray there instead
    // of at 1.
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit.point.y, 1.0f, 0.02f);

    EXPECT_EQ(poly->pathCount(), 1);
    // An index equal to the current count appends a path, while 5 with two paths is refused. The
    // total is then 8 + 3 = 11 points. World (100.5, 5.2) is local (0.25, 5.2), just under the
    // triangle's slope, which is at 5.25 there.
    poly->SetPath(1, {{0, 5}, {1, 5}, {1, 6}});
    EXPECT_EQ(poly->pathCount(), 2);
    EXPECT_EQ(poly->GetTotalPointCount(), 11);
    EXPECT_TRUE(poly->OverlapPoint({100.5f, 5.2f}));
    EXPECT_THROW(poly->GetPath(2), ArgumentError);
    EXPECT_THROW(poly->SetPath(5, {}), ArgumentError);
}

// Each case builds one collider at the origin and tests points just inside and just outside its
// surface, then its bounds. The outside points are chosen to tell the shape from a simpler one,
// such as a capsule from a box.
TEST_F(Physics2DTest, EveryColliderKindHasItsShape) {
    struct Case {
        const char* name;
        std::function<Collider2D*(GameObject*)> make;
        std::vector<Vector2> inside, outside;
        Bounds bounds;
    };
    const std::vector<Case> cases = {
        {"box with an offset",
         [](GameObject* go) {
             auto* c = go->AddComponent<BoxCollider2D>();
             c->set_size({2, 1});
             c->set_offset({1, 0});
             return c;
         },
         {{0.1f, 0}, {1.9f, 0.4f}}, {{-0.1f, 0}, {1, 0.6f}}, Bounds({1, 0, 0}, {2, 1, 0})},
        {"circle, scaled by the larger axis",
         [](GameObject* go) {
             // The radius becomes 1 * 3 = 3 in both directions instead of an ellipse, so (2.9, 0)
             // is inside although x is not scaled. The point (2.2, 2.2) is about 3.11 away and
             // outside, though still within the square bounds.
             go->transform()->set_localScale(Vector3(1, 3, 1));
             auto* c = go->AddComponent<CircleCollider2D>();
             c->set_radius(1);
             return c;
         },
         {{0, 2.9f}, {2.9f, 0}}, {{2.2f, 2.2f}}, Bounds({0, 0, 0}, {6, 6, 0})},
        {"vertical capsule",
         [](GameObject* go) {
             // No direction is set, so this also checks that vertical is the default. The round
             // ends have radius 0.5 around y = 1 and -1; (0.45, 1.45) is about 0.64 from the upper
             // centre, so it lies in the bounds but not in the capsule.
             auto* c = go->AddComponent<CapsuleCollider2D>();
             c->set_size({1, 3});
             return c;
         },
         {{0, 1.4f}, {0.45f, 0}, {0, -1.4f}}, {{0.45f, 1.45f}, {0.6f, 0}}, Bounds({0, 0, 0}, {1, 3, 0})},
        {"horizontal capsule",
         [](GameObject* go) {
             auto* c = go->AddComponent<CapsuleCollider2D>();
             c->set_size({3, 1});
             c->set_direction(CapsuleDirection2D::Horizontal);
             return c;
         },
         {{1.4f, 0}, {0, 0.45f}}, {{1.45f, 0.45f}, {0, 0.6f}}, Bounds({0, 0, 0}, {3, 1, 0})},
        {"box turned 45 degrees",
         [](GameObject* go) {
             // The turned unit box reaches about 0.707 along the axes, so (0, 0.65) is now inside,
             // and (0.45, 0.45), which an unturned box would contain, is outside.
             go->transform()->set_rotation(Quaternion::Euler(0, 0, 45));
             return go->AddComponent<BoxCollider2D>();
         },
         {{0, 0.65f}}, {{0.45f, 0.45f}}, Bounds({0, 0, 0}, {1.41421f, 1.41421f, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* go = GameObject::Create(c.name);
        Collider2D* collider = c.make(go);
        for (Vector2 p : c.inside) EXPECT_TRUE(collider->OverlapPoint(p)) << p.x << ", " << p.y;
        for (Vector2 p : c.outside) EXPECT_FALSE(collider->OverlapPoint(p)) << p.x << ", " << p.y;
        const Bounds b = collider->bounds();
        // Box2D pads polygons by a skin of 0.01.
        EXPECT_NEAR(b.center.x, c.bounds.center.x, 0.02f);
        EXPECT_NEAR(b.center.y, c.bounds.center.y, 0.02f);
        EXPECT_NEAR(b.size().x, c.bounds.size().x, 0.03f);
        EXPECT_NEAR(b.size().y, c.bounds.size().y, 0.03f);
        // Removes the shape at once, because all cases share the origin and the rays cast at the
        // edge below would strike whatever was left there.
        Object::DestroyImmediate(go);
    }

    // An edge is hit by rays from both sides and holds no points.
    GameObject* go = GameObject::Create("Edge");
    auto* edge = go->AddComponent<EdgeCollider2D>();
    // The points form a roof with its peak at (0, 1). At x = -0.5 the left slope is at height 0.5,
    // which the last ray checks.
    edge->set_points({{-1, 0}, {0, 1}, {1, 0}});
    EXPECT_EQ(edge->edgeCount(), 2);
    EXPECT_FALSE(edge->OverlapPoint({0, 0.5f}));
    EXPECT_NEAR(Physics2D::Raycast({0, 5}, {0, -1}).point.y, 1.0f, 0.02f);
    EXPECT_NEAR(Physics2D::Raycast({0, -5}, {0, 1}).point.y, 1.0f, 0.02f) << "from below too";
    EXPECT_NEAR(Physics2D::Raycast({-0.5f, -5}, {0, 1}).point.y, 0.5f, 0.02f);
}

// A shape without area yields no fixture and no exception: the component stays and simply has no
// shapes for queries to find.
TEST_F(Physics2DTest, DegenerateShapesMakeNoFixture) {
    GameObject* go = GameObject::Create("Flat");
    auto* box = go->AddComponent<BoxCollider2D>();
    box->set_size({1, 0});
    EXPECT_EQ(box->shapeCount(), 0);
    EXPECT_EQ(Physics2D::OverlapPoint({0, 0}), nullptr);
    auto* poly = go->AddComponent<PolygonCollider2D>();
    poly->set_points({{0, 0}, {1, 1}, {2, 2}});  // a line
    EXPECT_EQ(poly->shapeCount(), 0);
    // A scale of 0 in x flattens a box, but the circle uses max(0, 1) = 1 and keeps its size. The
    // box gets a proper height again below and still has no shape, since its width is now 1 * 0.
    go->transform()->set_localScale(Vector3(0, 1, 1));
    auto* circle = go->AddComponent<CircleCollider2D>();
    EXPECT_EQ(circle->shapeCount(), 1) << "a circle takes the larger scale";
    box->set_size({1, 1});
    EXPECT_EQ(box->shapeCount(), 0) << "no width at scale x 0";
}

// Queries work on the last synced state of static colliders. Scaled by 4 the box covers x from -2
// to 2, so 1.5 is hit only after the sync. After the move to x = 10 it covers 8 to 12, and a fixed
// step does the same work as the explicit call, which also clears the old place.
TEST_F(Physics2DTest, StaticCollidersSeeScaleAndMovesAtTheStepOrWhenSynced) {
    GameObject* go = Box("Box", {0, 0});
    EXPECT_TRUE(Physics2D::OverlapPoint({0.4f, 0})) << "a new collider is there at once";
    go->transform()->set_localScale(Vector3(4, 1, 1));
    EXPECT_FALSE(Physics2D::OverlapPoint({1.5f, 0})) << "a moved transform waits for the step";
    Physics2D::SyncTransforms();
    EXPECT_TRUE(Physics2D::OverlapPoint({1.5f, 0}));
    go->transform()->set_position(Vector3(10, 0, 0));
    FixedSteps(1);
    EXPECT_TRUE(Physics2D::OverlapPoint({11.5f, 0}));
    EXPECT_FALSE(Physics2D::OverlapPoint({1.5f, 0}));
}

}  // namespace
}  // namespace engine::physics2dtest
