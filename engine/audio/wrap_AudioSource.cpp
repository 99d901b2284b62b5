/*
 * Binds the audio source to Lua, with its playback position as two writable properties and
 * isPlaying bound with a getter alone. PlayClipAtPoint is the one static call, so it needs no
 * source object.
 */
#include <cstdint>

#include "engine/audio/AudioSource.h"
#include "engine/lua/Binder.h"

VELOR_LUA_BINDINGS(AudioSource) {
    using namespace engine::lua;
    using engine::AudioSource;
    namespace e = engine;

    // The casts choose between the two Play overloads, whose bare address would be ambiguous; both
    // go under the same name.
    Class<AudioSource>("AudioSource")
        .Base<e::Behaviour>()
        .Fields()
        .Property("time", &AudioSource::time, &AudioSource::set_time)
        .Property("timeSamples", &AudioSource::timeSamples, &AudioSource::set_timeSamples)
        .Property("isPlaying", &AudioSource::isPlaying)
        .Method("Play", static_cast<void (AudioSource::*)()>(&AudioSource::Play))
        .Method("Play", static_cast<void (AudioSource::*)(std::uint64_t)>(&AudioSource::Play))
        .Method("PlayDelayed", &AudioSource::PlayDelayed)
        .Method("PlayScheduled", &AudioSource::PlayScheduled)
        .Method("PlayOneShot", &AudioSource::PlayOneShot, Defaults(1.0f))
        .Method("Pause", &AudioSource::Pause)
        .Method("UnPause", &AudioSource::UnPause)
        .Method("Stop", &AudioSource::Stop)
        .Static("PlayClipAtPoint", &AudioSource::PlayClipAtPoint, Defaults(1.0f));
}
