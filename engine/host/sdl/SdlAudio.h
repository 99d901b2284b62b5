#pragma once
// The desktop's audio output through SDL2. The mix is queued from the main
// thread (SDL_QueueAudio), once a frame, so mixing stays on the frame clock;
// the queue is kept about two frames long: a block that would make it
// longer is dropped, and after the queue ran dry a block of silence goes
// first, so the next frame's block arrives before this one has played.
#include <memory>

#include "engine/audio/AudioSink.h"

namespace engine {

// The default output device at 48 kHz stereo float (SDL converts when the
// device wants another format). Null, with a warning, when the audio
// system will not start or no device opens.
std::unique_ptr<AudioSink> OpenSdlAudio();

}  // namespace engine
