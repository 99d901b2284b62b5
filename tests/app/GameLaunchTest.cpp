#include <gtest/gtest.h>

#include <filesystem>

#include "app/BootTestSupport.h"
#include "app/GameLaunch.h"
#include "app/KQApplication.h"
#include "app/LuaManagerMain.h"
#include "app/RemoteConsole.h"
#include "app/SettingReader.h"
#include "engine/app/Application.h"
#include "engine/lua/LuaState.h"
#include "native/KQSound2D.h"
#include "promotion/PromoteManager.h"
#include "resources/AssetBundleManager.h"
#include "resources/BackgroundResManager.h"
#include "resources/Common.h"
#include "resources/ResourcesManager.h"
#include "resources/SceneResourcesManager.h"

using namespace engine;
using namespace AssetBundleBrowser::AssetBundlePacker;
using Pos = RuntimeDebug::CommandPosEnum;

namespace {

const char* kLogOn = "SettingAsset中日志已开启，上线包请关闭！！";
const char* kLogOff = "SettingAsset中日志已关闭，需要调试请打开！！";

// Index of the first entry containing the text, or -1.
int IndexOf(const LogCapture& log, std::string_view text) {
    const auto& entries = log.entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].message.find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
}

class GameLaunchTest : public BootTest {};

TEST_F(GameLaunchTest, BootsThroughEveryStepInOrder) {
    Start({{"IsLogEnabled", true}, {"IsNeedHotFix", false}});
    ASSERT_TRUE(StepBoot()) << log().Dump();

    // 1. The root from the built-in template, renamed, persistent, with the
    // sound manager.
    KQApplication* root = KQApplication::AppInstance();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->gameObject()->name(), "_VKLibraryVelor_");
    EXPECT_EQ(root->gameObject()->scene().name(), "DontDestroyOnLoad");
    EXPECT_NE(root->GetComponent<KQSound2D>(), nullptr);
    EXPECT_EQ(Application::targetFrameRate(), 60);

    // 2. Packs from the persistent folder.
    SettingAsset* settings = SettingReader::ScriptableObject();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->IsNeedHotFix);

    // 3. Outside the editor: bundles only, for scenes and resources.
    EXPECT_NE(dynamic_cast<AssetBundleLoadPattern*>(ResourcesManager::LoadPattern.get()), nullptr);
    EXPECT_NE(dynamic_cast<AssetBundleLoadPattern*>(SceneResourcesManager::LoadPattern.get()), nullptr);

    // 4. The main pack: copied from the shipped one on this first run, and ready.
    AssetBundleManager* main = AssetBundleManager::Instance();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->IsReady());
    EXPECT_EQ(main->GamePackName, "mainapp");
    EXPECT_EQ(main->Version, 3u);
    EXPECT_TRUE(std::filesystem::exists(Common::GetFileFullName("ResourcesManifest.cfg", "mainapp")));
    EXPECT_TRUE(std::filesystem::exists(Common::GetFileFullName("mainapp/prefabs_ab", "mainapp")));

    // 5. Hot-fix commands run in the main Lua environment.
    ASSERT_TRUE(static_cast<bool>(BackgroundResManager::luaExecutor()));
    BackgroundResManager::luaExecutor()("hotfixRan = 7");
    ASSERT_NE(LuaManagerMain::Instance()->GetLuaEnv(), nullptr);
    EXPECT_EQ(LuaManagerMain::Instance()->GetLuaEnv()->GetGlobal("hotfixRan").AsInteger(), 7);

    // 6. The main application's template, from its pack, at the scene root.
    GameObject* mainRoot = GameObject::Find("MainAppRoot(Clone)");
    ASSERT_NE(mainRoot, nullptr);
    EXPECT_EQ(mainRoot->transform()->parent(), nullptr);

    // 7. The logging state, stated at error level, then applied.
    EXPECT_TRUE(log().Contains(LogType::Error, kLogOn)) << log().Dump();
    EXPECT_TRUE(Debug::logEnabled());
    // 8.
    EXPECT_TRUE(MoreGame::PromoteManager::isPromoteLogEnabled);

    // 9. and 10. The two switches; the settings keep the default taps.
    RuntimeDebug* logSwitch = Switch("LogSwitcher");
    ASSERT_NE(logSwitch, nullptr);
    EXPECT_EQ(logSwitch->CommandPositions, GameLaunch::DefaultLogSwitchSequence());
    EXPECT_EQ(settings->CommandPostions, GameLaunch::DefaultLogSwitchSequence());
    RuntimeDebug* consoleSwitch = Switch("ConsoleSwitcher");
    ASSERT_NE(consoleSwitch, nullptr);
    EXPECT_EQ(consoleSwitch->CommandPositions, (std::vector<Pos>{Pos::Top, Pos::Bottom, Pos::Right, Pos::Left, Pos::Top}));
    EXPECT_FALSE(RemoteConsole::Instance().isRunning()) << "the console is off until switched on";

    // The pack was ready before the template came, the template before the
    // logging statement.
    const int launched = IndexOf(log(), "mainapp AssetbundleSubGameManager launch finish:mainapp");
    const int stated = IndexOf(log(), kLogOn);
    ASSERT_GE(launched, 0) << log().Dump();
    EXPECT_LT(launched, stated);
    EXPECT_EQ(log().ErrorCount(), 1) << "only the logging statement is an error: " << log().Dump();
}

TEST_F(GameLaunchTest, StatesTheLoggingStateBeforeTurningLoggingOff) {
    Start({{"IsLogEnabled", false}});
    ASSERT_TRUE(StepBoot());
    EXPECT_TRUE(log().Contains(LogType::Error, kLogOff)) << log().Dump();
    EXPECT_FALSE(log().Contains(kLogOn));
    EXPECT_FALSE(Debug::logEnabled());
    // An empty tap sequence in the settings still gets the switch.
    ASSERT_NE(Switch("LogSwitcher"), nullptr);
    EXPECT_EQ(Switch("LogSwitcher")->CommandPositions, GameLaunch::DefaultLogSwitchSequence());
}

TEST_F(GameLaunchTest, KeepsTheSettingsTapSequence) {
    Start({{"CommandPostions", {"LeftTop", "RightTop", "LeftTop"}}});
    ASSERT_TRUE(StepBoot());
    ASSERT_NE(Switch("LogSwitcher"), nullptr);
    EXPECT_EQ(Switch("LogSwitcher")->CommandPositions, (std::vector<Pos>{Pos::LeftTop, Pos::RightTop, Pos::LeftTop}));
}

TEST_F(GameLaunchTest, FirstSceneWithARootGetsNoSecond) {
    Start();
    GameObject* existing = GameObject::Create("AlreadyHere");
    existing->AddComponent<KQApplication>();
    ASSERT_TRUE(StepBoot());
    EXPECT_EQ(GameObject::FindObjectsOfType<KQApplication>().size(), 1u);
    EXPECT_EQ(KQApplication::AppInstance()->gameObject(), existing);
    EXPECT_FALSE(log().Contains("There can be only one instance"));
    EXPECT_EQ(GameObject::Find("RootTemplate(Clone)"), nullptr);
}

TEST_F(GameLaunchTest, MissingMainTemplateEndsTheBootBeforeTheSwitches) {
    Start({{"IsLogEnabled", true}}, /*withMainTemplate=*/false);
    EXPECT_FALSE(StepBoot(30));
    EXPECT_TRUE(AssetBundleManager::Instance()->IsReady());
    EXPECT_TRUE(log().Contains(LogType::Error, "Prefabs/GameLaunch.prefab cannot be loaded")) << log().Dump();
    EXPECT_FALSE(log().Contains(kLogOn));
    EXPECT_EQ(Switch("LogSwitcher"), nullptr);
    EXPECT_FALSE(MoreGame::PromoteManager::isPromoteLogEnabled);
}

TEST_F(GameLaunchTest, FailedMainPackStillEndsItsWait) {
    Start();
    // No shipped pack at all: the manager fails, and the boot goes on to the
    // template, which then cannot be loaded.
    std::filesystem::remove_all(package().root() / "StreamingAssets");
    EXPECT_FALSE(StepBoot(30));
    ASSERT_NE(AssetBundleManager::Instance(), nullptr);
    EXPECT_EQ(AssetBundleManager::Instance()->ErrorCode(), emErrorCode::LoadMainManifestFailed);
    EXPECT_TRUE(log().Contains(LogType::Warning, "[AssetBundleError] - LoadMainManifestFailed\nmainapp Can't load MainManifest file!"))
        << log().Dump();
    EXPECT_TRUE(log().Contains(LogType::Error, "mainapp  assetbundle manager Launch Fail!"));
    EXPECT_TRUE(log().Contains(LogType::Error, "Prefabs/GameLaunch.prefab cannot be loaded"));
}

TEST_F(GameLaunchTest, DefaultTapSequenceTogglesLogging) {
    Start({{"IsLogEnabled", false}});
    ASSERT_TRUE(StepBoot());
    ASSERT_FALSE(Debug::logEnabled());
    const auto taps = GameLaunch::DefaultLogSwitchSequence();
    ASSERT_EQ(taps, (std::vector<Pos>{Pos::Right, Pos::Left, Pos::Bottom, Pos::Top, Pos::Right}));

    // A press anywhere else restarts the sequence.
    Tap(Pos::Right);
    Tap(Pos::Left);
    TapAt({640, 360});
    Tap(Pos::Bottom);
    Tap(Pos::Top);
    TapAt({640, 360});
    Step();
    EXPECT_FALSE(Debug::logEnabled());
    EXPECT_FALSE(Switch("LogSwitcher")->IsSomethingEnabled);

    // The whole sequence turns it on; again, off.
    TapSequence(taps);
    EXPECT_TRUE(Debug::logEnabled());
    EXPECT_TRUE(log().Contains(LogType::Warning, "Succeed: LogSwitcherenabled True")) << log().Dump();
    TapSequence(taps);
    EXPECT_FALSE(Debug::logEnabled());
}

}  // namespace
