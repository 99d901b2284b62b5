// The settings asset read from a real package's Resources folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/I18N.h"
#include "app/SettingReader.h"
#include "engine/assets/Font.h"
#include "engine/host/TestRuntime.h"
#include "engine/log/LogCapture.h"
#include "engine/lua/LuaState.h"
#include "support/LuaScripts.h"
#include "support/PackageFolder.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// The text says that the settings file cannot be found in the Resources folder. The tests look for
// it in the log, so it has to match the logged message character by character.
constexpr const char* kMissing = "Resources 资源目录中无法找到 配置文件 -> SettingAsset";

// A test first writes its files into package and then calls Start, which builds the runtime on
// that folder. Until then both pointers are empty, and resetting an empty pointer does nothing, so
// TearDown also works if Start was not reached.
class SettingReaderTest : public ::testing::Test {
protected:
    void Start() {
        rt = std::make_unique<TestRuntime>(package.root());
        log = std::make_unique<LogCapture>();
    }
    void TearDown() override {
        log.reset();
        rt.reset();
    }

    // Declared first and so destroyed last, after the runtime that was built on its folder.
    PackageFolder package;
    std::unique_ptr<TestRuntime> rt;
    std::unique_ptr<LogCapture> log;
};

TEST_F(SettingReaderTest, ReadsEveryFieldOfTheShippedAsset) {
    package.Write("Resources/SettingAsset.asset", R"({"type": "SettingAsset", "fields": {
        "Language": "Chinese", "isSingleGameApp": true, "isLoadFromAssetBundle": true,
        "GameName": "Paint", "MainAppName": "menu", "isUseProductionServerInDebug": true,
        "nativeInstallGame": ["a", "b"], "IsNeedHotFix": false, "IsRealtimeHotFix": true,
        "IsStaging": false, "IsEducationalApp": true, "IsUsingServer": true, "IsClearCache": true,
        "PromoteGames": [{"key": "Google_Paint", "value": "market://paint"}, {"key": "huawei_zoo", "value": "z"}],
        "IsLogEnabled": true, "CommandPostions": ["LeftTop", "Right", 7],
        "IsParentControlEnable": true, "showHealthNotice": true, "showVeskoGameCode": true,
        "code1": "c1", "code2": "c2", "code3": "c3", "code4": "c4", "code5": "c5", "code6": "c6",
        "BaseUrl": "https://cdn.example", "RootFolder": "games", "BuildTime": "20250307",
        "AdIds": ["x"]}})");
    Start();
    SettingAsset* s = SettingReader::ScriptableObject();
    ASSERT_NE(s, nullptr) << log->Dump();
    // The file mixes strings, lists, key/value pairs and a number among the area names, and none
    // of it may raise an error or a warning.
    EXPECT_EQ(log->ErrorCount() + log->Count(LogType::Warning), 0) << log->Dump();
    EXPECT_EQ(s->Language, SystemLanguage::Chinese);
    EXPECT_TRUE(s->isSingleGameApp);
    EXPECT_TRUE(s->isLoadFromAssetBundle);
    EXPECT_EQ(s->GameName, "Paint");
    EXPECT_EQ(s->MainAppName, "menu");
    EXPECT_TRUE(s->isUseProductionServerInDebug);
    EXPECT_EQ(s->nativeInstallGame, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(s->IsNeedHotFix);
    EXPECT_TRUE(s->IsRealtimeHotFix);
    EXPECT_FALSE(s->IsStaging);
    EXPECT_TRUE(s->IsEducationalApp);
    EXPECT_TRUE(s->IsUsingServer);
    EXPECT_TRUE(s->IsClearCache);
    EXPECT_EQ(s->PromoteGames, (std::vector<keyValuePair>{{"Google_Paint", "market://paint"}, {"huawei_zoo", "z"}}));
    EXPECT_TRUE(s->IsLogEnabled);
    using P = RuntimeDebug::CommandPosEnum;
    // Areas may be given by name or by number: the 7 in the file reads as Left, and the order is
    // kept.
    EXPECT_EQ(s->CommandPostions, (std::vector<P>{P::LeftTop, P::Right, P::Left}));
    EXPECT_TRUE(s->IsParentControlEnable);
    EXPECT_TRUE(s->showHealthNotice);
    EXPECT_TRUE(s->showVeskoGameCode);
    EXPECT_EQ(s->GetBaseUrl(), "https://cdn.example/games/20250307/");
    // The codes are not joined in numeric order: 6, 3, 2 make the first line and 1, 4, 5 the
    // second.
    EXPECT_EQ(s->GetCopyRightString(), "c6 c3 c2\nc1 c4 c5");
    EXPECT_EQ(s->AdIds, (std::vector<std::string>{"x"}));
    EXPECT_EQ(SettingReader::ScriptableObject(), s) << "loaded once, then kept";
}

TEST_F(SettingReaderTest, FieldsLeftOutKeepTheDefaultsOfANewAsset) {
    package.Write("Resources/SettingAsset.asset", R"({"type": "SettingAsset", "fields": {}})");
    Start();
    SettingAsset* s = SettingReader::ScriptableObject();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Language, SystemLanguage::English);
    EXPECT_EQ(s->GameName, "GameTemplate");
    EXPECT_EQ(s->MainAppName, "mintcraft");
    EXPECT_TRUE(s->IsNeedHotFix);
    EXPECT_TRUE(s->IsStaging);
    EXPECT_FALSE(s->IsLogEnabled);
    EXPECT_FALSE(s->IsUsingServer);
    EXPECT_TRUE(s->PromoteGames.empty());
    EXPECT_TRUE(s->CommandPostions.empty());
    EXPECT_EQ(s->GetBaseUrl(), "///") << "empty address parts keep their separators";
    // Same layout as with c1 to c6 above: code6, code3 and code2, a line break, then code1, code4
    // and code5. code3 and code4 are taken from the asset here, so the two checks below look at
    // how they begin.
    EXPECT_EQ(s->GetCopyRightString(),
              "文网游备字〔999〕Ｍ-CSG 999号 " + s->code3 + " ISBN 999-9-999-9999-9\n新广出审【0000】9999号 " + s->code4 +
                  " 川网文〔999〕999-999号");
    EXPECT_TRUE(s->code3.starts_with("游戏著作权人:"));
    EXPECT_TRUE(s->code4.starts_with("出版服务单位:"));
}

TEST_F(SettingReaderTest, ASubGameAssetWinsOverTheMainOne) {
    package.Write("Resources/SettingAsset.asset", R"({"type": "SettingAsset", "fields": {"GameName": "main"}})");
    package.Write("Resources/SubGameSettingAsset.asset",
                  R"({"type": "SettingAsset", "fields": {"GameName": "sub"}})");
    Start();
    ASSERT_NE(SettingReader::ScriptableObject(), nullptr);
    // Both files exist, so the name shows which one was read: "sub" comes from
    // SubGameSettingAsset.
    EXPECT_EQ(SettingReader::ScriptableObject()->GameName, "sub");
}

TEST_F(SettingReaderTest, WritesStayInMemoryForTheRunAndANewRunReadsTheFileAgain) {
    package.Write("Resources/SettingAsset.asset", R"({"type": "SettingAsset", "fields": {"IsNeedHotFix": false}})");
    Start();
    // Writes to the one loaded object, so the next call sees the change; the file in the package
    // keeps false.
    SettingReader::ScriptableObject()->IsNeedHotFix = true;
    EXPECT_TRUE(SettingReader::ScriptableObject()->IsNeedHotFix);
    // The capture is dropped before the restart and made anew after it, so it does not span two
    // runs.
    log.reset();
    rt->Restart();
    log = std::make_unique<LogCapture>();
    ASSERT_NE(SettingReader::ScriptableObject(), nullptr);
    EXPECT_FALSE(SettingReader::ScriptableObject()->IsNeedHotFix);
}

TEST_F(SettingReaderTest, WithoutAnAssetEveryAccessLogsAndAnswersNone) {
    // An asset of another type under the name is no settings asset either.
    package.Write("Resources/SubGameSettingAsset.txt", "not settings");
    Start();
    EXPECT_EQ(SettingReader::ScriptableObject(), nullptr);
    // The second call reports the failure again, which makes two messages; a found asset, by
    // contrast, is loaded once and kept.
    EXPECT_EQ(SettingReader::ScriptableObject(), nullptr);
    EXPECT_EQ(log->CountContaining(kMissing), 2) << log->Dump();
    EXPECT_TRUE(log->Contains(LogType::Error, kMissing));
}

TEST_F(SettingReaderTest, AMalformedAssetIsLoggedAndReadsAsNone) {
    package.Write("Resources/SettingAsset.asset", R"({"type": "SettingAsset", "fields": {"IsLogEnabled": )");
    Start();
    EXPECT_EQ(SettingReader::ScriptableObject(), nullptr);
    // Two errors are expected: one naming the file that does not parse, and the usual message for
    // a missing asset.
    EXPECT_TRUE(log->Contains(LogType::Error, "SettingAsset.asset")) << log->Dump();
    EXPECT_TRUE(log->Contains(LogType::Error, kMissing));
}

TEST_F(SettingReaderTest, ScriptsMakeReaders) {
    Start();
    // Created after the runtime and, as a local, destroyed before TearDown takes the runtime down.
    auto lua = std::make_unique<LuaState>();
    luatest::Script(*lua, R"lua(
        local r = SettingReader()
        assert(r ~= nil and r ~= SettingReader(), 'each call makes a reader')
    )lua");
}

// The demo package beside the executable carries the settings, the words
// table and both fonts, copied in by the build.
TEST(DemoPackageSettings, ShipsSettingsWordsAndCjkFonts) {
    const fs::path demo = fs::path(VELOR_EXECUTABLE).parent_path() / "demo";
    // Checked first so that a missing demo folder is reported with its path and not as a failed
    // settings read.
    ASSERT_TRUE(fs::exists(demo / "app.json")) << demo;
    TestRuntime rt(demo);
    LogCapture log;
    // The desktop has no channel language: the system language decides.
    Application::environment().set_systemLanguage(SystemLanguage::English);
    SettingAsset* s = SettingReader::ScriptableObject();
    ASSERT_NE(s, nullptr) << log.Dump();
    EXPECT_FALSE(s->CommandPostions.empty());
    EXPECT_EQ(I18N::Get("LOADING"), "Loading");
    // Both weights are checked with one Chinese and one Latin character, since a font that lacks
    // either would leave texts in that script without glyphs.
    for (bool bold : {true, false}) {
        Font* font = I18N::Font(bold);
        ASSERT_NE(font, nullptr) << "bold " << bold;
        EXPECT_TRUE(font->HasCharacter(U'你')) << "a CJK font";
        EXPECT_TRUE(font->HasCharacter(U'A'));
    }
    // Covers the time since the capture was made, so an error from the settings, the words or the
    // fonts fails here; warnings do not.
    EXPECT_EQ(log.ErrorCount(), 0) << log.Dump();
}

}  // namespace
