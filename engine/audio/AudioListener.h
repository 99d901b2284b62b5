#pragma once
// The ears of the scene. The mix is not placed, so a listener's own place
// does not matter yet; its statics do: `volume` scales the whole mix and
// `pause` holds every voice where it is (silent) until it is cleared. A
// scene should have exactly one enabled listener: with none or several,
// sound still plays, and a warning says so once per run.
#include <span>

#include "engine/core/Component.h"

namespace engine {

class AudioListener : public Behaviour {
public:
    static float volume();
    static void set_volume(float volume);  // 0..1
    static bool pause();
    static void set_pause(bool paused);

    // The last `samples.size()` frames of the last mixed block, of one
    // channel (0 left, 1 right); zeros before the block's start.
    static void GetOutputData(std::span<float> samples, int channel);

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
