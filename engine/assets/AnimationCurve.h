#pragma once
// Curves of keyframes with tangents, evaluated by cubic Hermite
// interpolation. A record with fields: {"keys": [{"time": 0, "value": 0,
// "inTangent": 0, "outTangent": 0}], "preWrapMode": "ClampForever",
// "postWrapMode": 8}.
#include <vector>

#include "engine/core/FieldTable.h"

namespace engine {

enum class WrapMode { Default = 0, Once = 1, Loop = 2, PingPong = 4, ClampForever = 8 };
VELOR_ENUM_NAMES(WrapMode, "WrapMode", {"Default", WrapMode::Default}, {"Once", WrapMode::Once},
                 {"Loop", WrapMode::Loop}, {"PingPong", WrapMode::PingPong}, {"ClampForever", WrapMode::ClampForever})

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;

    Keyframe() = default;
    Keyframe(float t, float v, float in = 0, float out = 0) : time(t), value(v), inTangent(in), outTangent(out) {}
    static void DeclareFields(FieldTable<Keyframe>& f);
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys);
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
    static AnimationCurve Constant(float t0, float t1, float value);

    float Evaluate(float time) const;
    // Inserts in time order; returns the index, or -1 when a key at that
    // time exists.
    int AddKey(const Keyframe& key);
    int AddKey(float time, float value) { return AddKey(Keyframe(time, value)); }
    void RemoveKey(int index);
    int length() const { return static_cast<int>(keys.size()); }
    const Keyframe& operator[](int i) const { return keys.at(i); }

    std::vector<Keyframe> keys;  // sorted by time
    WrapMode preWrapMode = WrapMode::ClampForever;
    WrapMode postWrapMode = WrapMode::ClampForever;

    static void DeclareFields(FieldTable<AnimationCurve>& f);
};

}  // namespace engine
