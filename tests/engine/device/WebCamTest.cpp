// The camera stand-in: its device list, the permission answer and the feeds
// of generated frames.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Asset.h"
#include "engine/device/WebCam.h"
#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "support/LuaScripts.h"
#include "support/RuntimeTest.h"

using namespace engine;

namespace {

class WebCamTest : public RuntimeTest {
protected:
    // Fetches the module at each call, so no test holds on to a reference across Restart().
    WebCamModule& cams() { return WebCamModule::Get(); }
};

TEST_F(WebCamTest, PermissionIsAnsweredLaterNeverInsideTheCall) {
    const struct {
        const char* name;
        bool granted;
        int frames;
    } cases[] = {{"granted at the next frame", true, 1}, {"refused after three frames", false, 3}};
    for (const auto& c : cases) {
        // Each row needs a runtime that has not been asked yet; otherwise an earlier grant and
        // request would still count.
        Restart();
        cams().standIn().permissionGranted = c.granted;
        cams().standIn().permissionFrames = c.frames;
        auto op = cams().RequestUserAuthorization();
        EXPECT_FALSE(op->isDone()) << c.name;
        EXPECT_FALSE(cams().HasUserAuthorization()) << c.name;
        // Stops one frame short of the answer. For a wait of 1 this is Step(0), so the operation
        // is checked again before any frame has run.
        Step(c.frames - 1);
        EXPECT_FALSE(op->isDone()) << c.name;
        Step();
        // A refusal completes the operation as well; whether access was granted has to be read
        // separately.
        EXPECT_TRUE(op->isDone()) << c.name;
        EXPECT_EQ(cams().HasUserAuthorization(), c.granted) << c.name;
        EXPECT_EQ(cams().authorizationRequests(), 1) << c.name;
    }
}

TEST_F(WebCamTest, AFeedReadsIdleUntilItsFirstFrameThenTakesTheFrameSize) {
    cams().standIn().devices = {{"back", false}, {"front", true}};
    cams().standIn().frameWidth = 320;
    cams().standIn().frameHeight = 180;
    // With a wait of 3, two frames after Play still read as idle and the third brings the picture.
    cams().standIn().framesBeforeFirst = 3;
    cams().standIn().verticallyMirrored = true;
    cams().standIn().rotationAngle = 90;
    EXPECT_EQ(WebCamTexture::devices(), (std::vector<WebCamDevice>{{"back", false}, {"front", true}}));

    // Asks for 1920 by 1080, but the frame size set above wins once frames arrive.
    auto* feed = Asset::Create<WebCamTexture>("front", 1920, 1080, 40);
    EXPECT_EQ(feed->width(), WebCamTexture::kIdleSize);
    // Frames that pass before Play do not count towards the wait.
    Step(5);
    EXPECT_EQ(feed->width(), WebCamTexture::kIdleSize) << "not playing: no frames";
    feed->Play();
    Step(2);
    EXPECT_EQ(feed->width(), WebCamTexture::kIdleSize);
    EXPECT_FALSE(feed->didUpdateThisFrame());
    Step();
    EXPECT_EQ(feed->width(), 320);
    EXPECT_EQ(feed->height(), 180);
    EXPECT_TRUE(feed->didUpdateThisFrame());
    EXPECT_TRUE(feed->videoVerticallyMirrored());
    EXPECT_EQ(feed->videoRotationAngle(), 90);

    const Color first = feed->GetPixel(0, 0);
    Step();
    EXPECT_NE(feed->GetPixel(0, 0), first) << "every frame is a new picture";
    // One frame ended the idle time and the Step above added the second.
    EXPECT_EQ(feed->frameCount(), 2);

    feed->Pause();
    Step(3);
    EXPECT_EQ(feed->frameCount(), 2) << "a paused feed keeps its last frame";
    EXPECT_FALSE(feed->didUpdateThisFrame());
}

TEST_F(WebCamTest, TheRequestedSizeServesWhenNoFrameSizeIsSet) {
    auto* feed = Asset::Create<WebCamTexture>("", 800, 600, 30);  // "": the first device
    feed->Play();
    Step(3);
    EXPECT_EQ(feed->width(), 800);
    EXPECT_EQ(feed->height(), 600);
}

TEST_F(WebCamTest, AFeedWithoutItsCameraNeverDeliversAndADestroyedFeedIsForgotten) {
    auto* stray = Asset::Create<WebCamTexture>("no such camera", 640, 480, 30);
    stray->Play();
    // Cleared so that the empty name, which means the first device, finds none.
    cams().standIn().devices.clear();
    auto* none = Asset::Create<WebCamTexture>("", 640, 480, 30);
    none->Play();
    Step(5);
    EXPECT_EQ(stray->frameCount(), 0);
    EXPECT_EQ(none->frameCount(), 0);
    // Playing is what was asked of the feed, not whether pictures come, so both count.
    EXPECT_EQ(cams().feedsPlaying(), 2);
    Object::Destroy(stray);
    // Destroy is deferred, so the feed leaves the playing count only after a frame; the created
    // count never goes down.
    Step();
    EXPECT_EQ(cams().feedsPlaying(), 1);
    EXPECT_EQ(cams().feedsCreated(), 2);
}

TEST_F(WebCamTest, ScriptsMakeFeedsAndAskForPermission) {
    LuaState lua;
    // feed and op are globals on purpose of the second script, which runs in the same Lua state
    // and reads them; devices is local and ends with this one.
    luatest::Script(lua, R"(
        local devices = WebCamTexture.devices
        assert(#devices == 1 and devices[1].name == "Desktop Camera" and not devices[1].isFrontFacing)
        feed = WebCamTexture(devices[1].name, 320, 240)
        assert(feed.requestedWidth == 320 and feed.requestedFPS == 30)
        assert(feed.width == 16, "idle until the first frame")
        feed:Play()
        op = WebCamTexture.RequestUserAuthorization()
        assert(not WebCamTexture.HasUserAuthorization())
        assert(WebCamTexture().deviceName == "")
    )");
    // Three frames cover both the permission answer and the feed's first picture.
    Step(3);
    luatest::Script(lua, R"(
        assert(op.isDone and WebCamTexture.HasUserAuthorization())
        assert(feed.isPlaying and feed.width == 320 and feed.didUpdateThisFrame)
    )");
}

}  // namespace
