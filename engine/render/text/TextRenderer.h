#pragma once
// Draws laid-out text through render::Draw with the text shader
// "GUI/Text Shader": the atlas' coverage as alpha times the vertex colour
// times _Color, alpha blended, no culling, no depth write.
#include <string_view>

#include "engine/assets/Font.h"
#include "engine/assets/Material.h"
#include "engine/assets/Shader.h"
#include "engine/math/Matrix4x4.h"
#include "engine/render/Draw.h"
#include "engine/render/text/TextGenerator.h"

namespace engine {

class TextRenderer {
public:
    static constexpr const char* kTextShaderName = "GUI/Text Shader";

    // The font text uses when it names none (see FontFallback for the order).
    static Font* DefaultFont();
    // Registers the text shader program on first use.
    static Shader* TextShader();
    // The font's own text material: the text shader over its atlas texture.
    static Material* FontMaterial(Font& font);

    // Draws the generator's quads (populated again first if its atlas grew
    // since). model maps the generator's pixels into world space. With a
    // material, its _MainTex is pointed at the font's atlas texture; null
    // uses the font's material.
    static void Draw(TextGenerator& text, const Matrix4x4& model, const render::ViewState& view,
                     Material* material = nullptr);
    // Lays the text out and draws it.
    static void Draw(std::string_view text, const TextGenerationSettings& settings, const Matrix4x4& model,
                     const render::ViewState& view, Material* material = nullptr);
    // A view that maps target pixels (y up, origin bottom-left) straight
    // onto `target` (null: the current target).
    static render::ViewState PixelView(raster::Target* target = nullptr);
};

}  // namespace engine
