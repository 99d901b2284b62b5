#pragma once
// Runs without a window: fixed-delta frames on a manual clock, for a number
// of frames, a span of frame time or until the application asks to quit.
// Its pump plays the options' input script at frame times; presenting does
// nothing (captures read the screen target).
#include <memory>

#include "engine/host/Host.h"
#include "engine/host/InputScript.h"
#include "engine/time/Clock.h"

namespace engine {

class HeadlessHost final : public Host {
public:
    // Steps `clock` when given (the runtime must have been made with it),
    // else a clock of its own.
    explicit HeadlessHost(HostOptions options, std::shared_ptr<ManualClock> clock = nullptr);

    bool headless() const override { return true; }
    std::shared_ptr<Clock> clock() const override { return clock_; }

protected:
    bool Start(Runtime& runtime) override;
    bool Pump(Runtime& runtime, int framesRun) override;
    void Present(const raster::Target&) override {}

private:
    std::shared_ptr<ManualClock> clock_;
    InputScriptPlayer input_{{}};
    int limit_ = 0;
    double start_ = 0;
};

}  // namespace engine
