/*
 * Draws through the immediate-mode GL calls into a 4 x 4 render texture and compares the pixels
 * that come back. The fixture makes that texture active, then a test loads a matrix, emits
 * vertices between Begin and End, and reads the target as counts or as a text picture whose first
 * line is the top row. The matrices, viewport and current material pass are state that lasts from
 * call to call, so the order of setup calls matters.
 */
#include <gtest/gtest.h>

#include "engine/app/Screen.h"
#include "engine/render/GL.h"
#include "engine/render/Graphics.h"
#include "support/RuntimeTest.h"
#include "tests/engine/render/RenderTestUtil.h"

using namespace engine;
using namespace render_test;

namespace {

class RenderCoreGL : public RuntimeTest {
protected:
    // The base setup has to run before the texture is created and made active. target()
    // dereferences rt_, so it is usable only after this.
    void SetUp() override {
        RuntimeTest::SetUp();
        rt_ = Asset::Create<RenderTexture>(4, 4);
        RenderTexture::set_active(rt_);
    }
    raster::Target& target() { return rt_->target(); }
    RenderTexture* rt_ = nullptr;
};

// Counts pixels with non-zero alpha, which works only over a transparent background; opaque black
// would count as drawn.
int DrawnCount(const raster::Target& t) {
    int n = 0;
    for (const Color32& p : t.colors()) n += p.a > 0 ? 1 : 0;
    return n;
}

// The colour is set once, before the vertices, and holds for all of them. It must come before
// Vertex3, which takes the current colour.
void Emit(int mode, std::initializer_list<Vector2> points, const Color& c = Color::white()) {
    GL::Begin(mode);
    GL::Color(c);
    for (const Vector2& p : points) GL::Vertex3(p.x, p.y, 0);
    GL::End();
}

TEST_F(RenderCoreGL, PrimitivesCoverEachPixelOnce) {
    // Half-transparent white over black: a pixel drawn twice would come out lighter.
    const Color half(1, 1, 1, 0.5f);
    const Color32 once(128, 128, 128, 191);  // alpha blends too: 0.5 * 0.5 + 1 * 0.5
    // The trailing cases leave an incomplete primitive that must be dropped. Six quad points give
    // one 2 x 4 quad, 8 pixels; five triangle points give one triangle of 4 + 3 + 2 + 1 = 10
    // pixels, including the diagonal.
    struct Case {
        const char* name;
        int mode;
        std::initializer_list<Vector2> points;
        int covered;
    } cases[] = {
        {"strip", GL::TRIANGLE_STRIP, {{0, 0}, {4, 0}, {0, 4}, {4, 4}}, 16},
        {"long strip", GL::TRIANGLE_STRIP, {{0, 0}, {0, 4}, {2, 0}, {2, 4}, {4, 0}, {4, 4}}, 16},
        {"quads", GL::QUADS, {{0, 0}, {2, 0}, {2, 4}, {0, 4}, {2, 0}, {4, 0}, {4, 4}, {2, 4}}, 16},
        {"quads, trailing part ignored", GL::QUADS, {{0, 0}, {2, 0}, {2, 4}, {0, 4}, {2, 0}, {4, 0}}, 8},
        {"triangles, trailing part ignored", GL::TRIANGLES, {{0, 0}, {4, 0}, {4, 4}, {0, 0}, {4, 4}}, 10},
        {"strip of two", GL::TRIANGLE_STRIP, {{0, 0}, {4, 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target().Clear(raster::ClearFlags::Color, Color::black());
        GL::LoadPixelMatrix();
        Emit(c.mode, c.points, half);
        int covered = 0, other = 0;
        // A second blend would raise red from 128 to about 191, so that pixel matches neither
        // colour and lands in other.
        for (const Color32& p : target().colors()) {
            if (p == once) ++covered;
            else if (p != kBlack) ++other;
        }
        EXPECT_EQ(covered, c.covered);
        EXPECT_EQ(other, 0);
    }
}

// Plain strip order alternates the winding: points 0, 1, 2 run counter-clockwise but 1, 2, 3 run
// clockwise. Unless every second triangle is turned round, back culling removes it and only 6 of
// the 16 pixels remain.
TEST_F(RenderCoreGL, StripKeepsWindingUnderBackCulling) {
    Material* m = MakeMaterial("Hidden/Internal-Colored");
    m->SetInt("_Cull", static_cast<int>(raster::CullMode::Back));
    ASSERT_TRUE(m->SetPass(0));
    GL::LoadPixelMatrix();
    Emit(GL::TRIANGLE_STRIP, {{0, 0}, {4, 0}, {0, 4}, {4, 4}});
    EXPECT_EQ(DrawnCount(target()), 16);
}

TEST_F(RenderCoreGL, TopDownPixelMatrix) {
    Material* m = MakeMaterial("Hidden/Internal-Colored");
    m->SetInt("_Cull", static_cast<int>(raster::CullMode::Back));
    m->SetPass(0);
    // y = 0 is the top row: this triangle covers the top-left corner. Its
    // points run counter-clockwise in the coordinates given, so culling
    // keeps it although the mirror turns it round on the target.
    GL::LoadPixelMatrix(0, 4, 4, 0);
    // The long edge passes exactly through the centres of the diagonal pixels, which this triangle
    // does not own, so it covers 3 + 2 + 1 pixels.
    Emit(GL::TRIANGLES, {{0, 0}, {4, 0}, {0, 4}});
    EXPECT_EQ(Picture(target(), kKey), "WWW.\nWW..\nW...\n....");

    target().Clear(raster::ClearFlags::Color);
    Emit(GL::TRIANGLES, {{0, 0}, {0, 4}, {4, 0}});
    EXPECT_EQ(Picture(target(), kKey), "....\n....\n....\n....") << "the other winding is culled";

    // Without the mirror the same points cover the bottom-left corner.
    target().Clear(raster::ClearFlags::Color);
    GL::LoadPixelMatrix(0, 4, 0, 4);
    Emit(GL::TRIANGLES, {{0, 0}, {4, 0}, {0, 4}});
    EXPECT_EQ(Picture(target(), kKey), "....\nW...\nWW..\nWWW.");
}

// The end pixel is left out: from x = 0.5 to 2.5 only columns 0 and 1 are drawn, and a line of no
// length draws nothing.
TEST_F(RenderCoreGL, LinesAreOnePixelWide) {
    struct Case {
        const char* name;
        Vector2 a, b;
        const char* want;
    } cases[] = {
        {"horizontal", {0, 1.5f}, {4, 1.5f}, "....\n....\nWWWW\n...."},
        {"vertical", {2.5f, 0}, {2.5f, 4}, "..W.\n..W.\n..W.\n..W."},
        {"reversed", {4, 1.5f}, {0, 1.5f}, "....\n....\nWWWW\n...."},
        {"short", {0.5f, 0.5f}, {2.5f, 0.5f}, "....\n....\n....\nWW.."},
        {"point", {1, 1}, {1, 1}, "....\n....\n....\n...."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target().Clear(raster::ClearFlags::Color);
        GL::LoadPixelMatrix();
        Emit(GL::LINES, {c.a, c.b});
        EXPECT_EQ(Picture(target(), kKey), c.want);
    }
}

TEST_F(RenderCoreGL, ColorsAndTexCoordsPerVertex) {
    Texture2D* tex = Asset::Create<Texture2D>(2, 1);
    tex->set_filterMode(FilterMode::Point);
    tex->SetPixel(0, 0, Color::red());
    tex->SetPixel(1, 0, Color::green());
    tex->Apply();
    Material* m = MakeMaterial("Unlit/Texture");
    m->set_mainTexture(tex);
    m->SetPass(0);
    GL::LoadOrtho();
    GL::Begin(GL::QUADS);
    // uv runs right to left: the texture appears mirrored.
    GL::TexCoord2(1, 0);
    GL::Vertex3(0, 0, 0);
    GL::TexCoord2(0, 0);
    GL::Vertex3(1, 0, 0);
    GL::TexCoord2(0, 1);
    GL::Vertex3(1, 1, 0);
    GL::TexCoord2(1, 1);
    GL::Vertex3(0, 1, 0);
    GL::End();
    EXPECT_EQ(Picture(target(), kKey).substr(0, 4), "GGRR");
}

// Push and pop cover both matrices: LoadOrtho replaces the projection, MultMatrix changes the
// model-view, and one PopMatrix must bring both back.
TEST_F(RenderCoreGL, MatrixStack) {
    GL::LoadPixelMatrix();
    const Matrix4x4 pixel = GL::projection();
    GL::PushMatrix();
    GL::LoadOrtho();
    GL::MultMatrix(Matrix4x4::Translate({0.5f, 0, 0}));
    EXPECT_NE(GL::projection(), pixel);
    // Drawn through the translated model-view: only the right half.
    Emit(GL::QUADS, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    EXPECT_EQ(Picture(target(), kKey).substr(0, 4), "..WW");
    GL::PopMatrix();
    EXPECT_EQ(GL::projection(), pixel);
    EXPECT_EQ(GL::modelview(), Matrix4x4::identity());

    GL::PopMatrix();
    EXPECT_EQ(log().ErrorCount(), 1) << "popping an empty stack is an error";
}

TEST_F(RenderCoreGL, ViewportAndClear) {
    GL::Clear(false, true, Color::blue());
    GL::Viewport(Rect(0, 0, 2, 2));
    GL::Clear(false, true, Color::red());
    EXPECT_EQ(Picture(target(), kKey), "BBBB\nBBBB\nRRBB\nRRBB");
    GL::LoadOrtho();
    Emit(GL::QUADS, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, Color::green());
    EXPECT_EQ(Picture(target(), kKey), "BBBB\nBBBB\nGGBB\nGGBB") << "0..1 spans the viewport";

    // The viewport belongs to the target it was set on.
    RenderTexture* other = Asset::Create<RenderTexture>(2, 2);
    {
        render::ActiveTargetScope scope(other);
        GL::Clear(false, true, Color::white());
        EXPECT_EQ(Picture(other->target(), kKey), "WW\nWW");
    }
}

TEST_F(RenderCoreGL, ClearDepthAndStencil) {
    RenderTexture* deep = Asset::Create<RenderTexture>(2, 2, 24);
    render::ActiveTargetScope scope(deep);
    // Starting values differ from the expected ones, so the checks show what the clear wrote.
    // Clearing depth also resets the stencil, from 7 to 0.
    deep->target().Clear(raster::ClearFlags::All, Color::black(), 0.25f, 7);
    GL::Clear(true, false, Color::red(), 0.75f);
    EXPECT_EQ(deep->target().GetPixel(0, 0), kBlack) << "colour untouched";
    EXPECT_FLOAT_EQ(deep->target().GetDepth(1, 1), 0.75f);
    EXPECT_EQ(deep->target().GetStencil(1, 1), 0);
}

TEST_F(RenderCoreGL, BeginWithUnknownModeDrawsNothing) {
    GL::LoadPixelMatrix();
    Emit(99, {{0, 0}, {4, 0}, {4, 4}});
    // One error for the whole Begin to End sequence: the End that follows a rejected Begin must
    // not log a second.
    EXPECT_EQ(log().ErrorCount(), 1);
    EXPECT_EQ(DrawnCount(target()), 0);
    GL::End();
    EXPECT_EQ(log().ErrorCount(), 2) << "End without Begin";
}

TEST_F(RenderCoreGL, DrawTextureUsesPixelMatrixUntilOneIsLoaded) {
    Texture2D* tex = Texture2D::whiteTexture();
    // Must run before any matrix is loaded in this test. The default has y upwards, so the
    // rectangle at the origin lands bottom left.
    Graphics::DrawTexture(Rect(0, 0, 2, 2), tex);
    EXPECT_EQ(Picture(target(), kKey), "....\n....\nWW..\nWW..");

    target().Clear(raster::ClearFlags::Color);
    GL::LoadPixelMatrix(0, 4, 4, 0);  // top-down
    Graphics::DrawTexture(Rect(0, 0, 2, 2), tex);
    EXPECT_EQ(Picture(target(), kKey), "WW..\nWW..\n....\n....");
}

}  // namespace
