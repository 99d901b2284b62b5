/*
 * Boots the application in one coroutine started by Start, whose steps depend on their order. Load
 * patterns are chosen first, then the routine waits for the main pack and the hot-fix work, and
 * only then loads and instantiates the main template. Logging and the two hidden switches come
 * after that, so a failed template leaves them unregistered. The settings asset may be missing,
 * and each step that reads it has its own default.
 */
#include "app/GameLaunch.h"

#include <memory>

#include "app/KQApplication.h"
#include "app/LuaManager.h"
#include "app/LuaManagerMain.h"
#include "app/RemoteConsole.h"
#include "app/SettingReader.h"
#include "engine/app/Application.h"
#include "engine/assets/ObjectDocument.h"
#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/log/Debug.h"
#include "promotion/PromoteManager.h"
#include "promotion/PromoteUIManager.h"
#include "resources/AssetBundleManager.h"
#include "resources/BackgroundResManager.h"
#include "resources/ResourcesManager.h"
#include "resources/SceneResourcesManager.h"

VELOR_COMPONENT(GameLaunch)

using namespace AssetBundleBrowser::AssetBundlePacker;
using Pos = RuntimeDebug::CommandPosEnum;

// Used when the settings hold no taps. It differs from the console sequence from the first tap on:
// this one begins at the right, the other at the top.
std::vector<Pos> GameLaunch::DefaultLogSwitchSequence() {
    return {Pos::Right, Pos::Left, Pos::Bottom, Pos::Top, Pos::Right};
}

std::vector<Pos> GameLaunch::ConsoleSwitchSequence() {
    return {Pos::Top, Pos::Bottom, Pos::Right, Pos::Left, Pos::Top};
}

void GameLaunch::Start() { StartCoroutine(Boot()); }

void GameLaunch::OnConsoleSwitch(bool on) {
    RemoteConsole& console = RemoteConsole::Instance();
    if (on) {
        // Logging is turned on before the console starts, so messages logged during its start are
        // not suppressed by the switch.
        engine::Debug::set_logEnabled(true);
        SettingAsset* settings = SettingReader::ScriptableObject();
        console.Start(settings ? settings->RemoteConsolePort : RemoteConsole::kDefaultPort, true);
    } else {
        engine::Debug::set_logEnabled(false);
        console.Stop();
    }
    // Replaced rather than added to: a switch turned on again must not run
    // each command twice.
    console.ClearTextRunners();
    // Both runners share one key, one for the main Lua environment and one for the sub-game's.
    // Each looks up its environment when a command arrives, so one created later is still reached,
    // and "DONE" is answered even if the environment does not exist.
    console.AddTextRunner(kConsoleFilterKey, [](const std::string& text) {
        if (LuaManagerMain* main = LuaManagerMain::Instance()) main->SafeDoString(text, true);
        return std::string("DONE");
    });
    console.AddTextRunner(kConsoleFilterKey, [](const std::string& text) {
        if (LuaManager* sub = LuaManager::Instance()) sub->SafeDoString(text, true);
        return std::string("DONE");
    });
}

engine::Routine GameLaunch::Boot() {
    // 1. The application root.
    if (!engine::GameObject::FindObjectOfType<KQApplication>()) {
        // A missing root template is logged, but the boot goes on; only the main template in step
        // 6 is required.
        if (engine::GameObject* root = engine::Resources::Load<engine::GameObject>(kRootTemplate))
            engine::GameObject::Instantiate(root);
        else
            engine::Debug::LogError(std::string("GameLaunch: the built-in template ") + kRootTemplate + " is missing");
    }

    // 2. Packs are read from the persistent folder.
    SettingAsset* settings = SettingReader::ScriptableObject();
    if (!settings) engine::Debug::LogError("GameLaunch: no settings asset; booting on the defaults");
    if (settings) settings->IsNeedHotFix = true;
    const bool fromBundles = settings ? settings->isLoadFromAssetBundle : false;

    // 3. The load pattern.
    if (!fromBundles && engine::Application::isEditor()) {
        // The default pattern needs both the editor and isLoadFromAssetBundle off. A player build
        // therefore uses bundles whatever the flag says, and the editor does so when the flag is
        // on. Scenes and resources get separate pattern objects.
        SceneResourcesManager::LoadPattern = std::make_shared<DefaultLoadPattern>();
        ResourcesManager::LoadPattern = std::make_shared<DefaultLoadPattern>();
    } else {
        SceneResourcesManager::LoadPattern = std::make_shared<AssetBundleLoadPattern>();
        ResourcesManager::LoadPattern = std::make_shared<AssetBundleLoadPattern>();
    }

    // 4. The main application's pack, ready or failed.
    co_yield engine::WaitUntil([] {
        // The instance is looked up again at each check, and a missing manager ends the wait, so
        // its absence cannot hang the boot here.
        AssetBundleManager* main = AssetBundleManager::Instance();
        return !main || main->WaitForLaunch();
    });

    // 5. Hot-fix commands run in the main Lua environment.
    BackgroundResManager::SetLuaExecutor([](const std::string& text) {
        // Installed before the wait on the background tasks below, so commands that run during
        // that wait already have an executor.
        if (LuaManagerMain* main = LuaManagerMain::Instance()) main->SafeDoString(text, true);
    });
    if (BackgroundResManager* background = BackgroundResManager::Instance())
        co_yield background->CheckTaskFinished();

    // 6. The main application's template.
    engine::Ref<engine::Asset> asset = ResourcesManager::LoadMainAppResource("GameObject", kMainTemplate);
    // The cast gives null both for a failed load and for an asset of another type, so one test
    // covers both.
    auto* mainTemplate = dynamic_cast<engine::GameObjectTemplate*>(asset.get());
    if (!mainTemplate || !mainTemplate->root()) {
        engine::Debug::LogError(std::string("GameLaunch: ") + kMainTemplate +
                                " cannot be loaded from the main application's pack; the boot ends here");
        co_return;
    }
    engine::GameObject::Instantiate(mainTemplate->root());

    // 7. The logging switch, stated before it is applied.
    const bool logEnabled = settings ? settings->IsLogEnabled : false;
    // Logged as an error before the switch is applied, so turning logging off cannot suppress it.
    // The texts say that logging is on and must be off for a release package, or that it is off
    // and can be turned on for debugging.
    engine::Debug::LogError(logEnabled ? "SettingAsset中日志已开启，上线包请关闭！！" : "SettingAsset中日志已关闭，需要调试请打开！！");
    engine::Debug::set_logEnabled(logEnabled);

    // 8.
    MoreGame::PromoteManager::isPromoteLogEnabled = true;

    // 9. The hidden logging switch.
    std::vector<Pos> logTaps = settings ? settings->CommandPostions : std::vector<Pos>{};
    if (logTaps.empty()) {
        logTaps = DefaultLogSwitchSequence();
        // The fallback is written back, so later readers of this settings object see the taps in
        // use.
        if (settings) settings->CommandPostions = logTaps;
    }
    RuntimeDebug::CreateRuntimeCommand(kLogSwitchName, logTaps, [](bool on) { engine::Debug::set_logEnabled(on); });

    // 10. The hidden console switch.
    RuntimeDebug::CreateRuntimeCommand(kConsoleSwitchName, ConsoleSwitchSequence(), &GameLaunch::OnConsoleSwitch);

    // 11.
    MoreGame::PromoteUIManager::InitCallback();
}
