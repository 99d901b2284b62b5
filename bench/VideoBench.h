#pragma once
// The 720p clip the video benchmarks decode (10 s, 30 frames a second,
// H.264 when the library has an encoder for it, else MPEG-4 part 2, AAC
// sound), written once per run by the benchmark itself, and the anchor:
// the ffmpeg command-line tool decoding the same file to nothing
// (`ffmpeg -i clip -f null -`).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/host/TestRuntime.h"
#include "tests/support/VideoClip.h"

namespace videobench {

inline const std::string& ClipPath() {
    static const std::string path = [] {
        const std::filesystem::path dir = engine::MakeTempFolder("velor-video-bench");
        const std::string file = (dir / "clip720.mp4").string();
        videotest::ClipSpec spec;
        spec.width = 1280;
        spec.height = 720;
        spec.fps = 30;
        spec.frames = 300;
        spec.gop = 30;
        spec.audio = true;
        spec.encoder = avcodec_find_encoder_by_name("libx264") ? "libx264" : "mpeg4";
        // Moving diagonal bands and a square: every frame differs everywhere.
        spec.fill = [](int index, std::uint8_t* rgba) {
            for (int y = 0; y < 720; ++y)
                for (int x = 0; x < 1280; ++x) {
                    std::uint8_t* q = rgba + 4 * (static_cast<std::size_t>(y) * 1280 + x);
                    const bool box = std::abs(x - 4 * index) < 80 && std::abs(y - 360) < 80;
                    q[0] = static_cast<std::uint8_t>((x + y + 6 * index) & 255);
                    q[1] = static_cast<std::uint8_t>((x - y + 3 * index) & 255);
                    q[2] = box ? 255 : static_cast<std::uint8_t>((y * 2 + index) & 255);
                    q[3] = 255;
                }
        };
        const std::string error = videotest::WriteClip(file, spec);
        if (!error.empty()) std::fprintf(stderr, "video_bench: cannot write the clip: %s\n", error.c_str());
        std::fprintf(stderr, "video_bench: clip %s (%s)\n", file.c_str(), spec.encoder.c_str());
        return file;
    }();
    return path;
}

inline void FfmpegTool(benchmark::State& state) {
    const std::string clip = ClipPath();
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) {
        state.SkipWithError("the ffmpeg tool is not installed (Debian package ffmpeg)");
        return;
    }
    const std::string command = "ffmpeg -nostdin -v error -i '" + clip + "' -f null - >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
}

}  // namespace videobench
