/*
 * Checks float colours, their byte counterpart and the conversions between them, then arithmetic,
 * interpolation, HSV and the gamma curve. Float colours keep values above 1, and limiting to the
 * displayable range happens on conversion to bytes or when a call asks for it. Alpha joins in
 * arithmetic and interpolation but is left out of brightness and gamma work.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/math/MathTestSupport.h"

namespace engine {
namespace {

using math_test::Near;

TEST(MathColor, Color32ConversionRoundsClampedChannels) {
    struct Case {
        float in;
        int byte;
    };
    // Each channel is clamped, scaled by 255 and rounded to nearest: 0.0019 gives 0.48 and so 0,
    // while 0.0021 gives 0.54 and so 1. NaN has no byte value and must become 0.
    const Case cases[] = {
        {0.0f, 0},   {1.0f, 255},  {0.5f, 128},  // 127.5 rounds to the even 128
        {1.5f, 255}, {-0.2f, 0},   {0.2f, 51},   {0.498f, 127}, {0.502f, 128},
        {1.0f / 255.0f, 1},        {0.0019f, 0}, {0.0021f, 1},  {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const Color32 converted = Color(c.in, c.in, c.in, c.in);
        EXPECT_EQ(converted, Color32(c.byte, c.byte, c.byte, c.byte));
    }
    const Color32 mixed = Color(1.0f, 0.0f, 0.25f, 0.75f);
    // 0.25 * 255 = 63.75 rounds up to 64, and 0.75 * 255 = 191.25 rounds down to 191.
    EXPECT_EQ(mixed, Color32(255, 0, 64, 191));
}

// Byte to float to byte must be lossless, or repeated conversion would make colours drift.
// Rounding absorbs the small error of v / 255 * 255, where truncation could drop a value by one.
TEST(MathColor, EveryByteSurvivesARoundTrip) {
    for (int v = 0; v < 256; ++v) {
        const auto b = static_cast<std::uint8_t>(v);
        const Color c = Color32(b, b, b, b);
        EXPECT_FLOAT_EQ(c.r, v / 255.0f);
        EXPECT_EQ(Color32(c), Color32(b, b, b, b)) << v;
    }
}

TEST(MathColor, Color32Lerp) {
    const Color32 a(0, 100, 255, 255), b(255, 200, 0, 255);
    // Channels falling from 255 to 0 and rising from 0 to 255 both pass 127.5 and must round to
    // 128.
    EXPECT_EQ(Color32::Lerp(a, b, 0.5f), Color32(128, 150, 128, 255));
    EXPECT_EQ(Color32::Lerp(a, b, 2.0f), b);
    EXPECT_EQ(Color32::Lerp(a, b, -1.0f), a);
    // The raw results are 510, 300 and -255, which would wrap around in a byte if they were not
    // limited first.
    EXPECT_EQ(Color32::LerpUnclamped(a, b, 2.0f), Color32(255, 255, 0, 255));  // saturates
}

TEST(MathColor, NamedColoursAndArithmetic) {
    EXPECT_EQ(Color::white(), Color(1, 1, 1, 1));
    EXPECT_EQ(Color::clear().a, 0.0f);
    EXPECT_EQ(Color::black().a, 1.0f);
    EXPECT_EQ(Color::grey(), Color::gray());
    EXPECT_EQ(Color32(Color::yellow()), Color32(255, 235, 4, 255));
    // Alpha is added like the other channels, hence 2.
    EXPECT_EQ(Color::red() + Color::green(), Color(1, 1, 0, 2));
    EXPECT_EQ(Color::white() * Color(0.5f, 0.25f, 0, 1), Color(0.5f, 0.25f, 0, 1));
    EXPECT_EQ(Color::white() * 0.5f, Color(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(Color::white() / 4.0f, Color(0.25f, 0.25f, 0.25f, 0.25f));
    EXPECT_EQ(Color::white() - Color::red(), Color(0, 1, 1, 0));
    EXPECT_EQ(Color(2, 0, 0, 1).r, 2.0f);  // HDR values are not clamped
    Color c = Color::blue();
    // Indexing returns a reference, so this writes the red channel; the sum below is 0.5 + 1 + 1.
    c[0] = 0.5f;
    EXPECT_EQ(c[0] + c[2] + c[3], 2.5f);
}

TEST(MathColor, LerpGrayscaleAndMaxComponent) {
    EXPECT_EQ(Color::Lerp(Color::black(), Color::white(), 0.25f), Color(0.25f, 0.25f, 0.25f, 1));
    EXPECT_EQ(Color::Lerp(Color::black(), Color::white(), 4.0f), Color::white());
    EXPECT_EQ(Color::LerpUnclamped(Color::black(), Color::white(), 2.0f), Color(2, 2, 2, 1));
    EXPECT_FLOAT_EQ(Color::white().grayscale(), 1.0f);
    EXPECT_FLOAT_EQ(Color::red().grayscale(), 0.299f);
    EXPECT_FLOAT_EQ(Color(0.2f, 0.9f, 0.4f, 5.0f).maxColorComponent(), 0.9f);  // alpha ignored
}

TEST(MathColor, HsvRoundTripTable) {
    struct Case {
        Color rgb;
        float h, s, v;
    };
    // Hue is a fraction of a full turn, so green is 1/3. For the last row v is the maximum 0.5, s
    // is (0.5 - 0.125) / 0.5 = 0.75, and h is (2 + (0.125 - 0.25) / 0.375) / 6 = 0.27778. Greys
    // have no hue and report 0.
    const Case cases[] = {
        {Color::red(), 0, 1, 1},
        {Color::green(), 1.0f / 3, 1, 1},
        {Color::blue(), 2.0f / 3, 1, 1},
        {Color::magenta(), 5.0f / 6, 1, 1},
        {Color::gray(), 0, 0, 0.5f},
        {Color::black(), 0, 0, 0},
        {{0.25f, 0.5f, 0.125f, 1}, 0.2777778f, 0.75f, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.rgb));
        // Preset to -1 so that an output left unwritten, as might happen for black, shows up.
        float h = -1, s = -1, v = -1;
        Color::RGBToHSV(c.rgb, h, s, v);
        EXPECT_NEAR(h, c.h, 1e-5f);
        EXPECT_NEAR(s, c.s, 1e-5f);
        EXPECT_NEAR(v, c.v, 1e-5f);
        EXPECT_TRUE(Near(Color::HSVToRGB(c.h, c.s, c.v), c.rgb, 1e-5f));
    }
    EXPECT_TRUE(Near(Color::HSVToRGB(1.0f, 1, 1), Color::red()));  // hue wraps
    EXPECT_TRUE(Near(Color::HSVToRGB(0, 0, 2.0f), Color(2, 2, 2, 1)));
    // The last argument turns HDR off, which caps the result at 1.
    EXPECT_TRUE(Near(Color::HSVToRGB(0, 0, 2.0f, false), Color::white()));
    EXPECT_TRUE(Near(Color::HSVToRGB(0.5f, 1, 2.0f, false), Color(0, 1, 1, 1)));
}

TEST(MathColor, LinearAndGammaAreInverses) {
    const Color c(0.5f, 0.04f, 1.0f, 0.3f);
    const Color lin = c.linear();
    EXPECT_NEAR(lin.r, 0.21404f, 1e-4f);
    // 0.04 lies on the straight segment at the dark end of the sRGB curve, where the value is just
    // divided by 12.92; 0.5 above takes the power branch.
    EXPECT_NEAR(lin.g, 0.04f / 12.92f, 1e-6f);
    EXPECT_FLOAT_EQ(lin.a, 0.3f);  // alpha is not a colour channel
    EXPECT_TRUE(Near(lin.gamma(), c, 1e-5f));
}

}  // namespace
}  // namespace engine
