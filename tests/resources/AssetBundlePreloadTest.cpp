// Asynchronous bundle preloading over real packs: bundles opened through
// bundle web requests checked against the pack index's CRC, lists with
// their progress, retries, shared requests, dependencies, the index loads
// with their retry prompt, and the promise fall-back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <thread>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CoroutineRunner.h"
#include "engine/app/Application.h"
#include "engine/core/GameObject.h"
#include "engine/lua/LuaState.h"
#include "resources/PackWorld.h"
#include "support/LuaScripts.h"
#include "support/LoopbackServer.h"

using namespace AssetBundleBrowser::AssetBundlePacker;
namespace fs = std::filesystem;

namespace {

constexpr const char* kOther = "paint/prefab/other_ab";
constexpr const char* kScenes = "paint/scenes_ab";
constexpr const char* kPanel = "paint/prefab/ui_ab";

std::string Message(std::exception_ptr e) { return AssetBundleSubGameManager::MessageOf(e); }

// What one preload reported.
struct Report {
    std::vector<float> progress;
    std::vector<std::string> bundles;  // bundle names, in order
    std::vector<std::string> errors;
    int finished = 0;

    AssetBundleSubGameManager::BundleCallback OnBundle() {
        return [this](const engine::Ref<engine::AssetBundle>& b) { bundles.push_back(b ? b->bundleName() : "<none>"); };
    }
    AssetBundleSubGameManager::BundlesCallback OnBundles() {
        return [this](const std::vector<engine::Ref<engine::AssetBundle>>& all) {
            ++finished;
            for (const auto& b : all) bundles.push_back(b->bundleName());
        };
    }
    AssetBundleSubGameManager::ProgressCallback OnProgress() {
        return [this](float p) { progress.push_back(p); };
    }
    AssetBundleSubGameManager::FailureCallback OnError() {
        return [this](std::exception_ptr e) { errors.push_back(Message(e)); };
    }
    bool ended() const { return finished > 0 || !errors.empty() || !bundles.empty(); }
};

class Preload : public PackWorld {
protected:
    void SetUp() override {
        Ship(*MainPack(1));
        Ship(*GamePack("Paint", 1));
        Start();
        sub = Sub("Paint");
        ASSERT_TRUE(sub->IsReady()) << log().Dump();
        log().Clear();
    }
    void TearDown() override { engine::Application::environment().set_internetReachability(kOnline); }

    // Runs a routine on the manager and steps frames until `done` (or 600 frames).
    bool Run(engine::Routine routine, const std::function<bool()>& done, int frames = 600) {
        sub->StartCoroutine(std::move(routine));
        return StepUntil(done, frames);
    }
    bool StepUntil(const std::function<bool()>& done, int frames = 600) {
        for (int i = 0; i < frames && !done(); ++i) {
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    // Runs a routine on the manager to its end.
    bool RunToEnd(engine::Routine routine, int frames = 600) {
        auto ended = std::make_shared<bool>(false);
        sub->StartCoroutine([](engine::Routine r, std::shared_ptr<bool> e) -> engine::Routine {
            co_yield std::move(r);
            *e = true;
        }(std::move(routine), ended));
        return StepUntil([&] { return *ended; }, frames);
    }
    // Closes a bundle a preload opened, so the next preload opens it afresh.
    static void Forget(const std::string& name) {
        auto& dic = AssetBundleSubGameManager::assetbundleDic();
        if (auto it = dic.find(name); it != dic.end()) {
            if (it->second) it->second->Unload(false);
            dic.erase(it);
        }
    }
    static bool Loaded(const std::string& name) {
        auto& dic = AssetBundleSubGameManager::assetbundleDic();
        auto it = dic.find(name);
        return it != dic.end() && it->second;
    }
    fs::path LiveFile(const std::string& name) const { return Live() / "paint" / name; }

    static constexpr auto kOnline = engine::NetworkReachability::ReachableViaLocalAreaNetwork;
    AssetBundleSubGameManager* sub = nullptr;
};

TEST_F(Preload, TwoBundlesReportProgressFromZeroThroughHalfToOne) {
    Report r;
    ASSERT_TRUE(Run(sub->PreloadGivenAssetBundlesCoroutine({kOther, kScenes}, r.OnProgress(), r.OnBundles(), r.OnError()),
                    [&] { return r.ended(); }));
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    EXPECT_EQ(r.bundles, (std::vector<std::string>{kOther, kScenes}));
    ASSERT_FALSE(r.progress.empty());
    EXPECT_EQ(r.progress.front(), 0.f);
    EXPECT_EQ(r.progress.back(), 1.f);
    EXPECT_NE(std::find(r.progress.begin(), r.progress.end(), 0.5f), r.progress.end());
    EXPECT_TRUE(std::is_sorted(r.progress.begin(), r.progress.end()));
    EXPECT_TRUE(Loaded(kOther));
    EXPECT_TRUE(Loaded(kScenes));
    // The synchronous loader now answers the preloaded bundle.
    EXPECT_EQ(sub->LoadAssetBundle(kOther), AssetBundleSubGameManager::assetbundleDic()[kOther].get());

    // A bundle already loaded is reported with progress 1 in the same step.
    Report again;
    sub->StartCoroutine(sub->PreloadAssetBundleCoroutine(kOther, sub->PreloadPath(kOther), again.OnBundle(),
                                                         again.OnProgress(), again.OnError()));
    EXPECT_EQ(again.bundles, std::vector<std::string>{kOther});
    EXPECT_EQ(again.progress, std::vector<float>{1.f});
    EXPECT_TRUE(sub->mCacheRequests.empty());
}

// Local files never need the network; a server address does.
TEST_F(Preload, LocalFilesPreloadOffline) {
    engine::Application::environment().set_internetReachability(engine::NetworkReachability::NotReachable);
    Report r;
    ASSERT_TRUE(Run(sub->PreloadGivenAssetBundlesCoroutine({kOther}, {}, r.OnBundles(), r.OnError()),
                    [&] { return r.ended(); }));
    EXPECT_EQ(r.bundles, std::vector<std::string>{kOther}) << (r.errors.empty() ? "" : r.errors.front());

    loopback::LoopbackServer server;
    Report remote;
    sub->StartCoroutine(sub->PreloadAssetBundleCoroutine(kScenes, server.Url("/paint/scenes_ab"), remote.OnBundle(), {},
                                                         remote.OnError()));
    EXPECT_EQ(remote.errors, std::vector<std::string>{"NetworkReachability.NotReachable : paint/scenes_ab"});
    EXPECT_EQ(server.requests("/paint/scenes_ab"), 0);
}

TEST_F(Preload, TheFirstFailureEndsTheList) {
    // A damaged live file fails its CRC (both attempts).
    std::string bytes = ReadFile(LiveFile(kOther));
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5A);
    WriteFile(LiveFile(kOther), bytes);
    Report r;
    ASSERT_TRUE(Run(sub->PreloadGivenAssetBundlesCoroutine({kOther, kScenes}, r.OnProgress(), r.OnBundles(), r.OnError()),
                    [&] { return r.ended(); }));
    Step(5);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_NE(r.errors[0].find("CRC mismatch"), std::string::npos) << r.errors[0];
    EXPECT_NE(r.errors[0].find("\nError Fetch:"), std::string::npos) << r.errors[0];
    EXPECT_EQ(r.finished, 0);
    EXPECT_FALSE(Loaded(kOther));
    EXPECT_FALSE(Loaded(kScenes));
    EXPECT_FALSE(log().Contains("paint/scenes_ab"));
    EXPECT_TRUE(log().Contains("Tried: 1 --> 2"));
    // Not a 404: reported to the caller, not logged as an error.
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
    // The final failure left the table: a later preload asks again.
    EXPECT_TRUE(sub->mCacheRequests.empty());
}

// Bundles the index cannot vouch for are refused; the manifest bundle
// needs no CRC.
TEST_F(Preload, OnlyBundlesWithAKnownCrcOpen) {
    auto dino = GamePack("Dino", 1);
    dino->File("Assets/Game/Dino/Extra/Extra.prefab", PackFixture::Prefab("DinoExtra"))
        .Bundle("dino/extra_ab", {"Assets/Game/Dino/Extra/**"})
        .Fault(velor::pack::FaultKind::WrongCrc, "dino/prefab/other_ab")
        .Fault(velor::pack::FaultKind::UnlistedBundle, "dino/extra_ab");
    Ship(*dino);
    sub->Relaunch("dino");
    WaitFor(sub);
    ASSERT_TRUE(sub->IsReady()) << log().Dump();
    struct Case {
        std::string name;
        std::string error;  // "" : it opens
    };
    const std::vector<Case> cases = {
        {"dino/prefab/other_ab", "CRC mismatch"},
        {"dino/extra_ab", "the pack index does not list it"},
        {"dino/scenes_ab", ""},
        {"paint/scenes_ab", "Not support assetbundle name: paint/scenes_ab"},
        {"dino/../paint/scenes_ab", "Not support assetbundle name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Report r;
        ASSERT_TRUE(Run(sub->PreloadAssetBundleCoroutine(c.name, sub->PreloadPath(c.name), r.OnBundle(), {}, r.OnError()),
                        [&] { return r.ended(); }));
        if (c.error.empty()) {
            EXPECT_EQ(r.bundles, std::vector<std::string>{c.name});
        } else {
            ASSERT_EQ(r.errors.size(), 1u);
            EXPECT_NE(r.errors[0].find(c.error), std::string::npos) << r.errors[0];
            EXPECT_FALSE(Loaded(c.name));
        }
    }
}

// The retry, its CRC and the 404, against a server that answers as scripted.
TEST_F(Preload, ANon404FailureIsTriedOnceMoreWithTheSameCrc) {
    const std::string good = ReadFile(LiveFile(kOther));
    std::string other = good;
    other[other.size() / 3] = static_cast<char>(other[other.size() / 3] ^ 1);
    struct Case {
        std::string what;
        std::vector<int> statuses;  // per attempt; 200 sends `body`
        std::string body;
        std::string error;  // "" : it opens
        int requests;
        bool errorLogged;
    };
    const std::vector<Case> cases = {
        {"500 then the bundle", {500, 200}, good, "", 2, false},
        // The retry checks the same CRC: other bytes are refused.
        {"500 then other bytes", {500, 200}, other, "CRC mismatch\nError Fetch:", 2, false},
        {"500 twice", {500, 500}, good, "500", 2, false},
        {"404", {404, 200}, good, "\nCheck Fetch PATH:", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        loopback::LoopbackServer server;
        int served = 0;
        server.Handle("GET", "/other_ab", [&](const httplib::Request&, httplib::Response& res) {
            const int status = c.statuses[std::min<std::size_t>(served++, c.statuses.size() - 1)];
            res.status = status;
            if (status == 200) res.set_content(c.body, "application/octet-stream");
        });
        Forget(kOther);
        log().Clear();
        Report r;
        ASSERT_TRUE(Run(sub->PreloadAssetBundleCoroutine(kOther, server.Url("/other_ab"), r.OnBundle(), {}, r.OnError()),
                        [&] { return r.ended(); }));
        EXPECT_EQ(server.requests("/other_ab"), c.requests);
        if (c.error.empty()) {
            EXPECT_EQ(r.bundles, std::vector<std::string>{kOther});
            EXPECT_TRUE(Loaded(kOther));
        } else {
            ASSERT_EQ(r.errors.size(), 1u);
            EXPECT_NE(r.errors[0].find(c.error), std::string::npos) << r.errors[0];
            EXPECT_EQ(log().ErrorCount() > 0, c.errorLogged) << log().Dump();
        }
        EXPECT_TRUE(sub->mCacheRequests.empty());
        Forget(kOther);
    }
}

// Two preloads of one address share its request and its bundle; once the
// request ended in failure, a later preload asks again.
TEST_F(Preload, PreloadsOfOneAddressShareOneRequest) {
    loopback::LoopbackServer server;
    server.WriteFile("other_ab", ReadFile(LiveFile(kOther)));
    server.SetFault("/other_ab", {.delayHeadersMs = 200});
    Report first, second;
    sub->StartCoroutine(sub->PreloadAssetBundleCoroutine(kOther, server.Url("/other_ab"), first.OnBundle(), {},
                                                         first.OnError()));
    sub->StartCoroutine(sub->PreloadAssetBundleCoroutine(kOther, server.Url("/other_ab"), second.OnBundle(), {},
                                                         second.OnError()));
    ASSERT_TRUE(StepUntil([&] { return first.ended() && second.ended(); }));
    EXPECT_EQ(first.bundles, std::vector<std::string>{kOther});
    EXPECT_EQ(second.bundles, std::vector<std::string>{kOther});
    EXPECT_EQ(server.requests("/other_ab"), 1);
    EXPECT_EQ(log().CountContaining("DIG : ab cached"), 1);

    Forget(kOther);
    server.SetFault("/other_ab", {.delayHeadersMs = 200, .status = 404});
    Report a, b;
    sub->StartCoroutine(sub->PreloadAssetBundleCoroutine(kOther, server.Url("/other_ab"), a.OnBundle(), {}, a.OnError()));
    sub->StartCoroutine(sub->PreloadAssetBundleCoroutine(kOther, server.Url("/other_ab"), b.OnBundle(), {}, b.OnError()));
    ASSERT_TRUE(StepUntil([&] { return a.ended() && b.ended(); }));
    EXPECT_EQ(server.requests("/other_ab"), 2);
    ASSERT_EQ(a.errors.size(), 1u);
    EXPECT_EQ(a.errors, b.errors);
    server.ClearFaults();
    Report later;
    ASSERT_TRUE(Run(sub->PreloadAssetBundleCoroutine(kOther, server.Url("/other_ab"), later.OnBundle(), {}, later.OnError()),
                    [&] { return later.ended(); }));
    EXPECT_EQ(later.bundles, std::vector<std::string>{kOther});
    EXPECT_EQ(server.requests("/other_ab"), 3);
}

// A stopped preload ends the waiters of its address.
TEST_F(Preload, ARelaunchEndsThePreloadsItStops) {
    loopback::LoopbackServer server;
    server.WriteFile("other_ab", ReadFile(LiveFile(kOther)));
    server.SetFault("/other_ab", {.stallAfterBytes = 10});
    Report owner, waiter;
    sub->StartCoroutine(sub->PreloadAssetBundleCoroutine(kOther, server.Url("/other_ab"), owner.OnBundle(), {},
                                                         owner.OnError()));
    // The waiter runs elsewhere, so the relaunch does not stop it.
    auto* host = engine::GameObject::Create("Host")->AddComponent<CoroutineRunner>();
    host->StartCoroutine(sub->PreloadAssetBundleCoroutine(kOther, server.Url("/other_ab"), waiter.OnBundle(), {},
                                                          waiter.OnError()));
    Step(3);
    Ship(*GamePack("Dino", 1));
    sub->Relaunch("dino");
    ASSERT_TRUE(StepUntil([&] { return waiter.ended(); }));
    ASSERT_EQ(waiter.errors.size(), 1u);
    EXPECT_NE(waiter.errors[0].find("stopped"), std::string::npos);
    EXPECT_TRUE(owner.errors.empty());
    EXPECT_TRUE(sub->mCacheRequests.empty());
    server.ReleaseStalls();
}

TEST_F(Preload, DependenciesComeFirst) {
    auto dino = GamePack("Dino", 1);
    dino->File("Assets/Game/Dino/Base/Base.prefab", PackFixture::Prefab("DinoBase"))
        .File("Assets/Game/Dino/Top/Top.prefab", PackFixture::Prefab("DinoTop"))
        .Bundle("dino/base_ab", {"Assets/Game/Dino/Base/**"})
        .Bundle("dino/top_ab", {"Assets/Game/Dino/Top/**"})
        .DependsOn({"dino/base_ab", "mainapp/shared/common_ab"})
        .Fault(velor::pack::FaultKind::WrongCrc, "dino/base_ab");
    Ship(*dino);
    sub->Relaunch("dino");
    WaitFor(sub);
    ASSERT_TRUE(sub->IsReady()) << log().Dump();
    // No dependencies: straight to the bundle.
    Report plain;
    ASSERT_TRUE(Run(sub->PreloadAssetBundleWithDependenciesCoroutine("dino/prefab/other_ab", plain.OnBundle(),
                                                                     plain.OnError()),
                    [&] { return plain.ended(); }));
    EXPECT_EQ(plain.bundles, std::vector<std::string>{"dino/prefab/other_ab"});
    // A dependency of the main pack opens where it lives.
    Report panel;
    ASSERT_TRUE(Run(sub->PreloadAssetBundleWithDependenciesCoroutine("dino/prefab/ui_ab", panel.OnBundle(),
                                                                     panel.OnError()),
                    [&] { return panel.ended(); }));
    EXPECT_EQ(panel.bundles, std::vector<std::string>{"dino/prefab/ui_ab"})
        << (panel.errors.empty() ? "" : panel.errors[0]);
    // A dependency of its own pack that fails fails the bundle with it.
    Report top;
    ASSERT_TRUE(Run(sub->PreloadAssetBundleWithDependenciesCoroutine("dino/top_ab", top.OnBundle(), top.OnError()),
                    [&] { return top.ended(); }));
    ASSERT_EQ(top.errors.size(), 1u);
    EXPECT_NE(top.errors[0].find("CRC mismatch"), std::string::npos) << top.errors[0];
    EXPECT_FALSE(Loaded("dino/top_ab"));
}

// The promise loader falls back to preloading a bundle that does not open
// synchronously and settles when the preload ends; TryLoadAsset starts a
// preload and answers none.
TEST_F(Preload, LoadersFallBackToPreloading) {
    std::string bytes = ReadFile(LiveFile(kOther));
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5A);
    WriteFile(LiveFile(kOther), bytes);
    auto promise = sub->LoadAssetBundlePromise(kOther);
    EXPECT_TRUE(promise.isPending());
    ASSERT_TRUE(StepUntil([&] { return !promise.isPending(); }));
    ASSERT_TRUE(promise.isRejected());
    EXPECT_NE(engine::PromiseState::Describe(promise.state()->error()).find("CRC mismatch"), std::string::npos);

    EXPECT_EQ(sub->TryLoadAsset("", "assets/game/paint/prefab/other.prefab"), nullptr);
    EXPECT_EQ(sub->mCacheRequests.size(), 1u);
    ASSERT_TRUE(StepUntil([&] { return sub->mCacheRequests.empty(); }));
    EXPECT_FALSE(Loaded(kOther));

    // A bundle of this pack that opens resolves the promise at once.
    auto ok = sub->LoadAssetBundlePromise(kScenes);
    EXPECT_TRUE(ok.isResolved());
}

TEST_F(Preload, IndexFilesThroughThePreloadPathAndTheRetryPrompt) {
    // A sub-game manager reads the main application's packages.
    ASSERT_TRUE(RunToEnd(sub->PreloadInitialFiles()));
    EXPECT_NE(sub->MainManifest(), nullptr);
    EXPECT_NE(sub->ResourcesManifest(), nullptr);
    EXPECT_EQ(sub->ResourcesPackages()->Find("ui"), nullptr);
    EXPECT_TRUE(sub->IsReady());
    EXPECT_FALSE(AssetBundleSubGameManager::assetbundleDic().count("AssetBundle"));

    // An index that does not read: the prompt is asked, "no" ends the wait.
    WriteFile(LiveFile("ResourcesManifest.cfg"), "not an index");
    int asked = 0;
    AssetBundleSubGameManager::OnClickRetry() = [&](std::function<void(bool)> answer) {
        ++asked;
        if (asked == 1) WriteFile(LiveFile("ResourcesManifest.cfg"), "still not an index");
        answer(asked < 2);
    };
    ASSERT_TRUE(RunToEnd(sub->LoadResourcesManifest()));
    EXPECT_EQ(asked, 2);

    // The network check: the prompt is asked until the network is back;
    // without a prompt it ends at once.
    engine::Application::environment().set_internetReachability(engine::NetworkReachability::NotReachable);
    asked = 0;
    AssetBundleSubGameManager::OnClickRetry() = [&](std::function<void(bool)> answer) {
        if (++asked == 3) engine::Application::environment().set_internetReachability(kOnline);
        answer(false);
    };
    ASSERT_TRUE(RunToEnd(sub->CheckNetwork()));
    EXPECT_EQ(asked, 3);
    AssetBundleSubGameManager::OnClickRetry() = nullptr;
    engine::Application::environment().set_internetReachability(engine::NetworkReachability::NotReachable);
    EXPECT_TRUE(RunToEnd(sub->CheckNetwork(), 3));
    // A main manifest that cannot be had: "no" ends the wait too.
    fs::remove(LiveFile("AssetBundle"));
    fs::remove(Shipped() / "paint" / "AssetBundle");
    asked = 0;
    AssetBundleSubGameManager::OnClickRetry() = [&](std::function<void(bool)> answer) { answer(++asked < 3); };
    ASSERT_TRUE(RunToEnd(sub->LoadMainManifest()));
    EXPECT_EQ(asked, 3);
    AssetBundleSubGameManager::OnClickRetry() = nullptr;
}

}  // namespace

namespace {

// Scripts start the routines and hear their callbacks.
TEST_F(Preload, ScriptsPreloadThroughTheManager) {
    auto lua = std::make_unique<engine::LuaState>();
    luatest::Script(*lua, R"lua(
        local M = AssetBundleBrowser.AssetBundlePacker.AssetBundleSubGameManager
        local m = M.Instance
        out = {}
        m:StartCoroutine(m:PreloadGivenAssetBundlesCoroutine({"paint/prefab/other_ab", "paint/scenes_ab"},
            function(p) out.progress = p end,
            function(bundles) out.count = #bundles; out.first = bundles[1].bundleName; finished = true end,
            function(e) out.error = e; finished = true end))
        m:StartCoroutine(m:PreloadAssetBundleCoroutine("paint/none_ab", m:PreloadPath("paint/none_ab"), nil, nil,
            function(e) out.refused = e end))
        out.embedded = m:CheckAssetBundleIsEmbedded("paint/prefab/other_ab")
        out.max = M.MAX_RETRY_COUNT
    )lua");
    ASSERT_TRUE(StepUntil([&] { return lua->GetGlobal("finished").AsBool().value_or(false); }));
    luatest::Script(*lua, R"lua(
        assert(out.error == nil, out.error)
        assert(out.count == 2 and out.first == "paint/prefab/other_ab", tostring(out.first))
        assert(out.progress == 1, tostring(out.progress))
        assert(out.refused:find("does not list it"), out.refused)
        assert(out.embedded == false and out.max == 2)
    )lua");
}

}  // namespace

namespace {

// The routines over many bundles: all of the pack, one load order, a scene.
TEST_F(Preload, RoutinesOverThePacksBundles) {
    std::vector<std::array<float, 3>> updates;
    ASSERT_TRUE(RunToEnd(sub->PreloadAllAssetBundles([](const std::string& n) { return n != kScenes; },
                                                     [&](float i, float n, float t) { updates.push_back({i, n, t}); })));
    EXPECT_TRUE(Loaded(kOther));
    EXPECT_TRUE(Loaded(kPanel));
    EXPECT_FALSE(Loaded(kScenes));
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates.back()[1], 2.f);  // the names the predicate kept
    EXPECT_EQ(updates.back()[2], 1.f);
    for (const auto& u : updates) EXPECT_TRUE(u[0] == 1.f || u[0] == 2.f);

    // Bundle loading is off in these settings: a scene preload only waits a frame.
    ASSERT_TRUE(RunToEnd(sub->PreloadSceneAssetBundles("Paint_Main", {})));
    EXPECT_FALSE(Loaded(kScenes));
    // The load order of every bundle of the pack is 255.
    float last = 0;
    ASSERT_TRUE(RunToEnd(sub->PreloadSameLoadOrderAssetBundles(255, false, [&](float p) { last = p; })));
    EXPECT_TRUE(Loaded(kScenes));
    EXPECT_EQ(last, 1.f);
    EXPECT_FALSE(sub->CheckAssetBundleIsEmbedded(kScenes));

    // All at once, side by side.
    for (const char* n : {kOther, kPanel, kScenes}) Forget(n);
    sub->PreloadAllAssetBundlesAsync();
    EXPECT_EQ(sub->mCacheRequests.size(), 3u);
    ASSERT_TRUE(StepUntil([&] { return Loaded(kOther) && Loaded(kPanel) && Loaded(kScenes); }));
}

// LoadAssetBundleAsync checks the CRC the index gives the bundle's full name.
TEST_F(Preload, TheAsynchronousLoadChecksTheFullNamesCrc) {
    auto dino = GamePack("Dino", 1);
    dino->Fault(velor::pack::FaultKind::WrongCrc, "dino/prefab/other_ab");
    Ship(*dino);
    sub->Relaunch("dino");
    WaitFor(sub);
    ASSERT_TRUE(sub->IsReady()) << log().Dump();
    struct Case {
        std::string name, subapp;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"dino/prefab/other_ab", "dino", false},  // the index's CRC does not match the file
        {"dino/prefab/ui_ab", "Dino", true},
        {"paint/prefab/ui_ab", "dino", false},     // not of that pack
        {"", "dino", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool called = false;
        engine::Ref<engine::AssetBundle> got;
        ASSERT_TRUE(RunToEnd(sub->LoadAssetBundleAsync(c.name, c.subapp, [&](const engine::Ref<engine::AssetBundle>& b) {
            called = true;
            got = b;
        })));
        EXPECT_TRUE(called);
        EXPECT_EQ(static_cast<bool>(got), c.opens);
        EXPECT_EQ(Loaded(c.name), c.opens);
    }
}

}  // namespace
