/*
 * Checks that a headless host is opened when no display is named or when one is asked for, and
 * that it runs a runtime for a fixed number of frames on a manual clock. Each case sets the two
 * display variables for its own scope, opens the host, builds a runtime on the host's clock and
 * compares the frames and the time that passed.
 */
#include "engine/host/Host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "engine/core/Runtime.h"
#include "engine/host/TestRuntime.h"
#include "engine/time/Clock.h"
#include "engine/time/Time.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// Sets (or with nullopt removes) an environment variable for the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        // Copies the old value, because the pointer from getenv may no longer hold after setenv.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(HostTest, OpensHeadlessWithoutADisplayOrWhenAsked) {
    const struct {
        std::optional<std::string> display, wayland;
        bool headless;
    } cases[] = {
        {std::nullopt, std::nullopt, false},  // no display at all
        {"", "", false},                      // empty names are no display
        {":0", "wayland-0", true},            // asked for headless
    };
    for (const auto& c : cases) {
        ScopedEnv display("DISPLAY", c.display);
        // Both variables are set in each case, so the machine's own display cannot affect the
        // result.
        ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
        const std::unique_ptr<Host> host = Host::Open({.headless = c.headless, .frames = 3});
        ASSERT_TRUE(host);
        EXPECT_TRUE(host->headless()) << c.display.value_or("(unset)");

        // The headless clock steps fixed deltas, however long a frame takes.
        const std::shared_ptr<Clock> clock = host->clock();
        ASSERT_NE(dynamic_cast<ManualClock*>(clock.get()), nullptr);
        const fs::path root = MakeTempFolder("velor-host");
        {
            // The inner scope ends the runtime before its folders are removed.
            RuntimeOptions options;
            options.dataPath = root / "data";
            options.cachePath = root / "cache";
            options.clock = clock;
            fs::create_directories(options.dataPath);
            fs::create_directories(options.cachePath);
            Runtime runtime(options);
            EXPECT_EQ(host->Run(runtime), 3);
            EXPECT_EQ(Time::frameCount(), 3);
            // Three frames of 1/60 second each, whatever the real time taken.
            EXPECT_DOUBLE_EQ(runtime.time().unscaledTime, 3.0 / 60.0);
        }
        fs::remove_all(root);
    }
}

}  // namespace
