/*
 * Checks quaternion construction, conversion, composition and interpolation, with angles in
 * degrees. Expected rotations come from axis-angle products, a separate axis rotation formula or
 * known axis images. The quaternions q and -q stand for the same rotation but differ under ==, so
 * most results are compared with SameRotation, by angle or through rotated vectors. EXPECT_EQ is
 * kept for results that must match in sign too, such as the identity returned for degenerate
 * input.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/MathTestSupport.h"

namespace engine {
namespace {

using math_test::IsUnit;
using math_test::Near;
using math_test::SameRotation;

// Rodrigues' formula, written independently of the quaternion code.
Vector3 RotateAroundAxis(const Vector3& v, const Vector3& axis, float degrees) {
    // The formula holds for a unit axis only, and the test cases pass axes of other lengths.
    const Vector3 k = axis.normalized();
    const double a = degrees * 3.14159265358979323846 / 180.0;
    const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
    // For forward about up by 90, c = 0 and s = 1, and the dot product is 0, so Cross(up, forward)
    // = right is left.
    return v * c + Vector3::Cross(k, v) * s + k * (Vector3::Dot(k, v) * (1.0f - c));
}

TEST(MathQuaternion, EulerAppliesZThenXThenY) {
    // Includes a pitch of exactly 90, negative angles and a roll beyond 180.
    const Vector3 triples[] = {{10, 20, 30}, {-45, 120, 200}, {90, 0, 45}, {0, -90, 0}, {33, 0, -71}};
    for (const auto& e : triples) {
        SCOPED_TRACE(testing::PrintToString(e));
        // The rightmost factor acts first, which gives roll about z, then pitch about x, then yaw
        // about y.
        const Quaternion composed = Quaternion::AngleAxis(e.y, Vector3::up()) *
                                    Quaternion::AngleAxis(e.x, Vector3::right()) *
                                    Quaternion::AngleAxis(e.z, Vector3::forward());
        EXPECT_TRUE(SameRotation(Quaternion::Euler(e), composed, 1e-3f));
        EXPECT_TRUE(SameRotation(Quaternion::Euler(e.x, e.y, e.z), composed, 1e-3f));
        EXPECT_TRUE(IsUnit(Quaternion::Euler(e)));
    }
}

TEST(MathQuaternion, EulerAxesFollowTheLeftHandedYUpFrame) {
    // Positive yaw turns forward to the right, positive pitch tips it down, positive roll lifts right up.
    EXPECT_TRUE(Near(Quaternion::Euler(0, 90, 0) * Vector3::forward(), Vector3::right()));
    EXPECT_TRUE(Near(Quaternion::Euler(90, 0, 0) * Vector3::forward(), Vector3::down()));
    EXPECT_TRUE(Near(Quaternion::Euler(0, 0, 90) * Vector3::right(), Vector3::up()));
    // Ties AngleAxis to the same turning sense as Euler yaw: forward goes to right, and right goes
    // on to back.
    EXPECT_TRUE(Near(Quaternion::AngleAxis(90, Vector3::up()) * Vector3::right(), Vector3::back()));
}

TEST(MathQuaternion, EulerAnglesRoundTripIntoZeroTo360) {
    struct Case {
        Vector3 in, expected;
    };
    // Angles are wrapped into [0, 360): -10 returns as 350, and 735 loses two full turns to become
    // 15.
    const Case cases[] = {
        {{10, 20, 30}, {10, 20, 30}},
        {{0, 0, 0}, {0, 0, 0}},
        {{-10, -20, -30}, {350, 340, 330}},
        {{89, 0, 0}, {89, 0, 0}},
        {{45, 180, 270}, {45, 180, 270}},
        {{0, 360, 0}, {0, 0, 0}},
        {{0, 720 + 15, 0}, {0, 15, 0}},
        // Pitch beyond 90 comes back as the equivalent (180 - x, y + 180, z + 180).
        {{100, 0, 0}, {80, 180, 180}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        const Vector3 out = Quaternion::Euler(c.in).eulerAngles();
        for (int i = 0; i < 3; ++i) {
            // The range needs its own checks, because DeltaAngle below ignores whole turns and
            // would accept -10 for 350.
            EXPECT_GE(out[i], 0.0f);
            EXPECT_LT(out[i], 360.0f);
            // A plain difference would fail when 0 is expected and rounding yields 359.9999.
            EXPECT_NEAR(Mathf::DeltaAngle(out[i], c.expected[i]), 0.0f, 2e-3f) << "component " << i;
        }
        // Independent of which of several equivalent triples comes back.
        EXPECT_TRUE(SameRotation(Quaternion::Euler(out), Quaternion::Euler(c.in), 1e-3f));
    }
}

// At a pitch of 90 or -90, yaw and roll turn about the same line, so only their combination is
// defined: (90, 10, 40) is the same rotation as (90, -30, 0). The test therefore checks the pitch
// and the rebuilt rotation, not yaw and roll one by one.
TEST(MathQuaternion, EulerAnglesAtGimbalLockStillReproduceTheRotation) {
    const Vector3 locked[] = {{90, 30, 0}, {90, 10, 40}, {-90, 45, 20}, {270, 0, 0}};
    for (const auto& e : locked) {
        SCOPED_TRACE(testing::PrintToString(e));
        const Quaternion q = Quaternion::Euler(e);
        const Vector3 out = q.eulerAngles();
        EXPECT_FALSE(math_test::HasNaN(out));
        // DeltaAngle lets -90 match a reported 270.
        EXPECT_NEAR(Mathf::DeltaAngle(out.x, e.x), 0.0f, 1e-2f);
        EXPECT_TRUE(SameRotation(Quaternion::Euler(out), q, 2e-2f));
    }
    Quaternion q;
    q.set_eulerAngles({0, 45, 0});
    EXPECT_TRUE(SameRotation(q, Quaternion::AngleAxis(45, Vector3::up())));
}

TEST(MathQuaternion, RotatingVectorsMatchesAxisAngle) {
    struct Case {
        Vector3 axis;
        float angle;
        Vector3 v;
    };
    // Several axes are not unit length, so AngleAxis has to normalise them. The 120 degree turn
    // about (1, 1, 1) cycles the axes and takes right to up.
    const Case cases[] = {
        {Vector3::up(), 90, Vector3::forward()},  {Vector3::up(), -30, {1, 2, 3}},
        {{1, 1, 1}, 120, Vector3::right()},       {{0, 0, 5}, 45, {2, 0, 1}},
        {{-0.3f, 0.8f, 0.2f}, 275, {0.5f, -4, 2}}, {Vector3::right(), 180, {0, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.axis) + " by " + std::to_string(c.angle));
        const Quaternion q = Quaternion::AngleAxis(c.angle, c.axis);
        EXPECT_TRUE(IsUnit(q));
        EXPECT_TRUE(Near(q * c.v, RotateAroundAxis(c.v, c.axis, c.angle), 1e-4f));
        EXPECT_NEAR((q * c.v).magnitude(), c.v.magnitude(), 1e-4f);
    }
    // A zero axis names no direction, so the angle is ignored and no rotation results.
    EXPECT_EQ(Quaternion::AngleAxis(90, Vector3::zero()), Quaternion::identity());
}

TEST(MathQuaternion, ProductComposesRightToLeft) {
    const Quaternion a = Quaternion::Euler(10, 50, -20);
    const Quaternion b = Quaternion::AngleAxis(70, {1, -2, 0.5f});
    const Vector3 v(0.3f, 2, -1);
    // In a * b the right operand b is applied to the vector first.
    EXPECT_TRUE(Near((a * b) * v, a * (b * v)));
    Quaternion c = a;
    // The in-place form multiplies on the right, giving a * b and not b * a.
    c *= b;
    EXPECT_TRUE(SameRotation(c, a * b));
}

TEST(MathQuaternion, ToAngleAxisRoundTrips) {
    float angle = 0;
    Vector3 axis;
    Quaternion::AngleAxis(72, {0, 0, -3}).ToAngleAxis(angle, axis);
    EXPECT_NEAR(angle, 72.0f, 1e-3f);
    // The axis comes back at unit length, although it went in with length 3.
    EXPECT_TRUE(Near(axis, Vector3::back()));

    // Identity has no natural axis, but callers still get one of unit length; its direction is
    // left open here. The reused angle variable still holds 72, so the call has to overwrite it.
    Quaternion::identity().ToAngleAxis(angle, axis);
    EXPECT_NEAR(angle, 0.0f, 1e-3f);
    EXPECT_NEAR(axis.magnitude(), 1.0f, 1e-5f);
}

TEST(MathQuaternion, LookRotationPointsForwardAndKeepsUp) {
    struct Case {
        Vector3 forward, up;
    };
    // The up vectors need not be perpendicular to forward or of unit length: (1, 0, 1) with (0, 1,
    // 0.5) has a dot product of 0.5.
    const Case cases[] = {
        {Vector3::right(), Vector3::up()},   {Vector3::down(), Vector3::forward()}, {{1, 0, 1}, {0, 1, 0.5f}},
        {{-2, 3, 0.5f}, Vector3::up()},       {Vector3::back(), Vector3::up()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.forward));
        const Quaternion q = Quaternion::LookRotation(c.forward, c.up);
        EXPECT_TRUE(IsUnit(q));
        // Forward is met exactly; up is only a hint and gives way where the two conflict.
        EXPECT_TRUE(Near(q * Vector3::forward(), c.forward.normalized()));
        const Vector3 up = q * Vector3::up();
        EXPECT_NEAR(Vector3::Dot(up, c.forward.normalized()), 0.0f, 1e-5f);
        EXPECT_GT(Vector3::Dot(up, c.up), 0.0f);  // leans towards the hint
        // Right stays perpendicular to the hint, which rules out roll around the forward axis.
        EXPECT_NEAR(Vector3::Dot(q * Vector3::right(), c.up), 0.0f, 1e-5f);
    }
    // Without an up argument the result is the same as with Vector3::up().
    EXPECT_EQ(Quaternion::LookRotation(Vector3::forward()), Quaternion::identity());
    EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::right()), Quaternion::Euler(0, 90, 0)));
    EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::back()), Quaternion::Euler(0, 180, 0)));
}

TEST(MathQuaternion, LookRotationDegenerateInputs) {
    EXPECT_EQ(Quaternion::LookRotation(Vector3::zero()), Quaternion::identity());
    // A vector this short counts as zero, since normalising it would turn noise into a direction.
    EXPECT_EQ(Quaternion::LookRotation({1e-7f, 0, 0}), Quaternion::identity());
    // Up parallel to forward: still a valid rotation onto forward.
    const Quaternion q = Quaternion::LookRotation(Vector3::up(), Vector3::up());
    EXPECT_TRUE(IsUnit(q));
    EXPECT_TRUE(Near(q * Vector3::forward(), Vector3::up()));
}

TEST(MathQuaternion, FromToRotationTable) {
    struct Case {
        Vector3 from, to;
    };
    // Lengths are irrelevant, as in (3, 0, 0) to (0, 0, 5). Opposite vectors have a zero cross
    // product, so FromToRotation has to find a perpendicular axis by other means.
    const Case cases[] = {
        {Vector3::right(), Vector3::up()}, {Vector3::forward(), {1, 1, 1}}, {{3, 0, 0}, {0, 0, 5}},
        {Vector3::up(), Vector3::down()},  // opposite: any half turn works
        {Vector3::right(), Vector3::left()}, {{1, 2, 3}, {-1, -2, -3}}, {{0.2f, -1, 0.4f}, {0.21f, -1, 0.4f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.from) + " -> " + testing::PrintToString(c.to));
        const Quaternion q = Quaternion::FromToRotation(c.from, c.to);
        EXPECT_TRUE(IsUnit(q));
        EXPECT_TRUE(Near(q * c.from.normalized(), c.to.normalized(), 1e-4f));
        // Shortest arc: the rotation angle equals the angle between the vectors.
        EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), q), Vector3::Angle(c.from, c.to), 2e-2f);
    }
    // Parallel vectors of different length need no turn, and a zero vector below has no direction
    // to turn from; both give identity.
    EXPECT_EQ(Quaternion::FromToRotation(Vector3::right(), Vector3::right() * 4.0f), Quaternion::identity());
    EXPECT_EQ(Quaternion::FromToRotation(Vector3::zero(), Vector3::up()), Quaternion::identity());
    // The axis of a plain turn is perpendicular to both vectors.
    EXPECT_TRUE(SameRotation(Quaternion::FromToRotation(Vector3::forward(), Vector3::right()),
                             Quaternion::AngleAxis(90, Vector3::up())));
}

TEST(MathQuaternion, SlerpAndLerpMidpoints) {
    const Quaternion a = Quaternion::identity();
    const Quaternion b = Quaternion::AngleAxis(90, Vector3::up());
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 0.5f), Quaternion::AngleAxis(45, Vector3::up()), 1e-3f));
    // Slerp moves at constant angular speed, so a quarter of 90 is 22.5. A normalised straight
    // blend would give about 21.6 here, which is why Lerp is compared at the midpoint and the
    // clamped start only.
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 0.25f), Quaternion::AngleAxis(22.5f, Vector3::up()), 1e-3f));
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 2.0f), b, 1e-3f));  // clamped
    // The unclamped form carries on past b at the same rate, 2 * 90 = 180.
    EXPECT_TRUE(SameRotation(Quaternion::SlerpUnclamped(a, b, 2.0f), Quaternion::AngleAxis(180, Vector3::up()), 1e-2f));
    // Symmetric case: Lerp lands on the same midpoint, normalised.
    const Quaternion lerped = Quaternion::Lerp(a, b, 0.5f);
    EXPECT_TRUE(IsUnit(lerped));
    EXPECT_TRUE(SameRotation(lerped, Quaternion::AngleAxis(45, Vector3::up()), 1e-3f));
    // A negative t is clamped to 0 and returns the start.
    EXPECT_TRUE(SameRotation(Quaternion::Lerp(a, b, -1.0f), a, 1e-3f));
}

TEST(MathQuaternion, InterpolationTakesTheShorterArc) {
    const Quaternion b = Quaternion::AngleAxis(90, Vector3::up());
    // Same rotation as b with the opposite sign. Its dot product with identity is negative, and
    // without a sign flip the blend would go the long way round and stop at -135 instead of 45.
    const Quaternion negB(-b.x, -b.y, -b.z, -b.w);
    const Quaternion mid = Quaternion::AngleAxis(45, Vector3::up());
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(Quaternion::identity(), negB, 0.5f), mid, 1e-3f));
    EXPECT_TRUE(SameRotation(Quaternion::Lerp(Quaternion::identity(), negB, 0.5f), mid, 1e-3f));
    // 10 and 350 degrees meet at 0, not at 180.
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(Quaternion::AngleAxis(10, Vector3::up()),
                                               Quaternion::AngleAxis(350, Vector3::up()), 0.5f),
                             Quaternion::identity(), 1e-3f));
    // Nearly equal inputs take the straight-blend path and stay exact.
    const Quaternion c = Quaternion::AngleAxis(0.01f, Vector3::right());
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(Quaternion::identity(), c, 0.5f),
                             Quaternion::AngleAxis(0.005f, Vector3::right()), 1e-4f));
}

TEST(MathQuaternion, RotateTowardsClampsTheStep) {
    const Quaternion from = Quaternion::identity();
    const Quaternion to = Quaternion::AngleAxis(90, Vector3::up());
    struct Case {
        float maxDelta, expectedAngle;
    };
    // A step larger than the remaining 90 stops at the target instead of overshooting, and a
    // negative step turns away from it.
    const Case cases[] = {{30, 30}, {89, 89}, {90, 90}, {200, 90}, {0, 0}, {-30, -30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxDelta);
        const Quaternion r = Quaternion::RotateTowards(from, to, c.maxDelta);
        EXPECT_TRUE(SameRotation(r, Quaternion::AngleAxis(c.expectedAngle, Vector3::up()), 1e-3f));
    }
    // With no angle left to cover there is nothing to divide the step by, so the target itself
    // must come back.
    EXPECT_EQ(Quaternion::RotateTowards(to, to, 5), to);
}

TEST(MathQuaternion, AngleInverseAndEquality) {
    const Quaternion q = Quaternion::Euler(30, -60, 15);
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::AngleAxis(90, Vector3::up())), 90.0f, 1e-3f);
    // Angle reports the shorter way round, 360 - 270 = 90.
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::AngleAxis(270, Vector3::up())), 90.0f, 1e-3f);
    // Guards small angles. The w component is about 1 - 9.5e-8, close to the float spacing near 1,
    // so a plain arc cosine of the float dot product would give roughly 0.056.
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::AngleAxis(0.05f, Vector3::up())), 0.05f, 1e-3f);
    const Quaternion negQ(-q.x, -q.y, -q.z, -q.w);
    EXPECT_NEAR(Quaternion::Angle(q, negQ), 0.0f, 1e-3f);

    EXPECT_TRUE(SameRotation(q * Quaternion::Inverse(q), Quaternion::identity(), 1e-3f));
    const Vector3 v(1, -2, 3);
    // For a unit quaternion the inverse undoes the rotation when applied after it.
    EXPECT_TRUE(Near(Quaternion::Inverse(q) * (q * v), v));

    // Equality tolerates rounding but is sign-sensitive.
    EXPECT_TRUE(q == Quaternion(q.x + 1e-7f, q.y, q.z, q.w));
    EXPECT_TRUE(q != Quaternion::Euler(31, -60, 15));
    // Angle(q, negQ) is 0 above, so == is not a test for the same rotation, and neither is
    // EXPECT_EQ, which relies on it.
    EXPECT_TRUE(q != negQ);
}

TEST(MathQuaternion, NormalizeHandlesDriftAndZero) {
    // Dividing by the length sqrt(8) gives y = w = 0.7071, a half angle of 45 and so a turn of 90
    // about up.
    Quaternion q(0, 2, 0, 2);
    q.Normalize();
    EXPECT_TRUE(IsUnit(q));
    EXPECT_TRUE(SameRotation(q, Quaternion::AngleAxis(90, Vector3::up())));
    // A zero quaternion has no length to divide by and becomes identity, in the member and the
    // static form alike.
    EXPECT_EQ(Quaternion(0, 0, 0, 0).normalized(), Quaternion::identity());
    EXPECT_EQ(Quaternion::Normalize(Quaternion(0, 0, 0, 0)), Quaternion::identity());
    const Quaternion inv = Quaternion::Inverse(Quaternion(0, 0, 0, 0));
    EXPECT_FALSE(std::isnan(inv.w));
}

}  // namespace
}  // namespace engine
