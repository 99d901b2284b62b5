/*
 * Answers from the mixer's constant rate and the current runtime's audio module.
 */
#include "engine/audio/AudioSettings.h"

#include "engine/audio/AudioModule.h"

namespace engine {

int AudioSettings::outputSampleRate() { return AudioMixer::kSampleRate; }

double AudioSettings::dspTime() { return AudioModule::Get().dspTime(); }

}  // namespace engine
