#pragma once
// Decoded audio: float samples in -1..1, channels interleaved (frame by frame).
// WAV and Ogg Vorbis files decode fully when loaded.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/EnumNames.h"

namespace engine {

enum class AudioClipLoadType { DecompressOnLoad, CompressedInMemory, Streaming };
VELOR_ENUM_NAMES(AudioClipLoadType, "AudioClipLoadType", {"DecompressOnLoad", AudioClipLoadType::DecompressOnLoad},
                 {"CompressedInMemory", AudioClipLoadType::CompressedInMemory},
                 {"Streaming", AudioClipLoadType::Streaming})
enum class AudioDataLoadState { Unloaded, Loading, Loaded, Failed };
VELOR_ENUM_NAMES(AudioDataLoadState, "AudioDataLoadState", {"Unloaded", AudioDataLoadState::Unloaded},
                 {"Loading", AudioDataLoadState::Loading}, {"Loaded", AudioDataLoadState::Loaded},
                 {"Failed", AudioDataLoadState::Failed})

class AudioClip : public Asset {
public:
    static constexpr int kMaxChannels = 32;
    static constexpr int kMaxFrequency = 768000;

    // A silent clip of lengthSamples frames. Logs an error and returns null on
    // a length, channel count or frequency that is not positive (or too big).
    static AudioClip* Create(std::string name, int lengthSamples, int channels, int frequency, bool stream = false);

    // PCM 8/16/24/32-bit integer or 32/64-bit float WAV, any channel count up
    // to kMaxChannels. Bad or cut-off data logs an error and returns null.
    static AudioClip* FromWav(std::span<const std::uint8_t> bytes, std::string name);
    // Ogg Vorbis. Damaged data logs an error and returns null.
    static AudioClip* FromOgg(std::span<const std::uint8_t> bytes, std::string name);
    // Picks the decoder from the file's signature (RIFF/WAVE or OggS).
    static AudioClip* FromBytes(std::span<const std::uint8_t> bytes, std::string name);

    std::string_view GetTypeName() const override { return "AudioClip"; }

    float length() const { return frequency_ > 0 ? static_cast<float>(samples_) / static_cast<float>(frequency_) : 0; }
    int samples() const { return samples_; }  // frames; one frame holds a sample per channel
    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    AudioClipLoadType loadType() const { return loadType_; }
    AudioDataLoadState loadState() const { return loadState_; }
    bool preloadAudioData() const { return true; }
    bool loadInBackground() const { return false; }
    bool ambisonic() const { return false; }
    bool isStream() const { return stream_; }

    // Fills `out` from frame offsetSamples on; reading past the end wraps to
    // the start, as a looping voice would. False (and an error) on a bad offset.
    bool GetData(std::span<float> out, int offsetSamples) const;
    bool GetData(float* out, std::size_t count, int offsetSamples) const { return GetData({out, count}, offsetSamples); }
    // Writes from frame offsetSamples on, wrapping likewise.
    bool SetData(std::span<const float> data, int offsetSamples);

    // All samples, interleaved.
    std::span<const float> data() const { return data_; }

protected:
    void OnDestroyAsset() override;

private:
    friend class Asset;
    AudioClip(std::string name, int samples, int channels, int frequency, bool stream);
    AudioClip(std::string name, std::vector<float> data, int channels, int frequency);

    bool CheckOffset(const char* what, int offsetSamples) const;

    std::vector<float> data_;
    int samples_ = 0;
    int channels_ = 0;
    int frequency_ = 0;
    bool stream_ = false;
    AudioClipLoadType loadType_ = AudioClipLoadType::DecompressOnLoad;
    AudioDataLoadState loadState_ = AudioDataLoadState::Loaded;
};

}  // namespace engine
