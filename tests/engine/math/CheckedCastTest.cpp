/*
 * Checks a numeric conversion that returns an optional: the converted value when the target type
 * can take it, otherwise nullopt. Integer targets demand an exact value, so fractions are refused
 * rather than truncated. Floating-point targets accept rounding but refuse NaN, infinity and
 * magnitudes beyond their range.
 */
#include "engine/math/CheckedCast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace engine {
namespace {

// Every narrowing that outside numbers go through: the edges of each range
// and the values that are undefined behaviour for a plain static_cast.
TEST(CheckedCast, KeepsWhatFitsAndRefusesTheRest) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Results of different target types are widened to an optional int64, so one table can hold
    // them all; an empty result stays empty through that conversion. The casts run while the table
    // is built, and the loop only compares.
    struct Case {
        std::string what;
        std::optional<std::int64_t> got;
        std::optional<std::int64_t> expected;
    };
    // Values just past a limit matter most. Keeping only the low 32 bits of 2^32 + 1 would give a
    // plausible 1. The double 2^63 is one above the int64 maximum, which a double cannot hold and
    // rounds up to 2^63, so a simple "<= max" test in double would let it through. The lower
    // limit, -2^63, is exact and must be accepted.
    const Case cases[] = {
        {"int64 2^40 into int", CheckedCast<int>(std::int64_t{1} << 40), std::nullopt},
        {"int64 2^32+1 into int", CheckedCast<int>(std::int64_t{4294967297}), std::nullopt},
        {"int64 max int into int", CheckedCast<int>(std::int64_t{2147483647}), 2147483647},
        {"int64 min int into int", CheckedCast<int>(std::int64_t{-2147483648LL}), -2147483648LL},
        {"int64 max int + 1 into int", CheckedCast<int>(std::int64_t{2147483648LL}), std::nullopt},
        {"int64 -1 into uint32", CheckedCast<std::uint32_t>(std::int64_t{-1}), std::nullopt},
        {"uint64 max into int64", CheckedCast<std::int64_t>(std::numeric_limits<std::uint64_t>::max()), std::nullopt},
        {"uint64 2^63 - 1 into int64", CheckedCast<std::int64_t>(std::uint64_t{9223372036854775807ULL}),
         std::numeric_limits<std::int64_t>::max()},
        {"double 2.0 into int", CheckedCast<int>(2.0), 2},
        {"double -0.0 into int", CheckedCast<int>(-0.0), 0},
        {"double -0.5 into int", CheckedCast<int>(-0.5), std::nullopt},
        {"double 2.5 into int", CheckedCast<int>(2.5), std::nullopt},
        {"double 1e30 into int", CheckedCast<int>(1e30), std::nullopt},
        {"double 1e30 into int64", CheckedCast<std::int64_t>(1e30), std::nullopt},
        {"double 2^31 into int", CheckedCast<int>(2147483648.0), std::nullopt},
        {"double -2^31 into int", CheckedCast<int>(-2147483648.0), -2147483648LL},
        {"double 2^63 into int64", CheckedCast<std::int64_t>(9223372036854775808.0), std::nullopt},
        {"double -2^63 into int64", CheckedCast<std::int64_t>(-9223372036854775808.0),
         std::numeric_limits<std::int64_t>::min()},
        {"double -1 into uint8", CheckedCast<std::uint8_t>(-1.0), std::nullopt},
        {"double 255 into uint8", CheckedCast<std::uint8_t>(255.0), 255},
        {"double 256 into uint8", CheckedCast<std::uint8_t>(256.0), std::nullopt},
        {"NaN into int", CheckedCast<int>(kNaN), std::nullopt},
        {"infinity into int64", CheckedCast<std::int64_t>(kInf), std::nullopt},
        {"float 3e9 into int", CheckedCast<int>(3e9f), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(CheckedCast, FloatingPointTargetsTakeFiniteNumbersInRange) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    // Rounding to the nearest float is allowed here, unlike the fraction 2.5 for an int. Comparing
    // an optional with a plain value also proves it is not empty.
    EXPECT_EQ(CheckedCast<float>(0.1), 0.1f);
    EXPECT_EQ(CheckedCast<float>(-3.4e38), -3.4e38f);
    EXPECT_EQ(CheckedCast<float>(1e300), std::nullopt);
    EXPECT_EQ(CheckedCast<float>(-1e300), std::nullopt);
    EXPECT_EQ(CheckedCast<float>(kNaN), std::nullopt);
    // Non-finite input is refused even when source and target are the same type.
    EXPECT_EQ(CheckedCast<double>(kNaN), std::nullopt);
    EXPECT_EQ(CheckedCast<double>(std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(CheckedCast<double>(1e300), 1e300);
    // The maximum, 2^64 - 1, has no exact float and rounds to 2^64, which is still within float
    // range.
    EXPECT_EQ(CheckedCast<float>(std::numeric_limits<std::uint64_t>::max()), 18446744073709551616.0f);
}

}  // namespace
}  // namespace engine
