// Whole frames through the render loop, checked by their pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/assets/Shader.h"
#include "engine/core/ComponentType.h"
#include "engine/render/Graphics.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderLoop.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/SortingLayer.h"
#include "engine/render/TrailRenderer.h"
#include "tests/engine/render/scene/SceneTestUtil.h"

namespace engine {
namespace {

using scenetest::Describe;
using scenetest::SameRGB;
using scenetest::SceneFixture;

const Color32 kRed(255, 0, 0, 255), kGreen(0, 255, 0, 255), kBlue(0, 0, 255, 255), kBlack(0, 0, 0, 255);

// The tests rely on one fixed mapping: the screen is 64 x 64 pixels, one world unit is one pixel,
// and the world origin lies at (32, 32) with y pointing up. A world point (x, y) therefore lands
// at (32 + x, 32 + y).
class SceneDrawTest : public SceneFixture {};

// ---- sprites --------------------------------------------------------------

TEST_F(SceneDrawTest, SpriteCoversItsPixelsAndNothingElse) {
    MakeCamera();
    SpriteRenderer* sr = MakeSprite("S", 8, 4, Color::red(), {-10, 6, 0});
    Step();
    // Centre (22, 38) on screen; 8 x 4 pixels: x 18..25, y 36..39.
    for (int y = 30; y < 46; ++y)
        for (int x = 10; x < 34; ++x) {
            // The sprite's edges lie at x 18 and 26 and at y 36 and 40. A pixel counts when its
            // centre is inside, so column 25 (centre 25.5) is in and column 26 is out.
            const bool inside = x >= 18 && x <= 25 && y >= 36 && y <= 39;
            EXPECT_TRUE(SameRGB(Pixel(x, y), inside ? kRed : kBlack)) << x << "," << y << " " << Describe(Pixel(x, y));
        }
    EXPECT_TRUE(sr->isVisible());

    // Tint and mirror: a half-red, half-green texture flips sides.
    auto* tex = Asset::Create<Texture2D>(2, 1, TextureFormat::RGBA32, false);
    tex->SetPixel(0, 0, Color::red());
    tex->SetPixel(1, 0, Color::green());
    tex->set_filterMode(FilterMode::Point);
    tex->Apply();
    // At 0.125 pixels per unit the 2 x 1 texture becomes 16 x 8 units. Red covers columns 24 to 31
    // and green 32 to 39, so columns 28 and 36 sample the middle of each half.
    sr->set_sprite(Sprite::Create(tex, Rect(0, 0, 2, 1), {0.5f, 0.5f}, 0.125f));  // 16 x 8 units
    sr->transform()->set_position({0, 0, 0});
    Step();
    EXPECT_TRUE(SameRGB(Pixel(28, 32), kRed)) << Describe(Pixel(28, 32));
    EXPECT_TRUE(SameRGB(Pixel(36, 32), kGreen)) << Describe(Pixel(36, 32));
    sr->set_flipX(true);
    // Half alpha over the black background halves each colour, 255 to about 128. The tolerance of
    // 2 in the checks below absorbs rounding.
    sr->set_color(Color(1, 1, 1, 0.5f));
    Step();
    EXPECT_TRUE(SameRGB(Pixel(28, 32), Color32(0, 128, 0, 255), 2)) << Describe(Pixel(28, 32));
    EXPECT_TRUE(SameRGB(Pixel(36, 32), Color32(128, 0, 0, 255), 2)) << Describe(Pixel(36, 32));
}

TEST_F(SceneDrawTest, SlicedSpriteKeepsItsBorders) {
    MakeCamera();
    // 12 x 12: a 4-pixel red frame around a green centre.
    auto* tex = Asset::Create<Texture2D>(12, 12, TextureFormat::RGBA32, false);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            tex->SetPixel(x, y, (x < 4 || x >= 8 || y < 4 || y >= 8) ? Color::red() : Color::green());
    tex->set_filterMode(FilterMode::Point);
    tex->Apply();
    // The last argument is the border in texture pixels, 4 on each side, which matches the red
    // frame painted above.
    Sprite* sprite = Sprite::Create(tex, Rect(0, 0, 12, 12), {0.5f, 0.5f}, 1.0f, 0, SpriteMeshType::FullRect, {4, 4, 4, 4});
    GameObject* go = GameObject::Create("Panel");
    auto* sr = go->AddComponent<SpriteRenderer>();
    sr->set_sprite(sprite);

    struct Case {
        SpriteDrawMode mode;
        Color32 at6;  // 6 pixels in from the left edge, on the middle row
    };
    // Both modes draw a 36 x 36 panel. Simple stretches the frame with the rest, from 4 to 12
    // pixels, so 6 pixels in is still red. Sliced keeps the frame at 4 pixels, so the same spot is
    // already in the green centre.
    for (const Case c : {Case{SpriteDrawMode::Simple, kRed}, Case{SpriteDrawMode::Sliced, kGreen}}) {
        sr->set_drawMode(c.mode);
        if (c.mode == SpriteDrawMode::Simple) go->transform()->set_localScale({3, 3, 1});  // stretched: 36 x 36
        else {
            // The Simple pass left a scale of 3 behind. Without this reset the sliced size of 36
            // would be drawn 108 wide.
            go->transform()->set_localScale({1, 1, 1});
            sr->set_size({36, 36});
        }
        Step();
        // The quad spans x 14..49.
        EXPECT_TRUE(SameRGB(Pixel(14 + 2, 32), kRed)) << static_cast<int>(c.mode);
        EXPECT_TRUE(SameRGB(Pixel(14 + 6, 32), c.at6)) << static_cast<int>(c.mode) << " " << Describe(Pixel(20, 32));
        EXPECT_TRUE(SameRGB(Pixel(32, 32), kGreen));
        EXPECT_TRUE(SameRGB(Pixel(13, 32), kBlack));
        EXPECT_TRUE(SameRGB(Pixel(50, 32), kBlack));
    }
    EXPECT_EQ(sr->size(), Vector2(36, 36));
    EXPECT_EQ(sr->bounds().size(), Vector3(36, 36, 0));
}

// ---- sorting --------------------------------------------------------------

// Records the order renderers were drawn in (OnWillRenderObject).
std::vector<std::string>* gDrawOrder = nullptr;
// Appends its object's name each time the renderer beside it is about to be drawn. The null check
// lets a probe exist while no test is recording.
class DrawProbe : public Behaviour {
public:
    void OnWillRenderObject() {
        if (gDrawOrder) gDrawOrder->push_back(gameObject()->name());
    }
    // The hook is not virtual; this table is what ties the message name to the method.
    static void DeclareMessages(MessageTable& t) { t.Add("OnWillRenderObject", &DrawProbe::OnWillRenderObject); }
};

struct SortEntry {
    const char* name;
    const char* layer;  // sorting layer name
    int order;
    float z;            // distance: the camera sits at z = -10
    bool opaque;        // a queue-2000 mesh instead of a sprite
};

// One scene of renderers together with the names in the order they should be drawn, first drawn
// first. The text in what labels a failure.
struct SortCase {
    const char* what;
    std::vector<SortEntry> entries;
    std::vector<std::string> expected;
};

TEST_F(SceneDrawTest, RenderersSortByQueueLayerOrderAndDistance) {
    // The order of this list is the sort order: Background draws first and Foreground last,
    // whatever the entries are called.
    SortingLayer::Define({"Background", "Default", "Foreground"});
    MakeCamera();
    Shader* opaqueShader = Shader::Find("Unlit/Texture");
    ASSERT_NE(opaqueShader, nullptr);
    Mesh* quad = Asset::Create<Mesh>("quad");
    quad->set_vertices({{-4, -4, 0}, {4, -4, 0}, {4, 4, 0}, {-4, 4, 0}});
    quad->set_triangles({0, 1, 2, 0, 2, 3});

    // The cases go through the sort keys one at a time, with the stronger keys tied where a weaker
    // one is tested. Sprites go far to near so that blending works over what lies behind. Opaque
    // meshes go near to far, and before any sprite: in the last case the sprite comes last despite
    // its lower layer and its order of -100.
    const SortCase cases[] = {
        {"layers before orders", {{"a", "Foreground", -5, 0, false}, {"b", "Background", 9, 0, false}, {"c", "Default", 0, 0, false}},
         {"b", "c", "a"}},
        {"orders within a layer", {{"a", "Default", 3, 0, false}, {"b", "Default", -1, 0, false}, {"c", "Default", 1, 0, false}},
         {"b", "c", "a"}},
        {"far to near when tied", {{"near", "Default", 0, 1, false}, {"far", "Default", 0, 20, false}, {"mid", "Default", 0, 5, false}},
         {"far", "mid", "near"}},
        {"equal: the order they came", {{"x", "Default", 0, 0, false}, {"y", "Default", 0, 0, false}, {"z", "Default", 0, 0, false}},
         {"x", "y", "z"}},
        {"opaque first, near to far", {{"sprite", "Background", -100, 50, false}, {"farMesh", "Default", 0, 20, true}, {"nearMesh", "Default", 0, 1, true}},
         {"nearMesh", "farMesh", "sprite"}},
    };
    for (const auto& c : cases) {
        std::vector<GameObject*> made;
        for (const auto& e : c.entries) {
            GameObject* go = GameObject::Create(e.name);
            // Only z differs between entries. The camera is at z = -10, so z = 1 is 11 units away
            // and z = 20 is 30 units away.
            go->transform()->set_position({0, 0, e.z});
            Renderer* r = nullptr;
            if (e.opaque) {
                go->AddComponent<MeshFilter>()->set_sharedMesh(quad);
                r = go->AddComponent<MeshRenderer>();
                r->set_sharedMaterial(Asset::Create<Material>(Ref<Shader>(opaqueShader)));
            } else {
                auto* sr = go->AddComponent<SpriteRenderer>();
                sr->set_sprite(Sprite::Create(SolidTexture(4, 4, Color::white()), Rect(0, 0, 4, 4), {0.5f, 0.5f}, 1));
                r = sr;
            }
            // Layer and order are set through the Renderer base, so meshes and sprites take the
            // same path from here on.
            r->set_sortingLayerName(e.layer);
            r->set_sortingOrder(e.order);
            go->AddComponent<DrawProbe>();
            made.push_back(go);
        }
        std::vector<std::string> order;
        // The global points at the local list only while the frame runs. It is cleared before the
        // list goes out of scope, so a probe cannot write to a dead vector.
        gDrawOrder = &order;
        Step();
        gDrawOrder = nullptr;
        EXPECT_EQ(order, c.expected) << c.what;
        // Destroyed at once, so that the next case's frame draws and records only its own objects.
        for (GameObject* go : made) Object::DestroyImmediate(go);
    }
}

TEST_F(SceneDrawTest, LaterSortedSpriteCoversTheEarlierOne) {
    SortingLayer::Define({"Background", "Default"});
    MakeCamera();
    // Red is 10 units from the camera and green 15. They cover the same pixels, so the centre
    // pixel shows which one was drawn last.
    SpriteRenderer* red = MakeSprite("red", 8, 8, Color::red(), {0, 0, 0});
    SpriteRenderer* green = MakeSprite("green", 8, 8, Color::green(), {0, 0, 5});  // farther
    Step();
    EXPECT_TRUE(SameRGB(Pixel(32, 32), kRed)) << "nearer draws last";
    green->set_sortingOrder(1);
    Step();
    EXPECT_TRUE(SameRGB(Pixel(32, 32), kGreen)) << "higher order draws last";
    // Red now has the higher order, 2 against 1, but a lower layer. The layer is compared first,
    // so green stays on top.
    red->set_sortingOrder(2);
    red->set_sortingLayerName("Background");
    Step();
    EXPECT_TRUE(SameRGB(Pixel(32, 32), kGreen)) << "Background under Default whatever the order";
    EXPECT_EQ(red->sortingLayerName(), "Background");
}

// ---- culling --------------------------------------------------------------

TEST_F(SceneDrawTest, CullingMaskAndViewVolume) {
    Camera* cam = MakeCamera();
    SpriteRenderer* onLayer8 = MakeSprite("eight", 8, 8, Color::red(), {0, 0, 0});
    // Layers and culling mask bits share their numbering: an object on layer 8 is drawn when bit 8
    // of the camera's mask is set.
    onLayer8->gameObject()->set_layer(8);
    // The camera sees x from -32 to 32, so x = 100 is well outside. The next sprite is centred in
    // x and y, but z = -20 lies behind the camera at z = -10.
    SpriteRenderer* outside = MakeSprite("outside", 8, 8, Color::green(), {100, 0, 0});
    SpriteRenderer* behind = MakeSprite("behind", 8, 8, Color::green(), {0, 0, -20});
    Step();
    EXPECT_TRUE(onLayer8->isVisible());
    EXPECT_FALSE(outside->isVisible());
    EXPECT_FALSE(behind->isVisible());
    EXPECT_TRUE(SameRGB(Pixel(32, 32), kRed));

    // Every bit except bit 8 is set, so only the object on layer 8 drops out. isVisible() follows
    // the latest frame and turns false again.
    cam->set_cullingMask(~(1 << 8));
    Step();
    EXPECT_FALSE(onLayer8->isVisible());
    EXPECT_TRUE(SameRGB(Pixel(32, 32), kBlack));

    // The mask lets layer 8 through again, so the disabled renderer is the only reason left for
    // the pixel to stay black.
    cam->set_cullingMask(1 << 8);
    onLayer8->set_enabled(false);
    Step();
    EXPECT_FALSE(onLayer8->isVisible()) << "a disabled renderer is not drawn";
    EXPECT_TRUE(SameRGB(Pixel(32, 32), kBlack));
}

// ---- clear flags and several cameras --------------------------------------

TEST_F(SceneDrawTest, ClearFlagsDecideWhatTheSecondCameraKeeps) {
    struct Case {
        CameraClearFlags flags;
        Color32 expected;
    };
    // There is nothing to draw in this scene, so a pixel shows only which camera cleared its
    // colour last. The lower depth renders first, so second starts out as the last one.
    Camera* first = MakeCamera("first", Color::red());
    Camera* second = MakeCamera("second", Color::blue());
    first->set_depth(0);
    second->set_depth(1);
    // SolidColor and, with no skybox set up here, Skybox both fill with the second camera's blue.
    // Depth and Nothing leave the colour alone, so the first camera's red shows through.
    for (const Case c : {Case{CameraClearFlags::SolidColor, kBlue}, Case{CameraClearFlags::Skybox, kBlue},
                         Case{CameraClearFlags::Depth, kRed}, Case{CameraClearFlags::Nothing, kRed}}) {
        second->set_clearFlags(c.flags);
        Step();
        EXPECT_TRUE(SameRGB(Pixel(10, 10), c.expected)) << static_cast<int>(c.flags) << " " << Describe(Pixel(10, 10));
    }
    // Depth order, not creation order, decides who draws last.
    second->set_clearFlags(CameraClearFlags::SolidColor);
    // Depth 5 against 1 moves the first camera to the end, so its red clear now covers the blue.
    first->set_depth(5);
    Step();
    EXPECT_TRUE(SameRGB(Pixel(10, 10), kRed));
    // A viewport clears only its own rect.
    first->set_rect({0.5f, 0, 0.5f, 1});
    Step();
    EXPECT_TRUE(SameRGB(Pixel(10, 10), kBlue));
    EXPECT_TRUE(SameRGB(Pixel(50, 10), kRed));
}

TEST_F(SceneDrawTest, TargetTextureThenBlitToTheScreen) {
    Camera* cam = MakeCamera("rt", Color::blue());
    // The texture has the size of the screen, so the blit below maps pixel to pixel and the same
    // coordinates can be checked in both.
    auto* rt = Asset::Create<RenderTexture>(64, 64, 24);
    cam->set_targetTexture(rt);
    MakeSprite("S", 8, 8, Color::red(), {0, 0, 0});
    Step();
    // The picture went into the texture; the screen only got its clear.
    EXPECT_TRUE(SameRGB(rt->target().GetPixel(32, 32), kRed));
    EXPECT_TRUE(SameRGB(rt->target().GetPixel(5, 5), kBlue));
    EXPECT_TRUE(SameRGB(Pixel(32, 32), kBlack));

    // A null destination stands for the screen. The copy takes effect at once, without another
    // frame.
    Graphics::Blit(rt, nullptr);
    EXPECT_TRUE(SameRGB(Pixel(32, 32), kRed)) << Describe(Pixel(32, 32));
    EXPECT_TRUE(SameRGB(Pixel(5, 5), kBlue)) << Describe(Pixel(5, 5));
}

// ---- hooks ----------------------------------------------------------------

std::vector<std::string>* gHooks = nullptr;

// Records when the camera's own hooks run. The methods write through gHooks without a check, so a
// list must be attached before any frame that renders this camera.
class CameraHooks : public Behaviour {
public:
    void OnPreRender() { gHooks->push_back("pre"); }
    void OnPostRender() { gHooks->push_back("post"); }
    static void DeclareMessages(MessageTable& t) {
        t.Add("OnPreRender", &CameraHooks::OnPreRender);
        t.Add("OnPostRender", &CameraHooks::OnPostRender);
    }
};

// Copies source to destination, optionally painting one marker pixel.
class CopyEffect : public Behaviour, public ImageEffect {
public:
    // Written to gHooks on each run, so the list shows which effects ran and in what order.
    std::string label;
    bool mark = false;
    // The source's corner pixel as this effect received it, taken before anything is written. It
    // shows what the previous stage passed on.
    Color32 seenAtOrigin;
    void OnRenderImage(RenderTexture* source, RenderTexture* destination) override {
        gHooks->push_back(label);
        const raster::Target& src = source->target();
        // A null destination marks the last effect in the chain, which writes straight to the
        // screen.
        raster::Target& dst = destination ? destination->target() : render::ScreenTarget();
        seenAtOrigin = src.GetPixel(0, 0);
        // The loop runs over the size of the source, so the destination has to be at least as
        // large.
        for (int y = 0; y < src.height(); ++y)
            for (int x = 0; x < src.width(); ++x) dst.SetPixel(x, y, src.GetPixel(x, y));
        // Painted after the copy, which would otherwise overwrite it.
        if (mark) dst.SetPixel(0, 0, Color32(1, 2, 3, 255));
    }
};

TEST_F(SceneDrawTest, HooksRunInOrderAndImageEffectsChain) {
    std::vector<std::string> hooks;
    gHooks = &hooks;
    Camera* cam = MakeCamera("cam", Color::blue());
    cam->gameObject()->AddComponent<CameraHooks>();
    // Effects run in the order they were added to the camera's object, so A feeds B.
    auto* a = cam->gameObject()->AddComponent<CopyEffect>();
    a->label = "effect A";
    a->mark = true;
    auto* b = cam->gameObject()->AddComponent<CopyEffect>();
    b->label = "effect B";
    MakeSprite("S", 8, 8, Color::red(), {0, 0, 0});
    Step();
    gHooks = nullptr;
    // OnPostRender comes before the first effect: the effects work on the finished picture of the
    // camera.
    EXPECT_EQ(hooks, (std::vector<std::string>{"pre", "post", "effect A", "effect B"}));
    EXPECT_TRUE(SameRGB(b->seenAtOrigin, Color32(1, 2, 3, 255))) << "B got A's output";
    // The marker was painted by A alone. Finding it on the screen shows that B copied A's output
    // and not the camera's picture.
    EXPECT_TRUE(SameRGB(Pixel(0, 0), Color32(1, 2, 3, 255)));
    EXPECT_TRUE(SameRGB(Pixel(32, 32), kRed));
    EXPECT_TRUE(SameRGB(Pixel(5, 5), kBlue));

    // A disabled effect drops out of the chain.
    hooks.clear();
    // The pointer was cleared after the previous frame and has to be set again, since both the
    // hooks and the effects write through it.
    gHooks = &hooks;
    a->set_enabled(false);
    Step();
    gHooks = nullptr;
    EXPECT_EQ(hooks, (std::vector<std::string>{"pre", "post", "effect B"}));
    // With A out of the chain B receives the camera's picture itself, whose corner is the blue
    // background.
    EXPECT_TRUE(SameRGB(Pixel(0, 0), kBlue));
}

// ---- lines and trails -----------------------------------------------------

TEST_F(SceneDrawTest, LineRendererDrawsAStripOfItsWidth) {
    MakeCamera();
    GameObject* go = GameObject::Create("Line");
    auto* line = go->AddComponent<LineRenderer>();
    line->SetPositions({{-20, 0.25f, 0}, {20, 0.25f, 0}});
    line->set_startWidth(4);
    line->set_endWidth(4);
    line->set_startColor(Color::red());
    line->set_endColor(Color::red());
    // The camera looks along z and the object is not rotated, so facing the view and facing the
    // object's z axis must give the same strip.
    for (LineAlignment align : {LineAlignment::View, LineAlignment::TransformZ}) {
        line->set_alignment(align);
        Step();
        // y from 30.25 to 34.25: rows 30..33 have their centres inside.
        for (int y = 27; y < 38; ++y) {
            const bool inside = y >= 30 && y <= 33;
            EXPECT_TRUE(SameRGB(Pixel(32, y), inside ? kRed : kBlack)) << static_cast<int>(align) << " y " << y;
        }
        // The line runs from x = -20 to 20, columns 12 to 51 on screen. Column 13 is just inside,
        // 10 and 53 are outside.
        EXPECT_TRUE(SameRGB(Pixel(13, 32), kRed));
        EXPECT_TRUE(SameRGB(Pixel(10, 32), kBlack));
        EXPECT_TRUE(SameRGB(Pixel(53, 32), kBlack));
    }
    // Width tapers along the length; colours blend.
    line->set_alignment(LineAlignment::View);
    line->set_endWidth(0);
    line->set_endColor(Color::blue());
    Step();
    // Row 33 has its centre 1.25 above the line's axis. At column 13 the half width is still about
    // 1.9, so it is covered, and the blend has barely left red. At column 50 the half width is
    // under 0.1, so the same row stays black.
    EXPECT_TRUE(SameRGB(Pixel(13, 33), kRed, 30)) << Describe(Pixel(13, 33));
    EXPECT_TRUE(SameRGB(Pixel(50, 33), kBlack)) << "the thin end";
    // Column 32 is about halfway along the line, where red and blue mix in nearly equal parts. Its
    // centre is slightly past the middle, which the tolerance of 8 allows for.
    const Color32 mid = Pixel(32, 32);
    EXPECT_NEAR(mid.r, 128, 8);
    EXPECT_NEAR(mid.b, 127, 8);

    // Local space follows the object.
    line->set_endWidth(4);
    line->set_useWorldSpace(false);
    go->transform()->set_position({0, -20, 0});
    Step();
    EXPECT_TRUE(SameRGB(Pixel(32, 31), kBlack));
    EXPECT_FALSE(SameRGB(Pixel(32, 12), kBlack));

    line->set_positionCount(1);
    EXPECT_EQ(line->positionCount(), 1);
    // Only index 0 is left after the count was set to 1, so index 3 is refused with a logged
    // message.
    line->SetPosition(3, {});
    EXPECT_TRUE(log().Contains("out of bounds"));
}

TEST_F(SceneDrawTest, TrailPointsAgeOutWithGameTime) {
    MakeCamera();
    GameObject* go = GameObject::Create("Trail");
    auto* trail = go->AddComponent<TrailRenderer>();
    trail->set_time(0.5f);
    // Each frame moves 2 units, more than this distance of 1, so no frame is skipped.
    trail->set_minVertexDistance(1.0f);
    trail->set_startWidth(4);
    trail->set_endWidth(4);
    trail->set_startColor(Color::green());
    trail->set_endColor(Color::green());
    // 10 frames at 0.1 s, moving 2 units a frame: one point each.
    for (int i = 0; i < 10; ++i) {
        // The object is moved before the frame runs, so the frame records the new position.
        go->transform()->set_position({-20.0f + 2.0f * static_cast<float>(i), 0, 0});
        rt().StepFrame(0.1);
    }
    // Frame i ran at 0.1 (i + 1) s with the object at -20 + 2i. Points live
    // 0.5 s: at 1.0 s those of frames 4..9 (born 0.5..1.0) remain.
    EXPECT_EQ(trail->positionCount(), 6);
    // Index 0 is the oldest point: frame 4 at -20 + 8 = -12. The newest is frame 9 at -20 + 18 =
    // -2.
    EXPECT_EQ(trail->GetPosition(0), Vector3(-12, 0, 0));
    EXPECT_EQ(trail->GetPosition(5), Vector3(-2, 0, 0));
    EXPECT_TRUE(SameRGB(Pixel(32 - 6, 32), kGreen)) << Describe(Pixel(26, 32));
    EXPECT_TRUE(SameRGB(Pixel(32 - 16, 32), kBlack)) << "aged out";

    // 10 ms later the oldest point is past its time; a small move adds nothing.
    go->transform()->set_position({-1.5f, 0, 0});
    // The object moved only 0.5 units from the last point, below the minimum of 1. At 1.01 s the
    // point from frame 4 is 0.51 s old and goes, which leaves frame 5 at -10 as the oldest.
    rt().StepFrame(0.01);
    EXPECT_EQ(trail->positionCount(), 5);
    EXPECT_EQ(trail->GetPosition(0), Vector3(-10, 0, 0));

    // Switching emission off adds no new points but lets the old ones age. The newest was born at
    // 1.0 s, and six more frames bring the clock to 1.61 s, past its half second.
    trail->set_emitting(false);
    rt().StepFrames(6, 0.1);
    EXPECT_EQ(trail->positionCount(), 0);
    EXPECT_TRUE(SameRGB(Pixel(26, 32), kBlack));

    trail->set_emitting(true);
    rt().StepFrame(0.1);
    // The object has not moved since emission stopped, yet a point appears: an empty trail has no
    // last point to measure the minimum distance from.
    EXPECT_EQ(trail->positionCount(), 1);
    trail->Clear();
    EXPECT_EQ(trail->positionCount(), 0);
}

// ---- meshes ---------------------------------------------------------------

TEST_F(SceneDrawTest, SubMeshesDrawWithTheirOwnMaterials) {
    MakeCamera();
    Mesh* mesh = Asset::Create<Mesh>("two quads");
    // The quads meet at x = 0 but have separate vertices, 0 to 3 on the left and 4 to 7 on the
    // right. On screen they cover columns 16 to 31 and 32 to 47, so column 56 is background.
    mesh->set_vertices({{-16, -8, 0}, {0, -8, 0}, {0, 8, 0}, {-16, 8, 0}, {0, -8, 0}, {16, -8, 0}, {16, 8, 0}, {0, 8, 0}});
    mesh->set_subMeshCount(2);
    mesh->SetTriangles({0, 1, 2, 0, 2, 3}, 0);
    mesh->SetTriangles({4, 5, 6, 4, 6, 7}, 1);
    GameObject* go = GameObject::Create("Mesh");
    go->AddComponent<MeshFilter>()->set_sharedMesh(mesh);
    auto* mr = go->AddComponent<MeshRenderer>();
    Shader* shader = Shader::Find("Sprites/Default");
    ASSERT_NE(shader, nullptr);
    auto* red = Asset::Create<Material>(Ref<Shader>(shader));
    red->set_color(Color::red());
    auto* green = Asset::Create<Material>(Ref<Shader>(shader));
    green->set_color(Color::green());

    // Materials are matched to sub-meshes by index. The mesh has no vertex colours, so each quad
    // shows its material's colour unchanged.
    mr->set_sharedMaterials({red, green});
    Step();
    EXPECT_TRUE(SameRGB(Pixel(24, 32), kRed));
    EXPECT_TRUE(SameRGB(Pixel(40, 32), kGreen));
    EXPECT_TRUE(SameRGB(Pixel(56, 32), kBlack));

    // One material: the second sub-mesh has none and is not drawn.
    mr->set_sharedMaterials({green});
    Step();
    EXPECT_TRUE(SameRGB(Pixel(24, 32), kGreen));
    EXPECT_TRUE(SameRGB(Pixel(40, 32), kBlack));

    // The bounds follow the transform.
    go->transform()->set_position({100, 0, 0});
    // No frame is run after the move: the bounds are current as soon as the transform changes.
    EXPECT_EQ(mr->bounds().center, Vector3(100, 0, 0));
    EXPECT_EQ(mr->bounds().size(), Vector3(32, 16, 0));
}

// ---- capture --------------------------------------------------------------

TEST_F(SceneDrawTest, CaptureScreenshotWritesThePictureAsPng) {
    MakeCamera("cam", Color::blue());
    MakeSprite("S", 8, 8, Color::red(), {-10, 4, 0});
    Step();
    const auto file = rt().root() / "shots" / "frame.png";
    ASSERT_TRUE(ScreenCapture::CaptureScreenshot(file.string()));
    // No temporary file may be left beside the picture after a successful capture.
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The 1 x 1 size is only a placeholder; LoadImage resizes the texture to the picture, as the
    // next checks show.
    auto* decoded = Asset::Create<Texture2D>(1, 1);
    ASSERT_TRUE(decoded->LoadImage(bytes));
    ASSERT_EQ(decoded->width(), 64);
    ASSERT_EQ(decoded->height(), 64);
    const raster::Target& screen = render::ScreenTarget();
    // Mismatches are counted so that a broken picture gives one failure and not up to 4096. PNG is
    // lossless, so the colours are compared with a tolerance of 0, and the file must be fully
    // opaque.
    int mismatches = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const Color32 want = screen.GetPixel(x, y);
            const Color32 got = decoded->GetPixel(x, y);
            if (!SameRGB(want, got, 0) || got.a != 255) ++mismatches;
        }
    EXPECT_EQ(mismatches, 0);
    // The sprite's centre is at row 36, counted from the bottom. In a picture stored upside down
    // it would be at row 27, and this pixel would be blue.
    EXPECT_TRUE(SameRGB(Color32(decoded->GetPixel(22, 36)), kRed)) << "row 0 is the bottom";

    // The argument multiplies the size, so 64 becomes 128. Pixel (22, 36) turns into the 2 x 2
    // block from (44, 72) to (45, 73).
    Texture2D* tex = ScreenCapture::CaptureScreenshotAsTexture(2);
    EXPECT_EQ(tex->width(), 128);
    EXPECT_TRUE(SameRGB(Color32(tex->GetPixel(45, 73)), kRed));

    // Among the refused paths are ones that climb out of the root, also when the climb is hidden
    // behind a folder as in a/../../b.png, and one that names an existing folder instead of a
    // file.
    const std::vector<std::string> bad = {"", "../escape.png", (rt().root() / "shots").string(), "a/../../b.png"};
    for (const std::string& path : bad) {
        EXPECT_FALSE(ScreenCapture::CaptureScreenshot(path)) << path;
    }
    EXPECT_TRUE(log().Contains("CaptureScreenshot"));
}

TEST_F(SceneDrawTest, NoCameraLeavesTheScreenAlone) {
    // Without cameras or overlays the loop does nothing at all...
    Step(2);
    // ...and a screen drawn before is cleared once the cameras go.
    Camera* cam = MakeCamera("cam", Color::blue());
    Step();
    EXPECT_TRUE(SameRGB(Pixel(1, 1), kBlue));
    // The camera's object is removed at once, so the next frame already runs without a camera and
    // must not leave the old blue picture standing.
    Object::DestroyImmediate(cam->gameObject());
    Step();
    EXPECT_TRUE(SameRGB(Pixel(1, 1), kBlack));

    // Overlay passes draw after the cameras, lower order first.
    std::vector<int> ran;
    // Registered with the higher order first, so the result below can only come from the order
    // numbers. The returned handle is kept because it is needed to remove the pass.
    const auto t2 = RenderLoop::AddOverlayPass([&] { ran.push_back(2); }, 2);
    RenderLoop::AddOverlayPass([&] { ran.push_back(1); }, 1);
    Step();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    RenderLoop::RemoveOverlayPass(t2);
    Step();
    // The list is not cleared between frames: the first frame added 1 and 2, and the second added
    // only 1.
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 1}));
}

}  // namespace
}  // namespace engine
