// The local game record: its file (round trip, damaged and half-written
// files), the picture getters with their size rule and texture cache, the
// picture downloads from a loopback picture server, and the refusal of
// server names that would leave the cache folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/CoroutineRunner.h"
#include "engine/app/Application.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/image/ImageCodec.h"
#include "resources/GamePath.h"
#include "resources/LocalGameStateInfo.h"
#include "resources/SummaryModel.h"
#include "support/NetTest.h"
#include "support/Files.h"

using namespace engine;
using namespace MainApp;
namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

using testfiles::ReadAll;
using testfiles::WriteAll;
// Fills a picture with one byte value in all four channels and returns the PNG bytes as a string,
// the form WriteAll, WriteFile and ReadAll work with. Equal arguments must give equal bytes,
// because the icon download test compares the saved file with a second Png(64, 64).
std::string Png(int width, int height, std::uint8_t shade = 90) {
    ImageBuffer image;
    image.width = width;
    image.height = height;
    // Four bytes per pixel, so 64 by 64 needs 16384. The casts come before the multiplication, so
    // the product is worked out in size_t rather than int.
    image.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, shade);
    const std::vector<std::uint8_t> png = EncodePng(image);
    return {png.begin(), png.end()};
}

// Shared set-up for tests that work on the process-wide record and on SummaryModel::Instance. The
// helpers change those shared objects directly, so a test sees its own edits without saving or
// reloading.
class LocalStateTest : public NetTest {
protected:
    fs::path Cache() const { return fs::path(Application::temporaryCachePath()); }
    fs::path StateFile() const { return fs::path(LocalGameStateInfo::FilePath()); }

    // Puts a blank entry straight into the record's map, replacing one of the same name, and
    // writes no file. The returned pointer and the map share one object, so fields set through it
    // are what the getters and Save() work with.
    std::shared_ptr<GameStateInfo> AddGame(const std::string& name) {
        auto entry = std::make_shared<GameStateInfo>();
        entry->gameName = name;
        LocalGameStateInfo::Instance()->mLocalGameStateInfo[name] = entry;
        return entry;
    }
    // A catalogue whose pictures are on the loopback server.
    std::shared_ptr<SummaryModel> InstallCatalogue() {
        auto m = std::make_shared<SummaryModel>();
        auto dino = std::make_shared<AppResInfo>();
        // This is just the front of the address. With version 2 the icon is requested as
        // /img/icon/dino/2/dino.png: kind, game, version and file name follow the prefix.
        dino->url_prefix = server.origin() + "/img";
        dino->icon->filename = "dino.png";
        dino->icon->version = 2;
        m->gameconfig["dino"] = dino;
        // The installed model and the returned pointer are the same object, so a test can change
        // the catalogue later by editing what it got back.
        SummaryModel::Instance = m;
        return m;
    }
    // Serves for both sides of a comparison: entries of the catalogue and entries of the local
    // list. The type matters to downloads, which fetch "image" positions and pass over "video"
    // ones.
    std::shared_ptr<AdPicInfo> Pic(const std::string& file, std::int64_t version, const std::string& subtype,
                                   const std::string& type = "image") {
        auto p = std::make_shared<AdPicInfo>();
        p->filename = file;
        p->version = version;
        p->subtype = subtype;
        p->type = type;
        return p;
    }
    // Drives a routine to its end and returns false if that does not happen within the limit given
    // to StepUntil. A download that fails still ends normally and reports through the log, so true
    // means finished, not succeeded.
    bool Run(Routine routine) {
        if (!host) host = GameObject::Create("Runner")->AddComponent<CoroutineRunner>();
        bool ended = false;
        // The lambda captures nothing on purpose. A coroutine keeps its parameters in its own
        // frame, while captures live in the lambda object, which is gone after this statement
        // although the routine is still running. The flag goes in by reference so the wait below
        // sees it change.
        host->StartCoroutine([](Routine inner, bool& ended) -> Routine {
            co_yield std::move(inner);
            ended = true;
        }(std::move(routine), ended));
        return StepUntil([&] { return ended; }, 20);
    }

    // Made on first use and kept for the rest of the test. Nothing in this class resets it after
    // Restart(), and the tests that restart do not use it.
    Behaviour* host = nullptr;
};

// ---------------------------------------------------------------- the file

TEST_F(LocalStateTest, TheRecordSurvivesARestartWithEveryField) {
    auto local = LocalGameStateInfo::Instance();
    EXPECT_EQ(LocalGameStateInfo::Load(), local) << "one record per process";
    EXPECT_TRUE(local->mLocalGameStateInfo.empty());
    EXPECT_EQ(local->mLocalMainAppStateInfo, nullptr);

    auto dino = AddGame("dino");
    dino->gameState = static_cast<int>(GameState::CanUpdate);
    dino->isNewGame = true;
    dino->showName = "恐龙 Dino";
    // Too big for 32 bits, whose unsigned maximum is 4294967295, so a narrowing on the way to the
    // file or back would change the value.
    dino->version = 5000000001LL;
    dino->iconInfo->filename = "d.png";
    dino->iconInfo->version = 3;
    // Two entries with the same subtype but different types. The check on adPic[1] after the
    // restart then covers list order as well as the type field.
    dino->adPic = {Pic("a.png", 4, "top"), Pic("v.mp4", 1, "top", "video")};
    AddGame("paint");
    auto banner = std::make_shared<BannerInfo>();
    banner->app = "dino";
    banner->url_prefix = "https://img";
    banner->filename = "b.png";
    banner->version = 7;
    local->mLocalBannerInfoDic["dino"] = banner;
    local->MainResourcesManifest = "main";
    local->SugGameResourcesManifest = {{"dino", "m1"}};
    local->ResAssetBundleInfo = {{"x", "y"}};
    local->Save();
    EXPECT_TRUE(log().Contains(LogType::Log, "LocalGameStateInfo Save use "));

    // Compact UTF-8 without a byte-order mark, members in order, a null record as null.
    const std::string text = ReadAll(StateFile());
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // 0xEF is the first byte of the UTF-8 byte-order mark. The cast is needed because char may be
    // signed, and 0xEF would then read as -17 and differ from 239 even with a mark present.
    EXPECT_NE(static_cast<unsigned char>(text[0]), 0xEF);
    // ordered_json keeps members as they stand in the text. The plain json type sorts its keys,
    // which would put MainResourcesManifest first and make the order check below meaningless.
    const auto j = ordered_json::parse(text);
    std::vector<std::string> members;
    for (const auto& [k, v] : j.items()) members.push_back(k);
    EXPECT_EQ(members, (std::vector<std::string>{"mLocalGameStateInfo", "mLocalBannerInfoDic", "mLocalMainAppStateInfo",
                                                 "MainResourcesManifest", "SugGameResourcesManifest",
                                                 "ResAssetBundleInfo"}));
    EXPECT_TRUE(j["mLocalMainAppStateInfo"].is_null());
    EXPECT_EQ(j["mLocalGameStateInfo"]["dino"]["gameState"], 1);

    Restart();
    auto again = LocalGameStateInfo::Instance();
    // If the old record were still in use, the checks below would read memory instead of the file,
    // so the test stops here.
    ASSERT_NE(again, local);
    EXPECT_EQ(again->GetGameList(), (std::vector<std::string>{"dino", "paint"}));
    auto d = again->GetGameStateInfo("dino");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetGameState(), GameState::CanUpdate);
    EXPECT_TRUE(d->isNewGame);
    EXPECT_EQ(d->showName, "恐龙 Dino");
    EXPECT_EQ(d->version, 5000000001LL);
    EXPECT_EQ(d->iconInfo->filename, "d.png");
    ASSERT_EQ(d->adPic.size(), 2u);
    EXPECT_EQ(d->adPic[1]->type, "video");
    EXPECT_EQ(again->GetBannerInfo("dino")->version, 7);
    EXPECT_EQ(again->GetBannerInfo("paint"), nullptr);
    EXPECT_EQ(again->GetGameStateInfo("chess"), nullptr);
    EXPECT_EQ(again->SugGameResourcesManifest.at("dino"), "m1");
    EXPECT_EQ(again->mLocalMainAppStateInfo, nullptr);
    // Comparing the whole text also covers what is not checked field by field above, such as the
    // ad picture versions and ResAssetBundleInfo.
    EXPECT_EQ(ordered_json(*again).dump(), text) << "what is read is written back unchanged";
}

TEST_F(LocalStateTest, AFailedSaveLeavesTheOldFileAndAMissingOrDamagedFileStartsEmpty) {
    auto local = LocalGameStateInfo::Instance();
    AddGame("dino")->version = 4;
    local->Save();
    const std::string saved = ReadAll(StateFile());

    // The temporary file cannot be made: the save throws, the old file stays whole.
    AddGame("paint");
    // Save() writes to the state file's name plus ".tmp" first. A folder already standing under
    // that name cannot be opened as a file, which makes the save fail before the real file is
    // touched.
    fs::create_directories(StateFile().string() + ".tmp");
    EXPECT_THROW(local->Save(), std::runtime_error);
    EXPECT_EQ(ReadAll(StateFile()), saved);
    fs::remove_all(StateFile().string() + ".tmp");
    Restart();
    // "paint" was added in memory after the good save, so a list with just "dino" shows that the
    // old file was read again.
    EXPECT_EQ(LocalGameStateInfo::Instance()->GetGameList(), std::vector<std::string>{"dino"});
    EXPECT_EQ(LocalGameStateInfo::Instance()->GetGameStateInfo("dino")->version, 4);

    // An absent content differs from an empty string: the first leaves no file at all, the second
    // a file of zero bytes. Both count as a quiet fresh start, while unreadable content must give
    // one warning.
    struct Case {
        const char* label;
        std::optional<std::string> content;  // none: no file
        bool warned;
    };
    // Half of a good save breaks off inside the JSON, so parsing fails. The last two cases parse
    // well and fail later: one is an array, the other has text where the version number belongs.
    // In the last case the whole record must start empty, not keep a half-read "dino".
    for (const Case& c : {Case{"missing", std::nullopt, false}, Case{"empty", std::string(), false},
                          Case{"cut short", saved.substr(0, saved.size() / 2), true},
                          Case{"not an object", std::string("[1]"), true},
                          Case{"wrong types", std::string(R"({"mLocalGameStateInfo": {"dino": {"version": "x"}}})"), true}}) {
        SCOPED_TRACE(c.label);
        fs::remove(StateFile());
        if (c.content) WriteAll(StateFile(), *c.content);
        Restart();
        auto fresh = LocalGameStateInfo::Instance();
        EXPECT_TRUE(fresh->mLocalGameStateInfo.empty());
        // The expected count is 1 in each damaged round, not a running total, so it relies on
        // Restart() beginning with an empty log.
        EXPECT_EQ(log().Count(LogType::Warning), c.warned ? 1 : 0);
        EXPECT_EQ(log().ErrorCount(), 0);
    }
}

TEST_F(LocalStateTest, SetGameStateRaisesTheEventEvenWithoutAChange) {
    auto dino = AddGame("dino");
    std::vector<std::string> heard;
    dino->OnGameStateChangeCallback.Add([&](std::string name) { heard.push_back(name); });
    dino->SetGameState(GameState::Latest);
    dino->SetGameState(GameState::Latest);
    // Two equal calls give two entries, so a listener has to cope with being told the same state
    // again. The name it receives is the entry's gameName.
    EXPECT_EQ(heard, (std::vector<std::string>{"dino", "dino"}));
    EXPECT_EQ(dino->gameState, 2);
    EXPECT_EQ(dino->GetGameState(), GameState::Latest);
}

// ---------------------------------------------------------------- pictures

TEST_F(LocalStateTest, PicturesBelow64PixelsAreDeletedAndGoodOnesAreDecodedOnce) {
    auto local = LocalGameStateInfo::Instance();
    auto dino = AddGame("dino");
    auto banner = std::make_shared<BannerInfo>();
    banner->app = "dino";
    local->mLocalBannerInfoDic["dino"] = banner;

    struct Case {
        const char* label;
        std::string bytes;
        bool kept;
    };
    // The limit of 64 is inclusive and applies to both sides separately: 64 x 64 stays, while one
    // side of 63 is enough to lose the file. 200 x 80 shows that the picture need not be square.
    const std::vector<Case> cases = {{"64 x 64", Png(64, 64), true},       {"63 wide", Png(63, 64), false},
                                     {"63 high", Png(64, 63), false},      {"200 x 80", Png(200, 80), true},
                                     {"not a picture", "garbage", false},  {"empty file", "", false}};
    // The three getters share the rule: icon, banner, ad picture by position.
    const std::vector<std::string> kinds = {"icon", "banner", "adpic"};
    // Three kinds times six cases make 18 rounds on the same game and, within a kind, the same
    // file name. Each round therefore has to end with the file gone and the getter back at null.
    for (const std::string& kind : kinds)
        for (const Case& c : cases) {
            SCOPED_TRACE(kind + ": " + c.label);
            fs::path file;
            // Hides which getter is under test, so the checks below are written once. The lambdas
            // capture by reference and are called within the same round.
            std::function<Texture2D*()> get;
            if (kind == "icon") {
                dino->iconInfo->filename = "i.png";
                file = GamePath::GetIconFolder("dino") + "i.png";
                get = [&] { return dino->GetIcon(); };
            } else if (kind == "banner") {
                banner->filename = "b.png";
                file = GamePath::GetBannerFolder("dino") + "b.png";
                get = [&] { return local->GetBannerTexture("dino"); };
            } else {
                dino->adPic = {Pic("a.png", 1, "top")};
                file = GamePath::GetAdPicFolder("dino") + "a.png";
                get = [&] { return local->GetAdPicTexture("dino", 0); };
            }
            // From the second case of a kind on, this also shows that a texture cached in an
            // earlier round is not handed out for the same path.
            EXPECT_EQ(get(), nullptr) << "no file yet";
            WriteAll(file, c.bytes);
            Texture2D* t = get();
            if (c.kept) {
                ASSERT_NE(t, nullptr);
                EXPECT_TRUE(fs::exists(file));
                // Comparing pointers is the point: decoding the file a second time would give
                // another texture object, even with equal pixels.
                EXPECT_EQ(get(), t) << "the same file gives the same texture";
            } else {
                EXPECT_EQ(t, nullptr);
                EXPECT_FALSE(fs::exists(file)) << "a damaged download is deleted";
            }
            // For a rejected picture the getter has already deleted the file. fs::remove then just
            // returns false, so both outcomes can share this line.
            fs::remove(file);
            EXPECT_EQ(get(), nullptr);
        }

    // A file replaced by another picture gives a new texture of the new size.
    dino->iconInfo->filename = "i.png";
    const fs::path icon = GamePath::GetIconFolder("dino") + "i.png";
    WriteAll(icon, Png(64, 64));
    Texture2D* first = dino->GetIcon();
    ASSERT_NE(first, nullptr);
    // Same path, other content. A cache that went by the path alone would still answer with the 64
    // pixel wide texture, and the width check below would fail.
    WriteAll(icon, Png(100, 70, 200));
    Texture2D* second = dino->GetIcon();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->width(), 100);
    EXPECT_TRUE(log().Contains(LogType::Log, icon.string())) << "the icon getter logs its path";
    EXPECT_EQ(local->GetBannerTexture("paint"), nullptr) << "no banner record";
}

TEST_F(LocalStateTest, AdPicturesAreLookedUpBySubtypeInListOrder) {
    auto local = LocalGameStateInfo::Instance();
    auto dino = AddGame("dino");
    // Four "top" entries with a "side" one between them. Of the four, t2 is too small and t3 has
    // no file, so the lookup skips both and returns t1 and t4 in list order. The widths 70 and 90
    // tell which file each texture came from.
    dino->adPic = {Pic("t1.png", 1, "top"), Pic("s1.png", 1, "side"), Pic("t2.png", 1, "top"),
                   Pic("t3.png", 1, "top"), Pic("t4.png", 1, "top")};
    const std::string folder = GamePath::GetAdPicFolder("dino");
    WriteAll(folder + "t1.png", Png(70, 64));
    WriteAll(folder + "t2.png", Png(10, 10));  // damaged
    WriteAll(folder + "t4.png", Png(90, 64));  // t3 missing
    WriteAll(folder + "s1.png", Png(80, 64));

    // A string argument selects by subtype and an int by position. The subtype form has three
    // outcomes: a list, no value when the game has no such subtype, and an empty list when the
    // game itself is unknown.
    auto top = local->GetAdPicTexture("dino", std::string("top"));
    ASSERT_TRUE(top.has_value());
    ASSERT_EQ(top->size(), 2u);
    EXPECT_EQ((*top)[0]->width(), 70);
    EXPECT_EQ((*top)[1]->width(), 90);
    EXPECT_FALSE(fs::exists(folder + "t2.png"));
    EXPECT_EQ(local->GetAdPicTexture("dino", std::string("side"))->size(), 1u);
    EXPECT_FALSE(local->GetAdPicTexture("dino", std::string("bottom")).has_value()) << "unknown subtype: null";
    auto unknown = local->GetAdPicTexture("chess", std::string("top"));
    ASSERT_TRUE(unknown.has_value());
    EXPECT_TRUE(unknown->empty()) << "unknown game: an empty list";
    // The list has five entries, so 4 is the last valid position. Positions past the end, negative
    // ones and unknown games give null instead of throwing.
    EXPECT_EQ(local->GetAdPicTexture("dino", 5), nullptr);
    EXPECT_EQ(local->GetAdPicTexture("dino", -1), nullptr);
    EXPECT_EQ(local->GetAdPicTexture("chess", 0), nullptr);
}

// ---------------------------------------------------------------- downloads

TEST_F(LocalStateTest, DownloadIconFetchesWhenMissingOlderOrRenamed) {
    auto dino = AddGame("dino");
    auto catalogue = InstallCatalogue();
    // A reference into the installed catalogue: changing it later in the test is how the server
    // side "publishes" a new name or version.
    auto& icon = *catalogue->gameconfig["dino"]->icon;
    server.WriteFile("img/icon/dino/2/dino.png", Png(64, 64));
    std::vector<std::string> heard;
    dino->OnIconDownloadCallback.Add([&](std::shared_ptr<IconInfo> i) {
        heard.push_back(i->filename + "@" + std::to_string(i->version));
    });
    const std::string folder = GamePath::GetIconFolder("dino");

    ASSERT_TRUE(Run(dino->DownloadIcon()));
    EXPECT_EQ(server.requests("/img/icon/dino/2/dino.png"), 1);
    EXPECT_EQ(ReadAll(folder + "dino.png"), Png(64, 64));
    EXPECT_EQ(heard, std::vector<std::string>{"dino.png@2"});
    EXPECT_TRUE(log().Contains(LogType::Log, "save icon :dino"));
    EXPECT_EQ(ordered_json::parse(ReadAll(StateFile()))["mLocalGameStateInfo"]["dino"]["iconInfo"]["version"], 2);
    EXPECT_NE(dino->GetIcon(), nullptr);

    // Up to date: nothing fetched, still saved.
    fs::remove(StateFile());
    ASSERT_TRUE(Run(dino->DownloadIcon()));
    EXPECT_EQ(server.requests("/img/icon/dino/2/dino.png"), 1);
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_TRUE(fs::exists(StateFile()));

    // Renamed at the same version: the new name is fetched.
    icon.filename = "dino2.png";
    server.WriteFile("img/icon/dino/2/dino2.png", Png(65, 64));
    ASSERT_TRUE(Run(dino->DownloadIcon()));
    EXPECT_EQ(server.requests("/img/icon/dino/2/dino2.png"), 1);
    EXPECT_EQ(dino->iconInfo->filename, "dino2.png");
    // The pictures served are 64, 65 and 66 pixels wide in turn, so the width shows which download
    // is now on disk.
    EXPECT_EQ(dino->GetIcon()->width(), 65);

    // A newer version under the same name: fetched again.
    icon.version = 3;
    server.WriteFile("img/icon/dino/3/dino2.png", Png(66, 64));
    ASSERT_TRUE(Run(dino->DownloadIcon()));
    EXPECT_EQ(dino->iconInfo->version, 3);
    EXPECT_EQ(dino->GetIcon()->width(), 66);
    EXPECT_EQ(heard.size(), 3u);

    // The picture server fails: an error line, the record is not saved.
    icon.version = 4;
    const std::string before = ReadAll(StateFile());
    ASSERT_TRUE(Run(dino->DownloadIcon()));
    EXPECT_TRUE(log().Contains(LogType::Error, "download error icon :dino error: download Error url:" +
                                                   server.origin() + "/img/icon/dino/4/dino2.png"));
    EXPECT_EQ(dino->iconInfo->version, 3);
    EXPECT_EQ(ReadAll(StateFile()), before);
}

TEST_F(LocalStateTest, DownloadsWithoutACatalogueRecordEndAtOnce) {
    auto chess = AddGame("chess");
    struct Case {
        const char* label;
        bool catalogue;
    };
    for (const Case& c : {Case{"no catalogue", false}, Case{"game not in the catalogue", true}}) {
        SCOPED_TRACE(c.label);
        // The catalogue holds "dino" alone, so "chess" is missing from it in the second case. With
        // null there is no catalogue to look in.
        SummaryModel::Instance = c.catalogue ? InstallCatalogue() : nullptr;
        log().Clear();
        ASSERT_TRUE(Run(chess->DownloadIcon()));
        ASSERT_TRUE(Run(chess->DownloadAdPic()));
        // One error line from the icon download and one from the ad picture download. The log is
        // cleared after the catalogue is set up, so nothing else is counted.
        EXPECT_EQ(log().ErrorCount(), 2);
        EXPECT_TRUE(log().Contains(LogType::Error, "chess"));
        EXPECT_FALSE(fs::exists(StateFile())) << "nothing saved";
    }
}

TEST_F(LocalStateTest, DownloadAdPicFetchesPicturesByPositionAndSkipsVideos) {
    auto dino = AddGame("dino");
    auto catalogue = InstallCatalogue();
    auto& pics = catalogue->gameconfig["dino"]->adPic;
    pics = {Pic("a.png", 2, "top"), Pic("clip.mp4", 1, "top", "video"), Pic("b.png", 1, "side")};
    server.WriteFile("img/adc/top/dino/2/a.png", Png(64, 64));
    server.WriteFile("img/adc/side/dino/1/b.png", Png(64, 64));
    std::vector<std::string> heard;
    // The position passed to the handler is the index in the catalogue's list. The video at 1
    // raises no event but still takes up its place, which gives 0 and 2.
    dino->OnAdPicDownloadCallback.Add([&](std::shared_ptr<AdPicInfo> p, int i) {
        heard.push_back(std::to_string(i) + ":" + p->filename + "@" + std::to_string(p->version));
    });

    ASSERT_TRUE(Run(dino->DownloadAdPic()));
    EXPECT_EQ(heard, (std::vector<std::string>{"0:a.png@2", "2:b.png@1"}));
    ASSERT_EQ(dino->adPic.size(), 3u);
    EXPECT_EQ(dino->adPic[1]->filename, "clip.mp4") << "a video position is recorded, not fetched";
    // The catalogue says 1, but nothing was fetched for this position, so the local entry keeps 0.
    EXPECT_EQ(dino->adPic[1]->version, 0);
    EXPECT_EQ(server.requests("/img/adc/top/dino/1/clip.mp4"), 0);
    // The local list has two "top" entries, a.png and clip.mp4. The second has no file on disk and
    // is left out.
    EXPECT_EQ(LocalGameStateInfo::Instance()->GetAdPicTexture("dino", std::string("top"))->size(), 1u);

    // The video position becomes a picture, the local list is longer than
    // the catalogue's: only the changed position is fetched, extras stay.
    pics = {Pic("a.png", 2, "top"), Pic("c.png", 1, "top")};
    server.WriteFile("img/adc/top/dino/1/c.png", Png(64, 64));
    // Set by hand so that the check for "image" below shows the download rewriting the type along
    // with the name.
    dino->adPic[1]->type = "video";
    heard.clear();
    server.ResetCounters();
    ASSERT_TRUE(Run(dino->DownloadAdPic()));
    EXPECT_EQ(heard, std::vector<std::string>{"1:c.png@1"});
    EXPECT_EQ(server.requests("/img/adc/top/dino/2/a.png"), 0);
    EXPECT_EQ(dino->adPic[1]->type, "image");
    ASSERT_EQ(dino->adPic.size(), 3u);
    EXPECT_EQ(dino->adPic[2]->filename, "b.png");
    auto saved = ordered_json::parse(ReadAll(StateFile()));
    EXPECT_EQ(saved["mLocalGameStateInfo"]["dino"]["adPic"].size(), 3u);

    // A failing position ends the run: later positions untouched, not saved.
    pics = {Pic("gone.png", 9, "top"), Pic("d.png", 1, "top")};
    server.WriteFile("img/adc/top/dino/1/d.png", Png(64, 64));
    const std::string before = ReadAll(StateFile());
    ASSERT_TRUE(Run(dino->DownloadAdPic()));
    EXPECT_TRUE(log().Contains(LogType::Error, "download error AdPic :dino error: download Error"));
    EXPECT_EQ(server.requests("/img/adc/top/dino/1/d.png"), 0);
    EXPECT_EQ(ReadAll(StateFile()), before);
}

TEST_F(LocalStateTest, DownloadBannerWaitsForTheCatalogueAndFetchesChangedBanners) {
    auto local = LocalGameStateInfo::Instance();
    std::vector<std::string> heard;
    local->OnBannerDownloadCallback.Add([&](std::shared_ptr<BannerInfo> b) {
        heard.push_back(b->app + ":" + b->filename + "@" + std::to_string(b->version));
    });
    auto makeBanner = [&](const std::string& app, const std::string& file, int version) {
        auto b = std::make_shared<BannerInfo>();
        b->app = app;
        b->filename = file;
        b->version = version;
        b->url_prefix = server.origin() + "/img";
        return b;
    };
    server.WriteFile("img/banner/dino/3/b.png", Png(64, 64));
    server.WriteFile("img/banner/paint/1/p.png", Png(64, 64));

    // Run() would wait for the end, but this test has to look at the routine while it is still
    // waiting, so it starts it by hand in the same way.
    if (!host) host = GameObject::Create("Runner")->AddComponent<CoroutineRunner>();
    bool ended = false;
    host->StartCoroutine([](Routine inner, bool& ended) -> Routine {
        co_yield std::move(inner);
        ended = true;
    }(local->DownloadBanner(), ended));
    // Ten steps pass with SummaryModel::Instance unset. The routine must survive them without
    // ending or giving up, and carry on once the catalogue is set below.
    Step(10);
    EXPECT_FALSE(ended) << "waits for a catalogue";
    auto m = std::make_shared<SummaryModel>();
    m->banner = {makeBanner("dino", "b.png", 3), makeBanner("paint", "p.png", 1)};
    SummaryModel::Instance = m;
    ASSERT_TRUE(StepUntil([&] { return ended; }));
    EXPECT_EQ(heard, (std::vector<std::string>{"dino:b.png@3", "paint:p.png@1"}));
    EXPECT_NE(local->GetBannerTexture("dino"), nullptr);
    EXPECT_TRUE(log().Contains(LogType::Log, "save banner :b.png"));

    // Same version and name with the file there: no download, no event.
    heard.clear();
    server.ResetCounters();
    ASSERT_TRUE(Run(local->DownloadBanner()));
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(server.requests("/img/banner/dino/3/b.png"), 0);

    // A download error ends the run without saving.
    m->banner = {makeBanner("dino", "b.png", 4)};
    const std::string before = ReadAll(StateFile());
    ASSERT_TRUE(Run(local->DownloadBanner()));
    EXPECT_TRUE(log().Contains(LogType::Error, "download error banner :b.png error: download Error"));
    EXPECT_EQ(local->GetBannerInfo("dino")->version, 3);
    EXPECT_EQ(ReadAll(StateFile()), before);
}

// ---------------------------------------------------------------- server names

TEST(GamePathTest, FoldersSitInTheCacheAndUnsafeNamesGiveNone) {
    TestRuntime rt;
    const std::string t = Application::temporaryCachePath();
    EXPECT_EQ(GamePath::GetIconFolder("dino"), t + "/dino/icon/");
    EXPECT_EQ(GamePath::GetBannerFolder("dino"), t + "/dino/banner/");
    EXPECT_EQ(GamePath::GetAdPicFolder("dino"), t + "/dino/imgs/");
    // These names would change the shape of the path: ".." climbs a level, separators add levels,
    // and an empty name or "." adds no folder of its own. The getters answer with an empty string,
    // not an exception, so a caller has to test for it.
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "/abs"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(GamePath::IsSafeName(bad));
        EXPECT_EQ(GamePath::GetIconFolder(bad), "");
        EXPECT_EQ(GamePath::GetBannerFolder(bad), "");
        EXPECT_EQ(GamePath::GetAdPicFolder(bad), "");
    }
    // Dots are refused only when "." or ".." is the whole name, so "..", but not "..x" or "...",
    // is a problem. Names outside ASCII pass too.
    for (const char* good : {"dino", "a.b", "...", "..x", "x..", "恐龙"}) EXPECT_TRUE(GamePath::IsSafeName(good)) << good;
}

TEST_F(LocalStateTest, ServerNamesThatClimbOutOfTheCacheAreRefused) {
    const fs::path outside = Cache().parent_path() / "escaped.png";
    // From <cache>/dino/icon/ three steps up lead past icon, dino and the cache folder itself,
    // which lands exactly on the path in outside.
    const std::string climb = "../../../escaped.png";
    auto catalogue = InstallCatalogue();
    auto dino = AddGame("dino");
    struct Case {
        const char* label;
        std::function<void()> arrange;
        std::function<Routine()> run;
    };
    // Each case plants a bad value in one field from the server and then starts the download that
    // uses it. The subtype case has a harmless file name: the subtype is part of the address
    // requested, so it is checked as well. The cases share one catalogue, and earlier changes stay
    // in place.
    const std::vector<Case> cases = {
        {"icon file name",
         [&] {
             catalogue->gameconfig["dino"]->icon->filename = climb;
             catalogue->gameconfig["dino"]->icon->version = 1;
         },
         [&] { return dino->DownloadIcon(); }},
        {"ad picture file name",
         [&] { catalogue->gameconfig["dino"]->adPic = {Pic(climb, 1, "top")}; },
         [&] { return dino->DownloadAdPic(); }},
        {"ad picture subtype",
         [&] { catalogue->gameconfig["dino"]->adPic = {Pic("a.png", 1, "../../..")}; },
         [&] { return dino->DownloadAdPic(); }},
        {"banner app",
         [&] {
             auto b = std::make_shared<BannerInfo>();
             b->app = "../..";
             b->filename = "escaped.png";
             b->url_prefix = server.origin() + "/img";
             catalogue->banner = {b};
         },
         [&] { return LocalGameStateInfo::Instance()->DownloadBanner(); }},
        {"banner file name",
         [&] {
             auto b = std::make_shared<BannerInfo>();
             b->app = "dino";
             b->filename = climb;
             b->url_prefix = server.origin() + "/img";
             catalogue->banner = {b};
         },
         [&] { return LocalGameStateInfo::Instance()->DownloadBanner(); }},
        {"game key",
         [&] {
             // Both keys now point to the same object, so the file name set next changes for
             // "dino" as well.
             catalogue->gameconfig["../.."] = catalogue->gameconfig["dino"];
             catalogue->gameconfig["../.."]->icon->filename = "escaped.png";
         },
         [&] {
             // The record needs an entry with the same bad name, or there would be no game to
             // start the download from. The map keeps that entry alive after this pointer goes out
             // of scope and while the routine runs.
             auto evil = AddGame("../..");
             return evil->DownloadIcon();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        log().Clear();
        server.ResetCounters();
        c.arrange();
        ASSERT_TRUE(Run(c.run()));
        EXPECT_FALSE(fs::exists(outside));
        EXPECT_GE(log().ErrorCount(), 1);
        // The server has none of these files, so a plain failed request would also log an error
        // and write nothing. The word "refused" is what shows that the name itself was turned
        // down.
        EXPECT_TRUE(log().Contains(LogType::Error, "refused"));
    }
    // Nothing was written outside the cache folder at all.
    for (const auto& e : fs::directory_iterator(Cache().parent_path()))
        EXPECT_NE(e.path().filename(), "escaped.png");
}

}  // namespace
