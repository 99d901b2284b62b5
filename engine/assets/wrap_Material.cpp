/*
 * Exposes materials to Lua, including their construction from a shader or from another material.
 * Shader properties can be addressed by integer id or by name, and the C++ accessors are
 * overloaded on that choice. The free functions give each variant its own name and one fixed
 * signature, and the binding then registers both variants under a single Lua name, so a script
 * calls SetFloat with either kind of key.
 */
#include <string>

#include "engine/assets/Material.h"
#include "engine/core/Errors.h"
#include "engine/lua/Binder.h"

namespace engine {
namespace {

// Material(shader) or Material(material): a new material with that shader,
// or a copy of the other material.
int Construct(lua_State* L) {
    // This function is handed to Lua as it is, without the binder's argument handling, so the body
    // runs inside lua::Guarded: it can throw C++ exceptions, which must not escape into Lua's own
    // call frames.
    return lua::Guarded(L, [](lua_State* L) -> int {
        // The material form is tried first. An argument that is not accepted as a Material falls
        // through to the shader form, where Get has to make a Shader of it.
        if (lua::Value<Material*>::Is(L, 1)) {
            Material* source = lua::Value<Material*>::Get(L, 1);
            // Is can accept a value whose pointer is null, and Clone is given a dereferenced
            // source, so the check has to come before that call.
            if (!source) throw ArgumentError("Material(material): the source material is null");
            lua::Value<Material*>::Push(L, Material::Clone(*source));
            return 1;
        }
        Shader* shader = lua::Value<Shader*>::Get(L, 1);
        lua::Value<Material*>::Push(L, Asset::Create<Material>(Ref<Shader>(shader)));
        return 1;
    });
}

// These wrappers trade in plain pointers, so the binding code deals with Shader* and Texture*
// whatever types the Material accessors use themselves.
Shader* GetShader(const Material& m) { return m.shader(); }
void SetShader(Material& m, Shader* s) { m.set_shader(s); }
Texture* GetMainTexture(const Material& m) { return m.mainTexture(); }
void SetMainTexture(Material& m, Texture* t) { m.set_mainTexture(t); }
// SetTexture and GetTexture are written out by hand instead of through the macro below, which
// keeps them next to the other wrappers that pass a Texture pointer.
void SetTextureByName(Material& m, const std::string& name, Texture* t) { m.SetTexture(name, t); }
void SetTextureById(Material& m, int id, Texture* t) { m.SetTexture(id, t); }
Texture* GetTextureByName(const Material& m, const std::string& name) { return m.GetTexture(name); }
Texture* GetTextureById(const Material& m, int id) { return m.GetTexture(id); }

// Defines four wrappers for one value type: a setter and a getter, each by id and by name. Type is
// the C++ value type and Name the suffix of the Material method, so (float, Float) yields
// SetFloatById, SetFloatByName, GetFloatById and GetFloatByName, which call m.SetFloat and
// m.GetFloat.
#define VELOR_MATERIAL_ACCESSORS(Type, Name)                                                                      \
    void Set##Name##ById(Material& m, int id, Type v) { m.Set##Name(id, v); }                                     \
    void Set##Name##ByName(Material& m, const std::string& n, Type v) { m.Set##Name(n, v); }                      \
    Type Get##Name##ById(const Material& m, int id) { return m.Get##Name(id); }                                   \
    Type Get##Name##ByName(const Material& m, const std::string& n) { return m.Get##Name(n); }
// Each kind listed here also needs its four Method lines in the binding below before a script can
// use it. The two macro arguments may differ: Vector4 values go through SetVector and GetVector.
VELOR_MATERIAL_ACCESSORS(float, Float)
VELOR_MATERIAL_ACCESSORS(int, Int)
VELOR_MATERIAL_ACCESSORS(Color, Color)
VELOR_MATERIAL_ACCESSORS(Vector4, Vector)
#undef VELOR_MATERIAL_ACCESSORS

bool HasPropertyById(const Material& m, int id) { return m.HasProperty(id); }
bool HasPropertyByName(const Material& m, const std::string& n) { return m.HasProperty(n); }
// Texture offset and scale are offered by name only, unlike the property accessors above, so an
// integer id has no overload to land on.
void SetTextureOffset(Material& m, const std::string& n, const Vector2& v) { m.SetTextureOffset(n, v); }
void SetTextureScale(Material& m, const std::string& n, const Vector2& v) { m.SetTextureScale(n, v); }
Vector2 GetTextureOffset(const Material& m, const std::string& n) { return m.GetTextureOffset(n); }
Vector2 GetTextureScale(const Material& m, const std::string& n) { return m.GetTextureScale(n); }

}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(Material) {
    using namespace engine::lua;
    using engine::Material;
    namespace e = engine;

    // RawConstructor lets Construct read the Lua stack itself and tell its two one-argument forms
    // apart. Properties given a single accessor are read-only to scripts; shaderKeywords is one,
    // and keywords are changed with EnableKeyword and DisableKeyword.
    Class<Material>("Material")
        .Base<engine::Asset>()
        .RawConstructor(&e::Construct)
        .Property("shader", &e::GetShader, &e::SetShader)
        .Property("renderQueue", &Material::renderQueue, &Material::set_renderQueue)
        .Property("passCount", &Material::passCount)
        .Property("color", &Material::color, &Material::set_color)
        .Property("mainTexture", &e::GetMainTexture, &e::SetMainTexture)
        .Property("mainTextureOffset", &Material::mainTextureOffset, &Material::set_mainTextureOffset)
        .Property("mainTextureScale", &Material::mainTextureScale, &Material::set_mainTextureScale)
        .Property("shaderKeywords", &Material::shaderKeywords)
        // Ids first: an integer argument must not be read as a name.
        .Method("SetFloat", &e::SetFloatById)
        .Method("SetFloat", &e::SetFloatByName)
        .Method("GetFloat", &e::GetFloatById)
        .Method("GetFloat", &e::GetFloatByName)
        .Method("SetInt", &e::SetIntById)
        .Method("SetInt", &e::SetIntByName)
        .Method("GetInt", &e::GetIntById)
        .Method("GetInt", &e::GetIntByName)
        .Method("SetColor", &e::SetColorById)
        .Method("SetColor", &e::SetColorByName)
        .Method("GetColor", &e::GetColorById)
        .Method("GetColor", &e::GetColorByName)
        .Method("SetVector", &e::SetVectorById)
        .Method("SetVector", &e::SetVectorByName)
        .Method("GetVector", &e::GetVectorById)
        .Method("GetVector", &e::GetVectorByName)
        .Method("SetTexture", &e::SetTextureById)
        .Method("SetTexture", &e::SetTextureByName)
        .Method("GetTexture", &e::GetTextureById)
        .Method("GetTexture", &e::GetTextureByName)
        .Method("SetTextureOffset", &e::SetTextureOffset)
        .Method("SetTextureScale", &e::SetTextureScale)
        .Method("GetTextureOffset", &e::GetTextureOffset)
        .Method("GetTextureScale", &e::GetTextureScale)
        .Method("HasProperty", &e::HasPropertyById)
        .Method("HasProperty", &e::HasPropertyByName)
        .Method("SetPass", &Material::SetPass)
        .Method("EnableKeyword", &Material::EnableKeyword)
        .Method("DisableKeyword", &Material::DisableKeyword)
        .Method("IsKeywordEnabled", &Material::IsKeywordEnabled)
        .Method("CopyPropertiesFromMaterial", &Material::CopyPropertiesFromMaterial);
}
