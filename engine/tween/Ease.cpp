/*
 * Computes eased fractions from an ease, its shape parameters and a time. Evaluate settles the
 * ends and a few common curves itself, then splits the enum value into a family and a form for
 * Family, which holds one In and one Out curve per family and builds InOut from the two.
 * Everything is a pure function of its arguments.
 */
#include "engine/tween/Ease.h"

#include <algorithm>
#include <numbers>

namespace engine {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Needs n of at least 1, as the result starts out as t.
float Pow(float t, int n) {
    float r = t;
    for (int i = 1; i < n; ++i) r *= t;
    return r;
}

// Each branch moves t to the middle of its arc, then adds the arc's lowest value. At 0.5, t
// becomes -0.04545, giving 0.015625 + 0.75 = 0.765625.
float BounceOut(float t) {
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1.0f / d) return n * t * t;
    if (t < 2.0f / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

struct ElasticShape {
    float amplitude, period, sigma;
};
ElasticShape ElasticOf(const EaseShape& s, float defaultPeriod) {
    const float a = std::isnan(s.amplitude) || s.amplitude < 1.0f ? 1.0f : s.amplitude;
    const float p = std::isnan(s.period) || s.period <= 0.0f ? defaultPeriod : s.period;
    // Sigma shifts the sine so that ElasticOut starts at 0. With a = 2 and p = 0.3, asin(0.5) is a
    // twelfth of a turn, so sigma is 0.025.
    const float sigma = a <= 1.0f ? p / 4.0f : p / (2.0f * kPi) * std::asin(1.0f / a);
    return {a, p, sigma};
}
float ElasticIn(float t, const ElasticShape& e) {
    return -(e.amplitude * std::exp2(10.0f * (t - 1.0f)) * std::sin((t - 1.0f - e.sigma) * 2.0f * kPi / e.period));
}
float ElasticOut(float t, const ElasticShape& e) {
    return e.amplitude * std::exp2(-10.0f * t) * std::sin((t - e.sigma) * 2.0f * kPi / e.period) + 1.0f;
}

float BackIn(float t, float s) { return t * t * ((s + 1.0f) * t - s); }
float BackOut(float t, float s) {
    const float u = t - 1.0f;
    return 1.0f + u * u * ((s + 1.0f) * u + s);
}

// The three members of a family share one In and one Out curve; InOut runs
// In on the first half of the time and Out on the second.
enum class Form { In, Out, InOut };

float Family(int family, Form form, const EaseShape& shape, float t) {
    auto in = [&](float u) -> float {
        switch (family) {
            case 0: return 1.0f - std::cos(u * kPi / 2.0f);
            // Families 1 to 4 are the powers 2 to 5.
            case 1: case 2: case 3: case 4: return Pow(u, family + 1);
            case 5: return std::exp2(10.0f * u - 10.0f);
            case 6: return 1.0f - std::sqrt(std::max(0.0f, 1.0f - u * u));
            case 7: return ElasticIn(u, ElasticOf(shape, form == Form::InOut ? 0.45f : 0.3f));
            case 8: {
                const float s = std::isnan(shape.amplitude) ? kDefaultBackOvershoot : shape.amplitude;
                return BackIn(u, form == Form::InOut ? s * 1.525f : s);
            }
            default: return 1.0f - BounceOut(1.0f - u);
        }
    };
    auto out = [&](float u) -> float {
        switch (family) {
            case 0: return std::sin(u * kPi / 2.0f);
            case 1: case 2: case 3: case 4: return 1.0f - Pow(1.0f - u, family + 1);
            case 5: return 1.0f - std::exp2(-10.0f * u);
            case 6: return std::sqrt(std::max(0.0f, 1.0f - (u - 1.0f) * (u - 1.0f)));
            case 7: return ElasticOut(u, ElasticOf(shape, form == Form::InOut ? 0.45f : 0.3f));
            case 8: {
                const float s = std::isnan(shape.amplitude) ? kDefaultBackOvershoot : shape.amplitude;
                return BackOut(u, form == Form::InOut ? s * 1.525f : s);
            }
            default: return BounceOut(u);
        }
    };
    switch (form) {
        case Form::In: return in(t);
        case Form::Out: return out(t);
        // Each half runs its curve over the full 0..1 and is scaled to half height. For Quad, 0.25
        // gives 0.25 / 2 = 0.125 and 0.75 gives (1 + 0.75) / 2 = 0.875.
        default: return t < 0.5f ? in(2.0f * t) / 2.0f : (1.0f + out(2.0f * t - 1.0f)) / 2.0f;
    }
}

}  // namespace

float Evaluate(const EaseShape& shape, float t) {
    if (!(t > 0.0f)) return 0.0f;  // NaN included
    if (t >= 1.0f) return 1.0f;
    // The common ones straight away; the families below give the same values.
    switch (shape.ease) {
        case Ease::Linear: return t;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return t * (2.0f - t);
        default: break;
    }
    // Relies on Ease listing In, Out, InOut per family, in the order of Form and of Family's
    // cases. InOutQuad is 6, so index 5 gives family 1, form 2.
    const int index = static_cast<int>(shape.ease) - 1;
    // Values outside the enum fall back to linear.
    if (index < 0 || index >= 30) return t;
    return Family(index / 3, static_cast<Form>(index % 3), shape, t);
}

}  // namespace engine
