#pragma once
// Runs in a desktop window (SDL2) on the system clock: the screen target is
// shown each frame, the mouse and touches become pointer events, keys, the
// wheel and typed text become key, scroll and text events, focus and
// minimising become the application's focus and pause, closing quits, and
// the mix plays on the default audio device (SdlAudio.h). The
// options' input script plays too, on the runtime's unscaled time.
#include <memory>

#include "engine/host/Host.h"

namespace engine {

class SdlHost final : public Host {
public:
    // True when a display is there and SDL can open its video system.
    static bool DisplayAvailable();

    explicit SdlHost(HostOptions options);
    ~SdlHost() override;

    bool headless() const override { return false; }
    std::shared_ptr<Clock> clock() const override;

protected:
    bool Start(Runtime& runtime) override;
    bool Pump(Runtime& runtime, int framesRun) override;
    void Present(const raster::Target& screen) override;
    void Stop() override;
    std::unique_ptr<AudioSink> OpenAudio() override;

private:
    struct Window;
    std::unique_ptr<Window> window_;
    InputScriptPlayer input_{{}};
};

}  // namespace engine
