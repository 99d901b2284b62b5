#pragma once
// Facts of the audio output: its rate, and the output's own clock.
namespace engine {

class AudioSettings {
public:
    // Frames per second of the mix (48000).
    static int outputSampleRate();
    // Seconds of output mixed so far in this run: the clock PlayScheduled
    // counts on. It moves once a frame, by the frame's output block.
    static double dspTime();
};

}  // namespace engine
