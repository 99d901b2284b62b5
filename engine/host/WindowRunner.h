#pragma once
// Runs a runtime in a desktop window (SDL2): the screen target is shown
// each frame, the mouse and touches become pointer events, focus and
// minimising become the application's focus and pause, closing quits.
#include <functional>
#include <string>

#include "engine/core/Runtime.h"
#include "engine/render/raster/Target.h"

namespace engine {

struct WindowOptions {
    std::string title = "Velor";
    int width = 1280;
    int height = 720;
    bool vsync = true;
    int frames = 0;      // > 0: stop after this many frames (automation)
    double seconds = 0;  // > 0: stop after this much real time
};

class WindowRunner {
public:
    // True when a display is there and SDL can open its video system.
    static bool DisplayAvailable();

    // `frame` answers the picture to show after each frame (the screen
    // target); the runtime should run on the system clock.
    WindowRunner(Runtime& runtime, std::function<const raster::Target&()> frame)
        : runtime_(runtime), frame_(std::move(frame)) {}

    // Returns the number of frames run, or -1 when no window could be made
    // (the reason is logged).
    int Run(const WindowOptions& options, const std::function<void(int frame)>& afterFrame = {});

private:
    Runtime& runtime_;
    std::function<const raster::Target&()> frame_;
};

}  // namespace engine
