/*
 * Checks how material properties and shader programs turn into pixels, and how shaders are found,
 * registered and refused. The drawing tests follow one path: make a small render texture and a
 * material, set properties, draw a quad with DrawFullQuad or DrawPixelQuad, then look at the
 * target, often as a Picture string with the top row first. Every loop that draws starts each case
 * from a new or cleared target, so one case's pixels cannot pass for the next one's.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/assets/Texture2D.h"
#include "engine/render/ShaderProgram.h"
#include "support/RuntimeTest.h"
#include "tests/engine/render/RenderTestUtil.h"

using namespace engine;
using namespace render_test;
using raster::BlendFactor;

namespace {

class RenderCoreShader : public RuntimeTest {};

// Worked out by hand from the factor definitions, independently of the
// rasteriser's blend code.
Vector4 Factor(BlendFactor f, const Vector4& s, const Vector4& d) {
    switch (f) {
        case BlendFactor::Zero: return {0, 0, 0, 0};
        case BlendFactor::One: return {1, 1, 1, 1};
        case BlendFactor::DstColor: return d;
        case BlendFactor::SrcColor: return s;
        case BlendFactor::OneMinusDstColor: return {1 - d.x, 1 - d.y, 1 - d.z, 1 - d.w};
        case BlendFactor::SrcAlpha: return {s.w, s.w, s.w, s.w};
        case BlendFactor::OneMinusSrcColor: return {1 - s.x, 1 - s.y, 1 - s.z, 1 - s.w};
        case BlendFactor::DstAlpha: return {d.w, d.w, d.w, d.w};
        case BlendFactor::OneMinusDstAlpha: return {1 - d.w, 1 - d.w, 1 - d.w, 1 - d.w};
        // Colour is limited by the room left in the destination alpha, while alpha itself keeps
        // factor 1. With source alpha 0.6 over destination alpha 0.4 the colour factor is min(0.6,
        // 1 - 0.4) = 0.6.
        case BlendFactor::SrcAlphaSaturate: {
            const float f2 = std::min(s.w, 1 - d.w);
            return {f2, f2, f2, 1};
        }
        case BlendFactor::OneMinusSrcAlpha: return {1 - s.w, 1 - s.w, 1 - s.w, 1 - s.w};
    }
    // Reached only by a value outside the factors listed above, since each of those cases returns.
    return {};
}

// Runs all 121 pairs of the eleven factors. The loop numbers go to the material as plain ints and
// are cast to BlendFactor for the expected value, so the test also pins the numbering that
// materials use.
TEST_F(RenderCoreShader, BlendFactorsComeFromMaterialInts) {
    const Color src(0.8f, 0.4f, 0.2f, 0.6f);
    const Color32 dst32(51, 153, 204, 102);
    const Vector4 s = static_cast<Vector4>(src);
    // The bytes become fractions of 255, so the destination is (0.2, 0.6, 0.8, 0.4).
    const Vector4 d = static_cast<Vector4>(static_cast<Color>(dst32));
    RenderTexture* rt = Asset::Create<RenderTexture>(2, 2);
    Material* m = MakeMaterial("VKShader/Color");
    m->SetColor("_Color", src);
    for (int sf = 0; sf <= 10; ++sf)
        for (int df = 0; df <= 10; ++df) {
            SCOPED_TRACE(testing::Message() << "src " << sf << " dst " << df);
            // The clear has to be repeated for each pair, because blending reads what the previous
            // draw left behind.
            rt->target().Clear(raster::ClearFlags::Color, dst32);
            m->SetInt("_BlendSrc", sf);
            m->SetInt("_BlendDst", df);
            DrawFullQuad(rt->target(), *m);
            const Vector4 fs = Factor(static_cast<BlendFactor>(sf), s, d);
            const Vector4 fd = Factor(static_cast<BlendFactor>(df), s, d);
            const Color32 got = rt->target().GetPixel(1, 1);
            // The usual blend sum, source times its factor plus destination times its factor. For
            // red with SrcAlpha and OneMinusSrcAlpha that is 0.8 * 0.6 + 0.2 * 0.4 = 0.56, or
            // about 143 as a byte.
            const float want[4] = {s.x * fs.x + d.x * fd.x, s.y * fs.y + d.y * fd.y, s.z * fs.z + d.z * fd.z,
                                   s.w * fs.w + d.w * fd.w};
            // The tolerance lets the stored byte be one step off, since the expected value is not
            // rounded. The clamp matters for One with One, where 0.8 + 0.2 in red sits right at
            // full scale.
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(got[c], std::clamp(want[c], 0.0f, 1.0f) * 255.0f, 1.01f) << "channel " << c;
        }
}

TEST_F(RenderCoreShader, DefaultVKColorBlendIsAlphaBlending) {
    RenderTexture* rt = Asset::Create<RenderTexture>(2, 2);
    rt->target().Clear(raster::ClearFlags::Color, Color::blue());
    Material* m = MakeMaterial("VKShader/Color");
    m->SetColor("_Color", Color(1, 0, 0, 0.25f));
    DrawFullQuad(rt->target(), *m);
    const Color32 got = rt->target().GetPixel(0, 0);
    // No blend ints are set, so these are the shader's defaults: 0.25 * 255 = 63.75 for red, and
    // the remaining 0.75 * 255 = 191.25 for blue.
    EXPECT_NEAR(got.r, 64, 1);
    EXPECT_NEAR(got.b, 191, 1);
}

TEST_F(RenderCoreShader, AlphaTestUsesCutoffOnceSet) {
    // Alphas 0.1, 0.4, 0.6, 0.9 across a 4x1 point-sampled texture.
    Texture2D* tex = Asset::Create<Texture2D>(4, 1);
    // Point sampling gives each of the four pixels exactly one texel's alpha; filtering would mix
    // neighbours and blur the cutoff.
    tex->set_filterMode(FilterMode::Point);
    const float alphas[4] = {0.1f, 0.4f, 0.6f, 0.9f};
    for (int x = 0; x < 4; ++x) tex->SetPixel(x, 0, Color(1, 1, 1, alphas[x]));
    tex->Apply();
    // Each digit of drawn stands for one pixel from left to right. A cutoff of 0.35 drops 0.1 and
    // keeps 0.4, 0.6 and 0.9, hence 0111.
    struct Case {
        const char* name;
        float cutoff;  // < 0: unset
        const char* drawn;
    } cases[] = {{"unset", -1, "1111"}, {"half", 0.5f, "0011"}, {"zero", 0.0f, "1111"}, {"high", 0.95f, "0000"},
                 {"between", 0.35f, "0111"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderTexture* rt = Asset::Create<RenderTexture>(4, 1);
        Material* m = MakeMaterial("Sprites/Default");
        m->set_mainTexture(tex);
        // The unset case must leave the property unwritten, which is not the same as writing 0.
        // That is also why each case gets a new material.
        if (c.cutoff >= 0) m->SetFloat("_Cutoff", c.cutoff);
        DrawFullQuad(rt->target(), *m);
        std::string drawn;
        // The target starts transparent, so a pixel dropped by the cutoff still has alpha 0, and
        // any alpha above that counts as drawn.
        for (int x = 0; x < 4; ++x) drawn += rt->target().GetPixel(x, 0).a > 0 ? '1' : '0';
        EXPECT_EQ(drawn, c.drawn);
    }
}

TEST_F(RenderCoreShader, TextureScaleOffsetWithWrapModes) {
    // Texels red, green; drawn across 4 pixels.
    Texture2D* tex = Asset::Create<Texture2D>(2, 1);
    tex->set_filterMode(FilterMode::Point);
    tex->SetPixel(0, 0, Color::red());
    tex->SetPixel(1, 0, Color::green());
    tex->Apply();
    // The texture coordinate is the pixel centre times scale plus offset. The centres are 0.125,
    // 0.375, 0.625 and 0.875, so scale 2 gives 0.25, 0.75, 1.25 and 1.75. Repeat wraps the last
    // two to 0.25 and 0.75 (RGRG), Clamp holds them at the green edge (RGGG), and Mirror folds
    // them back to 0.75 and 0.25 (RGGR).
    struct Case {
        TextureWrapMode wrap;
        Vector2 scale, offset;
        const char* want;
    } cases[] = {
        {TextureWrapMode::Repeat, {1, 1}, {0, 0}, "RRGG"},
        {TextureWrapMode::Repeat, {2, 1}, {0, 0}, "RGRG"},
        {TextureWrapMode::Clamp, {2, 1}, {0, 0}, "RGGG"},
        {TextureWrapMode::Mirror, {2, 1}, {0, 0}, "RGGR"},
        {TextureWrapMode::Repeat, {1, 1}, {0.5f, 0}, "GGRR"},
        {TextureWrapMode::Clamp, {1, 1}, {0.5f, 0}, "GGGG"},
        {TextureWrapMode::Clamp, {1, 1}, {-0.5f, 0}, "RRRR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wrap " << static_cast<int>(c.wrap) << " scale " << c.scale.x
                                        << " offset " << c.offset.x);
        // Wrap mode belongs to the shared texture and has to be set again for each case, while
        // scale and offset sit on the case's own material.
        tex->set_wrapMode(c.wrap);
        RenderTexture* rt = Asset::Create<RenderTexture>(4, 1);
        Material* m = MakeMaterial("Unlit/Texture");
        m->set_mainTexture(tex);
        m->set_mainTextureScale(c.scale);
        m->set_mainTextureOffset(c.offset);
        DrawFullQuad(rt->target(), *m);
        EXPECT_EQ(Picture(rt->target(), kKey), c.want);
    }
}

TEST_F(RenderCoreShader, DepthStateFromMaterialInts) {
    // With no depth written by the first quad, the second is compared with the cleared depth and
    // passes, so green wins although it is farther away.
    struct Case {
        const char* name;
        int zTestSecond;   // -1: default (LEqual)
        int zWriteFirst;   // -1: default (on)
        char want;
    } cases[] = {{"nearer wins", -1, -1, 'R'},
                 {"always", static_cast<int>(raster::CompareFunc::Always), -1, 'G'},
                 {"greater", static_cast<int>(raster::CompareFunc::Greater), -1, 'G'},
                 {"no depth write", -1, 0, 'G'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 24 asks for a depth plane; without one there would be nothing for the second quad to
        // be tested against.
        RenderTexture* rt = Asset::Create<RenderTexture>(2, 2, 24);
        Material* nearM = MakeMaterial("Hidden/Internal-Colored");
        nearM->SetColor("_Color", Color::red());
        if (c.zWriteFirst >= 0) nearM->SetInt("_ZWrite", c.zWriteFirst);
        Material* farM = MakeMaterial("Hidden/Internal-Colored");
        farM->SetColor("_Color", Color::green());
        if (c.zTestSecond >= 0) farM->SetInt("_ZTest", c.zTestSecond);
        // The projection looks down negative z, so -1 is near and -50 is far. Drawing the near
        // quad first matters: draw order alone would leave green on top, so red can only survive
        // through the depth test.
        DrawFullQuad(rt->target(), *nearM, -1.0f);
        DrawFullQuad(rt->target(), *farM, -50.0f);
        EXPECT_EQ(Picture(rt->target(), kKey), std::string(2, c.want) + "\n" + std::string(2, c.want));
    }
}

TEST_F(RenderCoreShader, CullModeFromMaterial) {
    // The table fixes the meaning of the ints: 0 draws both windings, 1 drops counter-clockwise
    // quads and 2 drops clockwise ones.
    struct Case {
        int cull;
        bool clockwise;
        bool drawn;
    } cases[] = {{0, false, true}, {0, true, true},  {1, false, false},
                 {1, true, true},  {2, false, true}, {2, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cull " << c.cull << (c.clockwise ? " cw" : " ccw"));
        RenderTexture* rt = Asset::Create<RenderTexture>(2, 2);
        Material* m = MakeMaterial("Hidden/Internal-Colored");
        m->SetInt("_Cull", c.cull);
        if (c.clockwise)
            DrawPixelQuad(rt->target(), *m, 2, 0, 0, 2);  // x mirrored: the quad winds the other way
        else
            DrawPixelQuad(rt->target(), *m, 0, 0, 2, 2);
        // No colour is set on the material, so a drawn pixel has the shader's default white and a
        // culled one stays transparent.
        EXPECT_EQ(rt->target().GetPixel(0, 0) == kWhite, c.drawn);
    }
}

TEST_F(RenderCoreShader, UIStencilMasksAndColorMask) {
    RenderTexture* rt = Asset::Create<RenderTexture>(4, 2, 24);
    ASSERT_TRUE(rt->target().hasStencil());
    // The mask writes stencil 1 on the left half and no colour.
    Material* mask = MakeMaterial("UI/Default");
    mask->SetInt("_Stencil", 1);
    mask->SetInt("_StencilComp", static_cast<int>(raster::CompareFunc::Always));
    mask->SetInt("_StencilOp", static_cast<int>(raster::StencilOp::Replace));
    // A colour mask of 0 stops colour writes but not the stencil write, which is what makes an
    // invisible mask possible.
    mask->SetInt("_ColorMask", 0);
    DrawPixelQuad(rt->target(), *mask, 0, 0, 2, 2);
    EXPECT_EQ(Picture(rt->target(), kKey), "....\n....");
    EXPECT_EQ(rt->target().GetStencil(0, 0), 1);
    EXPECT_EQ(rt->target().GetStencil(3, 0), 0);

    Material* masked = MakeMaterial("UI/Default");
    masked->SetColor("_Color", Color::red());
    masked->SetInt("_Stencil", 1);
    // Passes only where the stored stencil equals the reference 1, so a quad over the whole target
    // shows up on the left half alone.
    masked->SetInt("_StencilComp", static_cast<int>(raster::CompareFunc::Equal));
    DrawFullQuad(rt->target(), *masked);
    EXPECT_EQ(Picture(rt->target(), kKey), "RR..\nRR..");

    // Only the red channel.
    Material* redOnly = MakeMaterial("UI/Default");
    redOnly->SetColor("_Color", Color::white());
    redOnly->SetInt("_ColorMask", raster::kWriteR);
    // Only colour is cleared, so the stencil from the mask is still there. The last material sets
    // no stencil properties and still has to reach pixel (3, 1), which lies outside the mask.
    // White through a red-only mask over opaque black leaves pure red.
    rt->target().Clear(raster::ClearFlags::Color, Color::black());
    DrawFullQuad(rt->target(), *redOnly);
    EXPECT_EQ(rt->target().GetPixel(3, 1), kRed);
}

TEST_F(RenderCoreShader, UIClipRectOnlyWithKeyword) {
    RenderTexture* rt = Asset::Create<RenderTexture>(4, 4);
    Material* m = MakeMaterial("UI/Default");
    // The rectangle is given as minimum x, minimum y, maximum x, maximum y. Pixel centres 1.5 and
    // 2.5 fall inside 1 to 3, while 0.5 and 3.5 fall outside, which leaves the middle 2 by 2
    // block.
    m->SetVector("_ClipRect", {1, 1, 3, 3});
    DrawFullQuad(rt->target(), *m);
    EXPECT_EQ(Picture(rt->target(), kKey), "WWWW\nWWWW\nWWWW\nWWWW") << "no keyword: no clipping";

    rt->target().Clear(raster::ClearFlags::Color);
    m->EnableKeyword("UI_CLIP_RECT");
    DrawFullQuad(rt->target(), *m);
    EXPECT_EQ(Picture(rt->target(), kKey), "....\n.WW.\n.WW.\n....");
}

TEST_F(RenderCoreShader, BuiltinShadersAreFoundPerRuntime) {
    struct Case {
        const char* name;
        int queue;
    } cases[] = {{"VKShader/Color", 3000}, {"Unlit/Texture", 2000},    {"Unlit/Transparent", 3000},
                 {"Sprites/Default", 3000}, {"UI/Default", 3000}, {"Hidden/Internal-Colored", 2000}};
    for (const Case& c : cases) {
        Shader* s = Shader::Find(c.name);
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(s->renderQueue(), c.queue) << c.name;
        EXPECT_EQ(s->passCount(), 1) << c.name;
        EXPECT_EQ(Shader::Find(c.name), s) << "one shader per name";
    }
    EXPECT_EQ(Shader::Find("Nope/Missing"), nullptr);
    Shader* before = Shader::Find("UI/Default");
    // The ID is saved before the restart and compared instead of the pointer, because a new shader
    // could be allocated at the old one's address.
    const int beforeId = before->GetInstanceID();
    Restart();
    Shader* after = Shader::Find("UI/Default");
    ASSERT_NE(after, nullptr) << "a new runtime finds the built-ins again";
    EXPECT_NE(after->GetInstanceID(), beforeId);
}

TEST_F(RenderCoreShader, RegisteredProgramWithPassesAndVertexStage) {
    render::ShaderProgram p;
    p.name = "Test/TwoPass";
    p.queue = 2450;
    // These are the defaults for properties that a material leaves alone; the red expected below
    // comes from here, as the test does not set _Color.
    p.ColorProperty("_Color", Color::red()).Float("_Shift", 0.0f);
    render::ShaderPass first;
    first.state.cull = render::StateValue::Const(0);
    // Moves the geometry right by _Shift in device units.
    first.vertex = [](const render::MeshVertex& v, const render::DrawContext& c) {
        raster::Vertex out = render::DefaultVertex(v, c);
        // The position is divided by w later, so the shift is multiplied by w first to come out in
        // device units. The target spans 2 such units, so a shift of 1 moves the quad by half the
        // width, two of the four pixels, and gives ..RR.
        out.position.x += c.GetFloat("_Shift") * out.position.w;
        return out;
    };
    render::ShaderPass second;
    second.state.cull = render::StateValue::Const(0);
    // Factors 1 and 1 add the second pass to what is already there. They are constants, so
    // material ints do not come into it.
    second.state.blendSrc = render::StateValue::Const(1);
    second.state.blendDst = render::StateValue::Const(1);
    // Builds a fragment program that ignores its input, writes blue and returns true to keep the
    // fragment.
    second.fragment = [](const render::DrawContext&) -> std::unique_ptr<raster::FragmentProgram> {
        return std::make_unique<raster::FunctionProgram>([](const raster::Fragment&, Color& out) {
            out = Color::blue();
            return true;
        });
    };
    p.passes = {first, second};
    Shader* s = render::RegisterShaderProgram(p);
    ASSERT_EQ(Shader::Find("Test/TwoPass"), s);
    EXPECT_EQ(s->passCount(), 2);
    EXPECT_EQ(s->renderQueue(), 2450);

    Material* m = Asset::Create<Material>(s);
    EXPECT_EQ(m->passCount(), 2);
    EXPECT_EQ(m->renderQueue(), 2450);
    // Pass -1 runs both passes in order, so blue is added to red and gives magenta. A pass number
    // past the end, here 5, draws nothing and does not throw.
    struct Case {
        int pass;
        float shift;
        const char* want;
    } cases[] = {{-1, 0, "MMMM"}, {0, 0, "RRRR"}, {1, 0, "BBBB"}, {0, 1.0f, "..RR"}, {5, 0, "...."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pass " << c.pass << " shift " << c.shift);
        RenderTexture* rt = Asset::Create<RenderTexture>(4, 1);
        m->SetFloat("_Shift", c.shift);
        DrawFullQuad(rt->target(), *m, 0.0f, c.pass);
        // The shared key has no magenta, which Picture would show as a question mark, so a local
        // copy gets the extra entry.
        auto key = kKey;
        key.push_back({'M', Color32(255, 0, 255, 255)});
        EXPECT_EQ(Picture(rt->target(), key), c.want);
    }
}

TEST_F(RenderCoreShader, RegisterRejectsBadPrograms) {
    // Each program lacks just one thing, here the name and below the passes, so each throw comes
    // from its own rule.
    render::ShaderProgram unnamed;
    unnamed.passes.emplace_back();
    EXPECT_THROW(render::RegisterShaderProgram(unnamed), ArgumentError);
    render::ShaderProgram empty;
    empty.name = "Test/Empty";
    EXPECT_THROW(render::RegisterShaderProgram(empty), ArgumentError);
}

TEST_F(RenderCoreShader, ShaderWithoutProgramDrawsAsSprite) {
    Shader* plain = Shader::Register("Custom/NoProgram");
    Material* m = Asset::Create<Material>(plain);
    m->SetColor("_Color", Color::green());
    RenderTexture* rt = Asset::Create<RenderTexture>(2, 1);
    DrawFullQuad(rt->target(), *m);
    EXPECT_EQ(Picture(rt->target(), kKey), "GG");
    // Bad indices throw before anything is drawn.
    render::MeshVertex v[3];
    // Index 7 points past the three vertices, while the count of three indices is fine for a
    // triangle, so the index value alone is at fault.
    const std::uint32_t idx[] = {0, 1, 7};
    render::ViewState view;
    view.target = &rt->target();
    EXPECT_THROW(render::Draw(v, idx, Matrix4x4::identity(), *m, view), ArgumentError);
}

TEST_F(RenderCoreShader, DrawIntoRenderTextureBumpsItsVersion) {
    RenderTexture* rt = Asset::Create<RenderTexture>(2, 1);
    const auto before = rt->version();
    DrawFullQuad(rt->target(), *MakeMaterial("Sprites/Default"));
    // Only growth is required; how far one draw moves the version is left open.
    EXPECT_GT(rt->version(), before);
}

}  // namespace
