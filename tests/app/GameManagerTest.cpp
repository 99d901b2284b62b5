/*
 * Tests how a sub-game's pack address is worked out from the catalogue, how game records are
 * looked up from C++ and from Lua, and how a game is started. The address and record tests go
 * through the static SummaryModel::Instance, which LoadCatalogue fills and which the guard test
 * needs empty at first. Creating GameManager::Instance also installs the address function in
 * Common. The start tests build packs on disk, call StartGame and then step frames until its
 * callback comes, since the work ends in a later frame.
 */
#include <gtest/gtest.h>

#include "app/GameManager.h"
#include "app/LuaManager.h"
#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "resources/AssetBundleSubGameManager.h"
#include "resources/Common.h"
#include "resources/ResourcesManager.h"
#include "support/PackFixture.h"
#include "support/RuntimeTest.h"

using namespace engine;
using namespace AssetBundleBrowser::AssetBundlePacker;
using MainApp::AppResInfo;
using MainApp::MainAppResInfo;
using MainApp::SummaryModel;

namespace {

class GameManagerTest : public RuntimeTest {
protected:
    // A catalogue with dino at version 12 and the main application at 5.
    void LoadCatalogue() {
        auto summary = std::make_shared<SummaryModel>();
        summary->mainapp = std::make_shared<MainAppResInfo>();
        summary->mainapp->version = 5;
        auto dino = std::make_shared<AppResInfo>();
        dino->version = 12;
        dino->showName = "Dino";
        summary->gameconfig["dino"] = dino;
        SummaryModel::Instance = summary;
    }
};

// The address is the base, then game/, the name, the version and AssetBundle/. A slash is added
// where the base does not end in one, and existing slashes stay, so root// is not collapsed. dino
// gives its own version 12; paint has no entry, so the main record's 5 is used.
TEST_F(GameManagerTest, DownloadAddressOfASubGamePack) {
    LoadCatalogue();
    struct Case {
        const char* url;
        const char* game;
        const char* expected;
    };
    const Case cases[] = {
        {"https://cdn.example/", "dino", "https://cdn.example/game/dino/12/AssetBundle/"},
        {"https://cdn.example", "dino", "https://cdn.example/game/dino/12/AssetBundle/"},
        {"https://cdn.example/root//", "dino", "https://cdn.example/root//game/dino/12/AssetBundle/"},
        // Unknown to the catalogue: the main application's version.
        {"https://cdn.example/", "paint", "https://cdn.example/game/paint/5/AssetBundle/"},
        // Keys are exact.
        {"https://cdn.example/", "Dino", "https://cdn.example/game/Dino/5/AssetBundle/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameManager::CalcAssetBundleDownloadURLBySubGame(c.url, c.game), c.expected) << c.url << " " << c.game;
    // Falling back to the main version is a normal answer and logs no error, unlike the refusals
    // in the next test.
    EXPECT_EQ(log().ErrorCount(), 0);
}

// A refusal is an empty address, not an exception. The first call has to come before
// LoadCatalogue, so that the missing catalogue is what stops it.
TEST_F(GameManagerTest, DownloadAddressGuardsItsInputs) {
    // No catalogue yet.
    EXPECT_EQ(GameManager::CalcAssetBundleDownloadURLBySubGame("https://cdn.example/", "dino"), "");
    EXPECT_TRUE(log().Contains(LogType::Error, "no catalogue is loaded"));
    LoadCatalogue();
    EXPECT_EQ(GameManager::CalcAssetBundleDownloadURLBySubGame("", "dino"), "");
    EXPECT_TRUE(log().Contains(LogType::Error, "no base address"));
    // A name that would change the address's folders.
    for (const char* bad : {"../dino", "dino/../../x", "", "a\\b"})
        EXPECT_EQ(GameManager::CalcAssetBundleDownloadURLBySubGame("https://cdn.example/", bad), "") << bad;
    // A catalogue without a main record cannot answer for an unknown game.
    SummaryModel::Instance->mainapp.reset();
    EXPECT_EQ(GameManager::CalcAssetBundleDownloadURLBySubGame("https://cdn.example/", "paint"), "");
}

TEST_F(GameManagerTest, CreatingTheLauncherInstallsTheDownloadHook) {
    // The hook must still be empty here, or the check after Instance() would not show that
    // creating the launcher is what sets it.
    EXPECT_FALSE(static_cast<bool>(Common::GetAssetBundleDownloadURLBySubGameFunc));
    ASSERT_NE(GameManager::Instance(), nullptr);
    ASSERT_TRUE(static_cast<bool>(Common::GetAssetBundleDownloadURLBySubGameFunc));
    LoadCatalogue();
    EXPECT_EQ(Common::GetAssetBundleDownloadURLBySubGameFunc("http://h", "dino"), "http://h/game/dino/12/AssetBundle/");
}

TEST_F(GameManagerTest, GameRecords) {
    LoadCatalogue();
    GameManager* gm = GameManager::Instance();
    EXPECT_EQ(gm->GetAppResInfo("dino")->showName, "Dino");
    // The two lookups treat an unknown name differently: GetAppResInfo throws, while
    // GetGameStateInfo returns null, both with no local record at all and with one that lacks the
    // game.
    EXPECT_THROW(gm->GetAppResInfo("paint"), GameManager::UnknownGameError);
    EXPECT_EQ(gm->GetGameStateInfo("dino"), nullptr) << "no local record assigned";
    gm->localGameStateInfo = std::make_shared<MainApp::LocalGameStateInfo>();
    auto entry = std::make_shared<MainApp::GameStateInfo>();
    entry->gameName = "dino";
    gm->localGameStateInfo->mLocalGameStateInfo["dino"] = entry;
    EXPECT_EQ(gm->GetGameStateInfo("dino"), entry);
    EXPECT_EQ(gm->GetGameStateInfo("paint"), nullptr);
}

TEST_F(GameManagerTest, ScriptsSeeAnUnknownGameAsALuaError) {
    LoadCatalogue();
    GameManager::Instance();
    LuaState L;
    // Apart from gm, the chunk assigns globals, so that the results can be read back once it has
    // ended. pcall catches the error raised for paint, so DoString itself still succeeds and ok is
    // false.
    ASSERT_TRUE(L.DoString(R"(
        local gm = GameManager.Instance
        known = gm:GetAppResInfo("dino").version
        ok, err = pcall(function() return gm:GetAppResInfo("paint") end)
        missing = gm:GetGameStateInfo("paint")
        url = GameManager.CalcAssetBundleDownloadURLBySubGame("http://h/", "dino")
    )"));
    EXPECT_EQ(L.GetGlobal("known").AsInteger(), 12);
    EXPECT_EQ(L.GetGlobal("ok").AsBool(), false);
    EXPECT_NE(L.GetGlobal("err").AsString().value_or("").find("no game 'paint'"), std::string::npos)
        << L.GetGlobal("err").AsString().value_or("");
    EXPECT_TRUE(L.GetGlobal("missing").empty()) << "nil";
    EXPECT_EQ(L.GetGlobal("url").AsString(), "http://h/game/dino/12/AssetBundle/");
}

// Starting games with a shipped sub-game pack.
class StartGameTest : public RuntimeTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the packs are built under the data path that rt()
        // supplies. The versions given here, 4 and 2, belong to the packs and are not taken from a
        // catalogue.
        RuntimeTest::SetUp();
        PackFixture dino("dino", 4);
        dino.File("Assets/Game/dino/Prefab/Egg.prefab", PackFixture::Prefab("Egg")).Bundle("dino/prefab_ab", {"Assets/Game/dino/**"});
        dino.Build(rt().dataPath() / "AssetBundle");
        PackFixture paint("paint", 2);
        paint.File("Assets/Game/paint/Prefab/Brush.prefab", PackFixture::Prefab("Brush")).Bundle("paint/prefab_ab", {"Assets/Game/paint/**"});
        paint.Build(rt().dataPath() / "AssetBundle");
    }
    // Steps until the callback came, at most 60 frames; the frames it took.
    int RunUntilStarted(int& raised) {
        // Counting from the value on entry lets one counter serve several starts. A callback
        // raised inside StartGame itself would already be included here and the wait would end in
        // -1, so the tests also require that it comes during a later Step.
        const int before = raised;
        for (int i = 1; i <= 60; ++i) {
            Step();
            if (raised > before) return i;
        }
        return -1;
    }
};

TEST_F(StartGameTest, StartsAGameAndRebuildsTheEnvironmentOnlyForAnother) {
    GameManager* gm = GameManager::Instance();
    int raised = 0;
    gm->onStartGameCallback.Add([&] { ++raised; });

    gm->StartGame("dino");
    EXPECT_EQ(ResourcesManager::GAME_FOLDER, "dino") << "the folder switches at once";
    ASSERT_GT(RunUntilStarted(raised), 0) << log().Dump();
    auto* sub = AssetBundleSubGameManager::Instance();
    EXPECT_TRUE(sub->IsReady());
    EXPECT_EQ(sub->GamePackName, "dino");
    EXPECT_EQ(sub->Version, 4u);
    EXPECT_TRUE(sub->LoadAsset("Assets/Game/dino/Prefab/Egg.prefab"));
    ASSERT_NE(LuaManager::Instance()->GetLuaEnv(), nullptr);
    EXPECT_EQ(LuaManager::CurrentGameFolder, "dino");
    // Kept as a number rather than a pointer, since the old environment may be gone when the two
    // are compared, and a new one could reuse its address.
    const std::uint64_t dinoEnv = LuaManager::Instance()->GetLuaEnv()->generation();

    // The same game again: the environment stays; the callback still comes.
    gm->StartGame("dino");
    ASSERT_GT(RunUntilStarted(raised), 0);
    EXPECT_EQ(LuaManager::Instance()->GetLuaEnv()->generation(), dinoEnv);
    EXPECT_EQ(raised, 2);

    // Another game: a new environment, after its pack is ready.
    gm->StartGame("paint");
    ASSERT_GT(RunUntilStarted(raised), 0);
    EXPECT_TRUE(sub->IsReady());
    EXPECT_EQ(sub->GamePackName, "paint");
    EXPECT_NE(LuaManager::Instance()->GetLuaEnv()->generation(), dinoEnv);
    EXPECT_EQ(LuaManager::CurrentGameFolder, "paint");
    EXPECT_EQ(raised, 3);
}

TEST_F(StartGameTest, AFailedPackStillEndsWithTheCallback) {
    GameManager* gm = GameManager::Instance();
    int raised = 0;
    gm->onStartGameCallback.Add([&] { ++raised; });
    // SetUp builds no pack under this name, so its manifest cannot be loaded. Whoever waits for
    // the callback must still be released, and the scripts still move to the new folder.
    gm->StartGame("missing");
    ASSERT_GT(RunUntilStarted(raised), 0);
    EXPECT_TRUE(AssetBundleSubGameManager::Instance()->IsFailed());
    EXPECT_TRUE(log().Contains(LogType::Warning, "[AssetBundleError] - LoadMainManifestFailed"));
    EXPECT_NE(LuaManager::Instance()->GetLuaEnv(), nullptr) << "the environment is rebuilt all the same";
    EXPECT_EQ(LuaManager::CurrentGameFolder, "missing");
}

}  // namespace
