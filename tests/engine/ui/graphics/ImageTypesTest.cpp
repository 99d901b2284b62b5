// The meshes of the Image types and what a frame draws of them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/assets/ObjectDocument.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/lua/LuaState.h"
#include "engine/ui/LayoutUtility.h"
#include "support/DocumentBuilder.h"
#include "support/LuaScripts.h"
#include "tests/engine/ui/CanvasTestSupport.h"

using namespace engine;
using namespace engine::canvastest;

namespace {

// An Image whose mesh a test can ask for.
class ProbeImage : public Image {
public:
    using Image::OnPopulateMesh;
};

class ImageTypesTest : public CanvasFixture {
protected:
    // A 16 x 16 texture: a 4-pixel red frame round a blue centre, as a
    // sprite bordered by 4 pixels on every side at 100 pixels per unit.
    static Sprite* FramedSprite(float ppu = 100.0f) {
        // The blue centre is 8 x 8 pixels, from 4 to 11 both ways. A border of 4 out of 16 pixels
        // puts the inner cuts at uv 0.25 and 0.75.
        auto* tex = Asset::Create<Texture2D>(16, 16, TextureFormat::RGBA32, false);
        std::vector<Color> px(256);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                px[static_cast<std::size_t>(y * 16 + x)] =
                    (x < 4 || x >= 12 || y < 4 || y >= 12) ? Color::red() : Color::blue();
        tex->SetPixels(px);
        // Point filtering keeps neighbouring colours from blending, so a probed pixel is pure red
        // or blue even close to a cut.
        tex->set_filterMode(FilterMode::Point);
        tex->Apply();
        return Sprite::Create(tex, Rect(0, 0, 16, 16), {0.5f, 0.5f}, ppu, 0, SpriteMeshType::FullRect,
                              Vector4(4, 4, 4, 4));
    }
    // A 16 x 16 sprite without borders: its left half red, its right half
    // green, its top row blue (so a tile's orientation shows).
    static Sprite* PlainSprite(float ppu = 100.0f) {
        auto* tex = Asset::Create<Texture2D>(16, 16, TextureFormat::RGBA32, false);
        // Rows are stored from the bottom up, so y == 15 is the top one. It is tested before the
        // halves and therefore blue over its whole width.
        std::vector<Color> px(256);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                px[static_cast<std::size_t>(y * 16 + x)] =
                    y == 15 ? Color::blue() : x < 8 ? Color::red() : Color::green();
        tex->SetPixels(px);
        tex->set_filterMode(FilterMode::Point);
        tex->Apply();
        return Sprite::Create(tex, Rect(0, 0, 16, 16), {0.5f, 0.5f}, ppu, 0, SpriteMeshType::FullRect);
    }
    // Makes a canvas of its own for each image, so the cases of a loop do not share canvas
    // settings.
    ProbeImage* Typed(Image::Type type, Sprite* sprite, const Rect& r) {
        auto* image = MakeGraphic<ProbeImage>(MakeCanvas(), "Image", r);
        image->set_sprite(sprite);
        image->set_type(type);
        return image;
    }
    ProbeImage* Sliced(const Rect& r, float ppu = 100.0f) {
        auto* image = MakeGraphic<ProbeImage>(MakeCanvas(), "Sliced", r);
        image->set_sprite(FramedSprite(ppu));
        image->set_type(Image::Type::Sliced);
        return image;
    }
    // Asks for the mesh directly, without a frame. The vertices are returned by value, as the
    // helper that holds them ends with this function.
    static std::vector<UIVertex> Mesh(ProbeImage* image) {
        VertexHelper vh;
        image->OnPopulateMesh(vh);
        return vh.vertices();
    }
    // The area the mesh's triangles cover.
    static double Area(ProbeImage* image) {
        // A patch covered twice counts twice and a gap counts as nothing, so comparing the sum
        // with the rect's area catches tiles that overlap or are missing.
        VertexHelper vh;
        image->OnPopulateMesh(vh);
        const auto& v = vh.vertices();
        const auto& ix = vh.indices();
        double area = 0;
        // Written as i + 2 < size because the size is unsigned: size - 2 would wrap round to a
        // huge number for an empty mesh.
        for (std::size_t i = 0; i + 2 < ix.size(); i += 3) {
            const Vector3 a = v[ix[i]].position, b = v[ix[i + 1]].position, c = v[ix[i + 2]].position;
            const double cross =
                static_cast<double>(b.x - a.x) * (c.y - a.y) - static_cast<double>(c.x - a.x) * (b.y - a.y);
            // Half the cross product of two sides is a triangle's area. The absolute value keeps
            // triangles of opposite winding from cancelling out.
            area += std::abs(cross) / 2;
        }
        return area;
    }
};

// Compares with a small tolerance, since positions and uvs come out of divisions that a float need
// not hold exactly.
void ExpectNear(Vector2 actual, Vector2 expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
}
void ExpectNear(const Vector3& actual, Vector2 expected, const std::string& what) {
    ExpectNear(Vector2(actual.x, actual.y), expected, what);
}

TEST_F(ImageTypesTest, SlicedCutsTheRectAtTheScaledBorder) {
    struct Case {
        const char* what;
        Rect rect;
        float spritePpu, multiplier;
        bool fillCenter;
        int vertices;
        float border;  // canvas units from each edge to the inner cut
    };
    // The border is 4 pixels x 100 / sprite pixels per unit / multiplier, so 50 gives 8 and a
    // multiplier of 2 gives 2. Nine cells of 4 vertices make 36, eight make 32. In the 4 x 4 rect
    // two borders of 4 do not fit and shrink to 2 each; the cells between them have no size and
    // are left out, which leaves four corners, 16 vertices.
    const Case cases[] = {
        {"nine cells", Rect(0, 0, 40, 30), 100, 1, true, 36, 4},
        {"no centre", Rect(0, 0, 40, 30), 100, 1, false, 32, 4},
        {"half the sprite's pixels per unit doubles the border", Rect(0, 0, 40, 30), 50, 1, true, 36, 8},
        {"a multiplier of 2 halves it", Rect(0, 0, 40, 30), 100, 2, true, 36, 2},
        {"a rect narrower than the borders shrinks them evenly", Rect(0, 0, 4, 4), 100, 1, true, 16, 2},
    };
    for (const Case& c : cases) {
        ProbeImage* image = Sliced(c.rect, c.spritePpu);
        image->set_fillCenter(c.fillCenter);
        image->set_pixelsPerUnitMultiplier(c.multiplier);
        const std::vector<UIVertex> v = Mesh(image);
        // Fatal on purpose: the checks below index into the mesh, which would be out of bounds if
        // it came back empty.
        ASSERT_EQ(static_cast<int>(v.size()), c.vertices) << c.what;
        // The bottom-left cell: the rect's corner to the border, uvs to the sprite's border.
        EXPECT_EQ(v[0].position, Vector3(0, 0, 0)) << c.what;
        // Within a quad, vertex 0 is the bottom-left corner and vertex 2 the top-right one. The
        // tests here rely on that order.
        EXPECT_EQ(v[2].position, Vector3(c.border, c.border, 0)) << c.what;
        EXPECT_EQ(v[0].uv0, Vector2(0, 0)) << c.what;
        // The uv stays at 4 / 16 = 0.25 however the border is scaled: scaling changes where the
        // cut falls in the rect, not which pixels belong to the border.
        EXPECT_EQ(v[2].uv0, Vector2(0.25f, 0.25f)) << c.what;
        // The last cell ends at the rect's top-right corner.
        EXPECT_EQ(v[v.size() - 2].position, Vector3(c.rect.width, c.rect.height, 0)) << c.what;
        // Counting two back from the end gives vertex 2 of the last quad, its top-right corner.
        EXPECT_EQ(v[v.size() - 2].uv0, Vector2(1, 1)) << c.what;
    }
}

TEST_F(ImageTypesTest, ASlicedImageDrawsItsBorderAtTheCornersAndItsCentreStretched) {
    ProbeImage* image = Sliced(Rect(20, 20, 80, 60));
    // The image covers 20 to 100 by 20 to 80, with its inner cuts at 24 and 96 across and at 24
    // and 76 up. The first two probes lie in opposite corners.
    Step();
    EXPECT_TRUE(Near(Pixel(21, 21), Color32(255, 0, 0, 255))) << Str(Pixel(21, 21));
    EXPECT_TRUE(Near(Pixel(98, 78), Color32(255, 0, 0, 255))) << Str(Pixel(98, 78));
    // This probe tells slicing from plain stretching. Stretched whole, the red frame would be a
    // quarter of 80 = 20 units wide and reach x = 40, so x = 30 would be red.
    EXPECT_TRUE(Near(Pixel(30, 50), Color32(0, 0, 255, 255))) << "the centre is blue well inside: "
                                                              << Str(Pixel(30, 50));
    image->set_fillCenter(false);
    Step();
    // Black is what the frame shows where nothing is drawn, so the hole in the middle is really
    // empty.
    EXPECT_TRUE(Near(Pixel(30, 50), Color32(0, 0, 0, 255))) << "no centre: " << Str(Pixel(30, 50));
}

TEST_F(ImageTypesTest, TiledRepeatsTheSpriteAndCutsTheLastTiles) {
    struct Case {
        const char* what;
        bool framed;
        float spritePpu, multiplier;
        bool fillCenter;
        Rect rect;
        // Tiles across times tiles up, partial ones included. For 40 x 20 that is 3 x 2 = 6 with
        // tiles of 16, 5 x 3 = 15 with tiles of 8, and 2 x 1 = 2 with tiles of 32.
        int quads;
        // One tile, found by its bottom-left corner: its top-right corner and uvs.
        Vector2 tileMin, tileMax, uvMin, uvMax;
    };
    // A cut tile keeps its scale and shows less of the sprite. In the first case the last tile
    // runs from 32 to 40 and from 16 to 20, so its uvs end at 8 / 16 = 0.5 and 4 / 16 = 0.25. With
    // borders, the last centre tile starts at 4 + 3 x 8 = 28 and is cut at 34: 6 of its 8 units,
    // so its uv ends at 0.25 + 0.5 x 6 / 8 = 0.625.
    const Case cases[] = {
        {"partial tiles at the right and the top", false, 100, 1, true, {0, 0, 40, 20}, 6,
         {32, 16}, {40, 20}, {0, 0}, {0.5f, 0.25f}},
        {"a multiplier of 2 halves the tiles", false, 100, 2, true, {0, 0, 40, 20}, 15,
         {32, 16}, {40, 20}, {0, 0}, {1, 0.5f}},
        {"half the pixels per unit doubles them", false, 50, 1, true, {0, 0, 40, 20}, 2,
         {32, 0}, {40, 20}, {0, 0}, {0.25f, 0.625f}},
        {"a rect smaller than one tile", false, 100, 1, true, {0, 0, 10, 10}, 1,
         {0, 0}, {10, 10}, {0, 0}, {0.625f, 0.625f}},
        // Borders of 4: the centre (30 x 22) takes 4 x 3 tiles of 8, the
        // edges 4 and 3 each, the corners one each.
        {"a bordered sprite repeats its centre", true, 100, 1, true, {0, 0, 38, 30}, 30,
         {28, 20}, {34, 26}, {0.25f, 0.25f}, {0.625f, 0.625f}},
        {"and its edges along their length", true, 100, 1, false, {0, 0, 38, 30}, 18,
         {28, 26}, {34, 30}, {0.25f, 0.75f}, {0.625f, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sprite* sprite = c.framed ? FramedSprite(c.spritePpu) : PlainSprite(c.spritePpu);
        ProbeImage* image = Typed(Image::Type::Tiled, sprite, c.rect);
        image->set_pixelsPerUnitMultiplier(c.multiplier);
        image->set_fillCenter(c.fillCenter);
        const std::vector<UIVertex> v = Mesh(image);
        ASSERT_EQ(static_cast<int>(v.size()), c.quads * 4);
        // Looks at the first vertex of each quad, its bottom-left corner. Searching by position
        // keeps the test free of the order in which centre, edges and corners are built.
        std::size_t q = 0;
        while (q < v.size() && !(v[q].position == Vector3(c.tileMin.x, c.tileMin.y, 0))) q += 4;
        // Must stop the test if the search ran off the end, because v[q] is read next.
        ASSERT_LT(q, v.size()) << "no tile starts there";
        ExpectNear(v[q + 2].position, c.tileMax, "tile's top-right corner");
        ExpectNear(v[q].uv0, c.uvMin, "tile's first uv");
        ExpectNear(v[q + 2].uv0, c.uvMax, "tile's last uv");
        // Without the centre the mesh should cover the rect less the 30 x 22 area inside the
        // borders.
        EXPECT_NEAR(Area(image), c.rect.width * c.rect.height - (c.fillCenter ? 0 : 30 * 22), 1e-2f)
            << "the tiles cover the rect once";
    }
}

TEST_F(ImageTypesTest, TiledGrowsTheTilesOfATinySpriteOnAHugeRect) {
    // 16 pixels at a multiplier of 100: tiles of 0.16 units, 39 million of them.
    for (bool framed : {false, true}) {
        SCOPED_TRACE(framed ? "bordered" : "plain");
        // 1000 / 0.16 is 6250 tiles each way for the plain sprite. The bordered one repeats just
        // its 8-pixel centre, so its tiles would be 0.08 units and about four times as many.
        ProbeImage* image = Typed(Image::Type::Tiled, framed ? FramedSprite() : PlainSprite(), {0, 0, 1000, 1000});
        image->set_pixelsPerUnitMultiplier(100);
        const std::vector<UIVertex> v = Mesh(image);
        const int quads = static_cast<int>(v.size()) / 4;
        // The limit counts all quads, with edges and corners among them for the bordered sprite.
        EXPECT_LE(quads, Image::kMaxTiles);
        // The other side of the limit: falling below a quarter of it would mean that the tiles
        // were made far larger than the limit asks for.
        EXPECT_GT(quads, Image::kMaxTiles / 4) << "grown no more than needed";
        EXPECT_EQ(v[v.size() - 2].position, Vector3(1000, 1000, 0)) << "the last quad still ends at the rect's corner";
        // The tolerance is wide because rounding adds up over a great many small triangles.
        EXPECT_NEAR(Area(image), 1e6, 10.0);
    }
}

TEST_F(ImageTypesTest, FilledHorizontalAndVerticalCutOneQuadFromTheOrigin) {
    using M = Image::FillMethod;
    struct Case {
        const char* what;
        M method;
        // What the number means depends on the method: 0 is the left or the bottom, 1 the right or
        // the top.
        int origin;
        float amount;
        bool preserveAspect;
        Vector2 min, max;  // the quad's corners; uvs are these over the rect's size
    };
    // The cut lies at amount x size from the origin's side. A quarter of 40 is 10, so the quad
    // runs from 0 to 10 from the left and from 30 to 40 from the right. Half of 20 from the top
    // leaves 10 to 20.
    const Case cases[] = {
        {"a quarter from the left", M::Horizontal, 0, 0.25f, false, {0, 0}, {10, 20}},
        {"a quarter from the right", M::Horizontal, 1, 0.25f, false, {30, 0}, {40, 20}},
        {"half from the top", M::Vertical, 1, 0.5f, false, {0, 10}, {40, 20}},
        {"all from the bottom", M::Vertical, 0, 1.0f, false, {0, 0}, {40, 20}},
        {"an amount above 1 is 1", M::Horizontal, 0, 3.0f, false, {0, 0}, {40, 20}},
        {"an unknown origin is the first", M::Horizontal, 7, 0.25f, false, {0, 0}, {10, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeImage* image = Typed(Image::Type::Filled, PlainSprite(), {0, 0, 40, 20});
        image->set_fillMethod(c.method);
        image->set_fillOrigin(c.origin);
        image->set_fillAmount(c.amount);
        const std::vector<UIVertex> v = Mesh(image);
        ASSERT_EQ(v.size(), 4u);
        ExpectNear(v[0].position, c.min, "bottom-left");
        ExpectNear(v[2].position, c.max, "top-right");
        // The uvs shrink along with the quad, so filling uncovers the sprite instead of squeezing
        // it into the smaller area.
        ExpectNear(v[0].uv0, {c.min.x / 40, c.min.y / 20}, "first uv");
        ExpectNear(v[2].uv0, {c.max.x / 40, c.max.y / 20}, "last uv");
    }
}

TEST_F(ImageTypesTest, FilledKeepsTheSpritesAspectAsSimpleDoes) {
    // A square sprite in a 40 x 20 rect with its pivot at the bottom-left:
    // drawn in 20 x 20, half of it filled.
    ProbeImage* image = Typed(Image::Type::Filled, PlainSprite(), {0, 0, 40, 20});
    image->set_fillMethod(Image::FillMethod::Horizontal);
    image->set_fillAmount(0.5f);
    // Without this the half would be taken of the full width, and the corner below would be at
    // (20, 20).
    image->set_preserveAspect(true);
    const std::vector<UIVertex> v = Mesh(image);
    ASSERT_EQ(v.size(), 4u);
    // The uv is still 0.5 across: half of the sprite shows, whatever size it is drawn at.
    ExpectNear(v[2].position, {10, 20}, "top-right");
    ExpectNear(v[2].uv0, {0.5f, 1}, "last uv");
}

TEST_F(ImageTypesTest, FilledRadialEndsItsWedgeAtTheFillAngle) {
    using M = Image::FillMethod;
    struct Case {
        const char* what;
        M method;
        int origin;
        bool clockwise;
        float amount;
        // The pivot, the point where the wedge starts, every corner of the rect it passes and the
        // point where it ends.
        int vertices;
        Vector2 last;  // in the unit square: the wedge's last vertex
        float area;    // of the unit square
    };
    // A quarter of 90 degrees is 22.5, or pi / 8. Seen from the bottom-left corner, that angle
    // meets the right side of the unit square at this height.
    const float tan22 = std::tan(3.14159265f / 8);
    // Angles are taken in the unit square, before it is stretched to the rect. That is why half of
    // Radial90 ends at the far corner of a 40 x 20 rect too. Three quarters of Radial180 from the
    // right go from the pivot (0.5, 0) through (1, 0), (1, 1) and (0, 1) to (0, 0.5): 5 vertices,
    // and 1 - 0.125 = 0.875 of the area. The full circle keeps its end as a vertex apart from its
    // start, hence 7.
    const Case cases[] = {
        {"90 from bottom-left, clockwise: half reaches the far corner", M::Radial90, 0, true, 0.5f, 3, {1, 1}, 0.5f},
        {"90 from bottom-left, counter-clockwise from the bottom edge", M::Radial90, 0, false, 0.25f, 3, {1, tan22},
         tan22 / 2},
        {"90 from top-right, clockwise from the right edge down", M::Radial90, 2, true, 1.0f, 4, {0, 1}, 1},
        {"180 from the bottom, clockwise from the left", M::Radial180, 0, true, 0.25f, 3, {0, 0.5f}, 0.125f},
        {"180 from the bottom, counter-clockwise from the right", M::Radial180, 0, false, 0.75f, 5, {0, 0.5f},
         0.875f},
        {"360 from the top, clockwise", M::Radial360, 2, true, 0.25f, 4, {1, 0.5f}, 0.25f},
        {"360 from the top, counter-clockwise", M::Radial360, 2, false, 0.25f, 4, {0, 0.5f}, 0.25f},
        {"360 from the left, clockwise to the top-left corner", M::Radial360, 3, true, 0.125f, 3, {0, 1}, 0.125f},
        {"360 in full: round to the start", M::Radial360, 0, true, 1.0f, 7, {0.5f, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeImage* image = Typed(Image::Type::Filled, PlainSprite(), {0, 0, 40, 20});
        image->set_fillMethod(c.method);
        image->set_fillOrigin(c.origin);
        image->set_fillClockwise(c.clockwise);
        image->set_fillAmount(c.amount);
        const std::vector<UIVertex> v = Mesh(image);
        ASSERT_EQ(static_cast<int>(v.size()), c.vertices);
        // The last vertex is the one at the fill angle, so the order of the vertices is part of
        // what is tested.
        ExpectNear(v.back().position, {c.last.x * 40, c.last.y * 20}, "the vertex at the fill angle");
        ExpectNear(v.back().uv0, c.last, "its uv");
        // 800 is the area of the 40 x 20 rect, which turns the share of the unit square into
        // canvas units.
        EXPECT_NEAR(Area(image), c.area * 800, 0.05f);
    }
}

TEST_F(ImageTypesTest, FilledWithNothingToFillDrawsNothing) {
    for (Image::FillMethod m : {Image::FillMethod::Horizontal, Image::FillMethod::Vertical, Image::FillMethod::Radial90,
                                Image::FillMethod::Radial180, Image::FillMethod::Radial360}) {
        ProbeImage* image = Typed(Image::Type::Filled, PlainSprite(), {0, 0, 40, 20});
        image->set_fillMethod(m);
        // An amount of 0 must give an empty mesh for all five methods, not a quad or a wedge
        // without any area.
        image->set_fillAmount(0);
        EXPECT_TRUE(Mesh(image).empty()) << static_cast<int>(m);
    }
    // The fill does not depend on a sprite: half of 40 is 20, with uvs cut as if there were one.
    ProbeImage* spriteless = Typed(Image::Type::Filled, nullptr, {0, 0, 40, 20});
    spriteless->set_fillMethod(Image::FillMethod::Horizontal);
    spriteless->set_fillAmount(0.5f);
    const std::vector<UIVertex> v = Mesh(spriteless);
    ASSERT_EQ(v.size(), 4u) << "without a sprite the plain rect is filled";
    ExpectNear(v[2].position, {20, 20}, "top-right");
    ExpectNear(v[2].uv0, {0.5f, 1}, "last uv");
}

TEST_F(ImageTypesTest, AFrameDrawsTiledAndFilledImages) {
    Canvas* canvas = MakeCanvas();
    // Tiles of 16: red then green halves, the last tile cut to its red half.
    auto* tiled = MakeGraphic<Image>(canvas, "Tiled", {0, 0, 40, 16});
    tiled->set_sprite(PlainSprite());
    tiled->set_type(Image::Type::Tiled);
    // A quarter turn clockwise from the bottom: the bottom-left quarter.
    auto* filled = MakeGraphic<Image>(canvas, "Filled", {60, 20, 40, 40});
    filled->set_sprite(PlainSprite());
    filled->set_type(Image::Type::Filled);
    // No fill method is set here, so this relies on Radial360 being the default. The origin is a
    // plain int because its meaning changes with the method, hence the cast.
    filled->set_fillOrigin(static_cast<int>(Image::Origin360::Bottom));
    filled->set_fillAmount(0.25f);
    Step();
    const Color32 red(255, 0, 0, 255), green(0, 255, 0, 255), black(0, 0, 0, 255);
    struct Probe {
        int x, y;
        Color32 expected;
    };
    // The first six probes cross the tiles at y = 8, clear of the blue top row, and the one at 45
    // is past the rect's end. The filled image has its middle at (80, 40): the next two probes are
    // inside its bottom-left quarter, one is to the right of it and one above.
    const Probe probes[] = {
        {4, 8, red}, {12, 8, green}, {20, 8, red}, {28, 8, green}, {37, 8, red}, {45, 8, black},
        {64, 24, red}, {76, 36, red}, {84, 24, black}, {64, 44, black},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(Near(Pixel(p.x, p.y), p.expected)) << p.x << ", " << p.y << ": " << Str(Pixel(p.x, p.y));
}

TEST_F(ImageTypesTest, AnImageAsksItsLayoutForItsNativeSize) {
    struct Case {
        const char* what;
        Image::Type type;
        float spritePpu, referencePpu, multiplier;
        Vector2 preferred, min;
    };
    // The preferred size is 16 x reference / sprite pixels per unit / multiplier, so 16 x 200 /
    // 100 = 32 in the last case. The minimum is both borders together, 8 pixels, scaled the same
    // way. It applies to sliced and tiled images; the simple and the filled one ask for 0 although
    // their sprite has the same borders.
    const Case cases[] = {
        {"simple", Image::Type::Simple, 100, 100, 1, {16, 16}, {0, 0}},
        {"sliced: the borders are the minimum", Image::Type::Sliced, 100, 100, 1, {16, 16}, {8, 8}},
        {"tiled at a multiplier of 2", Image::Type::Tiled, 100, 100, 2, {8, 8}, {4, 4}},
        {"filled at half the sprite's pixels per unit", Image::Type::Filled, 50, 100, 1, {32, 32}, {0, 0}},
        {"sliced on a canvas of twice the reference", Image::Type::Sliced, 100, 200, 1, {32, 32}, {16, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas* canvas = MakeCanvas();
        canvas->set_referencePixelsPerUnit(c.referencePpu);
        auto* image = MakeGraphic<Image>(canvas, "Image", {0, 0, 50, 50});
        image->set_sprite(FramedSprite(c.spritePpu));
        image->set_type(c.type);
        image->set_pixelsPerUnitMultiplier(c.multiplier);
        const RectTransform* rt = image->rectTransform();
        EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(rt), c.preferred.x);
        EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredHeight(rt), c.preferred.y);
        EXPECT_FLOAT_EQ(LayoutUtility::GetMinWidth(rt), c.min.x);
        EXPECT_FLOAT_EQ(LayoutUtility::GetMinHeight(rt), c.min.y);
        EXPECT_FLOAT_EQ(LayoutUtility::GetFlexibleWidth(rt), 0) << "no opinion: the default";
        // The rect starts at 50 x 50, which is none of the expected sizes, so the check below
        // cannot pass unless this call resizes it.
        image->SetNativeSize();
        EXPECT_EQ(rt->rect().size(), c.preferred) << "the native size is the preferred one";
    }
    // With no sprite the image asks for 0 and not for the size of its rect.
    auto* bare = MakeGraphic<Image>(MakeCanvas(), "Bare", {0, 0, 50, 50});
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(bare->rectTransform()), 0) << "no sprite";
}

TEST_F(ImageTypesTest, OverrideSpriteIsDrawnAndSizedInsteadOfTheSprite) {
    ProbeImage* image = Typed(Image::Type::Simple, FramedSprite(), {0, 0, 40, 20});
    // At 50 pixels per unit this one is 16 x 100 / 50 = 32 wide against 16 for the framed sprite,
    // so the width tells which of the two is in use.
    Sprite* plain = PlainSprite(50);
    image->set_overrideSprite(plain);
    EXPECT_FLOAT_EQ(image->preferredWidth(), 32) << "the override's pixels per unit";
    EXPECT_EQ(image->mainTexture(), plain->texture());
    // Clearing the override brings back the sprite set first, which must have been kept meanwhile.
    image->set_overrideSprite(nullptr);
    EXPECT_FLOAT_EQ(image->preferredWidth(), 16);
}

TEST_F(ImageTypesTest, ADocumentHoldsAFilledImage) {
    // The two objects cover both spellings of an enumeration, by name and by number, and Bar's
    // amount of 2.5 is out of range to show that loading goes through the setter.
    Json doc = DocumentOf({ObjectDraft("Timer")
                               .With("RectTransform", {{"sizeDelta", {40, 40}}})
                               .With("Image", {{"type", "Filled"},
                                               {"fillMethod", "Radial180"},
                                               {"fillOrigin", 2},
                                               {"fillAmount", 0.3},
                                               {"fillClockwise", false},
                                               {"alphaHitTestMinimumThreshold", 0.5}}),
                           ObjectDraft("Bar").With("Image", {{"type", "Filled"},
                                                             {"fillMethod", 0},
                                                             {"fillAmount", 2.5}})});
    auto roots = ObjectDocument::Load(doc, nullptr, nullptr, DocumentOptions{"Assets/Test/timer.prefab", {}});
    ASSERT_EQ(roots.size(), 2u);
    // Checked before the values, so that a field the loader refused shows up with its message.
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
    const auto* timer = roots[0]->GetComponent<Image>();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->type(), Image::Type::Filled);
    EXPECT_EQ(timer->fillMethod(), Image::FillMethod::Radial180);
    // The document gives the bare number 2, which for Radial180 is the top.
    EXPECT_EQ(timer->fillOrigin(), static_cast<int>(Image::Origin180::Top));
    EXPECT_FLOAT_EQ(timer->fillAmount(), 0.3f);
    EXPECT_FALSE(timer->fillClockwise());
    EXPECT_FLOAT_EQ(timer->alphaHitTestMinimumThreshold(), 0.5f);
    const auto* bar = roots[1]->GetComponent<Image>();
    EXPECT_EQ(bar->fillMethod(), Image::FillMethod::Horizontal) << "by number";
    EXPECT_FLOAT_EQ(bar->fillAmount(), 1.0f) << "through the clamping setter";
    EXPECT_TRUE(bar->fillClockwise()) << "the default";
}

TEST_F(ImageTypesTest, ScriptsSetTheFillThroughTheEnumerations) {
    // The name matters: the script finds the object by it.
    auto* image = MakeGraphic<Image>(MakeCanvas(), "Image", {0, 0, 40, 20});
    image->set_sprite(PlainSprite());
    LuaState lua;
    // The amount of -1 has to read back as 0, the lower end of the clamp. The enumerations are
    // plain numbers in Lua, which is why %d can format them.
    luatest::Script(lua, R"(
        local image = GameObject.Find("Image"):GetComponent(Image)
        image.type = Image.Type.Filled
        image.fillMethod = Image.FillMethod.Radial90
        image.fillOrigin = Image.Origin90.TopRight
        image.fillClockwise = false
        image.fillAmount = -1
        image.alphaHitTestMinimumThreshold = 0.25
        read = string.format("%d %d %d %s %g %g", image.type, image.fillMethod, image.fillOrigin,
                             tostring(image.fillClockwise), image.fillAmount, image.alphaHitTestMinimumThreshold)
        image.type = Image.Type.Sliced
        image.pixelsPerUnitMultiplier = 2
        sizes = string.format("%g %g %g", image.preferredWidth, image.minHeight, image.flexibleWidth)
        names = string.format("%d %d %d %d %d", Image.OriginHorizontal.Right, Image.OriginVertical.Top,
                              Image.Origin180.Right, Image.Origin360.Left, Image.FillMethod.Radial360)
    )");
    // Filled is 3, Radial90 is 2 and TopRight is 2. A global that the script did not set gives ""
    // and fails the comparison with a readable message.
    EXPECT_EQ(lua.GetGlobal("read").AsString().value_or(""), "3 2 2 false 0 0.25");
    // The width is 16 / 2 = 8. The property itself gives -1 for a flexible width the image has no
    // opinion on, where LayoutUtility gives the default of 0.
    EXPECT_EQ(lua.GetGlobal("sizes").AsString().value_or(""), "8 0 -1") << "no borders, so no minimum";
    EXPECT_EQ(lua.GetGlobal("names").AsString().value_or(""), "1 1 3 3 4");
    // Read again from C++, as the script could otherwise be reading back values that did not reach
    // the component.
    EXPECT_EQ(image->fillMethod(), Image::FillMethod::Radial90);
    EXPECT_EQ(image->fillOrigin(), static_cast<int>(Image::Origin90::TopRight));
}

}  // namespace
