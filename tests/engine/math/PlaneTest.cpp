/*
 * Checks planes stored as a unit normal plus a distance, where Dot(normal, point) + distance is
 * the signed distance of a point, and the rays cast against them. Most plane tests use the plane y
 * = 2, so expected distances are simply y - 2. Rays normalise their direction, which is why
 * Raycast and GetPoint work in world units.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/MathTestSupport.h"

namespace engine {
namespace {

using math_test::HasNaN;
using math_test::Near;

TEST(MathPlane, ConstructorsAgree) {
    // The normal of length 4 is normalised first. The distance is then -Dot(up, point) = -2, so x
    // and z of the point do not matter.
    const Plane fromPoint(Vector3::up() * 4.0f, Vector3(7, 2, -3));
    EXPECT_EQ(fromPoint.normal, Vector3::up());
    EXPECT_FLOAT_EQ(fromPoint.distance, -2.0f);

    // The normal is rescaled from length 3, but the given distance is taken as it stands.
    const Plane fromDistance({0, 3, 0}, -2.0f);
    EXPECT_EQ(fromDistance.normal, Vector3::up());
    EXPECT_FLOAT_EQ(fromDistance.distance, -2.0f);

    // Clockwise seen from above, so the normal points up.
    const Plane fromPoints(Vector3(0, 2, 0), Vector3(0, 2, 1), Vector3(1, 2, 0));
    // The normal follows Cross(b - a, c - a) = (0, 0, 1) x (1, 0, 0) = (0, 1, 0); swapping the
    // last two points would turn it over.
    EXPECT_EQ(fromPoints.normal, Vector3::up());
    EXPECT_FLOAT_EQ(fromPoints.distance, -2.0f);
}

TEST(MathPlane, DistanceSidesAndClosestPoint) {
    const Plane p(Vector3::up(), Vector3(0, 2, 0));
    struct Case {
        Vector3 point;
        float distance;
        bool side;
    };
    // A point exactly on the plane has distance 0 and GetSide false, since the positive side is
    // strict.
    const Case cases[] = {{{0, 5, 0}, 3, true}, {{9, -1, 4}, -3, false}, {{1, 2, 1}, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.point));
        EXPECT_FLOAT_EQ(p.GetDistanceToPoint(c.point), c.distance);
        EXPECT_EQ(p.GetSide(c.point), c.side);
        EXPECT_TRUE(Near(p.ClosestPointOnPlane(c.point), Vector3(c.point.x, 2, c.point.z)));
    }
    EXPECT_TRUE(p.SameSide({0, 3, 0}, {5, 9, 5}));
    EXPECT_TRUE(p.SameSide({0, 1, 0}, {0, 2, 0}));  // on-plane counts as the negative side
    EXPECT_FALSE(p.SameSide({0, 3, 0}, {0, 1, 0}));
}

TEST(MathPlane, RaycastTable) {
    const Plane p(Vector3::up(), Vector3(0, 2, 0));
    struct Case {
        Vector3 origin, direction;
        bool hit;
        float enter;
    };
    // The last row starts 2 above the plane and its unit direction drops 0.7071 per unit, so it
    // travels 2 / 0.7071 = 2.828.
    const Case cases[] = {
        {{0, 10, 0}, {0, -1, 0}, true, 8},
        {{0, -3, 0}, {0, 1, 0}, true, 5},    // from below also hits
        {{0, 10, 0}, {0, 1, 0}, false, -8},  // behind: distance is still reported
        {{0, 10, 0}, {1, 0, 0}, false, 0},   // parallel
        {{0, 4, 0}, {1, -1, 0}, true, 2.828427f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.origin) + " dir " + testing::PrintToString(c.direction));
        // Preset to a value no case expects, which proves that Raycast writes enter on a miss as
        // well.
        float enter = 123.0f;
        EXPECT_EQ(p.Raycast(Ray(c.origin, c.direction), enter), c.hit);
        EXPECT_NEAR(enter, c.enter, 1e-4f);
    }
}

TEST(MathPlane, FlipAndTranslate) {
    Plane p(Vector3::up(), Vector3(0, 2, 0));
    const Plane f = p.flipped();
    EXPECT_EQ(f.normal, Vector3::down());
    // Flipping negates the distance along with the normal; negating one alone would describe a
    // different plane.
    EXPECT_FLOAT_EQ(f.distance, 2.0f);
    EXPECT_FLOAT_EQ(f.GetDistanceToPoint({0, 5, 0}), -3.0f);
    p.Flip();
    EXPECT_EQ(p.normal, f.normal);

    // Only the part of the offset along the normal counts: y = 2 moves up by 3 to y = 5, and the 5
    // along x has no effect.
    const Plane moved = Plane::Translate(Plane(Vector3::up(), Vector3(0, 2, 0)), {5, 3, 0});
    EXPECT_NEAR(moved.GetDistanceToPoint({0, 5, 0}), 0.0f, 1e-6f);
}

TEST(MathRay, DirectionIsNormalised) {
    Ray r({1, 2, 3}, {0, 0, 10});
    EXPECT_EQ(r.direction(), Vector3::forward());
    // z is 3 + 2.5, not 3 + 25, because the direction given with length 10 was normalised.
    EXPECT_EQ(r.GetPoint(2.5f), Vector3(1, 2, 5.5f));
    r.set_direction({3, 4, 0});
    EXPECT_EQ(r.direction(), Vector3(0.6f, 0.8f, 0));
    r.set_origin(Vector3::zero());
    EXPECT_EQ(r.GetPoint(5), Vector3(3, 4, 0));
    // A zero direction cannot be normalised, but it must not turn into NaN.
    EXPECT_FALSE(HasNaN(Ray(Vector3::zero(), Vector3::zero()).direction()));

    Ray2D r2({1, 1}, {0, -5});
    EXPECT_EQ(r2.direction(), Vector2::down());
    EXPECT_EQ(r2.GetPoint(3), Vector2(1, -2));
    r2.set_direction({2, 0});
    EXPECT_EQ(r2.direction(), Vector2::right());
}

}  // namespace
}  // namespace engine
