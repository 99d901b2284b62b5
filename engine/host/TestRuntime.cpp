/*
 * Runs a Runtime on a hand-driven clock inside a temporary folder that the destructor deletes.
 * Start builds the clock and the runtime together, so after Restart a pointer to the earlier clock
 * no longer drives the frames.
 */
#include "engine/host/TestRuntime.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace engine {

std::filesystem::path MakeTempFolder(const std::string& prefix) {
    // mkdtemp replaces the six X characters in place, so `pattern` holds the real folder name
    // afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    return pattern;
}

TestRuntime::TestRuntime(std::filesystem::path packagePath, bool echoLog)
    : root_(MakeTempFolder()), packagePath_(std::move(packagePath)), echoLog_(echoLog) {
    Start();
}

TestRuntime::~TestRuntime() {
    // The runtime goes first, while its folders still exist. The error code keeps a failed removal
    // from throwing out of the destructor.
    runtime_.reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

void TestRuntime::Start() {
    clock_ = std::make_shared<ManualClock>();
    RuntimeOptions options;
    options.packagePath = packagePath_;
    options.dataPath = dataPath();
    options.cachePath = cachePath();
    options.clock = clock_;
    options.echoLog = echoLog_;
    std::filesystem::create_directories(options.dataPath);
    std::filesystem::create_directories(options.cachePath);
    runtime_ = std::make_unique<Runtime>(options);
}

void TestRuntime::Restart() {
    runtime_.reset();
    Start();
}

void TestRuntime::StepFrame(double delta) {
    clock_->Advance(delta);
    runtime_->Step();
}

void TestRuntime::StepFrames(int frames, double delta) {
    for (int i = 0; i < frames; ++i) StepFrame(delta);
}

void TestRuntime::StepSeconds(double seconds, double delta) {
    // Rounds up to whole frames; the slack keeps a quotient a hair above 30 from becoming 31.
    const int frames = static_cast<int>(std::ceil(seconds / delta - 1e-9));
    StepFrames(frames, delta);
}

}  // namespace engine
