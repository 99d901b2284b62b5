// The catalogue and the local game record as the main application's
// scripts use them: real Lua reading the records, changing states, starting
// the picture routines against a loopback picture server and saving.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/CoroutineRunner.h"
#include "engine/core/GameObject.h"
#include "engine/image/ImageCodec.h"
#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "resources/GamePath.h"
#include "resources/LocalGameStateInfo.h"
#include "resources/SummaryModel.h"
#include "support/LuaScripts.h"
#include "support/NetTest.h"
#include "support/ScriptedNetTest.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

class CatalogueBindings : public ScriptedNetTest {
protected:
    void SetUp() override {
        ScriptedNetTest::SetUp();
        // An empty sink replaces whatever was set, so the hotfixInfo in the first test's JSON
        // starts nothing through it. The sink is static, so it is set again before each test.
        MainApp::SummaryModel::hotfixSink = [](const MainApp::HotfixInfo*) {};
    }
};

// Makes an image of one flat value at four bytes a pixel, so 64 by 64 takes 16384 bytes before
// encoding. The result is a string because it is used as the content of a served file.
std::string Png(int width, int height) {
    ImageBuffer image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 120);
    const std::vector<std::uint8_t> png = EncodePng(image);
    return {png.begin(), png.end()};
}

TEST_F(CatalogueBindings, ScriptsReadTheCatalogueAndItsNestedRecords) {
    // In these initializer lists a list made only of pairs that begin with a string becomes an
    // object, and anything else an array. The additional braces around the banner and adPic
    // entries therefore make arrays with one object each, which the script reads as element 1.
    lua->SetGlobal("text", nlohmann::json{
                               {"appver", "2.1"},
                               {"disableInReview", "rate,share"},
                               {"banner", {{{"app", "dino"}, {"filename", "b.png"}, {"version", 3}}}},
                               {"mainapp", {{"version", 12}, {"minVersion", "1.0"}}},
                               {"gameconfig",
                                {{"dino",
                                  {{"version", 9},
                                   {"showName", "Dino"},
                                   {"icon", {{"filename", "d.png"}, {"version", 2}}},
                                   {"adPic", {{{"filename", "a.png"}, {"subtype", "top"}}}}}}}},
                               {"hotfixInfo", {{"url", "https://cdn/p/v1/f.zip"}, {"luaCmd", "x()"}}},
                               {"extendResInfo", {{"url", "https://x/"}, {"updateType", 1}}}}
                               .dump());
    // The state is captured before the first HandleJson, to show what scripts see with no
    // catalogue read. The broken text comes last, after the script has changed the icon version,
    // so the final check also covers what a failed read leaves behind.
    Script(R"lua(
        local S = MainApp.SummaryModel
        before = tostring(S.Instance) .. " " .. tostring(S.isLoadFinish)
        ok = S.HandleJson(text)
        local m = S.Instance
        local dino = m.gameconfig.dino
        got = table.concat({m.appver, m.mainapp.version, m.mainapp.minVersion, dino.version, dino.showName,
                            dino.icon.filename, dino.icon.version, dino.adPic[1].subtype, dino.adPic[1].type,
                            m.banner[1].app, m.banner[1].version, m.hotfixInfo.url, m.hotfixInfo.luaCmd,
                            tostring(m.extendResInfo.updateType == MainApp.ExtendResInfo.UpdateType.Delete)}, " ")
        review = tostring(m:DisabledThisInReview("share")) .. " " .. tostring(m:DisabledThisInReview("mail"))
        -- Records are shared: a script's change is the catalogue's.
        dino.icon.version = 5
        bad = tostring(S.HandleJson("{oops"))
    )lua");
    EXPECT_EQ(Global("before"), "nil false");
    // The word "image" is not in the JSON: it is the type an adPic has when none is given. The
    // closing "true" comes from updateType 1 being equal to UpdateType.Delete.
    EXPECT_EQ(Global("got"), "2.1 12 1.0 9 Dino d.png 2 top image dino 3 https://cdn/p/v1/f.zip x() true");
    // The field holds a comma-separated list, "rate,share", so "share" is found and "mail" is not.
    EXPECT_EQ(Global("review"), "true false");
    EXPECT_EQ(Global("bad"), "false");
    // The 5 was written by the script over the 2 that was read. Finding it here shows that the
    // record is shared with C++ and that the refused "{oops" did not replace the catalogue.
    EXPECT_EQ(MainApp::SummaryModel::Instance->gameconfig.at("dino")->icon->version, 5);
}

TEST_F(CatalogueBindings, ScriptsKeepTheLocalRecordAndFetchPictures) {
    // The folders follow the catalogue entries: kind, then the subtype for ad pictures, then app,
    // version and file name. The three widths differ, so the sizes checked later tell which
    // picture ended up where.
    server.WriteFile("img/icon/dino/2/d.png", Png(64, 64));
    server.WriteFile("img/adc/top/dino/1/a.png", Png(80, 64));
    server.WriteFile("img/banner/dino/3/b.png", Png(90, 64));
    // The handlers are added before the state changes and before the routines start, so no event
    // can be missed. The games table is read, extended and assigned back to the record as a whole.
    // The script gives g only its two names; the picture details have to come from the catalogue.
    Script(R"lua(
        local S = MainApp.SummaryModel
        S.HandleJson('{"banner": [{"app": "dino", "filename": "b.png", "version": 3, "url_prefix": "' .. origin .. '/img"}],' ..
                     '"gameconfig": {"dino": {"url_prefix": "' .. origin .. '/img", "icon": {"filename": "d.png", "version": 2},' ..
                     '"adPic": [{"filename": "a.png", "version": 1, "subtype": "top"}]}}}')
        local L = MainApp.LocalGameStateInfo
        local li = L.Instance
        assert(li == L.Load())
        local g = MainApp.GameStateInfo()
        g.gameName = "dino"
        g.showName = "Dino"
        local games = li.mLocalGameStateInfo
        games.dino = g
        li.mLocalGameStateInfo = games
        heard = {}
        g.OnGameStateChangeCallback:Add(function(name) heard[#heard + 1] = "state " .. name end)
        g.OnIconDownloadCallback:Add(function(icon) heard[#heard + 1] = "icon " .. icon.filename end)
        g.OnAdPicDownloadCallback:Add(function(pic, i) heard[#heard + 1] = "pic " .. pic.filename .. " " .. i end)
        li.OnBannerDownloadCallback:Add(function(b) heard[#heard + 1] = "banner " .. b.app end)
        g:SetGameState(MainApp.GameState.CanUpdate)
        state = tostring(g:GetGameState() == MainApp.GameState.CanUpdate) .. " " .. g.gameState
        folder = MainApp.GamePath.GetIconFolder("dino")
        runner:StartCoroutine(g:DownloadIcon())
        runner:StartCoroutine(g:DownloadAdPic())
        runner:StartCoroutine(li:DownloadBanner())
    )lua");
    // The field gameState holds the plain number, 1 for CanUpdate, while GetGameState compares
    // equal to the enum value.
    EXPECT_EQ(Global("state"), "true 1");
    EXPECT_EQ(Global("folder"), MainApp::GamePath::GetIconFolder("dino"));
    // Four events are due: one state change and one for each of the three pictures. The count
    // travels as text, so it is compared with "4".
    ASSERT_TRUE(nettest::StepUntil(rt(), [&] {
        lua->DoString("n = tostring(#heard)", "test");
        return lua->GetGlobal("n").AsString().value_or("") == "4";
    }));
    // The additional frames give a surplus event time to arrive, which would then show in the
    // joined list.
    Step(5);
    // The downloads may finish in any order, so the events are sorted before they are joined. Ad
    // pictures are found by an index counted from 0, which gives one texture, or by subtype, which
    // gives a list, or nil for a subtype with no picture.
    Script(R"lua(
        table.sort(heard)
        events = table.concat(heard, ", ")
        local li = MainApp.LocalGameStateInfo.Instance
        local g = li:GetGameStateInfo("dino")
        sizes = g:GetIcon().width .. " " .. li:GetAdPicTexture("dino", 0).width .. " " ..
                #li:GetAdPicTexture("dino", "top") .. " " .. tostring(li:GetAdPicTexture("dino", "side")) .. " " ..
                li:GetBannerTexture("dino").width .. " " .. li:GetBannerInfo("dino").version
        list = table.concat(li:GetGameList(), ",")
        li.MainResourcesManifest = "m"
        li:Save()
    )lua");
    EXPECT_EQ(Global("events"), "banner dino, icon d.png, pic a.png 0, state dino");
    EXPECT_EQ(Global("sizes"), "64 80 1 nil 90 3");
    EXPECT_EQ(Global("list"), "dino");
    std::ifstream in(MainApp::LocalGameStateInfo::FilePath());
    // The saved file is parsed directly rather than loaded through the record, so these checks
    // hold for the stored key names as well. The icon's file name is there although the script
    // never set it on g.
    const auto saved = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
    EXPECT_EQ(saved["MainResourcesManifest"], "m");
    EXPECT_EQ(saved["mLocalGameStateInfo"]["dino"]["showName"], "Dino");
    EXPECT_EQ(saved["mLocalGameStateInfo"]["dino"]["iconInfo"]["filename"], "d.png");
}

}  // namespace
