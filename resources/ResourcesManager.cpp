/*
 * Turns an asset path into a loaded asset, choosing between the main pack's bundles, the sub-game
 * pack's bundles and the engine's Resources. LoadPattern says which kinds of source may be used;
 * the path or the isMainApp flag says which pack is asked. Direct and promise loads share these
 * rules but not the order: Load tries bundles first, LoadPromise tries Resources first.
 * SetGameFolderName has to run before sub-game relative loads, since their prefix has no folder
 * name until then.
 */
#include "resources/ResourcesManager.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "engine/assets/Resources.h"
#include "engine/core/Runtime.h"
#include "engine/log/Debug.h"
#include "resources/AssetBundleManager.h"
#include "resources/AssetBundleSubGameManager.h"
#include "resources/FileHelper.h"

namespace AssetBundleBrowser::AssetBundlePacker {

std::shared_ptr<ILoadPattern> ResourcesManager::LoadPattern = std::make_shared<DefaultLoadPattern>();
std::string ResourcesManager::GAME_FOLDER;
std::string ResourcesManager::SUBGAME_RESOURCES_DIRECTORY = "Assets/Game//";

namespace {

// Puts the three statics back to their starting values, so these lines must stay in step with the
// definitions above. The comma expression gives the constant a value, which makes the registration
// run during static initialisation.
const bool kResetRegistered = (engine::Runtime::RegisterStaticReset([] {
                                   ResourcesManager::LoadPattern = std::make_shared<DefaultLoadPattern>();
                                   ResourcesManager::GAME_FOLDER.clear();
                                   ResourcesManager::SUBGAME_RESOURCES_DIRECTORY = "Assets/Game//";
                               }),
                               true);

// A null LoadPattern counts as All, so clearing it blocks no source.
LoadPatternEnum ResourcePattern() {
    return ResourcesManager::LoadPattern ? ResourcesManager::LoadPattern->ResourcesLoadPatternEnum()
                                         : LoadPatternEnum::All;
}

bool AllowsBundles(LoadPatternEnum p) { return p == LoadPatternEnum::AssetBundle || p == LoadPatternEnum::All; }
bool AllowsOriginal(LoadPatternEnum p) { return p == LoadPatternEnum::Original || p == LoadPatternEnum::All; }

// The main directory may stand anywhere in the path, not just at its start, and then the main pack
// is chosen even with the flag false.
bool IsMainPath(const std::string& asset, bool isMainApp) {
    return isMainApp || asset.find(ResourcesManager::MAINGAME_RESOURCES_DIRECTORY) != std::string::npos;
}

// The sub-game path with its sub-game folder replaced by the main one.
std::string MainAssetOf(const std::string& asset) {
    const std::string& from = ResourcesManager::SUBGAME_RESOURCES_DIRECTORY;
    const std::string to = ResourcesManager::MAINGAME_RESOURCES_DIRECTORY;
    // An empty search text would match at every position without moving start forward, and the
    // loop would never end.
    if (from.empty()) return asset;
    std::string out;
    std::size_t start = 0;
    // Replaces each occurrence, searching only the source text, so inserted text is never matched
    // again. With the folder "Assets/Game/dino/", the path "Assets/Game/dino/ui/a.png" becomes the
    // main directory followed by "ui/a.png"; a path without the folder comes back unchanged.
    for (std::size_t at = asset.find(from); at != std::string::npos; at = asset.find(from, start)) {
        out.append(asset, start, at - start).append(to);
        start = at + from.size();
    }
    return out.append(asset, start, std::string::npos);
}

// A missing file gives nullopt silently, while one that exists but cannot be opened is also
// logged. An empty file gives an empty string, so callers can tell it from a missing one.
std::optional<std::string> ReadWhole(const std::string& file_name) {
    if (file_name.empty()) return std::nullopt;
    try {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file_name, ec)) return std::nullopt;
        std::ifstream in(file_name, std::ios::binary);
        if (!in) throw std::runtime_error("cannot open " + file_name);
        return std::string{std::istreambuf_iterator<char>(in), {}};
    } catch (const std::exception& e) {
        engine::Debug::LogError(e.what());
        return std::nullopt;
    }
}

}  // namespace

void ResourcesManager::SetGameFolderName(const std::string& gameName) {
    GAME_FOLDER = gameName;
    // "dino" gives "Assets/Game/dino/"; an empty name gives the starting value "Assets/Game//"
    // again.
    SUBGAME_RESOURCES_DIRECTORY = "Assets/Game/" + gameName + "/";
}

engine::Ref<engine::Asset> ResourcesManager::Load(const std::string& type, const std::string& asset, bool isMainApp) {
    const LoadPatternEnum pattern = ResourcePattern();
    if (AllowsBundles(pattern)) {
        // An absent manager just leaves this null and the search goes on to the next source,
        // whereas LoadPromise rejects in that case.
        engine::Ref<engine::Asset> found;
        if (IsMainPath(asset, isMainApp)) {
            if (auto* main = AssetBundleManager::Instance()) found = main->LoadAsset(type, asset);
        } else if (auto* sub = AssetBundleSubGameManager::Instance()) {
            found = sub->LoadAsset(type, asset);
        }
        if (found) return found;
        // Second chance for sub-game paths only: the same asset under the main directory, if
        // ShouldFallbackFromMain agrees to the pair of paths.
        if (!IsMainPath(asset, isMainApp)) {
            const std::string mainAsset = MainAssetOf(asset);
            if (AssetBundleManager::ShouldFallbackFromMain(mainAsset, asset)) {
                if (auto* main = AssetBundleManager::Instance()) found = main->LoadAsset(type, mainAsset);
                if (found) {
                    engine::Debug::LogWarning("Subapp res loading from main: " + asset);
                    return found;
                }
            }
        }
    }
    // Reached when no bundle gave the asset or bundles are not allowed; a pattern of bundles alone
    // ends in null.
    if (AllowsOriginal(pattern)) return LoadResources(type, asset);
    return nullptr;
}

engine::Ref<engine::Asset> ResourcesManager::LoadMainAppResource(const std::string& type, const std::string& assetName) {
    return Load(type, MAINGAME_RESOURCES_DIRECTORY + assetName, true);
}

engine::Ref<engine::Asset> ResourcesManager::LoadContainerResource(const std::string& type,
                                                                   const std::string& assetName) {
    // The flag sends the path to the main pack whether or not the container directory contains the
    // main one.
    return Load(type, CONTAINER_RESOURCES_DIRECTORY + assetName, true);
}

engine::Ref<engine::Asset> ResourcesManager::LoadByRelativePath(const std::string& type, const std::string& assetName) {
    return Load(type, SUBGAME_RESOURCES_DIRECTORY + assetName, false);
}

engine::Ref<engine::Asset> ResourcesManager::LoadResources(const std::string& type, const std::string& asset) {
    // Resources are addressed relative to their local directory and without extension, so both
    // parts are taken off first.
    const std::string path =
        FileHelper::AbsoluteToRelativePath(RESOURCES_LOCAL_DIRECTORY, FileHelper::GetPathWithoutExtension(asset));
    return engine::Resources::Load(path, type);
}

ResourcesManager::AssetPromise ResourcesManager::LoadPromise(const std::string& type, const std::string& asset,
                                                             bool isMainApp, RetryHook onClickRetry) {
    if (asset.empty()) return AssetPromise::Rejected("asset path is NullOrEmpty");
    const LoadPatternEnum pattern = ResourcePattern();
    // A miss here is not final: it is rejected only if the pattern allows no bundles.
    if (AllowsOriginal(pattern))
        if (engine::Ref<engine::Asset> found = LoadResources(type, asset)) return AssetPromise::Resolved(found);
    if (!AllowsBundles(pattern)) return AssetPromise::Rejected("can NOT find asset:" + asset);
    if (IsMainPath(asset, isMainApp)) {
        AssetBundleManager* main = AssetBundleManager::Instance();
        if (!main) return AssetPromise::Rejected("AssetBundleManager is NOT ready");
        return main->LoadAssetPromise(type, asset, onClickRetry);
    }
    AssetBundleSubGameManager* sub = AssetBundleSubGameManager::Instance();
    if (!sub) return AssetPromise::Rejected("AssetBundleSubGameManager is NOT ready");
    // Worked out now and captured by value, so a later SetGameFolderName cannot change the
    // fallback path of a pending load.
    const std::string mainAsset = MainAssetOf(asset);
    auto fromMain = [type, mainAsset, asset, onClickRetry]() -> AssetPromise {
        // Looked up again when the fallback runs, as the manager may have changed while the
        // sub-game load was pending.
        AssetBundleManager* main = AssetBundleManager::Instance();
        if (!main) return AssetPromise::Rejected("AssetBundleManager is NOT ready");
        return main->LoadAssetPromise(type, mainAsset, onClickRetry).Then([asset](const engine::Ref<engine::Asset>& a) {
            engine::Debug::LogWarning("Subapp res loading from main: " + asset);
            return a;
        });
    };
    // The two outcomes fall back differently. A load that resolves to null goes to the main pack
    // without asking ShouldFallbackFromMain; a rejected one goes there only if that check agrees,
    // and otherwise passes on the sub-game's own error.
    return sub->LoadAssetPromise(type, asset, onClickRetry)
        .Then(
            [fromMain](const engine::Ref<engine::Asset>& found) -> AssetPromise {
                if (found) return AssetPromise::Resolved(found);
                return fromMain();
            },
            [fromMain, mainAsset, asset](std::exception_ptr error) -> AssetPromise {
                // The main pack answers for a path the sub-game pack does not list.
                if (AssetBundleManager::ShouldFallbackFromMain(mainAsset, asset)) return fromMain();
                return AssetPromise::Rejected(error);
            });
}

ResourcesManager::AssetPromise ResourcesManager::LoadByRelativePathPromise(const std::string& type,
                                                                           const std::string& assetName,
                                                                           RetryHook onClickRetry) {
    return LoadPromise(type, SUBGAME_RESOURCES_DIRECTORY + assetName, false, std::move(onClickRetry));
}

engine::Promise<std::vector<engine::Ref<engine::Asset>>> ResourcesManager::LoadByRelativePathPromiseAll(
    const std::vector<std::string>& paths) {
    std::vector<AssetPromise> all;
    all.reserve(paths.size());
    // Requests go out in list order, without waiting for the promise of the path before.
    for (const std::string& p : paths) all.push_back(LoadByRelativePathPromise("", p));
    return AssetPromise::All(std::move(all));
}

ResourcesManager::AssetPromise ResourcesManager::LoadMainAppResourcePromise(const std::string& type,
                                                                            const std::string& assetName) {
    return LoadPromise(type, MAINGAME_RESOURCES_DIRECTORY + assetName, true);
}

// Same raw bytes as LoadByteFile: the file is opened in binary mode, so line ends and any byte
// order mark stay in the text.
std::optional<std::string> ResourcesManager::LoadTextFile(const std::string& file_name) { return ReadWhole(file_name); }

std::optional<std::string> ResourcesManager::LoadByteFile(const std::string& file_name) { return ReadWhole(file_name); }

}  // namespace AssetBundleBrowser::AssetBundlePacker
