#pragma once
// The machinery behind engine/tween/Tween.h, for files that add tween
// targets: the clock every tween shares (delay, loops, callbacks, kills),
// value tweens over a getter and a setter, and sequences.
//
// A new target is one TargetTween call, e.g. a RectTransform's anchored
// position:
//   Tween Tween::AnchorPos(RectTransform* target, const Vector2& end, float duration) {
//       return tween_detail::TargetTween<Vector2>(
//           "Tween.AnchorPos", target, [](RectTransform& r) { return r.anchoredPosition(); },
//           [](RectTransform& r, const Vector2& v) { r.set_anchoredPosition(v); }, end, duration);
//   }
// The target is held by a checked handle: the setter never runs on a dead
// object, and the tween dies with it.
//
// The clock. A tween's local time runs from 0 through its delay and then
// through its loops. Render(t) moves it to t: the first time past the
// delay it starts (Begin reads the start values; OnStart, OnPlay), crossed
// loop ends call OnStepComplete, the values at t are written, OnUpdate,
// and at the end of the last loop OnComplete. Every move counts as a new
// version of the tween; a callback that kills, moves or restarts the tween
// it was called from ends that move at once (the new state stands).
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Object.h"
#include "engine/tween/Tween.h"

namespace engine {

class AnimationCurve;
class PromiseState;
class TweenModule;

namespace tween_detail {

// How much of a move reaches callbacks: Play (a frame step) calls them all;
// Jump (Complete, Goto, Restart) the tween's own OnStart and OnComplete;
// Silent none (Rewind, and the tweens of a sequence that jumps).
enum class Mode : std::uint8_t { Play, Jump, Silent };

// Shared so that a callback may replace itself while it runs.
using Callback = std::shared_ptr<const std::function<void()>>;
Callback MakeCallback(std::function<void()> fn);

// Loops beyond this many in one frame are counted without their own
// OnStepComplete (a tiny duration under a long frame).
inline constexpr std::int64_t kMaxLoopsPerMove = 1000;

class TweenCore {
public:
    TweenCore() = default;
    TweenCore(const TweenCore&) = delete;
    TweenCore& operator=(const TweenCore&) = delete;
    virtual ~TweenCore();

protected:
    std::uint32_t version_ = 0;
    std::int64_t loopAt_ = 0;  // the loop the values were last written for

public:
    // What every step reads comes first, so that it shares few cache lines.
    // ---- state
    double time = 0;  // the local clock
    std::int64_t completedLoops = 0;
    TweenCore* parent = nullptr;  // the sequence that owns it
    bool started = false;
    bool complete = false;
    bool playing = true;
    bool killed = false;

    // ---- options
    bool endless = false;
    bool relative = false;
    bool autoKill = true;
    bool unscaled = false;
    bool hasTarget = false;
    LoopType loopType = LoopType::Restart;
    int loops = 1;  // as set
    double delay = 0;
    double duration = 0;  // one loop, without the delay
    EaseShape ease;
    Handle<Object> target;
    std::shared_ptr<const AnimationCurve> curve;  // replaces `ease` when set
    Callback onUpdate, onStepComplete, onComplete, onStart, onPlay, onKill;
    TweenModule* module = nullptr;
    TweenId id;

    virtual bool isSequence() const { return false; }
    double Duration() const { return duration; }
    // Every loop; +infinity when endless. A tween without length has
    // nothing to repeat: it ends at once, even with endless loops.
    double PlayDuration() const {
        if (duration <= 0) return 0;
        if (endless) return std::numeric_limits<double>::infinity();
        return duration * loops;
    }
    double EndTime() const { return delay + PlayDuration(); }
    // The target, and for a sequence every tween in it, still exists.
    virtual bool TargetsAlive() const;
    // False for types without a From (sequences, shakes).
    virtual bool CanFrom() const { return false; }

    void Render(double to, Mode mode, std::int64_t increments = 0);

    // Controls (the handle refuses them for tweens inside a sequence).
    void Kill();
    void Complete();
    void Restart(bool includeDelay);
    void Rewind(bool includeDelay);
    void Goto(double playTime, bool andPlay);
    void SetPlaying(bool on);
    // A completed tween outside a sequence is killed unless auto-kill is off.
    void AfterMove();

    std::shared_ptr<AsyncOperation> AddWaiter();
    Promise<bool> AddPromise();

protected:
    // The eased fraction of the values at `position` of loop `loop`, and the
    // loop count the values move on by (Incremental, and the sequence's).
    struct Progress {
        float eased;
        std::int64_t increments;
    };
    Progress ProgressAt(std::int64_t loop, double position, std::int64_t inherited) const;
    float Eased(double fraction) const;

    // Reads the start values (the first time the tween starts).
    virtual void Begin() = 0;
    virtual void ApplyAt(std::int64_t loop, double position, Mode mode, std::int64_t increments) = 0;
    // The values before the first loop.
    virtual void ApplyStart(std::int64_t increments) = 0;
    virtual void OnKilled() {}

    // Runs a callback (errors logged); false when the callback killed or
    // moved this tween since `version`.
    bool Fire(const Callback& callback, std::uint32_t version) {
        if (callback) Call(callback);
        return !killed && version_ == version;
    }

private:
    void Call(const Callback& callback);
    void Settle(bool completed);

    std::vector<std::shared_ptr<AsyncOperation>> waiters_;
    std::vector<std::shared_ptr<PromiseState>> promises_;
};

// Hands a new tween to the current runtime's module (default ease, first
// step as Tween.h says) and answers its handle.
Tween Launch(std::shared_ptr<TweenCore> core);
// Logs "<what>: the target is null; nothing tweens" and answers a dead handle.
Tween NoTarget(std::string_view what);
float SafeDuration(float seconds);

// ---- value tweens -----------------------------------------------------------

template <typename T>
T Advance(const T& start, const T& change, double by) {
    return start + change * static_cast<float>(by);
}
template <>
inline int Advance<int>(const int& start, const int& change, double by) {
    return static_cast<int>(std::lround(static_cast<double>(start) + static_cast<double>(change) * by));
}

template <typename T>
class ValueTween : public TweenCore {
public:
    T endValue{};  // as given
    T start{}, end{}, change{};
    bool fixed = false;  // From() chose start and end

    bool CanFrom() const override { return true; }

    // From(): from the end value to the value now; From(v): from v to the
    // end value. The start is written at once.
    void From(const std::optional<T>& value) {
        T current{};
        Read(current);
        const T given = relative ? current + endValue : endValue;
        if (value) {
            start = *value;
            end = given;
        } else {
            start = given;
            end = current;
        }
        change = ChangeBetween(start, end);
        fixed = true;
        Write(start);
    }

protected:
    // False when the target is gone.
    virtual bool Read(T& out) = 0;
    virtual void Write(const T& value) = 0;
    virtual T ChangeBetween(const T& from, const T& to) const { return to - from; }
    virtual void WriteProgress(float eased, std::int64_t increments) { Write(At(eased, increments)); }

    T At(float eased, std::int64_t increments) const {
        if (increments == 0) {
            if (eased == 0.0f) return start;
            if (eased == 1.0f) return end;
        }
        return Advance(start, change, static_cast<double>(increments) + eased);
    }

    void Begin() override {
        if (fixed) return;
        T current{};
        Read(current);
        start = current;
        if (relative) {
            change = endValue;
            end = start + change;
        } else {
            end = endValue;
            change = ChangeBetween(start, end);
        }
    }
    void ApplyAt(std::int64_t loop, double position, Mode, std::int64_t increments) override {
        const Progress p = ProgressAt(loop, position, increments);
        WriteProgress(p.eased, p.increments);
    }
    void ApplyStart(std::int64_t increments) override { WriteProgress(0.0f, increments); }
};

// A value of an engine object, read and written through get(Obj&) and
// set(Obj&, const T&).
template <typename T, typename Obj, typename Get, typename Set>
class ObjectValueTween final : public ValueTween<T> {
public:
    ObjectValueTween(Obj* object, Get get, Set set) : object_(object), get_(std::move(get)), set_(std::move(set)) {}

protected:
    bool Read(T& out) override {
        Obj* o = object_.get();
        if (o == nullptr) return false;
        out = get_(*o);
        return true;
    }
    void Write(const T& value) override {
        if (Obj* o = object_.get()) set_(*o, value);
    }

private:
    Handle<Obj> object_;
    Get get_;
    Set set_;
};

template <typename T, typename Obj, typename Get, typename Set>
Tween TargetTween(std::string_view what, Obj* target, Get get, Set set, const T& end, float duration) {
    if (target == nullptr) return NoTarget(what);
    auto core = std::make_shared<ObjectValueTween<T, Obj, Get, Set>>(target, std::move(get), std::move(set));
    core->endValue = end;
    core->duration = SafeDuration(duration);
    core->target.Reset(target);
    core->hasTarget = true;
    return Launch(std::move(core));
}

// The colour of an object with color() and set_color(c), or its alpha
// alone (red, green and blue as they are at each step).
template <typename Obj>
Tween ColorTween(std::string_view what, Obj* target, const Color& end, float duration) {
    return TargetTween<Color>(
        what, target, [](Obj& o) { return o.color(); }, [](Obj& o, const Color& c) { o.set_color(c); }, end,
        duration);
}
template <typename Obj>
Tween AlphaTween(std::string_view what, Obj* target, float endAlpha, float duration) {
    return TargetTween<float>(
        what, target, [](Obj& o) { return o.color().a; },
        [](Obj& o, const float& a) {
            Color c = o.color();
            c.a = a;
            o.set_color(c);
        },
        endAlpha, duration);
}

// ---- sequences ------------------------------------------------------------------

class SequenceCore final : public TweenCore {
public:
    struct Item {
        double start = 0;
        double length = 0;
        std::shared_ptr<TweenCore> tween;  // null for a callback
        Callback callback;
        bool reached = false;
        double renderedLocal = -1;
        std::int64_t renderedIncrements = 0;
    };
    enum class Place { Append, Join, Insert, Prepend };

    bool isSequence() const override { return true; }
    bool TargetsAlive() const override;

    // Logs why and answers false when the tween cannot be added.
    bool Add(const std::shared_ptr<TweenCore>& tween, Place place, double atTime);
    bool AddCallback(Callback callback, double atTime);
    bool AddInterval(double seconds, bool atStart);

protected:
    void Begin() override {}
    void ApplyAt(std::int64_t loop, double position, Mode mode, std::int64_t increments) override;
    void ApplyStart(std::int64_t increments) override;
    void OnKilled() override;

private:
    bool CanChange(std::string_view what) const;
    void Insert(Item item, bool atFront);
    void Shift(double by);
    void RenderItems(double position, Mode mode, std::int64_t increments, std::uint32_t version);
    void RewindItems();

    std::vector<Item> items_;  // by start; equal starts in the order added
    double lastStart_ = 0;
    std::int64_t renderedLoop_ = -1;
    double renderedPosition_ = -1;
    std::int64_t renderedIncrements_ = 0;
};

}  // namespace tween_detail
}  // namespace engine
