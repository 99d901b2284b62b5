/*
 * Advances value tweens and sequences along a local clock. A frame step or a control method ends
 * up in Render, which works out the loop and position, has the virtual ApplyAt write the values,
 * and fires callbacks in between. A sequence's ApplyAt renders its child tweens through the same
 * Render, so nesting is plain recursion. Callbacks may kill or move the tween that runs them, so
 * version_ grows with each move and an outer Render gives up once its own number is stale.
 * Completion and Kill both hand over to Settle, which releases whoever waits.
 */
#include "engine/tween/TweenCore.h"

#include <algorithm>
#include <any>
#include <cmath>
#include <exception>
#include <limits>
#include <string>

#include "engine/assets/AnimationCurve.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Runtime.h"
#include "engine/log/Debug.h"
#include "engine/promise/PromiseState.h"
#include "engine/tween/TweenModule.h"

namespace engine::tween_detail {
namespace {

struct Spot {
    std::int64_t loop;
    double position;
};

}  // namespace

Callback MakeCallback(std::function<void()> fn) {
    // An empty function becomes a null pointer, because Fire tests only the pointer before it
    // calls.
    if (!fn) return nullptr;
    return std::make_shared<const std::function<void()>>(std::move(fn));
}

TweenCore::~TweenCore() = default;

bool TweenCore::TargetsAlive() const { return !hasTarget || target.get() != nullptr; }

// A curve is stretched over the fraction by its first and last key times: with keys from 0.5 to
// 2.5, a fraction of 0.25 samples the curve at 1.0. A curve without keys falls back to the ease.
float TweenCore::Eased(double fraction) const {
    const float f = static_cast<float>(fraction);
    if (curve && curve->length() > 0) {
        const float t0 = curve->keys.front().time;
        const float t1 = curve->keys.back().time;
        return curve->Evaluate(t0 + (t1 - t0) * std::clamp(f, 0.0f, 1.0f));
    }
    return Evaluate(ease, f);
}

TweenCore::Progress TweenCore::ProgressAt(std::int64_t loop, double position, std::int64_t inherited) const {
    const double d = duration;
    // Without a length the fraction is 1, so the tween lands on its end value instead of dividing
    // by zero.
    double f = d > 0 ? position / d : 1.0;
    // Odd Yoyo loops run backwards: 0.5 s into loop 1 of a 2 s tween gives 1 - 0.25 = 0.75.
    if (loopType == LoopType::Yoyo && (loop & 1) != 0) f = 1.0 - f;
    return {Eased(f), inherited + (loopType == LoopType::Incremental ? loop : 0)};
}

// Exceptions stop here, so a throwing callback is logged and the move that fired it goes on.
void TweenCore::Call(const Callback& callback) {
    const Callback keep = callback;  // the callback may replace itself
    try {
        (*keep)();
    } catch (const std::exception& e) {
        Debug::LogException(e);
    } catch (...) {
        Debug::LogException(std::current_exception());
    }
}

void TweenCore::Render(double to, Mode mode, std::int64_t increments) {
    // Kept for the whole move: if a callback or setter moves this tween again, version_ differs
    // from v and the rest of this move is dropped.
    const std::uint32_t v = ++version_;
    const double from = time;
    time = to;
    if (to < delay) {
        // Back before the start (Rewind, Restart, a sequence going back).
        if (started && from >= delay) ApplyStart(increments);
        complete = false;
        completedLoops = 0;
        loopAt_ = 0;
        return;
    }
    if (!started) {
        started = true;
        Begin();
        if (mode != Mode::Silent && (!Fire(onStart, v) || !Fire(onPlay, v))) return;
    }

    const double d = duration;
    const double total = PlayDuration();
    // Turns play time into loop and position. With d = 2 and 3 loops, 5 gives loop 2 at 1.0, while
    // 6 gives loop 2 at 2.0 and not loop 3 at 0, so the end of the tween shows the end of its last
    // loop.
    auto locate = [&](double play) -> Spot {
        if (d <= 0) return {endless ? 0 : loops - 1, 0};
        if (play >= total) return {loops - 1, d};
        // play is not negative: truncation is the floor.
        auto loop = static_cast<std::int64_t>(play / d);
        double position = play - static_cast<double>(loop) * d;
        if (position >= d) {  // rounding
            ++loop;
            position -= d;
        }
        if (!endless && loop >= loops) return {loops - 1, d};
        return {loop, std::max(0.0, position)};
    };

    const double play = to - delay;
    const bool finished = play >= total;
    const Spot at = locate(play);
    // A jump reaches the children of a sequence as Silent, so only the outermost tween reports it.
    const Mode inner = mode == Mode::Play ? Mode::Play : Mode::Silent;
    if (mode == Mode::Play) {
        const std::int64_t was = from >= delay ? loopAt_ : 0;
        // Each crossed loop is written at its very end before the next begins, so a sequence's
        // children reach their ends and their callbacks. The cap limits the work: from loop 0 to
        // loop 5000, k starts at 4000.
        for (std::int64_t k = std::max(was, at.loop - kMaxLoopsPerMove); k < at.loop; ++k) {
            ApplyAt(k, d, inner, increments);
            if (killed || version_ != v) return;
            // Updated before the callback, which can then read the new count, and so that a move
            // made from the callback counts on from the right loop.
            completedLoops = loopAt_ = k + 1;
            if (!Fire(onStepComplete, v)) return;
        }
    }
    ApplyAt(at.loop, at.position, inner, increments);
    loopAt_ = at.loop;
    if (killed || version_ != v) return;
    completedLoops = finished ? (endless ? 1 : loops) : at.loop;
    if (mode == Mode::Play && !Fire(onUpdate, v)) return;
    if (!finished) {
        complete = false;
        return;
    }
    // A tween that was complete already and is rendered at its end again doesn't report completion
    // twice.
    if (complete) return;
    complete = true;
    // Comes before the callbacks because either may kill the tween: the waiters then already have
    // their true, and Kill's Settle(false) finds empty lists.
    Settle(true);
    if (mode == Mode::Play && !Fire(onStepComplete, v)) return;
    if (mode != Mode::Silent) Fire(onComplete, v);
}

void TweenCore::Kill() {
    if (killed) return;
    // Set before anything is called, so a Kill from inside onKill or OnKilled returns at once.
    killed = true;
    playing = false;
    ++version_;
    if (module != nullptr) module->MarkSweep();
    OnKilled();
    Fire(onKill, version_);
    Settle(false);
}

void TweenCore::Complete() {
    // An endless tween with a length has no end to jump to.
    if (killed || complete || std::isinf(PlayDuration())) return;
    Render(EndTime(), Mode::Jump);
    AfterMove();
}

void TweenCore::Restart(bool includeDelay) {
    if (killed) return;
    const bool wasPaused = !playing;
    playing = true;
    complete = false;
    completedLoops = 0;
    if (started || !includeDelay) {
        Render(includeDelay ? 0 : delay, Mode::Jump);
    } else {
        // Still unstarted, so no values need putting back; resetting the clock is enough, and the
        // new version ends any move under way.
        ++version_;
        time = 0;
    }
    if (wasPaused && started && !killed) Fire(onPlay, version_);
    AfterMove();
}

void TweenCore::Rewind(bool includeDelay) {
    if (killed) return;
    playing = false;
    if (started) {
        Render(includeDelay ? 0 : delay, Mode::Silent);
    } else {
        ++version_;
        time = includeDelay ? 0 : delay;
    }
    complete = false;
    completedLoops = 0;
}

// playTime doesn't count the delay. NaN and negative times go to 0 and times past the end stop
// there: with 3 loops of 2 s and a delay of 1, a playTime of 10 renders local time 7.
void TweenCore::Goto(double playTime, bool andPlay) {
    if (killed) return;
    playing = andPlay;
    const double total = PlayDuration();
    double t = std::isnan(playTime) ? 0.0 : std::max(0.0, playTime);
    if (!std::isinf(total)) t = std::min(t, total);
    Render(delay + t, Mode::Jump);
    AfterMove();
}

void TweenCore::SetPlaying(bool on) {
    if (killed || playing == on || (on && complete)) return;
    playing = on;
    // Before the start onPlay is held back, because Render fires it along with onStart.
    if (on && started) Fire(onPlay, version_);
}

void TweenCore::AfterMove() {
    // A child is spared since its sequence may render it again, in another loop or going
    // backwards.
    if (parent == nullptr && complete && autoKill && !killed) Kill();
}

void TweenCore::Settle(bool completed) {
    // The lists are moved out first, so that code woken by a waiter can add new ones without
    // disturbing the loops below.
    auto waiters = std::move(waiters_);
    auto promises = std::move(promises_);
    waiters_.clear();
    promises_.clear();
    for (auto& w : waiters) w->Complete();
    for (auto& p : promises) p->Resolve(std::any(completed));
}

std::shared_ptr<AsyncOperation> TweenCore::AddWaiter() {
    auto op = std::make_shared<AsyncOperation>();
    // Settle runs once per ending, so a waiter that arrives afterwards must be completed here or
    // it would wait on.
    if (killed || complete) {
        op->SetProgress(1);
        op->Complete();
    } else {
        waiters_.push_back(op);
    }
    return op;
}

Promise<bool> TweenCore::AddPromise() {
    auto state = PromiseState::Create();
    if (killed) state->Resolve(std::any(false));
    else if (complete) state->Resolve(std::any(true));
    else promises_.push_back(state);
    return Promise<bool>::FromState(state);
}

Tween Launch(std::shared_ptr<TweenCore> core) { return Runtime::Get().module<TweenModule>().Add(std::move(core)); }

Tween NoTarget(std::string_view what) {
    Debug::LogWarning(std::string(what) + ": the target is null; nothing tweens");
    return Tween();
}

// NaN is tested by itself because it compares false with 0 and would slip through.
float SafeDuration(float seconds) { return std::isnan(seconds) || seconds < 0 ? 0.0f : seconds; }

// ---- sequences ------------------------------------------------------------------

bool SequenceCore::TargetsAlive() const {
    // One dead target among the children is enough to fail the whole sequence.
    if (!TweenCore::TargetsAlive()) return false;
    for (const Item& it : items_)
        if (it.tween && !it.tween->TargetsAlive()) return false;
    return true;
}

bool SequenceCore::CanChange(std::string_view what) const {
    if (killed) return false;
    // The time test also catches a sequence that is still within its delay.
    if (started || time > 0) {
        Debug::LogWarning(std::string(what) + ": the sequence has started; nothing is added");
        return false;
    }
    // The outer sequence measured this one's length when it was added, and a later change would
    // leave that length stale.
    if (parent != nullptr) {
        Debug::LogWarning(std::string(what) + ": the sequence is inside another sequence; nothing is added");
        return false;
    }
    return true;
}

void SequenceCore::Insert(Item item, bool atFront) {
    if (atFront) {
        items_.insert(items_.begin(), std::move(item));
        return;
    }
    // upper_bound needs items_ sorted by start and lands behind equals: adding 1 to starts 0, 1,
    // 1, 2 puts it fourth. That keeps equal starts in the order added.
    const auto at = std::upper_bound(items_.begin(), items_.end(), item.start,
                                     [](double s, const Item& it) { return s < it.start; });
    items_.insert(at, std::move(item));
}

void SequenceCore::Shift(double by) {
    for (Item& it : items_) it.start += by;
    lastStart_ += by;
    duration += by;
}

bool SequenceCore::Add(const std::shared_ptr<TweenCore>& tween, Place place, double atTime) {
    static constexpr std::string_view kNames[] = {"Sequence.Append", "Sequence.Join", "Sequence.Insert",
                                                  "Sequence.Prepend"};
    const std::string what(kNames[static_cast<int>(place)]);
    if (!CanChange(what)) return false;
    const char* refusal = nullptr;
    if (!tween || tween->killed) refusal = "the tween is dead";
    else if (tween.get() == this) refusal = "a sequence cannot hold itself";
    else if (tween->parent != nullptr) refusal = "the tween is in a sequence already";
    else if (tween->started || tween->time > 0) refusal = "the tween has started";
    if (refusal != nullptr) {
        Debug::LogWarning(what + ": " + refusal + "; nothing is added");
        return false;
    }
    // An endless child would make the sequence's duration infinite, so this must happen before
    // EndTime is read below.
    if (tween->endless) {
        Debug::LogWarning(what + ": a tween with endless loops plays once in a sequence");
        tween->endless = false;
        tween->loops = 1;
    }
    // From here the sequence drives the tween: the module skips tweens with a parent and drops
    // them at its next sweep.
    tween->parent = this;
    if (tween->module != nullptr) tween->module->MarkSweep();

    Item item;
    item.tween = tween;
    // Covers the delay and all loops: a delay of 1 and 3 loops of 2 s take 7 s.
    item.length = tween->EndTime();
    switch (place) {
        case Place::Append: item.start = duration; break;
        // Starts with the tween placed last: after appending 2 s and then 3 s, a joined tween
        // starts at 2.
        case Place::Join: item.start = lastStart_; break;
        case Place::Insert: item.start = std::isnan(atTime) ? 0.0 : std::max(0.0, atTime); break;
        case Place::Prepend:
            // Everything already placed moves back to make room. lastStart_ is then set to 0
            // below, so a following Join runs beside the prepended tween.
            Shift(item.length);
            item.start = 0;
            break;
    }
    if (place != Place::Join) lastStart_ = item.start;
    duration = std::max(duration, item.start + item.length);
    Insert(std::move(item), place == Place::Prepend);
    return true;
}

bool SequenceCore::AddCallback(Callback callback, double atTime) {
    if (!CanChange("Sequence.InsertCallback")) return false;
    Item item;
    item.callback = std::move(callback);
    item.start = std::isnan(atTime) ? 0.0 : std::max(0.0, atTime);
    // A callback past the end lengthens the sequence, but lastStart_ stays, so Join still refers
    // to the last tween.
    duration = std::max(duration, item.start);
    Insert(std::move(item), false);
    return true;
}

bool SequenceCore::AddInterval(double seconds, bool atStart) {
    if (!CanChange(atStart ? "Sequence.PrependInterval" : "Sequence.AppendInterval")) return false;
    const double s = std::isnan(seconds) ? 0.0 : std::max(0.0, seconds);
    if (atStart) Shift(s);
    else duration += s;
    return true;
}

void SequenceCore::ApplyAt(std::int64_t loop, double position, Mode mode, std::int64_t increments) {
    const double d = duration;
    double p = position;
    if (loopType == LoopType::Yoyo && (loop & 1) != 0) p = d - p;
    // The ease bends the time of the whole sequence, and the clamp holds overshooting eases within
    // it. Plain Linear skips this and keeps the position in double precision.
    if (d > 0 && (curve || ease.ease != Ease::Linear)) p = std::clamp(d * static_cast<double>(Eased(p / d)), 0.0, d);
    const std::int64_t n = increments + (loopType == LoopType::Incremental ? loop : 0);
    // A negative renderedLoop_ means nothing has been rendered yet. Yoyo needs no reset, as the
    // next loop runs back from where this one ended.
    if (renderedLoop_ >= 0 && loop != renderedLoop_) {
        if (loopType == LoopType::Restart) {
            RewindItems();
        } else if (loopType == LoopType::Incremental) {
            // The targets stay where the last loop left them: the next loop
            // starts there.
            for (Item& it : items_) it.reached = false;
            renderedPosition_ = -1;
        }
        if (killed) return;
    }
    renderedLoop_ = loop;
    RenderItems(p, mode, n, version_);
}

void SequenceCore::ApplyStart(std::int64_t) {
    RewindItems();
    renderedLoop_ = -1;
}

void SequenceCore::RewindItems() {
    // Goes backwards so that the earliest tween writes last: if one moves a value from 0 to 1 and
    // the next from 1 to 2, the value ends at 0.
    for (std::size_t i = items_.size(); i-- > 0;) {
        Item& it = items_[i];
        if (it.tween && it.reached) it.tween->Render(0, Mode::Silent, renderedIncrements_);
        it.reached = false;
        it.renderedLocal = -1;
        if (killed) return;
    }
    renderedPosition_ = -1;
}

void SequenceCore::RenderItems(double p, Mode mode, std::int64_t n, std::uint32_t v) {
    // An equal position counts as forward, and the reset value of -1 makes any first move forward,
    // so callbacks at 0 can fire.
    const bool forward = p >= renderedPosition_;
    renderedPosition_ = p;
    renderedIncrements_ = n;
    auto visit = [&](Item& it) -> bool {
        if (!it.tween) {
            if (forward) {
                if (!it.reached && p >= it.start) {
                    // Marked in every mode but called only in Play, so callbacks that a jump
                    // skipped don't fire on the next frame.
                    it.reached = true;
                    if (mode == Mode::Play) return Fire(it.callback, v);
                }
            } else if (it.reached && p <= it.start) {
                // Going back over a callback rearms it silently for the next forward pass.
                it.reached = false;
            }
            return true;
        }
        if (p < it.start) {
            if (it.reached) {
                it.reached = false;
                it.renderedLocal = -1;
                // Moved back to before its start, so the child returns to its own time 0.
                it.tween->Render(0, mode, n);
            }
        } else {
            // Capped at the child's length: with a start of 2 and a length of 3, position 10
            // renders it at 3.
            const double local = std::min(p - it.start, it.length);
            it.reached = true;
            // Skips children whose time hasn't changed, so a finished one doesn't fire onUpdate
            // for the rest of the sequence.
            if (local != it.renderedLocal || n != it.renderedIncrements || !it.tween->started) {
                it.renderedLocal = local;
                it.renderedIncrements = n;
                it.tween->Render(local, mode, n);
            }
        }
        return !killed && version_ == v;
    };
    if (forward) {
        // Where tweens overlap on one value, the later start writes last; going back, the order is
        // reversed.
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (!visit(items_[i])) return;
    } else {
        for (std::size_t i = items_.size(); i-- > 0;)
            if (!visit(items_[i])) return;
    }
}

void SequenceCore::OnKilled() {
    for (Item& it : items_)
        if (it.tween) it.tween->Kill();
}

}  // namespace engine::tween_detail
