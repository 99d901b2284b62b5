/*
 * Each frame feeds the input due, advances the manual clock and steps the runtime, until the limit
 * or a quit request.
 */
#include "engine/host/HeadlessRunner.h"

#include <algorithm>
#include <cmath>

namespace engine {

int HeadlessRunner::Run(const HeadlessOptions& options, const std::function<void(int)>& afterFrame) {
    int limit = options.frames > 0 ? options.frames : options.maxFramesWithoutLimit;
    if (options.seconds > 0 && options.frameDelta > 0) {
        // The small slack stops a quotient rounded to just above 60 from becoming 61 frames.
        const int bySeconds = static_cast<int>(std::ceil(options.seconds / options.frameDelta - 1e-9));
        limit = options.frames > 0 ? std::min(limit, bySeconds) : bySeconds;
    }
    InputScriptPlayer input(options.input);
    const double start = runtime_.time().unscaledTime;
    int frames = 0;
    while (frames < limit && !runtime_.quitRequested()) {
        // The clock has not advanced yet, so frameDelta is added to get this frame's time.
        input.Feed(Input::state(), runtime_.time().unscaledTime - start + options.frameDelta);
        clock_->Advance(options.frameDelta);
        runtime_.Step();
        ++frames;
        if (afterFrame) afterFrame(frames);
    }
    return frames;
}

}  // namespace engine
