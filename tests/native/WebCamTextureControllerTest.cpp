// The camera view over the scripted camera stand-in: which device opens,
// the fit, the mirroring, permission and the no-camera retries.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/device/WebCam.h"
#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "native/WebCamTextureController.h"
#include "support/LuaScripts.h"
#include "support/ScreenTest.h"

using namespace engine;
using Type = WebCamTextureController::E_CamDeviceType;

namespace {

// Hands an engine object to a script as a global.
void SetObject(engine::LuaState& lua, const char* name, engine::Object* object) {
    // Push and lua_setglobal form a pair: the second takes off the stack what the first put there.
    engine::lua::Push(lua.raw(), object);
    lua_setglobal(lua.raw(), name);
}

// The screen size is part of the expected numbers: the fit in these tests is worked out against
// 1920 by 1080.
class WebCamControllerTest : public ScreenTest<1920, 1080> {
protected:
    // Asks the module anew on each call, so it stays correct after a Restart; a reference kept
    // across one might not.
    WebCamModule::StandIn& standIn() { return WebCamModule::Get().standIn(); }
    // The RawImage is needed because the view shows its feed there. The step runs Start before a
    // test asks for a camera.
    WebCamTextureController* MakeView() {
        GameObject* go = GameObject::CreateWithTransform<RectTransform>("CameraView");
        go->AddComponent<RawImage>();
        auto* view = go->AddComponent<WebCamTextureController>();
        Step();  // Start
        return view;
    }
    // Steps until the routine has fitted the first real frame.
    void Open(int frames = 10) { Step(frames); }
    // Compares axis by axis within 0.001, so a wrong sign on a single axis, as mirroring could
    // cause, shows up separately.
    static void ExpectScale(const Vector3& got, const Vector3& want, const std::string& what) {
        EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
        EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
        EXPECT_NEAR(got.z, want.z, 1e-3f) << what;
    }
};

// The first device facing the asked way wins: the first row opens "back" at index 1, neither
// "front" before it nor "back2" after it. With no match the device at index 0 opens, whichever way
// it faces.
TEST_F(WebCamControllerTest, TheDeviceTypeChoosesTheCameraAndFallsBackToTheFirst) {
    const struct {
        const char* name;
        std::vector<WebCamDevice> devices;
        Type type;
        const char* opened;
    } cases[] = {
        {"rear among several", {{"front", true}, {"back", false}, {"back2", false}}, Type::eRear, "back"},
        {"front among several", {{"back", false}, {"front", true}}, Type::eFrontFacing, "front"},
        {"only a front camera, rear asked", {{"selfie", true}}, Type::eRear, "selfie"},
        {"no front camera, front asked", {{"a", false}, {"b", false}}, Type::eFrontFacing, "a"},
    };
    for (const auto& c : cases) {
        // Each row begins with a new runtime, so its device list and feed do not mix with those of
        // the row before.
        Restart();
        standIn().devices = c.devices;
        WebCamTextureController* view = MakeView();
        view->ShowWebCamera(c.type);
        Open();
        ASSERT_NE(view->webcamTexture.get(), nullptr) << c.name;
        EXPECT_EQ(view->webcamTexture->deviceName(), c.opened) << c.name;
        EXPECT_TRUE(view->webcamTexture->isPlaying()) << c.name;
        EXPECT_EQ(view->gameObject()->GetComponent<RawImage>()->texture(), view->webcamTexture.get()) << c.name;
        EXPECT_EQ(view->webcamTexture->requestedWidth(), 1920) << c.name;
        EXPECT_EQ(view->webcamTexture->requestedFPS(), 40) << c.name;
    }
    // The last row supplies these lines: its devices are a and b, neither of them front facing.
    EXPECT_TRUE(log().Contains(LogType::Log, "from quillon test: Camera info: a  False")) << log().Dump();
    EXPECT_TRUE(log().Contains(LogType::Log, "from quillon test: cameraDevicesCount      2"));
}

TEST_F(WebCamControllerTest, A1280x720FeedOnA1920x1080ScreenScalesBy768Over720) {
    standIn().frameWidth = 1280;
    standIn().frameHeight = 720;
    WebCamTextureController* view = MakeView();
    view->ShowWebCameraRearFacing();
    Open();
    // Checked first, because the scale means something only once the feed reports its real size.
    ASSERT_EQ(view->webcamTexture->width(), 1280);
    // The feed has the screen's 16:9 shape, so its height of 720 goes into the division as it is
    // and all three axes get 1.0667.
    const float d = 768.0f / 720.0f;
    EXPECT_NEAR(d, 1.0667f, 1e-4f);
    ExpectScale(view->transform()->localScale(), {d, d, d}, "scale");
    ExpectScale(view->mOriginalScale, {d, d, d}, "kept as the original scale");
}

// Without mirroring the scale stays positive. Mirroring negates y for a rear camera, and both x
// and y for a front one; z is never negated.
TEST_F(WebCamControllerTest, TheFitFollowsTheCameraSideAndTheMirroring) {
    const float d = 768.0f / 720.0f;
    const struct {
        const char* name;
        bool frontCamera, mirrored;
        int rotation;
        Vector3 scale;
    } cases[] = {
        {"rear, upright", false, false, 0, {d, d, d}},
        {"rear, mirrored", false, true, 0, {d, -d, d}},
        {"front, mirrored", true, true, 90, {-d, -d, d}},
        {"front, upright", true, false, 270, {d, d, d}},
    };
    for (const auto& c : cases) {
        Restart();
        standIn().devices = {{"cam", c.frontCamera}};
        standIn().frameWidth = 1280;
        standIn().frameHeight = 720;
        standIn().verticallyMirrored = c.mirrored;
        standIn().rotationAngle = c.rotation;
        WebCamTextureController* view = MakeView();
        view->ShowWebCamera(c.frontCamera ? Type::eFrontFacing : Type::eRear);
        Open();
        ExpectScale(view->transform()->localScale(), c.scale, c.name);
        const Vector3 euler = view->transform()->localEulerAngles();
        // The view's z should be the negative of the camera angle. For an angle of 90, z reads
        // 270, and 270 + 90 + 720 = 1080 leaves 0. Adding 720 keeps the argument of fmod positive.
        const float turned = std::fmod(euler.z + static_cast<float>(c.rotation) + 720.0f, 360.0f);
        // Rounding may land just above 0 or just below 360, and both mean the same direction, so
        // both ends are accepted.
        EXPECT_TRUE(turned < 0.01f || turned > 359.99f) << c.name << ": turned back by the angle, z = " << euler.z;
    }
}

// FitScale reports by its return value whether it wrote the scale. For 720x1280 the height becomes
// 720 * 1080 / 1920 = 405, which gives 768 / 405, about 1.896. A zero width, height or screen
// width is refused.
TEST_F(WebCamControllerTest, FitScaleRefusesAPictureWithoutSize) {
    const struct {
        float w, h, sw, sh;
        bool ok;
        float d;
    } cases[] = {
        {1280, 720, 1920, 1080, true, 768.0f / 720},
        {720, 1280, 1920, 1080, true, 768.0f / 405},  // narrower than the screen: h = w * sh / sw
        {1280, 0, 1920, 1080, false, 0},
        {0, 720, 1920, 1080, false, 0},
        {1280, 720, 0, 1080, false, 0},
    };
    for (const auto& c : cases) {
        // No row expects a scale of 7, so an output that was written by mistake cannot pass for an
        // untouched one.
        Vector3 s{7, 7, 7};
        EXPECT_EQ(WebCamTextureController::FitScale(c.w, c.h, c.sw, c.sh, false, false, s), c.ok) << c.w << "x" << c.h;
        if (c.ok) EXPECT_NEAR(s.x, c.d, 1e-4f) << c.w << "x" << c.h;
        else EXPECT_EQ(s, Vector3(7, 7, 7)) << "untouched";
    }
}

TEST_F(WebCamControllerTest, SwitchingGoesFromFrontToRearAndStopsTheOldFeed) {
    standIn().devices = {{"back", false}, {"front", true}};
    WebCamTextureController* view = MakeView();
    view->ShowWebCamera(Type::eFrontFacing);
    Open();
    // Keeps hold of the front feed, since the view's own field points to another one after the
    // switch.
    Ref<WebCamTexture> old = view->webcamTexture;
    view->SwitchWebCamera();
    // The type changes within the call itself, while the new feed opens only over the following
    // frames.
    EXPECT_EQ(view->mCamDeviceType, Type::eRear);
    Open();
    EXPECT_TRUE(old.IsNull()) << "the front feed is gone";
    EXPECT_EQ(view->webcamTexture->deviceName(), "back");
    // Exactly one feed may play; a second would mean the old one was left running.
    EXPECT_EQ(WebCamModule::Get().feedsPlaying(), 1);
    view->SwitchWebCamera();
    EXPECT_EQ(view->mCamDeviceType, Type::eFrontFacing);

    // Called before any frame has run since the second switch, so hiding must win over the opening
    // that switch began. The feed still exists afterwards but does not play.
    view->HideWebCamera();
    Open();
    EXPECT_FALSE(view->webcamTexture->isPlaying());
}

TEST_F(WebCamControllerTest, WithoutACameraItLogsOnceAndTriesAgainEverySecond) {
    standIn().devices.clear();
    // The list is emptied before the view asks for a camera, so even its first attempt finds none.
    WebCamTextureController* view = MakeView();
    view->ShowWebCameraRearFacing();
    rt().StepSeconds(5.5);
    EXPECT_EQ(view->webcamTexture.get(), nullptr);
    // The Chinese text says that no usable camera device was found; it appears once although the
    // search goes on.
    EXPECT_EQ(log().CountContaining("没有找到可用的相机设备"), 1) << log().Dump();
    // Each attempt logs its device count. One at once and one a second give about six in 5.5 s,
    // and the bounds below allow one either way.
    const int attempts = log().CountContaining("cameraDevicesCount      0");
    EXPECT_GE(attempts, 5);
    EXPECT_LE(attempts, 7) << "about one a second, not one a frame";
    EXPECT_EQ(WebCamModule::Get().authorizationRequests(), 1) << "permission is asked once";

    // ShowWebCamera is not called again: the search already running has to notice the new device,
    // and 1.5 s covers at least one more attempt.
    standIn().devices = {{"plugged in", false}};
    rt().StepSeconds(1.5);
    ASSERT_NE(view->webcamTexture.get(), nullptr);
    EXPECT_EQ(view->webcamTexture->deviceName(), "plugged in");
}

TEST_F(WebCamControllerTest, ARefusedPermissionEndsWithoutAFeed) {
    standIn().permissionGranted = false;
    WebCamTextureController* view = MakeView();
    view->ShowWebCameraRearFacing();
    // Long enough for several one-second retries, so the counts below show that a refusal leads
    // neither to a new request nor to a feed.
    rt().StepSeconds(3);
    EXPECT_EQ(view->webcamTexture.get(), nullptr);
    EXPECT_EQ(WebCamModule::Get().feedsCreated(), 0);
    EXPECT_EQ(WebCamModule::Get().authorizationRequests(), 1);
}

TEST_F(WebCamControllerTest, TheFeedGoesWithTheComponent) {
    WebCamTextureController* view = MakeView();
    view->ShowWebCameraRearFacing();
    Open();
    // The component is about to be destroyed, so the feed is held separately to see whether it
    // goes too.
    Ref<WebCamTexture> feed = view->webcamTexture;
    Object::Destroy(view->gameObject());
    Step();
    EXPECT_TRUE(feed.IsNull());
    EXPECT_EQ(WebCamModule::Get().feedsPlaying(), 0);
}

TEST_F(WebCamControllerTest, ScriptsDriveTheView) {
    WebCamTextureController* view = MakeView();
    LuaState lua;
    SetObject(lua, "view", view);
    // The whole script runs between two frames, so the changes of type show at once. The Lua
    // values are 1 for front and 0 for rear, and the device list starts at index 1, with a single
    // rear camera by default.
    luatest::Script(lua, R"(
        assert(WebCamTextureController.E_CamDeviceType.eFrontFacing == 1)
        view:ShowWebCamera(WebCamTextureController.E_CamDeviceType.eFrontFacing)
        assert(view.mCamDeviceType == 1)
        view:SwitchWebCamera()
        assert(view.mCamDeviceType == 0)
        assert(#WebCamTexture.devices == 1 and WebCamTexture.devices[1].isFrontFacing == false)
    )");
    // The feed needs frames to open, so isPlaying can only be asked for in a second script after
    // these steps.
    Open();
    luatest::Script(lua, "assert(view.webcamTexture.isPlaying)");
}

}  // namespace
