// The video player's worker alone (bench/VideoBench.h has the clip and the
// anchor): the decoder demuxes, decodes, converts every frame of the 720p
// clip to RGBA and decodes its sound track whole, while its owner takes
// every frame in order, as the player does with skipOnDrop off. One
// iteration is opening to the end marker.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

#include "bench/VideoBench.h"
#include "engine/video/VideoDecoder.h"

using engine::video::VideoDecoder;

namespace {

void BM_Decode720p_Decoder(benchmark::State& state) {
    const std::string clip = videobench::ClipPath();
    std::int64_t frames = 0;
    for (auto _ : state) {
        VideoDecoder::Options o;
        o.path = clip;
        VideoDecoder d(o);
        while (d.state() == VideoDecoder::State::Opening) std::this_thread::yield();
        if (d.state() == VideoDecoder::State::Failed) {
            state.SkipWithError(d.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(d.TakeAudio());
        for (;;) {
            VideoDecoder::Due due = d.PopDue(d.epoch(), 1e9, false);
            if (due.frame.index >= 0) {
                ++frames;
                d.Recycle(std::move(due.frame.rgba));
            }
            if (due.ended) break;
            if (due.frame.index < 0) std::this_thread::yield();
        }
    }
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Decode720p_Decoder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Decode720p_FfmpegTool(benchmark::State& state) { videobench::FfmpegTool(state); }
BENCHMARK(BM_Decode720p_FfmpegTool)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
