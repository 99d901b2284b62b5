/*
 * Runs HeadlessHost against a TestRuntime and checks when a run ends and what its screenshots
 * show. The limit tests read the returned frame count and the clock. The screenshot tests install
 * an 8x6 screen and a camera with a solid background that turns from red to green on a mouse
 * press, so one pixel of a saved file tells whether its frame came before the scripted press.
 */
#include "engine/host/headless/HeadlessHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "engine/app/Application.h"
#include "engine/app/Screen.h"
#include "engine/image/ImageCodec.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/host/TestRuntime.h"
#include "engine/input/Input.h"
#include "engine/log/LogCapture.h"
#include "engine/render/Camera.h"
#include "engine/time/Time.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

TEST(HeadlessHostTest, RunsFramesOrUntilQuit) {
    TestRuntime rt;
    // The clock belongs to rt, so the deleter does nothing; the default one would delete an object
    // that rt still holds.
    auto clock = std::shared_ptr<ManualClock>(&rt.clock(), [](ManualClock*) {});
    EXPECT_EQ(HeadlessHost({.frames = 5}, clock).Run(rt.runtime()), 5);
    EXPECT_EQ(Time::frameCount(), 5);
    // With no frame count and no seconds given, quitting is what ends this run. The callback's
    // frame number starts again at 1 for the second run, so the quit in frame 3 returns 3.
    int frames = HeadlessHost({.frames = 0}, clock).Run(rt.runtime(), [](int frame) {
        if (frame == 3) Application::Quit();
    });
    EXPECT_EQ(frames, 3);
}

TEST(HeadlessHostTest, StopsAtTheFirstLimitReached) {
    const struct {
        int frames;
        double seconds, frameDelta;
        int ran;
    } cases[] = {
        {0, 0.1, 1.0 / 60.0, 6},   // 0.1 s of 60 Hz frames
        {0, 0.11, 1.0 / 60.0, 7},  // rounded up to a whole frame
        {4, 0.1, 1.0 / 60.0, 4},   // the frame count comes first
        {9, 0.1, 0.025, 4},        // the time comes first
    };
    for (const auto& c : cases) {
        // A new runtime per row starts its time at zero, which the check against ran * frameDelta
        // relies on: the second row ends at 7/60, about 0.117 s, not at 0.11.
        TestRuntime rt;
        HeadlessHost host({.frames = c.frames, .seconds = c.seconds, .frameDelta = c.frameDelta}, rt.sharedClock());
        EXPECT_EQ(host.Run(rt.runtime()), c.ran) << c.frames << " frames, " << c.seconds << " s";
        EXPECT_NEAR(rt.runtime().time().unscaledTime, c.ran * c.frameDelta, 1e-9);
    }
}

// Paints the screen green from the frame the mouse button goes down.
class PressPainter : public Behaviour {
public:
    // Set by the fixture before the first frame; Update uses it unchecked on a press.
    Camera* camera = nullptr;
    int pressedFrame = 0;
    void Update() override {
        if (!Input::GetMouseButtonDown(0)) return;
        pressedFrame = Time::frameCount();
        camera->set_backgroundColor(Color::green());
    }
};

class HeadlessScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen_.SetResolution(8, 6, false);
        Screen::Install(&screen_);
        GameObject* go = GameObject::Create("Camera");
        go->transform()->set_position({0, 0, -10});
        auto* camera = go->AddComponent<Camera>();
        camera->set_orthographic(true);
        camera->set_clearFlags(CameraClearFlags::SolidColor);
        camera->set_backgroundColor(Color::red());
        painter_ = go->AddComponent<PressPainter>();
        painter_->camera = camera;
    }
    // Uninstalls the screen while screen_ still exists, since the fixture's members are destroyed
    // after TearDown.
    void TearDown() override { Screen::Install(nullptr); }

    // The colour of a picture file's first pixel.
    static std::optional<Color32> FirstPixel(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto image = DecodeImage(bytes);
        // An undecodable or wrong-sized picture gives nullopt, which equals no colour, so the
        // caller's comparison fails.
        if (!image || image->width != 8 || image->height != 6) return std::nullopt;
        return Color32(image->pixels[0], image->pixels[1], image->pixels[2], image->pixels[3]);
    }

    TestRuntime rt_;
    ScreenState screen_;
    PressPainter* painter_ = nullptr;
};

TEST_F(HeadlessScreenshotTest, ScriptedPressLandsAtItsTimeAndShotsShowTheirFrames) {
    const fs::path shot = rt_.root() / "shots" / "run.png";
    std::ofstream(rt_.root() / "input.txt") << "0.05 down 2 2 mouse 0\n";
    HostOptions options{.frames = 4};
    options.input = LoadInputScript(rt_.root() / "input.txt");
    options.screenshot = shot;
    // Listed frames are saved under the shot's name with the frame number added, run-2.png and
    // run-3.png, and nothing goes to run.png itself. The shots folder is not created here, so the
    // host has to make it.
    options.screenshotFrames = {2, 3};
    HeadlessHost host(std::move(options), rt_.sharedClock());
    std::vector<int> downFrames;
    EXPECT_EQ(host.Run(rt_.runtime(), [&](int) {
        if (Input::GetMouseButtonDown(0)) downFrames.push_back(Time::frameCount());
    }), 4);
    EXPECT_TRUE(host.screenshotsOk());
    EXPECT_EQ(downFrames, std::vector<int>{3});  // t = 0.05 is the third frame's time
    EXPECT_EQ(painter_->pressedFrame, 3);
    EXPECT_EQ(FirstPixel(shot.parent_path() / "run-2.png"), Color32(255, 0, 0, 255));
    EXPECT_EQ(FirstPixel(shot.parent_path() / "run-3.png"), Color32(0, 255, 0, 255));
    EXPECT_FALSE(fs::exists(shot));
}

TEST_F(HeadlessScreenshotTest, WithoutFramesListedTheShotIsTakenAtTheEnd) {
    const fs::path shot = rt_.root() / "end.png";
    std::ofstream(rt_.root() / "input.txt") << "0.05 down 2 2 mouse 0\n";
    // The press at 0.05 falls in frame 3, the last, so a green pixel shows that the shot was taken
    // after that frame's update.
    HostOptions options{.frames = 3, .input = LoadInputScript(rt_.root() / "input.txt"), .screenshot = shot};
    HeadlessHost host(std::move(options), rt_.sharedClock());
    EXPECT_EQ(host.Run(rt_.runtime()), 3);
    EXPECT_TRUE(host.screenshotsOk());
    EXPECT_EQ(FirstPixel(shot), Color32(0, 255, 0, 255));
}

TEST_F(HeadlessScreenshotTest, AShotThatCannotBeWrittenIsReported) {
    // A folder already occupies the target path, so writing the picture there fails. The run must
    // still finish its 2 frames and log the failure once.
    fs::create_directories(rt_.root() / "taken");
    LogCapture log;
    HeadlessHost host({.frames = 2, .screenshot = rt_.root() / "taken"}, rt_.sharedClock());
    EXPECT_EQ(host.Run(rt_.runtime()), 2);
    EXPECT_FALSE(host.screenshotsOk());
    EXPECT_EQ(log.ErrorCount(), 1) << log.Dump();
}

}  // namespace
