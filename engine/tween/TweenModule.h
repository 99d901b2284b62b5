#pragma once
// The tweens of one runtime. The module owns them, steps them once per
// frame at FrameStage::PostUpdate in creation order, and drops the killed
// ones (and those handed to a sequence) after its step, so that callbacks
// may kill and create tweens while it steps. Tweens made during the step
// wait for the next one. At shutdown the tweens are dropped without their
// callbacks: the scenes, and every target, are gone by then.
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Module.h"
#include "engine/tween/Ease.h"
#include "engine/tween/TweenCore.h"

namespace engine {

class RandomState;

class TweenModule : public Module {
public:
    TweenModule();
    void Start(Runtime& runtime) override;
    void Stop(Runtime& runtime) override;
    void OnFrameStage(FrameStage stage) override;

    Tween Add(std::shared_ptr<tween_detail::TweenCore> core);
    // Steps every tween by the given deltas (the frame stage does this with
    // the frame's).
    void Step(double deltaTime, double unscaledDeltaTime);

    // The live tweens outside sequences that match, in creation order.
    std::vector<std::shared_ptr<tween_detail::TweenCore>> Matching(
        const std::function<bool(const tween_detail::TweenCore&)>& match) const;
    // Live tweens outside sequences (paused and complete ones included).
    std::size_t ActiveCount() const;
    // Tweens held, dead ones not yet dropped included.
    std::size_t HeldCount() const { return tweens_.size(); }
    void MarkSweep() { sweep_ = true; }

    Ease defaultEase = Ease::OutQuad;
    RandomState* random = nullptr;

private:
    void Sweep();

    std::vector<std::shared_ptr<tween_detail::TweenCore>> tweens_;
    bool sweep_ = false;
};

}  // namespace engine
