/*
 * Exposes sound playback to Lua through the static functions of KQSound2D and its
 * PlayingEffectInfo record. The play functions come in pairs, one taking a clip name and one an
 * AudioClip. PlayEffect hands back an int, while PlayEffectOneShot returns nothing. The mute flags
 * go through get and set functions and not straight to a variable, and the methods at the end need
 * a KQSound2D instance.
 */
#include "engine/lua/Binder.h"
#include "native/KQSound2D.h"

VELOR_LUA_BINDINGS(KQSound2D) {
    using namespace engine::lua;
    using K = KQSound2D;
    using Info = KQSound2D::PlayingEffectInfo;
    using engine::AudioClip;

    // Source is held in a handle, so it is read with get() and replaced with Reset(); the other
    // fields are bound directly. Scripts can build the record empty or from a source, a float, a
    // bool and an int.
    Class<Info>("KQSound2D.PlayingEffectInfo")
        .Constructor<>()
        .Constructor<engine::AudioSource*, float, bool, int>()
        .Property("Source", +[](Info& i) { return i.Source.get(); },
                  +[](Info& i, engine::AudioSource* s) { i.Source.Reset(s); })
        .Property("StartTime", &Info::StartTime)
        .Property("IsInPool", &Info::IsInPool)
        .Property("KeyEffectId", &Info::KeyEffectId)
        .Property("IsPause", &Info::IsPause);

    // The casts pick one overload each and must change with the C++ signatures. A function pointer
    // carries no default arguments, so Defaults supplies them for the trailing parameters, in
    // order: PlayEffect("a", true) runs as ("a", true, 1.0, 0.0), and PlayBackgroundMusic("a") as
    // ("a", 1.0, 0.0).
    Class<K>("KQSound2D")
        .Base<engine::Behaviour>()
        .StaticProperty("EFFECT_SOURCE_POOL_SIZE", [] { return K::EFFECT_SOURCE_POOL_SIZE; })
        .StaticProperty("EFFECT_MIN_PLAY_TIME", [] { return K::EFFECT_MIN_PLAY_TIME; })
        .StaticProperty("audioClipPathPrefix", [] { return K::audioClipPathPrefix; },
                        [](const std::string& p) { K::audioClipPathPrefix = p; })
        .StaticEvent("OnMuteCallback", &K::OnMuteCallback)
        // Music: a name (string) or a clip.
        .Static("PlayBackgroundMusic", static_cast<void (*)(const std::string&, float, float)>(&K::PlayBackgroundMusic),
                Defaults(1.0f, 0.0f))
        .Static("PlayBackgroundMusic", static_cast<void (*)(AudioClip*, float, float)>(&K::PlayBackgroundMusic),
                Defaults(1.0f, 0.0f))
        .Static("SetBackgroundMusicVolume", &K::SetBackgroundMusicVolume)
        .Static("StopBackgroundMusic", &K::StopBackgroundMusic)
        .Static("PauseBackgroundMusic", &K::PauseBackgroundMusic)
        .Static("ResumeBackgroundMusic", &K::ResumeBackgroundMusic)
        // Effects.
        .Static("PlayEffect", static_cast<int (*)(const std::string&, bool, float, float)>(&K::PlayEffect),
                Defaults(false, 1.0f, 0.0f))
        .Static("PlayEffect", static_cast<int (*)(AudioClip*, bool, float, float)>(&K::PlayEffect),
                Defaults(false, 1.0f, 0.0f))
        .Static("PlayEffectOneShot", static_cast<void (*)(const std::string&, float)>(&K::PlayEffectOneShot),
                Defaults(1.0f))
        .Static("PlayEffectOneShot", static_cast<void (*)(AudioClip*, float)>(&K::PlayEffectOneShot), Defaults(1.0f))
        .Static("StopEffect", &K::StopEffect)
        .Static("StopAllEffect", &K::StopAllEffect)
        .Static("PauseEffect", &K::PauseEffect)
        .Static("ResumeEffect", &K::ResumeEffect)
        .Static("IsPlaying", &K::IsPlaying)
        .Static("FindEffect", &K::FindEffect)
        // Mute flags, kept in the preferences.
        .StaticProperty("Mute", [] { return K::get_Mute(); }, [](bool v) { K::set_Mute(v); })
        .StaticProperty("MuteBackground", [] { return K::get_MuteBackground(); },
                        [](bool v) { K::set_MuteBackground(v); })
        .StaticProperty("MuteSoundEffect", [] { return K::get_MuteSoundEffect(); },
                        [](bool v) { K::set_MuteSoundEffect(v); })
        .Static("CreateAudioListener", &K::CreateAudioListener)
        .Static("RemoveAudioListener", &K::RemoveAudioListener)
        .Method("QueryEffect", &K::QueryEffect)
        .Method("StopEffectImmediate", &K::StopEffectImmediate)
        .Method("StopAllEffectImmediate", &K::StopAllEffectImmediate)
        .Method("CheckEffectAudioSource", &K::CheckEffectAudioSource);
}
