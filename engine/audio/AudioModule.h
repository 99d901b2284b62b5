#pragma once
// Audio's per-runtime state: the mixer with its voices, the sink the mix
// goes to, the listener's volume and pause and the live listeners.
//
// At the end of every frame (FrameStage::EndOfFrame, after the end-of-frame
// routines, so that sounds started anywhere in the frame are in its block)
// the module mixes one block: as many output frames as the frame's
// unscaled delta (capped by Time.maximumDeltaTime) covers at 48 kHz, while
// the voices move on by the frame's game time (Time.deltaTime). So a time
// scale of 0 holds every voice silent in place, slow motion plays slower
// and lower, and sources run on the same clock as everything else,
// whatever the sink does with the samples. A paused listener holds every
// voice too.
//
// The sink starts as a SilentAudioSink; a host puts its own in
// (Host::Run: the window's device) and takes it out again after its run.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSink.h"
#include "engine/core/Module.h"

namespace engine {

class AudioListener;
class Runtime;

class AudioModule : public Module {
public:
    AudioModule();
    void Start(Runtime& runtime) override;
    void Stop(Runtime& runtime) override;
    void OnFrameStage(FrameStage stage) override;

    // The current runtime's module; throws without a runtime.
    static AudioModule& Get();

    // One block: realSeconds of output, gameSeconds of voice time (the
    // frame stage passes the frame's).
    void MixFrame(double realSeconds, double gameSeconds);

    AudioMixer& mixer() { return mixer_; }
    AudioSink& sink() { return *sink_; }
    // The sink when it is the silent one, else null.
    SilentAudioSink* silentSink() { return dynamic_cast<SilentAudioSink*>(sink_.get()); }
    // Puts `sink` in (null: a fresh silent sink) and hands back the one it
    // replaces.
    std::unique_ptr<AudioSink> SetSink(std::unique_ptr<AudioSink> sink);

    // AudioListener's statics.
    float listenerVolume() const { return listenerVolume_; }
    void set_listenerVolume(float volume);
    bool listenerPaused() const { return listenerPaused_; }
    void set_listenerPaused(bool paused) { listenerPaused_ = paused; }
    void AddListener(AudioListener* listener);
    void RemoveListener(AudioListener* listener);
    int liveListenerCount() const { return static_cast<int>(listeners_.size()); }

    // The last block mixed (interleaved left/right), whatever the sink.
    std::span<const float> lastBlock() const { return block_; }

    // Seconds of output mixed so far (AudioSettings.dspTime).
    double dspTime() const;

private:
    void CheckListeners();

    Runtime* runtime_ = nullptr;
    AudioMixer mixer_;
    std::unique_ptr<AudioSink> sink_;
    std::vector<float> block_;
    double outputSeconds_ = 0;
    float listenerVolume_ = 1;
    bool listenerPaused_ = false;
    std::vector<AudioListener*> listeners_;
    bool warnedNoListener_ = false;
    bool warnedManyListeners_ = false;
};

}  // namespace engine
