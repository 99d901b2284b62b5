#include "tools/run/RunCommand.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Component.h"
#include "engine/core/FieldTable.h"
#include "engine/image/ImageCodec.h"
#include "engine/host/TestRuntime.h"
#include "engine/lua/LuaState.h"
#include "support/ReferenceImage.h"
#include "tools/pack/PackCommand.h"

namespace runtest {

// A scene component running a package's Lua code: its global Update each
// frame and its global OnDestroy when the scene goes.
class LuaScript : public engine::Behaviour {
public:
    static constexpr std::string_view kTypeName = "RunTest.LuaScript";
    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("code", &LuaScript::code);
    }
    void Start() override {
        lua_ = std::make_unique<engine::LuaState>();
        lua_->DoString(code, "script");
    }
    void Update() override { lua_->CallGlobal("Update"); }
    void OnDestroy() override {
        if (lua_) lua_->CallGlobal("OnDestroy");
        lua_.reset();
    }
    std::string code;

private:
    std::unique_ptr<engine::LuaState> lua_;
};
VELOR_COMPONENT(LuaScript)

}  // namespace runtest

namespace fs = std::filesystem;

namespace {

const fs::path kPackage = fs::path(VELOR_TEST_FIXTURES) / "screenshot_package";

using testsupport::ReadImage;

class RunCommandTest : public ::testing::Test {
protected:
    void SetUp() override { root_ = engine::MakeTempFolder("velor-run"); }
    void TearDown() override { fs::remove_all(root_); }
    std::vector<std::string> Args(std::vector<std::string> extra, const fs::path& package = kPackage) {
        std::vector<std::string> args{package.string(), "--headless", "--data", (root_ / "data").string(), "--cache",
                                      (root_ / "cache").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    // A package in the temporary folder whose one scene holds `scene`
    // verbatim, or a LuaScript object running `lua`.
    fs::path Package(const std::string& name, const std::string& lua, const std::string& scene = {}) {
        const fs::path package = root_ / name;
        fs::create_directories(package / "Scenes");
        std::ofstream(package / "app.json") << R"({"scenes": ["Scenes/Main.scene"]})";
        nlohmann::json doc = {{"objects",
                               {{{"name", "Script"},
                                 {"components", {{{"type", "RunTest.LuaScript"}, {"fields", {{"code", lua}}}}}}}}}};
        std::ofstream(package / "Scenes" / "Main.scene") << (scene.empty() ? doc.dump(2) : scene);
        return package;
    }
    fs::path root_;
};

// The picture of a package with a camera, two sprites and a text matches the
// stored one. Regenerate it (after a deliberate change to how things look)
// with VELOR_UPDATE_REFERENCE=1.
TEST_F(RunCommandTest, ScreenshotMatchesTheReference) {
    const fs::path shot = root_ / "out.png";
    ASSERT_EQ(velor::RunCommand(Args({"--frames", "3", "--size", "160x120", "--screenshot", shot.string()})), 0);
    const fs::path referenceFile = kPackage / "expected.png";
    const auto got = ReadImage(shot);
    ASSERT_TRUE(got);
    testsupport::ExpectMatchesReference(*got, referenceFile);
    // Sanity: the sky, the sun and the text are where they should be.
    auto at = [&](int x, int yTop) { return &got->pixels[(std::size_t(yTop) * got->width + x) * 4]; };
    EXPECT_GT(at(2, 2)[2], 200);     // sky blue at the top left
    EXPECT_GT(at(32, 30)[0], 200);   // the sun: red and green high, blue low
    EXPECT_LT(at(32, 30)[2], 100);
}

TEST_F(RunCommandTest, ScreenshotsAtChosenFrames) {
    const fs::path shot = root_ / "shot.png";
    ASSERT_EQ(velor::RunCommand(Args({"--frames", "4", "--size", "32x24", "--screenshot", shot.string(),
                                      "--screenshot-frame", "2", "--screenshot-frame", "4"})),
              0);
    EXPECT_TRUE(fs::exists(root_ / "shot-2.png"));
    EXPECT_TRUE(fs::exists(root_ / "shot-4.png"));
    EXPECT_FALSE(fs::exists(shot));
}

// The package's scene is still, so the first frame already shows what the
// last one does: the scene is in place and started before frame 1 draws.
TEST_F(RunCommandTest, FirstFrameShowsTheScene) {
    const fs::path shot = root_ / "shot.png";
    ASSERT_EQ(velor::RunCommand(Args({"--frames", "3", "--size", "160x120", "--screenshot", shot.string(),
                                      "--screenshot-frame", "1", "--screenshot-frame", "3"})),
              0);
    const auto first = ReadImage(root_ / "shot-1.png");
    const auto last = ReadImage(root_ / "shot-3.png");
    ASSERT_TRUE(first && last);
    EXPECT_EQ(first->width, last->width);
    EXPECT_EQ(first->height, last->height);
    EXPECT_TRUE(first->pixels == last->pixels) << "frame 1 differs from frame 3";
    EXPECT_GT(first->pixels[2], 200);  // sky blue at the top left, not black
}

TEST_F(RunCommandTest, BadUsageExitsWithTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"--frames", "x"},        {"--frames"},          {"--size", "100"},       {"--size", "0x10"},
        {"--seconds", "-1"},      {"--bogus"},           {"--screenshot-frame", "3"},
        {"--input", (fs::path(VELOR_TEST_FIXTURES) / "missing.txt").string()},
        {"--frames", "0"},        {"--seconds", "0"},    {"--forever", "--frames", "3"},
        {"--forever", "--seconds", "1"},
        // Headless with no limit would never end unless asked to.
        {"--size", "32x24"},
    };
    for (const auto& c : cases) EXPECT_EQ(velor::RunCommand(Args(c)), 2) << c[0];
}

// Each command answers --help with its own usage on stdout and success, even
// beside other arguments.
TEST(VelorCommandHelp, EachCommandPrintsItsUsage) {
    struct Case {
        std::function<int(const std::vector<std::string>&)> command;
        std::vector<std::string> args;
        std::string usage;
    };
    const auto run = [](const std::vector<std::string>& args) { return velor::RunCommand(args); };
    const std::vector<Case> cases = {
        {run, {"--help"}, "usage: velor run"},
        {run, {"-h"}, "usage: velor run"},
        {run, {kPackage.string(), "--frames", "3", "--help"}, "usage: velor run"},
        {velor::PackCommand, {"--help"}, "usage: velor pack"},
        {velor::PackCommand, {"somewhere", "--help"}, "usage: velor pack"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        const int code = c.command(c.args);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, 0) << c.args.back();
        EXPECT_EQ(out.rfind(c.usage, 0), 0u) << out;
        EXPECT_NE(out.find("--help"), std::string::npos);
    }
}

// An endless headless run stops cleanly on SIGINT or SIGTERM after the frame
// the signal came in, still writing its end screenshot.
TEST_F(RunCommandTest, ForeverStopsOnSignal) {
    for (const int signal : {SIGINT, SIGTERM}) {
        const fs::path shot = root_ / ("forever-" + std::to_string(signal) + ".png");
        int last = 0;
        testing::internal::CaptureStdout();
        const int code = velor::RunCommand(Args({"--forever", "--size", "32x24", "--screenshot", shot.string()}),
                                           [&](int frame) {
                                               last = frame;
                                               if (frame == 5) std::raise(signal);
                                           });
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, 0) << signal;
        EXPECT_EQ(last, 5) << signal;
        EXPECT_NE(out.find("frames: 5 "), std::string::npos) << out;
        EXPECT_TRUE(fs::exists(shot)) << signal;
    }
}

// A run of something that is not a package says what is wrong, naming the
// path, and fails instead of running an empty screen.
TEST_F(RunCommandTest, NotAPackageExitsWithOne) {
    fs::create_directories(root_ / "empty");
    std::ofstream(root_ / "file.txt") << "x";
    struct Case {
        fs::path package;
        std::string says;
    };
    const std::vector<Case> cases = {
        {root_ / "missing", "no package folder"},
        {root_ / "empty", "no app.json"},
        {root_ / "file.txt", "no package folder"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = Args({"--frames", "1"});
        args[0] = c.package.string();
        testing::internal::CaptureStderr();
        const int code = velor::RunCommand(args);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 1) << c.package;
        EXPECT_NE(err.find(c.package.string()), std::string::npos) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
}

// --strict turns any error-level message of the run into exit code 1, from
// the package's load to its shutdown; warnings and a clean run keep 0.
TEST_F(RunCommandTest, StrictFailsARunThatLoggedAnError) {
    struct Case {
        const char* name;
        std::string lua;
        std::string scene;  // replaces the scene when not empty
        int lax, strict;    // exit codes without and with --strict
    };
    const std::vector<Case> cases = {
        {"clean", "function Update() frames = (frames or 0) + 1 end", {}, 0, 0},
        {"warnings only", "function Update() Debug.LogWarning('careful') end", {}, 0, 0},
        {"error every frame", "function Update() error('boom') end", {}, 0, 1},
        {"error once", "function Update() if not done then done = true; Debug.LogError('once') end end", {}, 0, 1},
        {"error while loading the script", "this is not Lua", {}, 0, 1},
        {"error at shutdown", "function Update() end function OnDestroy() error('late') end", {}, 0, 1},
        {"broken scene", "", R"({"objects": [ {"name": )", 0, 1},
    };
    for (const Case& c : cases) {
        const fs::path package = Package(c.name, c.lua, c.scene);
        for (const bool strict : {false, true}) {
            std::vector<std::string> args = Args({"--frames", "3"}, package);
            if (strict) args.push_back("--strict");
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            const int code = velor::RunCommand(args);
            const std::string err = testing::internal::GetCapturedStderr();
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(code, strict ? c.strict : c.lax) << c.name << (strict ? " --strict\n" : "\n") << err;
            EXPECT_EQ(err.find("--strict:") != std::string::npos, strict && c.strict == 1) << c.name << "\n" << err;
        }
    }
    // The shipped fixture package is clean too.
    testing::internal::CaptureStdout();
    EXPECT_EQ(velor::RunCommand(Args({"--frames", "2", "--strict"})), 0);
    testing::internal::GetCapturedStdout();
}

// A script failing in every frame prints its error once, then one line that
// says how often it came again; the run still ends normally.
TEST_F(RunCommandTest, RepeatedErrorIsPrintedOnce) {
    const fs::path package = Package("failing", "function Update() error('boom') end");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = velor::RunCommand(Args({"--frames", "6"}, package));
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);
    EXPECT_NE(out.find("frames: 6 "), std::string::npos) << out;
    const std::size_t first = err.find("boom");
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find("boom", first + 1), std::string::npos) << err;
    EXPECT_NE(err.find("[Error] LUA ERROR: "), std::string::npos) << err;
    EXPECT_NE(err.find("\n... repeated 5 times\n"), std::string::npos) << err;
}

}  // namespace
