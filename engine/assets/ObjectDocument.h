#pragma once
// Object documents: the JSON form of templates and scenes (docs/formats.md).
//
//   {"objects": [ {"name": "Root", "id": 1, "active": true, "tag": "Untagged",
//                  "layer": 0, "transform": {"position": [0,0,0]},
//                  "components": [{"type": "Mover", "id": 2, "fields": {...}}],
//                  "children": [ ... ]} ]}
//
// Loading builds the whole tree first, then reads the fields (so references
// may point anywhere in the document), then wakes the objects. A component
// of an unknown type or a bad field is logged with the file and the field
// and skipped; the rest loads. A document nested deeper than the limits of
// engine/core/JsonLimits.h loads nothing, with one error.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/FieldTable.h"

namespace engine {

class GameObject;
class Transform;
struct SceneData;

using AssetResolver = std::function<Ref<Asset>(const std::string& path, const std::string& type, const std::string& part)>;

struct DocumentOptions {
    std::string fileName;         // for log lines
    AssetResolver resolveAsset;   // asset references; null: none resolve
};

class ObjectDocument {
public:
    // Parses JSON text; malformed text is logged as "<file>:<line>:<column>:
    // <what>" and gives nothing.
    static std::optional<Json> Parse(std::string_view text, const std::string& fileName);

    // Builds the document's root objects under `parent`, or at the roots of
    // `scene` (the active scene when null). Returns the roots.
    static std::vector<GameObject*> Load(const Json& document, Transform* parent, SceneData* scene,
                                         const DocumentOptions& options);
};

// A template asset: an object tree kept out of every scene, never awoken,
// that Instantiate copies.
class GameObjectTemplate final : public Asset {
public:
    std::string_view GetTypeName() const override { return "GameObject"; }

    // Null (with a log line) when the document is malformed or has no object.
    static GameObjectTemplate* FromDocument(const Json& document, std::string name, const DocumentOptions& options);
    static GameObjectTemplate* FromText(std::string_view text, std::string name, const DocumentOptions& options);

    GameObject* root() const;
    GameObject* Instantiate(Transform* parent = nullptr) const;

protected:
    void OnDestroyAsset() override;

private:
    Handle<GameObject> root_;
    Handle<GameObject> holder_;
};

// A data asset: a record of a registered type (the settings asset...).
//
//   class SettingAsset : public engine::DataAsset {
//   public:
//       static constexpr std::string_view kTypeName = "SettingAsset";
//       bool IsLogEnabled = true;
//       static void DeclareFields(engine::FieldTable<engine::DataAsset>& f);
//   };
//   VELOR_DATA_ASSET(SettingAsset)
//
// Document: {"type": "SettingAsset", "fields": {"IsLogEnabled": false}}
class DataAsset : public Asset {
public:
    struct Type {
        std::string name;
        std::function<DataAsset*()> create;
        FieldTable<DataAsset> fields;
    };
    std::string_view GetTypeName() const override { return type_ ? std::string_view(type_->name) : "DataAsset"; }
    const Type* dataType() const { return type_; }

    template <typename T>
    static const Type& Register() {
        static const Type* type = [] {
            auto* t = new Type;
            t->name = std::string(T::kTypeName);
            t->create = [t] {
                T* asset = Asset::Create<T>();
                asset->type_ = t;
                return static_cast<DataAsset*>(asset);
            };
            T::DeclareFields(t->fields);
            Add(t);
            return t;
        }();
        return *type;
    }
    static const Type* FindType(std::string_view name);

    // Null (with a log line) for an unknown type or a malformed record; bad
    // fields are logged and keep their defaults.
    static DataAsset* FromDocument(const Json& document, std::string name, const DocumentOptions& options);
    template <typename T>
    static T* Create() {
        T* asset = static_cast<T*>(Register<T>().create());
        return asset;
    }

protected:
    DataAsset() = default;

private:
    static void Add(const Type* type);
    const Type* type_ = nullptr;
};

}  // namespace engine

// Registers a data asset type.
#define VELOR_DATA_ASSET(Type) \
    static const bool VELOR_CONCAT(velorDataAsset_, __LINE__) = (::engine::DataAsset::Register<Type>(), true);
