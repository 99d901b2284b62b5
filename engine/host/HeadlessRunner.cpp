#include "engine/host/HeadlessRunner.h"

namespace engine {

int HeadlessRunner::Run(const HeadlessOptions& options, const std::function<void(int)>& afterFrame) {
    const int limit = options.frames > 0 ? options.frames : options.maxFramesWithoutLimit;
    int frames = 0;
    while (frames < limit && !runtime_.quitRequested()) {
        clock_->Advance(options.frameDelta);
        runtime_.Step();
        ++frames;
        if (afterFrame) afterFrame(frames);
    }
    return frames;
}

}  // namespace engine
