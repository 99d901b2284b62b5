#pragma once
// The voices that play and their mix. A voice plays one clip from a
// position; each Mix call covers one block of output frames (48 kHz stereo)
// and one span of game time: every voice moves on by that game time at its
// clip's rate times its pitch, read by linear interpolation, so game time
// and the sound stay in step whatever the block's length. A voice whose
// game time does not move (time scale 0, a paused listener) is silent and
// keeps its place.
//
// Voices hold their clip (a Ref) and nothing else: whoever started a voice
// keeps its VoiceId and asks about it; an id of a voice that ended reads as
// gone. A destroyed clip ends its voices at the next mix.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/assets/AudioClip.h"

namespace engine {

struct VoiceSettings {
    float volume = 1;
    float pitch = 1;  // 0..3; 0 holds the voice where it is
    bool loop = false;
    bool mute = false;
    int priority = 128;  // 0 (most important) .. 256
};

struct VoiceId {
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;  // 0: no voice
    explicit operator bool() const { return generation != 0; }
    friend bool operator==(const VoiceId&, const VoiceId&) = default;
};

class AudioMixer {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;
    // Beyond this many voices a new one takes the place of the least
    // important playing one, or is dropped when every one matters more.
    static constexpr int kMaxVoices = 256;

    struct Start {
        double position = 0;        // clip frames
        double delaySeconds = 0;    // game time before it sounds
        std::int64_t atFrame = -1;  // output frame it starts at (>= 0: scheduled)
        float volumeScale = 1;
    };

    // A voice of `clip` (which must hold samples); a null id when the clip is
    // empty or every voice is busy with a more important one.
    VoiceId Play(Ref<AudioClip> clip, const VoiceSettings& settings, const Start& start);
    VoiceId Play(Ref<AudioClip> clip, const VoiceSettings& settings) { return Play(std::move(clip), settings, Start{}); }

    bool IsAlive(VoiceId id) const { return Find(id) != nullptr; }
    void Stop(VoiceId id);
    void StopAll();
    void SetPaused(VoiceId id, bool paused);
    bool IsPaused(VoiceId id) const;
    // True while the voice waits for its delay or scheduled frame.
    bool IsWaiting(VoiceId id) const;
    void SetSettings(VoiceId id, const VoiceSettings& settings);
    // Clip frames from the clip's start (fractional); 0 for a gone voice.
    double Position(VoiceId id) const;
    void Seek(VoiceId id, double position);

    // Mixes out.size() / 2 frames into `out` (overwritten), moving every
    // voice on by gameSeconds; `gain` scales the whole mix.
    void Mix(std::span<float> out, double gameSeconds, float gain);

    // Output frames mixed so far.
    std::int64_t outputFrames() const { return outputFrames_; }
    int voiceCount() const { return static_cast<int>(active_.size()); }

private:
    struct Voice {
        Ref<AudioClip> clip;
        VoiceSettings settings;
        float volumeScale = 1;
        double position = 0;
        double delay = 0;
        std::int64_t atFrame = -1;
        bool paused = false;
        std::uint32_t generation = 0;
        std::uint32_t activeIndex = 0;
    };

    Voice* Find(VoiceId id);
    const Voice* Find(VoiceId id) const;
    void End(std::uint32_t slot);
    // Mixes `count` frames of the voice into out from frame `first`, from
    // clip position `pos` moving `step` clip frames per output frame.
    static void MixRun(const Voice& v, float* out, int first, int count, double pos, double step, float gain);

    std::vector<Voice> slots_;
    std::vector<std::uint32_t> free_;
    std::vector<std::uint32_t> active_;  // slots of the live voices
    std::uint32_t nextGeneration_ = 1;
    std::int64_t outputFrames_ = 0;
};

}  // namespace engine
