#include "engine/host/Host.h"

#include "engine/audio/AudioModule.h"
#include "engine/core/Runtime.h"
#include "engine/host/headless/HeadlessHost.h"
#include "engine/host/sdl/SdlHost.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/ScreenTarget.h"

namespace engine {

namespace {

// FILE for the end of the run, FILE-N.png for frame N.
std::filesystem::path ScreenshotPath(const std::filesystem::path& file, int frame) {
    if (frame <= 0) return file;
    std::filesystem::path p = file;
    p.replace_filename(file.stem().string() + "-" + std::to_string(frame) + file.extension().string());
    return p;
}

}  // namespace

std::unique_ptr<Host> Host::Open(HostOptions options) {
    if (!options.headless && SdlHost::DisplayAvailable()) return std::make_unique<SdlHost>(std::move(options));
    return std::make_unique<HeadlessHost>(std::move(options));
}

int Host::Run(Runtime& runtime, const std::function<void(int)>& afterFrame) {
    screenshotsOk_ = true;
    if (!Start(runtime)) return -1;
    // The front end's sink plays during the run and goes before the front
    // end stops (the window's goes with its platform).
    AudioModule* audio = runtime.findModule<AudioModule>();
    std::unique_ptr<AudioSink> runtimeSink;
    bool ownSink = false;
    if (audio) {
        if (std::unique_ptr<AudioSink> sink = OpenAudio()) {
            runtimeSink = audio->SetSink(std::move(sink));
            ownSink = true;
        }
    }
    auto shoot = [this](int frame) {
        screenshotsOk_ = ScreenCapture::CaptureScreenshot(ScreenshotPath(options_.screenshot, frame).string()) && screenshotsOk_;
    };
    // Scenes asked for before the run are in place for its first frame.
    runtime.ApplySceneSwitches();
    int frames = 0;
    auto stopped = [this] { return options_.stop && options_.stop->load(std::memory_order_relaxed); };
    while (!runtime.quitRequested() && !stopped() && Pump(runtime, frames)) {
        runtime.Step();
        ++frames;
        Present(render::ScreenTarget());
        if (options_.screenshotFrames.count(frames) != 0) shoot(frames);
        if (afterFrame) afterFrame(frames);
    }
    if (ownSink) audio->SetSink(std::move(runtimeSink));
    Stop();
    if (!options_.screenshot.empty() && options_.screenshotFrames.empty()) shoot(0);
    return frames;
}

}  // namespace engine
