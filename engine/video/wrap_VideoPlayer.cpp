/*
 * Exposes VideoPlayer to Lua by registering its three enums and then the class with its methods,
 * properties and events. Scripts reach the same member functions as C++ callers, so clamping and
 * the checks for a prepared video apply to them too.
 */
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/video/VideoPlayer.h"

VELOR_LUA_BINDINGS(VideoPlayer) {
    using namespace engine::lua;
    namespace e = engine;
    using V = e::VideoPlayer;

    Enum<e::VideoRenderMode>();
    Enum<e::VideoAudioOutputMode>();
    Enum<e::VideoPathBase>();

    // Settings such as url and playbackSpeed are not named in this chain:
    // VideoPlayer::DeclareFields lists them with their setters. A property given one function can
    // only be read; time and frame also pass a setter, and writing them seeks.
    Class<V>("VideoPlayer")
        .Base<e::Behaviour>()
        .Fields()
        // Playback
        .Method("Prepare", &V::Prepare)
        .Method("Play", &V::Play)
        .Method("Pause", &V::Pause)
        .Method("Stop", &V::Stop)
        .Property("isPrepared", &V::isPrepared)
        .Property("isPlaying", &V::isPlaying)
        .Property("isPaused", &V::isPaused)
        .Property("time", &V::time, &V::set_time)
        .Property("frame", &V::frame, &V::set_frame)
        .Property("canSetTime", &V::canSetTime)
        // Facts of the file
        .Property("frameCount", &V::frameCount)
        .Property("frameRate", &V::frameRate)
        .Property("length", &V::length)
        .Property("durationMs", &V::durationMs)
        .Property("width", &V::width)
        .Property("height", &V::height)
        .Property("texture", &V::texture)
        // Sound
        .Property("audioTrackCount", &V::audioTrackCount)
        .Method("GetDirectAudioMute", &V::GetDirectAudioMute)
        .Method("SetDirectAudioMute", &V::SetDirectAudioMute)
        .Method("GetDirectAudioVolume", &V::GetDirectAudioVolume)
        .Method("SetDirectAudioVolume", &V::SetDirectAudioVolume)
        // Events
        .Event("prepareCompleted", &V::prepareCompleted)
        .Event("started", &V::started)
        .Event("loopPointReached", &V::loopPointReached)
        .Event("errorReceived", &V::errorReceived)
        .Event("frameReady", &V::frameReady);
}
