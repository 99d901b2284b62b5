/*
 * Binds the audio listener and the audio settings to Lua. Volume and pause get a getter and a
 * setter, while outputSampleRate and dspTime get only a getter. Output samples go through a local
 * wrapper that returns them as a vector.
 */
#include <span>
#include <stdexcept>
#include <vector>

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSettings.h"
#include "engine/lua/Binder.h"

namespace engine {
namespace {

// Lua tables are copies: the samples come back instead of filling an array.
std::vector<float> GetOutputData(int numSamples, int channel) {
    // Checked before the cast: -1 as a size_t would be the largest value and request an impossible
    // vector size.
    if (numSamples < 0) throw std::invalid_argument("GetOutputData: numSamples must not be negative");
    std::vector<float> out(static_cast<std::size_t>(numSamples));
    AudioListener::GetOutputData(out, channel);
    return out;
}

}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(AudioListener) {
    using namespace engine::lua;
    using engine::AudioListener;
    using engine::AudioSettings;
    namespace e = engine;

    Class<AudioListener>("AudioListener")
        .Base<e::Behaviour>()
        .StaticProperty("volume", &AudioListener::volume, &AudioListener::set_volume)
        .StaticProperty("pause", &AudioListener::pause, &AudioListener::set_pause)
        .Static("GetOutputData", &e::GetOutputData);

    Class<AudioSettings>("AudioSettings")
        .StaticProperty("outputSampleRate", &AudioSettings::outputSampleRate)
        .StaticProperty("dspTime", &AudioSettings::dspTime);
}
