#pragma once
// A package for the developer consoles' tests: the demo package's own
// templates of the log window, its text block and the debug panel, a scene
// to start in, and a screen of the given size installed for the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>

#include "engine/app/Screen.h"
#include "engine/host/TestRuntime.h"
#include "engine/log/LogCapture.h"

namespace devconsole {

namespace fs = std::filesystem;

// The demo package's sources: the templates under test are those we ship.
inline fs::path DemoResources() { return fs::path(VELOR_TEST_FIXTURES).parent_path().parent_path() / "content/demo/Resources"; }

inline void Write(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

template <int Width, int Height>
class PackageTest : public ::testing::Test {
protected:
    static constexpr int kWidth = Width;
    static constexpr int kHeight = Height;

    void SetUp() override {
        package_ = engine::MakeTempFolder("velor-devconsole");
        Write(package_ / "app.json", R"({"productName": "Consoles", "scenes": ["Scenes/Main.scene"]})");
        Write(package_ / "Scenes/Main.scene", R"({"objects": [{"name": "MainRoot"}]})");
        for (const char* file : {"ConsoleLogWindow/ConsoleLogWindow.prefab", "ConsoleLogWindow/LogText.prefab",
                                 "DaddyPrefab.prefab"}) {
            fs::create_directories((package_ / "Resources" / file).parent_path());
            fs::copy_file(DemoResources() / file, package_ / "Resources" / file);
        }
        screen_.SetResolution(kWidth, kHeight, false);
        engine::Screen::Install(&screen_);
        rt_ = std::make_unique<engine::TestRuntime>(package_);
        log_ = std::make_unique<engine::LogCapture>();
    }
    void TearDown() override {
        log_.reset();
        rt_.reset();
        engine::Screen::Install(nullptr);
        fs::remove_all(package_);
    }

    engine::TestRuntime& rt() { return *rt_; }
    engine::LogCapture& log() { return *log_; }
    void Step(int frames = 1) { rt_->StepFrames(frames); }
    const fs::path& package() const { return package_; }

private:
    fs::path package_;
    engine::ScreenState screen_;
    std::unique_ptr<engine::TestRuntime> rt_;
    std::unique_ptr<engine::LogCapture> log_;
};

}  // namespace devconsole
