#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/LuaManager.h"
#include "app/LuaManagerMain.h"
#include "app/LuaUpdater.h"
#include "engine/core/SceneManager.h"
#include "resources/AssetBundleSubGameManager.h"
#include "resources/ResourcesManager.h"
#include "LuaHostSupport.h"

using namespace engine;
using AssetBundleBrowser::AssetBundlePacker::ResourcesManager;

namespace {

class LuaManagerTest : public LuaHostTest {
protected:
    static LuaState& Env(LuaState* env) {
        EXPECT_NE(env, nullptr);
        return *env;
    }
    static std::int64_t Int(LuaState& env, const std::string& expression) {
        env.DoString("__probe = " + expression, "probe");
        return env.GetGlobal("__probe").AsInteger().value_or(-1);
    }
    static std::string Str(LuaState& env, const std::string& expression) {
        env.DoString("__probe = " + expression, "probe");
        return env.GetGlobal("__probe").AsString().value_or("<none>");
    }
};

TEST_F(LuaManagerTest, CommonMainsFrameGlobalsRunEveryFrameWithFloats) {
    EntryModules();
    Boot();
    LuaManagerMain* main = LuaManagerMain::Instance();
    ASSERT_NE(main, nullptr);
    LuaState& env = Env(main->GetLuaEnv());
    EXPECT_EQ(Int(env, "started"), 1);
    EXPECT_TRUE(LuaManagerMain::HasGameStart);
    Step(3);
    EXPECT_EQ(Int(env, "calls.update"), 3);
    EXPECT_EQ(Int(env, "calls.late"), 3);
    EXPECT_GE(Int(env, "calls.fixed"), 1);
    EXPECT_EQ(Str(env, "calls.dtType"), "float");
    EXPECT_EQ(Str(env, "calls.unscaledType"), "float");
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
}

TEST_F(LuaManagerTest, AnUpdateDefinedOnlyByGameMainIsNotCalled) {
    EntryModules("CommonMainWithoutUpdate.lua", "GameMainDefinesUpdate.lua");
    Boot();
    LuaState& env = Env(LuaManagerMain::Instance()->GetLuaEnv());
    Step(5);
    EXPECT_EQ(Int(env, "calls.update"), 0);
    EXPECT_FALSE(LuaManagerMain::Instance()->updater()->bound());
}

TEST_F(LuaManagerTest, AFailingStartLeavesTheGameStartedAndLogsNothing) {
    EntryModules("CommonMain.lua", "GameMainStartFails.lua");
    Boot();
    ASSERT_NE(LuaManager::Instance()->GetLuaEnv(), nullptr);
    EXPECT_TRUE(LuaManager::HasGameStart);
    log().Flush();
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
    EXPECT_FALSE(log().Contains("failed on purpose"));
}

TEST_F(LuaManagerTest, FrameGlobalErrorsAreLoggedWithTheirPrefixAndTheLoopGoesOn) {
    EntryModules();
    Boot();
    LuaManagerMain* main = LuaManagerMain::Instance();
    main->SafeDoString("n = 0 function BrokenUpdate() n = n + 1; error('update broke') end", true);
    main->updater()->luaUpdate = LuaFunction(main->GetLuaEnv()->GetGlobal("BrokenUpdate"));
    Step(2);
    log().Flush();
    EXPECT_EQ(log().CountContaining("luaUpdate err : "), 2) << log().Dump();
    EXPECT_TRUE(log().Contains(LogType::Error, "update broke"));
    EXPECT_EQ(Int(*main->GetLuaEnv(), "n"), 2);
}

TEST_F(LuaManagerTest, SafeDoStringLogsOnlyWhenAsked) {
    EntryModules();
    Boot();
    LuaManagerMain* main = LuaManagerMain::Instance();
    main->SafeDoString("error('quiet one')", false);
    log().Flush();
    EXPECT_FALSE(log().Contains("quiet one"));
    main->SafeDoString("error('loud one')", true);
    log().Flush();
    EXPECT_TRUE(log().Contains(LogType::Error, "loud one"));
}

TEST_F(LuaManagerTest, ModuleSearchOrder) {
    // Which copy of module "m.x" each environment takes, given the places
    // that hold one.
    enum Place { BuiltIn = 1, SubPack = 2, MainPack = 4, Bare = 8 };
    struct Case {
        int places;
        const char* sub;   // what the sub-game environment takes
        const char* main;  // what the main environment takes
    } cases[] = {
        {BuiltIn | SubPack | MainPack | Bare, "sub", "builtin"},
        {BuiltIn | MainPack | Bare, "builtin", "builtin"},
        {SubPack | MainPack | Bare, "sub", "main"},
        {MainPack | Bare, "bare", "main"},
        {Bare, "bare", "bare"},
        {0, "none", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.places);
        EntryModules();
        if (c.places & BuiltIn) Write("Resources/LuaScripts/m/x.lua", "return 'builtin'");
        if (c.places & SubPack) Write("Resources/Assets/Game/dino/LuaScripts/m/x.lua.txt", "return 'sub'");
        if (c.places & MainPack) Write("Resources/Assets/MainApp/LuaScripts/m/x.lua.txt", "return 'main'");
        if (c.places & Bare) Write("Resources/m/x.lua.txt", "return 'bare'");
        Boot();
        LuaState& sub = Env(LuaManager::Instance()->GetLuaEnv());
        LuaState& main = Env(LuaManagerMain::Instance()->GetLuaEnv());
        EXPECT_EQ(Str(sub, "(pcall(require, 'm.x')) and require('m.x') or 'none'"), c.sub);
        EXPECT_EQ(Str(main, "(pcall(require, 'm.x')) and require('m.x') or 'none'"), c.main);
        if (c.places == 0) {
            log().Flush();
            EXPECT_TRUE(log().Contains(LogType::Error, "Load lua script error with all paths:m/x.lua.txt"))
                << log().Dump();
        }
        Stop();
        std::filesystem::remove_all(package().root() / "Resources");
    }
}

TEST_F(LuaManagerTest, LoadersNameTheChunkAfterThePathAndRefuseEscapingNames) {
    EntryModules();
    Write("Resources/Assets/Game/dino/LuaScripts/a/b.lua.txt", "return 1");
    Boot();
    ASSERT_NE(LuaManager::Instance(), nullptr);
    std::string chunk = "a.b";
    ASSERT_TRUE(LuaManager::CustomLoader("a.b", chunk).has_value());
    EXPECT_EQ(chunk, "@a/b.lua.txt");
    EXPECT_EQ(LuaManager::gamePathFolder(), "Assets/Game/dino/LuaScripts/");
    for (const char* bad : {"/etc/passwd", "a\\..\\b", ""}) {
        std::string name = bad;
        EXPECT_FALSE(LuaManager::CustomLoader(bad, name).has_value()) << bad;
    }
}

TEST_F(LuaManagerTest, ReloadScriptRunsTheModuleAgain) {
    EntryModules();
    Write("Resources/LuaScripts/counter.lua", "loads = (loads or 0) + 1");
    Boot();
    LuaManagerMain* main = LuaManagerMain::Instance();
    main->LoadScript("counter");
    main->LoadScript("counter");
    EXPECT_EQ(Int(*main->GetLuaEnv(), "loads"), 1);
    main->ReloadScript("counter");
    EXPECT_EQ(Int(*main->GetLuaEnv(), "loads"), 2);
    // A module name is an argument, never code.
    main->LoadScript("x'); injected = 1; ('");
    EXPECT_EQ(Int(*main->GetLuaEnv(), "injected or 0"), 0);
}

TEST_F(LuaManagerTest, NoRebuildForTheSameFolderAndARebuildAfterQuitGame) {
    EntryModules();
    Boot();
    LuaManager* lua = LuaManager::Instance();
    const std::uint64_t first = lua->GetLuaEnv()->generation();
    auto run = [&] {
        lua->StartCoroutine(lua->RestartGame());
        for (int i = 0; i < 600 && !lua->GetLuaEnv(); ++i) Step();
        Step(2);
    };
    run();
    ASSERT_NE(lua->GetLuaEnv(), nullptr);
    EXPECT_EQ(lua->GetLuaEnv()->generation(), first);
    lua->QuitGame();
    EXPECT_EQ(LuaManager::CurrentGameFolder, "");
    // The launcher relaunches the sub-game's bundle manager first; with no
    // pack here it fails, which ends the wait all the same.
    AssetBundleBrowser::AssetBundlePacker::AssetBundleSubGameManager::Instance()->Relaunch("dino");
    run();
    ASSERT_NE(lua->GetLuaEnv(), nullptr) << log().Dump();
    EXPECT_NE(lua->GetLuaEnv()->generation(), first);
    EXPECT_EQ(LuaManager::CurrentGameFolder, "dino");
    EXPECT_TRUE(LuaManager::HasGameStart);
    EXPECT_EQ(Int(*lua->GetLuaEnv(), "started"), 1) << "the new environment ran GameMain.Start";
}

TEST_F(LuaManagerTest, FullCollectionOnFramesOneHundredAndTwoHundredOnly) {
    EntryModules();
    Boot();
    LuaManagerMain* main = LuaManagerMain::Instance();
    std::vector<int> collected;
    int seen = main->fullCollections();
    while (Time::frameCount() < 250) {
        Step();
        if (main->fullCollections() != seen) {
            seen = main->fullCollections();
            collected.push_back(main->lastFullCollectionFrame());
        }
    }
    EXPECT_EQ(collected, (std::vector<int>{100, 200}));
}

TEST_F(LuaManagerTest, SceneNamesReachOnLevelWasLoadedIntact) {
    EntryModules();
    Boot();
    LuaManager* lua = LuaManager::Instance();
    const std::string tricky = "a\"b\\c') os = nil --";
    Scene scene = SceneManager::CreateScene(tricky);
    SceneManager::sceneLoaded().Invoke(scene, LoadSceneMode::Additive);
    LuaState& env = *lua->GetLuaEnv();
    EXPECT_EQ(Int(env, "#levels"), 1);
    EXPECT_EQ(Str(env, "levels[1]"), tricky);
    EXPECT_EQ(Str(env, "type(string)"), "table");
}

TEST_F(LuaManagerTest, ApplicationQuitCallsTheScriptOnce) {
    EntryModules();
    Boot();
    LuaManager* lua = LuaManager::Instance();
    lua->OnApplicationQuit();
    EXPECT_EQ(Str(*lua->GetLuaEnv(), "tostring(quitting)"), "true");
    // After quitting, scene loads no longer reach the script.
    SceneManager::sceneLoaded().Invoke(SceneManager::CreateScene("late"), LoadSceneMode::Additive);
    EXPECT_EQ(Int(*lua->GetLuaEnv(), "#levels"), 0);
}

TEST_F(LuaManagerTest, AMissingBindingStarterIsLoggedAndTheEnvironmentMadeAllTheSame) {
    Fixture("Resources/LuaScripts/CommonMain.lua", "CommonMain.lua");
    Fixture("Resources/LuaScripts/GameMain.lua", "GameMain.lua");
    Boot();
    ASSERT_NE(LuaManagerMain::Instance()->GetLuaEnv(), nullptr);
    log().Flush();
    EXPECT_TRUE(log().Contains(LogType::Error, "Lua bindings are missing")) << log().Dump();
}

TEST_F(LuaManagerTest, TheBindingStarterRemovesItself) {
    EntryModules();
    Boot();
    LuaManagerMain::Instance();
    EXPECT_NE(GameObject::Find("LuaEnvStarter(Clone)") ? GameObject::Find("LuaEnvStarter(Clone)")
                                                       : GameObject::Find("LuaEnvStarter"),
              nullptr);
    Step(2);
    EXPECT_EQ(GameObject::Find("LuaEnvStarter(Clone)"), nullptr);
    EXPECT_EQ(GameObject::Find("LuaEnvStarter"), nullptr);
}

}  // namespace
