// The tweens Tween.h makes: transforms, colours, materials, plain values,
// shakes and punches. Each is a value tween over its target (TweenCore.h)
// except rotations (angle paths) and shakes and punches (offset paths).
#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/assets/Material.h"
#include "engine/assets/Shader.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/math/Mathf.h"
#include "engine/math/Random.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/tween/TweenCore.h"

namespace engine {

using tween_detail::Launch;
using tween_detail::Mode;
using tween_detail::NoTarget;
using tween_detail::SafeDuration;
using tween_detail::TargetTween;

namespace {

// ---- rotations ------------------------------------------------------------------

class RotationTween final : public tween_detail::ValueTween<Vector3> {
public:
    // The local flag picks the space for reading and writing alike: relative to the parent when
    // true, the world when false. The mode decides how the way to the end is measured, and
    // LocalAxisAdd replaces the interpolation of angles by a turn from a stored base rotation.
    RotationTween(Transform* target, bool local, RotateMode mode) : object_(target), local_(local), mode_(mode) {}
    // In LocalAxisAdd the end value is an amount to turn, and Begin fixes the start at zero, so
    // there is no start angle that From could set.
    bool CanFrom() const override { return mode_ != RotateMode::LocalAxisAdd; }

protected:
    // False tells the caller that the transform is gone; out is then left untouched.
    bool Read(Vector3& out) override {
        Transform* t = object_.get();
        if (t == nullptr) return false;
        out = local_ ? t->localEulerAngles() : t->eulerAngles();
        return true;
    }
    void Write(const Vector3& euler) override { Set(Quaternion::Euler(euler)); }
    // Fast goes the short way round on each axis by itself: from 350 to 10 it changes by 20
    // degrees. The other modes reaching this take the plain difference, here -340, so an end of
    // 720 from 0 makes two full turns.
    Vector3 ChangeBetween(const Vector3& from, const Vector3& to) const override {
        if (mode_ != RotateMode::Fast) return to - from;
        return {Mathf::DeltaAngle(from.x, to.x), Mathf::DeltaAngle(from.y, to.y), Mathf::DeltaAngle(from.z, to.z)};
    }
    // LocalAxisAdd skips the base class's Begin, because it does not interpolate between two sets
    // of Euler angles. It keeps the starting rotation as a quaternion and lets the value run from
    // zero to the requested turn.
    void Begin() override {
        if (mode_ != RotateMode::LocalAxisAdd) {
            ValueTween::Begin();
            return;
        }
        // With the transform gone, base_ keeps its former value, which does no harm because Set
        // writes nothing then.
        if (Transform* t = object_.get()) base_ = local_ ? t->localRotation() : t->rotation();
        start = Vector3::zero();
        // Both fields are set: end for the value, change for the way from a zero start, which
        // makes them equal here.
        end = change = endValue;
    }
    void WriteProgress(float eased, std::int64_t increments) override {
        // The turn stands on the right of the product, so it is about the transform's own axes as
        // they were at Begin. Each step starts again from base_, not from the last written
        // rotation, so rounding errors do not add up and a jump to another position needs no steps
        // in between.
        if (mode_ != RotateMode::LocalAxisAdd) ValueTween::WriteProgress(eased, increments);
        else Set(base_ * Quaternion::Euler(At(eased, increments)));
    }

private:
    // The handle is resolved at each write, so a transform destroyed while the tween lives turns
    // the write into a no-op.
    void Set(const Quaternion& q) {
        Transform* t = object_.get();
        if (t == nullptr) return;
        if (local_) t->set_localRotation(q);
        else t->set_rotation(q);
    }

    Handle<Transform> object_;
    bool local_;
    RotateMode mode_;
    // The rotation found at Begin; only LocalAxisAdd reads it.
    Quaternion base_ = Quaternion::identity();
};

// Shared by Rotate and LocalRotate. The core has to be filled in before Launch, since it is moved
// away there.
Tween MakeRotation(const char* what, Transform* target, const Vector3& end, float duration, RotateMode mode,
                   bool local) {
    // The check comes before anything is built, so a null target launches no tween; what is the
    // public name of the call, passed on to NoTarget.
    if (target == nullptr) return NoTarget(what);
    auto core = std::make_shared<RotationTween>(target, local, mode);
    core->endValue = end;
    core->duration = SafeDuration(duration);
    // object_ is what the rotation is written through; target is the base class's own record of
    // the same transform, and both have to be set.
    core->target.Reset(target);
    core->hasTarget = true;
    return Launch(std::move(core));
}

// ---- shakes and punches -----------------------------------------------------------

enum class Channel { Position, Rotation, Scale };

// The local position, rotation or scale along offsets from the start value
// (Tween.h gives the path).
class PathTween final : public tween_detail::TweenCore {
public:
    PathTween(Transform* target, Channel channel, std::vector<Vector3> offsets, double duration, bool snapping)
        : object_(target), channel_(channel), offsets_(std::move(offsets)), snapping_(snapping) {
        // The parameter hides the member of the same name, so without this-> the line would assign
        // the parameter to itself.
        this->duration = duration;
    }

protected:
    // The start value is captured here and not in the constructor, so the path hangs on where the
    // transform is when the tween begins. Later steps write this base plus an offset and so
    // override other changes to the same channel.
    void Begin() override {
        Transform* t = object_.get();
        if (t == nullptr) return;
        switch (channel_) {
            case Channel::Position: base_ = t->localPosition(); break;
            case Channel::Rotation:
                // Both forms are kept: the Euler angles to add offsets to, and the quaternion to
                // put back at rest, because a trip through Euler angles need not return the very
                // same quaternion.
                baseRotation_ = t->localRotation();
                base_ = t->localEulerAngles();
                break;
            case Channel::Scale: base_ = t->localScale(); break;
        }
    }
    // The written value depends on the eased progress alone, not on earlier steps, so the path can
    // be played backwards or jumped into. Loop increments reach only ProgressAt; the base does not
    // shift from loop to loop.
    void ApplyAt(std::int64_t loop, double position, Mode, std::int64_t increments) override {
        Write(ProgressAt(loop, position, increments).eased);
    }
    void ApplyStart(std::int64_t) override { Write(0.0f); }

private:
    // The path has n equal segments: the first runs from zero to offsets_[0], each later one from
    // the previous offset to its own. With 5 offsets and eased 0.5, u is 2.5, so the segment is 2
    // and the result lies halfway between offsets_[1] and offsets_[2]. The list must not be empty,
    // which Write makes sure of.
    Vector3 OffsetAt(float eased) const {
        const auto n = static_cast<int>(offsets_.size());
        const float u = std::clamp(eased, 0.0f, 1.0f) * static_cast<float>(n);
        // The cap covers u reaching n, by eased being 1 or by rounding just below it; the index
        // would otherwise run past the last offset.
        const int segment = std::min(static_cast<int>(u), n - 1);
        const Vector3 from = segment == 0 ? Vector3::zero() : offsets_[static_cast<std::size_t>(segment - 1)];
        return Vector3::LerpUnclamped(from, offsets_[static_cast<std::size_t>(segment)], u - static_cast<float>(segment));
    }
    // Progress at or outside 0 and 1 counts as rest, and so does NaN, since it fails both
    // comparisons. An ease that overshoots 1 therefore shows the start value while it is beyond
    // the end.
    void Write(float eased) {
        Transform* t = object_.get();
        if (t == nullptr) return;
        // At either end the path is at rest: exactly the start value.
        const bool rest = !(eased > 0.0f && eased < 1.0f) || offsets_.empty();
        const Vector3 v = rest ? base_ : base_ + OffsetAt(eased);
        switch (channel_) {
            case Channel::Position:
                // Snapping rounds the final position, not the offset: base 0.4 with offset 0.3
                // gives 1. At rest it is skipped, so the transform returns to 0.4 and not to 0.
                t->set_localPosition(snapping_ && !rest ? Vector3(std::round(v.x), std::round(v.y), std::round(v.z)) : v);
                break;
            // Offsets are added to the Euler angles in degrees, axis by axis, and only the sum
            // becomes a quaternion.
            case Channel::Rotation: t->set_localRotation(rest ? baseRotation_ : Quaternion::Euler(v)); break;
            case Channel::Scale: t->set_localScale(v); break;
        }
    }

    Handle<Transform> object_;
    Channel channel_;
    std::vector<Vector3> offsets_;
    bool snapping_;
    // Position, Euler angles or scale, depending on channel_; set in Begin.
    Vector3 base_;
    Quaternion baseRotation_ = Quaternion::identity();
};

// The number of segments is vibrato per second times the duration. The small addend saves products
// that fall just short of a whole number: 0.7f times 10 is 6.9999999 and must give 7, not 6.
int PathSteps(float duration, int vibrato) {
    const double steps = std::floor(static_cast<double>(vibrato) * duration + 1e-4);
    // At least 2, because the last offset is zero and a path needs one that is not; this also
    // covers a zero or negative vibrato. The upper bound limits the size of the offset list.
    return static_cast<int>(std::clamp(steps, 2.0, 10000.0));
}

// Makes n offsets whose directions roughly reverse from one to the next. The last one stays zero,
// so the path ends at the start value. The number of axes with a strength other than zero picks
// one of three ways to find a direction.
std::vector<Vector3> ShakeOffsets(const Vector3& strength, int n, float randomness, bool fadeOut, RandomState& random) {
    std::vector<Vector3> offsets(static_cast<std::size_t>(n), Vector3::zero());
    int axes[3];
    int count = 0;
    for (int a = 0; a < 3; ++a)
        if (strength[a] != 0.0f) axes[count++] = a;
    // Without strength no random number is drawn and the offsets are all zero; the tween still
    // runs for its duration.
    if (count == 0) return offsets;
    // A negative randomness means the same as a positive one, and the ranges from -r to r stay in
    // order.
    const float r = std::abs(randomness);
    Vector3 d;
    float angle = 0;
    for (int k = 0; k + 1 < n; ++k) {
        // On one axis only the first sign is random and randomness has no effect. With strength 2,
        // n 4, fading and a positive first sign, the offsets are 2, -1.5, 1 and 0.
        if (count == 1) {
            if (k == 0) d[axes[0]] = random.value() < 0.5f ? -1.0f : 1.0f;
            else d = -d;
        } else if (count == 2) {
            // On two axes the direction is an angle that turns by half a circle, give or take r,
            // at each step. From 30 degrees with r 90 the next lies between 120 and 300.
            angle = k == 0 ? random.Range(0.0f, 360.0f) : angle + 180.0f + random.Range(-r, r);
            const float rad = angle * Mathf::Deg2Rad;
            d = Vector3::zero();
            d[axes[0]] = std::cos(rad);
            d[axes[1]] = std::sin(rad);
        } else if (k == 0) {
            d = random.onUnitSphere();
        } else {
            // On three axes the last direction is reversed and then tilted by up to r degrees
            // about a random axis at right angles to it, which the cross product supplies.
            const Vector3 back = -d;
            Vector3 axis = Vector3::Cross(back, random.onUnitSphere());
            // A random vector almost parallel to back gives a cross product too short to
            // normalize. A fixed axis takes its place: right, unless back itself lies close to the
            // x axis, then up.
            if (axis.sqrMagnitude() < 1e-8f)
                axis = Vector3::Cross(back, std::abs(back.x) < 0.9f ? Vector3::right() : Vector3::up());
            d = Quaternion::AngleAxis(random.Range(-r, r), axis.normalized()) * back;
        }
        // Fading falls in a straight line: with n 5 the factors are 1, 0.8, 0.6 and 0.4 before the
        // closing zero. Without it the shake keeps full strength until the last segment leads
        // back.
        const float fade = fadeOut ? static_cast<float>(n - k) / static_cast<float>(n) : 1.0f;
        offsets[static_cast<std::size_t>(k)] = Vector3::Scale(strength, d) * fade;
    }
    return offsets;
}

// Even offsets go along the punch and odd ones against it, both shrinking. A punch of 1 with n 5
// and elasticity 1 gives 1, -0.8, 0.6, -0.4 and 0; with elasticity 0 the odd ones are zero, so the
// target never swings past its start.
std::vector<Vector3> PunchOffsets(const Vector3& punch, int n, float elasticity) {
    std::vector<Vector3> offsets(static_cast<std::size_t>(n), Vector3::zero());
    // NaN is replaced first, because clamp would let it through into every odd offset.
    const float back = std::clamp(std::isnan(elasticity) ? 1.0f : elasticity, 0.0f, 1.0f);
    for (int k = 0; k + 1 < n; ++k) {
        const float amplitude = static_cast<float>(n - k) / static_cast<float>(n);
        offsets[static_cast<std::size_t>(k)] = punch * (k % 2 == 0 ? amplitude : -back * amplitude);
    }
    return offsets;
}

Tween MakePath(const char* what, Transform* target, Channel channel, std::vector<Vector3> offsets, float duration,
               bool snapping) {
    if (target == nullptr) return NoTarget(what);
    auto core = std::make_shared<PathTween>(target, channel, std::move(offsets), SafeDuration(duration), snapping);
    core->target.Reset(target);
    core->hasTarget = true;
    // Taken before the move empties core. It stays usable after Launch only because the launched
    // tween is kept alive.
    auto* raw = core.get();
    Tween t = Launch(std::move(core));
    // Set after Launch, so Linear stands whatever ease the tween has by then. Equal segments then
    // take equal time; a later SetEase by the caller still replaces it.
    raw->ease = EaseShape{Ease::Linear};
    return t;
}

Tween Shake(const char* what, Transform* target, Channel channel, float duration, const Vector3& strength,
            int vibrato, float randomness, bool snapping, bool fadeOut) {
    // MakePath checks as well, but only after its arguments are built; this earlier check keeps a
    // null target from drawing random numbers.
    if (target == nullptr) return NoTarget(what);
    const int n = PathSteps(SafeDuration(duration), vibrato);
    // The offsets are rolled once, when the tween is made, so its loops and restarts repeat the
    // same shake.
    return MakePath(what, target, channel, ShakeOffsets(strength, n, randomness, fadeOut, Runtime::Get().random()),
                    duration, snapping);
}

// ---- plain values -----------------------------------------------------------------

template <typename T>
class FunctionTween final : public tween_detail::ValueTween<T> {
public:
    FunctionTween(std::function<T()> get, std::function<void(T)> set) : get_(std::move(get)), set_(std::move(set)) {}

protected:
    // Without a getter, out keeps the value it came with and the read still counts as done.
    bool Read(T& out) override {
        if (get_) out = get_();
        return true;
    }
    void Write(const T& value) override {
        if (set_) set_(value);
    }

private:
    std::function<T()> get_;
    std::function<void(T)> set_;
};

// No target is recorded, so nothing here ties the tween to an object's life: whatever the two
// functions capture has to outlive the tween or be checked by them.
template <typename T>
Tween MakeFunction(std::function<T()> get, std::function<void(T)> set, const T& end, float duration) {
    auto core = std::make_shared<FunctionTween<T>>(std::move(get), std::move(set));
    core->endValue = end;
    core->duration = SafeDuration(duration);
    return Launch(std::move(core));
}

// Works on its own copy, so the caller's vector stays as it was and only one component differs in
// the result.
Vector3 Axis(Vector3 v, int axis, float value) {
    v[axis] = value;
    return v;
}

}  // namespace

// ---- transforms -------------------------------------------------------------------

Tween Tween::Move(Transform* target, const Vector3& end, float duration) {
    return TargetTween<Vector3>(
        "Tween.Move", target, [](Transform& t) { return t.position(); },
        [](Transform& t, const Vector3& v) { t.set_position(v); }, end, duration);
}

// Each step reads the whole vector again and replaces one component, so MoveX and MoveY can run on
// the same transform together and other code may move the remaining axes. Name serves both as the
// function and, turned into a string, as the label for a missing target.
#define VELOR_TWEEN_AXIS(Name, axis, getter, setter)                                                  \
    Tween Tween::Name(Transform* target, float end, float duration) {                                \
        return TargetTween<float>(                                                                    \
            "Tween." #Name, target, [](Transform& t) { return t.getter()[axis]; },                   \
            [](Transform& t, const float& v) { t.setter(Axis(t.getter(), axis, v)); }, end, duration); \
    }
VELOR_TWEEN_AXIS(MoveX, 0, position, set_position)
VELOR_TWEEN_AXIS(MoveY, 1, position, set_position)
VELOR_TWEEN_AXIS(MoveZ, 2, position, set_position)
VELOR_TWEEN_AXIS(LocalMoveX, 0, localPosition, set_localPosition)
VELOR_TWEEN_AXIS(LocalMoveY, 1, localPosition, set_localPosition)
VELOR_TWEEN_AXIS(LocalMoveZ, 2, localPosition, set_localPosition)
VELOR_TWEEN_AXIS(ScaleX, 0, localScale, set_localScale)
VELOR_TWEEN_AXIS(ScaleY, 1, localScale, set_localScale)
VELOR_TWEEN_AXIS(ScaleZ, 2, localScale, set_localScale)
#undef VELOR_TWEEN_AXIS

Tween Tween::LocalMove(Transform* target, const Vector3& end, float duration) {
    return TargetTween<Vector3>(
        "Tween.LocalMove", target, [](Transform& t) { return t.localPosition(); },
        [](Transform& t, const Vector3& v) { t.set_localPosition(v); }, end, duration);
}

Tween Tween::Rotate(Transform* target, const Vector3& endEuler, float duration, RotateMode mode) {
    return MakeRotation("Tween.Rotate", target, endEuler, duration, mode, false);
}
Tween Tween::LocalRotate(Transform* target, const Vector3& endEuler, float duration, RotateMode mode) {
    return MakeRotation("Tween.LocalRotate", target, endEuler, duration, mode, true);
}

Tween Tween::Scale(Transform* target, const Vector3& end, float duration) {
    return TargetTween<Vector3>(
        "Tween.Scale", target, [](Transform& t) { return t.localScale(); },
        [](Transform& t, const Vector3& v) { t.set_localScale(v); }, end, duration);
}
Tween Tween::Scale(Transform* target, float end, float duration) {
    // All three axes, z included, get the same end, yet each starts from its own value: a scale of
    // (1, 2, 1) with end 3 arrives at (3, 3, 3).
    return Scale(target, Vector3(end, end, end), duration);
}

// ---- colours ----------------------------------------------------------------------

Tween Tween::Color(SpriteRenderer* target, const engine::Color& end, float duration) {
    return tween_detail::ColorTween("Tween.Color", target, end, duration);
}
Tween Tween::Fade(SpriteRenderer* target, float endAlpha, float duration) {
    return tween_detail::AlphaTween("Tween.Fade", target, endAlpha, duration);
}
Tween Tween::Color(Material* target, const engine::Color& end, float duration, std::string_view property) {
    // The name is resolved once and the lambdas capture the id, so the text behind property need
    // not outlive this call.
    const int id = Shader::PropertyToID(property);
    // Inside a member of Tween, plain Color finds the function Tween::Color, so the type has to be
    // written engine::Color.
    return TargetTween<engine::Color>(
        "Tween.Color", target, [id](Material& m) { return m.GetColor(id); },
        [id](Material& m, const engine::Color& c) { m.SetColor(id, c); }, end, duration);
}
Tween Tween::Float(Material* target, float end, std::string_view property, float duration) {
    const int id = Shader::PropertyToID(property);
    return TargetTween<float>(
        "Tween.Float", target, [id](Material& m) { return m.GetFloat(id); },
        [id](Material& m, const float& v) { m.SetFloat(id, v); }, end, duration);
}

// ---- plain values -----------------------------------------------------------------

Tween Tween::To(std::function<float()> getter, std::function<void(float)> setter, float end, float duration) {
    return MakeFunction<float>(std::move(getter), std::move(setter), end, duration);
}
// Has a name of its own because a lambda returning int also converts to std::function<float()>,
// which would make an int overload of To ambiguous.
Tween Tween::ToInt(std::function<int()> getter, std::function<void(int)> setter, int end, float duration) {
    return MakeFunction<int>(std::move(getter), std::move(setter), end, duration);
}
Tween Tween::To(std::function<Vector2()> getter, std::function<void(Vector2)> setter, const Vector2& end,
                float duration) {
    return MakeFunction<Vector2>(std::move(getter), std::move(setter), end, duration);
}
Tween Tween::To(std::function<Vector3()> getter, std::function<void(Vector3)> setter, const Vector3& end,
                float duration) {
    return MakeFunction<Vector3>(std::move(getter), std::move(setter), end, duration);
}
Tween Tween::To(std::function<engine::Color()> getter, std::function<void(engine::Color)> setter,
                const engine::Color& end, float duration) {
    return MakeFunction<engine::Color>(std::move(getter), std::move(setter), end, duration);
}
Tween Tween::Virtual(float from, float to, float duration, std::function<void(float)> onUpdate) {
    // The getter returns the fixed from, so reading the start again gives the same number,
    // wherever the last run ended.
    return MakeFunction<float>([from] { return from; }, std::move(onUpdate), to, duration);
}

// ---- shakes and punches -----------------------------------------------------------

Tween Tween::ShakePosition(Transform* target, float duration, float strength, int vibrato, float randomness,
                           bool snapping, bool fadeOut) {
    // One number shakes x and y alike and leaves z still, so the directions come from the two-axis
    // case of ShakeOffsets.
    return ShakePosition(target, duration, Vector3(strength, strength, 0), vibrato, randomness, snapping, fadeOut);
}
Tween Tween::ShakePosition(Transform* target, float duration, const Vector3& strength, int vibrato, float randomness,
                           bool snapping, bool fadeOut) {
    return Shake("Tween.ShakePosition", target, Channel::Position, duration, strength, vibrato, randomness, snapping,
                 fadeOut);
}
Tween Tween::ShakeRotation(Transform* target, float duration, float strength, int vibrato, float randomness,
                           bool fadeOut) {
    // One number turns about z only. That is the one-axis case, where randomness has no effect.
    return ShakeRotation(target, duration, Vector3(0, 0, strength), vibrato, randomness, fadeOut);
}
Tween Tween::ShakeRotation(Transform* target, float duration, const Vector3& strength, int vibrato, float randomness,
                           bool fadeOut) {
    // Snapping is passed as false because PathTween rounds positions only.
    return Shake("Tween.ShakeRotation", target, Channel::Rotation, duration, strength, vibrato, randomness, false,
                 fadeOut);
}
Tween Tween::ShakeScale(Transform* target, float duration, float strength, int vibrato, float randomness,
                        bool fadeOut) {
    return ShakeScale(target, duration, Vector3(strength, strength, 0), vibrato, randomness, fadeOut);
}
Tween Tween::ShakeScale(Transform* target, float duration, const Vector3& strength, int vibrato, float randomness,
                        bool fadeOut) {
    return Shake("Tween.ShakeScale", target, Channel::Scale, duration, strength, vibrato, randomness, false, fadeOut);
}

Tween Tween::PunchPosition(Transform* target, const Vector3& punch, float duration, int vibrato, float elasticity) {
    // The offsets are built before MakePath checks the target, which is harmless as they need
    // neither target nor random numbers. Both the step count and the tween take the duration
    // through SafeDuration, so they agree.
    return MakePath("Tween.PunchPosition", target, Channel::Position,
                    PunchOffsets(punch, PathSteps(SafeDuration(duration), vibrato), elasticity), duration, false);
}
Tween Tween::PunchScale(Transform* target, const Vector3& punch, float duration, int vibrato, float elasticity) {
    return MakePath("Tween.PunchScale", target, Channel::Scale,
                    PunchOffsets(punch, PathSteps(SafeDuration(duration), vibrato), elasticity), duration, false);
}

}  // namespace engine
