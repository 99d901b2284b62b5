/*
 * Plays mixed sound by pushing float samples into SDL's own queue, with no callback. Write looks
 * at how much is still waiting and then drops the block, queues it, or queues silence ahead of it.
 * The sink owns both the device and the audio subsystem that OpenSdlAudio started, and gives them
 * back in reverse order.
 */
#include "engine/host/sdl/SdlAudio.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/audio/AudioMixer.h"
#include "engine/log/Debug.h"

namespace engine {

namespace {

constexpr std::uint32_t kFrameBytes = AudioMixer::kChannels * sizeof(float);
// The shortest queue kept, whatever the frame rate: about 21 ms.
constexpr std::uint32_t kMinQueueFrames = 1024;

class SdlAudioSink final : public AudioSink {
public:
    // SDL opens a device paused; nothing would play without this call.
    explicit SdlAudioSink(SDL_AudioDeviceID device) : device_(device) { SDL_PauseAudioDevice(device_, 0); }
    ~SdlAudioSink() override {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void Write(std::span<const float> frames) override {
        if (frames.empty()) return;
        const auto bytes = static_cast<std::uint32_t>(frames.size() * sizeof(float));
        const std::uint32_t queued = SDL_GetQueuedAudioSize(device_);
        // All sizes are in bytes. At 60 blocks a second a block is 800 stereo frames, or 6400
        // bytes, so the limit is 12800; for small blocks the floor of 8192 applies. The test looks
        // at the queue before this block is added, so the queue can reach the limit plus one
        // block.
        const std::uint32_t keep = std::max(2 * bytes, kMinQueueFrames * kFrameBytes);
        if (queued > keep) return;  // the device is behind: this block would only add delay
        if (queued == 0) {
            // The buffers are members so that their memory is reused from one block to the next.
            silence_.assign(frames.size(), 0.0f);
            SDL_QueueAudio(device_, silence_.data(), bytes);
        }
        // The mix may sum past full scale; the device takes -1..1.
        clamped_.resize(frames.size());
        std::transform(frames.begin(), frames.end(), clamped_.begin(),
                       [](float v) { return std::clamp(v, -1.0f, 1.0f); });
        SDL_QueueAudio(device_, clamped_.data(), bytes);
    }
    std::string_view name() const override { return "sdl"; }

private:
    SDL_AudioDeviceID device_;
    std::vector<float> clamped_;
    std::vector<float> silence_;
};

}  // namespace

std::unique_ptr<AudioSink> OpenSdlAudio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Debug::LogWarning(std::string("audio: no sound: the audio system will not start: ") + SDL_GetError());
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = AudioMixer::kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = AudioMixer::kChannels;
    want.samples = 512;
    want.callback = nullptr;  // queued from the main thread
    SDL_AudioSpec have{};
    // The 0 for allowed changes makes SDL convert to the wanted format itself, so Write can rely
    // on float samples at the mixer's rate and channel count whatever the device uses.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        Debug::LogWarning(std::string("audio: no sound: no output device opens: ") + SDL_GetError());
        // No sink exists yet to undo the SDL_InitSubSystem call, so it is undone here.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return std::make_unique<SdlAudioSink>(device);
}

}  // namespace engine
