// Installing a whole pack (GameDownloader: manifests checked against the
// catalogue, 400 bundles staged, verified by length and CRC, committed by
// moves) from the tests' loopback server, against one curl process
// fetching the same 402 files over one connection; and the bytes a run
// fetches again after the previous one was dropped in the middle of a
// bundle.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/GameManager.h"
#include "engine/core/GameObject.h"
#include "engine/host/TestRuntime.h"
#include "resources/Common.h"
#include "resources/GameDownloader.h"
#include "resources/SummaryModel.h"
#include "support/LoopbackServer.h"
#include "support/PackFixture.h"

// Builds one pack on a local server and shares it, through Shared(), between a full install, a
// curl run over the same files and an install picked up after a dropped connection. Fixture holds
// the server, the runtime that steps the downloader and curl's output folder. Each install round
// calls Clean() with the timer paused, then Install(), which steps frames until the downloader is
// done. The drop case sets a server fault before its first install and clears it, with the byte
// counters, before its second.
extern char** environ;

using AssetBundleBrowser::AssetBundlePacker::Common;
using AssetBundleBrowser::AssetBundlePacker::GameDownloader;
namespace fs = std::filesystem;

namespace {

constexpr int kBundles = 400;
constexpr std::size_t kBundleBytes = std::size_t{512} << 10;  // 400 x 512 KiB = 200 MiB
const char* kPack = "bench";

std::string Bytes(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // cycles. Seed 0 starts at x = 1, steps to 1015568748 and yields 60 as its first byte.
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

std::string BundleName(int i) {
    char name[32];
    // Pads to three digits, so 7 gives "bench/b007_ab"; the folder part has to match kPack.
    std::snprintf(name, sizeof name, "bench/b%03d_ab", i);
    return name;
}

// Members are destroyed in reverse order, so the runtime goes before the server it downloads from.
struct Fixture {
    loopback::LoopbackServer server;
    velor::pack::PackResult pack;
    std::unique_ptr<engine::TestRuntime> rt;
    fs::path curlOut;
    std::vector<std::string> files;  // server paths of the 402 files

    Fixture() {
        PackFixture source(kPack, 1);
        for (int i = 0; i < kBundles; ++i) {
            const std::string asset = "Assets/Game/bench/" + std::to_string(i) + "/data.bytes";
            source.File(asset, Bytes(kBundleBytes, static_cast<unsigned>(i))).Bundle(BundleName(i), {asset});
        }
        pack = source.BuildServer(server.folder());
        rt = std::make_unique<engine::TestRuntime>();
        auto summary = std::make_shared<MainApp::SummaryModel>();
        auto info = std::make_shared<MainApp::AppResInfo>();
        // The same version is given to PackFixture above and stands in the "/1/" of the server
        // paths below; the three have to change together.
        info->version = 1;
        info->md5_ResourcesManifest_cfg = pack.digests.at("ResourcesManifest.cfg");
        info->md5_AssetBundle = pack.digests.at("AssetBundle");
        summary->gameconfig[kPack] = info;
        MainApp::SummaryModel::Instance = summary;
        Common::GetAssetBundleDownloadURLBySubGameFunc = &GameManager::CalcAssetBundleDownloadURLBySubGame;
        curlOut = engine::MakeTempFolder("velor-gamedl-bench");
        // SetFault() and bytesSent() look files up by these paths, so they must equal the ones the
        // downloader requests, or the drop would never strike.
        const std::string base = "/game/bench/1/AssetBundle/";
        // The two manifests take indexes 0 and 1, which puts bundle i at 2 + i; BundleBytesSent()
        // and the drop benchmark count on that order.
        files.push_back(base + "ResourcesManifest.cfg");
        files.push_back(base + "AssetBundle");
        for (int i = 0; i < kBundles; ++i) files.push_back(base + BundleName(i));
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(curlOut, ec);
    }

    // Removes both the installed pack and the staged files, so the next Install() has nothing on
    // disk to reuse.
    void Clean() {
        std::error_code ec;
        fs::remove_all(Common::PATH() + "/" + kPack, ec);
        fs::remove_all(Common::CACHE_PATH() + "/" + kPack, ec);
    }
    // One run of a fresh downloader, stepped like frames until it ends.
    GameDownloader::emState Install() {
        auto* d = engine::GameObject::Create(kPack)->AddComponent<GameDownloader>();
        d->StartDownload({server.origin() + "/"}, kPack);
        while (!d->IsDone()) {
            rt->StepFrame();
            // Yields between frames so that polling does not keep a core busy while the transfers
            // run.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // Read before the destroy below, since the component goes away with its game object.
        const auto state = d->CurrentState();
        engine::Object::DestroyImmediate(d->gameObject());
        return state;
    }
    std::int64_t BundleBytesSent() const {
        std::int64_t sum = 0;
        // Starts at 2 to leave the manifests out of the sum.
        for (std::size_t i = 2; i < files.size(); ++i) sum += server.bytesSent(files[i]);
        return sum;
    }
};

Fixture& Shared() {
    // Built on the first call, which each benchmark makes ahead of its loop, so generating the 200
    // MiB is not timed.
    static Fixture fixture;
    return fixture;
}

void BM_InstallPack200MiB400Bundles(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        f.Clean();
        state.ResumeTiming();
        if (f.Install() != GameDownloader::emState::Completed) state.SkipWithError("the install failed");
    }
    // Counts bundle bytes alone, without the manifests: 3 iterations x 400 x 524288 = 629145600.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBundles * kBundleBytes));
}
BENCHMARK(BM_InstallPack200MiB400Bundles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CurlAnchor402Files(benchmark::State& state) {
    Fixture& f = Shared();
    state.SetLabel("curl -s -o F1 URL1 ... (one process, one connection)");
    std::vector<std::string> args = {"curl", "-s"};
    for (std::size_t i = 0; i < f.files.size(); ++i) {
        args.push_back("-o");
        args.push_back((f.curlOut / std::to_string(i)).string());
        args.push_back(f.server.Url(f.files[i]));
    }
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not grow or change from here on.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& e : fs::directory_iterator(f.curlOut)) fs::remove(e.path());
        state.ResumeTiming();
        pid_t pid = 0;
        int status = 0;
        // The order matters: waitpid needs the pid of a successful spawn, and the exit code means
        // something only after WIFEXITED. posix_spawn returns an error number rather than -1.
        if (::posix_spawn(&pid, "/usr/bin/curl", nullptr, nullptr, argv.data(), environ) != 0 ||
            ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("curl failed");
    }
    std::error_code ec;
    // Without -f, curl exits with 0 even on an HTTP error page, hence the size test. It looks at
    // the last file, 401, which is bundle 399; a missing file makes file_size return the largest
    // value, which fails the comparison too.
    if (fs::file_size(f.curlOut / std::to_string(f.files.size() - 1), ec) != f.pack.bundles.back().size)
        state.SkipWithError("curl's files did not arrive whole");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBundles * kBundleBytes));
}
// Wall time is used because the work happens in a child process, whose CPU time is not this
// process's.
BENCHMARK(BM_CurlAnchor402Files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One iteration: a run whose connection drops half-way through the 200th
// bundle (the run fails, the rest stays staged), then the run that
// finishes the install. Counters: the bundle bytes the server sent in the
// second run, and what the first one had left missing.
void BM_ReinstallAfterDropMidBundle(benchmark::State& state) {
    Fixture& f = Shared();
    // Index 2 + 200 = 202, the bundle named b200.
    const std::string dropped = f.files[2 + kBundles / 2];
    std::int64_t after = 0, missing = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.Clean();
        f.server.SetFault(dropped, {.dropAfterBytes = static_cast<std::int64_t>(kBundleBytes / 2)});
        state.ResumeTiming();
        const auto first = f.Install();
        state.PauseTiming();
        if (first != GameDownloader::emState::Failed) state.SkipWithError("the dropped run did not fail");
        std::error_code ec;
        const fs::path partial = fs::path(Common::CACHE_PATH()) / kPack / (BundleName(kBundles / 2) + ".download");
        const auto whole = static_cast<std::int64_t>(f.pack.Find(BundleName(kBundles / 2))->size);
        // The 32 is taken off the partial file's size before comparing: a file of 262144 + 32
        // bytes counts as 262144 received. This has to be measured before the second install uses
        // up the partial file.
        missing = whole - (static_cast<std::int64_t>(fs::file_size(partial, ec)) - 32);
        // With the fault still set, the second run would be cut off as well; the counters restart
        // so that they cover that run alone.
        f.server.ClearFaults();
        f.server.ResetCounters();
        state.ResumeTiming();
        if (f.Install() != GameDownloader::emState::Completed) state.SkipWithError("the second run failed");
        state.PauseTiming();
        after = f.BundleBytesSent();
        // The timer has to be running again when the next round, or the end of the loop, pauses
        // it.
        state.ResumeTiming();
    }
    state.counters["bundle_bytes_after_drop"] = static_cast<double>(after);
    state.counters["missing_at_drop"] = static_cast<double>(missing);
    // Both values come from the last round. Equal numbers mean that no bundle byte already on disk
    // was sent again.
    if (after != missing) state.SetLabel("MISMATCH: the second run fetched more than what was missing");
}
BENCHMARK(BM_ReinstallAfterDropMidBundle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
