/*
 * Builds keyframe curves and evaluates them. Evaluate first brings a time outside the keys back
 * into range through Wrap, then finds the two neighbouring keys by binary search and blends them
 * with cubic Hermite weights. That search needs keys in time order, which the constructor and
 * AddKey maintain.
 */
#include "engine/assets/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace engine {

void Keyframe::DeclareFields(FieldTable<Keyframe>& f) {
    f.Add("time", &Keyframe::time);
    f.Add("value", &Keyframe::value);
    f.Add("inTangent", &Keyframe::inTangent);
    f.Add("outTangent", &Keyframe::outTangent);
}

void AnimationCurve::DeclareFields(FieldTable<AnimationCurve>& f) {
    f.Add("keys", &AnimationCurve::keys);
    f.Add("preWrapMode", &AnimationCurve::preWrapMode);
    f.Add("postWrapMode", &AnimationCurve::postWrapMode);
}

AnimationCurve::AnimationCurve(std::vector<Keyframe> k) : keys(std::move(k)) {
    // Stable, so keys sharing a time keep the order they were given in; unlike AddKey, the
    // constructor does not reject them.
    std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    if (t0 == t1) return AnimationCurve({Keyframe(t0, v0)});
    // The tangents facing each other both equal the slope, which turns the cubic into a straight
    // line: from (0, 0) to (2, 4) the slope is 2 and time 1 gives 2.
    const float slope = (v1 - v0) / (t1 - t0);
    return AnimationCurve({Keyframe(t0, v0, 0, slope), Keyframe(t1, v1, slope, 0)});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    if (t0 == t1) return AnimationCurve({Keyframe(t0, v0)});
    // Flat tangents at both ends: a quarter of the way along, only 0.15625 of the change has
    // happened.
    return AnimationCurve({Keyframe(t0, v0, 0, 0), Keyframe(t1, v1, 0, 0)});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float value) {
    return AnimationCurve({Keyframe(t0, value), Keyframe(t1, value)});
}

int AnimationCurve::AddKey(const Keyframe& key) {
    auto it = std::lower_bound(keys.begin(), keys.end(), key.time,
                               [](const Keyframe& k, float t) { return k.time < t; });
    // An existing key is left as it is, not replaced.
    if (it != keys.end() && it->time == key.time) return -1;
    const auto index = it - keys.begin();  // insert may move the storage
    keys.insert(it, key);
    return static_cast<int>(index);
}

void AnimationCurve::RemoveKey(int index) {
    if (index >= 0 && index < length()) keys.erase(keys.begin() + index);
}

namespace {
// Maps a time outside the keys into their range by the wrap mode.
float Wrap(float t, float start, float end, WrapMode mode) {
    const float span = end - start;
    if (span <= 0) return start;
    switch (mode) {
        case WrapMode::Loop: {
            float r = std::fmod(t - start, span);
            // fmod keeps the sign of its first argument: over 0..1, -0.25 becomes 0.75.
            if (r < 0) r += span;
            return start + r;
        }
        case WrapMode::PingPong: {
            // One period is there and back: over 0..1, 1.25 lies on the way back and gives 2 -
            // 1.25 = 0.75.
            float r = std::fmod(t - start, 2 * span);
            if (r < 0) r += 2 * span;
            return start + (r <= span ? r : 2 * span - r);
        }
        default: return std::clamp(t, start, end);
    }
}
}  // namespace

float AnimationCurve::Evaluate(float time) const {
    if (keys.empty()) return 0;
    if (keys.size() == 1) return keys.front().value;
    const float start = keys.front().time;
    const float end = keys.back().time;
    if (time < start) time = Wrap(time, start, end, preWrapMode);
    else if (time > end) time = Wrap(time, start, end, postWrapMode);
    // Finds the first key strictly after time, so a time exactly on a key starts the segment that
    // follows it.
    auto it = std::upper_bound(keys.begin(), keys.end(), time,
                               [](float t, const Keyframe& k) { return t < k.time; });
    if (it == keys.begin()) return keys.front().value;
    if (it == keys.end()) return keys.back().value;
    const Keyframe& a = *(it - 1);
    const Keyframe& b = *it;
    const float dt = b.time - a.time;
    if (dt <= 0) return b.value;
    // Must come before the blend, where an infinite tangent times a zero weight would give NaN.
    if (std::isinf(a.outTangent) || std::isinf(b.inTangent)) return a.value;  // stepped
    const float s = (time - a.time) / dt;
    const float s2 = s * s;
    const float s3 = s2 * s;
    const float h00 = 2 * s3 - 3 * s2 + 1;
    const float h10 = s3 - 2 * s2 + s;
    const float h01 = -2 * s3 + 3 * s2;
    const float h11 = s3 - s2;
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

}  // namespace engine
