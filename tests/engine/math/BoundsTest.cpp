/*
 * Checks an axis-aligned box built from a centre and a full size, with exact comparison where the
 * arithmetic is exact in floats. The first two tests mutate one box step by step, so each
 * expectation depends on the state left by the calls above it. The later tests keep a constant box
 * spanning -1 to 1 on each axis and query it, partly through tables whose rows are traced by
 * centre or ray.
 */
#include <gtest/gtest.h>

#include "engine/math/MathTestSupport.h"

namespace engine {
namespace {

using math_test::Near;

TEST(MathBounds, ConstructorTakesSizeAndAccessorsAgree) {
    // The second argument is the full size, while extents holds half of it: size (2, 4, 6) gives
    // extents (1, 2, 3), so min is centre minus extents, here the origin.
    Bounds b({1, 2, 3}, {2, 4, 6});
    EXPECT_EQ(b.extents, Vector3(1, 2, 3));
    EXPECT_EQ(b.size(), Vector3(2, 4, 6));
    EXPECT_EQ(b.min(), Vector3(0, 0, 0));
    EXPECT_EQ(b.max(), Vector3(2, 4, 6));

    // Moving one corner holds the opposite one, so centre and extents both change: x now runs from
    // -2 to 2, which puts the centre at 0.
    b.set_min({-2, 0, 0});
    EXPECT_EQ(b.max(), Vector3(2, 4, 6));  // max kept
    EXPECT_EQ(b.center, Vector3(0, 2, 3));
    b.set_max({0, 0, 0});
    EXPECT_EQ(b.min(), Vector3(-2, 0, 0));
    b.set_size({1, 1, 1});
    EXPECT_EQ(b.center, Vector3(-1, 0, 0));  // centre kept
    b.SetMinMax({0, 0, 0}, {10, 10, 10});
    EXPECT_EQ(b, Bounds({5, 5, 5}, {10, 10, 10}));
}

TEST(MathBounds, EncapsulateAndExpand) {
    // A zero-size box still counts as the point at its centre, so the origin stays enclosed after
    // growing.
    Bounds b(Vector3::zero(), Vector3::zero());
    b.Encapsulate(Vector3(1, -2, 3));
    EXPECT_EQ(b.min(), Vector3(0, -2, 0));
    EXPECT_EQ(b.max(), Vector3(1, 0, 3));
    b.Encapsulate(Vector3(0.5f, -1, 1));  // already inside: unchanged
    EXPECT_EQ(b.min(), Vector3(0, -2, 0));
    EXPECT_EQ(b.max(), Vector3(1, 0, 3));

    // The added box spans (9, -1, -1) to (11, 1, 1); the union takes the smaller min and larger
    // max per axis.
    b.Encapsulate(Bounds({10, 0, 0}, {2, 2, 2}));
    EXPECT_EQ(b.min(), Vector3(0, -2, -1));
    EXPECT_EQ(b.max(), Vector3(11, 1, 3));

    Bounds e({0, 0, 0}, {2, 2, 2});
    e.Expand(1.0f);  // grows the size, i.e. half on each side
    EXPECT_EQ(e.size(), Vector3(3, 3, 3));
    // Components act separately and a negative one shrinks: 3 becomes 4, 3 and 2.
    e.Expand(Vector3(1, 0, -1));
    EXPECT_EQ(e.size(), Vector3(4, 3, 2));
    EXPECT_EQ(e.center, Vector3::zero());
}

TEST(MathBounds, ContainsAndIntersectsIncludeFaces) {
    const Bounds b({0, 0, 0}, {2, 2, 2});
    EXPECT_TRUE(b.Contains({1, 1, 1}));
    EXPECT_TRUE(b.Contains({0, -1, 0.5f}));
    EXPECT_FALSE(b.Contains({1.001f, 0, 0}));

    struct Case {
        Bounds other;
        bool intersects;
    };
    const Case cases[] = {
        {{{2, 0, 0}, {2, 2, 2}}, true},   // shares a face
        {{{2.01f, 0, 0}, {2, 2, 2}}, false},
        {{{0, 0, 0}, {0.1f, 0.1f, 0.1f}}, true},
        {{{0, 5, 0}, {1, 1, 1}}, false},
        {{{2, 2, 2}, {2, 2, 2}}, true},   // shares a corner
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.other.center));
        EXPECT_EQ(b.Intersects(c.other), c.intersects);
        // Overlap must not depend on which box is asked.
        EXPECT_EQ(c.other.Intersects(b), c.intersects);
    }
}

TEST(MathBounds, IntersectRayTable) {
    const Bounds b({0, 0, 0}, {2, 2, 2});
    struct Case {
        Vector3 origin, direction;
        bool hit;
        float distance;
    };
    const Case cases[] = {
        {{-5, 0, 0}, {1, 0, 0}, true, 4.0f},
        {{0, 10, 0}, {0, -1, 0}, true, 9.0f},
        {{-5, 0, 0}, {-1, 0, 0}, false, 0},  // pointing away
        {{-5, 3, 0}, {1, 0, 0}, false, 0},   // parallel, outside the y slab
        {{0, 0, 0}, {0, 0, 1}, true, 0.0f},  // starts inside
        {{-5, -5, 0}, {1, 1, 0}, true, 5.656854f},  // through the edge at (-1, -1)
        {{-5, 1, 0}, {1, 0, 0}, true, 4.0f},  // grazes the top face
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.origin) + " dir " + testing::PrintToString(c.direction));
        // Starts at a value no hit row expects, so a hit that fails to write the distance is
        // caught. Distances are lengths in world units: direction (1, 1, 0) reaches the edge after
        // 4 * sqrt(2) = 5.656854, not 4.
        float distance = -1.0f;
        EXPECT_EQ(b.IntersectRay(Ray(c.origin, c.direction), &distance), c.hit);
        if (c.hit) {
            EXPECT_NEAR(distance, c.distance, 1e-4f);
        }
        // The distance pointer is optional, and leaving it out must not change the answer.
        EXPECT_EQ(b.IntersectRay(Ray(c.origin, c.direction)), c.hit);
    }
}

TEST(MathBounds, ClosestPointAndSqrDistance) {
    const Bounds b({0, 0, 0}, {2, 2, 2});
    EXPECT_EQ(b.ClosestPoint({0.5f, -0.5f, 0}), Vector3(0.5f, -0.5f, 0));
    EXPECT_EQ(b.ClosestPoint({5, 0, 0}), Vector3(1, 0, 0));
    // Each axis is clamped on its own, so a point outside on all three lands on a corner.
    EXPECT_EQ(b.ClosestPoint({5, -5, 5}), Vector3(1, -1, 1));
    EXPECT_EQ(b.SqrDistance({0.5f, 0.5f, 0.5f}), 0.0f);
    EXPECT_FLOAT_EQ(b.SqrDistance({4, 0, 0}), 9.0f);
    // One unit beyond the box on each axis: 1 + 1 + 1 = 3.
    EXPECT_FLOAT_EQ(b.SqrDistance({2, 2, 2}), 3.0f);
}

}  // namespace
}  // namespace engine
