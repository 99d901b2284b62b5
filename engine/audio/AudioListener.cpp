/*
 * Gives components and scripts access to the listener side of AudioModule. Volume and pause live
 * in the module, so they are shared by all listeners, while each enabled listener registers itself
 * there.
 */
#include "engine/audio/AudioListener.h"

#include <algorithm>
#include <stdexcept>

#include "engine/audio/AudioModule.h"

namespace engine {

VELOR_COMPONENT(AudioListener)

float AudioListener::volume() { return AudioModule::Get().listenerVolume(); }

void AudioListener::set_volume(float volume) { AudioModule::Get().set_listenerVolume(volume); }

bool AudioListener::pause() { return AudioModule::Get().listenerPaused(); }

void AudioListener::set_pause(bool paused) { AudioModule::Get().set_listenerPaused(paused); }

void AudioListener::GetOutputData(std::span<float> samples, int channel) {
    if (channel < 0 || channel >= AudioMixer::kChannels)
        throw std::invalid_argument("GetOutputData: channel must be 0 or 1");
    const std::span<const float> block = AudioModule::Get().lastBlock();
    const std::size_t frames = block.size() / AudioMixer::kChannels;
    // Takes the newest frames and right-aligns them behind silence. With 4 frames and 6 samples, n
    // is 4 and pad is 2; with 4 frames and 2 samples, pad is 0 and reading starts at frame 2.
    const std::size_t n = std::min(frames, samples.size());
    const std::size_t pad = samples.size() - n;
    std::fill(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(pad), 0.0f);
    for (std::size_t i = 0; i < n; ++i)
        samples[pad + i] = block[(frames - n + i) * AudioMixer::kChannels + static_cast<std::size_t>(channel)];
}

// Paired with OnDisable, which must take the same raw pointer out of the module again.
void AudioListener::OnEnable() { AudioModule::Get().AddListener(this); }

void AudioListener::OnDisable() { AudioModule::Get().RemoveListener(this); }

}  // namespace engine
