/*
 * Turns extensionless resource paths into live assets and registers the package's built-in scenes.
 * State builds an index of the Resources folder on first use; Load and LoadAll pick candidates
 * from it, and LoadFile imports a file or returns the copy still alive in the cache. References
 * inside a document come back through DocumentsFor, which leads either to LoadFile again or to the
 * open bundles. The index and the cache both live in the AssetsModule's resource state, so all
 * these paths share them.
 */
#include "engine/assets/Resources.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetImporter.h"
#include "engine/assets/AssetsModule.h"
#include "engine/assets/BundleFormat.h"
#include "engine/assets/ObjectDocument.h"
#include "engine/app/Application.h"
#include "engine/log/Debug.h"
#include "engine/threads/MainThreadQueue.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneManager.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

constexpr const char* kResourcesPrefix = "assets/resources/";

// Gives the shared state, indexing the folder on the first call. The flag is set before the walk,
// so a missing data path or folder leaves an empty index and is not tried again while this state
// lives.
ResourceState& State() {
    ResourceState& state = AssetsModule::Get().resources;
    if (!state.indexed) {
        state.indexed = true;
        const std::string data = Application::dataPath();
        if (!data.empty()) state.root = fs::path(data) / "Resources";
        std::error_code ec;
        if (!state.root.empty() && fs::is_directory(state.root, ec)) {
            // The error_code forms keep the walk from throwing on a folder it cannot open; the
            // loop then ends and keeps what it has indexed so far.
            for (auto it = fs::recursive_directory_iterator(state.root, ec); !ec && it != fs::recursive_directory_iterator();
                 it.increment(ec)) {
                if (!it->is_regular_file()) continue;
                const std::string rel = fs::relative(it->path(), state.root).generic_string();
                if (rel.ends_with(bundle::kMetaSuffix)) continue;
                const std::size_t dot = rel.find_last_of('.');
                const std::size_t slash = rel.find_last_of('/');
                // A dot counts as an extension only after the last slash: "Prefabs/Hero.prefab"
                // gets the key "prefabs/hero", while "v1.2/readme" keeps its whole name. The value
                // keeps the original case, which opening the file may depend on.
                const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
                state.files.emplace(bundle::ToLower(hasExt ? rel.substr(0, dot) : rel), rel);
            }
        }
    }
    return state;
}

std::optional<std::vector<std::uint8_t>> ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// File name without folders or the last extension: "UI/Icon.big.png" gives "Icon.big".
std::string Stem(const std::string& rel) {
    const std::size_t slash = rel.find_last_of('/');
    std::string file = slash == std::string::npos ? rel : rel.substr(slash + 1);
    const std::size_t dot = file.find_last_of('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

// Declared ahead because DocumentsFor and LoadFile call each other: a document's references load
// more files.
Ref<Asset> LoadFile(const std::string& rel, const std::string& type, const std::string& part);

DocumentOptions DocumentsFor(const std::string& rel) {
    DocumentOptions options;
    options.fileName = "Resources/" + rel;
    // "Assets/Resources/..." references stay inside the package; anything
    // else comes from the open bundles.
    options.resolveAsset = [](const std::string& path, const std::string& type, const std::string& part) -> Ref<Asset> {
        const std::string lower = bundle::ToLower(path);
        if (lower.rfind(kResourcesPrefix, 0) == 0) {
            // The prefix is matched without regard to case, but the rest is cut from the path as
            // written: "Assets/Resources/UI/Icon.png" leaves "UI/Icon.png".
            const std::string inner = path.substr(std::char_traits<char>::length(kResourcesPrefix));
            const auto& files = State().files;
            // A reference carries its extension and the index keys do not, so this compares the
            // stored file names one by one instead of looking up a key.
            for (const auto& [key, file] : files)
                if (bundle::ToLower(file) == bundle::ToLower(inner)) return LoadFile(file, type, part);
            return nullptr;
        }
        return AssetBundle::FindInOpenBundles(path, type, part);
    };
    return options;
}

// Imports one file, or returns the asset an earlier call made. Type and part belong to the cache
// key because one picture can be asked for as a Texture2D and as several sprites, each a separate
// asset.
Ref<Asset> LoadFile(const std::string& rel, const std::string& type, const std::string& part) {
    ResourceState& s = State();
    const std::string key = AssetImporter::CacheKey(rel, type, part);
    // An entry can outlive its asset; its handle then gives null and the file is imported again.
    if (auto it = s.loaded.find(key); it != s.loaded.end())
        if (Asset* a = it->second.get()) return a;
    ImportRequest r;
    r.path = rel;
    r.displayName = Stem(rel);
    r.type = type;
    r.part = part;
    r.read = [root = s.root](const std::string& p) { return ReadFile(root / p); };
    // Lets an importer ask for another asset through the same cache, as a sprite does for its
    // texture.
    r.load = [](const std::string& p, const std::string& t, const std::string& pt) { return LoadFile(p, t, pt); };
    r.documents = DocumentsFor(rel);
    Ref<Asset> asset = AssetImporter::Import(r);
    // A failed import is not remembered, so the next request tries the file again.
    if (asset) s.loaded[key] = asset.get();
    return asset;
}

// Cheap test by file name, made before anything is imported. A sprite request accepts a texture
// file, since sprites are cut from pictures. A data asset file passes for every type because its
// real type is known only once it is read; the callers check the result again.
bool Wanted(const std::string& rel, const std::string& type) {
    const std::string natural = bundle::TypeForPath(rel);
    if (natural == "Scene") return false;
    return type.empty() || AssetImporter::TypeMatches(natural, type) || (type == "Sprite" && natural == "Texture2D") ||
           natural == "DataAsset";
}

}  // namespace

// Built-in scenes: app.json "scenes", package-relative document paths, in
// build order.
const bool kScenesSetting = Runtime::RegisterPackageSetting("scenes");

// Registers each listed scene under its path as written. The scene's file is not opened here but
// each time the callback runs, so a missing file is reported then.
void ResourceState::AddBuildScenes(const fs::path& package) {
    if (package.empty()) return;
    std::ifstream in(package / "app.json");
    if (!in) return;
    // Text that is not JSON was reported by the runtime, which read it first.
    Json j = Json::parse(in, nullptr, false);
    // With exceptions off, malformed text parses to a discarded value, which is not an object and
    // ends here too.
    if (!j.is_object() || !j.contains("scenes")) return;
    const std::string appJson = (package / "app.json").string();
    if (!j["scenes"].is_array()) {
        Debug::LogError(appJson + ": \"scenes\" must be a list of scene paths");
        return;
    }
    for (const Json& s : j["scenes"]) {
        if (!s.is_string()) {
            Debug::LogError(appJson + ": \"scenes\" holds " + s.dump() + ", not a scene path");
            continue;
        }
        const std::string rel = s.get<std::string>();
        const fs::path file = package / rel;
        // The path and name are captured by value because the callback runs after this loop's
        // variables are gone.
        SceneManager::AddBuildScene(rel, [file, rel](Scene scene) {
            auto bytes = ReadFile(file);
            if (!bytes) {
                Debug::LogError("scene file missing: " + file.string());
                return;
            }
            DocumentOptions options = DocumentsFor(rel);
            // DocumentsFor puts "Resources/" before the name, but scene paths start at the
            // package, so log lines need the plain path.
            options.fileName = rel;
            auto doc = ObjectDocument::Parse(
                std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), rel);
            if (doc) ObjectDocument::Load(*doc, nullptr, scene.data(), options);
        });
    }
}

Ref<Asset> Resources::Load(const std::string& path, const std::string& type) {
    ResourceState& s = State();
    // Files that differ only in extension share a key, such as "Hero.png" and "Hero.prefab"; the
    // requested type decides, and the first one that imports to a match wins.
    auto [begin, end] = s.files.equal_range(bundle::ToLower(path));
    for (auto it = begin; it != end; ++it) {
        if (!Wanted(it->second, type)) continue;
        Ref<Asset> asset = LoadFile(it->second, type, "");
        if (asset && AssetImporter::TypeMatches(asset->GetTypeName(), type)) return asset;
    }
    return nullptr;
}

template <>
GameObjectTemplate* Resources::Load<GameObjectTemplate>(const std::string& path) {
    return dynamic_cast<GameObjectTemplate*>(Load(path, "GameObject").get());
}

template <>
GameObject* Resources::Load<GameObject>(const std::string& path) {
    // Gives the object inside the template itself, not a copy, so changes to it show in later
    // instances.
    GameObjectTemplate* t = Load<GameObjectTemplate>(path);
    return t ? t->root() : nullptr;
}

std::vector<Ref<Asset>> Resources::LoadAll(const std::string& folder, const std::string& type) {
    std::vector<Ref<Asset>> out;
    std::string prefix = bundle::ToLower(folder);
    // The closing slash keeps "UI" from matching "uikit/logo". An empty folder name stays empty
    // and takes in the whole index.
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    for (const auto& [key, rel] : State().files) {
        if (!prefix.empty() && key.rfind(prefix, 0) != 0) continue;
        if (!Wanted(rel, type)) continue;
        if (Ref<Asset> a = LoadFile(rel, type, ""); a && AssetImporter::TypeMatches(a->GetTypeName(), type))
            out.push_back(a);
    }
    return out;
}

// The load runs later as a main thread task, not on a worker. The task shares ownership of the
// request, so the caller may drop it early.
std::shared_ptr<ResourceRequest> Resources::LoadAsync(const std::string& path, const std::string& type) {
    auto request = std::make_shared<ResourceRequest>();
    Runtime::Get().mainThread().Post([request, path, type] {
        // The asset is stored before Complete, so whoever waits on the request finds it there. A
        // missing resource also completes, with a null asset.
        request->asset_ = Load(path, type);
        request->Complete();
    });
    return request;
}

void Resources::UnloadAsset(Asset* asset) {
    if (asset) Object::Destroy(asset);
}

// The work is finished before the operation is made; it is returned already complete so that
// callers can wait on it like any other.
std::shared_ptr<AsyncOperation> Resources::UnloadUnusedAssets() {
    Asset::UnloadUnused();
    auto op = std::make_shared<AsyncOperation>();
    op->Complete();
    return op;
}

}  // namespace engine
