// The tweens of engine/ui targets that Tween.h declares under "UI targets":
// each a value tween over its target (TweenCore.h), written through the
// target's own setters so placement and layout follow every step.
#include <cmath>

#include "engine/tween/TweenCore.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"

namespace engine {

using tween_detail::TargetTween;

Tween Tween::AnchorPos(RectTransform* target, const Vector2& end, float duration) {
    return TargetTween<Vector2>(
        "Tween.AnchorPos", target, [](RectTransform& r) { return r.anchoredPosition(); },
        [](RectTransform& r, const Vector2& v) { r.set_anchoredPosition(v); }, end, duration);
}

// The setter reads y again at each step and writes it back unchanged, so this can run beside
// AnchorPosY on the same target without either undoing the other. An AnchorPos tween at the same
// time would contend for x.
Tween Tween::AnchorPosX(RectTransform* target, float end, float duration) {
    return TargetTween<float>(
        "Tween.AnchorPosX", target, [](RectTransform& r) { return r.anchoredPosition().x; },
        [](RectTransform& r, const float& x) { r.set_anchoredPosition({x, r.anchoredPosition().y}); }, end,
        duration);
}

// The mirror of AnchorPosX: x is read afresh at each step, never remembered from the start, so a
// change made to it meanwhile is kept.
Tween Tween::AnchorPosY(RectTransform* target, float end, float duration) {
    return TargetTween<float>(
        "Tween.AnchorPosY", target, [](RectTransform& r) { return r.anchoredPosition().y; },
        [](RectTransform& r, const float& y) { r.set_anchoredPosition({r.anchoredPosition().x, y}); }, end,
        duration);
}

// Writes all three components, so it contends with the AnchorPos tweens for x and y when both run
// on one target.
Tween Tween::AnchorPos3D(RectTransform* target, const Vector3& end, float duration) {
    return TargetTween<Vector3>(
        "Tween.AnchorPos3D", target, [](RectTransform& r) { return r.anchoredPosition3D(); },
        [](RectTransform& r, const Vector3& v) { r.set_anchoredPosition3D(v); }, end, duration);
}

Tween Tween::SizeDelta(RectTransform* target, const Vector2& end, float duration) {
    return TargetTween<Vector2>(
        "Tween.SizeDelta", target, [](RectTransform& r) { return r.sizeDelta(); },
        [](RectTransform& r, const Vector2& v) { r.set_sizeDelta(v); }, end, duration);
}

Tween Tween::Pivot(RectTransform* target, const Vector2& end, float duration) {
    return TargetTween<Vector2>(
        "Tween.Pivot", target, [](RectTransform& r) { return r.pivot(); },
        [](RectTransform& r, const Vector2& v) { r.set_pivot(v); }, end, duration);
}

Tween Tween::Color(Graphic* target, const engine::Color& end, float duration) {
    return tween_detail::ColorTween("Tween.Color", target, end, duration);
}

// Goes through the same AlphaTween helper as the SpriteRenderer overload, where the CanvasGroup
// one needs its own getter and setter for alpha.
Tween Tween::Fade(Graphic* target, float endAlpha, float duration) {
    return tween_detail::AlphaTween("Tween.Fade", target, endAlpha, duration);
}

Tween Tween::Fade(CanvasGroup* target, float endAlpha, float duration) {
    return TargetTween<float>(
        "Tween.Fade", target, [](CanvasGroup& g) { return g.alpha(); },
        [](CanvasGroup& g, const float& a) { g.set_alpha(a); }, endAlpha, duration);
}

// Snapping rounds only what is handed to the slider; the tween goes on with the exact value, so
// small steps are not lost. A value of 2.4 is set as 2 and 2.5 as 3, because std::round takes
// halves away from zero. The end is rounded as well: with an end of 4.6 the slider is given 5.
Tween Tween::Value(Slider* target, float end, float duration, bool snapping) {
    return TargetTween<float>(
        "Tween.Value", target, [](Slider& s) { return s.value(); },
        [snapping](Slider& s, const float& v) { s.set_value(snapping ? std::round(v) : v); }, end, duration);
}

}  // namespace engine
