// Canvases without reading pixels: how scalers size them, how root canvases
// take the screen, Graphic.Raycast's filters, canvases from documents and
// scripts, and VertexHelper.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/assets/ObjectDocument.h"
#include "engine/core/Errors.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/VertexHelper.h"
#include "support/DocumentBuilder.h"
#include "support/LuaScripts.h"
#include "tests/engine/ui/CanvasTestSupport.h"

using namespace engine;
using namespace engine::canvastest;

namespace {

// Checks canvas behaviour mostly through values read back from components, with a single pixel
// read in the document test. The tests build small trees with the fixture's helpers, change
// properties, and then either step the runtime or read at once, and which of the two they do is
// part of what they check. Tables of cases start the runtime over when a canvas must be built
// afresh. The last test drives the same components from Lua on its own fixture, which installs a
// screen by hand.
class CanvasTest : public CanvasFixture {};

using Mode = CanvasScaler::ScaleMode;
using Match = CanvasScaler::ScreenMatchMode;

TEST_F(CanvasTest, ScalersSetTheFactorForTheScreen) {
    // The expected factor is worked out by hand from the two ratios, screen width over 800 and
    // screen height over 600. At 1600 x 900 these are 2 and 1.5, far enough apart to tell the
    // match modes from each other.
    struct Case {
        const char* what;
        Mode mode;
        int width, height;
        Match match;
        float matchWidthOrHeight;
        float expected;
    };
    // Reference 800 x 600 throughout; constant size 1.5; dpi 144.
    const std::vector<Case> cases = {
        {"constant pixel size", Mode::ConstantPixelSize, 1600, 900, Match::MatchWidthOrHeight, 0, 1.5f},
        {"match width", Mode::ScaleWithScreenSize, 1600, 900, Match::MatchWidthOrHeight, 0, 2.0f},
        {"match height", Mode::ScaleWithScreenSize, 1600, 900, Match::MatchWidthOrHeight, 1, 1.5f},
        // log mix: 2^(0.5 * log2(2) + 0.5 * log2(1.5)) = sqrt(3)
        {"half and half", Mode::ScaleWithScreenSize, 1600, 900, Match::MatchWidthOrHeight, 0.5f, 1.7320508f},
        {"wide and low, half and half", Mode::ScaleWithScreenSize, 1600, 300, Match::MatchWidthOrHeight, 0.5f, 1.0f},
        {"expand: the smaller ratio", Mode::ScaleWithScreenSize, 1600, 900, Match::Expand, 0, 1.5f},
        {"shrink: the larger ratio", Mode::ScaleWithScreenSize, 1600, 900, Match::Shrink, 0, 2.0f},
        {"the reference itself", Mode::ScaleWithScreenSize, 800, 600, Match::Expand, 0, 1.0f},
        {"portrait, match width", Mode::ScaleWithScreenSize, 400, 1200, Match::MatchWidthOrHeight, 0, 0.5f},
        {"physical size in points", Mode::ConstantPhysicalSize, 1600, 900, Match::MatchWidthOrHeight, 0, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        // The screen is set before the canvas exists, so the factor cannot be left over from an
        // earlier size.
        screen_.SetResolution(c.width, c.height, false);
        // A point is 1/72 inch, so 144 dpi gives the physical-size case its factor of 144 / 72 =
        // 2. The other modes have to ignore the value.
        screen_.set_dpi(144);
        Canvas* canvas = MakeCanvas();
        auto* scaler = canvas->gameObject()->AddComponent<CanvasScaler>();
        scaler->set_uiScaleMode(c.mode);
        // All the properties are set whatever the mode. The 1.5 here must only show in the
        // constant pixel size case; for example, match width still has to give 2.
        scaler->set_scaleFactor(1.5f);
        scaler->set_referenceResolution({800, 600});
        scaler->set_screenMatchMode(c.match);
        scaler->set_matchWidthOrHeight(c.matchWidthOrHeight);
        Step();
        EXPECT_NEAR(canvas->scaleFactor(), c.expected, 1e-5f);
        const auto* rt = static_cast<const RectTransform*>(canvas->transform());
        // Multiplying the canvas width by the factor must give back the screen: at 1.5 the rect is
        // about 1066.67 wide, and 1066.67 * 1.5 = 1600. The tolerance is wider than for the factor
        // because rounding grows with the size of the numbers.
        EXPECT_NEAR(rt->rect().width * c.expected, static_cast<float>(c.width), 1e-2f) << "the canvas spans the screen";
        EXPECT_NEAR(rt->localScale().x, c.expected, 1e-5f);
    }
}

TEST_F(CanvasTest, ScalerFollowsScreenChangesAndLetsGoWhenDisabled) {
    Canvas* canvas = MakeCanvas();
    auto* scaler = canvas->gameObject()->AddComponent<CanvasScaler>();
    scaler->set_uiScaleMode(Mode::ScaleWithScreenSize);
    scaler->set_referenceResolution({80, 60});
    Step();
    // The fixture's screen is 160 x 120, twice the reference on both axes, so the match setting
    // does not matter.
    EXPECT_NEAR(canvas->scaleFactor(), 2.0f, 1e-6f);
    screen_.SetResolution(320, 240, false);
    Step();
    EXPECT_NEAR(canvas->scaleFactor(), 4.0f, 1e-6f);
    // The nested canvas has no scaler of its own, and its factor is read without a step, so it has
    // to come from the root.
    auto* child = MakeRect(canvas, "Child", Rect(0, 0, 10, 10))->gameObject()->AddComponent<Canvas>();
    EXPECT_NEAR(child->scaleFactor(), 4.0f, 1e-6f) << "nested canvases answer their root's";
    scaler->set_enabled(false);
    // No step in between: disabling the scaler must put the factor back to 1 immediately, or the
    // canvas would keep a scale that nothing maintains.
    EXPECT_NEAR(canvas->scaleFactor(), 1.0f, 1e-6f);
    scaler->set_enabled(true);
    EXPECT_NEAR(canvas->scaleFactor(), 4.0f, 1e-6f) << "set at once when enabled";
}

TEST_F(CanvasTest, ARootOverlayCanvasCoversTheScreenInPixels) {
    Canvas* canvas = MakeCanvas();
    canvas->set_scaleFactor(2);
    auto* rt = static_cast<RectTransform*>(canvas->transform());
    // A root overlay canvas owns its own placement, so this offset has to be gone after the step.
    // The rect and corners below would be shifted if it survived.
    rt->set_anchoredPosition({-300, 42});  // whatever a document said
    Step();
    // 160 x 120 over a factor of 2 is 80 x 60 units, and the centred pivot puts the minimum at
    // half of that, negated.
    EXPECT_EQ(rt->rect(), Rect(-40, -30, 80, 60)) << "screen / scaleFactor round the pivot";
    Vector3 corners[4];
    rt->GetWorldCorners(corners);
    // Corner 0 is the bottom left and corner 2 the top right. In world space they are whole screen
    // pixels, since the canvas scale multiplies the 80 x 60 units back to 160 x 120.
    EXPECT_EQ(corners[0], Vector3(0, 0, 0));
    EXPECT_EQ(corners[2], Vector3(kWidth, kHeight, 0));
    EXPECT_TRUE(canvas->isRootCanvas());

    // A child stretched over it covers the screen too.
    RectTransform* full = MakeRect(canvas, "Full", Rect(0, 0, 0, 0));
    // MakeRect left a zero size with both anchors at the origin. Moving only the upper anchor to
    // (1, 1) stretches the rect over the parent, with no margin because sizeDelta is zero.
    full->set_anchorMax({1, 1});
    full->GetWorldCorners(corners);
    EXPECT_EQ(corners[2], Vector3(kWidth, kHeight, 0));

    screen_.SetResolution(200, 100, false);
    Step();
    EXPECT_EQ(rt->rect(), Rect(-50, -25, 100, 50)) << "follows the screen";

    // Nested canvases are not driven.
    auto* nested = full->gameObject()->AddComponent<Canvas>();
    EXPECT_FALSE(nested->isRootCanvas());
    EXPECT_EQ(nested->rootCanvas(), canvas);
    Step();
    // The size still comes from the stretched anchors, in the root's units: 200 x 100 pixels over
    // the factor of 2.
    EXPECT_EQ(full->rect().size(), Vector2(100, 50));
}

// A graphic that only takes points left of x = 50.
class LeftHalfImage : public Image {
public:
    // The limit itself is refused, as the comparison is strict. The camera is not looked at, so
    // the tests can pass null.
    bool IsRaycastLocationValid(Vector2 sp, Camera*) override { return sp.x < 50; }
};

// The tree is Above, Canvas, Panel, Inner, Graphic, with a group on Above, Panel and Inner. A
// raycast starts at the graphic and asks its way upwards, stopping at the root canvas or at a
// group that ignores its parents.
TEST_F(CanvasTest, RaycastAsksTheFiltersUpToTheRootCanvas) {
    Canvas* canvas = MakeCanvas();
    RectTransform* panel = MakeRect(canvas, "Panel", Rect(0, 0, 100, 100));
    RectTransform* inner = MakeRect(panel, "Inner", Rect(0, 0, 100, 100));
    auto* graphic = MakeGraphic<LeftHalfImage>(inner, "Graphic", Rect(0, 0, 100, 100));
    CanvasGroup* outerGroup = panel->gameObject()->AddComponent<CanvasGroup>();
    CanvasGroup* innerGroup = inner->gameObject()->AddComponent<CanvasGroup>();
    // Above the root canvas: never asked.
    GameObject* above = GameObject::Create("Above");
    canvas->transform()->SetParent(above->transform(), false);
    CanvasGroup* aboveGroup = above->AddComponent<CanvasGroup>();
    // This stays off for the whole test. If the walk went past the root canvas, the cases that
    // expect a hit would fail.
    aboveGroup->set_blocksRaycasts(false);

    // The first three flags configure the groups and the fourth enables the graphic. Both points
    // used lie inside the 100 x 100 rects, so a miss comes from a filter or the disabled graphic
    // and not from geometry.
    struct Case {
        const char* what;
        bool outerBlocks, innerBlocks, innerIgnoresParents, graphicLive;
        Vector2 point;
        bool hit;
    };
    const std::vector<Case> cases = {
        {"nothing in the way", true, true, false, true, {10, 10}, true},
        {"the graphic's own hook refuses", true, true, false, true, {60, 10}, false},
        {"a parent group not blocking raycasts", false, true, false, true, {10, 10}, false},
        {"the nearer group not blocking", true, false, false, true, {10, 10}, false},
        {"ignoreParentGroups hides the outer group", false, true, true, true, {10, 10}, true},
        {"ignoreParentGroups does not hide the group itself", true, false, true, true, {10, 10}, false},
        {"a disabled graphic is never hit", true, true, false, false, {10, 10}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All four settings are written for each row, so no row depends on the one before. Raycast
        // is called without a step and must see the new values directly.
        outerGroup->set_blocksRaycasts(c.outerBlocks);
        innerGroup->set_blocksRaycasts(c.innerBlocks);
        innerGroup->set_ignoreParentGroups(c.innerIgnoresParents);
        graphic->set_enabled(c.graphicLive);
        EXPECT_EQ(graphic->Raycast(c.point, nullptr), c.hit);
    }
    // The last row left the graphic disabled, so it is switched on again. That row also left the
    // outer group blocking and parents not ignored, which means the inner group alone decides the
    // result here.
    graphic->set_enabled(true);
    innerGroup->set_blocksRaycasts(false);
    innerGroup->set_enabled(false);
    EXPECT_TRUE(graphic->Raycast({10, 10}, nullptr)) << "a disabled group has no say";
}

// Counts the group notifications it gets.
class GroupListener : public Behaviour {
public:
    int changes = 0;
    void OnCanvasGroupChanged() override { ++changes; }
};

TEST_F(CanvasTest, GroupChangesReachTheComponentsBelow) {
    Canvas* canvas = MakeCanvas();
    RectTransform* panel = MakeRect(canvas, "Panel", Rect(0, 0, 10, 10));
    RectTransform* deep = MakeRect(MakeRect(panel, "Mid", Rect(0, 0, 10, 10)), "Deep", Rect(0, 0, 10, 10));
    // Both listeners are added before the group, so that its arrival is counted too. One sits two
    // levels below the panel, the other on the canvas above it.
    auto* below = deep->gameObject()->AddComponent<GroupListener>();
    auto* beside = canvas->gameObject()->AddComponent<GroupListener>();
    auto* group = panel->gameObject()->AddComponent<CanvasGroup>();
    EXPECT_EQ(below->changes, 1) << "a group arriving";
    group->set_interactable(false);
    // Setting the same value again must not notify. The count goes 1 for the arrival, 2 for the
    // first change of interactable, stays at 2 here, and reaches 3 with the alpha.
    group->set_interactable(false);
    group->set_alpha(0.3f);
    EXPECT_EQ(below->changes, 3) << "once per real change";
    EXPECT_EQ(beside->changes, 0) << "not above the group";
    EXPECT_FALSE(CanvasGroup::GroupsAllowInteraction(deep));
    // This is the fourth notification, and disabling the group below is the fifth.
    group->set_ignoreParentGroups(true);
    EXPECT_FALSE(CanvasGroup::GroupsAllowInteraction(deep)) << "the group itself still counts";
    group->set_enabled(false);
    EXPECT_EQ(below->changes, 5);
    // The group is still set to not interactable, but a disabled group is passed over, so
    // interaction is allowed again.
    EXPECT_TRUE(CanvasGroup::GroupsAllowInteraction(deep));
    EXPECT_FLOAT_EQ(group->alpha(), 0.3f);
    // Out-of-range values are limited when they are set, here while the group is disabled: 7 is
    // stored as 1.
    group->set_alpha(7);
    EXPECT_FLOAT_EQ(group->alpha(), 1.0f) << "clamped";
}

TEST_F(CanvasTest, UIComponentsBringTheirRectTransform) {
    GameObject* plain = GameObject::Create("Plain");
    // A plain object starts with an ordinary transform. Adding a UI component has to replace it,
    // so the pointer taken here must not be used after AddComponent.
    Transform* before = plain->transform();
    EXPECT_EQ(dynamic_cast<RectTransform*>(before), nullptr);
    auto* image = plain->AddComponent<Image>();
    EXPECT_NE(image->rectTransform(), nullptr);
    EXPECT_NE(GameObject::Create("Root")->AddComponent<Canvas>()->gameObject()->GetComponent<RectTransform>(), nullptr);
    // There is no canvas above this image, so it belongs to none, and -1 marks a graphic without a
    // place in a drawing order.
    EXPECT_EQ(image->canvas(), nullptr);
    EXPECT_EQ(image->depth(), -1);
}

TEST_F(CanvasTest, NativeSizesFollowTheSpriteAndTheTexture) {
    auto* tex = Asset::Create<Texture2D>(64, 32, TextureFormat::RGBA32, false);
    Canvas* canvas = MakeCanvas();
    Image* image = MakeGraphic(canvas, "Image", Rect(0, 0, 5, 5));
    // The sprite covers only 40 x 20 of the 64 x 32 texture, which shows that the native size
    // comes from the sprite's rect and not from its texture.
    image->set_sprite(Sprite::Create(tex, Rect(0, 0, 40, 20), {0.5f, 0.5f}, 100.0f));
    image->SetNativeSize();
    EXPECT_EQ(image->rectTransform()->sizeDelta(), Vector2(40, 20));
    // Native size is sprite pixels times the canvas's reference over the sprite's own pixels per
    // unit: 40 * 50 / 100 = 20. It is not recomputed by this setter's caller, so SetNativeSize is
    // called again.
    canvas->set_referencePixelsPerUnit(50);
    image->SetNativeSize();
    EXPECT_EQ(image->rectTransform()->sizeDelta(), Vector2(20, 10)) << "sprite ppu 100 over the canvas's 50";
    auto* raw = MakeGraphic<RawImage>(canvas, "Raw", Rect(0, 0, 5, 5));
    raw->set_texture(tex);
    // Half of the texture's width is used: 64 * 0.5 = 32 by 32 * 1 = 32. The canvas's reference of
    // 50 is still set and has no effect on a raw image.
    raw->set_uvRect(Rect(0, 0, 0.5f, 1));
    raw->SetNativeSize();
    EXPECT_EQ(raw->rectTransform()->sizeDelta(), Vector2(32, 32));
}

// An Image whose mesh a test can ask for.
class ProbeImage : public Image {
public:
    using Image::OnPopulateMesh;
};

TEST_F(CanvasTest, PreserveAspectKeepsTheSpritesProportionsRoundThePivot) {
    auto* tex = Asset::Create<Texture2D>(40, 20, TextureFormat::RGBA32, false);
    Canvas* canvas = MakeCanvas();
    auto* image = MakeGraphic<ProbeImage>(canvas, "Image", Rect(0, 0, 100, 100));
    image->set_sprite(Sprite::Create(tex, Rect(0, 0, 40, 20), {0.5f, 0.5f}));
    image->set_preserveAspect(true);
    // Moving the pivot to the centre makes the local rect run from -50 to 50. The drawn quad has
    // to shrink towards that point.
    image->rectTransform()->set_pivot({0.5f, 0.5f});
    VertexHelper vh;
    image->OnPopulateMesh(vh);
    // Asserted and not just expected, because the lines below index into the vertices.
    ASSERT_EQ(vh.currentVertCount(), 4);
    // The full width of 100 is kept and the height becomes 100 * 20 / 40 = 50, so y runs from -25
    // to 25. Vertices 0 and 2 are opposite corners.
    EXPECT_EQ(vh.vertices()[0].position, Vector3(-50, -25, 0)) << "2:1 in a square: half the height, centred";
    EXPECT_EQ(vh.vertices()[2].position, Vector3(50, 25, 0));
    EXPECT_EQ(vh.vertices()[2].uv0, Vector2(1, 1));
}

TEST(VertexHelperTest, QuadsTrianglesAndErrors) {
    VertexHelper vh;
    UIVertex quad[4];
    // Only the positions are filled in, as the checks on the quad concern its vertex count and its
    // indices.
    for (int i = 0; i < 4; ++i) quad[i].position = Vector3(static_cast<float>(i), 0, 0);
    vh.AddUIVertexQuad(quad);
    vh.AddVert({9, 9, 0}, Color32(1, 2, 3, 4), {0.5f, 0.5f});
    // The single vertex got index 4, after the quad's 0 to 3. The quad adds six indices and this
    // triangle three, nine together.
    vh.AddTriangle(4, 0, 1);
    EXPECT_EQ(vh.currentVertCount(), 5);
    EXPECT_EQ(vh.currentIndexCount(), 9);
    EXPECT_EQ(vh.indices(), (std::vector<std::uint32_t>{0, 1, 2, 2, 3, 0, 4, 0, 1}));
    UIVertex v;
    // Reading a vertex gives a copy: changing v does nothing to the mesh until SetUIVertex writes
    // it back.
    vh.PopulateUIVertex(v, 4);
    EXPECT_EQ(v.color, Color32(1, 2, 3, 4));
    v.uv0 = {1, 1};
    vh.SetUIVertex(v, 4);
    EXPECT_EQ(vh.vertices()[4].uv0, Vector2(1, 1));
    // With five vertices the highest valid index is 4, so 5 is the first one refused. The negative
    // index below covers the other end.
    EXPECT_THROW(vh.AddTriangle(0, 1, 5), ArgumentError);
    EXPECT_THROW(vh.PopulateUIVertex(v, 5), ArgumentError);
    EXPECT_THROW(vh.SetUIVertex(v, -1), ArgumentError);
    EXPECT_EQ(vh.currentIndexCount(), 9) << "a refused triangle adds nothing";
    vh.Clear();
    EXPECT_EQ(vh.currentVertCount(), 0);
    EXPECT_EQ(vh.currentIndexCount(), 0);
}

// ---- documents and scripts ------------------------------------------------------

// Pixel adjustment in a graphic's local space: a 10 x 10 rect at
// (10.4, 20.6) canvas units, pivot at its bottom-left corner.
TEST_F(CanvasTest, PixelAdjustmentSnapsToWindowPixelsOnlyOnPixelPerfectScreenCanvases) {
    // The expected values are offsets from the graphic's pivot. At factor 1, 10.4 snaps to 10 and
    // 20.6 to 21, giving (-0.4, 0.4). The point lies at 10.7 and snaps to 11, which is 0.6 from
    // the pivot.
    struct Case {
        const char* name;
        RenderMode mode;
        bool perspective;  // camera canvases
        bool pixelPerfect;
        float scaleFactor;
        bool snaps;
        Rect rect;     // GetPixelAdjustedRect
        Vector2 point; // PixelAdjustPoint((0.3, 0))
    };
    const Case cases[] = {
        {"overlay, off", RenderMode::ScreenSpaceOverlay, false, false, 1, false, {0, 0, 10, 10}, {0.3f, 0}},
        {"overlay", RenderMode::ScreenSpaceOverlay, false, true, 1, true, {-0.4f, 0.4f, 10, 10}, {0.6f, 0.4f}},
        // Two pixels a unit: 20.8 and 41.2 pixels snap to 21 and 41, so
        // half units.
        {"overlay, scale factor 2", RenderMode::ScreenSpaceOverlay, false, true, 2, true, {0.1f, -0.1f, 10, 10},
         {0.1f, -0.1f}},
        {"camera canvas, orthographic", RenderMode::ScreenSpaceCamera, false, true, 1, true, {-0.4f, 0.4f, 10, 10},
         {0.6f, 0.4f}},
        {"camera canvas, perspective", RenderMode::ScreenSpaceCamera, true, true, 2, true, {0.1f, -0.1f, 10, 10},
         {0.1f, -0.1f}},
        {"world canvas", RenderMode::WorldSpace, false, true, 1, false, {0, 0, 10, 10}, {0.3f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        auto* cam = GameObject::Create("Camera")->AddComponent<Camera>();
        // The camera stands far from the origin and, when orthographic, shows 14 world units over
        // 120 pixels. World positions are therefore nothing like pixels, and the camera cases only
        // pass if snapping is measured on the screen.
        cam->transform()->set_position({500, 300, -10});
        cam->set_orthographic(!c.perspective);
        cam->set_orthographicSize(7);
        Canvas* canvas = MakeCanvas();
        canvas->set_renderMode(c.mode);
        canvas->set_worldCamera(cam);
        canvas->set_pixelPerfect(c.pixelPerfect);
        canvas->set_scaleFactor(c.scaleFactor);
        // The image hangs under a nested canvas, so its own adjustments have to take the snapping
        // decision from the root.
        auto* nested = MakeRect(canvas, "Nested", Rect(0, 0, 100, 100))->gameObject()->AddComponent<Canvas>();
        Image* image = MakeGraphic(nested, "Image", Rect(10.4f, 20.6f, 10, 10));
        // Lays the canvases out without a full step, so that positions and scale are current
        // before anything is snapped.
        Canvas::ForceUpdateCanvases();
        EXPECT_EQ(canvas->snapsToPixels(), c.snaps);
        EXPECT_EQ(nested->snapsToPixels(), c.snaps) << "a nested canvas snaps as its root";
        const Rect r = image->GetPixelAdjustedRect();
        const Rect want = c.rect;
        // Asking the root canvas directly has to agree with what the graphic reports about itself.
        const Rect direct = canvas->PixelAdjustRect(image->rectTransform());
        // Comparing the maximum as well as the minimum shows that the size survives: at factor 1
        // the right side moves from 20.4 to 20, the same -0.4 as the left. Corners are compared
        // with a tolerance because the snapped fractions are not exact in floating point.
        for (const auto& [got, expected] : {std::pair{r.min(), want.min()}, std::pair{r.max(), want.max()},
                                            std::pair{direct.min(), want.min()}}) {
            EXPECT_NEAR(got.x, expected.x, 1e-3f);
            EXPECT_NEAR(got.y, expected.y, 1e-3f);
        }
        const Vector2 p = image->PixelAdjustPoint({0.3f, 0});
        EXPECT_NEAR(p.x, c.point.x, 1e-3f);
        EXPECT_NEAR(p.y, c.point.y, 1e-3f);
    }
}

TEST_F(CanvasTest, ACanvasTemplateLoadsFromADocument) {
    Json doc = DocumentOf({ObjectDraft("HUD")
                               .With("RectTransform")
                               .With("Canvas", {{"renderMode", "ScreenSpaceOverlay"}, {"sortingOrder", 3},
                                                {"pixelPerfect", true}})
                               .With("CanvasScaler", {{"uiScaleMode", "ScaleWithScreenSize"},
                                                      {"referenceResolution", {80, 60}},
                                                      {"screenMatchMode", "Expand"}})
                               .Child(ObjectDraft("Panel")
                                          .With("RectTransform", {{"anchorMin", {0, 0}},
                                                                  {"anchorMax", {1, 1}},
                                                                  {"sizeDelta", {0, 0}}})
                                          .With("CanvasGroup", {{"alpha", 0.5}, {"blocksRaycasts", false}})
                                          .With("Image", {{"color", {1, 0, 0, 1}}, {"raycastTarget", false},
                                                          {"type", "Simple"}, {"preserveAspect", true}})
                                          .Child(ObjectDraft("Picture")
                                                     .With("RectTransform", {{"sizeDelta", {5, 5}}})
                                                     .With("RawImage", {{"uvRect", {0, 0, 0.5, 1}}})))});
    auto roots = ObjectDocument::Load(doc, nullptr, nullptr, DocumentOptions{"hud.prefab", {}});
    // The checks below dereference the first root, so a failed load has to end the test here.
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(log().ErrorCount(), 0);
    auto* canvas = roots[0]->GetComponent<Canvas>();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->sortingOrder(), 3);
    EXPECT_TRUE(canvas->pixelPerfect());
    auto* image = roots[0]->transform()->Find("Panel")->gameObject()->GetComponent<Image>();
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->raycastTarget());
    EXPECT_TRUE(image->preserveAspect());
    auto* raw = roots[0]->transform()->Find("Panel/Picture")->gameObject()->GetComponent<RawImage>();
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->uvRect(), Rect(0, 0, 0.5f, 1));
    // The fields above are read straight after loading. What follows needs a step, because the
    // scale, the graphics list and the pixels come from the canvas being updated and drawn.
    Step();
    // 160 / 80 and 120 / 60 are both 2, so the smaller ratio that Expand picks is 2 as well.
    EXPECT_NEAR(canvas->scaleFactor(), 2.0f, 1e-6f);
    EXPECT_EQ(image->canvas(), canvas);
    // The parent's graphic comes before its child's, which is also the order that draws the
    // picture over the panel.
    EXPECT_EQ(canvas->graphics(), (std::vector<Graphic*>{image, raw}));
    // The image is opaque red and the group supplies the half alpha: 255 * 0.5 rounds to 128 over
    // black. The pixel sits near the bottom-right corner, so the panel must really stretch over
    // the screen.
    EXPECT_TRUE(Near(Pixel(150, 5), Color32(128, 0, 0, 255))) << "red at half alpha over the screen: "
                                                               << Str(Pixel(150, 5));
    EXPECT_FALSE(image->Raycast({5, 5}, nullptr)) << "the group blocks";

    // Instantiate copies the fields.
    auto* copy = GameObject::Instantiate(roots[0]);
    // A value that differs from a new canvas's sorting order of 0 in the helpers shows that the
    // field was copied.
    EXPECT_EQ(copy->GetComponent<Canvas>()->sortingOrder(), 3);
    EXPECT_EQ(copy->transform()->Find("Panel")->gameObject()->GetComponent<CanvasGroup>()->alpha(), 0.5f);
}

// Runs Lua scripts against a 160 x 120 screen that the fixture owns and installs for the length of
// a test.
class CanvasLuaTest : public RuntimeLuaTest {
protected:
    void SetUp() override {
        RuntimeLuaTest::SetUp();
        // The size is fixed before the screen is installed, so nothing can read another size
        // through it.
        screen_.SetResolution(160, 120, false);
        Screen::Install(&screen_);
    }
    void TearDown() override {
        // The base is torn down while the screen is still installed. The pointer is cleared
        // afterwards, before screen_ is destroyed with the fixture.
        RuntimeLuaTest::TearDown();
        Screen::Install(nullptr);
    }
    ScreenState screen_;
};

// canvas, image and group are globals in the first script because the second one reads them; the
// locals are gone when their chunk ends.
TEST_F(CanvasLuaTest, ScriptsBuildAndReadCanvases) {
    Script(R"(
        local go = GameObject.Create("UI")
        canvas = go:AddComponent(Canvas)
        canvas.renderMode = RenderMode.ScreenSpaceOverlay
        canvas.sortingOrder = 7
        local scaler = go:AddComponent(CanvasScaler)
        scaler.uiScaleMode = CanvasScaler.ScaleMode.ConstantPixelSize
        scaler.scaleFactor = 2
        local child = GameObject.Create("Image")
        child.transform:SetParent(go.transform, false)
        image = child:AddComponent(Image)
        image.color = Color(0, 1, 0, 1)
        group = go:AddComponent(CanvasGroup)
        group.alpha = 0.25
    )");
    // The scaler's factor and the image's depth are checked next and need an update first.
    Step();
    // Fades with a duration of 0 must take effect within the call, as no step runs between them
    // and the asserts. The second fade includes alpha, which brings the renderer back from 0 to
    // the full alpha of Color.red. The render order is 0 despite the sorting order of 7, since it
    // is a position among the canvases and there is only one.
    Script(R"(
        assert(canvas.scaleFactor == 2, tostring(canvas.scaleFactor))
        assert(canvas.isRootCanvas and canvas.rootCanvas == canvas)
        assert(canvas.renderOrder == 0)
        assert(image.canvas == canvas, "image.canvas")
        assert(image.depth == 0, tostring(image.depth))
        assert(image.rectTransform.rect.width == 100)
        assert(image.color == Color(0, 1, 0, 1))
        assert(image.type == Image.Type.Simple)
        assert(image.mainTexture ~= nil and image.materialForRendering == Graphic.defaultGraphicMaterial)
        assert(group.alpha == 0.25 and group.blocksRaycasts)
        image:CrossFadeAlpha(0, 0, false)
        assert(image.canvasRendererColor.a == 0)
        image:CrossFadeColor(Color.red, 0, true, true)
        assert(image.canvasRendererColor == Color.red)
        assert(image:Raycast(Vector2(1, 1), nil))
        group.blocksRaycasts = false
        assert(not image:Raycast(Vector2(1, 1), nil))
        Canvas.ForceUpdateCanvases()
        assert(canvas.batchCount == 1)
        assert(#canvas.graphics == 1 and canvas.graphics[1] == image)
        assert(RenderMode.WorldSpace == 2 and CanvasScaler.ScreenMatchMode.Shrink == 2)
    )");
}

}  // namespace
