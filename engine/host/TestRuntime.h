#pragma once
// A runtime for tests and benchmarks: its own temporary folder for data and
// cache, a manual clock, and frame stepping with a fixed delta.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/time/Clock.h"
#include "engine/core/Runtime.h"

namespace engine {

// A new empty folder under the system's temporary folder ("<prefix>-XXXXXX").
std::filesystem::path MakeTempFolder(const std::string& prefix = "velor-test");

class TestRuntime {
public:
    static constexpr double kFrameDelta = 1.0 / 60.0;

    // packagePath: an application package folder, or empty for none.
    explicit TestRuntime(std::filesystem::path packagePath = {}, bool echoLog = false);
    ~TestRuntime();
    TestRuntime(const TestRuntime&) = delete;
    TestRuntime& operator=(const TestRuntime&) = delete;

    Runtime& runtime() { return *runtime_; }
    ManualClock& clock() { return *clock_; }
    const std::shared_ptr<ManualClock>& sharedClock() const { return clock_; }
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path dataPath() const { return root_ / "data"; }
    std::filesystem::path cachePath() const { return root_ / "cache"; }

    void StepFrame(double delta = kFrameDelta);
    void StepFrames(int frames, double delta = kFrameDelta);
    // Steps whole frames until at least `seconds` of clock time passed.
    void StepSeconds(double seconds, double delta = kFrameDelta);

    // Shuts the runtime down and starts a fresh one over the same folders,
    // as a second run of the program would.
    void Restart();

private:
    void Start();

    std::filesystem::path root_;
    std::filesystem::path packagePath_;
    bool echoLog_;
    std::shared_ptr<ManualClock> clock_;
    std::unique_ptr<Runtime> runtime_;
};

}  // namespace engine
