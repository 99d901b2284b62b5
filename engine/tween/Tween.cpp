// The tween handle (options, callbacks, control, state) and the
// runtime-wide functions of Tweens. The shortcuts that make tweens are in
// TweenShortcuts.cpp.
#include "engine/tween/Tween.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/assets/AnimationCurve.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Runtime.h"
#include "engine/log/Debug.h"
#include "engine/tween/TweenCore.h"
#include "engine/tween/TweenModule.h"

namespace engine {

using tween_detail::MakeCallback;
using tween_detail::SequenceCore;
using tween_detail::TweenCore;

// Number 5 and text "5" print alike here, though operator== keeps them apart by kind, so the
// result is for display and not for comparing ids.
std::string TweenId::ToString() const {
    switch (kind_) {
        case Kind::Number: return std::to_string(number_);
        case Kind::Text: return text_;
        default: return "";
    }
}

// Locking alone is not enough: a killed tween can still be owned by the module until its step
// drops it, so the killed flag is tested as well. The shared_ptr returned keeps the core alive
// while the caller uses it, even if a callback kills the tween meanwhile.
std::shared_ptr<TweenCore> Tween::core() const {
    auto c = core_.lock();
    return c && !c->killed ? c : nullptr;
}

std::string Tween::ToString() const {
    const auto c = core();
    if (!c) return "Tween (dead)";
    std::string s = c->isSequence() ? "Sequence" : "Tween";
    if (!c->id.empty()) s += " '" + c->id.ToString() + "'";
    return s;
}

namespace {

// The live tween for a control, or null (with a warning for tweens owned by
// a sequence).
std::shared_ptr<TweenCore> Controllable(const Tween& t, const char* what) {
    auto c = t.core();
    // A dead handle skips this test and comes back as null without a warning; only a live tween
    // held by a sequence is reported.
    if (c && c->parent != nullptr) {
        Debug::LogWarning(std::string("Tween:") + what +
                          ": the tween is inside a sequence; control the sequence instead");
        return nullptr;
    }
    return c;
}

// A dead handle gives null, which turns the calling method into a no-op, while a live tween of
// another kind throws. The static_cast relies on isSequence() being true for SequenceCore objects
// only. The raw pointer owns nothing, so it is good only while something else, such as the module,
// owns the sequence.
SequenceCore* SequenceOf(const std::shared_ptr<TweenCore>& c, const char* what) {
    if (!c) return nullptr;
    if (!c->isSequence()) throw std::invalid_argument(std::string("Tween:") + what + ": the tween is not a sequence");
    return static_cast<SequenceCore*>(c.get());
}

// Looked up on each call instead of being cached, so the functions below act on the module of the
// runtime that is current at that moment.
TweenModule& Tweening() { return Runtime::Get().module<TweenModule>(); }

}  // namespace

// ---- sequences ------------------------------------------------------------------

Tween Tween::Sequence() { return tween_detail::Launch(std::make_shared<SequenceCore>()); }

Tween Tween::Append(const Tween& tween) const {
    // A dead `tween` reaches Add as a null core. The time argument matters for Insert alone;
    // Append, Join and Prepend pass 0 because their position follows from what the sequence
    // already holds.
    if (auto* s = SequenceOf(core(), "Append")) s->Add(tween.core(), SequenceCore::Place::Append, 0);
    return *this;
}
Tween Tween::Join(const Tween& tween) const {
    if (auto* s = SequenceOf(core(), "Join")) s->Add(tween.core(), SequenceCore::Place::Join, 0);
    return *this;
}
Tween Tween::Insert(float atTime, const Tween& tween) const {
    if (auto* s = SequenceOf(core(), "Insert")) s->Add(tween.core(), SequenceCore::Place::Insert, atTime);
    return *this;
}
Tween Tween::Prepend(const Tween& tween) const {
    if (auto* s = SequenceOf(core(), "Prepend")) s->Add(tween.core(), SequenceCore::Place::Prepend, 0);
    return *this;
}
Tween Tween::AppendInterval(float seconds) const {
    // The flag picks the end: false adds the pause after the present content, true
    // (PrependInterval) puts it in front.
    if (auto* s = SequenceOf(core(), "AppendInterval")) s->AddInterval(seconds, false);
    return *this;
}
Tween Tween::PrependInterval(float seconds) const {
    if (auto* s = SequenceOf(core(), "PrependInterval")) s->AddInterval(seconds, true);
    return *this;
}
Tween Tween::AppendCallback(std::function<void()> callback) const {
    // Appending a callback is inserting it at the present length of one pass. After a 0.3 s tween
    // and a 0.5 s interval it lands at 0.8 s. Content appended later does not move it.
    if (auto* s = SequenceOf(core(), "AppendCallback")) s->AddCallback(MakeCallback(std::move(callback)), s->Duration());
    return *this;
}
Tween Tween::InsertCallback(float atTime, std::function<void()> callback) const {
    if (auto* s = SequenceOf(core(), "InsertCallback")) s->AddCallback(MakeCallback(std::move(callback)), atTime);
    return *this;
}

// ---- options --------------------------------------------------------------------

Tween Tween::SetEase(Ease ease) const { return SetEase(ease, std::numeric_limits<float>::quiet_NaN()); }
Tween Tween::SetEase(Ease ease, float overshootOrAmplitude) const {
    return SetEase(ease, overshootOrAmplitude, std::numeric_limits<float>::quiet_NaN());
}
Tween Tween::SetEase(Ease ease, float amplitude, float period) const {
    if (auto c = core()) {
        c->ease = EaseShape{ease, amplitude, period};
        // The curve overload leaves `ease` untouched and only fills `curve`, so without this reset
        // a curve set earlier would remain beside the newly chosen ease.
        c->curve.reset();
    }
    return *this;
}
Tween Tween::SetEase(const AnimationCurve& curve) const {
    // The tween takes its own copy, so the caller may change or destroy the curve afterwards.
    if (auto c = core()) c->curve = std::make_shared<const AnimationCurve>(curve);
    return *this;
}

namespace {
// Timing is fixed once a sequence holds the tween (it laid itself out by it).
bool TimingOpen(const std::shared_ptr<TweenCore>& c, const char* what) {
    if (!c) return false;
    if (c->parent != nullptr) {
        Debug::LogWarning(std::string("Tween:") + what + ": the tween is inside a sequence; its timing is fixed");
        return false;
    }
    return true;
}
}  // namespace

Tween Tween::SetDelay(float seconds) const {
    const auto c = core();
    if (TimingOpen(c, "SetDelay")) c->delay = tween_detail::SafeDuration(seconds);
    return *this;
}

Tween Tween::SetLoops(int loops, LoopType type) const {
    const auto c = core();
    if (!TimingOpen(c, "SetLoops")) return *this;
    c->loopType = type;
    // Both endless spellings are stored as given, so Loops() hands back the same number. Other
    // values are raised to at least one: 0 and -5 become 1, 3 stays 3.
    c->endless = loops == -1 || loops == std::numeric_limits<std::int32_t>::max();
    c->loops = c->endless ? loops : std::max(1, loops);
    return *this;
}

Tween Tween::SetRelative(bool relative) const {
    if (auto c = core()) c->relative = relative;
    return *this;
}

namespace {
// The kind and started checks come before the type check, so a started tween given a value of the
// wrong type warns instead of throwing. The cast needs the exact T, with no conversion between
// number types: From(1) picks the int overload and throws on a float tween, which needs
// From(1.0f).
template <typename T>
void FromValue(const std::shared_ptr<TweenCore>& c, const std::optional<T>& value, const char* type) {
    if (!c) return;
    if (!c->CanFrom()) {
        Debug::LogWarning("Tween:From: this kind of tween has no From; nothing changes");
        return;
    }
    if (c->started) {
        Debug::LogWarning("Tween:From: the tween has started; nothing changes");
        return;
    }
    auto* typed = dynamic_cast<tween_detail::ValueTween<T>*>(c.get());
    if (typed == nullptr) throw std::invalid_argument(std::string("Tween:From: the tween does not animate a ") + type);
    typed->From(value);
}
}  // namespace

// Repeats the two guards of FromValue because there is no argument to tell the value type. The
// nullopt handed on means that no start was given, so the tween's own end value serves. A new
// value type for tweens needs a branch in the chain below; without one the call does nothing.
Tween Tween::From() const {
    const auto c = core();
    if (!c) return *this;
    if (!c->CanFrom()) {
        Debug::LogWarning("Tween:From: this kind of tween has no From; nothing changes");
        return *this;
    }
    if (c->started) {
        Debug::LogWarning("Tween:From: the tween has started; nothing changes");
        return *this;
    }
    // The value type decides; try each (only one matches).
    if (auto* f = dynamic_cast<tween_detail::ValueTween<float>*>(c.get())) f->From(std::nullopt);
    else if (auto* i = dynamic_cast<tween_detail::ValueTween<int>*>(c.get())) i->From(std::nullopt);
    else if (auto* v2 = dynamic_cast<tween_detail::ValueTween<Vector2>*>(c.get())) v2->From(std::nullopt);
    else if (auto* v3 = dynamic_cast<tween_detail::ValueTween<Vector3>*>(c.get())) v3->From(std::nullopt);
    else if (auto* col = dynamic_cast<tween_detail::ValueTween<engine::Color>*>(c.get())) col->From(std::nullopt);
    return *this;
}
Tween Tween::From(float value) const {
    FromValue<float>(core(), value, "float");
    return *this;
}
Tween Tween::From(int value) const {
    FromValue<int>(core(), value, "int");
    return *this;
}
Tween Tween::From(const Vector2& value) const {
    FromValue<Vector2>(core(), value, "Vector2");
    return *this;
}
Tween Tween::From(const Vector3& value) const {
    FromValue<Vector3>(core(), value, "Vector3");
    return *this;
}
Tween Tween::From(const engine::Color& value) const {
    FromValue<engine::Color>(core(), value, "Color");
    return *this;
}

Tween Tween::SetId(const TweenId& id) const {
    if (auto c = core()) c->id = id;
    return *this;
}
Tween Tween::SetTarget(Object* target) const {
    // The two fields change together. `hasTarget` records that an object was given, which the
    // reference alone may not tell once that object is destroyed; passing null clears the record.
    if (auto c = core()) {
        c->target.Reset(target);
        c->hasTarget = target != nullptr;
    }
    return *this;
}
Tween Tween::SetUpdate(bool unscaledTime) const {
    if (auto c = core()) c->unscaled = unscaledTime;
    return *this;
}
Tween Tween::SetAutoKill(bool autoKill) const {
    if (auto c = core()) c->autoKill = autoKill;
    return *this;
}

// ---- callbacks ------------------------------------------------------------------

#define VELOR_TWEEN_CALLBACK(Name, member)                         \
    Tween Tween::Name(std::function<void()> callback) const {      \
        if (auto c = core()) c->member = MakeCallback(std::move(callback)); \
        return *this;                                              \
    }
// Each line defines one setter that wraps the function and overwrites the member named second. On
// a dead handle the function is simply dropped.
VELOR_TWEEN_CALLBACK(OnStart, onStart)
VELOR_TWEEN_CALLBACK(OnPlay, onPlay)
VELOR_TWEEN_CALLBACK(OnUpdate, onUpdate)
VELOR_TWEEN_CALLBACK(OnStepComplete, onStepComplete)
VELOR_TWEEN_CALLBACK(OnComplete, onComplete)
VELOR_TWEEN_CALLBACK(OnKill, onKill)
#undef VELOR_TWEEN_CALLBACK

// ---- control --------------------------------------------------------------------

void Tween::Play() const {
    if (auto c = Controllable(*this, "Play")) c->SetPlaying(true);
}
void Tween::Pause() const {
    if (auto c = Controllable(*this, "Pause")) c->SetPlaying(false);
}
void Tween::TogglePause() const {
    if (auto c = Controllable(*this, "TogglePause")) c->SetPlaying(!c->playing);
}
void Tween::Restart(bool includeDelay) const {
    if (auto c = Controllable(*this, "Restart")) c->Restart(includeDelay);
}
void Tween::Rewind(bool includeDelay) const {
    if (auto c = Controllable(*this, "Rewind")) c->Rewind(includeDelay);
}
void Tween::Complete() const {
    if (auto c = Controllable(*this, "Complete")) c->Complete();
}
void Tween::Kill(bool complete) const {
    // Holding the shared_ptr here keeps the core valid through callbacks run by Complete().
    auto c = Controllable(*this, "Kill");
    if (!c) return;
    // Completing must come first, so that a promise from ToPromise resolves with true and not with
    // the false of a kill. With auto-kill on, Complete() may already have killed the tween, and
    // the Kill() below is then a second one on the same core. An endless tween has no end to
    // reach, so only the kill takes effect.
    if (complete) c->Complete();
    c->Kill();
}
void Tween::Goto(float time, bool andPlay) const {
    if (auto c = Controllable(*this, "Goto")) c->Goto(time, andPlay);
}

// ---- state ----------------------------------------------------------------------

bool Tween::IsActive() const { return core() != nullptr; }
bool Tween::IsPlaying() const {
    const auto c = core();
    // The playing flag alone would not do: a completed tween kept by SetAutoKill(false) is still
    // live but must not count as playing.
    return c && c->playing && !c->complete;
}
bool Tween::IsComplete() const {
    const auto c = core();
    return c && c->complete;
}
float Tween::Duration(bool includeLoops) const {
    const auto c = core();
    if (!c) return 0;
    // For endless loops PlayDuration() is infinite, and infinity survives the cast to float.
    return static_cast<float>(includeLoops ? c->PlayDuration() : c->Duration());
}
// `time` includes the delay, which is taken off first. With a delay of 1, loops of 2 s, three
// loops and time 6, play is 5: the answer is 5 with loops, and 5 - floor(2.5) * 2 = 1 within the
// current loop.
float Tween::Elapsed(bool includeLoops) const {
    const auto c = core();
    if (!c) return 0;
    // During the delay the difference is negative, so it is held at 0.
    const double play = std::max(0.0, c->time - c->delay);
    if (includeLoops) return static_cast<float>(std::min(play, c->PlayDuration()));
    const double d = c->Duration();
    // Keeps a zero-length tween out of the division below.
    if (d <= 0) return 0;
    // At the end play is a whole number of loops, and the formula below would wrap to 0 (6 - 3 *
    // 2), so a completed tween answers the full loop length.
    if (c->complete) return static_cast<float>(d);
    return static_cast<float>(play - std::floor(play / d) * d);
}
float Tween::ElapsedPercentage(bool includeLoops) const {
    const auto c = core();
    if (!c) return 0;
    const double total = c->PlayDuration();
    // Tested before any division, so a completed tween of zero length also answers 1.
    if (c->complete) return 1;
    // Three loops of 2 s with 5 s played give 5 / 6, about 0.83. Endless loops have no finite
    // total and fall through to the current loop: the same 5 s give 1 / 2 = 0.5.
    if (includeLoops && !std::isinf(total)) return total > 0 ? Elapsed(true) / static_cast<float>(total) : 0.0f;
    const double d = c->Duration();
    return d > 0 ? Elapsed(false) / static_cast<float>(d) : 0.0f;
}
int Tween::Loops() const {
    const auto c = core();
    return c ? c->loops : 0;
}
int Tween::CompletedLoops() const {
    const auto c = core();
    if (!c) return 0;
    // The counter is 64-bit, so it is capped before the cast; a very long endless tween then stays
    // at the largest int instead of wrapping.
    return static_cast<int>(std::min<std::int64_t>(c->completedLoops, std::numeric_limits<int>::max()));
}
bool Tween::IsInSequence() const {
    const auto c = core();
    return c && c->parent != nullptr;
}

std::shared_ptr<AsyncOperation> Tween::WaitForCompletion() const {
    if (auto c = core()) return c->AddWaiter();
    // A dead tween will never signal completion, so the operation is handed out already done and a
    // routine waiting on it does not hang.
    auto done = std::make_shared<AsyncOperation>();
    done->Complete();
    return done;
}

Promise<bool> Tween::ToPromise() const {
    if (auto c = core()) return c->AddPromise();
    // A tween that completed and was then auto-killed is dead too, so asking afterwards gives
    // false. Take the promise while the tween lives to learn how it ended.
    return Promise<bool>::Resolved(false);
}

// ---- Tweens ---------------------------------------------------------------------

namespace {

using Match = std::function<bool(const TweenCore&)>;

Match ById(const TweenId& id) {
    // The id is captured by value, so the predicate does not depend on the caller's argument. An
    // id of kind None selects the tweens that have no id.
    return [id](const TweenCore& t) { return t.id == id; };
}
Match ByTarget(const Object* target) {
    // A null target matches nothing, so KillTarget(nullptr) answers 0 instead of picking up tweens
    // without an object.
    return [target](const TweenCore& t) { return target != nullptr && t.hasTarget && t.target.get() == target; };
}

// Runs `op` on each tween that matches when called; a tween killed by an
// earlier one's callbacks is skipped.
template <typename Op>
int Each(const Match& match, Op op) {
    // Counts the tweens `op` was called on, not those it changed: pausing one that is already
    // paused still adds one.
    int n = 0;
    for (const auto& t : Tweening().Matching(match)) {
        // If three tweens match and the OnKill of the first kills the second, the second is passed
        // over here and the answer is 2.
        if (t->killed) continue;
        op(*t);
        ++n;
    }
    return n;
}

// Same order as Tween::Kill, completing before killing, for the same reason.
auto Killing(bool complete) {
    return [complete](TweenCore& t) {
        if (complete) t.Complete();
        t.Kill();
    };
}
void Pausing(TweenCore& t) { t.SetPlaying(false); }
void Playing(TweenCore& t) { t.SetPlaying(true); }
void Completing(TweenCore& t) { t.Complete(); }
auto Restarting(bool includeDelay) {
    return [includeDelay](TweenCore& t) { t.Restart(includeDelay); };
}
auto Rewinding(bool includeDelay) {
    return [includeDelay](TweenCore& t) { t.Rewind(includeDelay); };
}
// The same test as Tween::IsPlaying, on the core itself; the two have to change together.
bool IsPlayingNow(const TweenCore& t) { return t.playing && !t.complete; }

}  // namespace

int Tweens::Kill(const TweenId& id, bool complete) { return Each(ById(id), Killing(complete)); }
int Tweens::KillTarget(const Object* target, bool complete) { return Each(ByTarget(target), Killing(complete)); }
int Tweens::KillAll(bool complete) {
    return Each([](const TweenCore&) { return true; }, Killing(complete));
}
int Tweens::Pause(const TweenId& id) { return Each(ById(id), Pausing); }
int Tweens::PauseTarget(const Object* target) { return Each(ByTarget(target), Pausing); }
int Tweens::Play(const TweenId& id) { return Each(ById(id), Playing); }
int Tweens::PlayTarget(const Object* target) { return Each(ByTarget(target), Playing); }
int Tweens::Complete(const TweenId& id) { return Each(ById(id), Completing); }
int Tweens::CompleteTarget(const Object* target) { return Each(ByTarget(target), Completing); }
int Tweens::Restart(const TweenId& id, bool includeDelay) { return Each(ById(id), Restarting(includeDelay)); }
int Tweens::RestartTarget(const Object* target, bool includeDelay) {
    return Each(ByTarget(target), Restarting(includeDelay));
}
int Tweens::Rewind(const TweenId& id, bool includeDelay) { return Each(ById(id), Rewinding(includeDelay)); }
int Tweens::RewindTarget(const Object* target, bool includeDelay) {
    return Each(ByTarget(target), Rewinding(includeDelay));
}

bool Tweens::IsTweening(const TweenId& id) {
    const Match match = ById(id);
    // A paused tween still counts, unlike in PlayingTweens; one that has completed but was kept
    // alive does not. Capturing `match` by reference is enough because the result is used up
    // within this statement.
    return !Tweening().Matching([&](const TweenCore& t) { return !t.complete && match(t); }).empty();
}
bool Tweens::IsTweeningTarget(const Object* target) {
    const Match match = ByTarget(target);
    return !Tweening().Matching([&](const TweenCore& t) { return !t.complete && match(t); }).empty();
}

std::vector<Tween> Tweens::PlayingTweens() {
    std::vector<Tween> out;
    // emplace_back is needed because the Tween constructor is explicit. The handles hold weak
    // references, so the list keeps no tween alive and entries may go dead later.
    for (const auto& t : Tweening().Matching(IsPlayingNow)) out.emplace_back(t);
    return out;
}

int Tweens::TotalPlayingTweens() { return static_cast<int>(Tweening().Matching(IsPlayingNow).size()); }

// Stored in the module, so each runtime has its own default.
Ease Tween::defaultEaseType() { return Tweening().defaultEase; }
void Tween::set_defaultEaseType(Ease ease) { Tweening().defaultEase = ease; }

}  // namespace engine
