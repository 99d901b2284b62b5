#pragma once
// Easing functions: how a tween's fraction of time (0..1) maps to its
// fraction of change. Every ease answers exactly 0 at 0 and exactly 1 at 1,
// so a tween starts and ends on its values whatever the formula's rounding.
//
// The families are the classic polynomial and trigonometric curves:
//   Sine   In 1 - cos(t·π/2)   Out sin(t·π/2)   InOut (1 - cos(π·t)) / 2
//   Quad, Cubic, Quart, Quint   In tⁿ   Out 1 - (1 - t)ⁿ
//          InOut 2ⁿ⁻¹·tⁿ below 0.5, else 1 - (2 - 2t)ⁿ / 2
//   Expo   In 2^(10t - 10)   Out 1 - 2^(-10t)   InOut halves of the same
//   Circ   In 1 - √(1 - t²)   Out √(1 - (t - 1)²)   InOut halves of the same
//   Back (overshoot s, 1.70158 unless given)
//          In (s + 1)t³ - s·t²   Out 1 + (s + 1)(t - 1)³ + s(t - 1)²
//          InOut the halves with s × 1.525
//   Elastic (amplitude a, 1 unless given; period p, 0.3 unless given, 0.45
//          for InOut): Out a·2^(-10t)·sin((t - σ)·2π/p) + 1 with
//          σ = p/4 when a ≤ 1, else p/(2π)·asin(1/a) (a below 1 counts as 1);
//          In mirrors Out: -(a·2^(10(t-1))·sin((t - 1 - σ)·2π/p));
//          InOut uses In on the first half and Out on the second
//   Bounce Out: four parabolic arcs (7.5625·t² up to 1/2.75, then the arcs
//          ending at 2/2.75, 2.5/2.75 and 1, with heights 0.75, 0.9375,
//          0.984375 below 1); In(t) = 1 - Out(1 - t); InOut the halves
#include <cmath>
#include <limits>

#include "engine/core/EnumNames.h"

namespace engine {

enum class Ease {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InElastic, OutElastic, InOutElastic,
    InBack, OutBack, InOutBack,
    InBounce, OutBounce, InOutBounce,
};
VELOR_ENUM_NAMES(Ease, "Ease", {"Linear", Ease::Linear}, {"InSine", Ease::InSine}, {"OutSine", Ease::OutSine},
                 {"InOutSine", Ease::InOutSine}, {"InQuad", Ease::InQuad}, {"OutQuad", Ease::OutQuad},
                 {"InOutQuad", Ease::InOutQuad}, {"InCubic", Ease::InCubic}, {"OutCubic", Ease::OutCubic},
                 {"InOutCubic", Ease::InOutCubic}, {"InQuart", Ease::InQuart}, {"OutQuart", Ease::OutQuart},
                 {"InOutQuart", Ease::InOutQuart}, {"InQuint", Ease::InQuint}, {"OutQuint", Ease::OutQuint},
                 {"InOutQuint", Ease::InOutQuint}, {"InExpo", Ease::InExpo}, {"OutExpo", Ease::OutExpo},
                 {"InOutExpo", Ease::InOutExpo}, {"InCirc", Ease::InCirc}, {"OutCirc", Ease::OutCirc},
                 {"InOutCirc", Ease::InOutCirc}, {"InElastic", Ease::InElastic}, {"OutElastic", Ease::OutElastic},
                 {"InOutElastic", Ease::InOutElastic}, {"InBack", Ease::InBack}, {"OutBack", Ease::OutBack},
                 {"InOutBack", Ease::InOutBack}, {"InBounce", Ease::InBounce}, {"OutBounce", Ease::OutBounce},
                 {"InOutBounce", Ease::InOutBounce})

// An ease with its shape parameters. A parameter left as NaN takes its
// family's default (see above); the Back families read `amplitude` as their
// overshoot.
struct EaseShape {
    Ease ease = Ease::OutQuad;
    float amplitude = std::numeric_limits<float>::quiet_NaN();
    float period = std::numeric_limits<float>::quiet_NaN();
};

inline constexpr float kDefaultBackOvershoot = 1.70158f;

// The eased fraction of `t` (clamped to 0..1). Back and Elastic leave 0..1
// between the ends.
float Evaluate(const EaseShape& shape, float t);
inline float Evaluate(Ease ease, float t) { return Evaluate(EaseShape{ease}, t); }

}  // namespace engine
