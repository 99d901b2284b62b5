/*
 * Keeps a shader reference beside a map from property id to a typed value, and builds the same
 * thing from JSON material files. The typed setters write through Slot, which settles the value's
 * kind and raises the version, while the typed getters look up through Find, which never inserts,
 * so reading leaves the material unchanged. Drawing goes through one selector function shared by
 * all materials, which has to be installed before SetPass can succeed. The importer at the end is
 * registered during static initialisation and fills a new material through the ordinary setters.
 */
#include "engine/assets/Material.h"

#include "engine/assets/AssetImporter.h"
#include "engine/assets/AssetType.h"
#include "engine/core/FieldTable.h"
#include "engine/core/JsonText.h"
#include "engine/core/JsonLimits.h"
#include "engine/log/Debug.h"

namespace engine {

namespace {

// The id is looked up on the first call and kept, so later calls skip the name lookup and nothing
// depends on static initialisation order.
int ColorId() {
    static const int id = Shader::PropertyToID("_Color");
    return id;
}

int MainTexId() {
    static const int id = Shader::PropertyToID("_MainTex");
    return id;
}

}  // namespace

Material::Material(Ref<Shader> shader, std::string name) : Asset(std::move(name)), shader_(std::move(shader)) {}

// The copy shares the source's shader and texture references rather than duplicating those assets.
// Its version is not taken over: it counts from its own start, so versions of two materials cannot
// be compared.
Material* Material::Clone(const Material& source) {
    Material* copy = Asset::Create<Material>(source.shader_, source.name());
    copy->customRenderQueue_ = source.customRenderQueue_;
    copy->properties_ = source.properties_;
    copy->keywords_ = source.keywords_;
    return copy;
}

void Material::OnDestroyAsset() {
    // Let go of the textures and shader now rather than with the last Ref.
    properties_.clear();
    shader_ = nullptr;
}

void Material::set_shader(Ref<Shader> shader) {
    shader_ = std::move(shader);
    ++version_;
}

// Zero counts as an explicit queue; only a negative stored value falls through to the shader, and
// without a live shader to the geometry queue.
int Material::renderQueue() const {
    if (customRenderQueue_ >= 0) return customRenderQueue_;
    const Shader* s = shader_.get();
    return s ? s->renderQueue() : Shader::kGeometryQueue;
}

void Material::set_renderQueue(int queue) {
    // Every negative input is stored as -1, so -5 also means "use the shader's queue".
    customRenderQueue_ = queue < 0 ? -1 : queue;
    ++version_;
}

const Material::Property* Material::Find(int id) const {
    const auto it = properties_.find(id);
    return it == properties_.end() ? nullptr : &it->second;
}

// Gives the entry for id, creating it if needed, with its kind set to the one asked for. The
// version rises on each call, before the caller writes its value and even if that value equals the
// old one. An entry already of that kind keeps its other members: SetTextureScale followed by
// SetTexture on the same id leaves the tiling in place.
Material::Property& Material::Slot(int id, Kind kind) {
    // A new entry starts as Kind::Float, so asking for any other kind takes the reset below.
    Property& p = properties_[id];
    if (p.kind != kind) {
        // Another type replaces the old value entirely.
        p = Property{};
        p.kind = kind;
    }
    ++version_;
    return p;
}

void Material::SetFloat(int id, float value) { Slot(id, Kind::Float).f = value; }

// A stored int 3 reads as 3.0; a vector or texture under this id reads as 0 rather than being
// converted.
float Material::GetFloat(int id) const {
    const Property* p = Find(id);
    if (!p) return 0.0f;
    if (p->kind == Kind::Float) return p->f;
    if (p->kind == Kind::Int) return static_cast<float>(p->i);
    return 0.0f;
}

void Material::SetInt(int id, int value) { Slot(id, Kind::Int).i = value; }

int Material::GetInt(int id) const {
    const Property* p = Find(id);
    if (!p) return 0;
    if (p->kind == Kind::Int) return p->i;
    // The cast drops the fraction, so 2.7 reads as 2 and -2.7 as -2.
    if (p->kind == Kind::Float) return static_cast<int>(p->f);
    return 0;
}

// Colours are stored as Kind::Vector, which is what lets GetColor and GetVector read each other's
// values.
void Material::SetColor(int id, const Color& value) { Slot(id, Kind::Vector).v = static_cast<Vector4>(value); }

Color Material::GetColor(int id) const { return Color(GetVector(id)); }

void Material::SetVector(int id, const Vector4& value) { Slot(id, Kind::Vector).v = value; }

Vector4 Material::GetVector(int id) const {
    const Property* p = Find(id);
    return p && p->kind == Kind::Vector ? p->v : Vector4::zero();
}

void Material::SetTexture(int id, Ref<Texture> texture) { Slot(id, Kind::Texture).texture = std::move(texture); }

Texture* Material::GetTexture(int id) const {
    const Property* p = Find(id);
    return p && p->kind == Kind::Texture ? p->texture.get() : nullptr;
}

Vector4 Material::GetTextureScaleOffset(int id) const {
    const Property* p = Find(id);
    return p && p->kind == Kind::Texture ? p->scaleOffset : Vector4(1.0f, 1.0f, 0.0f, 0.0f);
}

// Works before any texture is set: the slot becomes a texture entry with a null texture and scale
// 1, 1, and only z and w are written here.
void Material::SetTextureOffset(std::string_view name, Vector2 offset) {
    Property& p = Slot(Shader::PropertyToID(name), Kind::Texture);
    p.scaleOffset.z = offset.x;
    p.scaleOffset.w = offset.y;
}

void Material::SetTextureScale(std::string_view name, Vector2 scale) {
    Property& p = Slot(Shader::PropertyToID(name), Kind::Texture);
    p.scaleOffset.x = scale.x;
    p.scaleOffset.y = scale.y;
}

Vector2 Material::GetTextureOffset(std::string_view name) const {
    const Property* p = Find(Shader::PropertyToID(name));
    return p && p->kind == Kind::Texture ? Vector2(p->scaleOffset.z, p->scaleOffset.w) : Vector2::zero();
}

Vector2 Material::GetTextureScale(std::string_view name) const {
    const Property* p = Find(Shader::PropertyToID(name));
    return p && p->kind == Kind::Texture ? Vector2(p->scaleOffset.x, p->scaleOffset.y) : Vector2::one();
}

// The order is that of an unordered map, so callers must not rely on it.
std::vector<std::string> Material::GetPropertyNames() const {
    std::vector<std::string> names;
    names.reserve(properties_.size());
    for (const auto& [id, p] : properties_) names.push_back(Shader::PropertyName(id));
    return names;
}

Color Material::color() const { return GetColor(ColorId()); }
void Material::set_color(const Color& value) { SetColor(ColorId(), value); }
Texture* Material::mainTexture() const { return GetTexture(MainTexId()); }
void Material::set_mainTexture(Ref<Texture> texture) { SetTexture(MainTexId(), std::move(texture)); }

int Material::passCount() const {
    const Shader* s = shader_.get();
    return s ? s->passCount() : 1;
}

namespace {
// Null until SetPassSelector is called; until then SetPass returns false even for a valid pass.
Material::PassSelector passSelector = nullptr;
}

void Material::SetPassSelector(PassSelector selector) { passSelector = selector; }

bool Material::SetPass(int pass) const {
    // The range check comes first, so the selector only receives a pass below passCount. Without a
    // shader the count is 1 and only pass 0 gets through.
    if (pass < 0 || pass >= passCount()) return false;
    return passSelector ? passSelector(*this, pass) : false;
}

void Material::EnableKeyword(const std::string& keyword) {
    // The version rises only if the keyword was not there yet, so enabling it twice does not make
    // the renderer re-read the values.
    if (keywords_.insert(keyword).second) ++version_;
}

void Material::DisableKeyword(const std::string& keyword) {
    if (keywords_.erase(keyword) > 0) ++version_;
}

void Material::CopyPropertiesFromMaterial(const Material& other) {
    // Copying from itself changes nothing, so the version stays as it is.
    if (&other == this) return;
    properties_ = other.properties_;
    keywords_ = other.keywords_;
    ++version_;
}

// ---- material files ----------------------------------------------------------

namespace {

// {"shader": name, "floats": {name: number}, "colors": {name: colour}}. An
// unknown shader name still makes a material, on a placeholder shader.
Ref<Asset> ImportMaterial(AssetImport& file) {
    std::vector<std::uint8_t>* bytes = file.bytes();
    if (!bytes || !AssetImporter::TypeMatches("Material", file.type())) return nullptr;
    const std::string fileName = file.documents().fileName;
    const std::optional<Json> parsed = ParseJsonOrLog(*bytes, fileName);
    if (!parsed) return nullptr;
    const Json& j = *parsed;
    if (!j.is_object()) {
        Debug::LogError(fileName + ": a material must be a JSON object {...}");
        return nullptr;
    }
    std::string shaderName;
    if (auto it = j.find("shader"); it != j.end()) {
        if (!it->is_string()) {
            Debug::LogError(fileName + ": member 'shader' must be a string (a shader's name)");
            return nullptr;
        }
        shaderName = it->get<std::string>();
    }
    Shader* shader = Shader::Find(shaderName);
    // The placeholder is registered under the requested name, or under the fixed fallback name if
    // the file gives none.
    if (!shader) shader = Shader::Register(shaderName.empty() ? "Hidden/Unknown" : shaderName);
    auto* mat = Asset::Create<Material>(Ref<Shader>(shader), file.request().displayName);
    FieldContext none;
    if (auto props = j.find("floats"); props != j.end() && props->is_object())
        for (auto& [k, v] : props->items())
            if (v.is_number()) {
                // A number out of float range is logged and left unset; the remaining entries
                // still load.
                if (auto f = JsonNumberAs<float>(v)) mat->SetFloat(k, *f);
                else Debug::LogError(file.path() + ": float '" + k + "': " + JsonExcerpt(v) + " does not fit a float");
            }
    if (auto props = j.find("colors"); props != j.end() && props->is_object())
        for (auto& [k, v] : props->items()) {
            Color c;
            try {
                // SetColor runs only if Read did not throw, so a bad colour leaves its property
                // unset and the loop goes on.
                FieldCodec<Color>::Read(c, v, none);
                mat->SetColor(k, c);
            } catch (const FieldError& e) {
                Debug::LogError(file.path() + ": colour '" + k + "': " + e.what());
            }
        }
    return mat;
}

const bool kRegistered = AssetTypes::Register({"Material", {"mat"}, &ImportMaterial, {}});

}  // namespace

}  // namespace engine
