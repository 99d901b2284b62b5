/*
 * Exposes audio clips to Lua, with sample data travelling as tables of floats and encoded audio as
 * byte strings. The free functions turn those into the spans AudioClip works on; the clip's
 * properties are bound with getters only, so scripts change its content through SetData.
 */
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/assets/AudioClip.h"
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"

namespace engine {
namespace {

// Lua tables are copies, so GetData answers the samples instead of filling
// a caller's array: `count` floats from frame offsetSamples on, nil on a bad
// offset (logged by the clip).
std::optional<std::vector<float>> GetData(const AudioClip& clip, int count, int offsetSamples) {
    // Must come before the cast below: -1 converted to std::size_t would become the largest
    // possible size and the allocation would fail.
    if (count < 0) throw std::invalid_argument("GetData: count must not be negative");
    std::vector<float> out(static_cast<std::size_t>(count));
    // A refused read drops the whole buffer, so the script never sees the zeros it was filled
    // with.
    if (!clip.GetData(std::span<float>(out), offsetSamples)) return std::nullopt;
    return out;
}

// The span borrows the vector built for this call, so it is valid only until SetData returns.
bool SetData(AudioClip& clip, const std::vector<float>& data, int offsetSamples) {
    return clip.SetData(std::span<const float>(data), offsetSamples);
}

// Views the string's bytes as unsigned without copying them; the length is passed along, so zero
// bytes do not cut the data short.
AudioClip* FromBytes(std::string_view bytes, std::string name) {
    return AudioClip::FromBytes(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
        std::move(name));
}

}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(AudioClip) {
    using namespace engine::lua;
    using engine::AudioClip;
    using engine::AudioClipLoadType;
    using engine::AudioDataLoadState;

    Enum<AudioClipLoadType>();
    Enum<AudioDataLoadState>();

    Class<AudioClip>("AudioClip")
        .Base<engine::Asset>()
        .Static("Create", &AudioClip::Create, Defaults(false))
        .Static("FromBytes", &engine::FromBytes)
        .Property("length", &AudioClip::length)
        .Property("samples", &AudioClip::samples)
        .Property("channels", &AudioClip::channels)
        .Property("frequency", &AudioClip::frequency)
        .Property("loadType", &AudioClip::loadType)
        .Property("loadState", &AudioClip::loadState)
        .Property("preloadAudioData", &AudioClip::preloadAudioData)
        .Property("loadInBackground", &AudioClip::loadInBackground)
        .Property("ambisonic", &AudioClip::ambisonic)
        .Property("isStream", &AudioClip::isStream)
        .Method("GetData", &engine::GetData)
        .Method("SetData", &engine::SetData);
}
