#pragma once
// Runs a runtime without a window: fixed-delta frames on a manual clock,
// for a number of frames or until the application asks to quit.
#include <functional>
#include <memory>
#include <vector>

#include "engine/time/Clock.h"
#include "engine/core/Runtime.h"
#include "engine/host/InputScript.h"

namespace engine {

struct HeadlessOptions {
    int frames = 0;            // 0: until Application::Quit (or `seconds`)
    double seconds = 0;        // > 0: run this much frame time (rounded up to whole frames)
    double frameDelta = 1.0 / 60.0;
    // Pointer events, pushed before the first frame whose time reaches theirs.
    std::vector<TimedPointerEvent> input{};
    int maxFramesWithoutLimit = 1 << 30;
};

class HeadlessRunner {
public:
    // The runtime must have been made with `clock`.
    HeadlessRunner(Runtime& runtime, std::shared_ptr<ManualClock> clock) : runtime_(runtime), clock_(std::move(clock)) {}

    // Returns the number of frames run.
    int Run(const HeadlessOptions& options, const std::function<void(int frame)>& afterFrame = {});

private:
    Runtime& runtime_;
    std::shared_ptr<ManualClock> clock_;
};

}  // namespace engine
