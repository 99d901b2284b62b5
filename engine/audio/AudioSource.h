#pragma once
// Plays a clip, and one-shot clips over it, through the runtime's mixer
// (AudioModule.h: voices run on game time). An object may have several.
//
// - Play starts the clip from the start, or from the position `time` /
//   `timeSamples` was set to while it was not playing; while it plays,
//   setting them seeks. Play on a playing source starts it again; its
//   one-shots go on.
// - isPlaying is true while the clip or any one-shot sounds or waits for
//   its delay, and not while paused. A clip that is not looping stops by
//   itself once its length has played (length / pitch of game time).
// - PlayOneShot plays another clip over whatever plays (any number
//   overlap), at volume times volumeScale; Pause, UnPause and Stop take
//   them along.
// - Disabling or destroying the source stops everything it plays; enabling
//   it plays the clip when playOnAwake is set. A source that is not active
//   and enabled does not play (a warning says so).
// - Changing volume, pitch, loop or mute changes what plays at once;
//   assigning another clip stops the old one.
// - spatialBlend is kept for the scene's sake: the mix is not placed.
#include <cstdint>
#include <vector>

#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Component.h"
#include "engine/math/Vector3.h"

namespace engine {

class AudioSource : public Behaviour {
public:
    // Play(delay)'s unit: samples at this rate, whatever the clip's.
    static constexpr double kLegacyDelayRate = 44100;

    AudioClip* clip() const { return clip_.get(); }
    void set_clip(Ref<AudioClip> clip);
    float volume() const { return volume_; }
    void set_volume(float v);  // 0..1
    float pitch() const { return pitch_; }
    void set_pitch(float p);  // 0..3; 0 holds the sound
    bool loop() const { return loop_; }
    void set_loop(bool v);
    bool mute() const { return mute_; }
    void set_mute(bool v);
    bool playOnAwake() const { return playOnAwake_; }
    void set_playOnAwake(bool v) { playOnAwake_ = v; }
    float spatialBlend() const { return spatialBlend_; }
    void set_spatialBlend(float v);  // 0..1
    // 0 (most important) .. 256: when every voice is busy, a less important
    // one gives way.
    int priority() const { return priority_; }
    void set_priority(int p);

    // The clip's place in seconds / in frames of the clip. Outside the clip
    // (or not a number) a seek is refused with a warning.
    float time() const;
    void set_time(float seconds);
    int timeSamples() const;
    void set_timeSamples(int samples);
    bool isPlaying() const;

    void Play();
    // The delay in samples at 44.1 kHz.
    void Play(std::uint64_t delay);
    // Seconds of game time.
    void PlayDelayed(float delay);
    // At AudioSettings.dspTime `time` (now when that has passed).
    void PlayScheduled(double time);
    void PlayOneShot(AudioClip* clip, float volumeScale = 1.0f);
    void Pause();
    void UnPause();
    void Stop();

    // A new object at `position` plays the clip once and is destroyed when
    // it has played.
    static void PlayClipAtPoint(AudioClip* clip, Vector3 position, float volume = 1.0f);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Data fields: documents, Instantiate and scripts (engine/core/FieldTable.h).
    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("clip", &AudioSource::clip_, &AudioSource::set_clip);
        f.Add("playOnAwake", &AudioSource::playOnAwake_, &AudioSource::set_playOnAwake);
        f.Add("loop", &AudioSource::loop_, &AudioSource::set_loop);
        f.Add("mute", &AudioSource::mute_, &AudioSource::set_mute);
        f.Add("volume", &AudioSource::volume_, &AudioSource::set_volume);
        f.Add("pitch", &AudioSource::pitch_, &AudioSource::set_pitch);
        f.Add("priority", &AudioSource::priority_, &AudioSource::set_priority);
        f.Add("spatialBlend", &AudioSource::spatialBlend_, &AudioSource::set_spatialBlend);
    }

private:
    bool CanPlay(const char* what) const;
    void StartClip(const AudioMixer::Start& start);
    VoiceSettings Settings(bool oneShot) const;
    void PushSettings();
    // Where the clip is, in clip frames: playing, or where Play would start.
    double Frames() const;
    bool HasVoices() const { return static_cast<bool>(clipVoice_) || !shots_.empty(); }

    Ref<AudioClip> clip_;
    float volume_ = 1;
    float pitch_ = 1;
    bool loop_ = false;
    bool mute_ = false;
    bool playOnAwake_ = true;
    float spatialBlend_ = 0;
    int priority_ = 128;

    VoiceId clipVoice_;
    std::vector<VoiceId> shots_;
    double startPosition_ = 0;  // clip frames the next Play starts from
};

}  // namespace engine
