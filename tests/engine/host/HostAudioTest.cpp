// The host's part in audio: a front end's sink plays the mix during a run
// and the runtime's own silent sink is back afterwards.
#include <gtest/gtest.h>

#include <memory>

#include "engine/audio/AudioModule.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/host/Host.h"
#include "engine/host/headless/HeadlessHost.h"
#include "engine/host/TestRuntime.h"
#include "engine/log/LogCapture.h"

using namespace engine;

namespace {

// A front end with a sink of its own (as the window has its device).
class SinkHost final : public Host {
public:
    SinkHost(HostOptions options, std::shared_ptr<ManualClock> clock) : Host(std::move(options)), clock_(std::move(clock)) {}
    bool headless() const override { return true; }
    std::shared_ptr<Clock> clock() const override { return clock_; }
    SilentAudioSink* opened = nullptr;

protected:
    std::unique_ptr<AudioSink> OpenAudio() override {
        auto sink = std::make_unique<SilentAudioSink>();
        opened = sink.get();
        return sink;
    }
    bool Start(Runtime&) override { return true; }
    bool Pump(Runtime&, int framesRun) override {
        if (framesRun >= options().frames) return false;
        clock_->Advance(1.0 / 60);
        return true;
    }
    void Present(const raster::Target&) override {}

private:
    std::shared_ptr<ManualClock> clock_;
};

AudioClip* Constant(float value, int frames) {
    AudioClip* clip = AudioClip::Create("constant", frames, 1, 48000);
    std::vector<float> data(static_cast<std::size_t>(frames), value);
    clip->SetData(data, 0);
    return clip;
}

TEST(HostAudioTest, FrontEndSinkPlaysDuringTheRunOnly) {
    TestRuntime rt;
    LogCapture log;
    AudioModule& audio = rt.runtime().module<AudioModule>();
    AudioSink* own = &audio.sink();
    auto* source = GameObject::Create("Speaker")->AddComponent<AudioSource>();
    source->set_clip(Constant(0.5f, 48000));
    source->Play();

    SinkHost host({.frames = 10}, rt.sharedClock());
    int sounding = 0;
    EXPECT_EQ(host.Run(rt.runtime(),
                       [&](int) {
                           ASSERT_EQ(&audio.sink(), host.opened);
                           if (host.opened->lastPeak() == 0.5f) ++sounding;
                       }),
              10);
    EXPECT_EQ(sounding, 10);
    EXPECT_EQ(&audio.sink(), own);
    EXPECT_EQ(audio.silentSink()->framesMixed(), 0);

    // Headless keeps the runtime's sink, which tests read after the run.
    EXPECT_EQ(HeadlessHost({.frames = 5}, rt.sharedClock()).Run(rt.runtime()), 5);
    EXPECT_EQ(&audio.sink(), own);
    EXPECT_EQ(audio.silentSink()->framesMixed(), 5 * 800);
    EXPECT_EQ(source->timeSamples(), 15 * 800);
}

}  // namespace
