/*
 * Holds the process-wide registry of shader programs and turns a program plus a material into the
 * values a draw needs. Registration resolves property names to ids, stores the program and binds a
 * Shader asset to it; BindByName does the same binding when a shader is looked up by name. At draw
 * time DrawContext reads properties from the material first and the program's defaults second, and
 * ResolvePassState builds the raster state by way of StateNumber. The default stages serve passes
 * that bring none of their own.
 */
#include "engine/render/ShaderProgram.h"

#include <algorithm>
#include <map>

#include "engine/assets/Texture2D.h"
#include "engine/core/Errors.h"
#include "engine/render/BuiltinShaders.h"

namespace engine::render {

namespace {

using ProgramMap = std::map<std::string, std::unique_ptr<ShaderProgram>, std::less<>>;

// The less<> comparator lets a string_view be looked up without building a string.
ProgramMap& programs() {
    static ProgramMap map;
    return map;
}

// Built-ins go in on first use rather than at static initialisation, so
// the order of initialisers across files does not matter.
void EnsureBuiltins() {
    static bool done = false;
    if (done) return;
    // Set before the call, because RegisterShaderProgram comes back here; setting it afterwards
    // would recurse.
    done = true;
    RegisterBuiltinShaders();
}

void FillId(StateValue& v) { v.id = v.property.empty() ? -1 : Shader::PropertyToID(v.property); }

// A StateValue added to PassState belongs in this list too; left out, it keeps id -1 and is looked
// up by name on each draw.
void FillIds(PassState& s) {
    for (StateValue* v : {&s.cull, &s.zTest, &s.zWrite, &s.blendSrc, &s.blendDst, &s.blendSrcAlpha, &s.blendDstAlpha,
                          &s.blendOp, &s.colorMask, &s.stencilRef, &s.stencilComp, &s.stencilPass, &s.stencilFail,
                          &s.stencilZFail, &s.stencilReadMask, &s.stencilWriteMask, &s.alphaCutoff})
        FillId(*v);
}

// Queue and pass count are set on each binding, so the asset follows a program that was replaced
// under the same name.
Shader* Bind(const ShaderProgram& program) {
    Shader* shader = Shader::Register(program.name, program.queue);
    shader->set_renderQueue(program.queue);
    shader->set_passCount(static_cast<int>(program.passes.size()));
    return shader;
}

Shader* BindByName(std::string_view name) {
    const ShaderProgram* program = FindShaderProgram(name);
    return program ? Bind(*program) : nullptr;
}

// Installs the binder during static initialisation. RegisterShaderProgram mentions the constant so
// that it counts as used.
const bool kBinderInstalled = [] {
    Shader::SetProgramBinder(&BindByName);
    return true;
}();

template <typename E>
E Enum(float v, E max, E fallback) {
    // Written as a negated comparison so that NaN also takes the fallback. Fractions are cut: with
    // a max of 5, 4.7 gives 4, while 5.2 and -1 give the fallback.
    if (!(v >= 0.0f) || v > static_cast<float>(max)) return fallback;
    return static_cast<E>(static_cast<int>(v));
}

// Cuts the fraction, then limits: 12.9 gives 12, 300 gives 255 and -5 gives 0.
std::uint8_t Byte(float v) { return static_cast<std::uint8_t>(std::clamp(static_cast<int>(v), 0, 255)); }

const PropertyDecl* DeclOf(const ShaderProgram& program, int id) { return program.FindProperty(id); }

float StateNumber(const StateValue& v, const DrawContext& c) {
    if (v.property.empty()) return v.value;
    // A state that did not go through registration still has id -1 and is resolved by name here.
    const int id = v.id >= 0 ? v.id : Shader::PropertyToID(v.property);
    if (c.material.HasProperty(id)) return c.material.GetFloat(id);
    if (const PropertyDecl* d = DeclOf(c.program, id)) return d->value.x;
    return v.value;
}

Texture2D* DefaultTexture(const std::string& name) {
    if (name == "black") return Texture2D::blackTexture();
    if (name == "clear") return Texture2D::clearTexture();
    return nullptr;  // white: an empty view samples as white
}

}  // namespace

// ---- ShaderProgram ----------------------------------------------------------

ShaderProgram& ShaderProgram::Float(std::string n, float v) {
    properties.push_back({std::move(n), PropertyType::Float, {v, 0, 0, 0}, {}, -1});
    return *this;
}

// Stored as a float, so whole numbers are exact only up to 16777216 in size; GetInt casts the
// value back.
ShaderProgram& ShaderProgram::Int(std::string n, int v) {
    properties.push_back({std::move(n), PropertyType::Int, {static_cast<float>(v), 0, 0, 0}, {}, -1});
    return *this;
}

ShaderProgram& ShaderProgram::ColorProperty(std::string n, const Color& v) {
    properties.push_back({std::move(n), PropertyType::Color, static_cast<Vector4>(v), {}, -1});
    return *this;
}

ShaderProgram& ShaderProgram::VectorProperty(std::string n, const Vector4& v) {
    properties.push_back({std::move(n), PropertyType::Vector, v, {}, -1});
    return *this;
}

ShaderProgram& ShaderProgram::TextureProperty(std::string n, std::string defaultTexture) {
    properties.push_back({std::move(n), PropertyType::Texture, {}, std::move(defaultTexture), -1});
    return *this;
}

// A linear search by id; when a name is declared twice, the first declaration wins.
const PropertyDecl* ShaderProgram::FindProperty(int id) const {
    for (const PropertyDecl& p : properties) {
        const int pid = p.id >= 0 ? p.id : Shader::PropertyToID(p.name);
        if (pid == id) return &p;
    }
    return nullptr;
}

// ---- registry ---------------------------------------------------------------

Shader* RegisterShaderProgram(ShaderProgram program) {
    (void)kBinderInstalled;
    if (program.name.empty()) throw ArgumentError("a shader program needs a name");
    if (program.passes.empty()) throw ArgumentError("shader program '" + program.name + "' has no passes");
    for (PropertyDecl& p : program.properties) p.id = Shader::PropertyToID(p.name);
    for (ShaderPass& pass : program.passes) FillIds(pass.state);
    // Built-ins go in before this program is stored; otherwise their later registration could
    // overwrite a program that takes a built-in's name.
    EnsureBuiltins();
    auto& slot = programs()[program.name];
    // Replacing a program destroys the old one, so pointers from FindShaderProgram and references
    // from ProgramFor to it end here. Other entries stay where they are.
    slot = std::make_unique<ShaderProgram>(std::move(program));
    return Bind(*slot);
}

const ShaderProgram* FindShaderProgram(std::string_view name) {
    EnsureBuiltins();
    const auto& map = programs();
    const auto it = map.find(name);
    return it == map.end() ? nullptr : it->second.get();
}

const ShaderProgram& ProgramFor(const Shader* shader) {
    if (shader)
        if (const ShaderProgram* p = FindShaderProgram(shader->name())) return *p;
    // Dereferenced without a check: "Sprites/Default" must be among the registered programs.
    return *FindShaderProgram("Sprites/Default");
}

// ---- DrawContext ------------------------------------------------------------

float DrawContext::GetFloat(int id) const {
    if (material.HasProperty(id)) return material.GetFloat(id);
    const PropertyDecl* d = DeclOf(program, id);
    return d ? d->value.x : 0.0f;
}

int DrawContext::GetInt(int id) const {
    if (material.HasProperty(id)) return material.GetInt(id);
    const PropertyDecl* d = DeclOf(program, id);
    return d ? static_cast<int>(d->value.x) : 0;
}

Color DrawContext::GetColor(int id) const { return Color(GetVector(id)); }

Vector4 DrawContext::GetVector(int id) const {
    if (material.HasProperty(id)) return material.GetVector(id);
    const PropertyDecl* d = DeclOf(program, id);
    return d ? d->value : Vector4::zero();
}

BoundTexture DrawContext::GetTexture(int id) const {
    BoundTexture b;
    // Scale and offset come from the material even when the texture itself falls back to a
    // default.
    b.st = material.GetTextureScaleOffset(id);
    const Texture* t = material.GetTexture(id);
    if (!t) {
        const PropertyDecl* d = DeclOf(program, id);
        // A null result, for "white", an unrecognised name or an undeclared property, leaves the
        // view empty, which samples as white.
        t = d ? DefaultTexture(d->texture) : nullptr;
    }
    if (t) b.view = t->View();
    return b;
}

// ---- default stages and state -------------------------------------------------

std::unique_ptr<raster::FragmentProgram> DefaultFragment(const DrawContext& context) {
    // Looked up once and kept for the process, so a draw does not repeat the name lookup.
    static const int mainTex = Shader::PropertyToID("_MainTex");
    static const int color = Shader::PropertyToID("_Color");
    auto program = std::make_unique<raster::TextureColorProgram>();
    const BoundTexture tex = context.GetTexture(mainTex);
    program->texture = tex.view;
    program->textureST = tex.st;
    // Unset and undeclared, the tint stays white rather than the zero colour.
    program->tint = context.material.HasProperty(color) || context.program.FindProperty(color)
                        ? context.GetColor(color)
                        : Color::white();
    return program;
}

raster::Vertex DefaultVertex(const MeshVertex& vertex, const DrawContext& context) {
    raster::Vertex out;
    // The w of 1 makes the matrix's translation apply; the result is clip space, not yet divided
    // by w.
    out.position = context.modelViewProjection *
                   Vector4(vertex.position.x, vertex.position.y, vertex.position.z, 1.0f);
    out.uv = vertex.uv;
    out.uv2 = vertex.uv2;
    out.color = vertex.color;
    return out;
}

// Each number goes through StateNumber and then Enum or Byte where it needs a range, so a material
// value outside an enum's range falls back instead of making an invalid state.
raster::DrawState ResolvePassState(const PassState& s, const DrawContext& c) {
    using namespace raster;
    DrawState d;
    d.viewport = c.view.viewport;
    d.scissor = c.view.scissor;

    d.cull = Enum(StateNumber(s.cull, c), CullMode::Back, CullMode::Back);
    // A view that mirrors the winding needs front and back swapped; Off has no side to swap.
    if (c.view.invertCulling && d.cull != CullMode::Off)
        d.cull = d.cull == CullMode::Back ? CullMode::Front : CullMode::Back;

    d.depthTest = Enum(StateNumber(s.zTest, c), CompareFunc::Always, CompareFunc::LEqual);
    d.depthWrite = StateNumber(s.zWrite, c) != 0.0f;

    const BlendFactor src = Enum(StateNumber(s.blendSrc, c), BlendFactor::OneMinusSrcAlpha, BlendFactor::One);
    const BlendFactor dst = Enum(StateNumber(s.blendDst, c), BlendFactor::OneMinusSrcAlpha, BlendFactor::Zero);
    const float srcA = StateNumber(s.blendSrcAlpha, c);
    const float dstA = StateNumber(s.blendDstAlpha, c);
    d.blend.srcRGB = src;
    d.blend.dstRGB = dst;
    // A negative alpha factor copies the colour factor, and so does one above the range: with the
    // default -1 and a colour source of One, alpha uses One too.
    d.blend.srcAlpha = srcA < 0.0f ? src : Enum(srcA, BlendFactor::OneMinusSrcAlpha, src);
    d.blend.dstAlpha = dstA < 0.0f ? dst : Enum(dstA, BlendFactor::OneMinusSrcAlpha, dst);
    d.blend.opRGB = d.blend.opAlpha = Enum(StateNumber(s.blendOp, c), BlendOp::Max, BlendOp::Add);
    // One/Zero with Add writes the source as it is: no need to read the target.
    d.blend.enabled = !(d.blend.srcRGB == BlendFactor::One && d.blend.dstRGB == BlendFactor::Zero &&
                        d.blend.srcAlpha == BlendFactor::One && d.blend.dstAlpha == BlendFactor::Zero &&
                        d.blend.opRGB == BlendOp::Add);

    // Masking drops bits that name no channel, which a material property could otherwise bring in.
    d.colorMask = static_cast<std::uint8_t>(Byte(StateNumber(s.colorMask, c)) & kWriteAll);

    StencilState& st = d.stencil;
    st.ref = Byte(StateNumber(s.stencilRef, c));
    st.compare = Enum(StateNumber(s.stencilComp, c), CompareFunc::Always, CompareFunc::Always);
    st.pass = Enum(StateNumber(s.stencilPass, c), StencilOp::DecrWrap, StencilOp::Keep);
    st.fail = Enum(StateNumber(s.stencilFail, c), StencilOp::DecrWrap, StencilOp::Keep);
    st.zFail = Enum(StateNumber(s.stencilZFail, c), StencilOp::DecrWrap, StencilOp::Keep);
    st.readMask = Byte(StateNumber(s.stencilReadMask, c));
    st.writeMask = Byte(StateNumber(s.stencilWriteMask, c));
    // Always with Keep everywhere neither rejects a pixel nor changes the stencil, so the stage
    // can be skipped.
    st.enabled = !((st.compare == CompareFunc::Always || st.compare == CompareFunc::Disabled) &&
                   st.pass == StencilOp::Keep && st.fail == StencilOp::Keep && st.zFail == StencilOp::Keep);

    switch (s.alphaTest) {
        case AlphaTestMode::Off:
            d.alphaTest = false;
            break;
        case AlphaTestMode::On:
            d.alphaTest = true;
            break;
        case AlphaTestMode::WhenSet: {
            const int id = s.alphaCutoff.id >= 0 ? s.alphaCutoff.id
                           : s.alphaCutoff.property.empty() ? -1
                                                            : Shader::PropertyToID(s.alphaCutoff.property);
            // Only the material switches the test on; a cutoff default declared by the program
            // does not. With "_Cutoff" set to 0.3 the test runs at 0.3.
            d.alphaTest = id >= 0 && c.material.HasProperty(id);
            break;
        }
    }
    // Filled in even when the test is off: with "_Cutoff" neither set nor declared, the standard
    // state gives 0.5.
    d.alphaCutoff = StateNumber(s.alphaCutoff, c);
    return d;
}

}  // namespace engine::render
