/*
 * Checks the life of a render texture and the ways into and out of it: planes made on first use,
 * release, blits, temporaries, reading back and sampling. Much of it turns on the active texture,
 * where null means the screen. GL calls and ReadPixels work on whatever is active, so the tests
 * set it directly or through an ActiveTargetScope before using them.
 */
#include "engine/render/RenderTexture.h"

#include <gtest/gtest.h>

#include "engine/assets/Texture2D.h"
#include "engine/app/Screen.h"
#include "engine/render/GL.h"
#include "engine/render/Graphics.h"
#include "support/RuntimeTest.h"
#include "tests/engine/render/RenderTestUtil.h"

using namespace engine;
using namespace render_test;

namespace {

class RenderCoreTexture : public RuntimeTest {
protected:
    // A screen of 8 by 4 keeps its pixels easy to name, with (7, 3) as the top-right corner. The
    // size is changed only while the runtime is up: after the base SetUp, and before the base
    // TearDown.
    void SetUp() override {
        RuntimeTest::SetUp();
        Screen::SetResolution(8, 4, false);
    }
    void TearDown() override {
        Screen::SetResolution(1280, 720, false);
        RuntimeTest::TearDown();
    }
};

Texture2D* Solid(int w, int h, const Color& c) {
    Texture2D* t = Asset::Create<Texture2D>(w, h);
    t->SetPixels(std::vector<Color>(static_cast<std::size_t>(w * h), c));
    t->Apply();
    return t;
}

TEST_F(RenderCoreTexture, PlanesFollowDepth) {
    // Requested depths are mapped to what can be stored: 32 becomes 24, 8 becomes 0, and a stencil
    // plane comes only with 24.
    struct Case {
        int depth, stored;
        bool hasDepth, hasStencil;
    } cases[] = {{0, 0, false, false}, {16, 16, true, false}, {24, 24, true, true}, {32, 24, true, true},
                 {8, 0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        RenderTexture* rt = Asset::Create<RenderTexture>(3, 2, c.depth);
        EXPECT_EQ(rt->depth(), c.stored);
        // This has to come before the first call to target(), which creates the planes and turns
        // the answer to true.
        EXPECT_FALSE(rt->IsCreated());
        EXPECT_EQ(rt->target().hasDepth(), c.hasDepth);
        EXPECT_EQ(rt->target().hasStencil(), c.hasStencil);
        EXPECT_TRUE(rt->IsCreated()) << "made on first use";
        EXPECT_EQ(rt->target().width(), 3);
        EXPECT_EQ(rt->format(), RenderTextureFormat::ARGB32) << "Default reads as ARGB32";
    }
    EXPECT_THROW(Asset::Create<RenderTexture>(0, 4), ArgumentError);
}

TEST_F(RenderCoreTexture, ReleaseFreesAndRecreatesCleared) {
    RenderTexture* rt = Asset::Create<RenderTexture>(2, 2);
    ASSERT_TRUE(rt->Create());
    rt->target().Clear(raster::ClearFlags::Color, Color::red());
    rt->Release();
    EXPECT_FALSE(rt->IsCreated());
    // Calling target() after Release makes new planes, and these start transparent, so the red
    // from before must be gone.
    EXPECT_EQ(rt->target().GetPixel(0, 0), Color32(0, 0, 0, 0));
    rt->Resize(5, 3);
    EXPECT_FALSE(rt->IsCreated()) << "resizing releases";
    EXPECT_EQ(rt->target().width(), 5);
    EXPECT_EQ(rt->target().height(), 3);

    const Ref<RenderTexture> keep(rt);  // the shell outlives Destroy
    Object::Destroy(rt);
    EXPECT_FALSE(rt->IsCreated());
    EXPECT_TRUE(rt->View().empty());
    // Destroy is final where Release is not: target() throws here instead of making the planes
    // again.
    EXPECT_THROW(rt->target(), MissingReferenceError);
}

TEST_F(RenderCoreTexture, BlitCopiesAndRestoresActive) {
    RenderTexture* a = Asset::Create<RenderTexture>(4, 4);
    RenderTexture* b = Asset::Create<RenderTexture>(2, 2);
    RenderTexture::set_active(a);
    Graphics::Blit(Solid(2, 2, Color::green()), b);
    EXPECT_EQ(Picture(b->target(), kKey), "GG\nGG");
    EXPECT_EQ(RenderTexture::active(), a);
    // The active texture is 4 by 4 and stays empty, which shows that the blit drew into its
    // destination and not into the active target.
    EXPECT_EQ(Picture(a->target(), kKey), "....\n....\n....\n....");

    // A render texture as the source, the screen as the destination.
    Graphics::Blit(b, nullptr);
    EXPECT_EQ(render::ScreenTarget().GetPixel(7, 3), kGreen);
    EXPECT_EQ(RenderTexture::active(), a);
}

TEST_F(RenderCoreTexture, BlitWithMaterialSetsMainTex) {
    RenderTexture* dst = Asset::Create<RenderTexture>(2, 2);
    dst->target().Clear(raster::ClearFlags::Color, Color::blue());
    Material* m = MakeMaterial("Sprites/Default");
    m->SetColor("_Color", Color(1, 1, 1, 0.5f));
    Texture2D* src = Solid(2, 2, Color::red());
    Graphics::Blit(src, dst, m);
    // The blit assigns the source to the material, and it is still assigned after the call
    // returns.
    EXPECT_EQ(m->mainTexture(), src);
    const Color32 got = dst->target().GetPixel(0, 0);
    // Half of red over half of blue gives 0.5 * 255 = 127.5 in both channels.
    EXPECT_NEAR(got.r, 128, 1);
    EXPECT_NEAR(got.b, 128, 1);
}

TEST_F(RenderCoreTexture, NestedScopesRestoreInOrder) {
    RenderTexture* a = Asset::Create<RenderTexture>(2, 2);
    RenderTexture* b = Asset::Create<RenderTexture>(2, 2);
    EXPECT_EQ(RenderTexture::active(), nullptr) << "the screen to begin with";
    // Addresses are compared, so this asks for the very same target and not just one of equal
    // size.
    EXPECT_EQ(&render::CurrentTarget(), &render::ScreenTarget());
    {
        render::ActiveTargetScope outer(a);
        EXPECT_EQ(&render::CurrentTarget(), &a->target());
        {
            render::ActiveTargetScope inner(b);
            EXPECT_EQ(RenderTexture::active(), b);
            // The blit switches targets inside the two open scopes, and has to hand back b, the
            // innermost one, not the screen.
            Graphics::Blit(Texture2D::whiteTexture(), a);
            EXPECT_EQ(RenderTexture::active(), b);
        }
        EXPECT_EQ(RenderTexture::active(), a);
        // A destroyed active texture falls back to the screen.
        Object::Destroy(a);
        EXPECT_EQ(RenderTexture::active(), nullptr);
    }
    // The outer scope closes after its texture was destroyed and must still end up at the screen
    // it started from.
    EXPECT_EQ(RenderTexture::active(), nullptr);
    Restart();
    EXPECT_EQ(RenderTexture::active(), nullptr);
}

TEST_F(RenderCoreTexture, TemporariesAreReusedAndReaped) {
    RenderTexture* t1 = RenderTexture::GetTemporary(4, 4);
    RenderTexture* t2 = RenderTexture::GetTemporary(4, 4);
    EXPECT_NE(t1, t2) << "a taken one is not handed out again";
    RenderTexture::ReleaseTemporary(t1);
    EXPECT_EQ(RenderTexture::GetTemporary(4, 4), t1) << "released ones are reused";
    EXPECT_NE(RenderTexture::GetTemporary(4, 4, 24), t1) << "depth must match";
    // With t1 back in the pool, the next two requests could take it if format or size were
    // ignored. The third names ARGB32 outright and gets t1, as it was made with the default
    // format.
    RenderTexture::ReleaseTemporary(t1);
    EXPECT_NE(RenderTexture::GetTemporary(4, 4, 0, RenderTextureFormat::RGB24), t1) << "format must match";
    EXPECT_NE(RenderTexture::GetTemporary(4, 2), t1) << "size must match";
    EXPECT_EQ(RenderTexture::GetTemporary(4, 4, 0, RenderTextureFormat::ARGB32), t1) << "Default is ARGB32";
    RenderTexture::ReleaseTemporary(t1);
    RenderTexture::ReleaseTemporary(t2);
    // Releasing null is allowed and does nothing that the checks below would notice.
    RenderTexture::ReleaseTemporary(nullptr);

    // The handle can be asked whether the texture still exists, which the raw pointer cannot once
    // it has been freed.
    Handle<RenderTexture> h1(t1);
    Step(RenderTexture::kTemporaryFrames);
    EXPECT_FALSE(h1.IsNull()) << "kept for a few idle frames";
    // Temporaries are freed by stepping frames, not by the release itself. The limit of idle
    // frames has been reached but not passed, and two more steps take it over.
    Step(2);
    EXPECT_TRUE(h1.IsNull()) << "then freed";
    EXPECT_NE(RenderTexture::GetTemporary(4, 4), nullptr);
}

TEST_F(RenderCoreTexture, ReadPixelsCopiesRegion) {
    RenderTexture* rt = Asset::Create<RenderTexture>(4, 4);
    RenderTexture::set_active(rt);
    GL::Clear(false, true, Color::blue());
    // The viewport also bounds the clear, so red reaches only x and y from 2 to 3 and the rest
    // keeps its blue.
    GL::Viewport(Rect(2, 2, 2, 2));
    GL::Clear(false, true, Color::red());  // top-right quarter

    Texture2D* tex = Asset::Create<Texture2D>(3, 3);
    // Copies source pixels 1 to 2 on both axes to the block starting at (1, 0). The one red pixel
    // among them, source (2, 2), moves by (0, -1) and lands at (2, 1).
    ASSERT_TRUE(tex->ReadPixels(Rect(1, 1, 2, 2), 1, 0));
    EXPECT_EQ(log().ErrorCount(), 0);
    const auto px = tex->GetPixels32();
    // Pixels are stored row by row from the bottom, three to a row, so (2, 1) is at index 1 * 3 +
    // 2 = 5.
    auto at = [&](int x, int y) { return px[static_cast<std::size_t>(y * 3 + x)]; };
    EXPECT_EQ(at(0, 0), Color32(0, 0, 0, 0)) << "outside the destination block";
    EXPECT_EQ(at(1, 0), kBlue);
    EXPECT_EQ(at(2, 0), kBlue);
    EXPECT_EQ(at(1, 1), kBlue);
    EXPECT_EQ(at(2, 1), kRed);

    // Partly off the texture: the rest is written, with an error.
    ASSERT_TRUE(tex->ReadPixels(Rect(2, 2, 2, 2), 2, 2));
    // Only one pixel of the 2 by 2 block fits at (2, 2) of a 3 by 3 texture. The call still
    // returns true, and the error count goes up.
    EXPECT_EQ(log().ErrorCount(), 1);
    EXPECT_EQ(tex->GetPixel(2, 2), Color::red());

    // Wholly outside the target.
    EXPECT_FALSE(tex->ReadPixels(Rect(10, 10, 2, 2), 0, 0));
    // With nothing to copy the call returns false, and it logs an error of its own.
    EXPECT_EQ(log().ErrorCount(), 2);
}

TEST_F(RenderCoreTexture, ReadPixelsFromScreen) {
    render::ScreenTarget().Clear(raster::ClearFlags::Color, Color::green());
    Texture2D* tex = Asset::Create<Texture2D>(8, 4);
    // No render texture has been made active, so the pixels come from the screen.
    ASSERT_TRUE(tex->ReadPixels(Rect(0, 0, 8, 4), 0, 0));
    EXPECT_EQ(tex->GetPixel(7, 3), Color::green());
}

TEST_F(RenderCoreTexture, ScreenTargetFollowsScreenSize) {
    EXPECT_EQ(render::ScreenTarget().width(), 8);
    EXPECT_TRUE(render::ScreenTarget().hasStencil());
    Screen::SetResolution(6, 5, false);
    EXPECT_EQ(render::ScreenTarget().width(), 6);
    EXPECT_EQ(render::ScreenTarget().height(), 5);
}

TEST_F(RenderCoreTexture, SampledAsMaterialTexture) {
    RenderTexture* rt = Asset::Create<RenderTexture>(2, 2);
    rt->set_filterMode(FilterMode::Point);
    rt->target().Clear(raster::ClearFlags::Color, Color::red());
    Material* m = MakeMaterial("Unlit/Texture");
    m->set_mainTexture(rt);
    EXPECT_EQ(m->mainTexture(), rt);
    RenderTexture* out = Asset::Create<RenderTexture>(3, 1);
    // The source is a render texture that was drawn to directly, with no Apply step as Texture2D
    // needs after SetPixels.
    DrawFullQuad(out->target(), *m);
    EXPECT_EQ(Picture(out->target(), kKey), "RRR");
}

TEST_F(RenderCoreTexture, RGB24StaysOpaque) {
    RenderTexture* rt = Asset::Create<RenderTexture>(2, 1, 0, RenderTextureFormat::RGB24);
    // A new RGB24 texture starts as opaque black, where the default format starts transparent.
    EXPECT_EQ(rt->target().GetPixel(0, 0), kBlack);
    render::ActiveTargetScope scope(rt);
    // The alpha of 0 must not be stored: the pixel reads back as 255.
    GL::Clear(false, true, Color(1, 0, 0, 0));
    EXPECT_EQ(rt->target().GetPixel(0, 0), kRed);
    Material* m = MakeMaterial("VKShader/Color");
    // One and Zero copy the source as it is, so without the format's rule the alpha of 0.25 would
    // end up in the target.
    m->SetInt("_BlendSrc", 1);
    m->SetInt("_BlendDst", 0);
    m->SetColor("_Color", Color(0, 1, 0, 0.25f));
    DrawFullQuad(rt->target(), *m);
    EXPECT_EQ(rt->target().GetPixel(1, 0), kGreen);
}

}  // namespace
