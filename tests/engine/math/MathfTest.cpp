/*
 * Checks the scalar helpers: rounding, wrapping, angles, interpolation, tolerant comparison,
 * powers of two, damping, noise and gamma. Most tests run a table of inputs with hand-worked
 * results, traced so a failure names its row. The damping tests instead simulate frames, feeding
 * each result and the velocity back into the next call. The noise tests check properties such as
 * range, repeatability and spread rather than particular values. Edge inputs such as NaN,
 * infinity, zero length ranges and zero time steps have defined results here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/math/Mathf.h"

namespace engine {
namespace {

// One input with its expected nearest, lower and upper whole number. The round column serves both
// the float and the int version of rounding.
struct RoundCase {
    float in;
    float round;
    int floorInt;
    int ceilInt;
};

TEST(MathMathf, RoundingSendsHalvesToEvenAndFloorCeilToInts) {
    // Negative rows separate floor from truncation: -0.4 floors to -1, while a plain cast to int
    // would give 0. A rounded result of -0.0 still matches the 0.0 in the table, as the two
    // compare equal.
    const RoundCase cases[] = {
        {2.5f, 2.0f, 2, 3},    {3.5f, 4.0f, 3, 4},     {-2.5f, -2.0f, -3, -2}, {-3.5f, -4.0f, -4, -3},
        {0.5f, 0.0f, 0, 1},    {1.5f, 2.0f, 1, 2},     {2.4f, 2.0f, 2, 3},     {2.6f, 3.0f, 2, 3},
        {-2.6f, -3.0f, -3, -2}, {-0.5f, 0.0f, -1, 0},  {7.0f, 7.0f, 7, 7},     {-0.4f, 0.0f, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Mathf::Round(c.in), c.round);
        EXPECT_EQ(Mathf::RoundToInt(c.in), static_cast<int>(c.round));
        EXPECT_EQ(Mathf::FloorToInt(c.in), c.floorInt);
        EXPECT_EQ(Mathf::CeilToInt(c.in), c.ceilInt);
    }
}

// Converting an out-of-range float or NaN to int with a plain cast is undefined behaviour, so
// these helpers have to limit the value first: too large gives the int maximum, too small the
// minimum, and NaN gives 0.
TEST(MathMathf, IntConversionsSaturateInsteadOfOverflowing) {
    EXPECT_EQ(Mathf::FloorToInt(1e20f), std::numeric_limits<int>::max());
    EXPECT_EQ(Mathf::CeilToInt(-1e20f), std::numeric_limits<int>::min());
    EXPECT_EQ(Mathf::RoundToInt(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(Mathf::FloorToInt(Mathf::Infinity), std::numeric_limits<int>::max());
}

// Repeat is a sawtooth that restarts at each multiple of length; pingPong is a triangle wave with
// period 2 * length.
struct WrapCase {
    float t;
    float length;
    float repeat;
    float pingPong;
};

TEST(MathMathf, RepeatAndPingPongTable) {
    // For t = 4 and length 3, repeat gives 4 - 3 = 1 and ping-pong has turned back to 3 - 1 = 2.
    // At t = 3 they part: repeat is back at 0 and ping-pong is at its peak. Negative t continues
    // the same pattern, so -1 repeats to 2, not to -1.
    const WrapCase cases[] = {
        {0.0f, 3.0f, 0.0f, 0.0f},  {1.0f, 3.0f, 1.0f, 1.0f},   {3.0f, 3.0f, 0.0f, 3.0f},
        {4.0f, 3.0f, 1.0f, 2.0f},  {6.0f, 3.0f, 0.0f, 0.0f},   {7.5f, 3.0f, 1.5f, 1.5f},
        {-1.0f, 3.0f, 2.0f, 1.0f}, {-0.5f, 1.0f, 0.5f, 0.5f},  {5.5f, 2.5f, 0.5f, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.t << " over " << c.length);
        EXPECT_NEAR(Mathf::Repeat(c.t, c.length), c.repeat, 1e-5f);
        EXPECT_NEAR(Mathf::PingPong(c.t, c.length), c.pingPong, 1e-5f);
    }
}

TEST(MathMathf, AngleHelpersTakeTheShortWay) {
    struct Case {
        float current, target, delta;
    };
    // The result lies above -180 and up to 180 inclusive. A half turn is therefore reported as
    // +180 even when the target is -180, and whole turns drop out: 1080 to 90 is 90.
    const Case cases[] = {
        {0, 90, 90},   {0, 270, -90}, {350, 10, 20},  {10, 350, -20}, {0, 180, 180},
        {0, -180, 180}, {1080, 90, 90}, {0, 540, 180}, {-30, 30, 60},  {45, 45, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " -> " << c.target);
        EXPECT_NEAR(Mathf::DeltaAngle(c.current, c.target), c.delta, 1e-4f);
    }

    // The result is the start plus part of the short difference and is not wrapped, so halfway
    // from 350 to 10 is 360 rather than 0. Callers that need 0 to 360 must wrap it themselves.
    EXPECT_NEAR(Mathf::LerpAngle(350.0f, 10.0f, 0.5f), 360.0f, 1e-4f);
    EXPECT_NEAR(Mathf::LerpAngle(350.0f, 10.0f, 2.0f), 370.0f, 1e-4f);  // t is clamped
    EXPECT_NEAR(Mathf::MoveTowardsAngle(350.0f, 10.0f, 5.0f), 355.0f, 1e-4f);
    // The step of 30 covers the remaining 20, so the target is returned as given: 10, not 370.
    EXPECT_NEAR(Mathf::MoveTowardsAngle(350.0f, 10.0f, 30.0f), 10.0f, 1e-4f);
    EXPECT_NEAR(Mathf::MoveTowardsAngle(10.0f, 350.0f, 5.0f), 5.0f, 1e-4f);
}

TEST(MathMathf, InterpolationTable) {
    struct Case {
        float a, b, v, inverseLerp;
    };
    // A reversed range works as well: (2.5 - 10) / (0 - 10) = 0.75. Values outside the range are
    // limited to 0 or 1.
    const Case cases[] = {
        {0, 10, 5, 0.5f}, {0, 10, -5, 0.0f}, {0, 10, 15, 1.0f}, {10, 0, 2.5f, 0.75f},
        // Equal ends must not divide by zero.
        {5, 5, 5, 0.0f},  {5, 5, 7, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ".." << c.b << " at " << c.v);
        EXPECT_FLOAT_EQ(Mathf::InverseLerp(c.a, c.b, c.v), c.inverseLerp);
    }

    EXPECT_FLOAT_EQ(Mathf::Lerp(0.0f, 10.0f, 1.5f), 10.0f);
    EXPECT_FLOAT_EQ(Mathf::Lerp(0.0f, 10.0f, -1.0f), 0.0f);
    EXPECT_FLOAT_EQ(Mathf::LerpUnclamped(0.0f, 10.0f, 1.5f), 15.0f);
    EXPECT_FLOAT_EQ(Mathf::SmoothStep(0.0f, 10.0f, 0.5f), 5.0f);
    // With t = 0.25 the curve 3t^2 - 2t^3 gives 0.1875 - 0.03125 = 0.15625, scaled by 10.
    EXPECT_FLOAT_EQ(Mathf::SmoothStep(0.0f, 10.0f, 0.25f), 1.5625f);
    EXPECT_FLOAT_EQ(Mathf::SmoothStep(0.0f, 10.0f, 3.0f), 10.0f);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0.0f, 10.0f, 3.0f), 3.0f);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0.0f, 2.0f, 3.0f), 2.0f);
    // The step is a positive distance; its direction comes from the target.
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(5.0f, 0.0f, 2.0f), 3.0f);
}

TEST(MathMathf, SignClampAndMinMax) {
    // Zero counts as positive, so the result is never 0 in these cases and can be used as a
    // direction factor.
    EXPECT_EQ(Mathf::Sign(0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(-0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(-3.0f), -1.0f);
    EXPECT_EQ(Mathf::Clamp(5, 0, 3), 3);
    EXPECT_EQ(Mathf::Clamp(-2.0f, -1.0f, 1.0f), -1.0f);
    EXPECT_EQ(Mathf::Clamp01(0.25f), 0.25f);
    EXPECT_EQ(Mathf::Min({3.0f, -1.0f, 2.0f}), -1.0f);
    EXPECT_EQ(Mathf::Max({3, 9, 2}), 9);
    // An empty list yields 0 instead of reading a missing first element.
    EXPECT_EQ(Mathf::Min(std::initializer_list<float>{}), 0.0f);
    EXPECT_EQ(Mathf::Abs(-4), 4);
    EXPECT_FLOAT_EQ(Mathf::Log(8.0f, 2.0f), 3.0f);
    EXPECT_FLOAT_EQ(Mathf::Rad2Deg * Mathf::PI, 180.0f);
    EXPECT_FLOAT_EQ(Mathf::Deg2Rad * 180.0f, Mathf::PI);
}

TEST(MathMathf, Approximately) {
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.001f));
    // Close to zero a relative tolerance has nothing to scale with, so only a minute difference
    // passes: Epsilon does, 1e-30 does not.
    EXPECT_TRUE(Mathf::Approximately(0.0f, Mathf::Epsilon));
    EXPECT_FALSE(Mathf::Approximately(0.0f, 1e-30f));
    EXPECT_TRUE(Mathf::Approximately(1e6f, 1e6f + 0.5f));  // relative tolerance
}

TEST(MathMathf, PowersOfTwo) {
    struct Case {
        int value;
        bool isPow;
        int next;
        int closest;
    };
    // Ties go up: 6 is 2 away from both 4 and 8 and gives 8, while 5 gives 4. Zero and negative
    // values give 0. The last row is the largest power of two a 32-bit int can hold, so it must
    // come back unchanged without doubling further.
    const Case cases[] = {
        {0, false, 0, 0},   {1, true, 1, 1},     {2, true, 2, 2},       {3, false, 4, 4},
        {5, false, 8, 4},   {6, false, 8, 8},    {7, false, 8, 8},      {64, true, 64, 64},
        {90, false, 128, 64}, {100, false, 128, 128}, {1000, false, 1024, 1024}, {-4, false, 0, 0},
        {1 << 30, true, 1 << 30, 1 << 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Mathf::IsPowerOfTwo(c.value), c.isPow);
        EXPECT_EQ(Mathf::NextPowerOfTwo(c.value), c.next);
        EXPECT_EQ(Mathf::ClosestPowerOfTwo(c.value), c.closest);
    }
}

TEST(MathMathf, SmoothDampConvergesWithoutOvershoot) {
    float value = 0.0f;
    float velocity = 0.0f;
    float previous = value;
    for (int i = 0; i < 600; ++i) {
        // Velocity is passed by reference and carries the motion from one call to the next, so it
        // must outlive the loop body. In this five-argument form the last value is the time step;
        // the six-argument form puts a maximum speed before it.
        value = Mathf::SmoothDamp(value, 10.0f, velocity, 0.3f, 1.0f / 60.0f);
        ASSERT_LE(value, 10.0f);
        ASSERT_GE(value, previous);  // moves monotonically towards the target
        previous = value;
    }
    EXPECT_NEAR(value, 10.0f, 1e-3f);
    EXPECT_NEAR(velocity, 0.0f, 1e-2f);
}

TEST(MathMathf, SmoothDampRespectsMaxSpeedAndZeroDeltaTime) {
    float value = 0.0f;
    float velocity = 0.0f;
    const float dt = 0.02f;
    for (int i = 0; i < 200; ++i) {
        const float next = Mathf::SmoothDamp(value, 100.0f, velocity, 0.5f, 2.0f, dt);
        // At most 2 units per second allows 0.04 per step, with 5% slack for rounding. The 200
        // steps cover 4 seconds, so 8 is the most it could travel, and passing 5 shows the limit
        // is not overly strict.
        ASSERT_LE(next - value, 2.0f * dt * 1.05f) << "step " << i;
        value = next;
    }
    EXPECT_GT(value, 5.0f);

    velocity = 3.0f;
    // With no time elapsed, position and velocity must both stay as they were; deriving a velocity
    // from a zero step would divide by zero.
    EXPECT_EQ(Mathf::SmoothDamp(4.0f, 10.0f, velocity, 0.3f, 0.0f), 4.0f);
    EXPECT_EQ(velocity, 3.0f);
}

TEST(MathMathf, SmoothDampAngleCrossesZeroTheShortWay) {
    float angle = 350.0f;
    float velocity = 0.0f;
    for (int i = 0; i < 600; ++i) angle = Mathf::SmoothDampAngle(angle, 10.0f, velocity, 0.2f, 1.0f / 60.0f);
    // Compared through DeltaAngle because the angle is not wrapped and settles near 370, which is
    // the same direction as 10.
    EXPECT_NEAR(Mathf::DeltaAngle(angle, 10.0f), 0.0f, 1e-3f);
    EXPECT_GT(angle, 350.0f);  // went up through 360, not down through 180
}

TEST(MathMathf, PerlinNoiseIsDeterministicBoundedAndSmooth) {
    std::vector<float> samples;
    double sum = 0.0, sumSq = 0.0;
    for (int i = -40; i < 40; ++i) {
        for (int j = -40; j < 40; ++j) {
            // Fractional steps keep nearly all samples off whole coordinates, where the noise is
            // flat, and the range includes negative ones.
            const float x = i * 0.173f, y = j * 0.291f;
            const float n = Mathf::PerlinNoise(x, y);
            ASSERT_GE(n, 0.0f);
            ASSERT_LE(n, 1.0f);
            ASSERT_EQ(n, Mathf::PerlinNoise(x, y));
            EXPECT_LT(std::fabs(Mathf::PerlinNoise(x + 1e-3f, y) - n), 0.01f);
            sum += n;
            sumSq += static_cast<double>(n) * n;
            samples.push_back(n);
        }
    }
    const double mean = sum / samples.size();
    // Standard deviation as the root of the mean square minus the squared mean. It rules out a
    // constant 0.5, which would satisfy the other checks.
    const double stddev = std::sqrt(sumSq / samples.size() - mean * mean);
    EXPECT_NEAR(mean, 0.5, 0.05);
    EXPECT_GT(stddev, 0.05);  // actually varies
}

// Gradient noise is zero at whole coordinates, which maps to the middle value 0.5, so sampling
// only at integers gives a flat result.
TEST(MathMathf, PerlinNoiseLatticeAndExtremeInputs) {
    for (int i = -3; i <= 3; ++i)
        for (int j = -3; j <= 3; ++j) EXPECT_FLOAT_EQ(Mathf::PerlinNoise(float(i), float(j)), 0.5f);
    // These magnitudes are too large for a float to keep the added 0.5, and 3e38 is far beyond any
    // integer type, so finding the lattice cell must cope with that.
    for (float big : {1e9f, -1e9f, 3e38f}) {
        const float n = Mathf::PerlinNoise(big + 0.5f, 0.25f);
        EXPECT_GE(n, 0.0f);
        EXPECT_LE(n, 1.0f);
    }
    EXPECT_EQ(Mathf::PerlinNoise(std::numeric_limits<float>::quiet_NaN(), 1.0f), 0.5f);
    EXPECT_EQ(Mathf::PerlinNoise(Mathf::Infinity, 1.0f), 0.5f);
}

TEST(MathMathf, GammaCurves) {
    EXPECT_NEAR(Mathf::GammaToLinearSpace(0.5f), 0.21404f, 1e-4f);
    EXPECT_NEAR(Mathf::LinearToGammaSpace(Mathf::GammaToLinearSpace(0.73f)), 0.73f, 1e-5f);
    // Arguments are value, absmax and exponent. The curve acts on the magnitude and the sign is
    // put back: 0.25 squared is 0.0625, returned as -0.0625.
    EXPECT_NEAR(Mathf::Gamma(-0.25f, 1.0f, 2.0f), -0.0625f, 1e-6f);
    EXPECT_EQ(Mathf::Gamma(3.0f, 1.0f, 2.0f), 3.0f);  // outside absmax passes through
}

}  // namespace
}  // namespace engine
