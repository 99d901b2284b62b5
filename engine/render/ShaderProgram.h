#pragma once
// Shaders are C++ programs registered by name. A program declares its
// properties (type and default, used when a material has not set one), its
// passes and its render queue. Each pass has fixed state, each value either
// a constant or read from a material int/float property by name (so
// painters can pick blend factors with `_BlendSrc`/`_BlendDst` numbered as
// raster::BlendFactor), a fragment stage that builds a raster program per
// draw from the material, and optionally a vertex stage.
//
// The Shader asset of a program comes from Shader::Find(name) (the asset
// registry is per runtime; the programs stay for the process).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Material.h"
#include "engine/assets/Shader.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector4.h"
#include "engine/render/Draw.h"
#include "engine/render/raster/DrawState.h"
#include "engine/render/raster/FragmentProgram.h"
#include "engine/render/raster/Vertex.h"

namespace engine::render {

enum class PropertyType { Float, Int, Color, Vector, Texture };

struct PropertyDecl {
    std::string name;
    PropertyType type = PropertyType::Float;
    // Float and Int in x; colours as r g b a.
    Vector4 value;
    // Default texture of a Texture property: "white", "black" or "clear".
    std::string texture = "white";
    int id = -1;  // Shader::PropertyToID(name), filled in at registration
};

// One number of a pass's fixed state: `value`, or the material's int/float
// property `property` when the material has it (else the program's declared
// default for it, else `value`).
struct StateValue {
    float value = 0.0f;
    std::string property;
    int id = -1;  // filled in at registration

    static StateValue Const(float v) { return {v, {}, -1}; }
    static StateValue From(std::string name, float fallback) { return {fallback, std::move(name), -1}; }
};

enum class AlphaTestMode {
    Off,
    On,
    // On when the material has the cutoff property set (painters opt in
    // with `_Cutoff`).
    WhenSet,
};

struct PassState {
    StateValue cull = StateValue::Const(static_cast<float>(raster::CullMode::Back));  // raster::CullMode
    StateValue zTest = StateValue::Const(static_cast<float>(raster::CompareFunc::LEqual));
    StateValue zWrite = StateValue::Const(1);  // 0 / 1
    // One/Zero means no blending.
    StateValue blendSrc = StateValue::Const(static_cast<float>(raster::BlendFactor::One));
    StateValue blendDst = StateValue::Const(static_cast<float>(raster::BlendFactor::Zero));
    // Alpha factors; without a property and constant -1 they follow the colour ones.
    StateValue blendSrcAlpha = StateValue::Const(-1);
    StateValue blendDstAlpha = StateValue::Const(-1);
    StateValue blendOp = StateValue::Const(static_cast<float>(raster::BlendOp::Add));
    StateValue colorMask = StateValue::Const(raster::kWriteAll);
    // The stencil takes part unless the comparison is Always/Disabled and
    // every operation is Keep.
    StateValue stencilRef = StateValue::Const(0);
    StateValue stencilComp = StateValue::Const(static_cast<float>(raster::CompareFunc::Always));
    StateValue stencilPass = StateValue::Const(static_cast<float>(raster::StencilOp::Keep));
    StateValue stencilFail = StateValue::Const(static_cast<float>(raster::StencilOp::Keep));
    StateValue stencilZFail = StateValue::Const(static_cast<float>(raster::StencilOp::Keep));
    StateValue stencilReadMask = StateValue::Const(255);
    StateValue stencilWriteMask = StateValue::Const(255);
    AlphaTestMode alphaTest = AlphaTestMode::WhenSet;
    StateValue alphaCutoff = StateValue::From("_Cutoff", 0.5f);
};

class ShaderProgram;

// A texture property ready for sampling: its view (white when unset) and
// its scale and offset (x, y scale; z, w offset).
struct BoundTexture {
    image::TexelView view;
    Vector4 st{1.0f, 1.0f, 0.0f, 0.0f};
    Vector2 Transform(Vector2 uv) const { return {uv.x * st.x + st.z, uv.y * st.y + st.w}; }
};

// What the stages of one draw see. Property reads fall back to the
// program's declared defaults.
struct DrawContext {
    const Material& material;
    const ShaderProgram& program;
    const ViewState& view;
    raster::Target& target;
    Matrix4x4 model;
    Matrix4x4 modelView;            // view * model
    Matrix4x4 modelViewProjection;  // projection * view * model
    float time = 0.0f;              // Time.time of the frame

    float GetFloat(int id) const;
    float GetFloat(std::string_view name) const { return GetFloat(Shader::PropertyToID(name)); }
    int GetInt(int id) const;
    int GetInt(std::string_view name) const { return GetInt(Shader::PropertyToID(name)); }
    Color GetColor(int id) const;
    Color GetColor(std::string_view name) const { return GetColor(Shader::PropertyToID(name)); }
    Vector4 GetVector(int id) const;
    Vector4 GetVector(std::string_view name) const { return GetVector(Shader::PropertyToID(name)); }
    BoundTexture GetTexture(int id) const;
    BoundTexture GetTexture(std::string_view name) const { return GetTexture(Shader::PropertyToID(name)); }
    bool IsKeywordEnabled(const std::string& keyword) const { return material.IsKeywordEnabled(keyword); }
};

// Builds the per-pixel program of one draw; may return null to draw nothing.
using FragmentStage = std::function<std::unique_ptr<raster::FragmentProgram>(const DrawContext&)>;
// Object-space vertex in, clip-space vertex out (uv2 free for e.g. a
// screen-space uv).
using VertexStage = std::function<raster::Vertex(const MeshVertex&, const DrawContext&)>;

struct ShaderPass {
    std::string name;
    PassState state;
    FragmentStage fragment;  // empty: texture "_MainTex" x vertex colour x "_Color"
    VertexStage vertex;      // empty: clip = MVP * position, attributes copied
};

class ShaderProgram {
public:
    std::string name;
    int queue = Shader::kGeometryQueue;
    std::vector<PropertyDecl> properties;
    std::vector<ShaderPass> passes;
    // Keywords the program reacts to (for tools and scripts; the stages
    // read the material's keywords themselves).
    std::vector<std::string> keywords;

    // Declaration helpers, chainable while building a program.
    ShaderProgram& Float(std::string n, float v);
    ShaderProgram& Int(std::string n, int v);
    ShaderProgram& ColorProperty(std::string n, const Color& v);
    ShaderProgram& VectorProperty(std::string n, const Vector4& v);
    ShaderProgram& TextureProperty(std::string n, std::string defaultTexture = "white");

    // Null when not declared.
    const PropertyDecl* FindProperty(int id) const;
};

// Registers (or replaces) the program under its name and returns its Shader
// asset in the current runtime. Throws ArgumentError for an empty name or a
// program without passes.
Shader* RegisterShaderProgram(ShaderProgram program);
// The registered program of that name (the built-in ones included), or null.
const ShaderProgram* FindShaderProgram(std::string_view name);
// The program a shader draws with: its own, or "Sprites/Default" for a
// shader without one (and for null).
const ShaderProgram& ProgramFor(const Shader* shader);

// The default stages, for programs that only change part of a pass.
std::unique_ptr<raster::FragmentProgram> DefaultFragment(const DrawContext& context);
raster::Vertex DefaultVertex(const MeshVertex& vertex, const DrawContext& context);
// The pass's fixed state for this material (viewport, scissor and culling
// inversion come from the view).
raster::DrawState ResolvePassState(const PassState& state, const DrawContext& context);

}  // namespace engine::render
