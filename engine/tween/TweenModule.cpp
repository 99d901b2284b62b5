/*
 * Owns the top-level tweens and moves them once per frame, after Update. Step renders each live
 * tween by scaled or unscaled time and then lets AfterMove kill it if it is done. Killing or
 * adopting a tween only marks the list; Sweep erases entries once the walk is over, so indices and
 * pointers hold while callbacks run.
 */
#include "engine/tween/TweenModule.h"

#include <algorithm>
#include <exception>

#include "engine/core/Runtime.h"
#include "engine/log/Debug.h"

namespace engine {

using tween_detail::Mode;
using tween_detail::TweenCore;

// Above render (and the UI below it): tweens move what those modules own.
VELOR_MODULE(TweenModule, 600);

TweenModule::TweenModule() { UseStage(FrameStage::PostUpdate); }

void TweenModule::Start(Runtime& runtime) { random = &runtime.random(); }

void TweenModule::Stop(Runtime&) {
    // Their callbacks would only meet dead targets and, often, a Lua state
    // that is gone.
    tweens_.clear();
}

void TweenModule::OnFrameStage(FrameStage) {
    const TimeState& t = Runtime::Get().time();
    Step(t.deltaTime, t.unscaledDeltaTime);
}

Tween TweenModule::Add(std::shared_ptr<TweenCore> core) {
    core->module = this;
    // Replaces whatever ease the core had, so an ease has to be set after Add. Sequences start
    // Linear because their children carry their own eases.
    core->ease.ease = core->isSequence() ? Ease::Linear : defaultEase;
    Tween handle(core);
    tweens_.push_back(std::move(core));
    return handle;
}

void TweenModule::Step(double deltaTime, double unscaledDeltaTime) {
    // Tweens added meanwhile (by callbacks) sit beyond `count`.
    const std::size_t count = tweens_.size();
    for (std::size_t i = 0; i < count; ++i) {
        TweenCore* t = tweens_[i].get();
        if (t->killed || t->parent != nullptr) continue;
        try {
            // Checked before the playing test, so a paused tween whose target is gone dies too.
            if (!t->TargetsAlive()) {
                t->Kill();
                continue;
            }
            if (!t->playing || t->complete) continue;
            double to = t->time + (t->unscaled ? unscaledDeltaTime : deltaTime);
            if (!t->endless) to = std::min(to, t->EndTime());
            // A started tween whose time stands still is left alone. An unstarted one goes on, or
            // a tween of zero length would never start.
            if (to == t->time && t->started) continue;
            t->Render(to, Mode::Play);
            t->AfterMove();
        } catch (const std::exception& e) {
            Debug::LogException(e);
        } catch (...) {
            Debug::LogException(std::current_exception());
        }
    }
    Sweep();
}

void TweenModule::Sweep() {
    if (!sweep_) return;
    sweep_ = false;
    // An adopted tween lives on through the sequence item that shares it.
    std::erase_if(tweens_, [](const std::shared_ptr<TweenCore>& t) { return t->killed || t->parent != nullptr; });
}

// Returns shared copies, so a caller may kill or add tweens while walking the result.
std::vector<std::shared_ptr<TweenCore>> TweenModule::Matching(const std::function<bool(const TweenCore&)>& match) const {
    std::vector<std::shared_ptr<TweenCore>> out;
    for (const auto& t : tweens_)
        if (!t->killed && t->parent == nullptr && match(*t)) out.push_back(t);
    return out;
}

std::size_t TweenModule::ActiveCount() const {
    return static_cast<std::size_t>(std::count_if(tweens_.begin(), tweens_.end(), [](const auto& t) {
        return !t->killed && t->parent == nullptr;
    }));
}

}  // namespace engine
