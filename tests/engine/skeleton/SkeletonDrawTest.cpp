// Skeletons as they are drawn: the world renderer in a headless screenshot
// against a reference picture, the canvas graphic's pixels, and scripts
// driving the components.
#include <gtest/gtest.h>

#include <string>

#include "engine/app/Screen.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/lua/Binder.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ScreenTarget.h"
#include "engine/skeleton/SkeletonGraphic.h"
#include "engine/skeleton/SkeletonRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "support/LuaScripts.h"
#include "support/ReferenceImage.h"
#include "support/ScreenTest.h"
#include "tests/engine/skeleton/SkeletonTestSupport.h"

namespace {

using namespace engine;

class SkeletonScreenTest : public ScreenTest<128, 128> {
protected:
    // Looks down +z from z = -10; one unit is one pixel, origin at the centre.
    void MakeCamera(Color background) {
        GameObject* go = GameObject::Create("Camera");
        go->transform()->set_position({0, 0, -10});
        auto* cam = go->AddComponent<Camera>();
        cam->set_orthographic(true);
        cam->set_orthographicSize(kHeight / 2.0f);
        cam->set_clearFlags(CameraClearFlags::SolidColor);
        cam->set_backgroundColor(background);
    }
    // A sample skeleton at `x` holding `animation` at `time`.
    SkeletonAnimation* Pose(float x, const char* skin, const char* animation, float time, bool flip) {
        auto* go = GameObject::Create(std::string("Skeleton ") + skin);
        go->transform()->set_position({x, 0, 0});
        auto* a = go->AddComponent<SkeletonAnimation>();
        a->set_skeletonDataAsset(skeletontest::SampleAsset());
        a->initialSkinName = skin;
        a->initialFlipX = flip;
        a->Initialize(true);
        auto entry = a->state->SetAnimation(0, animation, false);
        entry->TrackTime = time;
        a->timeScale = 0;
        return a;
    }
    static Color32 Pixel(int x, int y) { return render::ScreenTarget().GetPixel(x, y); }
};

TEST_F(SkeletonScreenTest, SampleSkeletonsMatchTheReferencePicture) {
    MakeCamera(Color(0.1f, 0.1f, 0.15f, 1));
    // Blue skin waving (arm raised and drawn behind the body, hat fading),
    // red skin mirrored in the middle of its idle bob.
    SkeletonAnimation* blue = Pose(-30, "blue", "wave", 0.25f, false);
    SkeletonAnimation* red = Pose(34, "red", "idle", 0.5f, true);
    red->GetComponent<MeshRenderer>()->set_sortingOrder(1);
    Step();
    ASSERT_TRUE(blue->valid() && red->valid()) << log().Dump();
    testsupport::ExpectMatchesReference(testsupport::CaptureScreen(kWidth, kHeight),
                                        skeletontest::FixtureDir() / "sample_screen.png");
    // The body's centre shows the body's fill (screen y up from the bottom:
    // the body spans y -50..-2 around the centre row 64).
    const Color32 c = Pixel(64 - 30, 64 - 26);
    EXPECT_EQ(c.r, 80);
    EXPECT_EQ(c.g, 160);
}

class SkeletonGraphicTest : public ScreenTest<160, 120> {
protected:
    static Color32 Pixel(int x, int y) { return render::ScreenTarget().GetPixel(x, y); }
};

TEST_F(SkeletonGraphicTest, GraphicDrawsOnTheCanvasWithItsTexture) {
    SkeletonGraphic* g = skeletontest::SampleOnCanvas("red", "idle");
    auto* rt = static_cast<RectTransform*>(g->transform());
    ASSERT_TRUE(g->IsValid()) << log().Dump();
    ASSERT_TRUE(g->AnimationState()->GetCurrent(0));
    EXPECT_EQ(g->mainTexture()->name(), "sample");
    g->freeze = true;
    Step();
    // Body fill at its centre; the picture's top-left marker at its top-left.
    EXPECT_EQ(Pixel(80, 34).g, 160);
    EXPECT_EQ(Pixel(68, 53).r, 250);
    EXPECT_EQ(Pixel(92, 14).r, 80);

    // An override texture replaces the page.
    auto* white = skeletontest::SampleTexture();
    std::vector<Color> px(64 * 64, Color(1, 0, 1, 1));
    white->SetPixels(px);
    white->Apply();
    g->set_OverrideTexture(white);
    Step();
    EXPECT_EQ(Pixel(80, 34).r, 255);
    EXPECT_EQ(Pixel(80, 34).g, 0);

    // Disabled, it is not drawn.
    g->set_enabled(false);
    Step();
    EXPECT_NE(Pixel(80, 34).r, 255);

    // Native size: the data's size in canvas units.
    g->SetNativeSize();
    EXPECT_NEAR(rt->sizeDelta().x, 80, 1e-3);
    EXPECT_NEAR(rt->sizeDelta().y, 130, 1e-3);
}

class SkeletonLuaTest : public RuntimeLuaTest {};

TEST_F(SkeletonLuaTest, ScriptsDriveTheStateTracksAndEvents) {
    lua::Push(lua->raw(), static_cast<Object*>(skeletontest::SampleAsset()));
    lua_setglobal(lua->raw(), "data");
    Script(R"lua(
        anim = SkeletonAnimation.NewSkeletonAnimationGameObject(data)
        assert(anim.valid)
        local sk = anim.Skeleton
        assert(sk:SetSkin("blue"))
        assert(sk:FindSlot("head").Attachment.name == "head")
        assert(sk:FindSlot("head").Attachment.region.name == "head_blue")
        assert(not sk:SetSkin("green"))
        local head = sk:FindBone("head")
        assert(math.abs(head.WorldY - (-2)) < 1e-4, head.WorldY)
        assert(math.abs(head.WorldRotationX - 90) < 1e-3)

        completes, events, ends = 0, {}, 0
        local entry = anim.AnimationState:SetAnimation(0, "wave", false)
        assert(entry.Animation.Name == "wave" and math.abs(entry.Animation.Duration - 0.5) < 1e-6)
        entry.Complete:Add(function(e) completes = completes + 1 end)
        entry.End:Add(function(e) ends = ends + 1 end)
        anim.AnimationState.Event:Add(function(e, ev) events[#events + 1] = ev.Data.name .. ":" .. ev.String end)
        assert(anim.AnimationState:GetCurrent(0) == entry)
        assert(anim.AnimationState:SetAnimation(0, "nope", true) == nil)
    )lua");
    Step(40);  // 0.67 s
    Script(R"lua(
        assert(completes == 1, completes)
        assert(#events == 1 and events[1] == "step:wave", #events)
        local entry = anim.AnimationState:GetCurrent(0)
        assert(entry:IsComplete())
        anim.AnimationState:ClearTrack(0)
        assert(ends == 1)
        assert(anim.AnimationState:GetCurrent(0) == nil)
        -- Queued with a delay, and the skeleton's own time scale.
        local q = anim.AnimationState:AddAnimation(0, "idle", true, 0.5)
        assert(q.Delay == 0.5 and q.Loop)
        anim.timeScale = 2
        anim.AnimationName = "wave"
        assert(anim.AnimationName == "wave")
    )lua");
    EXPECT_TRUE(log().Contains("nope")) << log().Dump();
}

}  // namespace
