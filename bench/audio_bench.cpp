// Mixing: one second of output (60 frames' blocks at 48 kHz stereo) with 32
// looping voices, against a plain loop that sums 32 ready float buffers of
// the same length. One iteration is one second of audio, so its time over
// one second is the share of a core that mixing in real time takes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/host/TestRuntime.h"

using namespace engine;

namespace {

constexpr int kVoices = 32;
constexpr int kBlocksPerSecond = 60;
constexpr int kBlockFrames = AudioMixer::kSampleRate / kBlocksPerSecond;
constexpr int kSecondFloats = AudioMixer::kSampleRate * AudioMixer::kChannels;

AudioClip* Tone(int channels, int rate, double hz) {
    const int frames = 2 * rate;
    AudioClip* clip = AudioClip::Create("tone", frames, channels, rate);
    std::vector<float> data(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data[static_cast<std::size_t>(i * channels + c)] = static_cast<float>(0.1 * std::sin(hz * i / rate));
    clip->SetData(data, 0);
    return clip;
}

// Half the voices are mono clips at 44.1 kHz (resampled), half stereo at
// 48 kHz, some at another pitch: what a game's sounds look like.
void BM_Mix32Voices(benchmark::State& state) {
    TestRuntime rt;
    AudioMixer mixer;
    Ref<AudioClip> mono = Tone(1, 44100, 2000);
    Ref<AudioClip> stereo = Tone(2, 48000, 3000);
    for (int i = 0; i < kVoices; ++i) {
        VoiceSettings s;
        s.loop = true;
        s.volume = 0.5f;
        s.pitch = i % 4 == 3 ? 1.5f : 1.0f;
        AudioMixer::Start start;
        start.position = 1000.0 * i;
        mixer.Play(i % 2 ? stereo : mono, s, start);
    }
    std::vector<float> block(static_cast<std::size_t>(kBlockFrames) * AudioMixer::kChannels);
    for (auto _ : state) {
        for (int b = 0; b < kBlocksPerSecond; ++b) {
            mixer.Mix(block, 1.0 / kBlocksPerSecond, 1.0f);
            benchmark::DoNotOptimize(block.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVoices * AudioMixer::kSampleRate);  // voice frames
}
BENCHMARK(BM_Mix32Voices)->Unit(benchmark::kMillisecond);

// The anchor: 32 buffers of one second of stereo floats each, summed into
// the output block by block, each with its gain.
void BM_RawSum32Buffers(benchmark::State& state) {
    std::vector<std::vector<float>> buffers(kVoices, std::vector<float>(kSecondFloats));
    for (int v = 0; v < kVoices; ++v)
        for (int i = 0; i < kSecondFloats; ++i)
            buffers[static_cast<std::size_t>(v)][static_cast<std::size_t>(i)] =
                static_cast<float>(0.1 * std::sin(0.01 * i + v));
    constexpr int kBlockFloats = kBlockFrames * AudioMixer::kChannels;
    std::vector<float> block(kBlockFloats);
    for (auto _ : state) {
        for (int b = 0; b < kBlocksPerSecond; ++b) {
            std::fill(block.begin(), block.end(), 0.0f);
            for (const std::vector<float>& buffer : buffers) {
                const float* from = buffer.data() + static_cast<std::ptrdiff_t>(b) * kBlockFloats;
                for (int i = 0; i < kBlockFloats; ++i) block[static_cast<std::size_t>(i)] += from[i] * 0.5f;
            }
            benchmark::DoNotOptimize(block.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVoices * AudioMixer::kSampleRate);  // voice frames
}
BENCHMARK(BM_RawSum32Buffers)->Unit(benchmark::kMillisecond);

}  // namespace
