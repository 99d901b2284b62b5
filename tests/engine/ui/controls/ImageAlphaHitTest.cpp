// An Image's alpha hit test: the texel under the pointer, mapped as the
// mesh maps it, and a Filled image's filled part, through a real canvas,
// the graphic raycaster, the event system and scripted pointers.
#include <gtest/gtest.h>

#include <vector>

#include "ControlsTestSupport.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/ui/Button.h"

namespace engine::controlstest {
namespace {

// Both texture makers leave known areas transparent, so a test can pick points where a single rule
// decides the result. Screen y grows upward as texel rows do, so a point maps to its texel by
// subtracting the rect's corner and dividing by the pixels per texel.
class ImageAlphaHits : public ControlsFixture {
protected:
    // 16 x 16 texels, opaque but for a transparent column band (x 4..7)
    // and half-transparent bottom rows (y 0..1) right of x 8.
    static Texture2D* BandedTexture() {
        auto* tex = Asset::Create<Texture2D>(16, 16, TextureFormat::RGBA32, false);
        std::vector<Color> px(256, Color::white());
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Rows follow one another from the bottom, so texel (5, 2) is entry 2 * 16 + 5 =
                // 37.
                Color& c = px[static_cast<std::size_t>(y * 16 + x)];
                // The band is tested first, so it stays fully transparent in the bottom two rows
                // as well, while the texels left of it are opaque all the way down.
                if (x >= 4 && x < 8) c.a = 0;
                else if (x >= 8 && y < 2) c.a = 0.5f;
            }
        tex->SetPixels(px);
        tex->Apply();
        return tex;
    }
    // 32 x 32 texels, opaque but for a transparent top-left block (x < 8,
    // y >= 24).
    static Texture2D* CorneredTexture() {
        auto* tex = Asset::Create<Texture2D>(32, 32, TextureFormat::RGBA32, false);
        std::vector<Color> px(1024, Color::white());
        // On FilledButton's image this block covers x 10..26 and y 58..74, so the point (14, 70)
        // falls on texel (2, 30), inside it.
        for (int y = 24; y < 32; ++y)
            for (int x = 0; x < 8; ++x) px[static_cast<std::size_t>(y * 32 + x)].a = 0;
        tex->SetPixels(px);
        tex->Apply();
        return tex;
    }
    // A Button on a Filled image over (10, 10)..(74, 74), two screen pixels
    // per texel, filled clockwise from the bottom over its left half.
    Image* FilledButton(Texture2D* tex) {
        Image* image = MakeGraphic(canvas, "Dial", {10, 10, 64, 64});
        image->set_sprite(Sprite::Create(tex, Rect(0, 0, 32, 32), {0.5f, 0.5f}));
        image->set_type(Image::Type::Filled);
        image->set_fillMethod(Image::FillMethod::Radial360);
        // The origin is a plain int because its meaning depends on the fill method, hence the
        // cast.
        image->set_fillOrigin(static_cast<int>(Image::Origin360::Bottom));
        // Half a turn clockwise from the bottom sweeps the left side, so the filled part is x
        // 10..42.
        image->set_fillAmount(0.5f);
        image->set_alphaHitTestMinimumThreshold(0.5f);
        image->gameObject()->AddComponent<Button>()->onClick().AddListener([this] { ++clicks; });
        Step();
        return image;
    }
    int clicks = 0;
};

// The point (20, 30) is texel (5, 10), filled and opaque; (60, 30) is opaque but right of x 42, so
// unfilled; (14, 70) is filled but transparent. A threshold of 0 turns both refusals into clicks.
TEST_F(ImageAlphaHits, AFilledDialIsClickedOnlyOnItsFilledOpaquePart) {
    struct Case {
        const char* what;
        float threshold;
        Vector2 at;
        int clicks;
    };
    const Case cases[] = {
        {"inside the wedge on opaque texels", 0.5f, {20, 30}, 1},
        {"outside the wedge", 0.5f, {60, 30}, 0},
        {"inside the wedge on transparent texels", 0.5f, {14, 70}, 0},
        {"without the test the whole rect is hit", 0.0f, {60, 30}, 1},
        {"and transparent texels too", 0.0f, {14, 70}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();  // a fresh runtime per case
        SetUp();
        // The fixture object outlives the runtime that is rebuilt for each case, so its counter
        // needs a reset of its own.
        clicks = 0;
        // FilledButton has already set a threshold of 0.5; the case's value replaces it before the
        // click.
        FilledButton(CorneredTexture())->set_alphaHitTestMinimumThreshold(c.threshold);
        ClickAt(c.at.x, c.at.y);
        EXPECT_EQ(clicks, c.clicks);
    }
}

TEST_F(ImageAlphaHits, EveryFillMethodRefusesItsUnfilledPart) {
    using M = Image::FillMethod;
    struct Case {
        const char* what;
        M method;
        int origin;
        float amount;
        Vector2 in, out;
    };
    // Horizontal fills x 42..74 and vertical y 10..26. Radial90 fills the half above the diagonal
    // from the bottom-left corner: (20, 50) is 10 across and 40 up, (60, 15) is 50 across and 5
    // up. Radial180 turns about the middle of the top edge and fills the right half. Each point,
    // in or out, lies on an opaque texel, so the fill alone decides.
    const Case cases[] = {
        {"horizontal from the right", M::Horizontal, 1, 0.5f, {60, 20}, {20, 20}},
        {"vertical from the bottom", M::Vertical, 0, 0.25f, {40, 20}, {40, 40}},
        {"90 from the bottom-left, clockwise from the left edge", M::Radial90, 0, 0.5f, {20, 50}, {60, 15}},
        {"180 from the top, clockwise from the right", M::Radial180, 2, 0.5f, {70, 40}, {15, 40}},
    };
    Image* image = FilledButton(CorneredTexture());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        image->set_fillMethod(c.method);
        image->set_fillOrigin(c.origin);
        image->set_fillAmount(c.amount);
        EXPECT_EQ(HitsAt(c.in.x, c.in.y), (std::vector<std::string>{"Dial"}));
        EXPECT_TRUE(HitsAt(c.out.x, c.out.y).empty());
    }
}

// Simple: x 20 is texel (20 - 10) / 2 = 5, on the band, and (30, 11) is texel (10, 0), of half
// alpha. With preserveAspect the drawn square is x 10..42 of the wider rect. Tiled: a tile is 16
// pixels wide, so the second starts at 26 and x 31 is its texel 5; the last starts at 58, is cut
// at 66, and x 64 is its texel 6.
TEST_F(ImageAlphaHits, TheTexelIsFoundAsTheMeshPlacesIt) {
    struct Case {
        const char* what;
        Image::Type type;
        bool bordered, preserveAspect, fillCenter;
        float threshold;
        Rect rect;
        Vector2 at;
        bool hit;
    };
    // The banded texture at two screen pixels per texel in a 32 x 32 rect,
    // four per border texel and seven per centre texel when sliced on 64 x 64.
    const Case cases[] = {
        {"simple, opaque", Image::Type::Simple, false, false, true, 0.5f, {10, 10, 32, 32}, {12, 20}, true},
        {"simple, on the band", Image::Type::Simple, false, false, true, 0.5f, {10, 10, 32, 32}, {20, 20}, false},
        {"half alpha at a threshold of one half", Image::Type::Simple, false, false, true, 0.5f, {10, 10, 32, 32},
         {30, 11}, true},
        {"half alpha above it", Image::Type::Simple, false, false, true, 0.6f, {10, 10, 32, 32}, {30, 11}, false},
        {"preserveAspect: beside the drawn square", Image::Type::Simple, false, true, true, 0.5f, {10, 10, 64, 32},
         {50, 20}, false},
        {"preserveAspect: on the band inside it", Image::Type::Simple, false, true, true, 0.5f, {10, 10, 64, 32},
         {20, 20}, false},
        {"sliced: the border texels", Image::Type::Sliced, true, false, true, 0.5f, {10, 10, 64, 64}, {12, 40}, true},
        {"sliced: the band stretched over the centre", Image::Type::Sliced, true, false, true, 0.5f, {10, 10, 64, 64},
         {20, 40}, false},
        {"sliced: opaque centre", Image::Type::Sliced, true, false, true, 0.5f, {10, 10, 64, 64}, {50, 40}, true},
        {"sliced without its centre", Image::Type::Sliced, true, false, false, 0.5f, {10, 10, 64, 64}, {50, 40},
         false},
        {"tiled: the band of the second tile", Image::Type::Tiled, false, false, true, 0.5f, {10, 10, 56, 32},
         {31, 20}, false},
        {"tiled: opaque in the second tile", Image::Type::Tiled, false, false, true, 0.5f, {10, 10, 56, 32},
         {36, 20}, true},
        {"tiled: the band of the cut last tile", Image::Type::Tiled, false, false, true, 0.5f, {10, 10, 56, 32},
         {64, 20}, false},
    };
    Texture2D* tex = BandedTexture();
    Sprite* plain = Sprite::Create(tex, Rect(0, 0, 16, 16), {0.5f, 0.5f});
    // With borders of four texels the sliced cases work out as a left border on x 10..14 and a
    // centre on 14..70, its eight texels seven pixels wide each. The band then covers 14..42,
    // which holds x 20, while x 50 is texel 9.
    Sprite* bordered =
        Sprite::Create(tex, Rect(0, 0, 16, 16), {0.5f, 0.5f}, 100, 0, SpriteMeshType::FullRect, Vector4(4, 4, 4, 4));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image* image = MakeGraphic(canvas, "Probe", c.rect);
        image->set_sprite(c.bordered ? bordered : plain);
        image->set_type(c.type);
        image->set_preserveAspect(c.preserveAspect);
        image->set_fillCenter(c.fillCenter);
        image->set_alphaHitTestMinimumThreshold(c.threshold);
        // The image is asked directly, with no canvas raycaster between, and no frame runs after
        // its properties are set, so the answer must follow from those properties at once.
        EXPECT_EQ(image->Raycast(c.at, nullptr), c.hit);
        // The probe goes before the next case makes its own; the texture and both sprites are kept
        // for reuse.
        Object::DestroyImmediate(image->gameObject());
    }
}

TEST_F(ImageAlphaHits, ATextureNotReadableLogsOnceAndAcceptsHits) {
    Texture2D* tex = CorneredTexture();
    // The second argument gives up the readable texels. CorneredTexture has written them by then,
    // and it could not do so afterwards.
    tex->Apply(false, true);
    FilledButton(tex);
    ClickAt(14, 70);  // a transparent texel
    // The second click on the same spot shows that the message is not repeated for each hit test.
    ClickAt(14, 70);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(log().CountContaining("readable"), 1) << log().Dump();
    // The fill needs only the pointer's place in the rect and no texel, so the unfilled right half
    // still refuses the click.
    ClickAt(60, 30);
    EXPECT_EQ(clicks, 2) << "the filled part is still tested";
}

}  // namespace
}  // namespace engine::controlstest
