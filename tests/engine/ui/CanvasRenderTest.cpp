// What canvases draw, read back from the screen target of one headless frame:
// placement, tint, sorting between canvases and against a camera's picture,
// camera and world modes, group alpha and cross-fades; and how little work a
// frame with no change costs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderModule.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/time/Time.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask2D.h"
#include "tests/engine/ui/CanvasTestSupport.h"

using namespace engine;
using namespace engine::canvastest;

namespace {

const Color32 kBlack(0, 0, 0, 255), kRed(255, 0, 0, 255), kGreen(0, 255, 0, 255), kBlue(0, 0, 255, 255);

// The tests share one pattern: build a scene through the fixture, call Step() so that a frame lays
// it out and draws it, then read pixels or counters. A setter's effect on the picture is therefore
// checked only after another Step(). Coordinates count from the bottom-left corner of a 160 by 120
// screen.
class CanvasRenderTest : public CanvasFixture {
protected:
    void ExpectPixel(int x, int y, Color32 want, const std::string& what) {
        // The pixel is read once and compared through Near, so a rounding difference in blending
        // does not fail the test; the message names the point and both colours.
        const Color32 got = Pixel(x, y);
        EXPECT_TRUE(Near(got, want)) << what << " at (" << x << ", " << y << "): " << Str(got) << ", want "
                                     << Str(want);
    }

    // A size of 4 gives 16 equal texels, so neither the filter mode nor the exact UV changes what
    // a probe reads.
    static Texture2D* SolidTexture(Color c, int size = 4) {
        auto* tex = Asset::Create<Texture2D>(size, size, TextureFormat::RGBA32, false);
        tex->SetPixels(std::vector<Color>(static_cast<std::size_t>(size * size), c));
        tex->Apply();
        return tex;
    }

    // An orthographic camera at z -10 showing 10 world units across the
    // screen's height, centred on the origin.
    static Camera* MakeCamera(const std::string& name = "Camera") {
        // The half height of 5 spreads 10 units over 120 rows, which makes 12 pixels per unit with
        // the origin at pixel (80, 60). The probes in the camera tests depend on these numbers,
        // and on the black background where nothing is drawn.
        GameObject* go = GameObject::Create(name);
        go->transform()->set_position({0, 0, -10});
        auto* cam = go->AddComponent<Camera>();
        cam->set_orthographic(true);
        cam->set_orthographicSize(5);
        cam->set_clearFlags(CameraClearFlags::SolidColor);
        cam->set_backgroundColor(Color::black());
        return cam;
    }
};

// A rect is half open in pixels: x 10 with width 30 fills columns 10 to 39, and y 20 with height
// 40 fills rows 20 to 59. The probes sit on both sides of each edge, so an error of one pixel
// shows.
TEST_F(CanvasRenderTest, AnOverlayImageCoversItsRectInItsColour) {
    Canvas* canvas = MakeCanvas();
    MakeGraphic(canvas, "Red", Rect(10, 20, 30, 40), Color::red());
    Step();
    ExpectPixel(10, 20, kRed, "bottom-left pixel");
    ExpectPixel(39, 59, kRed, "top-right pixel");
    ExpectPixel(9, 30, kBlack, "left of it");
    ExpectPixel(40, 30, kBlack, "right of it");
    ExpectPixel(20, 19, kBlack, "below it");
    ExpectPixel(20, 60, kBlack, "above it");
}

TEST_F(CanvasRenderTest, ImagesShowTheirSpritesTextureRectAndRawImagesTheirUvRect) {
    // Left half red, right half blue.
    auto* tex = Asset::Create<Texture2D>(4, 2, TextureFormat::RGBA32, false);
    // Two rows of four texels, each red, red, blue, blue. As the rows are equal, the result does
    // not depend on which one comes first.
    tex->SetPixels(std::vector<Color>{Color::red(), Color::red(), Color::blue(), Color::blue(), Color::red(),
                                      Color::red(), Color::blue(), Color::blue()});
    // Point sampling keeps the halves apart. Pixel 5 of the sprite falls at texel 2.275, inside
    // the blue half, but bilinear filtering would mix in some of the red texel beside it.
    tex->set_filterMode(FilterMode::Point);
    tex->Apply();
    Canvas* canvas = MakeCanvas();
    auto* image = MakeGraphic(canvas, "Image", Rect(0, 0, 40, 40));
    image->set_sprite(Sprite::Create(tex, Rect(2, 0, 2, 2), {0.5f, 0.5f}));
    auto* raw = MakeGraphic<RawImage>(canvas, "Raw", Rect(50, 0, 40, 40));
    raw->set_texture(tex);
    raw->set_uvRect(Rect(0, 0, 0.5f, 1));
    // Cyan has no red, so red (1, 0, 0) becomes black while blue (0, 0, 1) passes unchanged.
    auto* tinted = MakeGraphic<RawImage>(canvas, "Tinted", Rect(100, 0, 40, 40), Color(0, 1, 1, 1));
    tinted->set_texture(tex);
    Step();
    ExpectPixel(5, 20, kBlue, "sprite rect: the blue half only");
    ExpectPixel(35, 20, kBlue, "sprite rect: the blue half only");
    ExpectPixel(55, 20, kRed, "uvRect: the red half only");
    ExpectPixel(85, 20, kRed, "uvRect: the red half only");
    ExpectPixel(105, 20, kBlack, "the colour tints the texture: red times cyan");
    ExpectPixel(135, 20, kBlue, "the colour tints the texture: blue times cyan");
}

TEST_F(CanvasRenderTest, AnOverlayDrawsOverTheCamerasPicture) {
    MakeCamera();
    GameObject* back = GameObject::Create("Backdrop");
    auto* sr = back->AddComponent<SpriteRenderer>();
    // Four texels at 0.1 per unit make a sprite 40 units wide, well beyond the 10 units of the
    // view's height, so green fills the screen wherever the canvas leaves it free.
    sr->set_sprite(Sprite::Create(SolidTexture(Color::green()), Rect(0, 0, 4, 4), {0.5f, 0.5f}, 0.1f));
    Canvas* canvas = MakeCanvas();
    MakeGraphic(canvas, "Red", Rect(0, 0, 20, 20), Color::red());
    Step();
    ExpectPixel(5, 5, kRed, "the canvas");
    ExpectPixel(80, 60, kGreen, "the camera's sprite around it");
}

TEST_F(CanvasRenderTest, OverlayCanvasesDrawInSortingOrder) {
    // Each row gives the sorting orders of two canvases that cover the same 50 by 50 pixels, and
    // the colour that must win there. The last two flags matter only for a blue canvas nested
    // under another one.
    struct Case {
        const char* what;
        int redOrder, blueOrder;
        bool nestBlue, overrideSorting;
        Color32 expected;
    };
    const std::vector<Case> cases = {
        {"higher order on top", 1, 0, false, false, kRed},
        {"higher order on top, the other way", 0, 1, false, false, kBlue},
        {"equal orders: the one enabled last on top", 0, 0, false, false, kBlue},
        {"a nested canvas draws in its parent's order", 2, 5, true, false, kRed},
        {"a nested canvas with overrideSorting sorts by its own order", 2, 5, true, true, kBlue},
        {"... and below when its own order is lower", 2, 1, true, true, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row builds its own scene after the restart and fetches new pointers, so no canvas
        // of an earlier row takes part in the sorting.
        Restart();
        Canvas* red = MakeCanvas("RedCanvas", c.redOrder);
        MakeGraphic(red, "Red", Rect(0, 0, 50, 50), Color::red());
        Canvas* blue = nullptr;
        if (c.nestBlue) {
            // Under a third root canvas of order 0 drawn below the red one.
            Canvas* holder = MakeCanvas("Holder", 0);
            // The nested rect fills the screen, so its local coordinates equal screen pixels and
            // Blue lands exactly over Red. Without overrideSorting its order of 5 is ignored: it
            // draws with Holder at 0, below red at 2.
            blue = MakeRect(holder, "Nested", Rect(0, 0, 160, 120))->gameObject()->AddComponent<Canvas>();
            blue->set_overrideSorting(c.overrideSorting);
        } else {
            blue = MakeCanvas("BlueCanvas");
        }
        // Set after creation for both branches, so in the equal-order row blue wins by being
        // enabled second and not by its number.
        blue->set_sortingOrder(c.blueOrder);
        MakeGraphic(blue, "Blue", Rect(0, 0, 50, 50), Color::blue());
        Step();
        ExpectPixel(25, 25, c.expected, "the overlap");
    }
}

TEST_F(CanvasRenderTest, ACameraCanvasFillsItsCamerasViewAndSortsWithItsRenderers) {
    for (const bool perspective : {false, true}) {
        SCOPED_TRACE(perspective ? "perspective" : "orthographic");
        Restart();
        Camera* cam = MakeCamera();
        // Only the projection differs between the two rounds. The half height set by MakeCamera
        // has no part in the perspective one, so the canvas must fit itself to the view at its
        // plane.
        cam->set_orthographic(!perspective);
        Canvas* canvas = MakeCanvas();
        canvas->set_renderMode(RenderMode::ScreenSpaceCamera);
        canvas->set_worldCamera(cam);
        // The camera stands at z -10, so a distance of 5 puts the plane at z -5, between the
        // camera and the sprite at z 0.
        canvas->set_planeDistance(5);
        // A red image over the left half of the view, by anchors.
        RectTransform* half = MakeRect(canvas, "Half", Rect(0, 0, 0, 0));
        // The rect has no size of its own, so its width comes from the anchors alone: half of 160
        // is 80, which ends the red at column 79.
        half->set_anchorMax({0.5f, 1});
        half->gameObject()->AddComponent<Image>()->set_color(Color::red());
        // A sprite at z 0, behind the canvas plane (z -5), over the middle.
        auto* sr = GameObject::Create("Sprite")->AddComponent<SpriteRenderer>();
        // Four texels at 2 per unit make 2 units, or 24 pixels under the orthographic camera:
        // columns 68 to 91. Pixels 78 and 82 lie on the sprite on either side of the canvas
        // image's edge, so one shows the depth order and the other the sprite itself.
        sr->set_sprite(Sprite::Create(SolidTexture(Color::green()), Rect(0, 0, 4, 4), {0.5f, 0.5f}, 2.0f));
        Step();
        const auto* rt = static_cast<RectTransform*>(canvas->transform());
        EXPECT_NEAR(rt->position().z, -5, 1e-3f) << "on the camera's plane";
        // The rect keeps its width in screen pixels even though it now lies in the world.
        EXPECT_NEAR(rt->rect().width, kWidth, 1e-3f);
        ExpectPixel(2, 2, kRed, "the canvas's left half");
        ExpectPixel(78, 60, kRed, "nearer than the sprite");
        ExpectPixel(82, 60, kGreen, "the sprite, right of the image");
        ExpectPixel(150, 110, kBlack, "the rest of the view");
        EXPECT_EQ(canvas->renderOrder(), -1) << "not an overlay";
    }
}

TEST_F(CanvasRenderTest, ACameraCanvasWithoutACameraDrawsAsOverlay) {
    // This camera is left unassigned on purpose: its presence in the scene must not make the
    // canvas use it. The canvas falls back to overlay placement and takes overlay order 0 instead
    // of -1.
    MakeCamera();
    Canvas* canvas = MakeCanvas();
    canvas->set_renderMode(RenderMode::ScreenSpaceCamera);
    MakeGraphic(canvas, "Red", Rect(0, 0, 20, 20), Color::red());
    Step();
    ExpectPixel(5, 5, kRed, "placed in pixels");
    EXPECT_EQ(canvas->renderOrder(), 0);
}

TEST_F(CanvasRenderTest, AWorldCanvasDrawsWhereItsRectIsAndOnlyOnLayersTheCameraSees) {
    Camera* cam = MakeCamera();
    Canvas* canvas = MakeCanvas();
    canvas->set_renderMode(RenderMode::WorldSpace);
    auto* rt = static_cast<RectTransform*>(canvas->transform());
    rt->set_sizeDelta({200, 100});
    rt->set_localScale({0.01f, 0.01f, 0.01f});  // 2 x 1 world units round the origin
    // The image sits on the canvas's own object, so it fills the canvas rect and shows directly
    // where that rect lands in the world.
    auto* image = canvas->gameObject()->AddComponent<Image>();
    image->set_color(Color::blue());
    Step();
    // 12 pixels per world unit: x 68..92, y 54..66.
    ExpectPixel(70, 60, kBlue, "inside");
    ExpectPixel(95, 60, kBlack, "outside");
    // Clearing bit 0 hides the canvas from the camera while its rect and colour stay the same, so
    // only the layer test can turn the pixel black.
    cam->set_cullingMask(~1);  // not the Default layer
    Step();
    ExpectPixel(70, 60, kBlack, "culled by layer");
}

TEST_F(CanvasRenderTest, GroupAlphaMultipliesDownTheHierarchy) {
    // White images over black: the grey is the alpha each one ends with.
    Canvas* canvas = MakeCanvas();
    // The group holders fill the screen, so each image's rect can be read as screen pixels and the
    // images stay apart, with no blending between them.
    RectTransform* outer = MakeRect(canvas, "Outer", Rect(0, 0, 160, 120));
    outer->gameObject()->AddComponent<CanvasGroup>()->set_alpha(0.5f);
    MakeGraphic(outer, "Half", Rect(0, 0, 10, 10));
    RectTransform* inner = MakeRect(outer, "Inner", Rect(0, 0, 160, 120));
    inner->gameObject()->AddComponent<CanvasGroup>()->set_alpha(0.5f);
    MakeGraphic(inner, "Quarter", Rect(20, 0, 10, 10));
    RectTransform* fresh = MakeRect(inner, "Fresh", Rect(0, 0, 160, 120));
    // Without ignoreParentGroups this branch would end at 0.5 * 0.5 * 0.8 = 0.2. Starting afresh
    // gives 0.8, or 204 of 255, and the tinted image's own 0.5 brings it to 0.4, or 102.
    auto* ignoring = fresh->gameObject()->AddComponent<CanvasGroup>();
    ignoring->set_alpha(0.8f);
    ignoring->set_ignoreParentGroups(true);
    MakeGraphic(fresh, "OwnAlpha", Rect(40, 0, 10, 10));
    MakeGraphic(fresh, "Tinted", Rect(60, 0, 10, 10), Color(1, 1, 1, 0.5f));
    Step();
    ExpectPixel(5, 5, Color32(128, 128, 128, 255), "one group of 0.5");
    ExpectPixel(25, 5, Color32(64, 64, 64, 255), "nested groups multiply");
    ExpectPixel(45, 5, Color32(204, 204, 204, 255), "ignoreParentGroups starts afresh");
    ExpectPixel(65, 5, Color32(102, 102, 102, 255), "and multiplies the colour's alpha");
    // The inherited alpha includes the group on the object asked about: 0.5 from Outer times 0.5
    // from Inner is 0.25.
    EXPECT_NEAR(CanvasGroup::GetInheritedAlpha(inner), 0.25f, 1e-6f);
    EXPECT_NEAR(CanvasGroup::GetInheritedAlpha(fresh), 0.8f, 1e-6f);

    // With Outer's factor gone, the first image returns to full white and the second keeps only
    // Inner's 0.5. The change must reach graphics two levels down.
    outer->gameObject()->GetComponent<CanvasGroup>()->set_enabled(false);
    Step();
    ExpectPixel(5, 5, Color32(255, 255, 255, 255), "a disabled group has no say");
    ExpectPixel(25, 5, Color32(128, 128, 128, 255), "a disabled group has no say");
}

TEST_F(CanvasRenderTest, CrossFadesStepWithTheFrameClock) {
    Canvas* canvas = MakeCanvas();
    auto* image = MakeGraphic(canvas, "Fader", Rect(0, 0, 10, 10));
    // Durations are given in frames of the test's fixed step, so a fade's progress can be counted
    // in calls to Step.
    const float dt = static_cast<float>(TestRuntime::kFrameDelta);
    Step();
    image->CrossFadeAlpha(0.0f, 10 * dt, false);
    Step(5);
    EXPECT_NEAR(image->canvasRendererColor().a, 0.5f, 1e-3f);
    ExpectPixel(5, 5, Color32(128, 128, 128, 255), "half way");
    // Five and six frames make eleven, one more than the fade lasts, so a small rounding error in
    // the summed time cannot leave it just short of its end. The value must then be exactly 0.
    Step(6);
    EXPECT_FLOAT_EQ(image->canvasRendererColor().a, 0.0f);
    ExpectPixel(5, 5, kBlack, "faded out");

    // Colour only, keeping alpha; scaled time stops with timeScale 0 unless
    // the fade ignores it.
    image->set_canvasRendererColor(Color::white());
    Time::set_timeScale(0);
    // The first flag chooses unscaled time and the second whether alpha fades too. Four frames
    // would complete this fade if time ran, so the unchanged white shows that a scaled delta of
    // zero holds it.
    image->CrossFadeColor(Color(1, 0, 0, 0), 4 * dt, false, false);
    Step(4);
    EXPECT_EQ(image->canvasRendererColor(), Color::white()) << "no scaled time passed";
    // The target's alpha is 0 but the last flag is false, so the result is (1, 0, 0, 1). One frame
    // beyond the duration is stepped here as well.
    image->CrossFadeColor(Color(1, 0, 0, 0), 4 * dt, true, false);
    Step(5);
    EXPECT_EQ(image->canvasRendererColor(), Color(1, 0, 0, 1));
    ExpectPixel(5, 5, kRed, "red, alpha kept");
    // The time scale is global, so it goes back to 1 before the later fades, which use scaled
    // time.
    Time::set_timeScale(1);

    image->CrossFadeColor(Color::blue(), 0, false, true);
    EXPECT_EQ(image->canvasRendererColor(), Color::blue()) << "no duration: at once";
    // The object is disabled before any frame runs, so alpha is still exactly 1. Twenty frames are
    // twice the fade's length: had it gone on in the background, alpha would be 0 by now.
    image->CrossFadeAlpha(0.0f, 10 * dt, false);
    image->gameObject()->SetActive(false);
    Step(20);
    EXPECT_EQ(image->canvasRendererColor().a, 1.0f) << "disabling stops the fade";
}

TEST_F(CanvasRenderTest, PixelPerfectSnapsToWholePixels) {
    // A red-to-blue gradient (two texels, filtered) shows any shift of its
    // vertices: the snapped copy at x 10.4 must match the one drawn at 10.
    // Camera canvases snap to the window's pixels, not to world units.
    for (const RenderMode mode : {RenderMode::ScreenSpaceOverlay, RenderMode::ScreenSpaceCamera}) {
        SCOPED_TRACE(mode == RenderMode::ScreenSpaceOverlay ? "overlay" : "camera canvas");
        Restart();
        Camera* cam = mode == RenderMode::ScreenSpaceCamera ? MakeCamera() : nullptr;
        // Both canvases get the same mode, camera and distance, so pixelPerfect is the only
        // setting in which they later differ. In overlay mode the camera is null.
        const auto make = [&](const char* name) {
            Canvas* c = MakeCanvas(name);
            c->set_renderMode(mode);
            c->set_worldCamera(cam);
            c->set_planeDistance(5);
            return c;
        };
        auto* tex = Asset::Create<Texture2D>(2, 1, TextureFormat::RGBA32, false);
        tex->SetPixels(std::vector<Color>{Color::red(), Color::blue()});
        tex->set_filterMode(FilterMode::Bilinear);
        tex->Apply();
        Canvas* reference = make("Reference");
        MakeGraphic<RawImage>(reference, "AtTen", Rect(10, 0, 10, 10))->set_texture(tex);
        Canvas* snapped = make("Snapped");
        // The 0.4 shift does not change which pixels are covered: the centres 10.5 to 19.5 lie
        // inside both rects. Only the gradient moves, by 0.04 of its width, which changes the mix
        // in the middle by about 8 per cent.
        MakeGraphic<RawImage>(snapped, "AtTenPointFour", Rect(10.4f, 20, 10, 10))->set_texture(tex);
        // Rows 5 and 25 lie at the same height within their images, which start at y 0 and 20.
        // Columns 8 to 23 take in a margin on both sides, so a snap to a wrong pixel or a changed
        // width would count too.
        auto rowsDiffer = [&] {
            int differ = 0;
            for (int x = 8; x < 24; ++x)
                if (!Near(Pixel(x, 5), Pixel(x, 25), 1)) ++differ;
            return differ;
        };
        Step();
        // This check comes first to prove that the comparison can see the shift; otherwise the
        // zero below would mean nothing.
        EXPECT_GT(rowsDiffer(), 0) << "unsnapped, the 0.4 pixel shift shows";
        // Switched on after a frame has been drawn, so the canvas must also redo geometry it has
        // already built.
        snapped->set_pixelPerfect(true);
        Step();
        EXPECT_EQ(rowsDiffer(), 0) << "snapped to x 10";
    }
}

TEST_F(CanvasRenderTest, RectMasksClipTheGraphicsBelowThemAndTheirHits) {
    Canvas* canvas = MakeCanvas();
    // The mask covers 10 to 60 on both axes. Inner's mask covers 30 to 130, so what lies below
    // both is clipped to their overlap, 30 to 60: (45, 45) is in it, (65, 45) is inside Inner's
    // alone.
    RectTransform* outer = MakeRect(canvas, "Outer", Rect(10, 10, 50, 50));
    auto* outerMask = outer->gameObject()->AddComponent<RectMask2D>();
    Image* big = MakeGraphic(outer, "Big", Rect(-10, -10, 100, 100), Color::red());  // 0..90 on screen
    RectTransform* inner = MakeRect(outer, "Inner", Rect(20, 20, 100, 100));        // 30..130
    inner->gameObject()->AddComponent<RectMask2D>();
    Image* nested = MakeGraphic(inner, "Nested", Rect(0, 0, 100, 100), Color::blue());
    MakeGraphic(canvas, "Free", Rect(100, 0, 20, 20), Color::green());
    Step();
    ExpectPixel(5, 5, kBlack, "outside the mask");
    ExpectPixel(15, 15, kRed, "inside the mask");
    ExpectPixel(59, 20, kRed, "the mask's last column");
    ExpectPixel(60, 20, kBlack, "right of the mask");
    ExpectPixel(45, 45, kBlue, "inside both masks");
    ExpectPixel(65, 45, kBlack, "nested masks clip to both");
    ExpectPixel(105, 5, kGreen, "graphics outside the masks are left alone");
    // Hits follow the same clip as the drawing. Big's own rect contains (5, 5), so only the mask
    // can reject that point.
    EXPECT_TRUE(big->Raycast({15, 15}, nullptr));
    EXPECT_FALSE(big->Raycast({5, 5}, nullptr)) << "a point outside the mask hits nothing masked";
    EXPECT_TRUE(nested->Raycast({45, 45}, nullptr));
    EXPECT_FALSE(nested->Raycast({65, 45}, nullptr)) << "inside the inner mask, outside the outer";

    // Children move along: Big now spans -10 to 80 and Inner starts at 20. Pixel (5, 5), clipped
    // before, is now inside both Big and the mask.
    outer->set_anchoredPosition({0, 0});  // the mask moves: 0..50
    Step();
    ExpectPixel(5, 5, kRed, "the clip follows the mask");
    // The point (70, 10) lies past the mask's edge at 50 but within Big, and below Inner's start
    // at y 20, so blue cannot cover it.
    outerMask->set_enabled(false);
    Step();
    ExpectPixel(70, 10, kRed, "a disabled mask clips nothing");
    EXPECT_TRUE(big->Raycast({70, 10}, nullptr));
}

// ---- work per frame ---------------------------------------------------------------

TEST_F(CanvasRenderTest, AFrameWithoutChangesRebuildsNothingAndEachChangeOnlyItsShare) {
    Canvas* canvas = MakeCanvas();
    RectTransform* panel = MakeRect(canvas, "Panel", Rect(0, 0, 100, 100));
    auto* group = panel->gameObject()->AddComponent<CanvasGroup>();
    Image* a = MakeGraphic(panel, "A", Rect(0, 0, 10, 10));
    Image* b = MakeGraphic(panel, "B", Rect(20, 0, 10, 10));
    MakeGraphic(canvas, "Outside", Rect(40, 0, 10, 10));
    Step();
    // The first frame has to build all three meshes but only one batch, as the images share a
    // texture and a material. This also clears the pending work, so the cases below start from a
    // settled canvas.
    const CanvasModule::Stats first = Stats();
    EXPECT_EQ(first.meshRebuilds, 3u);
    EXPECT_EQ(first.batchBuilds, 1u);
    EXPECT_EQ(canvas->batchCount(), 1) << "one material, one texture: one draw";

    // The four numbers are the growth of each counter over one frame, not totals, so a row does
    // not depend on how much work came before it.
    struct Case {
        const char* what;
        std::function<void()> change;
        std::uint64_t rebuilds, retransforms, recolours, batches;
    };
    // The rows share one scene and must keep their order: setting the same colour again is free
    // only because the row before set it. The parent's move and the group's alpha each count 2,
    // for A and B but not Outside. The last row shows that no change leaves work pending.
    const std::vector<Case> cases = {
        {"nothing changed", [] {}, 0, 0, 0, 0},
        {"a colour: that mesh", [&] { a->set_color(Color::red()); }, 1, 0, 0, 1},
        {"the same colour again", [&] { a->set_color(Color::red()); }, 0, 0, 0, 0},
        {"a size: that mesh", [&] { b->rectTransform()->set_sizeDelta({12, 10}); }, 1, 0, 0, 1},
        {"a move of one: re-transformed", [&] { a->rectTransform()->set_anchoredPosition({2, 0}); }, 0, 1, 0, 1},
        {"a move of the parent: both below", [&] { panel->set_anchoredPosition({1, 1}); }, 0, 2, 0, 1},
        {"a group's alpha: re-tinted", [&] { group->set_alpha(0.5f); }, 0, 0, 2, 1},
        {"a cross-fade tint", [&] { b->set_canvasRendererColor(Color(1, 1, 1, 0.5f)); }, 0, 0, 1, 1},
        {"a sibling moved in the order", [&] { a->transform()->SetAsLastSibling(); }, 0, 0, 0, 1},
        {"nothing changed after all that", [] {}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        // The counters are read after the change and before the frame, so the differences measure
        // what the frame itself does in answer to it.
        const CanvasModule::Stats before = Stats();
        Step();
        const CanvasModule::Stats after = Stats();
        EXPECT_EQ(after.meshRebuilds - before.meshRebuilds, c.rebuilds);
        EXPECT_EQ(after.retransforms - before.retransforms, c.retransforms);
        EXPECT_EQ(after.recolours - before.recolours, c.recolours);
        EXPECT_EQ(after.batchBuilds - before.batchBuilds, c.batches);
        EXPECT_EQ(after.draws - before.draws, 1u) << "drawn every frame";
    }
}

// Only neighbours in the draw order can share a batch here: A, then Raw with its green texture,
// then B and C together make three. Merging A with B would put one of them on the wrong side of
// Raw, which overlaps both.
TEST_F(CanvasRenderTest, BatchesBreakWhereTheTextureOrMaterialChangesAndDepthIsTheDrawOrder) {
    Canvas* canvas = MakeCanvas();
    Image* a = MakeGraphic(canvas, "A", Rect(0, 0, 10, 10), Color::red());
    auto* raw = MakeGraphic<RawImage>(canvas, "Raw", Rect(5, 0, 10, 10));
    raw->set_texture(SolidTexture(Color::green()));
    Image* b = MakeGraphic(canvas, "B", Rect(10, 0, 10, 10), Color::blue());
    Image* c = MakeGraphic(canvas, "C", Rect(30, 0, 10, 10), Color::blue());
    Step();
    EXPECT_EQ(canvas->batchCount(), 3) << "white, green, white again";
    EXPECT_EQ(std::vector<int>({a->depth(), raw->depth(), b->depth(), c->depth()}), std::vector<int>({0, 1, 2, 3}));
    ExpectPixel(7, 5, kGreen, "the raw image over A");
    ExpectPixel(12, 5, kBlue, "B over the raw image");
    EXPECT_EQ(canvas->graphics(), std::vector<Graphic*>({a, raw, b, c}));

    // With Raw gone the depths close up, so B moves from 2 to 1 and the three images in a row
    // share one draw.
    raw->gameObject()->SetActive(false);
    Step();
    EXPECT_EQ(canvas->batchCount(), 1) << "the rest merge";
    EXPECT_EQ(raw->depth(), -1) << "not drawn";
    EXPECT_EQ(b->depth(), 1);
    EXPECT_EQ(canvas->graphics(), std::vector<Graphic*>({a, b, c}));

    // B now stands between A and C with another material, so the count returns to three even
    // though the textures are equal. Blue (0, 0, 1) times green (0, 1, 0) leaves black.
    auto* own = Asset::Create<Material>(Ref<Shader>(Shader::Find("UI/Default")), "Tinted");
    own->SetColor("_Color", Color::green());
    b->set_material(own);
    Step();
    EXPECT_EQ(canvas->batchCount(), 3) << "a material of its own breaks the batch";
    ExpectPixel(15, 5, kBlack, "blue times the material's green");
    ExpectPixel(35, 5, kBlue, "C keeps the default material");
    // The material is edited in place with no call on B, so the next frame must pick up the new
    // colour without being told by the graphic.
    own->SetColor("_Color", Color::white());
    Step();
    ExpectPixel(15, 5, kBlue, "a change to the material shows at once");
}

TEST_F(CanvasRenderTest, TheOverlayPassGoesWithTheLastOverlayCanvas) {
    Canvas* canvas = MakeCanvas();
    Step();
    // One frame has run with the canvas alive before it is destroyed. It holds no graphics, so no
    // pixel could tell whether its pass remains; the render loop's own list is checked instead.
    Object::Destroy(canvas->gameObject());
    Step(2);
    EXPECT_EQ(rt().runtime().module<RenderModule>().loop.overlays.size(), 0u)
        << "the overlay pass goes with the last overlay canvas";
}

}  // namespace
