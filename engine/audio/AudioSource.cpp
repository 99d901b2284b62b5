/*
 * Turns a source's properties and play calls into voices of the shared mixer. It keeps only ids,
 * one for its clip and a list for one-shots; an id whose voice has ended does no harm, since the
 * mixer ignores it. Setters of sound properties store the value and push it to what plays.
 * Starting the clip takes one path, which checks that the source is enabled, replaces the clip's
 * voice and uses up the stored start position.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/audio/AudioModule.h"
#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/log/Debug.h"

namespace engine {

VELOR_COMPONENT(AudioSource)

namespace {

// A value that is not finite leaves the property as it was, because clamping would let NaN
// through.
float Clamped(float v, float lo, float hi, float keep) { return std::isfinite(v) ? std::clamp(v, lo, hi) : keep; }

AudioMixer& Mixer() { return AudioModule::Get().mixer(); }

}  // namespace

void AudioSource::set_clip(Ref<AudioClip> clip) {
    // Assigning the same clip again neither stops it nor loses its start position.
    if (clip.get() == clip_.get()) return;
    clip_ = std::move(clip);
    startPosition_ = 0;
    if (clipVoice_) {
        Mixer().Stop(clipVoice_);
        clipVoice_ = {};
    }
}

void AudioSource::set_volume(float v) {
    volume_ = Clamped(v, 0.0f, 1.0f, volume_);
    PushSettings();
}

void AudioSource::set_pitch(float p) {
    pitch_ = Clamped(p, 0.0f, 3.0f, pitch_);
    PushSettings();
}

void AudioSource::set_loop(bool v) {
    loop_ = v;
    PushSettings();
}

void AudioSource::set_mute(bool v) {
    mute_ = v;
    PushSettings();
}

void AudioSource::set_spatialBlend(float v) { spatialBlend_ = Clamped(v, 0.0f, 1.0f, spatialBlend_); }

void AudioSource::set_priority(int p) {
    priority_ = std::clamp(p, 0, 256);
    PushSettings();
}

VoiceSettings AudioSource::Settings(bool oneShot) const {
    VoiceSettings s;
    s.volume = volume_;
    s.pitch = pitch_;
    // A one-shot ends by itself even on a looping source.
    s.loop = loop_ && !oneShot;
    s.mute = mute_;
    s.priority = priority_;
    return s;
}

void AudioSource::PushSettings() {
    // A source that holds no ids returns before Mixer(), which throws without a runtime, so its
    // properties can be set before one exists.
    if (!HasVoices()) return;
    AudioMixer& mixer = Mixer();
    mixer.SetSettings(clipVoice_, Settings(false));
    const VoiceSettings shot = Settings(true);
    for (const VoiceId id : shots_) mixer.SetSettings(id, shot);
}

double AudioSource::Frames() const {
    if (!clipVoice_) return startPosition_;
    const AudioMixer& mixer = Mixer();
    // Once the voice has ended by itself this reads the start position, which starting had reset
    // to 0, unless a seek has set it since.
    return mixer.IsAlive(clipVoice_) ? mixer.Position(clipVoice_) : startPosition_;
}

float AudioSource::time() const {
    const AudioClip* c = clip_.get();
    return c ? static_cast<float>(Frames() / c->frequency()) : 0.0f;
}

int AudioSource::timeSamples() const {
    // Game time sums inexact deltas: a hair below a whole frame is that frame.
    return clip_.get() ? static_cast<int>(std::floor(Frames() + 1e-6)) : 0;
}

void AudioSource::set_time(float seconds) {
    const AudioClip* c = clip_.get();
    if (!c) return;
    if (!std::isfinite(seconds) || seconds < 0 || seconds > c->length()) {
        Debug::LogWarning("AudioSource: cannot seek to " + std::to_string(seconds) + " s: the clip '" + c->name() +
                              "' is " + std::to_string(c->length()) + " s long",
                          this);
        return;
    }
    const double frames = static_cast<double>(seconds) * c->frequency();
    // Without a live voice the seek is stored for the next start instead.
    if (Mixer().IsAlive(clipVoice_)) Mixer().Seek(clipVoice_, frames);
    else startPosition_ = frames;
}

void AudioSource::set_timeSamples(int samples) {
    const AudioClip* c = clip_.get();
    if (!c) return;
    if (samples < 0 || samples >= c->samples()) {
        Debug::LogWarning("AudioSource: cannot seek to sample " + std::to_string(samples) + ": the clip '" + c->name() +
                              "' has " + std::to_string(c->samples()),
                          this);
        return;
    }
    if (Mixer().IsAlive(clipVoice_)) Mixer().Seek(clipVoice_, samples);
    else startPosition_ = samples;
}

bool AudioSource::isPlaying() const {
    if (!HasVoices()) return false;
    const AudioMixer& mixer = Mixer();
    // A voice waiting for its delay is alive and so counts as playing. The listener's pause does
    // not set the voice's own flag, so it does not change the answer.
    auto sounding = [&mixer](VoiceId id) { return mixer.IsAlive(id) && !mixer.IsPaused(id); };
    return sounding(clipVoice_) || std::any_of(shots_.begin(), shots_.end(), sounding);
}

bool AudioSource::CanPlay(const char* what) const {
    if (isActiveAndEnabled()) return true;
    Debug::LogWarning(std::string("AudioSource.") + what + ": can not play a disabled audio source", this);
    return false;
}

void AudioSource::StartClip(const AudioMixer::Start& start) {
    if (!CanPlay("Play") || !clip_.get()) return;
    AudioMixer& mixer = Mixer();
    // Stopping the old voice first frees its slot, so a restart need not push out another source's
    // voice when the mixer is full.
    mixer.Stop(clipVoice_);
    AudioMixer::Start from = start;
    // The stored position serves one start only; the next Play begins at 0 unless a seek sets it
    // again.
    from.position = startPosition_;
    startPosition_ = 0;
    clipVoice_ = mixer.Play(clip_, Settings(false), from);
}

void AudioSource::Play() { StartClip({}); }

// A delay of 22050 becomes 0.5 s of game time.
void AudioSource::Play(std::uint64_t delay) { PlayDelayed(static_cast<float>(static_cast<double>(delay) / kLegacyDelayRate)); }

void AudioSource::PlayDelayed(float delay) {
    AudioMixer::Start start;
    start.delaySeconds = std::isfinite(delay) ? std::max(0.0f, delay) : 0.0f;
    StartClip(start);
}

void AudioSource::PlayScheduled(double time) {
    AudioMixer::Start start;
    // A time of 2.5 becomes output frame 120000. The cap of 1e12 s keeps the product, 4.8e16,
    // within 64 bits; a time that is not positive or not finite leaves atFrame at -1, which starts
    // at once.
    if (std::isfinite(time) && time > 0)
        start.atFrame = static_cast<std::int64_t>(std::llround(std::min(time, 1e12) * AudioMixer::kSampleRate));
    StartClip(start);
}

void AudioSource::PlayOneShot(AudioClip* clip, float volumeScale) {
    if (!clip) {
        Debug::LogError("AudioSource.PlayOneShot was called with a null AudioClip", this);
        return;
    }
    if (!CanPlay("PlayOneShot")) return;
    AudioMixer& mixer = Mixer();
    // Drops ids of finished one-shots here, or the list would grow with each call until Stop.
    std::erase_if(shots_, [&mixer](VoiceId id) { return !mixer.IsAlive(id); });
    AudioMixer::Start start;
    // The scale stays apart from the settings, so a later volume change keeps it: volume 0.5 with
    // scale 0.8 mixes at 0.4. It may exceed 1.
    start.volumeScale = std::isfinite(volumeScale) ? std::max(0.0f, volumeScale) : 1.0f;
    if (const VoiceId id = mixer.Play(Ref<AudioClip>(clip), Settings(true), start)) shots_.push_back(id);
}

void AudioSource::Pause() {
    if (!HasVoices()) return;
    AudioMixer& mixer = Mixer();
    mixer.SetPaused(clipVoice_, true);
    for (const VoiceId id : shots_) mixer.SetPaused(id, true);
}

void AudioSource::UnPause() {
    if (!HasVoices()) return;
    AudioMixer& mixer = Mixer();
    mixer.SetPaused(clipVoice_, false);
    for (const VoiceId id : shots_) mixer.SetPaused(id, false);
}

void AudioSource::Stop() {
    // Reset before the early return, so Stop also clears a seek made on an idle source.
    startPosition_ = 0;
    if (!HasVoices()) return;
    AudioMixer& mixer = Mixer();
    mixer.Stop(clipVoice_);
    for (const VoiceId id : shots_) mixer.Stop(id);
    clipVoice_ = {};
    shots_.clear();
}

void AudioSource::PlayClipAtPoint(AudioClip* clip, Vector3 position, float volume) {
    if (!clip) {
        Debug::LogError("AudioSource.PlayClipAtPoint was called with a null AudioClip");
        return;
    }
    GameObject* go = GameObject::Create("One shot audio");
    go->transform()->set_position(position);
    auto* source = go->AddComponent<AudioSource>();
    source->set_clip(clip);
    source->set_volume(volume);
    source->Play();
    // Both run on game time: the object goes once the clip has played.
    Object::Destroy(go, clip->length());
}

void AudioSource::OnEnable() {
    if (playOnAwake_ && clip_.get()) Play();
}

void AudioSource::OnDisable() { Stop(); }

// Harmless after OnDisable, as the first Stop has cleared the ids.
void AudioSource::OnDestroy() { Stop(); }

}  // namespace engine
