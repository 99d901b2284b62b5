#pragma once
// The sound manager: a component on the application root object with one
// looping music channel, a few effect channels addressed by integer effect
// ids, one-shot effects, and three mute flags kept in the preferences
// ("isSound2DMute", "isSound2DMuteBackground", "isSound2DMuteSoundEffect";
// 1 means muted).
//
// Every operation is static and works on the live manager, the first one
// created in the run (held by a checked handle, so a destroyed manager
// reads as none); without one, plays answer -1 or do nothing and queries
// answer false or none. The mute flags work without a manager.
//
// - Effect ids start at 1025 and are never handed out twice in a run. A
//   channel is reused only when it is idle (not playing, not paused) and
//   was started more than EFFECT_MIN_PLAY_TIME seconds of real time ago; a
//   reused channel answers only to its newest id. The first
//   EFFECT_SOURCE_POOL_SIZE channels live for the run; the others are
//   destroyed by a stop or by the sweep once idle.
// - Music started by name is not started again by the same name until
//   StopBackgroundMusic, or until music is started by clip.
// - One-shots play on the music channel: while the music is muted they are
//   silent too.
// - Mute sets the listener's volume, except while an ad holds the sound
//   down (SetAdSilence): then the volume stays 0 until the ad ends.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

class KQSound2D : public engine::Behaviour {
public:
    // One effect channel.
    class PlayingEffectInfo {
    public:
        PlayingEffectInfo() = default;
        PlayingEffectInfo(engine::AudioSource* source, float startTime, bool isInPool, int effectId)
            : Source(source), StartTime(startTime), IsInPool(isInPool), KeyEffectId(effectId) {}

        engine::Handle<engine::AudioSource> Source;
        float StartTime = 0;  // real time since start-up when last started
        bool IsInPool = false;
        int KeyEffectId = 0;
        bool IsPause = false;
    };

    using OnMuteDelegate = std::function<void(bool isMute)>;

    // A mute flag read and written like a bool (`if (KQSound2D::Mute)`,
    // `KQSound2D::Mute = true`, or `Mute()` / `set_Mute(v)`); reads and
    // writes go through the preferences.
    template <bool (*Get)(), void (*Set)(bool)>
    struct Flag {
        operator bool() const { return Get(); }
        bool operator()() const { return Get(); }
        const Flag& operator=(bool v) const {
            Set(v);
            return *this;
        }
    };

    static constexpr int EFFECT_SOURCE_POOL_SIZE = 2;
    static constexpr float EFFECT_MIN_PLAY_TIME = 0.1f;
    static constexpr const char* kMuteKey = "isSound2DMute";
    static constexpr const char* kMuteBackgroundKey = "isSound2DMuteBackground";
    static constexpr const char* kMuteSoundEffectKey = "isSound2DMuteSoundEffect";

    static inline std::string audioClipPathPrefix = "Audio/";
    // Raised on every set of Mute, changed or not.
    static inline engine::Event<bool> OnMuteCallback;

    // ---- music ----
    static void PlayBackgroundMusic(const std::string& audioClip, float volume = 1, float delay = 0);
    static void PlayBackgroundMusic(engine::AudioClip* audioClip, float volume = 1, float delay = 0);
    static void SetBackgroundMusicVolume(float volume);
    static void StopBackgroundMusic();
    static void PauseBackgroundMusic();
    static void ResumeBackgroundMusic();

    // ---- effects ----
    // The effect id, or -1 (no manager, effects muted, clip not found).
    static int PlayEffect(const std::string& audioClip, bool loop = false, float volume = 1, float delay = 0);
    static int PlayEffect(engine::AudioClip* audioClip, bool loop = false, float volume = 1, float delay = 0);
    static void PlayEffectOneShot(const std::string& audioClip, float volume = 1);
    static void PlayEffectOneShot(engine::AudioClip* audioClip, float volume = 1);
    static void StopEffect(int effectId);
    static void StopAllEffect();
    static void PauseEffect(int effectId);
    static void ResumeEffect(int effectId);
    static bool IsPlaying(int effectId);
    static std::shared_ptr<PlayingEffectInfo> FindEffect(int effectId);

    // ---- mute flags ----
    static bool get_Mute();
    static void set_Mute(bool value);
    static bool get_MuteBackground();
    static void set_MuteBackground(bool value);
    static bool get_MuteSoundEffect();
    static void set_MuteSoundEffect(bool value);
    static inline constexpr Flag<&get_Mute, &set_Mute> Mute{};
    static inline constexpr Flag<&get_MuteBackground, &set_MuteBackground> MuteBackground{};
    static inline constexpr Flag<&get_MuteSoundEffect, &set_MuteSoundEffect> MuteSoundEffect{};

    // The native layer's ad start (true) and end (false): the listener is
    // silent during the ad; at its end the volume comes back unless Mute.
    static void SetAdSilence(bool silent);
    static bool AdSilence() { return s_adSilence; }

    static void CreateAudioListener();
    static void RemoveAudioListener();

    // The live manager, or null.
    static KQSound2D* Instance() { return s_instance.get(); }

    // ---- per instance ----
    std::shared_ptr<PlayingEffectInfo> QueryEffect(int effectId) const;
    void StopEffectImmediate(int effectId);
    void StopAllEffectImmediate();
    // The sweep of idle channels beyond the pool (every second).
    void CheckEffectAudioSource();
    engine::AudioSource* bgAudioSource() const { return m_bgAudioSource.get(); }
    const std::map<int, std::shared_ptr<PlayingEffectInfo>>& allEffects() const { return m_allEffectDict; }
    int lastEffectId() const { return m_lastEffectId; }

    void Awake() override;
    void Start() override;
    static void DeclareMessages(engine::MessageTable& t);

    // Statics of one run (the runtime's reset).
    static void ResetStatics();

    // Exposed for scripts that read them.
    static const std::string& lastPlayingBgMusicName() { return s_lastPlayingBgMusicName; }
    static engine::AudioClip* clipBuffer() { return s_ClipBuffer.get(); }

private:
    static engine::Ref<engine::AudioClip> LoadClip(const std::string& name);
    static void ApplyListenerVolume();
    void PlayMusicClip(engine::AudioClip* clip, float volume, float delay);
    int PlayNewEffect(engine::AudioClip* clip, bool loop, float volume, float delay);

    static inline engine::Handle<KQSound2D> s_instance;
    static inline std::string s_lastPlayingBgMusicName;
    static inline engine::Ref<engine::AudioClip> s_ClipBuffer;
    static inline bool muteSoundEffectGetted = false, muteSoundEffect = false;
    static inline bool muteBackgroundGetted = false, muteBackground = false;
    static inline bool s_adSilence = false;

    engine::Handle<engine::AudioListener> m_audioListener;
    engine::Handle<engine::AudioSource> m_bgAudioSource;
    int m_lastEffectId = 1024;
    std::map<int, std::shared_ptr<PlayingEffectInfo>> m_allEffectDict;
};
