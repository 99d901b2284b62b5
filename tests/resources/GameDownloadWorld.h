#pragma once
// A pack world with a content server: packs built by the pack tool into a
// loopback server's folder (server layout, with digests), the catalogue
// listing them, and the sub-game launcher's address hook installed.
//
//   GameDownloadWorld world;                       // a test fixture
//   auto v1 = Serve(*GamePack("paint", 1));        // catalogue: paint v1 with its digests
//   Start();
//   GameDownloader* d = NewDownloader("paint");
//   d->StartDownload({BaseUrl()}, "paint");
//   RunUntil([&] { return d->IsDone(); });
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "app/GameManager.h"
#include "engine/core/GameObject.h"
#include "resources/Common.h"
#include "resources/GameDownloader.h"
#include "resources/PackWorld.h"
#include "resources/SummaryModel.h"
#include "support/LoopbackServer.h"

class GameDownloadWorld : public PackWorld {
protected:
    using GameDownloader = AssetBundleBrowser::AssetBundlePacker::GameDownloader;
    using Common = AssetBundleBrowser::AssetBundlePacker::Common;

    // Builds the pack into the server's folder and lists it in the catalogue
    // (its version and the digests of its two manifest files).
    velor::pack::PackResult Serve(const PackFixture& pack) {
        velor::pack::PackResult result = pack.BuildServer(server_.folder());
        auto info = std::make_shared<MainApp::AppResInfo>();
        info->version = result.version;
        info->md5_ResourcesManifest_cfg = result.digests.at("ResourcesManifest.cfg");
        info->md5_AssetBundle = result.digests.at("AssetBundle");
        catalogue_[pack.name()] = info;
        Publish();
        return result;
    }
    // The catalogue as Serve built it, or changed by the test, made current.
    void Publish() {
        if (!started_) return;
        auto summary = std::make_shared<MainApp::SummaryModel>();
        summary->gameconfig = catalogue_;
        MainApp::SummaryModel::Instance = summary;
        MainApp::SummaryModel::isLoadFinish = true;
    }
    void Start(const std::string& version = "1.0") {
        Ship(*MainPack(1));
        PackWorld::Start(version);
        started_ = true;
        Publish();
        Common::GetAssetBundleDownloadURLBySubGameFunc = &GameManager::CalcAssetBundleDownloadURLBySubGame;
    }

    std::string BaseUrl() const { return server_.origin() + "/"; }
    // The server path of a pack file ("/game/paint/1/AssetBundle/" + file).
    std::string ServerPath(const std::string& pack, int version, const std::string& file) const {
        return "/game/" + pack + "/" + std::to_string(version) + "/AssetBundle/" + file;
    }
    std::int64_t Requests(const std::string& pack, int version, const std::string& file) const {
        return server_.requests(ServerPath(pack, version, file));
    }

    GameDownloader* NewDownloader(const std::string& pack) {
        return engine::GameObject::Create(pack)->AddComponent<GameDownloader>();
    }
    // Steps frames (real time passing too, for the transfers) until the
    // predicate holds; false after `seconds` of real time.
    bool RunUntil(const std::function<bool()>& done, double seconds = 30) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Downloads the pack with a fresh downloader and answers it once done.
    GameDownloader* Download(const std::string& pack) {
        GameDownloader* d = NewDownloader(pack);
        EXPECT_TRUE(d->StartDownload({BaseUrl()}, pack));
        EXPECT_TRUE(RunUntil([d] { return d->IsDone(); })) << log().Dump();
        return d;
    }

    std::filesystem::path LivePack(const std::string& pack) const { return Live() / pack; }
    std::filesystem::path CachePack(const std::string& pack) const { return Live() / "Cache" / pack; }

    loopback::LoopbackServer& server() { return server_; }
    const loopback::LoopbackServer& server() const { return server_; }
    std::map<std::string, std::shared_ptr<MainApp::AppResInfo>>& catalogue() { return catalogue_; }

private:
    loopback::LoopbackServer server_;
    std::map<std::string, std::shared_ptr<MainApp::AppResInfo>> catalogue_;
    bool started_ = false;
};

// A sub-game pack of five bundles of its own (besides the main pack's
// shared one its panel needs); `tag` changes the content of the bundles
// whose index is listed in `changed`.
inline std::unique_ptr<PackFixture> FiveBundlePack(const std::string& name, std::uint32_t version,
                                                   const std::string& tag = "", std::vector<int> changed = {}) {
    auto pack = std::make_unique<PackFixture>(name, version);
    for (int i = 0; i < 5; ++i) {
        const bool isChanged = std::find(changed.begin(), changed.end(), i) != changed.end();
        const std::string asset = "Assets/Game/" + name + "/B" + std::to_string(i) + "/Item.prefab";
        pack->File(asset, PackFixture::Prefab(name + "Item" + std::to_string(i) + (isChanged ? tag : "")))
            .Bundle(name + "/b" + std::to_string(i) + "_ab", {asset});
    }
    return pack;
}
