/*
 * Checks the 2D rectangle, stored as x, y, width and height, with its far edges derived from them.
 * The edge setters trade position against size, while containment and overlap treat the far edges
 * as exclusive. Negative sizes are legal and stay as they are; the queries normalise them only
 * when a flag asks for it.
 */
#include <gtest/gtest.h>

#include "engine/math/MathTestSupport.h"

namespace engine {
namespace {

using math_test::Near;

TEST(MathRect, EdgeSettersKeepTheOppositeEdge) {
    Rect r(10, 20, 30, 40);
    EXPECT_EQ(r.xMax(), 40.0f);
    EXPECT_EQ(r.yMax(), 60.0f);

    // x moves from 10 to 15 and the width shrinks from 30 to 25, so xMax stays at 40.
    r.set_xMin(15);
    EXPECT_EQ(r, Rect(15, 20, 25, 40));
    r.set_yMin(0);
    EXPECT_EQ(r, Rect(15, 0, 25, 60));
    // The far edge changes the width only: 20 - 15 = 5.
    r.set_xMax(20);
    EXPECT_EQ(r, Rect(15, 0, 5, 60));
    r.set_yMax(10);
    EXPECT_EQ(r, Rect(15, 0, 5, 10));
    // Moving min past max yields a negative size rather than swapping.
    r.set_xMin(30);
    // 20 - 30 = -10, with the far edge still at 20.
    EXPECT_EQ(r.width, -10.0f);
    EXPECT_EQ(r.xMax(), 20.0f);

    Rect m(0, 0, 10, 10);
    m.set_min({2, 3});
    // MinMaxRect takes two corners, so this equals Rect(2, 3, 8, 7).
    EXPECT_EQ(m, Rect::MinMaxRect(2, 3, 10, 10));
    m.set_max({4, 4});
    EXPECT_EQ(m, Rect(2, 3, 2, 1));
}

TEST(MathRect, PositionSizeAndCentre) {
    Rect r(1, 2, 4, 6);
    // Position plus half the size: 1 + 4 / 2 = 3 and 2 + 6 / 2 = 5.
    EXPECT_EQ(r.center(), Vector2(3, 5));
    r.set_center({0, 0});
    EXPECT_EQ(r, Rect(-2, -3, 4, 6));  // size kept
    r.set_size({1, 1});
    EXPECT_EQ(r, Rect(-2, -3, 1, 1));  // position kept
    r.set_position({5, 5});
    EXPECT_EQ(r.min(), Vector2(5, 5));
    EXPECT_EQ(r.max(), Vector2(6, 6));
    // The second vector is a size, not the far corner.
    EXPECT_EQ(Rect(Vector2(1, 2), Vector2(3, 4)), Rect(1, 2, 3, 4));
    EXPECT_EQ(Rect::zero(), Rect(0, 0, 0, 0));
}

TEST(MathRect, ContainsIsHalfOpen) {
    const Rect r(0, 0, 10, 5);
    struct Case {
        Vector2 p;
        bool inside;
    };
    // Near edges belong to the rect and far edges do not, so a point on the border shared by two
    // neighbours lies in just one of them.
    const Case cases[] = {
        {{0, 0}, true},   {{5, 2.5f}, true},  {{9.999f, 4.999f}, true}, {{10, 2}, false},
        {{5, 5}, false},  {{-0.001f, 1}, false}, {{10, 5}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.p));
        EXPECT_EQ(r.Contains(c.p), c.inside);
        EXPECT_EQ(r.Contains(Vector3(c.p.x, c.p.y, 99.0f)), c.inside);  // z ignored
    }
    // Inverted rects contain nothing unless asked to normalise first.
    const Rect inverted(10, 5, -10, -5);
    EXPECT_FALSE(inverted.Contains(Vector2(5, 2)));
    // The flag makes the rect count as 0..10 by 0..5.
    EXPECT_TRUE(inverted.Contains(Vector3(5, 2, 0), true));
    // With no width or height, not even the rect's own corner is inside.
    EXPECT_FALSE(Rect(0, 0, 0, 0).Contains(Vector2(0, 0)));
}

TEST(MathRect, OverlapsTable) {
    const Rect a(0, 0, 10, 10);
    struct Case {
        Rect b;
        bool overlaps;
        bool overlapsInverse;
    };
    const Case cases[] = {
        {{5, 5, 10, 10}, true, true},
        {{10, 0, 5, 5}, false, false},  // touching edge
        {{2, 2, 1, 1}, true, true},     // inside
        {{-5, -5, 30, 30}, true, true}, // encloses
        {{20, 20, 1, 1}, false, false},
        {{15, 15, -10, -10}, false, true},  // inverted, covers (5..15)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.b));
        EXPECT_EQ(a.Overlaps(c.b), c.overlaps);
        // Overlap must not depend on which rect is asked, also when one is inverted.
        EXPECT_EQ(c.b.Overlaps(a), c.overlaps);
        EXPECT_EQ(a.Overlaps(c.b, true), c.overlapsInverse);
    }
}

TEST(MathRect, NormalisedCoordinates) {
    const Rect r(10, 20, 100, 50);
    EXPECT_TRUE(Near(Rect::NormalizedToPoint(r, {0.5f, 0.5f}), r.center()));
    // The input is clamped to (1, 0) first, giving 10 + 100 = 110 and 20.
    EXPECT_TRUE(Near(Rect::NormalizedToPoint(r, {2.0f, -1.0f}), {110, 20}));  // clamped
    // (35 - 10) / 100 = 0.25 and (30 - 20) / 50 = 0.2.
    EXPECT_TRUE(Near(Rect::PointToNormalized(r, {35, 30}), {0.25f, 0.2f}));
    EXPECT_TRUE(Near(Rect::PointToNormalized(r, {0, 500}), {0, 1}));
    // A rect without size maps its points to 0 on both axes.
    EXPECT_TRUE(Near(Rect::PointToNormalized(Rect(5, 5, 0, 0), {7, 7}), {0, 0}));  // no division by zero
    // Must lie inside r, because clamping would lose a point outside and break the round trip.
    const Vector2 p(42, 61);
    EXPECT_TRUE(Near(Rect::NormalizedToPoint(r, Rect::PointToNormalized(r, p)), p, 1e-3f));
}

}  // namespace
}  // namespace engine
