/*
 * Describes the skeleton shader as a one-pass program, registers it under its name when first
 * asked for, and makes and configures materials that use it. The pass takes its blend and stencil
 * state from named material properties, so setting an integer on a material is enough to change
 * either. Culling and depth writing are fixed for all of them.
 */
#include "engine/skeleton/SkeletonShader.h"

#include "engine/render/ShaderProgram.h"

namespace engine {

namespace {

float F(auto e) { return static_cast<float>(e); }

void Register() {
    using raster::BlendFactor;
    using raster::CompareFunc;
    render::ShaderProgram p;
    p.name = SkeletonShader::kName;
    p.queue = Shader::kTransparentQueue;
    p.TextureProperty("_MainTex").ColorProperty("_Color", Color::white());
    // These names must match the ones given to StateValue::From below, and the two sets of
    // defaults are kept equal.
    p.Int("_SrcBlend", static_cast<int>(BlendFactor::SrcAlpha))
        .Int("_DstBlend", static_cast<int>(BlendFactor::OneMinusSrcAlpha))
        .Int("_StencilComp", static_cast<int>(CompareFunc::Always))
        .Int("_Stencil", 0)
        .Int("_StencilOp", 0)
        .Int("_StencilReadMask", 255)
        .Int("_StencilWriteMask", 255);
    p.keywords = {"_ALPHABLEND_ON", "_ALPHAPREMULTIPLY_ON"};
    render::ShaderPass pass;
    pass.name = "Skeleton";
    // Flipping a skeleton on one axis scales it by -1 and reverses the winding of its triangles,
    // so culling by facing would make flipped skeletons vanish.
    pass.state.cull = render::StateValue::Const(F(raster::CullMode::Off));
    // Overlapping parts blend in the order they are drawn; depth written by one could hide
    // another.
    pass.state.zWrite = render::StateValue::Const(0);
    pass.state.blendSrc = render::StateValue::From("_SrcBlend", F(BlendFactor::SrcAlpha));
    pass.state.blendDst = render::StateValue::From("_DstBlend", F(BlendFactor::OneMinusSrcAlpha));
    pass.state.stencilRef = render::StateValue::From("_Stencil", 0);
    pass.state.stencilComp = render::StateValue::From("_StencilComp", F(CompareFunc::Always));
    pass.state.stencilPass = render::StateValue::From("_StencilOp", 0);
    pass.state.stencilReadMask = render::StateValue::From("_StencilReadMask", 255);
    pass.state.stencilWriteMask = render::StateValue::From("_StencilWriteMask", 255);
    // The default stage: texture x vertex colour x _Color.
    p.passes.push_back(std::move(pass));
    render::RegisterShaderProgram(std::move(p));
}

}  // namespace

Shader* SkeletonShader::Get() {
    // Programs stay for the process; the Shader asset is per runtime.
    if (!render::FindShaderProgram(kName)) Register();
    return Shader::Find(kName);
}

// The material starts with the shader's straight-alpha factors, so premultiplied pictures need
// SetPremultipliedAlpha afterwards. A null texture leaves the main texture unset here.
Material* SkeletonShader::NewMaterial(Texture* texture, std::string name) {
    auto* m = Asset::Create<Material>(Ref<Shader>(Get()), std::move(name));
    if (texture) m->set_mainTexture(texture);
    return m;
}

// Keywords and source factor change together, leaving exactly one of the two keywords on. White at
// half alpha is stored premultiplied as 0.5: a factor of One keeps 0.5, while SrcAlpha would
// multiply again and give 0.25.
void SkeletonShader::SetPremultipliedAlpha(Material& material, bool on) {
    if (on) {
        material.DisableKeyword("_ALPHABLEND_ON");
        material.EnableKeyword("_ALPHAPREMULTIPLY_ON");
        material.SetInt("_SrcBlend", static_cast<int>(raster::BlendFactor::One));
    } else {
        material.EnableKeyword("_ALPHABLEND_ON");
        material.DisableKeyword("_ALPHAPREMULTIPLY_ON");
        material.SetInt("_SrcBlend", static_cast<int>(raster::BlendFactor::SrcAlpha));
    }
    // Written in both modes, so a material that had another destination factor returns to normal
    // blending.
    material.SetInt("_DstBlend", static_cast<int>(raster::BlendFactor::OneMinusSrcAlpha));
}

}  // namespace engine
