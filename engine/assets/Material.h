#pragma once
// A shader plus the property values it draws with. Properties live by name
// (or by Shader::PropertyToID number); reading one that was never set gives
// the type's zero value. Floats and ints read as each other, and so do colours
// and vectors, as shader code sees them.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/assets/Shader.h"
#include "engine/assets/Texture.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Asset.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector4.h"

namespace engine {

class Material : public Asset {
public:
    explicit Material(Ref<Shader> shader, std::string name = {});
    // A new material with the source's shader, name, render queue, properties
    // and keywords.
    static Material* Clone(const Material& source);

    std::string_view GetTypeName() const override { return "Material"; }

    Shader* shader() const { return shader_.get(); }
    void set_shader(Ref<Shader> shader);
    // The shader's queue unless one was set; setting -1 goes back to it.
    int renderQueue() const;
    void set_renderQueue(int queue);
    // Counts changes, so the renderer can tell when to re-read the values.
    std::uint64_t version() const { return version_; }

    void SetFloat(std::string_view name, float value) { SetFloat(Shader::PropertyToID(name), value); }
    void SetFloat(int id, float value);
    float GetFloat(std::string_view name) const { return GetFloat(Shader::PropertyToID(name)); }
    float GetFloat(int id) const;
    void SetInt(std::string_view name, int value) { SetInt(Shader::PropertyToID(name), value); }
    void SetInt(int id, int value);
    int GetInt(std::string_view name) const { return GetInt(Shader::PropertyToID(name)); }
    int GetInt(int id) const;
    void SetColor(std::string_view name, const Color& value) { SetColor(Shader::PropertyToID(name), value); }
    void SetColor(int id, const Color& value);
    Color GetColor(std::string_view name) const { return GetColor(Shader::PropertyToID(name)); }
    Color GetColor(int id) const;
    void SetVector(std::string_view name, const Vector4& value) { SetVector(Shader::PropertyToID(name), value); }
    void SetVector(int id, const Vector4& value);
    Vector4 GetVector(std::string_view name) const { return GetVector(Shader::PropertyToID(name)); }
    Vector4 GetVector(int id) const;
    void SetTexture(std::string_view name, Ref<Texture> texture) {
        SetTexture(Shader::PropertyToID(name), std::move(texture));
    }
    void SetTexture(int id, Ref<Texture> texture);
    // Null when unset or when the texture was destroyed.
    Texture* GetTexture(std::string_view name) const { return GetTexture(Shader::PropertyToID(name)); }
    Texture* GetTexture(int id) const;
    // Tiling and offset as one vector (x, y scale; z, w offset).
    Vector4 GetTextureScaleOffset(int id) const;
    // Tiling and offset of a texture property (1, 1 and 0, 0 until set).
    void SetTextureOffset(std::string_view name, Vector2 offset);
    void SetTextureScale(std::string_view name, Vector2 scale);
    Vector2 GetTextureOffset(std::string_view name) const;
    Vector2 GetTextureScale(std::string_view name) const;

    bool HasProperty(std::string_view name) const { return HasProperty(Shader::PropertyToID(name)); }
    bool HasProperty(int id) const { return properties_.contains(id); }
    // Names of the properties set so far.
    std::vector<std::string> GetPropertyNames() const;

    // "_Color" and "_MainTex".
    Color color() const;
    void set_color(const Color& value);
    Texture* mainTexture() const;
    void set_mainTexture(Ref<Texture> texture);
    Vector2 mainTextureOffset() const { return GetTextureOffset("_MainTex"); }
    void set_mainTextureOffset(Vector2 v) { SetTextureOffset("_MainTex", v); }
    Vector2 mainTextureScale() const { return GetTextureScale("_MainTex"); }
    void set_mainTextureScale(Vector2 v) { SetTextureScale("_MainTex", v); }

    void EnableKeyword(const std::string& keyword);
    void DisableKeyword(const std::string& keyword);
    bool IsKeywordEnabled(const std::string& keyword) const { return keywords_.contains(keyword); }
    std::vector<std::string> shaderKeywords() const { return {keywords_.begin(), keywords_.end()}; }

    // The shader's pass count (1 without a shader).
    int passCount() const;
    // Makes this material and pass the one GL's following Begin/End draw
    // with. False when the pass does not exist.
    bool SetPass(int pass) const;
    // The render layer installs what SetPass does, so assets need not know it.
    using PassSelector = bool (*)(const Material& material, int pass);
    static void SetPassSelector(PassSelector selector);

    // Takes the other material's property values and keywords; the shader,
    // name and render queue stay.
    void CopyPropertiesFromMaterial(const Material& other);

protected:
    void OnDestroyAsset() override;

private:
    enum class Kind { Float, Int, Vector, Texture };
    struct Property {
        Kind kind = Kind::Float;
        float f = 0.0f;
        int i = 0;
        Vector4 v;
        Ref<Texture> texture;
        Vector4 scaleOffset{1.0f, 1.0f, 0.0f, 0.0f};  // x, y scale; z, w offset
    };

    const Property* Find(int id) const;
    Property& Slot(int id, Kind kind);

    Ref<Shader> shader_;
    int customRenderQueue_ = -1;
    std::unordered_map<int, Property> properties_;
    std::set<std::string> keywords_;
    std::uint64_t version_ = 0;
};

}  // namespace engine
