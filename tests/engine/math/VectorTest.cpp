/*
 * Pins down the arithmetic of the float and integer vector types with small inputs whose results
 * can be worked out by hand. Float vectors compare with a tolerance, so EXPECT_EQ on two of them
 * forgives tiny rounding errors, while EXPECT_EQ on a plain float, such as a squared length, is
 * exact. Where another tolerance is wanted, the tests use Near or EXPECT_NEAR. The tests share no
 * state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/MathTestSupport.h"

namespace engine {
namespace {

using math_test::HasNaN;
using math_test::Near;

// The cut-off is boxed in from both sides: a length of 9e-6 must still collapse to zero, while
// 2e-5 must already give a full unit vector.
TEST(MathVector, NormalisingZeroOrTinyVectorsGivesZeroNotNaN) {
    const Vector3 tiny3[] = {Vector3::zero(), {1e-6f, 0, 0}, {1e-6f, -1e-6f, 1e-6f}, {0, 9e-6f, 0}};
    for (const auto& v : tiny3) {
        SCOPED_TRACE(testing::PrintToString(v));
        EXPECT_FALSE(HasNaN(v.normalized()));
        // Comparing the squared length as a float demands an exact zero. Comparing with
        // Vector3::zero() would let an unchanged 1e-6 vector pass, because vector equality is
        // approximate.
        EXPECT_EQ(v.normalized().sqrMagnitude(), 0.0f);
        Vector3 copy = v;
        copy.Normalize();
        EXPECT_EQ(copy.sqrMagnitude(), 0.0f);
    }
    EXPECT_EQ(Vector2(1e-7f, 0).normalized().sqrMagnitude(), 0.0f);
    EXPECT_EQ(Vector4(0, 0, 0, 1e-7f).normalized().sqrMagnitude(), 0.0f);

    EXPECT_TRUE(Near(Vector3(0, 2e-5f, 0).normalized(), Vector3::up()));
    EXPECT_TRUE(Near(Vector3(3, 0, 4).normalized(), Vector3(0.6f, 0, 0.8f)));
    EXPECT_TRUE(Near(Vector2(-5, 0).normalized(), Vector2::left()));
    EXPECT_NEAR(Vector4(1, 1, 1, 1).normalized().magnitude(), 1.0f, 1e-6f);
}

// A difference of 5e-6 counts as equal and one of 2e-5 does not. Equality of this kind is not
// transitive, so a chain of equal neighbours can end in unequal vectors.
TEST(MathVector, EqualityIsApproximateAtOneHundredThousandth) {
    EXPECT_TRUE(Vector3(1, 0, 0) == Vector3(1.000005f, 0, 0));
    EXPECT_FALSE(Vector3(1, 0, 0) == Vector3(1.00002f, 0, 0));
    EXPECT_TRUE(Vector3(1, 0, 0) != Vector3(1, 0.0001f, 0));
    EXPECT_TRUE(Vector2(0, 0) == Vector2(5e-6f, -5e-6f));
    EXPECT_FALSE(Vector4(0, 0, 0, 0) == Vector4(0, 0, 0, 2e-5f));
}

// Taking right, up, forward in a cycle, the cross product of two neighbours gives the third;
// swapping the operands would flip the sign.
TEST(MathVector, AxesFollowLeftHandedYUp) {
    EXPECT_EQ(Vector3::Cross(Vector3::up(), Vector3::forward()), Vector3::right());
    EXPECT_EQ(Vector3::Cross(Vector3::right(), Vector3::up()), Vector3::forward());
    EXPECT_EQ(Vector3::Cross(Vector3::forward(), Vector3::right()), Vector3::up());
    EXPECT_EQ(-Vector3::forward(), Vector3::back());
    EXPECT_EQ(Vector3::left() + Vector3::right(), Vector3::zero());
    EXPECT_EQ(Vector2::Perpendicular(Vector2::right()), Vector2::up());
}

TEST(MathVector, OperatorsAndIndexing) {
    Vector3 v(1, 2, 3);
    EXPECT_EQ(v * 2.0f, Vector3(2, 4, 6));
    EXPECT_EQ(2.0f * v, Vector3(2, 4, 6));
    EXPECT_EQ(v / 2.0f, Vector3(0.5f, 1, 1.5f));
    EXPECT_EQ(v - Vector3::one(), Vector3(0, 1, 2));
    EXPECT_EQ(Vector3::Scale(v, {2, 0, -1}), Vector3(2, 0, -3));
    // Writing through the index must change the vector itself: 1 + 2 + 7 gives 10, and the
    // compound operators then turn (1, 2, 7) into (2, 3, 8) and (4, 6, 16).
    v[2] = 7.0f;
    EXPECT_EQ(v[0] + v[1] + v[2], 10.0f);
    v += Vector3::one();
    v *= 2.0f;
    EXPECT_EQ(v, Vector3(4, 6, 16));

    // The product of two Vector2 values works per component, 1 * 3 and 2 * 4, and is not a dot
    // product.
    EXPECT_EQ(Vector2(1, 2) * Vector2(3, 4), Vector2(3, 8));
    Vector4 q(1, 2, 3, 4);
    q[3] = 0.0f;
    EXPECT_EQ(q, Vector4(1, 2, 3, 0));
}

// Widening fills the absent component with 0 unless a value is given, and narrowing drops the
// extra ones. Going from Vector4 to Vector3 does not divide by w: (1, 2, 3, 4) stays (1, 2, 3).
TEST(MathVector, ConversionsBetweenDimensions) {
    const Vector3 fromTwo(Vector2(1, 2));
    EXPECT_EQ(fromTwo, Vector3(1, 2, 0));
    EXPECT_EQ(Vector3(Vector2(1, 2), 5.0f).z, 5.0f);
    EXPECT_EQ(static_cast<Vector2>(Vector3(1, 2, 3)), Vector2(1, 2));
    EXPECT_EQ(Vector4(Vector3(1, 2, 3), 1.0f), Vector4(1, 2, 3, 1));
    EXPECT_EQ(static_cast<Vector3>(Vector4(1, 2, 3, 4)), Vector3(1, 2, 3));
}

TEST(MathVector, AnglesTable) {
    struct Case {
        Vector3 from, to, axis;
        float angle, signedAngle;
    };
    // Angles are in degrees. The signed angle has the size of the plain one and takes its sign
    // from the side of the axis on which the cross product of from and to lies: (1, 1, 0) to right
    // has a cross product along -Z, so around forward it is -45. For opposite vectors the cross
    // product vanishes, and the expected sign is plus.
    const Case cases[] = {
        {Vector3::right(), Vector3::up(), Vector3::forward(), 90, 90},
        {Vector3::up(), Vector3::right(), Vector3::forward(), 90, -90},
        // Yaw to the right around +Y is positive.
        {Vector3::forward(), Vector3::right(), Vector3::up(), 90, 90},
        {Vector3::right(), Vector3::left(), Vector3::up(), 180, 180},
        {Vector3::right(), Vector3::right() * 5.0f, Vector3::up(), 0, 0},
        {{1, 1, 0}, Vector3::right(), Vector3::forward(), 45, -45},
        // Degenerate input yields 0, not NaN.
        {Vector3::zero(), Vector3::up(), Vector3::forward(), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.from) + " -> " + testing::PrintToString(c.to));
        EXPECT_NEAR(Vector3::Angle(c.from, c.to), c.angle, 1e-3f);
        EXPECT_NEAR(Vector3::SignedAngle(c.from, c.to, c.axis), c.signedAngle, 1e-3f);
    }
    EXPECT_NEAR(Vector2::SignedAngle(Vector2::right(), Vector2::up()), 90.0f, 1e-4f);
    EXPECT_NEAR(Vector2::SignedAngle(Vector2::up(), Vector2::right()), -90.0f, 1e-4f);
    EXPECT_NEAR(Vector2::Angle(Vector2(1, 1), Vector2(-1, 1)), 90.0f, 1e-4f);
    EXPECT_EQ(Vector2::Angle(Vector2::zero(), Vector2::zero()), 0.0f);
}

TEST(MathVector, ProjectionAndReflection) {
    // The vector projected onto need not have unit length: the dot product 8 over the squared
    // length 4 gives 2, and 2 * (0, 2, 0) is (0, 4, 0). With a zero vector that division has no
    // meaning, so the result must be zero.
    EXPECT_EQ(Vector3::Project({3, 4, 5}, {0, 2, 0}), Vector3(0, 4, 0));
    EXPECT_EQ(Vector3::Project({3, 4, 5}, Vector3::zero()), Vector3::zero());
    EXPECT_EQ(Vector3::ProjectOnPlane({3, 4, 5}, Vector3::up() * 3.0f), Vector3(3, 0, 5));
    EXPECT_EQ(Vector3::Reflect({1, -1, 0}, Vector3::up()), Vector3(1, 1, 0));
    EXPECT_EQ(Vector2::Reflect({1, -1}, Vector2::up()), Vector2(1, 1));
    EXPECT_EQ(Vector4::Project({1, 2, 3, 4}, {0, 0, 0, 2}), Vector4(0, 0, 0, 4));
}

TEST(MathVector, LerpMoveTowardsAndClamp) {
    const Vector3 a(0, 0, 0), b(10, 0, 0);
    EXPECT_EQ(Vector3::Lerp(a, b, 0.25f), Vector3(2.5f, 0, 0));
    EXPECT_EQ(Vector3::Lerp(a, b, 2.0f), b);
    EXPECT_EQ(Vector3::Lerp(a, b, -1.0f), a);
    EXPECT_EQ(Vector3::LerpUnclamped(a, b, 2.0f), Vector3(20, 0, 0));
    EXPECT_EQ(Vector3::MoveTowards(a, b, 3.0f), Vector3(3, 0, 0));
    EXPECT_EQ(Vector3::MoveTowards(a, b, 30.0f), b);  // never overshoots
    // Start and target coincide, so there is no direction to move in; the point must come back
    // unchanged.
    EXPECT_EQ(Vector3::MoveTowards(b, b, 1.0f), b);
    EXPECT_EQ(Vector2::MoveTowards({0, 0}, {0, 4}, 1.0f), Vector2(0, 1));
    // The length is 10 and the limit 5, so each component is halved. The next case is shorter than
    // the limit and must not be stretched up to it.
    EXPECT_EQ(Vector3::ClampMagnitude({0, 6, 8}, 5.0f), Vector3(0, 3, 4));
    EXPECT_EQ(Vector3::ClampMagnitude({0, 1, 0}, 5.0f), Vector3(0, 1, 0));
    EXPECT_EQ(Vector3::Min({1, 5, -2}, {3, 0, -1}), Vector3(1, 0, -2));
    EXPECT_EQ(Vector3::Max({1, 5, -2}, {3, 0, -1}), Vector3(3, 5, -1));
    EXPECT_FLOAT_EQ(Vector3::Distance({1, 2, 3}, {4, 6, 3}), 5.0f);
}

TEST(MathVector, SmoothDampConvergesAndStopsAtTarget) {
    Vector3 pos(0, 0, 0), vel;
    const Vector3 target(3, -4, 12);
    for (int i = 0; i < 600; ++i) {
        // The same vel goes into every call, because the damping keeps its speed there between
        // steps. In this five-argument form the last value is the time step; the six-argument form
        // below puts a speed limit before it.
        pos = Vector3::SmoothDamp(pos, target, vel, 0.25f, 1.0f / 60.0f);
        // The start is the origin and the target is 13 away, so a distance above 13 from the
        // origin would mean an overshoot.
        ASSERT_LE(Vector3::Distance(Vector3::zero(), pos), target.magnitude() + 1e-4f);
    }
    EXPECT_TRUE(Near(pos, target, 1e-3f));
    EXPECT_LT(vel.magnitude(), 1e-2f);

    Vector2 p2(0, 0), v2;
    // At most 5 units a second for 100 steps of 0.1 seconds makes 50, or 52.5 with the slack, so
    // the target at 100 stays out of reach.
    for (int i = 0; i < 100; ++i) p2 = Vector2::SmoothDamp(p2, {100, 0}, v2, 1.0f, 5.0f, 0.1f);
    EXPECT_LE(p2.x, 5.0f * 0.1f * 100 * 1.05f);  // speed limited
    EXPECT_GT(p2.x, 0.0f);
}

// Both vector types share one spring: the speed limit holds for the step's
// length (a per-axis clamp would let a diagonal move faster), and a zero
// time step changes nothing.
TEST(MathVector, SmoothDampLimitsTheStepLengthAndSkipsZeroDeltaTime) {
    auto check = [](auto start, auto target) {
        using V = decltype(start);
        constexpr float kMaxSpeed = 2.0f, kDt = 0.02f;
        V pos = start, vel;
        for (int i = 0; i < 200; ++i) {
            const V next = V::SmoothDamp(pos, target, vel, 0.5f, kMaxSpeed, kDt);
            // A full step is 2 * 0.02 = 0.04, or 0.042 with the slack. Limiting each axis alone
            // would allow about 0.057 on the 2D diagonal and 0.069 on the 3D one.
            ASSERT_LE((next - pos).magnitude(), kMaxSpeed * kDt * 1.05f) << "step " << i;
            pos = next;
        }
        // The limit allows at most about 8 units in 200 steps, so 5 shows that the point really
        // travels and does not pass the check above by standing still.
        EXPECT_GT((pos - start).magnitude(), 5.0f);

        V kept = vel;
        EXPECT_TRUE(V::SmoothDamp(pos, target, vel, 0.5f, kMaxSpeed, 0.0f) == pos);
        EXPECT_TRUE(vel == kept);
    };
    check(Vector2(0, 0), Vector2(100, 100));
    check(Vector3(0, 0, 0), Vector3(100, 100, 100));
}

TEST(MathVector, OrthoNormalizeBuildsAnOrthonormalBasis) {
    struct Case {
        Vector3 normal, tangent, binormal;
    };
    const Case cases[] = {
        {{0, 3, 0}, {1, 1, 0}, {0, 0, 7}},
        {{1, 2, 3}, {-2, 0, 5}, {1, 1, 1}},
        {{0, 0, 2}, {0, 0, 5}, {0, 0, 1}},  // tangent and binormal parallel to normal
    };
    // Each case is copied because OrthoNormalize writes its results into its arguments, and the
    // table is const.
    for (auto c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.normal));
        Vector3::OrthoNormalize(c.normal, c.tangent, c.binormal);
        EXPECT_NEAR(c.normal.magnitude(), 1.0f, 1e-5f);
        EXPECT_NEAR(c.tangent.magnitude(), 1.0f, 1e-5f);
        EXPECT_NEAR(c.binormal.magnitude(), 1.0f, 1e-5f);
        EXPECT_NEAR(Vector3::Dot(c.normal, c.tangent), 0.0f, 1e-5f);
        EXPECT_NEAR(Vector3::Dot(c.normal, c.binormal), 0.0f, 1e-5f);
        EXPECT_NEAR(Vector3::Dot(c.tangent, c.binormal), 0.0f, 1e-5f);
    }
    // The normal only changes length. The tangent loses its part along the normal, (2, 7, 0) to
    // (2, 0, 0), and is then scaled to right.
    Vector3 n(0, 5, 0), t(2, 7, 0);
    Vector3::OrthoNormalize(n, t);
    EXPECT_EQ(n, Vector3::up());
    EXPECT_EQ(t, Vector3::right());  // keeps the tangent's in-plane direction
}

TEST(MathVector, IntVectors) {
    // Halves round to the even neighbour: 2.5 gives 2, -2.5 gives -2, and 3.5 below gives 4.
    EXPECT_EQ(Vector2Int::RoundToInt({2.5f, -2.5f}), Vector2Int(2, -2));
    EXPECT_EQ(Vector2Int::FloorToInt({-0.5f, 1.9f}), Vector2Int(-1, 1));
    EXPECT_EQ(Vector2Int::CeilToInt({-0.5f, 1.1f}), Vector2Int(0, 2));
    EXPECT_EQ(Vector3Int::RoundToInt({3.5f, 0.4f, -1.6f}), Vector3Int(4, 0, -2));
    EXPECT_EQ(Vector3Int::FloorToInt({-0.1f, 0.9f, -2.0f}), Vector3Int(-1, 0, -2));
    EXPECT_FLOAT_EQ(Vector2Int::Distance({0, 0}, {3, 4}), 5.0f);
    EXPECT_FLOAT_EQ(Vector3Int(2, 3, 6).magnitude(), 7.0f);
    EXPECT_EQ(Vector3Int(2, 3, 6).sqrMagnitude(), 49);
    EXPECT_EQ(Vector2Int(1, 2) + Vector2Int(3, 4) * 2, Vector2Int(7, 10));
    // Integer division cuts towards zero, so -7 / 2 is -3, whereas FloorToInt goes down and turns
    // -0.5 into -1.
    EXPECT_EQ(Vector3Int(7, -7, 8) / 2, Vector3Int(3, -3, 4));
    EXPECT_EQ(Vector3Int::Min({1, 5, 2}, {3, 0, 2}), Vector3Int(1, 0, 2));
    Vector3Int c(-5, 5, 50);
    c.Clamp(Vector3Int::zero(), {10, 10, 10});
    EXPECT_EQ(c, Vector3Int(0, 5, 10));

    const Vector2 asFloat = Vector2Int(3, -4);
    EXPECT_EQ(asFloat, Vector2(3, -4));
    const Vector3 asFloat3 = Vector3Int(1, 2, 3);
    EXPECT_EQ(asFloat3, Vector3(1, 2, 3));
    EXPECT_EQ(Vector3Int::forward(), Vector3Int(0, 0, 1));
}

}  // namespace
}  // namespace engine
