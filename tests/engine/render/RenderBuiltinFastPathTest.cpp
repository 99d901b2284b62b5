// The built-in shaders' fragment stages hand the rasteriser programs it runs
// inline and splits over threads, with the bytes the shaders always drew:
// texel x tint x vertex colour, multiplied in that order.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/assets/Texture2D.h"
#include "engine/render/ShaderProgram.h"
#include "engine/render/raster/Rasterizer.h"
#include "engine/render/text/TextRenderer.h"
#include "support/RuntimeTest.h"
#include "tests/engine/render/RasterTestUtil.h"
#include "tests/engine/render/RenderTestUtil.h"

using namespace engine;
using namespace render_test;
using raster_test::Uniform;

namespace {

class RenderBuiltinFastPath : public RuntimeTest {};

// The order in which the expected colour is multiplied together. The first three name the order
// the inlined program must report. Clipped means that program must not be chosen, and its
// reference colour is multiplied as for TintThenVertex.
enum class Expect { VertexThenTint, TintThenVertex, TintOnly, Clipped };

// Builds each shader's fragment program, checks its concrete type and factor order, then draws the
// same random triangles with it and with a plain function and compares the bytes. The type check
// is needed because a slower program with the right colours would pass the pixel comparison alone.
TEST_F(RenderBuiltinFastPath, StagesBuildInlineProgramsWithTheShadersBytes) {
    struct Case {
        const char* shader;
        bool clipKeyword;
        Expect expect;
        bool texture;      // samples _MainTex
        bool tint;         // multiplies by _Color
        bool vertexColor;  // multiplies by the vertex colour
    };
    // The material gets _MainTex and _Color in every case, so a false in those columns also checks
    // that the input is ignored: Unlit/Texture would give other bytes if its program applied the
    // tint.
    const Case cases[] = {
        {"Sprites/Default", false, Expect::TintThenVertex, true, true, true},
        {"VKShader/Color", false, Expect::TintThenVertex, true, true, true},
        {"UI/Default", false, Expect::TintThenVertex, true, true, true},
        {"UI/Default", true, Expect::Clipped, true, true, true},
        {"Hidden/DrawTexture", false, Expect::TintThenVertex, true, true, true},
        {"Unlit/Texture", false, Expect::TintOnly, true, false, false},
        {"Unlit/Transparent", false, Expect::TintOnly, true, false, false},
        {"Hidden/BlitCopy", false, Expect::TintOnly, true, false, false},
        {"Hidden/Internal-Colored", false, Expect::TintThenVertex, false, true, true},
        {TextRenderer::kTextShaderName, false, Expect::VertexThenTint, true, true, true},
    };
    TextRenderer::TextShader();  // registers the text program
    // The fixed seed repeats the same texels and triangles on each run, so a mismatch can be
    // reproduced.
    std::mt19937 rng(4242);
    Texture2D* tex = Asset::Create<Texture2D>(5, 3, TextureFormat::RGBA32, false);
    std::vector<Color32> px(15);
    for (Color32& c : px)
        c = Color32(static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                    static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()));
    tex->SetPixels32(px);
    tex->Apply();

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shader << (c.clipKeyword ? " clipped" : ""));
        Material* m = MakeMaterial(c.shader);
        m->SetTexture("_MainTex", Ref<Texture2D>(tex));
        // Neither scale nor offset is neutral, so a program that dropped one would sample
        // elsewhere. A u of 1.5 becomes 1.5 * 1.5 + 0.25 = 2.5, which brings in the wrap mode too.
        m->SetTextureScale("_MainTex", {1.5f, 0.75f});
        m->SetTextureOffset("_MainTex", {0.25f, -0.1f});
        m->SetColor("_Color", Color(0.91f, 0.37f, 0.63f, 0.77f));
        // Lower x and y, then upper x and y, in pixels. The rectangle lies inside the 150 x 110
        // target, leaving room for rejected fragments on all four sides.
        m->SetVector("_ClipRect", Vector4(20.0f, 15.0f, 130.0f, 90.0f));
        if (c.clipKeyword) m->EnableKeyword("UI_CLIP_RECT");

        raster::Target target(150, 110);
        render::ViewState view;
        view.target = &target;
        const render::ShaderProgram& program = render::ProgramFor(m->shader());
        // Stops here if the name resolved to some other program, since the checks below would then
        // describe the wrong shader.
        ASSERT_EQ(program.name, c.shader);
        const render::DrawContext context{*m, program, view, target, Matrix4x4::identity(), Matrix4x4::identity(),
                                          Matrix4x4::identity(), 0.0f};
        const render::ShaderPass& pass = program.passes[0];
        // A pass may leave its fragment factory unset, in which case the default one builds the
        // program.
        const std::unique_ptr<raster::FragmentProgram> built =
            pass.fragment ? pass.fragment(context) : render::DefaultFragment(context);
        ASSERT_NE(built, nullptr);
        EXPECT_TRUE(built->threadSafe());
        const auto* inlined = dynamic_cast<const raster::TextureColorProgram*>(built.get());
        if (c.expect == Expect::Clipped) {
            EXPECT_EQ(inlined, nullptr);
        } else {
            ASSERT_NE(inlined, nullptr);
            const raster::ColorOrder want = c.expect == Expect::VertexThenTint   ? raster::ColorOrder::VertexThenTint
                                            : c.expect == Expect::TintThenVertex ? raster::ColorOrder::TintThenVertex
                                                                                 : raster::ColorOrder::TintOnly;
            EXPECT_EQ(inlined->order, want);
        }

        // The shader's arithmetic written out, drawn through the general path on one thread.
        const render::BoundTexture bound = context.GetTexture("_MainTex");
        // White stands in for an unused tint because multiplying by 1 leaves the texel unchanged.
        const Color tint = c.tint ? context.GetColor("_Color") : Color::white();
        const raster::FunctionProgram reference([&](const raster::Fragment& f, Color& out) {
            // Lower edges are inclusive and upper edges exclusive: x = 20 is kept, x = 130 is
            // dropped.
            if (c.clipKeyword && (f.position.x < 20.0f || f.position.y < 15.0f || f.position.x >= 130.0f ||
                                  f.position.y >= 90.0f))
                return false;
            const Color texel = c.texture ? image::Sample(bound.view, bound.Transform(f.uv)) : Color::white();
            // The grouping must match the shader's. Float products round after each step, so
            // another order can tip a channel into the neighbouring byte.
            if (c.expect == Expect::VertexThenTint)
                out = texel * f.color * tint;
            else
                out = c.vertexColor ? texel * tint * f.color : texel * tint;
            return true;
        });

        // 60 unshared vertices make 20 triangles. Positions reach 1.2, past the clip limit of 1,
        // so edges of the target can cut them. Overlaps matter as well: with alpha blending, a
        // threaded draw that changed the triangle order would change the result.
        std::vector<raster::Vertex> v(60);
        for (raster::Vertex& p : v) {
            p.position = {Uniform(rng, -1.2f, 1.2f), Uniform(rng, -1.2f, 1.2f), 0.0f, 1.0f};
            p.uv = {Uniform(rng, -0.5f, 1.5f), Uniform(rng, -0.5f, 1.5f)};
            p.color = {Uniform(rng, 0.0f, 1.0f), Uniform(rng, 0.0f, 1.0f), Uniform(rng, 0.0f, 1.0f),
                       Uniform(rng, 0.2f, 1.0f)};
        }
        std::vector<std::uint32_t> idx(v.size());
        for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<std::uint32_t>(i);
        raster::DrawState s;
        s.blend = raster::BlendState::Alpha();
        target.Clear(raster::ClearFlags::Color, Color(0.2f, 0.4f, 0.6f, 0.8f));
        // Copied after the clear and before the first draw, so both draws blend over the same
        // background.
        raster::Target expected = target;
        raster::DrawTriangles(target, s, v, idx, *built);  // default threads: split
        raster::DrawTriangles(expected, s, v, idx, reference);
        // Compares exact bytes with no tolerance, as the inlined path has to be indistinguishable
        // from the general one.
        EXPECT_TRUE(std::equal(target.colors().begin(), target.colors().end(), expected.colors().begin()));
    }
}

}  // namespace
