// The bundle list downloader's threads, run under ThreadSanitizer: readers
// polling every getter while workers finish, fail and start the next
// bundle; Abort, a new Start and destruction racing the workers' own
// callbacks; the address choice read from another thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/host/TestRuntime.h"
#include "resources/AssetBundleDownloader.h"
#include "resources/ResourcesManifest.h"
#include "resources/URLVerifier.h"
#include "support/LoopbackServer.h"

using namespace AssetBundleBrowser::AssetBundlePacker;
namespace fs = std::filesystem;

namespace {

bool WaitFor(const std::function<bool()>& done, double seconds = 30) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// An index of `count` plain bundles "paint/bN_ab" of `size` bytes each,
// served by `server`.
std::shared_ptr<ResourcesManifest> Serve(loopback::LoopbackServer& server, int count, std::size_t size) {
    auto index = std::make_shared<ResourcesManifest>();
    for (int i = 0; i < count; ++i) {
        const std::string name = "paint/b" + std::to_string(i) + "_ab";
        server.WriteFile(name, std::string(size, static_cast<char>('a' + i % 26)));
        ResourcesManifest::BundleRecord r;
        r.AssetBundleName = name;
        r.Size = static_cast<std::int64_t>(size);
        index->RawData.AssetBundles[name] = r;
    }
    return index;
}

std::vector<std::string> Names(const ResourcesManifest& index) {
    std::vector<std::string> names;
    for (const auto& [n, r] : index.RawData.AssetBundles) names.push_back(n);
    return names;
}

// Two readers poll everything the main thread reads each frame while four
// workers fetch twelve bundles, one of which fails.
TEST(AssetBundleDownloaderThreads, ReadersSeeConsistentSnapshotsWhileWorkersRun) {
    loopback::LoopbackServer server;
    auto index = Serve(server, 12, 40000);
    server.SetFault("/paint/b5_ab", {.status = 500});
    const fs::path folder = engine::MakeTempFolder("velor-abd-threads");
    AssetBundleDownloader d(server.Url("/"), 4);
    ASSERT_TRUE(d.Start(folder.string(), Names(*index), index));
    std::atomic<bool> stop{false};
    std::atomic<int> inconsistent{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r)
        readers.emplace_back([&] {
            while (!stop.load()) {
                // Each snapshot is whole; the three are taken one after another.
                const bool done = d.IsDone();
                const auto pending = d.ImcompleteDownloads();
                const auto complete = d.CompleteDownloads();
                const auto failed = d.FailedDownloads();
                (void)d.ErrorCode();
                if (d.CompletedSize() > d.TotalSize()) ++inconsistent;
                if (done && !pending.empty()) ++inconsistent;  // the end is final
                for (const auto* list : {&pending, &complete, &failed}) {
                    auto sorted = *list;
                    std::sort(sorted.begin(), sorted.end());
                    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) ++inconsistent;
                    if (sorted.size() > 12) ++inconsistent;
                }
                (void)d.Root();
            }
        });
    EXPECT_TRUE(WaitFor([&] { return d.IsDone(); }));
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(inconsistent.load(), 0);
    EXPECT_EQ(d.CompleteDownloads().size(), 11u);
    EXPECT_EQ(d.FailedDownloads(), std::vector<std::string>{"paint/b5_ab"});
    EXPECT_EQ(d.ErrorCode(), emErrorCode::DownloadFailed);
    std::error_code ec;
    fs::remove_all(folder, ec);
}

// Abort, a new Start and the destructor while callbacks of running and
// finishing workers arrive on the pool threads.
TEST(AssetBundleDownloaderThreads, AbortRestartAndDestructionRaceTheCallbacks) {
    loopback::LoopbackServer server;
    auto index = Serve(server, 8, 20000);
    const fs::path folder = engine::MakeTempFolder("velor-abd-threads");
    for (int round = 0; round < 10; ++round) {
        auto d = std::make_unique<AssetBundleDownloader>(server.Url("/"), 3);
        ASSERT_TRUE(d->Start(folder.string(), Names(*index), index));
        std::this_thread::sleep_for(std::chrono::microseconds(200 * round));
        switch (round % 3) {
            case 0:
                d->Abort();
                EXPECT_TRUE(d->IsDone());
                break;
            case 1:
                d->Cancel();
                EXPECT_TRUE(d->IsDone());
                break;
            default:
                // A second run replaces the first at once; every name ends.
                ASSERT_TRUE(d->Start(folder.string(), Names(*index), index));
                EXPECT_TRUE(WaitFor([&] { return d->IsDone(); }));
                EXPECT_EQ(d->CompleteDownloads().size() + d->FailedDownloads().size(), 8u);
                EXPECT_TRUE(d->ImcompleteDownloads().empty());
                break;
        }
        d.reset();  // may race late callbacks of the ended run
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

TEST(AssetBundleDownloaderThreads, TheChosenAddressIsWrittenBeforeTheEnd) {
    loopback::LoopbackServer server;
    for (int i = 0; i < 5; ++i) {
        AssetBundleBrowser::URLVerifier v({"http://127.0.0.1:" + std::to_string(loopback::FreePort()) + "/",
                                           server.Url("/")});
        v.Start();
        std::string seen;
        std::thread reader([&] {
            while (!v.IsDone()) std::this_thread::yield();
            seen = v.URL();
        });
        reader.join();
        EXPECT_EQ(seen, server.Url("/"));
    }
    // Abort from the owner while the worker is mid-request.
    loopback::LoopbackServer slow;
    slow.SetGlobalFault({.delayHeadersMs = 10000});
    AssetBundleBrowser::URLVerifier v({slow.Url("/")});
    v.Start();
    std::thread reader([&] {
        while (!v.IsDone()) std::this_thread::yield();
        (void)v.URL();
    });
    v.Abort();
    reader.join();
    EXPECT_EQ(v.URL(), "");
}

}  // namespace
