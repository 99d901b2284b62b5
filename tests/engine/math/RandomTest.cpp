/*
 * Checks the seeded generator RandomState and the static Random facade that forwards to an
 * installed one. Every draw advances the state, so tests that compare two generators must make the
 * same calls in the same order on both. Seeds are fixed, which makes the statistical checks
 * repeatable instead of occasionally failing.
 */
#include "engine/math/Random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>
#include <vector>

namespace engine {
namespace {

TEST(Random, SequenceIsPinnedForASeed) {
    // Replays and saved runs depend on this exact sequence.
    RandomState r(12345);
    // A mismatch means that seeding or the step function has changed, and previously stored seeds
    // would then give different results.
    EXPECT_EQ(r.NextUInt(), 692788716u);
    EXPECT_EQ(r.NextUInt(), 3673367756u);
    EXPECT_EQ(r.NextUInt(), 558115199u);
}

TEST(Random, SameSeedSameDrawsAndStateReplays) {
    RandomState a(7), b(7), c(8);
    std::vector<float> fromA;
    bool otherSeedDiffers = false;
    for (int i = 0; i < 100; ++i) {
        fromA.push_back(a.value());
        const float fromC = c.value();
        EXPECT_EQ(fromA.back(), b.value());
        // Two seeds may agree on single draws, so one difference in the whole run is enough.
        otherSeedDiffers = otherSeedDiffers || fromC != fromA.back();
    }
    EXPECT_TRUE(otherSeedDiffers);

    // Taken mid-sequence, after 100 draws. The replay below must repeat the int draw before the
    // float draw to line up.
    const RandomState::State saved = a.state();
    const int x = a.Range(-100, 100);
    const float y = a.Range(0.0f, 5.0f);
    a.set_state(saved);
    EXPECT_EQ(a.Range(-100, 100), x);
    EXPECT_EQ(a.Range(0.0f, 5.0f), y);

    // Reseeding restarts the sequence from its first value, whatever was drawn before.
    a.InitState(7);
    EXPECT_EQ(a.value(), fromA[0]);
}

TEST(Random, AllZeroStateIsNotStuck) {
    RandomState r(1);
    // set_state must swap an all-zero state for another one, as the check below demands.
    r.set_state(RandomState::State{});
    EXPECT_NE(r.state(), RandomState::State{});
    // A single draw may legally be 0, so two are combined before judging.
    EXPECT_NE(r.NextUInt() | r.NextUInt(), 0u);
}

TEST(Random, IntRangeStaysInHalfOpenBounds) {
    struct Case {
        int min, max;
    };
    // INT_MIN to INT_MAX spans 4294967295, which overflows a signed int. The last two rows hold
    // one value each, INT_MAX - 1 and -3.
    const Case cases[] = {{0, 10}, {-5, 5}, {INT_MIN, INT_MAX}, {INT_MAX - 1, INT_MAX}, {-3, -2}};
    RandomState r(99);
    for (const auto& c : cases) {
        for (int i = 0; i < 5000; ++i) {
            const int v = r.Range(c.min, c.max);
            ASSERT_GE(v, c.min);
            ASSERT_LT(v, c.max);
        }
    }
    // Small spans hit every value.
    std::set<int> seen;
    for (int i = 0; i < 1000; ++i) seen.insert(r.Range(0, 4));
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3}));
    // Empty or reversed spans give min.
    EXPECT_EQ(r.Range(3, 3), 3);
    EXPECT_EQ(r.Range(5, 2), 5);
}

TEST(Random, FloatRangeAndValueIncludeBothEnds) {
    RandomState r(3);
    // Both start on the wrong side of the final limits, so those checks cannot pass without real
    // draws.
    float lo = 2.0f, hi = -2.0f;
    double sum = 0;
    constexpr int kDraws = 20000;
    for (int i = 0; i < kDraws; ++i) {
        const float v = r.value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        sum += v;
        const float f = r.Range(-1.5f, 2.5f);
        ASSERT_GE(f, -1.5f);
        ASSERT_LE(f, 2.5f);
        lo = std::min(lo, f);
        hi = std::max(hi, f);
        // Reversed float bounds still draw from the interval between them, unlike the int
        // overload, which returns min.
        const float reversed = r.Range(4.0f, 1.0f);
        ASSERT_GE(reversed, 1.0f);
        ASSERT_LE(reversed, 4.0f);
    }
    // The mean of 20000 uniform draws has a standard error of about 0.002, so 0.02 leaves ample
    // room.
    EXPECT_NEAR(sum / kDraws, 0.5, 0.02);
    // The outer 0.1 of a range 4 wide should catch about 1 draw in 40, roughly 500 here.
    EXPECT_LT(lo, -1.4f);
    EXPECT_GT(hi, 2.4f);
    EXPECT_EQ(r.Range(1.25f, 1.25f), 1.25f);
}

TEST(Random, GeometricDrawsStayOnOrInsideTheUnitShapes) {
    RandomState r(11);
    bool leftHalf = false, rightHalf = false;
    for (int i = 0; i < 2000; ++i) {
        const Vector2 c = r.insideUnitCircle();
        // The squared length is enough, since 1 squared is 1, and it avoids a square root.
        ASSERT_LE(c.x * c.x + c.y * c.y, 1.0f);
        (c.x < 0 ? leftHalf : rightHalf) = true;
        const Vector3 in = r.insideUnitSphere();
        ASSERT_LE(in.x * in.x + in.y * in.y + in.z * in.z, 1.0f);
        const Vector3 on = r.onUnitSphere();
        ASSERT_NEAR(std::sqrt(on.x * on.x + on.y * on.y + on.z * on.z), 1.0f, 1e-5f);
    }
    // Guards against points that are in bounds but fall on one side only.
    EXPECT_TRUE(leftHalf && rightHalf);
}

TEST(Random, FacadeDrawsFromTheInstalledState) {
    RandomState installed(5), reference(5);
    // The facade keeps the pointer and not a copy, so the installed state must outlive its use.
    Random::Install(&installed);
    EXPECT_EQ(&Random::instance(), &installed);
    EXPECT_EQ(Random::Range(0, 100), reference.Range(0, 100));
    EXPECT_EQ(Random::value(), reference.value());
    // Seeding through the facade reseeds the installed object itself.
    Random::InitState(42);
    EXPECT_EQ(installed.state(), RandomState(42).state());
    // Goes back to the default state before the local object leaves scope; otherwise the facade
    // would hold a dangling pointer.
    Random::Install(nullptr);
    EXPECT_NE(&Random::instance(), &installed);
    Random::value();  // the default works without anything installed
}

}  // namespace
}  // namespace engine
