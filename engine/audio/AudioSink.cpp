/*
 * Copies each block and updates running counts and peaks; an empty block still counts and sets the
 * last peak to 0.
 */
#include "engine/audio/AudioSink.h"

#include <algorithm>
#include <cmath>

namespace engine {

void SilentAudioSink::Write(std::span<const float> frames) {
    last_.assign(frames.begin(), frames.end());
    frames_ += static_cast<std::int64_t>(frames.size() / 2);
    ++blocks_;
    float p = 0;
    for (const float v : frames) p = std::max(p, std::fabs(v));
    lastPeak_ = p;
    peak_ = std::max(peak_, p);
}

}  // namespace engine
