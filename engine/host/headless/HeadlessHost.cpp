/*
 * Limits and drives a run without a display: Start works out the frame limit and rewinds the
 * script, then each Pump feeds events and advances the clock by one delta until the limit is
 * reached.
 */
#include "engine/host/headless/HeadlessHost.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/input/Input.h"

namespace engine {

HeadlessHost::HeadlessHost(HostOptions options, std::shared_ptr<ManualClock> clock)
    : Host(std::move(options)), clock_(clock ? std::move(clock) : std::make_shared<ManualClock>()) {}

bool HeadlessHost::Start(Runtime& runtime) {
    const HostOptions& o = options();
    limit_ = o.frames > 0 ? o.frames : o.maxFramesWithoutLimit;
    if (o.seconds > 0 && o.frameDelta > 0) {
        // With both limits given the smaller wins: 100 frames against 1 second at a delta of 0.02
        // gives 50.
        const int bySeconds = static_cast<int>(std::ceil(o.seconds / o.frameDelta - 1e-9));
        limit_ = o.frames > 0 ? std::min(limit_, bySeconds) : bySeconds;
    }
    input_ = InputScriptPlayer(o.input);
    // Script times count from here, so a runtime whose clock has already run still plays the
    // script from its beginning.
    start_ = runtime.time().unscaledTime;
    return true;
}

bool HeadlessHost::Pump(Runtime& runtime, int framesRun) {
    if (framesRun >= limit_) return false;
    const double delta = options().frameDelta;
    // Events due by the coming frame's time land in that frame.
    input_.Feed(Input::state(), runtime.time().unscaledTime - start_ + delta);
    clock_->Advance(delta);
    return true;
}

}  // namespace engine
