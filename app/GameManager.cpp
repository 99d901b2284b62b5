/*
 * Switches the running sub-game and answers questions about games from the catalogue and the local
 * state. A start runs as a coroutine: folder name, bundle manager relaunch, wait for its launch,
 * Lua restart, callback. The address builder is static and is installed as a hook at wake-up, so
 * it works from the shared catalogue alone and needs no launcher instance.
 */
#include "app/GameManager.h"

#include "app/LuaManager.h"
#include "engine/log/Debug.h"
#include "resources/AssetBundleSubGameManager.h"
#include "resources/Common.h"
#include "resources/ResourcesManager.h"

VELOR_COMPONENT(GameManager)

using AssetBundleBrowser::AssetBundlePacker::AssetBundleSubGameManager;
using AssetBundleBrowser::AssetBundlePacker::Common;
using AssetBundleBrowser::AssetBundlePacker::ResourcesManager;

void GameManager::Awake() {
    MonoSingleton::Awake();
    // The base class runs first because this test relies on the instance it settles; a component
    // that is not that instance does not install the hook.
    if (Instance() != this) return;
    Common::GetAssetBundleDownloadURLBySubGameFunc = &GameManager::CalcAssetBundleDownloadURLBySubGame;
}

void GameManager::StartGame(const std::string& gameName) { StartCoroutine(StartGameRoutine(gameName)); }

// The name is taken by value because the routine outlives the StartGame call, whose argument may
// be gone after the first suspension.
engine::Routine GameManager::StartGameRoutine(std::string gameName) {
    // Set before the relaunch and the Lua restart, so both run with the new folder name in place.
    ResourcesManager::SetGameFolderName(gameName);
    AssetBundleSubGameManager* sub = AssetBundleSubGameManager::Instance();
    if (sub) sub->Relaunch(gameName);
    co_yield engine::WaitUntil([] {
        auto* s = AssetBundleSubGameManager::Instance();
        return !s || s->WaitForLaunch();
    });
    // Restarted only after the wait for the bundle manager, and the routine resumes once the
    // restart is done. Without a Lua manager this step is skipped and the callback is still
    // raised.
    if (LuaManager* lua = LuaManager::Instance()) co_yield lua->RestartGame();
    co_yield nullptr;
    if (onStartGameCallback) onStartGameCallback.Invoke();
}

std::shared_ptr<MainApp::GameStateInfo> GameManager::GetGameStateInfo(const std::string& gameName) const {
    return localGameStateInfo ? localGameStateInfo->GetGameStateInfo(gameName) : nullptr;
}

std::shared_ptr<MainApp::AppResInfo> GameManager::GetAppResInfo(const std::string& gameName) const {
    const auto& summary = MainApp::SummaryModel::Instance;
    if (!summary) throw UnknownGameError("GetAppResInfo: no catalogue is loaded (asked for '" + gameName + "')");
    auto it = summary->gameconfig.find(gameName);
    // Only a missing key throws; a key stored with a null record returns null.
    if (it == summary->gameconfig.end())
        throw UnknownGameError("GetAppResInfo: the catalogue has no game '" + gameName + "'");
    return it->second;
}

std::string GameManager::CalcAssetBundleDownloadURLBySubGame(const std::string& url, const std::string& gamename) {
    if (url.empty()) {
        engine::Debug::LogError("CalcAssetBundleDownloadURLBySubGame: no base address for " + gamename);
        return "";
    }
    // The name becomes one segment of the address.
    if (!Common::IsSafeRelativeName(gamename) || gamename.find('/') != std::string::npos) {
        engine::Debug::LogError("CalcAssetBundleDownloadURLBySubGame: '" + gamename + "' is not a game folder name");
        return "";
    }
    const auto& summary = MainApp::SummaryModel::Instance;
    if (!summary) {
        engine::Debug::LogError("CalcAssetBundleDownloadURLBySubGame: no catalogue is loaded for " + gamename);
        return "";
    }
    std::int64_t version = 0;
    auto it = summary->gameconfig.find(gamename);
    // A null record counts as no record and falls back to the main application's version.
    if (it != summary->gameconfig.end() && it->second) {
        version = it->second->version;
    } else if (summary->mainapp) {
        version = summary->mainapp->version;
    } else {
        engine::Debug::LogError("CalcAssetBundleDownloadURLBySubGame: the catalogue has neither " + gamename +
                                " nor a main application record");
        return "";
    }
    std::string base = url;
    // With url "base", game "chess" and version 7 the result is "base/game/chess/7/AssetBundle/";
    // "base/" gives the same.
    if (base.back() != '/') base += '/';
    return base + "game/" + gamename + "/" + std::to_string(version) + "/AssetBundle/";
}
