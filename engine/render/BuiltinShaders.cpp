/*
 * Describes the stock shaders as data and hands each one to the program registry. A ShaderProgram
 * lists material properties with their defaults and holds passes; a pass pairs render state,
 * either constant or read from a property, with a fragment stage from TintStage. Given a
 * DrawContext, that stage reads the texture and tint and returns the program that shades the
 * fragments. BuiltinMaterial makes materials over shaders found by name and keeps them in
 * RenderModule, where later calls find them again.
 */
#include "engine/render/BuiltinShaders.h"

#include <map>
#include <string>

#include "engine/assets/Material.h"
#include "engine/assets/Shader.h"
#include "engine/render/RenderModule.h"
#include "engine/render/ShaderProgram.h"

namespace engine::render {

namespace {

using raster::BlendFactor;
using raster::CompareFunc;
using raster::CullMode;

// Render state values are passed as floats, so the enums go through this conversion.
float F(auto e) { return static_cast<float>(e); }

// texture(uv) x tint x vertex colour clipped to a window-space rectangle:
// UI/Default with UI_CLIP_RECT. Without the clip the stage builds a
// raster::TextureColorProgram, which the rasteriser runs inline.
class ClippedTextureTintProgram final : public raster::FragmentProgram {
public:
    BoundTexture texture;
    Color tint = Color::white();
    Vector4 clipRect;  // min x, min y, max x, max y

    bool Shade(const raster::Fragment& in, Color& out) const override {
        // The minimum edges are inside and the maximum edges outside, so two rectangles that share
        // an edge never both keep a pixel. A clip from x 10 to 20 keeps the centres 10.5 to 19.5,
        // ten columns.
        if (in.position.x < clipRect.x || in.position.y < clipRect.y || in.position.x >= clipRect.z ||
            in.position.y >= clipRect.w)
            return false;
        // The tint comes before the vertex colour, the order TintThenVertex names, so switching
        // the clip keyword on does not change the order of the product.
        out = image::Sample(texture.view, texture.Transform(in.uv)) * tint * in.color;
        return true;
    }
    // Reads only its own members and the texture's texels.
    bool threadSafe() const override { return true; }
    // True when the sampled texture is a view of the target being drawn to, in which case drawing
    // changes the texels this program reads.
    bool ReadsTarget(const raster::Target& target) const override { return raster::ViewsTarget(texture.view, target); }
};

// texture(uv) x tint, then x the vertex colour when `vertexColor`; that
// order (ColorOrder) is the one these shaders always multiplied in.
FragmentStage TintStage(bool useTexture, bool vertexColor, bool tintFromColor, bool clipRect) {
    // The flags are captured by value because the stage is stored in a pass and outlives this
    // call.
    return [=](const DrawContext& c) -> std::unique_ptr<raster::FragmentProgram> {
        // The property ids are looked up on the first call and then shared by all stages made
        // here.
        static const int mainTex = Shader::PropertyToID("_MainTex");
        static const int color = Shader::PropertyToID("_Color");
        static const int clipId = Shader::PropertyToID("_ClipRect");
        BoundTexture texture;
        if (useTexture) texture = c.GetTexture(mainTex);
        const Color tint = tintFromColor ? c.GetColor(color) : Color::white();
        // The shader must offer the clip and the keyword must be enabled. The vertex colour is
        // required as well, because ClippedTextureTintProgram multiplies by it without asking.
        if (clipRect && vertexColor && c.IsKeywordEnabled("UI_CLIP_RECT")) {
            auto p = std::make_unique<ClippedTextureTintProgram>();
            p->texture = texture;
            p->tint = tint;
            p->clipRect = c.GetVector(clipId);
            return p;
        }
        auto p = std::make_unique<raster::TextureColorProgram>();
        p->texture = texture.view;
        p->textureST = texture.st;
        p->tint = tint;
        // TintOnly leaves the vertex colour out. The unlit shaders combine it with a white tint,
        // so their texture colour comes through unchanged.
        p->order = vertexColor ? raster::ColorOrder::TintThenVertex : raster::ColorOrder::TintOnly;
        return p;
    };
}

ShaderPass Pass(PassState state, FragmentStage fragment) {
    ShaderPass p;
    p.state = std::move(state);
    p.fragment = std::move(fragment);
    return p;
}

// The common base of the blended passes: with a source alpha of 0.25, a quarter of the new colour
// is added to three quarters of the old. Depth is not written, so a see-through surface does not
// hide what is drawn behind it later. The depth test keeps its default.
PassState Transparent() {
    PassState s;
    s.blendSrc = StateValue::Const(F(BlendFactor::SrcAlpha));
    s.blendDst = StateValue::Const(F(BlendFactor::OneMinusSrcAlpha));
    s.cull = StateValue::Const(F(CullMode::Off));
    s.zWrite = StateValue::Const(0);
    return s;
}

}  // namespace

// Each block is independent: it fills one program with a single pass and moves it into the
// registry. The order of the arguments to TintStage is texture, vertex colour, _Color, clip.
void RegisterBuiltinShaders() {
    {
        ShaderProgram p;
        p.name = "VKShader/Color";
        p.queue = Shader::kTransparentQueue;
        p.TextureProperty("_MainTex").ColorProperty("_Color", Color::white());
        p.Int("_BlendSrc", static_cast<int>(BlendFactor::SrcAlpha));
        p.Int("_BlendDst", static_cast<int>(BlendFactor::OneMinusSrcAlpha));
        PassState s = Transparent();
        // The fallback given here repeats the default of the property declared above; change the
        // two together.
        s.blendSrc = StateValue::From("_BlendSrc", F(BlendFactor::SrcAlpha));
        s.blendDst = StateValue::From("_BlendDst", F(BlendFactor::OneMinusSrcAlpha));
        p.passes.push_back(Pass(s, TintStage(true, true, true, false)));
        RegisterShaderProgram(std::move(p));
    }
    {
        ShaderProgram p;
        p.name = "Unlit/Texture";
        p.queue = Shader::kGeometryQueue;
        p.TextureProperty("_MainTex");
        p.passes.push_back(Pass(PassState{}, TintStage(true, false, false, false)));
        RegisterShaderProgram(std::move(p));
    }
    {
        ShaderProgram p;
        p.name = "Unlit/Transparent";
        p.queue = Shader::kTransparentQueue;
        p.TextureProperty("_MainTex");
        PassState s = Transparent();
        // Unlike the other blended shaders, this one skips back faces.
        s.cull = StateValue::Const(F(CullMode::Back));
        p.passes.push_back(Pass(s, TintStage(true, false, false, false)));
        RegisterShaderProgram(std::move(p));
    }
    {
        ShaderProgram p;
        p.name = "Sprites/Default";
        p.queue = Shader::kTransparentQueue;
        p.TextureProperty("_MainTex").ColorProperty("_Color", Color::white());
        p.passes.push_back(Pass(Transparent(), TintStage(true, true, true, false)));
        RegisterShaderProgram(std::move(p));
    }
    {
        ShaderProgram p;
        p.name = "UI/Default";
        p.queue = Shader::kTransparentQueue;
        p.TextureProperty("_MainTex").ColorProperty("_Color", Color::white());
        // With these defaults the stencil comparison always passes and all colour channels are
        // written, so the state has no effect until a material sets it. The default clip rectangle
        // reaches 32767 pixels each way, so enabling the keyword alone cuts nothing from targets
        // of ordinary size.
        p.Int("_StencilComp", static_cast<int>(CompareFunc::Always))
            .Int("_Stencil", 0)
            .Int("_StencilOp", 0)
            .Int("_StencilWriteMask", 255)
            .Int("_StencilReadMask", 255)
            .Int("_ColorMask", raster::kWriteAll)
            .VectorProperty("_ClipRect", {-32767.0f, -32767.0f, 32767.0f, 32767.0f});
        // Must match the name TintStage asks the draw context for.
        p.keywords = {"UI_CLIP_RECT"};
        PassState s = Transparent();
        // Depth already in the target cannot hide the interface; what ends up on top depends on
        // the draw order.
        s.zTest = StateValue::Const(F(CompareFunc::Always));
        s.stencilRef = StateValue::From("_Stencil", 0);
        s.stencilComp = StateValue::From("_StencilComp", F(CompareFunc::Always));
        s.stencilPass = StateValue::From("_StencilOp", 0);
        s.stencilReadMask = StateValue::From("_StencilReadMask", 255);
        s.stencilWriteMask = StateValue::From("_StencilWriteMask", 255);
        s.colorMask = StateValue::From("_ColorMask", raster::kWriteAll);
        p.passes.push_back(Pass(s, TintStage(true, true, true, true)));
        RegisterShaderProgram(std::move(p));
    }
    {
        ShaderProgram p;
        p.name = "Hidden/Internal-Colored";
        p.queue = Shader::kGeometryQueue;
        // One and Zero make the source replace the target, so the shader is opaque until a
        // material changes the factors. Culling, depth write and depth test are open to the
        // material in the same way.
        p.ColorProperty("_Color", Color::white())
            .Int("_SrcBlend", static_cast<int>(BlendFactor::One))
            .Int("_DstBlend", static_cast<int>(BlendFactor::Zero))
            .Int("_Cull", static_cast<int>(CullMode::Back))
            .Int("_ZWrite", 1)
            .Int("_ZTest", static_cast<int>(CompareFunc::LEqual));
        PassState s;
        s.blendSrc = StateValue::From("_SrcBlend", F(BlendFactor::One));
        s.blendDst = StateValue::From("_DstBlend", F(BlendFactor::Zero));
        s.cull = StateValue::From("_Cull", F(CullMode::Back));
        s.zWrite = StateValue::From("_ZWrite", 1);
        s.zTest = StateValue::From("_ZTest", F(CompareFunc::LEqual));
        // The first flag is false: no texture is fetched, and the colour comes from _Color and the
        // vertices.
        p.passes.push_back(Pass(s, TintStage(false, true, true, false)));
        RegisterShaderProgram(std::move(p));
    }
    // What Graphics uses without a material.
    PassState overlay = Transparent();
    // Depth left by an earlier draw must not cut into a full-screen copy, so the test always
    // passes.
    overlay.zTest = StateValue::Const(F(CompareFunc::Always));
    {
        ShaderProgram p;
        p.name = "Hidden/BlitCopy";
        p.queue = Shader::kTransparentQueue;
        p.TextureProperty("_MainTex");
        // A copy, so that the blend factors set next do not reach Hidden/DrawTexture, which uses
        // `overlay` as it is. One and Zero overwrite the target, alpha included.
        PassState s = overlay;
        s.blendSrc = StateValue::Const(F(BlendFactor::One));
        s.blendDst = StateValue::Const(F(BlendFactor::Zero));
        p.passes.push_back(Pass(s, TintStage(true, false, false, false)));
        RegisterShaderProgram(std::move(p));
    }
    {
        ShaderProgram p;
        p.name = "Hidden/DrawTexture";
        p.queue = Shader::kTransparentQueue;
        p.TextureProperty("_MainTex").ColorProperty("_Color", Color::white());
        p.passes.push_back(Pass(overlay, TintStage(true, true, true, false)));
        RegisterShaderProgram(std::move(p));
    }
}

// The map in RenderModule holds the reference, so callers must not destroy the result. The shader
// name counts only when the material is made: a later call with the same material name returns the
// existing one, whatever shader it names.
Material* BuiltinMaterial(std::string_view materialName, std::string_view shaderName) {
    auto& materials = RenderModule::Get().builtinMaterials;
    auto it = materials.find(materialName);
    // An entry may exist but have become empty. It is then made anew, which is why
    // insert_or_assign is used and not a plain insert, which would keep the empty entry.
    if (it == materials.end() || !it->second) {
        Material* m = Asset::Create<Material>(Ref<Shader>(Shader::Find(shaderName)), std::string(materialName));
        it = materials.insert_or_assign(std::string(materialName), Ref<Material>(m)).first;
    }
    return it->second.get();
}

}  // namespace engine::render
