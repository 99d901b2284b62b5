// The screenshot and snapshot components on the CPU renderer, read back
// pixel by pixel: ScreenCapture's layer selection and placement, and
// CameraSnapshot's texture, mask, size and ownership.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/Screen.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/lua/Binder.h"
#include "native/CameraSnapshot.h"
#include "native/ScreenCapture.h"
#include "support/LuaScripts.h"
#include "support/ScreenTest.h"

using namespace engine;

namespace {

// Hands an engine object to a script as a global.
void SetObject(engine::LuaState& lua, const char* name, engine::Object* object) {
    // lua_setglobal pops the value that Push left on top, so the stack ends at the height it had
    // before the call.
    engine::lua::Push(lua.raw(), object);
    lua_setglobal(lua.raw(), name);
}

// Alpha is left out of the comparison. The tolerance of 0.02 is about five steps of an 8-bit
// channel (5/255 = 0.0196), enough for rounding and far too little to mistake one of the test
// colours for another.
bool Near(Color a, Color b) {
    return std::abs(a.r - b.r) < 0.02f && std::abs(a.g - b.g) < 0.02f && std::abs(a.b - b.b) < 0.02f;
}

// A 64x48 screen and an orthographic main camera where one unit is one
// pixel (black background): a red 16x16 sprite at the centre on layer 5
// and a green 8x8 one at the lower-left corner on layer 0. An overlay
// canvas at scale 1 covers the screen.
class CaptureFixture : public ScreenTest<64, 48> {
protected:
    // The base SetUp comes first because the objects made here need its running engine. The tests
    // rely on the numbers chosen here: they fix which screen pixel each sprite covers.
    void SetUp() override {
        ScreenTest::SetUp();
        GameObject* camGo = GameObject::Create("Main Camera");
        camGo->set_tag("MainCamera");
        camGo->transform()->set_position({0, 0, -10});
        camera = camGo->AddComponent<Camera>();
        camera->set_orthographic(true);
        // The orthographic size is half the height of the view: 24 gives 48 units over 48 pixels,
        // so the world origin falls on pixel (32, 24).
        camera->set_orthographicSize(kHeight / 2.0f);
        camera->set_clearFlags(CameraClearFlags::SolidColor);
        camera->set_backgroundColor(Color::black());
        // The two sprites sit on different layers so that a layer mask can tell them apart: bit 5
        // shows red, bit 0 shows green, which keeps the layer a new object starts with.
        MakeSprite("Red", 16, Color::red(), {0, 0, 0})->set_layer(5);
        // The centre is at (-32 + 4, -24 + 4) = (-28, -20), which is screen pixel (4, 4). The
        // sprite therefore fills pixels 0 to 7 both ways.
        MakeSprite("Green", 8, Color::green(), {-kWidth / 2.0f + 4, -kHeight / 2.0f + 4, 0});

        canvas = GameObject::CreateWithTransform<RectTransform>("Canvas")->AddComponent<Canvas>();
        canvas->set_renderMode(RenderMode::ScreenSpaceOverlay);
        Step();  // the canvas takes the screen's size
    }
    static GameObject* MakeSprite(const std::string& name, int size, Color c, Vector3 pos) {
        auto* tex = Asset::Create<Texture2D>(size, size, TextureFormat::RGBA32, false);
        tex->SetPixels(std::vector<Color>(static_cast<std::size_t>(size * size), c));
        // Point filtering keeps the colour flat up to the sprite's edge, so a pixel near the
        // border can be compared as strictly as one in the middle.
        tex->set_filterMode(FilterMode::Point);
        tex->Apply();
        GameObject* go = GameObject::Create(name);
        go->transform()->set_position(pos);
        // With the pivot in the middle and one pixel per unit, the sprite is `size` units wide and
        // centred on `pos`. The red one covers x 24 to 40 and y 16 to 32.
        go->AddComponent<SpriteRenderer>()->set_sprite(
            Sprite::Create(tex, Rect(0, 0, static_cast<float>(size), static_cast<float>(size)), {0.5f, 0.5f}, 1.0f));
        return go;
    }
    // A rectangle under `parent`, placed from the parent's bottom-left corner.
    static RectTransform* Place(Transform* parent, const std::string& name, const Rect& r) {
        // The cast holds because the object was created with a RectTransform as its transform.
        auto* rt = static_cast<RectTransform*>(GameObject::CreateWithTransform<RectTransform>(name)->transform());
        // Passing false keeps the local values instead of preserving the world position, so the
        // canvas's own placement does not leak into the numbers set below.
        rt->SetParent(parent, false);
        // With both anchors on the parent's lower-left corner, sizeDelta is the plain size and the
        // position is measured from that corner. Spread anchors would add the parent's size to it.
        rt->set_anchorMin({0, 0});
        rt->set_anchorMax({0, 0});
        rt->set_pivot({0.5f, 0.5f});
        rt->set_sizeDelta(r.size());
        // The pivot is the middle, so the position given is the rectangle's centre: Rect(8, 8, 16,
        // 16) is placed at (16, 16).
        rt->set_anchoredPosition({r.x + r.width / 2, r.y + r.height / 2});
        return rt;
    }
    // Every call adds another "Shot" object under the canvas. The scene owns it, so a test that
    // needs a single one has to destroy the previous one itself.
    ScreenCapture* Capturer(const Rect& r) {
        auto* c = Place(canvas->transform(), "Shot", r)->gameObject()->AddComponent<ScreenCapture>();
        Step();  // Start finds the canvas
        return c;
    }
    // The picture's colours at the red square's centre and the green one's.
    static std::pair<Color, Color> Probe(Texture2D* t, int ox = 0, int oy = 0) {
        // `ox` and `oy` are the screen position of the picture's lower-left pixel. They are
        // subtracted because the picture counts from its own corner; a full-screen shot leaves
        // them at 0.
        return {t->GetPixel(32 - ox, 24 - oy), t->GetPixel(4 - ox, 4 - oy)};
    }

    // The scene owns both components. After a test destroys the camera's object, this pointer must
    // not be used again.
    Camera* camera = nullptr;
    Canvas* canvas = nullptr;
};

using ScreenCaptureTest = CaptureFixture;

// The shot covers the full screen, so two probed pixels are enough to tell which layers were
// drawn: a layer left out shows the black background instead.
TEST_F(ScreenCaptureTest, TheLayerSelectionDecidesWhatIsCaptured) {
    // A positive number selects by itself, -1 takes the camera's mask, and 0 and -2 hand the
    // choice to the list. The empty list with 0 must give a black picture, not fall back on the
    // camera's layers.
    const struct {
        const char* name;
        int number;
        std::vector<int> list;
        bool red, green;
    } cases[] = {
        {"5: only layer 5", 5, {}, true, false},
        {"-1: the camera's own layers", -1, {}, true, true},
        {"0 with an empty list: no layer", 0, {}, false, false},
        {"0 with a list: the listed layers", 0, {0}, false, true},
        {"-2 with a list of both", -2, {0, 5}, true, true},
    };
    for (const auto& c : cases) {
        ScreenCapture* shot = Capturer(Rect(0, 0, 64, 48));
        shot->CullMaskNumber = c.number;
        for (int l : c.list) shot->AddCullMask(l);
        Texture2D* t = shot->Capture();
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_EQ(t->width(), 64) << c.name;
        EXPECT_EQ(t->height(), 48) << c.name;
        const auto [red, green] = Probe(t);
        EXPECT_TRUE(Near(red, c.red ? Color::red() : Color::black())) << c.name;
        EXPECT_TRUE(Near(green, c.green ? Color::green() : Color::black())) << c.name;
        // A mask of -1 has every bit set. If the first case left 1 << 5 behind, the second, which
        // uses the camera's own layers, would lose the green square.
        EXPECT_EQ(camera->cullingMask(), -1) << c.name << ": the camera's mask comes back";
        EXPECT_EQ(camera->targetTexture(), nullptr) << c.name;
        EXPECT_EQ(RenderTexture::active(), nullptr) << c.name;
        Object::Destroy(t);
        // The shot's object goes before the next case puts its own in the same place, and the step
        // lets the removal run.
        Object::Destroy(shot->gameObject());
        Step();
    }
    EXPECT_TRUE(log().Contains(LogType::Log, "开始截屏"));
}

// A mask has 32 bits, so 31 is the last layer and 32 the first number past it. Shifting a 32-bit 1
// that far is undefined in C++, so the range has to be checked before the shift.
TEST_F(ScreenCaptureTest, NumbersThatNameNoLayerCaptureNothingAndWarn) {
    for (int number : {32, 40}) {
        ScreenCapture* shot = Capturer(Rect(0, 0, 64, 48));
        shot->CullMaskNumber = number;
        // The argument is -1 so that a fall-back on it would show: the result has to be 0, not the
        // full mask.
        EXPECT_EQ(shot->SelectedMask(-1), 0) << number;
        EXPECT_TRUE(log().Contains(LogType::Warning, std::to_string(number) + " is not a layer")) << log().Dump();
    }
    // Number 0 makes the list decide. Of its entries, -3 names no layer and 5 does, which leaves
    // the single bit 1 << 5 = 32.
    ScreenCapture* shot = Capturer(Rect(0, 0, 64, 48));
    shot->CullMaskNumber = 0;
    shot->AddCullMask(-3);
    shot->AddCullMask(5);
    EXPECT_EQ(shot->SelectedMask(-1), 1 << 5) << "a bad entry is skipped, the others kept";
}

TEST_F(ScreenCaptureTest, ANestedRectangleIsReadWhereItIsOnScreen) {
    // A panel at (16, 8) holding the shot at (8, 8) inside it: the shot
    // covers screen pixels (24..40, 16..32), the red square.
    RectTransform* panel = Place(canvas->transform(), "Panel", Rect(16, 8, 32, 32));
    auto* shot = Place(panel, "Shot", Rect(8, 8, 16, 16))->gameObject()->AddComponent<ScreenCapture>();
    // This shot is built without Capturer, so the frame in which its Start finds the canvas has to
    // be run here.
    Step();
    shot->CullMaskNumber = -1;
    // The offsets of panel and shot add up: 16 + 8 = 24 across and 8 + 8 = 16 up. Using the shot's
    // own position alone would give (8, 8).
    EXPECT_EQ(shot->CanvasBlock(), Rect(24, 16, 16, 16));
    Texture2D* t = shot->Capture();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width(), 16);
    // The block matches the red square exactly, so a read shifted by a single pixel would bring in
    // a black row or column and fail.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_TRUE(Near(t->GetPixel(x, y), Color::red())) << x << "," << y;
}

TEST_F(ScreenCaptureTest, TheReadIsCutToTheScreenAndNothingOutsideIt) {
    // Half outside on the left and bottom: the visible 8x8 corner, green.
    ScreenCapture* corner = Capturer(Rect(-8, -8, 16, 16));
    // The rectangle runs from -8 to 8 both ways. Cut at the screen's edge it keeps 0 to 8, so the
    // picture shrinks to 8x8 instead of being padded.
    corner->CullMaskNumber = -1;
    Texture2D* t = corner->Capture();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width(), 8);
    EXPECT_EQ(t->height(), 8);
    EXPECT_TRUE(Near(t->GetPixel(3, 3), Color::green()));

    // From 100 to 116 nothing overlaps a 64x48 screen, so there is no picture at all, and the
    // camera must still have its full mask after the refusal.
    ScreenCapture* away = Capturer(Rect(100, 100, 16, 16));
    EXPECT_EQ(away->Capture(), nullptr);
    EXPECT_TRUE(log().Contains(LogType::Error, "lies outside the screen")) << log().Dump();
    EXPECT_EQ(camera->cullingMask(), -1);
}

TEST_F(ScreenCaptureTest, WithoutACanvasOrACameraNothingIsCaptured) {
    // The object has a RectTransform but no canvas above it, which singles out the missing canvas:
    // the main camera still exists at this point.
    auto* loose = GameObject::CreateWithTransform<RectTransform>("Loose")->AddComponent<ScreenCapture>();
    Step();
    EXPECT_EQ(loose->Capture(), nullptr);
    EXPECT_TRUE(log().Contains(LogType::Error, "is not a rectangle inside a canvas")) << log().Dump();

    ScreenCapture* shot = Capturer(Rect(0, 0, 64, 48));
    // The shot was set up while the camera existed and sits in a valid canvas, so the missing
    // camera is the one reason left for the null result.
    Object::Destroy(camera->gameObject());
    Step();
    EXPECT_EQ(shot->Capture(), nullptr);
    EXPECT_TRUE(log().Contains(LogType::Error, "no main camera")) << log().Dump();
}

TEST_F(ScreenCaptureTest, ScriptsFindItInsideTheEnginesScreenCaptureTable) {
    // In Lua the name ScreenCapture is the engine's own class table, so the component's type is
    // reached as ScreenCapture.Component. Looking it up by that type or by the string must give
    // the same object. Number -1 uses the camera's layers, so the added entry 3 does not change
    // the capture.
    ScreenCapture* shot = Capturer(Rect(0, 0, 64, 48));
    LuaState lua;
    SetObject(lua, "shotObject", shot->gameObject());
    luatest::Script(lua, R"(
        assert(ScreenCapture.CaptureScreenshotAsTexture ~= nil, "the engine's class is still there")
        local c = shotObject:GetComponent(ScreenCapture.Component)
        assert(c ~= nil)
        assert(shotObject:GetComponent("ScreenCapture") == c)
        c.CullMaskNumber = -1
        c:AddCullMask(3)
        assert(#c._cullMasks == 1)
        local t = c:Capture()
        assert(t.width == 64 and t.height == 48)
    )");
}

// ---- CameraSnapshot ------------------------------------------------------

using CameraSnapshotTest = CaptureFixture;

TEST_F(CameraSnapshotTest, ASnapRendersItsLayersIntoItsOwnTextureAndRestoresTheCamera) {
    auto* snap = camera->gameObject()->AddComponent<CameraSnapshot>();
    snap->cullingMask = 1 << 5;
    // The texture is read before any frame has run, so adding the component must already have
    // created it at the screen's size.
    RenderTexture* rt = snap->renderTexture.get();
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->width(), 64);
    EXPECT_EQ(rt->height(), 48);
    EXPECT_EQ(rt->depth(), 24);
    ASSERT_TRUE(snap->Snap());
    EXPECT_EQ(camera->cullingMask(), -1);
    EXPECT_EQ(camera->targetTexture(), nullptr);

    auto* read = Asset::Create<Texture2D>(64, 48, TextureFormat::RGBA32, false);
    {
        // ReadPixels reads from the active render target. The scope makes the snapshot's texture
        // that target, and the braces end it before the pixels are checked.
        render::ActiveTargetScope scope(rt);
        read->ReadPixels(Rect(0, 0, 64, 48), 0, 0, false);
    }
    const auto [red, green] = Probe(read);
    EXPECT_TRUE(Near(red, Color::red()));
    EXPECT_TRUE(Near(green, Color::black())) << "layer 0 is not in the snapshot's mask";
}

TEST_F(CameraSnapshotTest, TheTextureFollowsItsSizeRulesAndGoesWithTheComponent) {
    auto* snap = camera->gameObject()->AddComponent<CameraSnapshot>();
    // A Ref can still be asked whether its object was destroyed, which a raw pointer could not
    // answer.
    Ref<RenderTexture> first = snap->renderTexture;
    snap->SetRenderTextureSize(32, 16);
    EXPECT_FALSE(snap->renderTextureSizeFollowScreen);
    EXPECT_TRUE(first.IsNull()) << "the old texture is destroyed";
    EXPECT_EQ(snap->renderTexture->width(), 32);
    // The screen changes while a fixed size is in force, so the snap that follows must leave the
    // 32 pixel texture alone.
    screen_.SetResolution(80, 60, false);
    snap->Snap();
    EXPECT_EQ(snap->renderTexture->width(), 32) << "a set size stays";

    // Going back to the screen's size takes effect at once, without a snap; the later change to
    // 100x50 is picked up by the next Snap.
    snap->SetRenderTextureSizeFollowScreen();
    EXPECT_EQ(snap->renderTexture->width(), 80);
    screen_.SetResolution(100, 50, false);
    snap->Snap();
    EXPECT_EQ(snap->renderTexture->width(), 100) << "a later resize is followed";
    EXPECT_EQ(snap->renderTexture->height(), 50);

    // A size without area leaves no texture instead of keeping the 80 or 100 pixel one, and Snap
    // reports failure until a valid size is set.
    snap->SetRenderTextureSize(0, 10);
    EXPECT_EQ(snap->renderTexture.get(), nullptr);
    EXPECT_TRUE(log().Contains(LogType::Error, "no render texture of 0 x 10")) << log().Dump();
    EXPECT_FALSE(snap->Snap());

    // A valid size brings the texture back, which gives the last check something to see destroyed.
    snap->SetRenderTextureSize(8, 8);
    Ref<RenderTexture> last = snap->renderTexture;
    Object::Destroy(snap);
    Step();
    EXPECT_TRUE(last.IsNull()) << "destroyed with the component";
}

TEST_F(CameraSnapshotTest, WithoutACameraItWarnsAndNeverRenders) {
    auto* snap = GameObject::Create("NoCamera")->AddComponent<CameraSnapshot>();
    // No frame has run yet, so the warning has to come from adding the component itself.
    EXPECT_TRUE(log().Contains(LogType::Warning, "This GameObject doesn't have Camera component!")) << log().Dump();
    EXPECT_FALSE(snap->Snap());
    EXPECT_EQ(snap->camera(), nullptr);
}

}  // namespace
