#include "engine/assets/AssetImporter.h"

#include "engine/assets/AudioClip.h"
#include "engine/assets/BundleFormat.h"
#include "engine/assets/Font.h"
#include "engine/assets/Material.h"
#include "engine/assets/Shader.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/log/Debug.h"

namespace engine {

namespace {

std::optional<Json> ReadMeta(const ImportRequest& r) {
    auto bytes = r.read(r.path + std::string(bundle::kMetaSuffix));
    if (!bytes) return std::nullopt;
    Json meta = Json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (!meta.is_object()) {
        Debug::LogError(r.path + ".meta: malformed import settings");
        return std::nullopt;
    }
    return meta;
}

template <typename T>
T Setting(const Json& meta, const char* key, T fallback) {
    FieldContext none;
    auto it = meta.find(key);
    if (it == meta.end()) return fallback;
    try {
        T value = fallback;
        FieldCodec<T>::Read(value, *it, none);
        return value;
    } catch (const FieldError& e) {
        Debug::LogError(std::string("import setting '") + key + "': " + e.what());
        return fallback;
    }
}

Ref<Asset> ImportTexture(const ImportRequest& r, const std::vector<std::uint8_t>& bytes) {
    auto* tex = Asset::Create<Texture2D>(2, 2);
    tex->set_name(r.displayName);
    if (!tex->LoadImage(bytes)) {
        Object::Destroy(tex);
        Debug::LogError(r.path + ": not a readable PNG or JPEG picture");
        return nullptr;
    }
    if (auto meta = ReadMeta(r)) {
        tex->set_filterMode(static_cast<FilterMode>(Setting<int>(*meta, "filterMode", 1)));
        tex->set_wrapMode(static_cast<TextureWrapMode>(Setting<int>(*meta, "wrapMode", 1)));
    }
    return tex;
}

Ref<Asset> ImportSprite(const ImportRequest& r) {
    Ref<Asset> texAsset = r.load(r.path, "Texture2D", "");
    Ref<Texture2D> tex(dynamic_cast<Texture2D*>(texAsset.get()));
    if (!tex) return nullptr;
    Json meta = ReadMeta(r).value_or(Json::object());
    const float ppu = Setting<float>(meta, "pixelsPerUnit", 100.0f);
    Vector2 pivot = Setting<Vector2>(meta, "pivot", Vector2(0.5f, 0.5f));
    Vector4 border = Setting<Vector4>(meta, "border", Vector4());
    Rect rect(0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height()));
    std::string name = r.displayName;
    if (!r.part.empty() && r.part != r.displayName) {
        bool found = false;
        if (auto it = meta.find("sprites"); it != meta.end() && it->is_array())
            for (const Json& s : *it) {
                if (!s.is_object() || s.value("name", "") != r.part) continue;
                rect = Setting<Rect>(s, "rect", rect);
                pivot = Setting<Vector2>(s, "pivot", pivot);
                border = Setting<Vector4>(s, "border", border);
                found = true;
                break;
            }
        if (!found) {
            Debug::LogError(r.path + ": no sprite named '" + r.part + "'");
            return nullptr;
        }
        name = r.part;
    }
    Sprite* sprite = Sprite::Create(tex, rect, pivot, ppu, 0, SpriteMeshType::Tight, border);
    if (sprite) sprite->set_name(name);
    return sprite;
}

}  // namespace

bool AssetImporter::TypeMatches(std::string_view have, std::string_view want) {
    if (want.empty() || want == "Object" || want == have) return true;
    if (want == "DataAsset" || want == "ScriptableObject") return have != "GameObject" && have != "Texture2D";
    return false;
}

std::string AssetImporter::CacheKey(const std::string& path, const std::string& type, const std::string& part) {
    std::string effective = type;
    if (effective.empty() || effective == "Object") effective = bundle::TypeForPath(path);
    if (!part.empty() && effective == "Texture2D") effective = "Sprite";
    return path + "|" + effective + "|" + part;
}

Ref<Asset> AssetImporter::Import(const ImportRequest& r) {
    const std::string natural = bundle::TypeForPath(r.path);
    std::string type = r.type.empty() ? natural : r.type;
    if (natural == "Scene") {
        Debug::LogError(r.path + ": a scene is loaded through the scene manager, not as an asset");
        return nullptr;
    }
    // A picture imports as a sprite when asked for one or when its settings say so.
    if (natural == "Texture2D" && (type == "Sprite" || (!r.part.empty() && type != "Texture2D"))) return ImportSprite(r);
    if (natural == "Texture2D" && type.empty()) type = natural;

    auto bytes = r.read(r.path);
    if (!bytes) {
        Debug::LogError(r.path + ": no such file");
        return nullptr;
    }
    DocumentOptions docs = r.documents;
    if (docs.fileName.empty()) docs.fileName = r.path;

    if (natural == "GameObject") {
        if (!TypeMatches("GameObject", type)) return nullptr;
        std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        return GameObjectTemplate::FromText(text, r.displayName, docs);
    }
    if (natural == "DataAsset") {
        auto doc = ObjectDocument::Parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                                         docs.fileName);
        if (!doc) return nullptr;
        Ref<Asset> asset = DataAsset::FromDocument(*doc, r.displayName, docs);
        if (asset && !TypeMatches(asset->GetTypeName(), type) && type != natural) return nullptr;
        return asset;
    }
    if (natural == "Texture2D") return type == "Texture2D" ? ImportTexture(r, *bytes) : nullptr;
    if (natural == "AudioClip") {
        if (!TypeMatches("AudioClip", type)) return nullptr;
        return AudioClip::FromBytes(*bytes, r.displayName);
    }
    if (natural == "Font") {
        if (!TypeMatches("Font", type)) return nullptr;
        return Font::FromBytes(std::move(*bytes), r.displayName);
    }
    if (natural == "Material") {
        if (!TypeMatches("Material", type)) return nullptr;
        Json j = Json::parse(bytes->begin(), bytes->end(), nullptr, false);
        if (!j.is_object()) {
            Debug::LogError(r.path + ": malformed material");
            return nullptr;
        }
        const std::string shaderName = j.value("shader", "");
        Shader* shader = Shader::Find(shaderName);
        if (!shader) shader = Shader::Register(shaderName.empty() ? "Hidden/Unknown" : shaderName);
        auto* mat = Asset::Create<Material>(Ref<Shader>(shader), r.displayName);
        FieldContext none;
        if (auto props = j.find("floats"); props != j.end() && props->is_object())
            for (auto& [k, v] : props->items())
                if (v.is_number()) mat->SetFloat(k, v.get<float>());
        if (auto props = j.find("colors"); props != j.end() && props->is_object())
            for (auto& [k, v] : props->items()) {
                Color c;
                try {
                    FieldCodec<Color>::Read(c, v, none);
                    mat->SetColor(k, c);
                } catch (const FieldError& e) {
                    Debug::LogError(r.path + ": colour '" + k + "': " + e.what());
                }
            }
        return mat;
    }
    // Everything else, and any file asked for as text, is a text asset.
    if (!TypeMatches("TextAsset", type)) {
        Debug::LogError(r.path + ": cannot be loaded as " + type);
        return nullptr;
    }
    return Asset::Create<TextAsset>(std::span<const std::uint8_t>(*bytes), r.displayName);
}

}  // namespace engine
