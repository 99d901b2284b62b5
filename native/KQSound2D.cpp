/*
 * Plays background music on one looping source and sound effects on further sources, all added to
 * the object of the first manager to wake. The static calls reach that manager through s_instance
 * and start no sound while it is empty. An effect started with PlayEffect gets an id, the key of
 * its entry in m_allEffectDict; idle entries are handed to later effects under a new id, and a
 * timed sweep destroys surplus sources. The mute flags are stored in PlayerPrefs, and the listener
 * volume is derived from the general mute together with the ad silence.
 */
#include "native/KQSound2D.h"

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/log/Debug.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/time/Time.h"
#include "resources/ResourcesManager.h"

VELOR_COMPONENT(KQSound2D)

using engine::AudioClip;
using engine::AudioListener;
using engine::AudioSource;

namespace {

// The comma expression registers the reset during static initialisation and then yields true for
// the constant.
const bool kResetRegistered = (engine::Runtime::RegisterStaticReset([] { KQSound2D::ResetStatics(); }), true);

bool ReadFlag(const char* key) { return engine::PlayerPrefs::GetInt(key, 0) == 1; }

void WriteFlag(const char* key, bool value) {
    engine::PlayerPrefs::SetInt(key, value ? 1 : 0);
    // Saved at once, so the setting does not depend on a later save.
    engine::PlayerPrefs::Save();
}

}  // namespace

void KQSound2D::ResetStatics() {
    audioClipPathPrefix = "Audio/";
    OnMuteCallback.Clear();
    s_instance.Reset();
    s_lastPlayingBgMusicName.clear();
    s_ClipBuffer = nullptr;
    // Clearing the "Getted" flags makes the next read fetch the values from PlayerPrefs again.
    muteSoundEffectGetted = muteSoundEffect = false;
    muteBackgroundGetted = muteBackground = false;
    s_adSilence = false;
}

// ------------------------------------------------------------ lifecycle

void KQSound2D::DeclareMessages(engine::MessageTable& t) {
    // InvokeRepeating in Start finds the sweep by this name, so the two strings must stay equal.
    t.Add("CheckEffectAudioSource", &KQSound2D::CheckEffectAudioSource);
}

void KQSound2D::Awake() {
    if (s_instance) return;  // a later manager stays inert
    s_instance.Reset(this);
    if (!m_audioListener) m_audioListener.Reset(gameObject()->AddComponent<AudioListener>());
    ApplyListenerVolume();
    AudioSource* music = gameObject()->AddComponent<AudioSource>();
    music->set_loop(true);
    music->set_playOnAwake(false);
    // Applies the stored music mute before anything is played.
    music->set_mute(get_MuteBackground());
    m_bgAudioSource.Reset(music);
}

void KQSound2D::Start() {
    // Only the active manager runs the sweep: first after one second, then every second.
    if (s_instance.get() == this) InvokeRepeating("CheckEffectAudioSource", 1.0f, 1.0f);
}

// ------------------------------------------------------------ music

engine::Ref<AudioClip> KQSound2D::LoadClip(const std::string& name) {
    using AssetBundleBrowser::AssetBundlePacker::ResourcesManager;
    // With the default prefix, "click" is loaded from "Audio/click".
    engine::Ref<engine::Asset> asset = ResourcesManager::Load("AudioClip", audioClipPathPrefix + name, false);
    // An asset of another type casts to null, so callers treat it like a missing clip.
    return engine::Ref<AudioClip>(dynamic_cast<AudioClip*>(asset.get()));
}

void KQSound2D::PlayBackgroundMusic(const std::string& audioClip, float volume, float delay) {
    KQSound2D* self = s_instance.get();
    if (!self) return;
    // Asking for the track that is already remembered changes nothing, not even its volume or
    // delay. This lets every scene request its music without restarting it.
    if (!s_lastPlayingBgMusicName.empty() && audioClip == s_lastPlayingBgMusicName) return;
    engine::Debug::Log("PlayBackgroundMusic " + audioClipPathPrefix + audioClip);
    engine::Ref<AudioClip> clip = LoadClip(audioClip);
    if (!clip) {
        engine::Debug::Log("KQSound2D: not found audio clip " + audioClip);
        return;
    }
    // Remembered only after the clip has loaded. A failed load leaves the current music and its
    // name alone, and the same request can be tried again.
    s_lastPlayingBgMusicName = audioClip;
    self->PlayMusicClip(clip.get(), volume, delay);
}

void KQSound2D::PlayBackgroundMusic(AudioClip* audioClip, float volume, float delay) {
    KQSound2D* self = s_instance.get();
    if (!self) return;
    // Whatever plays now was not started by name: the next by-name call for
    // the last name must start it again.
    s_lastPlayingBgMusicName.clear();
    self->PlayMusicClip(audioClip, volume, delay);
}

void KQSound2D::PlayMusicClip(AudioClip* clip, float volume, float delay) {
    AudioSource* music = m_bgAudioSource.get();
    if (!music) return;
    music->set_clip(clip);
    music->set_volume(volume);
    music->PlayDelayed(delay);
    // Only ever switches mute on; set_MuteBackground is what lifts it.
    if (get_MuteBackground()) music->set_mute(true);
}

void KQSound2D::SetBackgroundMusicVolume(float volume) {
    if (KQSound2D* self = s_instance.get())
        if (AudioSource* music = self->m_bgAudioSource.get()) music->set_volume(volume);
}

void KQSound2D::StopBackgroundMusic() {
    // Forgetting the name lets the same track be started by name again after a stop.
    s_lastPlayingBgMusicName.clear();
    if (KQSound2D* self = s_instance.get())
        if (AudioSource* music = self->m_bgAudioSource.get()) music->Stop();
}

// The name is kept here, so a by-name call for the same track does not restart it;
// ResumeBackgroundMusic continues it.
void KQSound2D::PauseBackgroundMusic() {
    if (KQSound2D* self = s_instance.get())
        if (AudioSource* music = self->m_bgAudioSource.get()) music->Pause();
}

void KQSound2D::ResumeBackgroundMusic() {
    if (KQSound2D* self = s_instance.get())
        if (AudioSource* music = self->m_bgAudioSource.get()) music->Play();
}

// ------------------------------------------------------------ effects

int KQSound2D::PlayEffect(const std::string& audioClip, bool loop, float volume, float delay) {
    // Checked before loading, so a muted effect costs no asset load. The result -1 means nothing
    // was started and can be handed to StopEffect.
    if (!s_instance || get_MuteSoundEffect()) return -1;
    engine::Ref<AudioClip> clip = LoadClip(audioClip);
    if (!clip) {
        engine::Debug::LogWarning("KQSound2D: not found audio clip " + audioClip);
        return -1;
    }
    return PlayEffect(clip.get(), loop, volume, delay);
}

int KQSound2D::PlayEffect(AudioClip* audioClip, bool loop, float volume, float delay) {
    KQSound2D* self = s_instance.get();
    if (!self || get_MuteSoundEffect()) return -1;
    return self->PlayNewEffect(audioClip, loop, volume, delay);
}

// Takes over the first idle entry it meets, or adds a new source when there is none, then files it
// under a fresh id.
int KQSound2D::PlayNewEffect(AudioClip* clip, bool loop, float volume, float delay) {
    const float now = engine::Time::realtimeSinceStartup();
    std::shared_ptr<PlayingEffectInfo> info;
    for (auto it = m_allEffectDict.begin(); it != m_allEffectDict.end(); ++it) {
        const PlayingEffectInfo& r = *it->second;
        AudioSource* s = r.Source.get();
        // Paused entries are passed over because they still belong to their caller. The minimum
        // age keeps a source that was only just started from being taken as finished.
        if (s && !s->isPlaying() && !r.IsPause && now - r.StartTime > EFFECT_MIN_PLAY_TIME) {
            info = it->second;
            // The entry leaves its old key before it gets a new one. If effect 4 is reused as
            // effect 9, a late StopEffect(4) finds nothing and cannot cut off effect 9.
            m_allEffectDict.erase(it);
            break;
        }
    }
    if (!info) {
        AudioSource* source = gameObject()->AddComponent<AudioSource>();
        source->set_playOnAwake(false);
        // Sources made while the dictionary holds fewer than EFFECT_SOURCE_POOL_SIZE entries are
        // kept for reuse; later ones are surplus and are destroyed when stopped or swept. A reused
        // entry keeps its original status.
        const bool inPool = static_cast<int>(m_allEffectDict.size()) < EFFECT_SOURCE_POOL_SIZE;
        info = std::make_shared<PlayingEffectInfo>(source, now, inPool, 0);
    }
    info->StartTime = now;
    info->KeyEffectId = ++m_lastEffectId;
    AudioSource* s = info->Source.get();
    s->set_loop(loop);
    s->set_clip(clip);
    s->set_volume(volume);
    s->PlayDelayed(delay);
    // The same info object is stored again, not a copy, so a pointer obtained earlier from
    // FindEffect sees the new KeyEffectId after reuse.
    m_allEffectDict[info->KeyEffectId] = info;
    return info->KeyEffectId;
}

void KQSound2D::PlayEffectOneShot(const std::string& audioClip, float volume) {
    if (!s_instance || get_MuteSoundEffect()) return;
    // The static reference keeps hold of the clip after this call returns, until the next one-shot
    // by name replaces it.
    s_ClipBuffer = LoadClip(audioClip);
    if (!s_ClipBuffer) {
        engine::Debug::LogWarning("KQSound2D: not found audio clip " + audioClip);
        return;
    }
    PlayEffectOneShot(s_ClipBuffer.get(), volume);
}

void KQSound2D::PlayEffectOneShot(AudioClip* audioClip, float volume) {
    KQSound2D* self = s_instance.get();
    if (!self || get_MuteSoundEffect() || !audioClip) return;
    // Played through the music source, so a one-shot has no entry and no id, and the stop and
    // pause calls for effects do not reach it.
    if (AudioSource* music = self->m_bgAudioSource.get()) music->PlayOneShot(audioClip, volume);
}

std::shared_ptr<KQSound2D::PlayingEffectInfo> KQSound2D::QueryEffect(int effectId) const {
    auto it = m_allEffectDict.find(effectId);
    return it == m_allEffectDict.end() ? nullptr : it->second;
}

namespace {

void Silence(KQSound2D::PlayingEffectInfo& r) {
    // Clearing the pause mark makes a stopped pool entry available for reuse; otherwise
    // PlayNewEffect would keep passing it over.
    r.IsPause = false;
    if (AudioSource* s = r.Source.get()) {
        s->Stop();
        s->set_clip(nullptr);
    }
}

}  // namespace

void KQSound2D::StopEffectImmediate(int effectId) {
    auto it = m_allEffectDict.find(effectId);
    if (it == m_allEffectDict.end()) return;
    PlayingEffectInfo& r = *it->second;
    Silence(r);
    // A pool entry stays in the dictionary with its source silent, ready for a later effect.
    if (r.IsInPool) return;
    if (AudioSource* s = r.Source.get()) engine::Object::Destroy(s);
    // Erased last, because r refers to the object this entry owns.
    m_allEffectDict.erase(it);
}

void KQSound2D::StopAllEffectImmediate() {
    // Everything is silenced first, pool and surplus alike; the second pass then removes only the
    // surplus entries.
    for (auto& [id, r] : m_allEffectDict) Silence(*r);
    for (auto it = m_allEffectDict.begin(); it != m_allEffectDict.end();) {
        if (it->second->IsInPool) {
            ++it;
            continue;
        }
        if (AudioSource* s = it->second->Source.get()) engine::Object::Destroy(s);
        it = m_allEffectDict.erase(it);
    }
}

void KQSound2D::CheckEffectAudioSource() {
    // With fewer than three entries there is little to reclaim, so the sweep leaves them all.
    if (m_allEffectDict.size() < 3) return;
    const float now = engine::Time::realtimeSinceStartup();
    std::vector<int> gone;
    for (auto& [id, r] : m_allEffectDict) {
        AudioSource* s = r->Source.get();
        // The same pause and age rules as in PlayNewEffect, so the sweep does not destroy a paused
        // effect or one that has just begun.
        if (r->IsInPool || r->IsPause || now - r->StartTime <= EFFECT_MIN_PLAY_TIME) continue;
        if (s && s->isPlaying()) continue;
        // A surplus entry whose source is already gone skips this step but is still dropped from
        // the dictionary.
        if (s) engine::Object::Destroy(s);
        gone.push_back(id);
    }
    // Erasing is put off until here because removing an entry inside the range loop would
    // invalidate its iterator.
    for (int id : gone) m_allEffectDict.erase(id);
}

void KQSound2D::StopEffect(int effectId) {
    // Covers the -1 that PlayEffect returns when muted or when the clip is not found.
    if (effectId < 0) return;
    if (KQSound2D* self = s_instance.get()) self->StopEffectImmediate(effectId);
}

void KQSound2D::StopAllEffect() {
    if (KQSound2D* self = s_instance.get()) self->StopAllEffectImmediate();
}

void KQSound2D::PauseEffect(int effectId) {
    KQSound2D* self = s_instance.get();
    if (!self) return;
    if (auto r = self->QueryEffect(effectId)) {
        if (AudioSource* s = r->Source.get()) s->Pause();
        // Reuse and sweep judge idleness by isPlaying, so this mark is what protects a paused
        // source from both.
        r->IsPause = true;
    }
}

void KQSound2D::ResumeEffect(int effectId) {
    KQSound2D* self = s_instance.get();
    if (!self) return;
    if (auto r = self->QueryEffect(effectId)) {
        if (AudioSource* s = r->Source.get()) s->Play();
        r->IsPause = false;
    }
}

bool KQSound2D::IsPlaying(int effectId) {
    KQSound2D* self = s_instance.get();
    if (!self) return false;
    auto r = self->QueryEffect(effectId);
    AudioSource* s = r ? r->Source.get() : nullptr;
    return s && s->isPlaying();
}

std::shared_ptr<KQSound2D::PlayingEffectInfo> KQSound2D::FindEffect(int effectId) {
    KQSound2D* self = s_instance.get();
    return self ? self->QueryEffect(effectId) : nullptr;
}

// ------------------------------------------------------------ mute flags

void KQSound2D::ApplyListenerVolume() { AudioListener::set_volume(s_adSilence || get_Mute() ? 0.0f : 1.0f); }

bool KQSound2D::get_Mute() { return ReadFlag(kMuteKey); }

void KQSound2D::set_Mute(bool value) {
    WriteFlag(kMuteKey, value);
    ApplyListenerVolume();
    // Called last, so listeners find the flag stored and the volume already changed.
    if (OnMuteCallback) OnMuteCallback.Invoke(value);
}

bool KQSound2D::get_MuteBackground() {
    // Read from PlayerPrefs once and then served from memory; the setter refreshes both. The
    // general mute, by contrast, is read from PlayerPrefs on each call.
    if (!muteBackgroundGetted) {
        muteBackground = ReadFlag(kMuteBackgroundKey);
        muteBackgroundGetted = true;
    }
    return muteBackground;
}

void KQSound2D::set_MuteBackground(bool value) {
    muteBackground = value;
    muteBackgroundGetted = true;
    WriteFlag(kMuteBackgroundKey, value);
    if (KQSound2D* self = s_instance.get())
        if (AudioSource* music = self->m_bgAudioSource.get()) music->set_mute(value);
}

bool KQSound2D::get_MuteSoundEffect() {
    if (!muteSoundEffectGetted) {
        muteSoundEffect = ReadFlag(kMuteSoundEffectKey);
        muteSoundEffectGetted = true;
    }
    return muteSoundEffect;
}

void KQSound2D::set_MuteSoundEffect(bool value) {
    muteSoundEffect = value;
    muteSoundEffectGetted = true;
    // Affects effects started from now on; those already playing are not stopped here.
    WriteFlag(kMuteSoundEffectKey, value);
}

void KQSound2D::SetAdSilence(bool silent) {
    // Held in memory only, so the player's stored mute choice is untouched by an ad.
    s_adSilence = silent;
    ApplyListenerVolume();
}

// ------------------------------------------------------------ listener

void KQSound2D::CreateAudioListener() {
    KQSound2D* self = s_instance.get();
    if (!self || self->m_audioListener) return;
    // A listener found on the object but not held in m_audioListener is left as it is and not
    // taken over, so RemoveAudioListener will not destroy it.
    if (self->gameObject()->GetComponent<AudioListener>()) return;
    self->m_audioListener.Reset(self->gameObject()->AddComponent<AudioListener>());
}

void KQSound2D::RemoveAudioListener() {
    KQSound2D* self = s_instance.get();
    if (!self) return;
    if (AudioListener* l = self->m_audioListener.get()) engine::Object::Destroy(l);
    self->m_audioListener.Reset();
}
