/*
 * Turns a pack name and a file name into a checked path under the live, shipped or cache folder,
 * then loads or copies what lies there. The loaders that take a game name build their path with
 * GetFileFullName, so the settings decide which folder they read, and a refused name reaches them
 * as an empty path. Folder paths are rebuilt on every call and never cached. The only state shared
 * between calls is the download address hook, which a runtime reset clears.
 */
#include "resources/Common.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "app/I18N.h"
#include "app/SettingReader.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/log/Debug.h"
#include "engine/ui/Text.h"
#include "resources/FileHelper.h"
#include "resources/ResourcesManager.h"
#include "resources/Utility.h"

namespace AssetBundleBrowser {

std::string Platform::STREAMING_ASSETS_PATH() { return engine::Application::streamingAssetsPath(); }
std::string Platform::PERSISTENT_DATA_PATH() { return engine::Application::persistentDataPath(); }

}  // namespace AssetBundleBrowser

namespace AssetBundleBrowser::AssetBundlePacker {

// Calling an empty std::function throws std::bad_function_call, so test the hook before using it.
Common::DownloadUrlFunc Common::GetAssetBundleDownloadURLBySubGameFunc;

namespace {

// The hook belongs to one run: a fresh runtime starts without it.
const bool kResetRegistered = (engine::Runtime::RegisterStaticReset(
                                   [] { Common::GetAssetBundleDownloadURLBySubGameFunc = nullptr; }),
                               true);

}  // namespace

std::string Common::Lower(std::string s) {
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can have.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string Common::PATH() { return Platform::PERSISTENT_DATA_PATH() + "/" + ROOT_FOLDER_NAME; }

std::string Common::INITIAL_PATH() { return Platform::STREAMING_ASSETS_PATH() + "/" + ROOT_FOLDER_NAME; }

std::string Common::CACHE_PATH() { return PATH() + "/Cache"; }

std::string Common::DOWNLOADCACHE_FILE_PATH() { return CACHE_PATH() + "/DownloadCache.cfg"; }

bool Common::IsNeedHotFix() {
    // The settings are asked again on each call, so a changed switch moves every live path built
    // afterwards.
    SettingAsset* settings = SettingReader::ScriptableObject();
    return settings ? settings->IsNeedHotFix : true;
}

// With root "/data/AssetBundle", file "ui/main" and pack "Poker" this gives
// "/data/AssetBundle/poker/ui/main"; file "../x" gives an empty string. The root itself is not
// checked, so it has to come from the caller's own folders.
std::string Common::PackFilePath(const std::string& root, const std::string& file, const std::string& gamename) {
    const std::string pack = Lower(gamename);
    if (!IsSafePackName(pack) || !IsSafeRelativeName(file)) {
        engine::Debug::LogError("Refused a pack path outside the pack folder: pack '" + gamename + "', file '" + file +
                                "'");
        return {};
    }
    return root + "/" + pack + "/" + file;
}

std::string Common::GetFileFullName(const std::string& file, const std::string& gamename) {
    return PackFilePath(IsNeedHotFix() ? PATH() : INITIAL_PATH(), file, gamename);
}

std::string Common::GetInitialFileFullName(const std::string& file, const std::string& gamename) {
    return PackFilePath(INITIAL_PATH(), file, gamename);
}

std::string Common::GetCacheFileFullName(const std::string& file, const std::string& gamename) {
    return PackFilePath(CACHE_PATH(), file, gamename);
}

std::string Common::CalcAssetBundleDownloadURL(const std::string& url) {
    std::string out = url;
    // The empty test must come first, since back() on an empty string is undefined. Both "cdn" and
    // "cdn/" become "cdn/AssetBundle/", and an empty url becomes "/AssetBundle/".
    if (out.empty() || out.back() != '/') out += '/';
    return out + "AssetBundle/";
}

// Climbs from the object to its root and puts each parent's name in front: for Button under Panel
// under Canvas the path grows from "Button" to "Panel/Button" to "Canvas/Panel/Button". A null
// transform gives an empty string.
std::string Common::CalcTransformHierarchyPath(const engine::Transform* transform) {
    if (!transform) return {};
    std::string path = transform->gameObject()->name();
    for (const engine::Transform* up = transform->parent(); up; up = up->parent())
        path = up->gameObject()->name() + "/" + path;
    return path;
}

engine::Ref<engine::AssetBundleManifest> Common::LoadMainManifest(const std::string& gameName) {
    return LoadMainManifestByPath(GetFileFullName(MAIN_MANIFEST_FILE_NAME, gameName));
}

engine::Ref<engine::AssetBundleManifest> Common::LoadMainManifestByPath(std::string full_name) {
    // The path is taken by value so that its backslashes can be replaced here without touching the
    // caller's string.
    std::replace(full_name.begin(), full_name.end(), '\\', '/');
    std::error_code ec;
    // The error_code overload makes a failed lookup count as a missing file instead of throwing. A
    // name refused by PackFilePath arrives here empty and ends the same way.
    if (full_name.empty() || !std::filesystem::is_regular_file(full_name, ec)) {
        engine::Debug::LogError("No file exist: " + full_name);
        return nullptr;
    }
    engine::AssetBundle* bundle = engine::AssetBundle::LoadFromFile(full_name);
    if (!bundle) return nullptr;
    engine::Ref<engine::AssetBundleManifest> manifest(
        bundle->LoadAsset<engine::AssetBundleManifest>("AssetBundleManifest"));
    // The manifest is returned after the bundle is unloaded, so the unload must leave loaded
    // assets alone, which is what false asks for.
    bundle->Unload(false);
    return manifest;
}

std::shared_ptr<ResourcesManifest> Common::LoadResourcesManifest(const std::string& gameName) {
    return ResourcesManifest::Load(GetFileFullName(RESOURCES_MANIFEST_FILE_NAME, gameName));
}

std::shared_ptr<ResourcesManifest> Common::LoadResourcesManifestByPath(const std::string& full_name) {
    return ResourcesManifest::Load(full_name);
}

std::shared_ptr<ResourcesPackages> Common::LoadResourcesPackages(const std::string& gameName) {
    return LoadResourcesPackagesByPath(GetFileFullName(RESOURCES_PACKAGE_FILE_NAME, gameName));
}

std::shared_ptr<ResourcesPackages> Common::LoadResourcesPackagesByPath(const std::string& full_name) {
    auto packages = std::make_shared<ResourcesPackages>();
    // The object is returned whatever Load made of the file, so a null test tells the caller
    // nothing about success.
    packages->Load(full_name);
    return packages;
}

// The strings and the callback are taken by value because a coroutine outlives the call that
// created it, and references could dangle by the time it runs.
engine::Routine Common::StartCopyFile(std::string str, std::string dest, std::function<void(bool)> done) {
    co_yield FileHelper::CopyStreamingAssetsToFile(std::move(str), std::move(dest), std::move(done));
}

engine::Routine Common::StartCopyInitialFile(std::string local_name, std::string gameName,
                                             std::function<void(bool)> done) {
    const std::string pack = Lower(gameName);
    // The builders lower the name again, which changes nothing the second time.
    const std::string from = GetInitialFileFullName(local_name, pack);
    const std::string to = GetFileFullName(local_name, pack);
    // Two cases need no copy: a refused name, where both paths are empty, and live paths pointing
    // into the shipped folder, where source and destination are one file that must not be copied
    // onto itself.
    if (from.empty() || to.empty() || from == to) {
        // With live paths in the shipped folder the file is already in place.
        const bool inPlace = !from.empty() && from == to && std::filesystem::is_regular_file(from);
        // Only the missing file is logged here, because PackFilePath has already logged a refused
        // name.
        if (!inPlace && from == to && !from.empty()) engine::Debug::LogError("Not exist: " + from);
        // Waiting a frame first means the callback is not called in the same step that found there
        // was nothing to copy.
        co_yield nullptr;
        if (done) done(inPlace);
        co_return;
    }
    co_yield FileHelper::CopyStreamingAssetsToFile(from, to, std::move(done));
}

engine::GameObject* Common::InstantiateDump(const std::string& path, engine::Transform* parent) {
    engine::Ref<engine::Asset> asset = ResourcesManager::Load("GameObject", path);
    // The cast gives null both for a failed load and for an asset of another type, so one test
    // covers the two.
    auto* original = dynamic_cast<engine::GameObjectTemplate*>(asset.get());
    if (!original || !original->root()) {
        engine::Debug::LogError("InstantiateDump: cannot load " + path);
        return nullptr;
    }
    engine::GameObject* go = engine::GameObject::Instantiate(original->root(), parent);
    if (!go) return nullptr;
    for (engine::Text* text : go->GetComponentsInChildren<engine::Text>(true)) {
        const std::string& name = text->gameObject()->name();
        // The whole object name is the key, with its "@": a text on "@start" shows the word stored
        // under "@start", not "start".
        if (!name.empty() && name.front() == '@') text->set_text(I18N::Get(name));
    }
    return go;
}

bool Common::IsSafeRelativeName(std::string_view name) {
    // An embedded null character is refused because system calls that take C strings would cut the
    // path there and open a different file from the one checked.
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    // The loop uses <= so that a trailing slash is caught: for "a/" the second round starts at 2,
    // the size of the name, finds an empty part and refuses it. For "a/b" the rounds start at 0
    // and 2, then 4 is past the end and the name passes.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

bool Common::IsSafePackName(std::string_view name) {
    return IsSafeRelativeName(name) && name.find('/') == std::string_view::npos;
}

}  // namespace AssetBundleBrowser::AssetBundlePacker
