/*
 * Turns laid-out text into one draw call. Both Draw overloads end in the one that takes a
 * TextGenerator: it refreshes the layout, finds the font's GlyphAtlas, settles on a material
 * showing the atlas texture and passes the quads on as indexed triangles. The shader program is
 * registered on the first request for the text shader, not at startup.
 */
#include "engine/render/text/TextRenderer.h"

#include <vector>

#include "engine/render/ShaderProgram.h"
#include "engine/render/raster/Rasterizer.h"
#include "engine/render/text/FontFallback.h"
#include "engine/render/text/GlyphAtlas.h"

namespace engine {

namespace {

void RegisterTextProgram() {
    render::ShaderProgram p;
    p.name = TextRenderer::kTextShaderName;
    p.queue = Shader::kTransparentQueue;
    p.TextureProperty("_MainTex").ColorProperty("_Color", Color::white());
    render::ShaderPass pass;
    pass.name = "Text";
    pass.state.cull = render::StateValue::Const(static_cast<float>(raster::CullMode::Off));
    pass.state.zWrite = render::StateValue::Const(0);
    pass.state.blendSrc = render::StateValue::Const(static_cast<float>(raster::BlendFactor::SrcAlpha));
    pass.state.blendDst = render::StateValue::Const(static_cast<float>(raster::BlendFactor::OneMinusSrcAlpha));
    // The default stage is texture x vertex colour x _Color, and an Alpha8
    // atlas samples as white with its coverage, which is what text needs.
    p.passes.push_back(std::move(pass));
    render::RegisterShaderProgram(std::move(p));
}

}  // namespace

Font* TextRenderer::DefaultFont() { return FontFallback::DefaultFont(); }

Shader* TextRenderer::TextShader() {
    // Programs stay for the whole process; the Shader asset is per runtime
    // and Find binds it to the program again.
    if (!render::FindShaderProgram(kTextShaderName)) RegisterTextProgram();
    return Shader::Find(kTextShaderName);
}

Material* TextRenderer::FontMaterial(Font& font) { return GlyphAtlas::Of(font).material(); }

void TextRenderer::Draw(TextGenerator& text, const Matrix4x4& model, const render::ViewState& view,
                        Material* material) {
    // Refresh must run before the font or vertices are read, since it may lay the text out again
    // and change them.
    text.Refresh();
    Font* font = text.font();
    if (!font || text.verts().empty()) return;
    GlyphAtlas& atlas = GlyphAtlas::Of(*font);
    if (!material) material = atlas.material();
    if (!material) return;
    // The material may still show another texture, so it is pointed at this font's atlas before
    // drawing. A caller's own material is changed too and keeps that texture after the call.
    if (material->mainTexture() != atlas.texture()) material->set_mainTexture(atlas.texture());
    const std::vector<std::uint32_t> indices = raster::TriangulateQuads(text.vertexCount());
    render::Draw(text.verts(), indices, model, *material, view);
}

void TextRenderer::Draw(std::string_view text, const TextGenerationSettings& settings, const Matrix4x4& model,
                        const render::ViewState& view, Material* material) {
    // The generator lives for this call only, so the layout is done again each time.
    TextGenerator generator;
    if (!generator.Populate(text, settings)) return;
    Draw(generator, model, view, material);
}

render::ViewState TextRenderer::PixelView(raster::Target* target) {
    render::ViewState view;
    raster::Target& t = target ? *target : render::CurrentTarget();
    view.target = &t;
    // One unit is one pixel: an 800 by 600 target spans x from 0 to 800 and y from 0 to 600.
    view.projection = Matrix4x4::Ortho(0.0f, static_cast<float>(t.width()), 0.0f, static_cast<float>(t.height()), -1.0f, 1.0f);
    return view;
}

}  // namespace engine
