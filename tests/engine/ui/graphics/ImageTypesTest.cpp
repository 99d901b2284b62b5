// The meshes of the Image types and what a frame draws of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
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
        auto* tex = Asset::Create<Texture2D>(16, 16, TextureFormat::RGBA32, false);
        std::vector<Color> px(256);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                px[static_cast<std::size_t>(y * 16 + x)] =
                    (x < 4 || x >= 12 || y < 4 || y >= 12) ? Color::red() : Color::blue();
        tex->SetPixels(px);
        tex->set_filterMode(FilterMode::Point);
        tex->Apply();
        return Sprite::Create(tex, Rect(0, 0, 16, 16), {0.5f, 0.5f}, ppu, 0, SpriteMeshType::FullRect,
                              Vector4(4, 4, 4, 4));
    }
    ProbeImage* Sliced(const Rect& r, float ppu = 100.0f) {
        auto* image = MakeGraphic<ProbeImage>(MakeCanvas(), "Sliced", r);
        image->set_sprite(FramedSprite(ppu));
        image->set_type(Image::Type::Sliced);
        return image;
    }
    static std::vector<UIVertex> Mesh(ProbeImage* image) {
        VertexHelper vh;
        image->OnPopulateMesh(vh);
        return vh.vertices();
    }
};

TEST_F(ImageTypesTest, SlicedCutsTheRectAtTheScaledBorder) {
    struct Case {
        const char* what;
        Rect rect;
        float spritePpu, multiplier;
        bool fillCenter;
        int vertices;
        float border;  // canvas units from each edge to the inner cut
    };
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
        ASSERT_EQ(static_cast<int>(v.size()), c.vertices) << c.what;
        // The bottom-left cell: the rect's corner to the border, uvs to the sprite's border.
        EXPECT_EQ(v[0].position, Vector3(0, 0, 0)) << c.what;
        EXPECT_EQ(v[2].position, Vector3(c.border, c.border, 0)) << c.what;
        EXPECT_EQ(v[0].uv0, Vector2(0, 0)) << c.what;
        EXPECT_EQ(v[2].uv0, Vector2(0.25f, 0.25f)) << c.what;
        // The last cell ends at the rect's top-right corner.
        EXPECT_EQ(v[v.size() - 2].position, Vector3(c.rect.width, c.rect.height, 0)) << c.what;
        EXPECT_EQ(v[v.size() - 2].uv0, Vector2(1, 1)) << c.what;
    }
}

TEST_F(ImageTypesTest, ASlicedImageDrawsItsBorderAtTheCornersAndItsCentreStretched) {
    ProbeImage* image = Sliced(Rect(20, 20, 80, 60));
    Step();
    EXPECT_TRUE(Near(Pixel(21, 21), Color32(255, 0, 0, 255))) << Str(Pixel(21, 21));
    EXPECT_TRUE(Near(Pixel(98, 78), Color32(255, 0, 0, 255))) << Str(Pixel(98, 78));
    EXPECT_TRUE(Near(Pixel(30, 50), Color32(0, 0, 255, 255))) << "the centre is blue well inside: "
                                                              << Str(Pixel(30, 50));
    image->set_fillCenter(false);
    Step();
    EXPECT_TRUE(Near(Pixel(30, 50), Color32(0, 0, 0, 255))) << "no centre: " << Str(Pixel(30, 50));
}

}  // namespace
