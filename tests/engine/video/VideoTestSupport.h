#pragma once
// Players on fresh objects and clips written into the test's data folder.
// The decoder works on its own thread, so the tests step frames until what
// they wait for happened (within a generous bound, not a timing check).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioModule.h"
#include "engine/core/GameObject.h"
#include "engine/video/VideoPlayer.h"
#include "support/RuntimeTest.h"
#include "support/VideoClip.h"

namespace videotest {

// Frame i of the test clips: a colour that tells the frames apart.
inline engine::Color32 FrameColour(int i) {
    return {static_cast<std::uint8_t>(20 * i), static_cast<std::uint8_t>(230 - 15 * i), 60, 255};
}

inline bool Near(engine::Color32 a, engine::Color32 b, int tolerance = 8) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

inline std::string Describe(engine::Color32 c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.a) + ")";
}

class VideoTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        engine::GameObject::Create("Ears")->AddComponent<engine::AudioListener>();
    }

    // Writes a clip under the data folder and answers its full path.
    std::string Clip(const std::string& name, ClipSpec spec) {
        const std::filesystem::path path = rt().dataPath() / name;
        std::filesystem::create_directories(path.parent_path());
        if (!spec.fill) spec.fill = SolidFrames(spec.width, spec.height, FrameColour);
        const std::string error = WriteClip(path.string(), spec);
        EXPECT_EQ(error, "") << "writing " << name;
        return path.string();
    }
    // The usual clip: 12 frames of 64 x 48 at 10 per second.
    std::string Clip(const std::string& name = "clip.mp4") { return Clip(name, ClipSpec{}); }

    engine::VideoPlayer* Player(const std::string& url, const std::string& name = "Player") {
        auto* p = engine::GameObject::Create(name)->AddComponent<engine::VideoPlayer>();
        p->set_playOnAwake(false);
        p->set_url(url);
        return p;
    }

    // Steps frames until `done` (at most ~20 s of real time for slow builds).
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 100000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int i = 0; !done(); ++i) {
            if (i >= maxFrames || std::chrono::steady_clock::now() > end) return false;
            Step();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    bool Prepared(engine::VideoPlayer* p) {
        p->Prepare();
        return StepUntil([p] { return p->isPrepared(); });
    }

    engine::AudioModule& audio() { return rt().runtime().module<engine::AudioModule>(); }
    float peak() { return audio().silentSink()->lastPeak(); }
};

}  // namespace videotest
