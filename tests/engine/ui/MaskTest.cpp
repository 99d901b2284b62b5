// Stencil masks read back from the screen target of headless frames: what a
// mask shows and hides, nesting, shapes, nested canvases, batching, the work
// a change costs, documents and scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/ObjectDocument.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Transform.h"
#include "engine/lua/LuaState.h"
#include "engine/render/Camera.h"
#include "engine/ui/Mask.h"
#include "support/DocumentBuilder.h"
#include "support/LuaScripts.h"
#include "tests/engine/ui/CanvasTestSupport.h"

using namespace engine;
using namespace engine::canvastest;

namespace {

// Colours as the target stores them, one byte per channel. kBlack doubles as the colour of a pixel
// that nothing was drawn to.
const Color32 kBlack(0, 0, 0, 255), kRed(255, 0, 0, 255), kGreen(0, 255, 0, 255), kBlue(0, 0, 255, 255),
    kYellow(255, 255, 0, 255);

class MaskTest : public CanvasFixture {
protected:
    // Pixel positions count from the lower-left corner, so a larger y is higher on the screen;
    // `what` goes into the failure text.
    struct Probe {
        int x, y;
        Color32 want;
        const char* what;
    };

    // Reads the last rendered frame, so a Step must come between a change and this call. Failures
    // are non-fatal: one run reports each wrong probe.
    void ExpectPixels(const std::vector<Probe>& probes) {
        for (const Probe& p : probes) {
            const Color32 got = Pixel(p.x, p.y);
            EXPECT_TRUE(Near(got, p.want)) << p.what << " at (" << p.x << ", " << p.y << "): " << Str(got)
                                           << ", want " << Str(p.want);
        }
    }
    // The stencil left after the frame: every mask's bit cleared again.
    static int StencilPixelsSet() {
        // Scans the whole target, not just the probed places, so one leftover bit anywhere makes
        // the count non-zero.
        const auto plane = render::ScreenTarget().stencil();
        return static_cast<int>(std::count_if(plane.begin(), plane.end(), [](std::uint8_t s) { return s != 0; }));
    }
    static Mask* AddMask(Graphic* g, bool show = true) {
        auto* m = g->gameObject()->AddComponent<Mask>();
        m->set_showMaskGraphic(show);
        return m;
    }
};

// A green mask at (20, 20, 60 x 40) on screen whose red child lies over its
// right part and beyond (50..110 x 10..70), and a blue sibling after it at
// 100..120 x 50..70 over the child's overflow.
class OneMask : public MaskTest {
protected:
    // Positions are relative to the parent's lower-left corner: the child's (30, -10) inside a
    // mask at (20, 20) gives (50, 10) on screen. The final Step renders the scene once, so a test
    // starts from a drawn state and its change is an update.
    void SetUp() override {
        MaskTest::SetUp();
        canvas = MakeCanvas();
        maskImage = MakeGraphic(canvas, "Mask", Rect(20, 20, 60, 40), Color::green());
        mask = AddMask(maskImage);
        child = MakeGraphic(maskImage, "Child", Rect(30, -10, 60, 60), Color::red());
        after = MakeGraphic(canvas, "After", Rect(100, 50, 20, 20), Color::blue());
        Step();
    }
    Canvas* canvas = nullptr;
    Image* maskImage = nullptr;
    Mask* mask = nullptr;
    Image* child = nullptr;
    Image* after = nullptr;
};

// Each case starts from a fresh scene, applies its change and probes the frame after it. The mask
// covers pixels 20..79 x 20..59, so (79, 59) is the last one inside and (80, 40) lies in the first
// column outside.
TEST_F(OneMask, ClipsItsChildrenToItsGraphicAndLeavesWhatFollowsAlone) {
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<Probe> probes;
    };
    // The lambdas capture `this` and read the members when they run. SetUp replaces the objects
    // before each case, so a pointer copied while the table is built would refer to a destroyed
    // scene.
    const std::vector<Case> cases = {
        {"shown",
         [] {},
         {{30, 30, kGreen, "the mask's own graphic"},
          {60, 40, kRed, "the child inside the mask"},
          {79, 59, kRed, "the mask's last pixel"},
          {80, 40, kBlack, "the child right of the mask"},
          {60, 15, kBlack, "the child below the mask"},
          {60, 65, kBlack, "the child above the mask"},
          {105, 60, kBlue, "the sibling after the masked subtree"},
          {115, 55, kBlue, "the sibling after the masked subtree"}}},
        {"showMaskGraphic false",
         [this] { mask->set_showMaskGraphic(false); },
         {{30, 30, kBlack, "the mask's colour is not drawn"},
          {60, 40, kRed, "the child still shows inside"},
          {80, 40, kBlack, "and is still clipped outside"},
          {105, 60, kBlue, "the sibling"}}},
        {"the mask disabled",
         [this] { mask->set_enabled(false); },
         {{30, 30, kGreen, "the graphic draws as a plain image"},
          {80, 40, kRed, "the child is not clipped"},
          {60, 15, kRed, "the child is not clipped"},
          {105, 60, kBlue, "the sibling over the child"}}},
        {"the mask's graphic disabled",
         [this] { maskImage->set_enabled(false); },
         {{30, 30, kBlack, "no graphic"}, {80, 40, kRed, "no shape: nothing is clipped"}}},
        {"the mask re-enabled",
         [this] {
             // The Step renders a frame with the mask off; without it both calls would fall in the
             // same frame and switching back on would go untested.
             mask->set_enabled(false);
             Step();
             mask->set_enabled(true);
         },
         {{30, 30, kGreen, "shown"}, {60, 40, kRed, "inside"}, {80, 40, kBlack, "clipped again"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has already run SetUp once and will run TearDown after the body, so
        // tearing down first keeps the calls paired.
        TearDown();
        SetUp();
        c.change();
        Step();
        ExpectPixels(c.probes);
        EXPECT_EQ(StencilPixelsSet(), 0) << "every bit written is cleared after the subtree";
    }
}

TEST_F(OneMask, SiblingMasksDoNotSeeEachOthersShape) {
    // A second mask to the right; its blue child reaches back over the first.
    Image* second = MakeGraphic(canvas, "Second", Rect(90, 20, 40, 40), Color::yellow());
    AddMask(second, false);
    // Wide starts at 90 - 80 = 10 and ends at 130, right across the first mask. If the first
    // mask's stencil were still set when this draws, blue would show at (30, 30).
    MakeGraphic(second, "Wide", Rect(-80, 0, 120, 40), Color::blue());
    after->set_enabled(false);
    Step();
    ExpectPixels({{30, 30, kGreen, "the first mask: its child's blue does not reach here"},
                  {60, 40, kRed, "the first mask's child"},
                  {100, 40, kBlue, "the second mask's child inside it"},
                  {85, 40, kBlack, "between the masks"}});
}

// The masks overlap in 60..80 x 40..60 alone. Content covers all the probed pixels, so the stencil
// decides where red appears. Later follows the inner mask in the hierarchy, which checks that the
// outer one is still in force after the inner one has ended.
TEST_F(MaskTest, NestedMasksClipToTheirIntersection) {
    Canvas* canvas = MakeCanvas();
    Image* outer = MakeGraphic(canvas, "Outer", Rect(20, 20, 60, 40), Color::green());  // 20..80 x 20..60
    AddMask(outer);
    Image* inner = MakeGraphic(outer, "Inner", Rect(40, 20, 60, 60), Color::yellow());  // 60..120 x 40..100
    AddMask(inner);
    MakeGraphic(inner, "Content", Rect(-100, -100, 300, 300), Color::red());
    MakeGraphic(outer, "Later", Rect(-20, -20, 10, 10), Color::blue());  // 0..10 x 0..10, inside the outer only
    Step();
    ExpectPixels({{70, 50, kRed, "inside both"},
                  {90, 50, kBlack, "inside the inner mask only: nothing, not even the inner graphic"},
                  {70, 30, kGreen, "inside the outer mask only: its own graphic"},
                  {30, 50, kGreen, "the outer graphic"},
                  {5, 5, kBlack, "a later child of the outer mask, outside it"}});
    EXPECT_EQ(StencilPixelsSet(), 0);
}

TEST_F(MaskTest, MasksNestEightDeepAndADeeperOneMasksNothingMore) {
    Canvas* canvas = MakeCanvas();
    Component* parent = canvas;
    // Eight masks over 20..80 x 20..60, each the size of the one above.
    for (int i = 0; i < StencilUse::kMaxDepth; ++i) {
        // Only the first rect is offset, because the others are placed relative to their parent
        // and have to coincide with it.
        const Rect r = i == 0 ? Rect(20, 20, 60, 40) : Rect(0, 0, 60, 40);
        // The inner ones all but transparent: they still mask.
        Image* g = MakeGraphic(parent, "Mask" + std::to_string(i + 1), r,
                               i == 0 ? Color::green() : Color(0, 0, 0, 0.01f));
        AddMask(g);
        parent = g;
    }
    // The ninth covers just 20..30 x 20..30. (50, 50) lies outside it, so red there means it did
    // not clip, while black at (90, 50) shows that the eight above still do.
    Image* ninth = MakeGraphic(parent, "Ninth", Rect(0, 0, 10, 10), Color::yellow());
    AddMask(ninth);
    MakeGraphic(ninth, "Content", Rect(0, 0, 100, 100), Color::red());  // 20..120 x 20..120
    // Two frames, so that a message logged per frame would be counted twice below.
    Step(2);
    ExpectPixels({{50, 50, kRed, "outside the ninth mask, inside the eighth: not clipped by the ninth"},
                  {90, 50, kBlack, "outside the eight masks"}});
    EXPECT_EQ(log().CountContaining("nested deeper than 8"), 1) << log().Dump();
    EXPECT_EQ(StencilPixelsSet(), 0);
}

TEST_F(MaskTest, ATransparentPartOfTheMasksSpriteMasksNothing) {
    // Left half clear, right half opaque white.
    auto* tex = Asset::Create<Texture2D>(4, 2, TextureFormat::RGBA32, false);
    // Two identical rows of clear, clear, white, white. Point filtering keeps the border between
    // the halves sharp, so each probe reads a fully clear or fully opaque texel. Stretched to 80
    // wide, a texel covers 20 pixels and the border lies at 20 + 40 = 60.
    tex->SetPixels(std::vector<Color>{Color::clear(), Color::clear(), Color::white(), Color::white(), Color::clear(),
                                      Color::clear(), Color::white(), Color::white()});
    tex->set_filterMode(FilterMode::Point);
    tex->Apply();
    Canvas* canvas = MakeCanvas();
    Image* shape = MakeGraphic(canvas, "Shape", Rect(20, 20, 80, 40));  // 20..60 clear, 60..100 opaque
    shape->set_sprite(Sprite::Create(tex, Rect(0, 0, 4, 2), {0.5f, 0.5f}));
    AddMask(shape, false);
    MakeGraphic(shape, "Content", Rect(0, 0, 80, 40), Color::red());
    Step();
    ExpectPixels({{30, 40, kBlack, "under the clear half"}, {80, 40, kRed, "under the opaque half"}});
    EXPECT_EQ(StencilPixelsSet(), 0);
}

TEST_F(MaskTest, MasksWorkInAndAcrossNestedCanvases) {
    struct Case {
        const char* what;
        bool nestedUnderMask;  // else the mask is inside a nested canvas
        bool overrideSorting;
        bool cameraCanvas;  // drawn in a camera's pass rather than over them
    };
    // Both arrangements are built to give the same picture, so one set of probes serves all the
    // cases.
    for (const Case c : {Case{"a nested canvas under a mask is masked", true, false, false},
                         Case{"... also when it sorts on its own", true, true, false},
                         Case{"a mask inside a nested canvas", false, false, false},
                         Case{"a mask inside a nested canvas that sorts on its own", false, true, false},
                         Case{"the same in a camera's canvas", false, true, true},
                         Case{"a nested canvas under a mask in a camera's canvas", true, false, true},
                         Case{"... sorting on its own", true, true, true}}) {
        SCOPED_TRACE(c.what);
        Restart();
        Canvas* root = MakeCanvas();
        if (c.cameraCanvas) {
            GameObject* eye = GameObject::Create("Camera");
            eye->transform()->set_position({0, 0, -10});
            auto* cam = eye->AddComponent<Camera>();
            cam->set_orthographic(true);
            cam->set_clearFlags(CameraClearFlags::SolidColor);
            // Black matches the unpainted screen of the overlay cases, so the probes outside the
            // mask hold for either kind of canvas.
            cam->set_backgroundColor(Color::black());
            root->set_renderMode(RenderMode::ScreenSpaceCamera);
            root->set_worldCamera(cam);
        }
        Image* maskImage = nullptr;
        Canvas* nested = nullptr;
        if (c.nestedUnderMask) {
            maskImage = MakeGraphic(root, "Mask", Rect(20, 20, 60, 40), Color::green());
            AddMask(maskImage);
            nested = MakeRect(maskImage, "Nested", Rect(0, 0, 60, 40))->gameObject()->AddComponent<Canvas>();
            MakeGraphic(nested, "Content", Rect(-20, -20, 120, 80), Color::red());  // 0..120 x 0..80
        } else {
            nested = MakeRect(root, "Nested", Rect(0, 0, 160, 120))->gameObject()->AddComponent<Canvas>();
            maskImage = MakeGraphic(nested, "Mask", Rect(20, 20, 60, 40), Color::green());
            AddMask(maskImage);
            MakeGraphic(maskImage, "Content", Rect(-20, -20, 120, 80), Color::red());
        }
        // A nested canvas that sorts on its own with order 1 draws over the root canvas. Content
        // would reach (110, 10) if it were not clipped, so blue from After there also shows that
        // the mask holds in that order.
        nested->set_overrideSorting(c.overrideSorting);
        nested->set_sortingOrder(c.overrideSorting ? 1 : 0);
        MakeGraphic(root, "After", Rect(100, 0, 20, 20), Color::blue());
        Step();
        ExpectPixels({{50, 40, kRed, "inside the mask"},
                      {10, 10, kBlack, "outside the mask"},
                      {90, 40, kBlack, "outside the mask"},
                      {110, 10, kBlue, "a graphic of the root canvas after it"}});
        EXPECT_EQ(StencilPixelsSet(), 0);
    }
}

TEST_F(OneMask, BatchesKeepHierarchyOrderAndNeverMergeAcrossStencilStates) {
    // Before, the mask's write, two children (one batch), the clear, after.
    MakeGraphic(maskImage, "SecondChild", Rect(0, 0, 10, 10), Color::red());
    Image* before = MakeGraphic(canvas, "Before", Rect(0, 0, 10, 10), Color::blue());
    // Created last, so it has to be moved to the front to draw first. Otherwise it would follow
    // After in the same stencil state and could share its batch, leaving four.
    before->transform()->SetSiblingIndex(0);
    Step();
    EXPECT_EQ(canvas->batchCount(), 5);
    // A graphic that draws over the child's overflow after the clear: it is
    // drawn after the subtree, in hierarchy order.
    ExpectPixels({{105, 60, kBlue, "after the subtree, on top"}, {5, 5, kBlue, "before"}});
    mask->set_enabled(false);
    Step();
    EXPECT_EQ(canvas->batchCount(), 1) << "no mask: one material, one texture, no stencil";
}

TEST_F(OneMask, AChangeOfMaskingRemakesTheBatchesNotTheMeshes) {
    // A bare parent without a mask, used to move the child out. It sits at the screen's origin, so
    // the child's kept local rect lands on 30..90 x -10..50, which still covers the probe at (80,
    // 40).
    RectTransform* outside = MakeRect(canvas, "Outside", Rect(0, 0, 160, 120));
    Step();
    struct Case {
        const char* what;
        std::function<void()> change;
        std::uint64_t meshRebuilds, batchBuilds;
        Probe probe;
    };
    // The cases run in order on one scene, and each starts from what the previous one left: the
    // mask must be disabled before it can be enabled, and the child has to be out before it can
    // move back. The counts are exact: moving the child costs one mesh rebuild, and toggling the
    // mask costs none.
    const std::vector<Case> cases = {
        {"nothing", [] {}, 0, 0, {80, 40, kBlack, "clipped"}},
        {"disabled", [this] { mask->set_enabled(false); }, 0, 1, {80, 40, kRed, "not clipped"}},
        {"enabled", [this] { mask->set_enabled(true); }, 0, 1, {80, 40, kBlack, "clipped"}},
        {"graphic hidden", [this] { mask->set_showMaskGraphic(false); }, 0, 1, {30, 30, kBlack, "hidden"}},
        {"graphic shown", [this] { mask->set_showMaskGraphic(true); }, 0, 1, {30, 30, kGreen, "shown"}},
        {"the child moved out", [&] { child->transform()->SetParent(outside, false); }, 1, 1,
         {80, 40, kRed, "no longer clipped"}},
        {"the child moved back", [&] { child->transform()->SetParent(maskImage->transform(), false); }, 1, 1,
         {80, 40, kBlack, "clipped again"}},
        {"nothing again", [] {}, 0, 0, {80, 40, kBlack, "clipped"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CanvasModule::Stats before = Stats();
        c.change();
        Step();
        EXPECT_EQ(Stats().meshRebuilds - before.meshRebuilds, c.meshRebuilds);
        EXPECT_EQ(Stats().batchBuilds - before.batchBuilds, c.batchBuilds);
        ExpectPixels({c.probe});
    }
}

TEST_F(MaskTest, AMaskWithoutAGraphicMasksNothingAndSaysSoOnce) {
    Canvas* canvas = MakeCanvas();
    RectTransform* holder = MakeRect(canvas, "Holder", Rect(20, 20, 60, 40));
    // Holder has a RectTransform but no graphic, so the mask has a size and no shape. Content
    // spans 0..120 x 0..80, so (10, 10) lies outside Holder and would be black if the rect itself
    // clipped.
    auto* mask = holder->gameObject()->AddComponent<Mask>();
    MakeGraphic(holder, "Content", Rect(-20, -20, 120, 80), Color::red());
    Step(3);
    EXPECT_FALSE(mask->MaskEnabled());
    ExpectPixels({{10, 10, kRed, "not clipped"}});
    EXPECT_EQ(log().CountContaining("has no Graphic"), 1) << log().Dump();
}

TEST_F(MaskTest, AMaskLoadsFromADocument) {
    // Anchors and pivot all at (0, 0) make anchoredPosition the offset between the lower-left
    // corners. Window covers 20..80 x 20..60, and Content at -20 from there covers 0..120 x 0..80,
    // past the mask on all sides.
    const Json rect = {{"anchorMin", {0, 0}}, {"anchorMax", {0, 0}}, {"pivot", {0, 0}}};
    Json maskRect = rect, contentRect = rect;
    maskRect["sizeDelta"] = {60, 40};
    maskRect["anchoredPosition"] = {20, 20};
    contentRect["sizeDelta"] = {120, 80};
    contentRect["anchoredPosition"] = {-20, -20};
    Json doc = DocumentOf({ObjectDraft("UI").With("RectTransform").With("Canvas").Child(
        ObjectDraft("Window")
            .With("RectTransform", maskRect)
            .With("Image", {{"color", {0, 1, 0, 1}}})
            .With("Mask", {{"showMaskGraphic", false}})
            .Child(ObjectDraft("Content")
                       .With("RectTransform", contentRect)
                       .With("Image", {{"color", {1, 0, 0, 1}}})))});
    auto roots = ObjectDocument::Load(doc, nullptr, nullptr, DocumentOptions{"Assets/Test/window.prefab", {}});
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
    auto* mask = roots[0]->GetComponentInChildren<Mask>();
    ASSERT_NE(mask, nullptr);
    EXPECT_FALSE(mask->showMaskGraphic());
    Step();
    ExpectPixels({{50, 40, kRed, "inside"}, {10, 10, kBlack, "outside"}});
}

TEST_F(MaskTest, ScriptsSetUpAMask) {
    auto lua = std::make_unique<LuaState>();
    // Names without `local` become globals, which the checks below read. Locals end with the
    // script, which is why the second one looks the window up by name.
    luatest::Script(*lua, R"(
        local ui = GameObject("UI", RectTransform, Canvas)
        local window = GameObject("Window", RectTransform, Image, Mask)
        window.transform:SetParent(ui.transform, false)
        local rt = window:GetComponent(RectTransform)
        rt.anchorMin = Vector2(0, 0); rt.anchorMax = Vector2(0, 0); rt.pivot = Vector2(0, 0)
        rt.sizeDelta = Vector2(60, 40); rt.anchoredPosition = Vector2(20, 20)
        local mask = window:GetComponent(Mask)
        shown = tostring(mask.showMaskGraphic)
        mask.showMaskGraphic = false
        enabled = tostring(mask:MaskEnabled())
        sameGraphic = tostring(mask.graphic == window:GetComponent(Image))
    )");
    Step();  // the canvas placed
    luatest::Script(*lua, R"(
        local mask = GameObject.Find("Window"):GetComponent(Mask)
        inside = tostring(mask:IsRaycastLocationValid(Vector2(30, 30), nil))
        outside = tostring(mask:IsRaycastLocationValid(Vector2(90, 30), nil))
    )");
    // A global that no script has set yields a placeholder text, so the comparison fails with a
    // readable value.
    auto global = [&](const char* name) { return lua->GetGlobal(name).AsString().value_or("<none>"); };
    EXPECT_EQ(global("shown"), "true");
    EXPECT_EQ(global("enabled"), "true");
    EXPECT_EQ(global("sameGraphic"), "true");
    EXPECT_EQ(global("inside"), "true");
    EXPECT_EQ(global("outside"), "false");
    ExpectPixels({{30, 30, kBlack, "showMaskGraphic set from the script"}});
    // Comes last because `global` reads through this pointer.
    lua.reset();
}

}  // namespace
