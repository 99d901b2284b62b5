#pragma once
// Clips made in code, sources on fresh objects, and the runtime's silent
// sink, for the audio tests. One frame of the test runtime (1/60 s) mixes
// 800 output frames.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioModule.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "support/RuntimeTest.h"

namespace audiotest {

inline constexpr int kBlock = 800;  // output frames per test frame

// A clip whose frame i holds value(i, channel) on every channel.
inline engine::AudioClip* MakeClip(const std::string& name, int frames, int channels, int frequency,
                                   const std::function<float(int, int)>& value) {
    engine::AudioClip* clip = engine::AudioClip::Create(name, frames, channels, frequency);
    std::vector<float> data(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) data[static_cast<std::size_t>(i * channels + c)] = value(i, c);
    clip->SetData(data, 0);
    return clip;
}

// `seconds` of a constant mono value at 48 kHz.
inline engine::AudioClip* Constant(float value, double seconds, int frequency = 48000) {
    return MakeClip("constant", static_cast<int>(std::lround(seconds * frequency)), 1, frequency,
                    [value](int, int) { return value; });
}

class AudioTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // One listener, as a scene should have (tests of the warnings take it away).
        listener_ = engine::GameObject::Create("Ears")->AddComponent<engine::AudioListener>();
    }

    engine::AudioModule& audio() { return rt().runtime().module<engine::AudioModule>(); }
    engine::SilentAudioSink& sink() { return *audio().silentSink(); }
    float peak() { return sink().lastPeak(); }
    engine::AudioListener* listener() { return listener_; }

    engine::AudioSource* Source(engine::AudioClip* clip, const std::string& name = "Source") {
        auto* s = engine::GameObject::Create(name)->AddComponent<engine::AudioSource>();
        s->set_clip(clip);
        return s;
    }
    // The left channel of the last block's frame i.
    float Left(int i) { return sink().lastBlock()[static_cast<std::size_t>(2 * i)]; }
    float Right(int i) { return sink().lastBlock()[static_cast<std::size_t>(2 * i + 1)]; }

private:
    engine::AudioListener* listener_ = nullptr;
};

}  // namespace audiotest
