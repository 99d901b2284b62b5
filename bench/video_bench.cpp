// Decoding a 720p clip with sound through the video player, against the
// ffmpeg command-line tool decoding the same file (bench/VideoBench.h).
//
// The player runs in a test runtime whose frames are stepped as fast as
// they go, with skipOnDrop off, so that every frame is converted and put in
// the player's texture, one per runtime frame: one iteration is Prepare up
// to loopPointReached.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/VideoBench.h"
#include "engine/core/GameObject.h"
#include "engine/host/TestRuntime.h"
#include "engine/video/VideoPlayer.h"

using namespace engine;

namespace {

void BM_Decode720p_Player(benchmark::State& state) {
    const std::string clip = videobench::ClipPath();
    TestRuntime rt;
    std::int64_t frames = 0;
    for (auto _ : state) {
        auto* p = GameObject::Create("Player")->AddComponent<VideoPlayer>();
        p->set_playOnAwake(false);
        p->set_skipOnDrop(false);
        p->set_playbackSpeed(VideoPlayer::kMaxPlaybackSpeed);
        p->set_sendFrameReadyEvents(true);
        bool done = false;
        bool failed = false;
        p->loopPointReached.Add([&](VideoPlayer*) { done = true; });
        p->errorReceived.Add([&](VideoPlayer*, std::string) { failed = done = true; });
        p->frameReady.Add([&](VideoPlayer*, std::int64_t) { ++frames; });
        p->set_url(clip);
        p->Play();
        while (!done) rt.StepFrame(0.1);
        if (failed) state.SkipWithError("the player failed");
        Object::DestroyImmediate(p->gameObject());
    }
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Decode720p_Player)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Decode720p_FfmpegTool(benchmark::State& state) { videobench::FfmpegTool(state); }
BENCHMARK(BM_Decode720p_FfmpegTool)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
