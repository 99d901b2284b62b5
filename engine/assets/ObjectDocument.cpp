/*
 * Turns JSON documents into object trees, reusable templates and data assets. A tree is loaded in
 * stages: BuildObject creates the objects and components and records their ids, ApplyFields then
 * reads the queued component fields, and only after that are the roots finished, so a field can
 * refer to an object that appears later in the document. One LoadContext carries the ids, the
 * queued fields and the message location through a load. Most mistakes in the content are logged
 * and skipped so that the rest still loads, while excessive nesting stops the load before anything
 * is built.
 */
#include "engine/assets/ObjectDocument.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <unordered_map>

#include "engine/assets/AssetImporter.h"
#include "engine/assets/AssetType.h"
#include "engine/log/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/JsonText.h"
#include "engine/core/JsonLimits.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/core/detail/Scenes.h"

namespace engine {

// The object model's construction entry points, for document loading.
struct DocumentAccess {
    static GameObject* Create(std::string name, SceneData* scene, Transform* parent,
                              const ComponentType* transformType = nullptr) {
        return GameObject::CreateConstructing(std::move(name), scene, parent, transformType);
    }
    static void SetActiveSelf(GameObject* go, bool active) { go->activeSelf_ = active; }
    // Load calls this for roots only, after every component field in the document has been read.
    static void Finish(GameObject* root) { GameObject::FinishConstruction(root); }
};

namespace {

// State of a single load. It keeps a reference to the options and pointers into the JSON, so both
// must outlive it.
class LoadContext final : public FieldContext {
public:
    explicit LoadContext(const DocumentOptions& o) : options(o) {}
    const DocumentOptions& options;
    // Handles rather than plain pointers, so an object destroyed during the load resolves to null.
    std::unordered_map<std::int64_t, Handle<Object>> ids;
    struct Pending {
        Handle<Component> component;
        const Json* fields;
        std::string where;
    };
    // Field blocks in document order, waiting for the whole tree to exist. Each `fields` points
    // into the document passed to Load.
    std::vector<Pending> pending;

    // An id that is not in the document gives null without a message.
    Object* ResolveReference(std::int64_t id) override {
        auto it = ids.find(id);
        return it == ids.end() ? nullptr : it->second.get();
    }
    Ref<Asset> ResolveAsset(const std::string& path, const std::string& type, const std::string& part) override {
        // An empty type means any type is accepted. The throw is caught where the field is being
        // read and logged with that field's name.
        if (!type.empty() && !AssetImporter::IsKnownType(type))
            throw FieldError("unknown asset type '" + type + "' (known: " + AssetImporter::KnownTypeNames() + ")");
        return options.resolveAsset ? options.resolveAsset(path, type, part) : nullptr;
    }
    std::string reading;  // the field being read, for warnings from inside it

    void Error(const std::string& where, const std::string& what) const {
        Debug::LogError(options.fileName + ": " + where + ": " + what);
    }
    void Warning(const std::string& where, const std::string& what) const {
        Debug::LogWarning(options.fileName + ": " + where + ": " + what);
    }
    // Members outside `known` are most likely misspelt: say so, load the rest.
    void CheckMembers(const Json& node, std::initializer_list<std::string_view> known, const std::string& where) const {
        for (const auto& item : node.items())
            if (std::find(known.begin(), known.end(), item.key()) == known.end())
                Warning(where, "unknown member '" + item.key() + "'");
    }
    void UnknownMember(const std::string& member) override { Warning(reading, "unknown member '" + member + "'"); }
    // Records the object under its "id" so that fields can refer to it; having no id is fine. With
    // two entries of id 7, the first keeps the number and the second is reported but still loaded.
    // A value such as 1.5 is rejected.
    void Remember(const Json& node, Object* object, const std::string& where) {
        auto it = node.find("id");
        if (it == node.end()) return;
        const auto id = it->is_number_integer() ? JsonNumberAs<std::int64_t>(*it) : std::nullopt;
        if (!id) {
            Error(where, "\"id\" must be a whole number");
            return;
        }
        if (!ids.emplace(*id, object).second) Error(where, "duplicate id " + std::to_string(*id));
    }
};

// True only if the key is present and was decoded, so callers can tell a given value from a
// missing one and leave the object's own default alone. A failed read is logged here and does not
// reach the caller.
template <typename T>
bool ReadOptional(const Json& node, const char* key, T& out, LoadContext& ctx, const std::string& where) {
    auto it = node.find(key);
    if (it == node.end()) return false;
    try {
        FieldCodec<T>::Read(out, *it, ctx);
        return true;
    } catch (const FieldError& e) {
        ctx.Error(where + " " + key, e.what());
        return false;
    }
}

void ReadTransform(const Json& node, Transform* t, LoadContext& ctx, const std::string& where) {
    auto it = node.find("transform");
    if (it == node.end()) return;
    if (!it->is_object()) {
        ctx.Error(where, "\"transform\" must be an object");
        return;
    }
    const std::string at = where + " transform";
    ctx.CheckMembers(*it, {"position", "rotation", "euler", "scale"}, at);
    Vector3 v;
    Quaternion q;
    if (ReadOptional(*it, "position", v, ctx, at)) t->set_localPosition(v);
    if (ReadOptional(*it, "rotation", q, ctx, at)) t->set_localRotation(q);
    // Applied after "rotation", so if a document gives both, the Euler angles win.
    if (ReadOptional(*it, "euler", v, ctx, at)) t->set_localEulerAngles(v);
    if (ReadOptional(*it, "scale", v, ctx, at)) t->set_localScale(v);
}

// An object's path for messages: "Root/Arm/Hand", keeping only the tail of
// a long one, so that deep documents do not build ever longer strings.
std::string ChildPath(const std::string& path, const std::string& name) {
    // The limit counts bytes before the "..." is added, so a shortened path has at most 163.
    constexpr std::size_t kMax = 160;
    std::string full = path.empty() ? name : path + "/" + name;
    if (full.size() <= kMax) return full;
    // For 200 bytes the tail starts at byte 40. The loop then moves past UTF-8 continuation bytes
    // (10xxxxxx), so the cut never leaves half a character at the front.
    std::size_t from = full.size() - kMax;
    while (from < full.size() && (static_cast<unsigned char>(full[from]) & 0xC0) == 0x80) ++from;
    return "..." + full.substr(from);
}

// Levels of "children" below the deepest root, counted without recursion;
// stops once past the limit.
std::size_t ObjectDepth(const std::vector<const Json*>& roots) {
    // Each entry pairs a node with its depth; roots have depth 0, so a root with a child and a
    // grandchild gives 2.
    std::vector<std::pair<const Json*, std::size_t>> stack;
    for (const Json* r : roots) stack.emplace_back(r, 0);
    std::size_t deepest = 0;
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        // One level too many is enough to refuse the document, so the result is the true depth
        // only while it is within the limit.
        if (deepest > kMaxObjectDepth) break;
        if (!node->is_object()) continue;
        auto it = node->find("children");
        if (it == node->end() || !it->is_array()) continue;
        for (const Json& child : *it) stack.emplace_back(&child, depth + 1);
    }
    return deepest;
}

// The transform kind an object's component list names (a RectTransform),
// so the object is made with it rather than given a Transform to replace.
const ComponentType* TransformKindOf(const Json& node) {
    auto it = node.find("components");
    if (it == node.end() || !it->is_array()) return nullptr;
    for (const Json& c : *it) {
        // Malformed entries are passed over silently here because BuildObject reports them when it
        // walks the same list.
        if (!c.is_object()) continue;
        auto type = c.find("type");
        if (type == c.end() || !type->is_string()) continue;
        const ComponentType* t = ComponentType::Find(type->get<std::string>());
        if (t && t->transformKind && t->create) return t;
    }
    return nullptr;
}

// Builds one object with its components, then recurses into its children; Load has checked the
// depth beforehand. Null is returned only if the node is not a JSON object; other mistakes are
// logged and the object is kept. `path` is the parent's path, empty for a root.
GameObject* BuildObject(const Json& node, Transform* parent, SceneData* scene, LoadContext& ctx,
                        const std::string& path) {
    if (!node.is_object()) {
        ctx.Error(path, "an object must be a JSON object");
        return nullptr;
    }
    std::string name = "GameObject";
    const std::string where = "object '" + path + "'";
    // Read ahead of the other members because the object is created with its name. An error here
    // is reported under the parent's path, since the object's own path is not known yet.
    ReadOptional(node, "name", name, ctx, where);
    const std::string full = ChildPath(path, name);
    const std::string at = "object '" + full + "'";
    // The component list is searched in advance, as the kind of transform has to be known at
    // creation.
    GameObject* go = DocumentAccess::Create(name, scene, parent, TransformKindOf(node));
    ctx.Remember(node, go, at);
    ctx.CheckMembers(node, {"name", "id", "active", "tag", "layer", "transform", "components", "children"}, at);

    bool active = true;
    if (ReadOptional(node, "active", active, ctx, at)) DocumentAccess::SetActiveSelf(go, active);
    std::string tag;
    if (ReadOptional(node, "tag", tag, ctx, at)) go->set_tag(tag);
    int layer = 0;
    if (ReadOptional(node, "layer", layer, ctx, at)) go->set_layer(layer);
    ReadTransform(node, go->transform(), ctx, at);

    if (auto it = node.find("components"); it != node.end()) {
        if (!it->is_array()) {
            ctx.Error(at, "\"components\" must be a list");
        } else {
            for (const Json& cnode : *it) {
                // The presence test must come before the indexing, because a const JSON value
                // cannot be indexed by a key it lacks.
                if (!cnode.is_object() || !cnode.contains("type") || !cnode["type"].is_string()) {
                    ctx.Error(at, "a component needs a \"type\"");
                    continue;
                }
                const std::string typeName = cnode["type"].get<std::string>();
                const std::string cat = at + " component '" + typeName + "'";
                const ComponentType* type = ComponentType::Find(typeName);
                if (!type || !type->create) {
                    ctx.Error(cat, "unknown component type");
                    continue;
                }
                Transform* own = go->transform();
                // An entry for the transform configures the one the object already has instead of
                // adding a second. "Transform" is accepted even if the object was made with a more
                // specific kind, so its fields then go to that transform.
                const bool isOwn = type->transformKind && (type == &TypeOf<Transform>() || type == &own->type());
                Component* c = isOwn ? own : go->AddComponent(*type);
                if (!c) continue;
                ctx.Remember(cnode, c, cat);
                ctx.CheckMembers(cnode, {"type", "id", "enabled", "fields"}, cat);
                bool enabled = true;
                // Only a Behaviour can be switched off; for other components the value is read and
                // has no effect.
                if (ReadOptional(cnode, "enabled", enabled, ctx, cat))
                    if (auto* b = dynamic_cast<Behaviour*>(c)) b->set_enabled(enabled);
                if (auto f = cnode.find("fields"); f != cnode.end()) {
                    // Queued instead of read now, because a field may name an id that belongs to
                    // an object not built yet.
                    if (f->is_object()) ctx.pending.push_back({c, &*f, cat});
                    else ctx.Error(cat, "\"fields\" must be an object");
                }
            }
        }
    }
    if (auto it = node.find("children"); it != node.end()) {
        if (!it->is_array()) ctx.Error(at, "\"children\" must be a list");
        else
            for (const Json& child : *it) BuildObject(child, go->transform(), scene, ctx, full);
    }
    return go;
}

// Second stage of a load: reads the queued fields in document order, now that every id is
// recorded. Names are looked up in the component type's field table, and a field that fails does
// not stop the ones after it.
void ApplyFields(LoadContext& ctx) {
    for (auto& p : ctx.pending) {
        Component* c = p.component.get();
        // Reading an earlier field may have destroyed this component.
        if (!c) continue;
        const auto& table = c->type().fields();
        for (auto& [key, value] : p.fields->items()) {
            const FieldInfo* f = table.Find(key);
            if (!f) {
                ctx.Error(p.where, "no field '" + key + "'");
                continue;
            }
            // Set before the read so that UnknownMember, called from inside a nested value, can
            // say which field it belongs to.
            ctx.reading = p.where + " field '" + key + "'";
            // Checked before the reader sees the value, so a reader that recurses into nested
            // values has a bounded depth.
            if (!JsonNestsWithin(value, kMaxValueDepth)) {
                ctx.Error(ctx.reading, "the value nests deeper than " + std::to_string(kMaxValueDepth) + " levels");
                continue;
            }
            try {
                f->read(c, value, ctx);
            } catch (const FieldError& e) {
                ctx.Error(p.where + " field '" + key + "'", e.what());
            } catch (const std::exception& e) {
                ctx.Error(p.where + " field '" + key + "'", e.what());
            }
        }
    }
}

// Collects pointers to the root nodes, which stay owned by the document. {"objects": [a, b]} gives
// two roots and a lone {"name": "Crate"} gives one; a bare list is an error and gives none. An
// object with an "objects" member is always taken as a list document.
std::vector<const Json*> RootList(const Json& document, LoadContext& ctx) {
    std::vector<const Json*> roots;
    if (document.is_object() && document.contains("objects")) {
        ctx.CheckMembers(document, {"objects"}, "document");
        const Json& list = document["objects"];
        if (!list.is_array()) ctx.Error("document", "\"objects\" must be a list");
        else
            for (const Json& node : list) roots.push_back(&node);
    } else if (document.is_object()) {  // a lone object
        roots.push_back(&document);
    } else {
        ctx.Error("document", "expected an object or {\"objects\": [...]}");
    }
    return roots;
}

}  // namespace

std::optional<Json> ObjectDocument::Parse(std::string_view text, const std::string& fileName) {
    // Checked before parsing: nothing recursive ever meets a value this deep.
    if (JsonTextNesting(text, kMaxDocumentNesting) > kMaxDocumentNesting) {
        Debug::LogError(fileName + ": the document nests deeper than " + std::to_string(kMaxDocumentNesting) +
                        " levels; nothing is loaded");
        return std::nullopt;
    }
    return ParseJsonOrLog(text, fileName);
}

// Builds all roots, applies all fields, then finishes all roots. That order lets a field in the
// first root refer to something in the last one before either is finished.
std::vector<GameObject*> ObjectDocument::Load(const Json& document, Transform* parent, SceneData* scene,
                                              const DocumentOptions& options) {
    LoadContext ctx(options);
    // The active scene is only a fallback for when neither a parent nor a scene is given; a
    // template passes its holder as parent and leaves the scene null.
    if (!parent && !scene) scene = Runtime::Get().scenes().ActiveOrDefault();
    std::vector<GameObject*> roots;
    const std::vector<const Json*> list = RootList(document, ctx);
    // Must come before BuildObject, which recurses once per level of children.
    if (ObjectDepth(list) > kMaxObjectDepth) {
        ctx.Error("document", "objects nest deeper than " + std::to_string(kMaxObjectDepth) +
                                  " levels of children; nothing is loaded");
        return roots;
    }
    for (const Json* node : list)
        if (GameObject* go = BuildObject(*node, parent, scene, ctx, "")) roots.push_back(go);
    ApplyFields(ctx);
    // Roots may have been destroyed by a bad field's side effects: re-check.
    std::vector<Handle<GameObject>> alive(roots.begin(), roots.end());
    for (auto& h : alive)
        if (GameObject* go = h.get()) DocumentAccess::Finish(go);
    return roots;
}

// ---- templates ---------------------------------------------------------------

GameObjectTemplate* GameObjectTemplate::FromDocument(const Json& document, std::string name,
                                                     const DocumentOptions& options) {
    SceneData* hidden = Runtime::Get().scenes().Hidden();
    // An inactive holder keeps the tree asleep; Instantiate copies it out.
    GameObject* holder = DocumentAccess::Create("__template__ " + name, hidden, nullptr);
    // The holder has to be inactive before the tree is loaded, because Load finishes its roots
    // while they hang below it.
    DocumentAccess::SetActiveSelf(holder, false);
    DocumentAccess::Finish(holder);
    std::vector<GameObject*> roots = ObjectDocument::Load(document, holder->transform(), nullptr, options);
    if (roots.empty()) {
        Debug::LogError(options.fileName + ": the template has no object");
        // No template will own the holder in this case, so it would otherwise stay behind in the
        // hidden scene.
        Object::DestroyImmediate(holder);
        return nullptr;
    }
    // The extra roots are not removed; they remain under the holder, and Instantiate copies only
    // the first.
    if (roots.size() > 1) Debug::LogWarning(options.fileName + ": a template has one root; the first is used");
    auto* t = Asset::Create<GameObjectTemplate>();
    t->set_name(std::move(name));
    t->holder_ = holder;
    t->root_ = roots.front();
    return t;
}

GameObjectTemplate* GameObjectTemplate::FromText(std::string_view text, std::string name,
                                                 const DocumentOptions& options) {
    auto doc = ObjectDocument::Parse(text, options.fileName);
    return doc ? FromDocument(*doc, std::move(name), options) : nullptr;
}

GameObject* GameObjectTemplate::root() const { return root_.get(); }

// Copies the stored root under the given parent and leaves the template unchanged. Null once the
// root no longer exists.
GameObject* GameObjectTemplate::Instantiate(Transform* parent) const {
    GameObject* r = root_.get();
    return r ? GameObject::Instantiate(r, parent) : nullptr;
}

void GameObjectTemplate::OnDestroyAsset() {
    // Destroys the holder rather than just the root, since the whole loaded tree hangs below it.
    if (GameObject* h = holder_.get()) Object::DestroyImmediate(h);
}

// ---- data assets -----------------------------------------------------------------

namespace {
std::unordered_map<std::string, const DataAsset::Type*>& DataTypes() {
    // Created on first use, so an Add that runs during static initialisation finds the map ready.
    static std::unordered_map<std::string, const DataAsset::Type*> types;
    return types;
}
}  // namespace

// The first type added under a name stays; a later one with the same name is ignored. Only the
// pointer is kept, so the type must live as long as lookups can happen.
void DataAsset::Add(const Type* type) { DataTypes().emplace(type->name, type); }

const DataAsset::Type* DataAsset::FindType(std::string_view name) {
    auto it = DataTypes().find(std::string(name));
    return it == DataTypes().end() ? nullptr : it->second;
}

// Creates the asset named by "type" and reads its fields at once, with no second stage. No ids are
// recorded here, so a reference to an object resolves to null, while asset references go through
// the options as usual. A field that fails is logged and the asset is still returned.
DataAsset* DataAsset::FromDocument(const Json& document, std::string name, const DocumentOptions& options) {
    LoadContext ctx(options);
    if (!document.is_object() || !document.contains("type") || !document["type"].is_string()) {
        ctx.Error("data asset", "expected {\"type\": name, \"fields\": {...}}");
        return nullptr;
    }
    const std::string typeName = document["type"].get<std::string>();
    const Type* type = FindType(typeName);
    if (!type) {
        ctx.Error("data asset", "unknown type '" + typeName + "'");
        return nullptr;
    }
    ctx.CheckMembers(document, {"type", "fields"}, typeName);
    DataAsset* asset = type->create();
    asset->set_name(std::move(name));
    if (auto f = document.find("fields"); f != document.end() && f->is_object()) {
        for (auto& [key, value] : f->items()) {
            const FieldInfo* field = type->fields.Find(key);
            if (!field) {
                ctx.Error(typeName, "no field '" + key + "'");
                continue;
            }
            ctx.reading = typeName + " field '" + key + "'";
            if (!JsonNestsWithin(value, kMaxValueDepth)) {
                ctx.Error(ctx.reading, "the value nests deeper than " + std::to_string(kMaxValueDepth) + " levels");
                continue;
            }
            try {
                field->read(asset, value, ctx);
            } catch (const std::exception& e) {
                ctx.Error(typeName + " field '" + key + "'", e.what());
            }
        }
    }
    return asset;
}

// ---- document files ----------------------------------------------------------

namespace {

Ref<Asset> ImportTemplate(AssetImport& file) {
    if (!file.bytes() || !AssetImporter::TypeMatches("GameObject", file.type())) return nullptr;
    return GameObjectTemplate::FromText(file.text(), file.request().displayName, file.documents());
}

// The record's own registered type answers requests for it, for DataAsset
// and for its base types.
Ref<Asset> ImportDataAsset(AssetImport& file) {
    if (!file.bytes()) return nullptr;
    const DocumentOptions docs = file.documents();
    auto doc = ObjectDocument::Parse(file.text(), docs.fileName);
    if (!doc) return nullptr;
    Ref<Asset> asset = DataAsset::FromDocument(*doc, file.request().displayName, docs);
    // The concrete type is known only after the document is read, so the request is checked here
    // and not at the top as in ImportTemplate. A request for "DataAsset" accepts any record.
    if (asset && !AssetImporter::TypeMatches(asset->GetTypeName(), file.type()) && file.type() != "DataAsset")
        return nullptr;
    return asset;
}

// These constants exist for their initialisers, which register the importers during static
// initialisation.
const bool kTemplates = AssetTypes::Register({"GameObject", {"prefab"}, &ImportTemplate, {}});
const bool kDataAssets = AssetTypes::Register({"DataAsset", {"asset"}, &ImportDataAsset, {}});
// Registered without an import function, with a message that points to the scene manager instead.
const bool kScenes = AssetTypes::Register(
    {"Scene", {"scene"}, nullptr, "a scene is loaded through the scene manager, not as an asset"});

}  // namespace

}  // namespace engine
