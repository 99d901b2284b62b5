// The window's audio output, without a window: SDL's dummy driver stands in
// for a device, and a driver that does not exist for a machine without one.
#include "engine/host/sdl/SdlAudio.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/log/LogCapture.h"
#include "support/RuntimeTest.h"

using namespace engine;

namespace {

class SdlAudioTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        if (const char* v = std::getenv("SDL_AUDIODRIVER")) saved_ = v;
    }
    void TearDown() override {
        if (saved_) setenv("SDL_AUDIODRIVER", saved_->c_str(), 1);
        else unsetenv("SDL_AUDIODRIVER");
        RuntimeTest::TearDown();
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(SdlAudioTest, NoDeviceGivesNoSinkAndAWarning) {
    setenv("SDL_AUDIODRIVER", "velor-no-such-driver", 1);
    EXPECT_EQ(OpenSdlAudio(), nullptr);
    log().Flush();
    EXPECT_TRUE(log().Contains(LogType::Warning, "audio: no sound")) << log().Dump();
    EXPECT_EQ(log().ErrorCount(), 0);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

// A device takes a frame's block after another (many more than its short
// queue holds, so the extra ones are dropped, not queued up) and lets the
// audio system go when closed.
TEST_F(SdlAudioTest, DeviceTakesBlocksAndClosesCleanly) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::unique_ptr<AudioSink> sink = OpenSdlAudio();
    ASSERT_NE(sink, nullptr) << log().Dump();
    EXPECT_EQ(sink->name(), "sdl");
    std::vector<float> block(2 * 800, 0.25f);
    block[0] = 3.0f;  // past full scale: clamped, not wrapped
    for (int i = 0; i < 200; ++i) sink->Write(block);
    sink->Write({});
    sink.reset();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

}  // namespace
