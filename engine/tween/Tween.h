#pragma once
// Tweens: values of engine objects (and of plain getters and setters) moved
// over time, one step per frame, plus sequences of them.
//
//   Tween::Move(transform, {1, 2, 0}, 1).SetEase(Ease::OutBack).OnComplete([] { ... });
//   Tween s = Tween::Sequence();
//   s.Append(Tween::Scale(t, 1.2f, 0.3f)).AppendInterval(0.5f).AppendCallback(fn).SetLoops(-1);
//   Tweens::Kill("pulse");
//
// What a caller may rely on:
// - Ownership. The runtime's TweenModule owns every tween. A `Tween` is a
//   checked handle: once the tween is killed the handle reads as dead, its
//   options and controls do nothing and its queries answer false or 0.
// - Stepping. The module steps every tween once per frame at the PostUpdate
//   stage (after routines and invokes, before LateUpdate), in creation
//   order, by the frame's scaled delta, or its unscaled delta after
//   SetUpdate(true). A tween made before that stage takes its first step in
//   the same frame; one made during the stage (from a tween callback) takes
//   its first step in the next frame.
// - Start. A tween reads its start value when it starts playing, after its
//   delay (so a tween in a sequence starts from where the one before it
//   left the target), then calls OnStart and OnPlay. It then plays its
//   loops; each loop ends with OnStepComplete, the last with OnComplete.
//   After that it is killed (OnKill) unless SetAutoKill(false).
// - Kills. Killing marks the tween dead at once and calls its OnKill before
//   returning; the module drops dead tweens after its step. So a callback
//   may kill its own tween, kill others by id, and start a new tween with
//   the same id: the new one lives. Kill never completes unless asked
//   (Kill(true)). A tween whose target (or the target of a tween inside a
//   sequence) was destroyed is killed at the next step, OnKill called,
//   without touching the dead object.
// - Ids. SetId takes a string or an integer; ids compare as values, and a
//   number id never equals a string id ("5" and 5 are two ids). Ids and
//   targets are shared by the whole runtime.
// - Sequences own the tweens added to them: those are stepped by their
//   sequence only, are not found by id or target, and their controls (Play,
//   Kill...) are ignored with a warning; control the sequence instead.
// - Defaults: one loop, no delay, ease `Tween::defaultEaseType()` (OutQuad
//   unless changed; read when the tween is made), Linear for sequences,
//   shakes and punches, scaled time, auto-kill on.
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/EnumNames.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/promise/Promise.h"
#include "engine/tween/Ease.h"

namespace engine {

class AnimationCurve;
class AsyncOperation;
class CanvasGroup;
class Graphic;
class Material;
class Object;
class RectTransform;
class Slider;
class SpriteRenderer;
class Transform;

// How a tween repeats: from its start each loop, back and forth, or each
// loop continuing from where the last one ended (start and end move on by
// the change each loop).
enum class LoopType { Restart, Yoyo, Incremental };
VELOR_ENUM_NAMES(LoopType, "LoopType", {"Restart", LoopType::Restart}, {"Yoyo", LoopType::Yoyo},
                 {"Incremental", LoopType::Incremental})

// Rotation tweens: Fast goes the shortest way on each Euler axis (never a
// full turn or more); FastBeyond360 goes from the start angles to the end
// angles as written (0 -> 3600 spins ten times); LocalAxisAdd adds the
// given angles about the object's own axes on top of its rotation at the
// start. Relative rotations (SetRelative) add the given angles as written,
// whatever the mode.
enum class RotateMode { Fast, FastBeyond360, LocalAxisAdd };
VELOR_ENUM_NAMES(RotateMode, "RotateMode", {"Fast", RotateMode::Fast}, {"FastBeyond360", RotateMode::FastBeyond360},
                 {"LocalAxisAdd", RotateMode::LocalAxisAdd})

// A tween id: none, an integer or a string. Equal when of the same kind and
// value.
class TweenId {
public:
    enum class Kind : std::uint8_t { None, Number, Text };

    TweenId() = default;
    template <std::integral I>
        requires(!std::is_same_v<I, bool> && !std::is_same_v<I, char>)
    TweenId(I number) : kind_(Kind::Number), number_(static_cast<std::int64_t>(number)) {}
    TweenId(std::string text) : kind_(Kind::Text), text_(std::move(text)) {}
    TweenId(const char* text) : TweenId(std::string(text ? text : "")) {}
    TweenId(std::string_view text) : TweenId(std::string(text)) {}

    Kind kind() const { return kind_; }
    bool empty() const { return kind_ == Kind::None; }
    std::int64_t number() const { return number_; }
    const std::string& text() const { return text_; }
    std::string ToString() const;

    friend bool operator==(const TweenId& a, const TweenId& b) {
        return a.kind_ == b.kind_ && a.number_ == b.number_ && a.text_ == b.text_;
    }

private:
    Kind kind_ = Kind::None;
    std::int64_t number_ = 0;
    std::string text_;
};

namespace tween_detail {
class TweenCore;
}

class Tween {
public:
    Tween() = default;
    explicit Tween(const std::shared_ptr<tween_detail::TweenCore>& core) : core_(core) {}

    // ---- transforms: world and local position, whole or per axis ----------
    static Tween Move(Transform* target, const Vector3& end, float duration);
    static Tween MoveX(Transform* target, float end, float duration);
    static Tween MoveY(Transform* target, float end, float duration);
    static Tween MoveZ(Transform* target, float end, float duration);
    static Tween LocalMove(Transform* target, const Vector3& end, float duration);
    static Tween LocalMoveX(Transform* target, float end, float duration);
    static Tween LocalMoveY(Transform* target, float end, float duration);
    static Tween LocalMoveZ(Transform* target, float end, float duration);
    // Euler angles in degrees (see RotateMode).
    static Tween Rotate(Transform* target, const Vector3& endEuler, float duration, RotateMode mode = RotateMode::Fast);
    static Tween LocalRotate(Transform* target, const Vector3& endEuler, float duration,
                             RotateMode mode = RotateMode::Fast);
    // The local scale.
    static Tween Scale(Transform* target, const Vector3& end, float duration);
    static Tween Scale(Transform* target, float end, float duration);
    static Tween ScaleX(Transform* target, float end, float duration);
    static Tween ScaleY(Transform* target, float end, float duration);
    static Tween ScaleZ(Transform* target, float end, float duration);

    // ---- colours ----------------------------------------------------------
    static Tween Color(SpriteRenderer* target, const engine::Color& end, float duration);
    // The alpha alone; red, green and blue stay as they are at each step.
    static Tween Fade(SpriteRenderer* target, float endAlpha, float duration);
    static Tween Color(Material* target, const engine::Color& end, float duration,
                       std::string_view property = "_Color");
    static Tween Float(Material* target, float end, std::string_view property, float duration);

    // ---- any value ----------------------------------------------------------
    static Tween To(std::function<float()> getter, std::function<void(float)> setter, float end, float duration);
    static Tween To(std::function<Vector2()> getter, std::function<void(Vector2)> setter, const Vector2& end,
                    float duration);
    static Tween To(std::function<Vector3()> getter, std::function<void(Vector3)> setter, const Vector3& end,
                    float duration);
    static Tween To(std::function<engine::Color()> getter, std::function<void(engine::Color)> setter,
                    const engine::Color& end, float duration);
    // Whole numbers: the rounded values of the same path (nearest, halves
    // away from zero). A name of its own, as a literal 1 would otherwise
    // pick it over the float form.
    static Tween ToInt(std::function<int()> getter, std::function<void(int)> setter, int end, float duration);
    // A value from `from` to `to` handed to onUpdate at each step.
    static Tween Virtual(float from, float to, float duration, std::function<void(float)> onUpdate);

    // ---- shakes and punches -------------------------------------------------
    // Both move the local position, rotation (Euler degrees) or scale along
    // a path of n = max(2, floor(vibrato × duration)) straight segments of
    // equal time, from the start value through n - 1 offsets and back to
    // exactly the start value (the last offset is zero). The path is made
    // when the tween is made, from the runtime's seeded Random for shakes,
    // so the same seed gives the same path.
    //
    // Shake: the offset of step k (0 ≤ k < n - 1) is S ⊙ d_k × f_k, with S
    // the strength, f_k = (n - k) / n when fadeOut, else 1, and d_k a unit
    // direction over the axes where S is not zero. d_0 is random (one axis:
    // a random sign; two: a random angle; three: a random point on the
    // sphere); each next direction is the opposite of the previous one,
    // turned by a random angle in [-randomness, randomness] degrees (two
    // axes: in their plane; three: about a random axis at right angles to
    // it; one axis: not turned). A float strength s shakes in the screen
    // plane: (s, s, 0) for position and scale, (0, 0, s) for rotation.
    // Snapping rounds the shaken position to whole units.
    static Tween ShakePosition(Transform* target, float duration, float strength = 1, int vibrato = 10,
                               float randomness = 90, bool snapping = false, bool fadeOut = true);
    static Tween ShakePosition(Transform* target, float duration, const Vector3& strength, int vibrato = 10,
                               float randomness = 90, bool snapping = false, bool fadeOut = true);
    static Tween ShakeRotation(Transform* target, float duration, float strength = 90, int vibrato = 10,
                               float randomness = 90, bool fadeOut = true);
    static Tween ShakeRotation(Transform* target, float duration, const Vector3& strength, int vibrato = 10,
                               float randomness = 90, bool fadeOut = true);
    static Tween ShakeScale(Transform* target, float duration, float strength = 1, int vibrato = 10,
                            float randomness = 90, bool fadeOut = true);
    static Tween ShakeScale(Transform* target, float duration, const Vector3& strength, int vibrato = 10,
                            float randomness = 90, bool fadeOut = true);
    // Punch: the offset of step k (0 ≤ k < n - 1) is punch × (n - k) / n on
    // even steps and -punch × elasticity × (n - k) / n on odd ones: a kick
    // out along `punch` that swings back and forth, smaller each time, and
    // settles at the start. Elasticity 0 never goes back past the start.
    static Tween PunchPosition(Transform* target, const Vector3& punch, float duration, int vibrato = 10,
                               float elasticity = 1);
    static Tween PunchScale(Transform* target, const Vector3& punch, float duration, int vibrato = 10,
                            float elasticity = 1);

    // ---- UI targets ---------------------------------------------------------
    // engine/ui types are tweened from their own file, TweenUi.cpp, each a
    // tween_detail::TargetTween call (engine/tween/TweenCore.h); declare
    // them here. RectTransform: the anchored position (whole, one axis with
    // the other as it is at each step, or with the local z), the size delta
    // and the pivot.
    static Tween AnchorPos(RectTransform* target, const Vector2& end, float duration);
    static Tween AnchorPosX(RectTransform* target, float end, float duration);
    static Tween AnchorPosY(RectTransform* target, float end, float duration);
    static Tween AnchorPos3D(RectTransform* target, const Vector3& end, float duration);
    static Tween SizeDelta(RectTransform* target, const Vector2& end, float duration);
    static Tween Pivot(RectTransform* target, const Vector2& end, float duration);
    // Graphic (Image, RawImage, Text): its colour, or its alpha alone with
    // red, green and blue as they are at each step. The cross-fade tint is
    // left alone.
    static Tween Color(Graphic* target, const engine::Color& end, float duration);
    static Tween Fade(Graphic* target, float endAlpha, float duration);
    // CanvasGroup: the alpha it gives the UI below it.
    static Tween Fade(CanvasGroup* target, float endAlpha, float duration);
    // Slider: the value, through set_value (clamped to its range, each
    // change calling onValueChanged); snapping writes whole numbers.
    static Tween Value(Slider* target, float end, float duration, bool snapping = false);

    // The ease new tweens take (OutQuad in a new runtime), per runtime.
    static Ease defaultEaseType();
    static void set_defaultEaseType(Ease ease);

    // ---- sequences ----------------------------------------------------------
    // An empty sequence. Tweens added to it must be new (not started, not in
    // another sequence); their delay, duration and loops are read when they
    // are added, and a tween with endless loops plays once there. Nothing
    // can be added once the sequence has started.
    static Tween Sequence();
    // At the end of the sequence.
    Tween Append(const Tween& tween) const;
    // At the start of the last tween added by Append, Insert or Prepend.
    Tween Join(const Tween& tween) const;
    Tween Insert(float atTime, const Tween& tween) const;
    // At the start; everything else moves later by its length.
    Tween Prepend(const Tween& tween) const;
    Tween AppendInterval(float seconds) const;
    Tween PrependInterval(float seconds) const;
    // Callbacks run when the sequence's playhead passes their time going
    // forward (each loop of a Restart sequence; not on the way back of a
    // Yoyo loop), and not when the sequence is moved by Complete or Goto.
    Tween AppendCallback(std::function<void()> callback) const;
    Tween InsertCallback(float atTime, std::function<void()> callback) const;

    // ---- options (chainable) ------------------------------------------------
    Tween SetEase(Ease ease) const;
    // Back: overshoot; Elastic: amplitude.
    Tween SetEase(Ease ease, float overshootOrAmplitude) const;
    Tween SetEase(Ease ease, float amplitude, float period) const;
    // The curve's time span stands for the tween's (or the sequence's)
    // time, its value for the fraction of change.
    Tween SetEase(const AnimationCurve& curve) const;
    // Once, before the first loop; Restart() waits it again.
    Tween SetDelay(float seconds) const;
    // -1 (or std::numeric_limits<int32_t>::max()) loops without end; 0 and
    // other negatives play once.
    Tween SetLoops(int loops, LoopType type = LoopType::Restart) const;
    // The end value is read as a change from the start value.
    Tween SetRelative(bool relative = true) const;
    // Plays from the end value to the target's value now; the end value is
    // applied at once. Call SetRelative first for a relative start.
    Tween From() const;
    // Plays from `value` (applied at once) to the end value. The value's
    // type must be the tween's (a Vector3 for moves and rotations, a float
    // for per-axis moves, fades and floats...); others throw.
    Tween From(float value) const;
    Tween From(int value) const;
    Tween From(const Vector2& value) const;
    Tween From(const Vector3& value) const;
    Tween From(const engine::Color& value) const;
    Tween SetId(const TweenId& id) const;
    // The object Tweens::KillTarget and friends find it by; moves, shakes
    // and colours have theirs already. A tween with a target dies with it.
    Tween SetTarget(Object* target) const;
    // True: steps by the unscaled delta (Time.timeScale does not touch it).
    Tween SetUpdate(bool unscaledTime) const;
    Tween SetAutoKill(bool autoKill = true) const;

    // ---- callbacks (each replaces the one set before) -------------------------
    Tween OnStart(std::function<void()> callback) const;  // first start, after the delay
    // At the first start, and each time Play/TogglePause/Restart resumes it.
    Tween OnPlay(std::function<void()> callback) const;
    Tween OnUpdate(std::function<void()> callback) const;        // each step, after the new values
    Tween OnStepComplete(std::function<void()> callback) const;  // each loop's end
    Tween OnComplete(std::function<void()> callback) const;
    // When killed, by a kill or after completing (auto-kill).
    Tween OnKill(std::function<void()> callback) const;

    // ---- control --------------------------------------------------------------
    void Play() const;  // a completed tween stays complete (use Restart)
    void Pause() const;
    void TogglePause() const;
    // From the start (and its delay when includeDelay), playing.
    void Restart(bool includeDelay = true) const;
    // Back to the start values, paused.
    void Rewind(bool includeDelay = true) const;
    // To the end of the last loop: OnComplete, then the auto-kill. Endless
    // tweens have no end: nothing happens.
    void Complete() const;
    void Kill(bool complete = false) const;
    // To `time` seconds of play (loops included, delay excluded), paused
    // unless andPlay. Reaching the end completes it.
    void Goto(float time, bool andPlay = false) const;

    // ---- state ------------------------------------------------------------------
    bool IsActive() const;  // not killed
    bool IsPlaying() const;
    bool IsComplete() const;
    // Without the delay; +infinity for endless loops when includeLoops.
    float Duration(bool includeLoops = true) const;
    float Elapsed(bool includeLoops = true) const;
    // 0..1 of Duration(includeLoops); endless loops answer the current loop's.
    float ElapsedPercentage(bool includeLoops = true) const;
    int Loops() const;  // as set (-1 for endless); 0 for a dead tween
    int CompletedLoops() const;
    bool IsInSequence() const;

    // ---- waiting ------------------------------------------------------------------
    // Done when the tween completes or dies; a routine can wait for it
    // (co_yield tween.WaitForCompletion()). Done at once for a dead or
    // completed tween.
    std::shared_ptr<AsyncOperation> WaitForCompletion() const;
    // Resolves with true when the tween completes, with false when it is
    // killed before; never rejects. At once for a completed (true) or dead
    // (false) tween.
    Promise<bool> ToPromise() const;

    // The same tween (dead handles of the same tween included).
    friend bool operator==(const Tween& a, const Tween& b) {
        return !a.core_.owner_before(b.core_) && !b.core_.owner_before(a.core_);
    }
    std::string ToString() const;

    // The live tween, or null.
    std::shared_ptr<tween_detail::TweenCore> core() const;

private:
    std::weak_ptr<tween_detail::TweenCore> core_;
};

// Runtime-wide control. Each answers how many tweens it acted on. Only
// tweens outside sequences take part.
class Tweens {
public:
    static int Kill(const TweenId& id, bool complete = false);
    static int KillTarget(const Object* target, bool complete = false);
    static int KillAll(bool complete = false);
    static int Pause(const TweenId& id);
    static int PauseTarget(const Object* target);
    static int Play(const TweenId& id);
    static int PlayTarget(const Object* target);
    static int Complete(const TweenId& id);
    static int CompleteTarget(const Object* target);
    static int Restart(const TweenId& id, bool includeDelay = true);
    static int RestartTarget(const Object* target, bool includeDelay = true);
    static int Rewind(const TweenId& id, bool includeDelay = true);
    static int RewindTarget(const Object* target, bool includeDelay = true);
    // Whether a live tween with the id (target) has not completed yet.
    static bool IsTweening(const TweenId& id);
    static bool IsTweeningTarget(const Object* target);
    // Live tweens that are playing (not paused, not complete), delays included.
    static std::vector<Tween> PlayingTweens();
    static int TotalPlayingTweens();
};

}  // namespace engine
