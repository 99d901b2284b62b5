#include <gtest/gtest.h>

#include <string>

#include "engine/core/EnumNames.h"
#include "engine/tween/Ease.h"

using namespace engine;

namespace {

std::string NameOf(Ease e) { return std::string(EnumNamesOf<Ease>().NameOf(static_cast<std::int64_t>(e))); }

TEST(EaseTest, EveryEaseStartsAtZeroAndEndsAtOneExactly) {
    for (const EnumName& e : EnumNamesOf<Ease>().values) {
        const auto ease = static_cast<Ease>(e.value);
        EXPECT_EQ(Evaluate(ease, 0.0f), 0.0f) << e.name;
        EXPECT_EQ(Evaluate(ease, 1.0f), 1.0f) << e.name;
        // Outside 0..1 the fraction is clamped.
        EXPECT_EQ(Evaluate(ease, -0.5f), 0.0f) << e.name;
        EXPECT_EQ(Evaluate(ease, 1.5f), 1.0f) << e.name;
    }
}

TEST(EaseTest, EachFamilyFollowsItsFormula) {
    struct Case {
        Ease ease;
        float t;
        double expected;
    };
    // The values of the formulas in Ease.h; InOut forms are also checked at
    // 0.25, where they run the In curve at twice the speed (at 0.5 they all
    // pass through 0.5).
    const Case cases[] = {
        {Ease::Linear, 0.5f, 0.5},
        {Ease::InSine, 0.5f, 0.29289321881},
        {Ease::OutSine, 0.5f, 0.70710678118},
        {Ease::InOutSine, 0.5f, 0.5},
        {Ease::InOutSine, 0.25f, 0.14644660941},
        {Ease::InQuad, 0.5f, 0.25},
        {Ease::OutQuad, 0.5f, 0.75},
        {Ease::InOutQuad, 0.5f, 0.5},
        {Ease::InOutQuad, 0.25f, 0.125},
        {Ease::InCubic, 0.5f, 0.125},
        {Ease::OutCubic, 0.5f, 0.875},
        {Ease::InOutCubic, 0.25f, 0.0625},
        {Ease::InQuart, 0.5f, 0.0625},
        {Ease::OutQuart, 0.5f, 0.9375},
        {Ease::InOutQuart, 0.25f, 0.03125},
        {Ease::InQuint, 0.5f, 0.03125},
        {Ease::OutQuint, 0.5f, 0.96875},
        {Ease::InOutQuint, 0.25f, 0.015625},
        {Ease::InExpo, 0.5f, 0.03125},
        {Ease::OutExpo, 0.5f, 0.96875},
        {Ease::InOutExpo, 0.5f, 0.5},
        {Ease::InOutExpo, 0.25f, 0.015625},
        {Ease::InCirc, 0.5f, 0.13397459622},
        {Ease::OutCirc, 0.5f, 0.86602540378},
        {Ease::InOutCirc, 0.25f, 0.06698729811},
        {Ease::InElastic, 0.5f, -0.015625},
        {Ease::OutElastic, 0.5f, 1.015625},
        {Ease::InOutElastic, 0.5f, 0.5},
        {Ease::InOutElastic, 0.25f, 0.01196944442},
        {Ease::InBack, 0.5f, -0.0876975},
        {Ease::OutBack, 0.5f, 1.0876975},
        {Ease::InOutBack, 0.5f, 0.5},
        {Ease::InOutBack, 0.25f, -0.09968184375},
        {Ease::InBounce, 0.5f, 0.234375},
        {Ease::OutBounce, 0.5f, 0.765625},
        {Ease::InOutBounce, 0.5f, 0.5},
        {Ease::InOutBounce, 0.25f, 0.1171875},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 2e-6) << NameOf(c.ease) << " at " << c.t;
}

TEST(EaseTest, ShapeParametersChangeBackAndElastic) {
    // Overshoot 3: 1 + u²((s + 1)u + s) with u = -0.5.
    EXPECT_NEAR(Evaluate(EaseShape{Ease::OutBack, 3.0f}, 0.5f), 1.25, 1e-6);
    // Amplitude 2, period 0.5: σ = p/(2π)·asin(1/2) = 1/24, and the sine's
    // argument at 0.25 is 5π/6.
    EXPECT_NEAR(Evaluate(EaseShape{Ease::OutElastic, 2.0f, 0.5f}, 0.25f), 1.0 + 2.0 * std::exp2(-2.5) * 0.5, 1e-6);
    // An amplitude below 1 counts as 1 (the default curve).
    EXPECT_FLOAT_EQ(Evaluate(EaseShape{Ease::OutElastic, 0.5f}, 0.5f), Evaluate(Ease::OutElastic, 0.5f));
}

}  // namespace
