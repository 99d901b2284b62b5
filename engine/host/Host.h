#pragma once
// The front end a runtime runs in. A host pumps its events into input before
// each frame, presents the screen target after it and chooses the clock the
// runtime is made with. Backends: headless/ (fixed-step frames on a manual
// clock, for tests and automation) and sdl/ (a desktop window on the system
// clock). Every backend runs the same frame loop, Host::Run.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/AudioSink.h"
#include "engine/host/InputScript.h"
#include "engine/render/raster/Target.h"

namespace engine {

class Clock;
class Runtime;

struct HostOptions {
    bool headless = false;  // never open a window, even with a display
    std::string title = "Velor";
    int width = 1280;  // the window's size; the screen follows the window
    int height = 720;
    bool vsync = true;  // a window without vsync paces itself
    int frames = 0;      // > 0: stop after this many frames; 0: until Application::Quit (or `seconds`)
    double seconds = 0;  // > 0: stop after this much time: frame time headless (whole frames), real time in a window
    double frameDelta = 1.0 / 60.0;  // headless frames are this far apart
    int maxFramesWithoutLimit = 1 << 30;  // headless: the cap when neither limit is set
    // Input events played into input as their time comes.
    std::vector<TimedInputEvent> input{};
    // PNG of the screen target: after the frames listed (as FILE-N.png), or
    // at the end of the run when none are.
    std::filesystem::path screenshot{};
    std::set<int> screenshotFrames{};
    // When set (a signal handler may set it), the run ends after the frame
    // in progress, as if its limit was reached.
    const std::atomic<bool>* stop = nullptr;
};

class Host {
public:
    // A window unless `options.headless`, or headless when no display is
    // there (no DISPLAY / WAYLAND_DISPLAY, or the video system will not start).
    static std::unique_ptr<Host> Open(HostOptions options);

    explicit Host(HostOptions options) : options_(std::move(options)) {}
    virtual ~Host() = default;
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    virtual bool headless() const = 0;
    // The clock the runtime must be made with (RuntimeOptions::clock).
    virtual std::shared_ptr<Clock> clock() const = 0;

    // Runs frames until the options' limit or Application::Quit, taking the
    // screenshots asked for; `afterFrame` sees each frame's number after it
    // was presented. Returns the frames run, or -1 when the front end could
    // not start (the reason is logged).
    int Run(Runtime& runtime, const std::function<void(int frame)>& afterFrame = {});
    // False when a screenshot of the last Run could not be written.
    bool screenshotsOk() const { return screenshotsOk_; }

    const HostOptions& options() const { return options_; }

protected:
    // Once per Run, after Start: the sink the runtime's mix goes to while
    // the run lasts (engine/audio/AudioModule.h). Null keeps the runtime's
    // own silent sink, whose samples tests read: the headless answer, and
    // the window's when no output device opens.
    virtual std::unique_ptr<AudioSink> OpenAudio() { return nullptr; }
    // Once per Run, before the first frame; false when the front end cannot
    // start.
    virtual bool Start(Runtime& runtime) = 0;
    // Before each frame (`framesRun` frames so far): moves time on and pushes
    // the events due into Input::state(), the one path input takes. False
    // ends the run.
    virtual bool Pump(Runtime& runtime, int framesRun) = 0;
    // After each frame: shows the screen target.
    virtual void Present(const raster::Target& screen) = 0;
    // Once per Run, after the last frame.
    virtual void Stop() {}

private:
    HostOptions options_;
    bool screenshotsOk_ = true;
};

}  // namespace engine
