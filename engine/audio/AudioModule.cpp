#include "engine/audio/AudioModule.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Runtime.h"
#include "engine/log/Debug.h"

namespace engine {

// Above assets: voices hold clips until the module stops.
VELOR_MODULE(AudioModule, 320);

namespace {
// Frames already cap their delta (Time.maximumDeltaTime); a direct caller
// is held to a second. A late block cannot fill a gap already heard.
constexpr double kMaxBlockSeconds = 1.0;
}  // namespace

AudioModule::AudioModule() : sink_(std::make_unique<SilentAudioSink>()) { UseStage(FrameStage::EndOfFrame); }

AudioModule& AudioModule::Get() { return Runtime::Get().module<AudioModule>(); }

void AudioModule::Start(Runtime& runtime) { runtime_ = &runtime; }

void AudioModule::Stop(Runtime&) {
    // Sources are gone with their scenes; what is left are voices of clips
    // that the asset store frees next.
    mixer_.StopAll();
}

void AudioModule::OnFrameStage(FrameStage) {
    const TimeState& t = runtime_->time();
    MixFrame(std::min(t.unscaledDeltaTime, t.maximumDeltaTime), t.deltaTime);
}

void AudioModule::MixFrame(double realSeconds, double gameSeconds) {
    if (mixer_.voiceCount() > 0) CheckListeners();
    outputSeconds_ += std::clamp(std::isfinite(realSeconds) ? realSeconds : 0.0, 0.0, kMaxBlockSeconds);
    // Frame counts come from the running total, so blocks add up to the
    // output time exactly; the nudge keeps k/60 s from landing a frame short.
    const auto due = static_cast<std::int64_t>(std::floor(outputSeconds_ * AudioMixer::kSampleRate + 1e-6));
    const std::int64_t n = std::max<std::int64_t>(0, due - mixer_.outputFrames());
    block_.resize(static_cast<std::size_t>(n) * AudioMixer::kChannels);
    mixer_.Mix(block_, listenerPaused_ ? 0.0 : gameSeconds, listenerVolume_);
    sink_->Write(block_);
}

std::unique_ptr<AudioSink> AudioModule::SetSink(std::unique_ptr<AudioSink> sink) {
    std::unique_ptr<AudioSink> old = std::move(sink_);
    sink_ = sink ? std::move(sink) : std::make_unique<SilentAudioSink>();
    return old;
}

void AudioModule::set_listenerVolume(float volume) {
    listenerVolume_ = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : listenerVolume_;
}

void AudioModule::AddListener(AudioListener* listener) {
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) listeners_.push_back(listener);
}

void AudioModule::RemoveListener(AudioListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

double AudioModule::dspTime() const {
    return static_cast<double>(mixer_.outputFrames()) / AudioMixer::kSampleRate;
}

// Sound plays without a listener, or with several: a scene put together
// wrongly is told once, and keeps its sound.
void AudioModule::CheckListeners() {
    const std::size_t n = listeners_.size();
    if (n == 0 && !warnedNoListener_) {
        warnedNoListener_ = true;
        Debug::LogWarning("There are no audio listeners in the scene; sounds play unplaced. Add one AudioListener.");
    } else if (n > 1 && !warnedManyListeners_) {
        warnedManyListeners_ = true;
        Debug::LogWarning("There are " + std::to_string(n) +
                          " audio listeners in the scene. Make sure there is always exactly one.");
    }
}

}  // namespace engine
