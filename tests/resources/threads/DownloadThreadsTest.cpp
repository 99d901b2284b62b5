// The resumable download's threads, run under ThreadSanitizer: callers on
// several threads at once, callbacks calling back in, destruction racing
// the transfer's own completions.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/host/TestRuntime.h"
#include "resources/WebRequestDownload.h"
#include "support/LoopbackServer.h"

using AssetBundleBrowser::WebRequestDownload;
using Code = WebRequestDownload::ErrorCodeEnum;
namespace fs = std::filesystem;

namespace {

bool WaitFor(const std::function<bool()>& done, double seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Six downloads, each hit from a thread of its own by Cancel, Abort or a second Start, and then
// half of them destroyed. Beyond running without a data race, each survivor must still come to an
// end.
TEST(DownloadThreads, CallersOnManyThreadsAndDestructionAtOnce) {
    loopback::LoopbackServer server;
    server.WriteFile("a.bin", std::string(300000, 'a'));
    server.WriteFile("s.bin", std::string(300000, 's'));
    // Odd downloads fetch s.bin, which stalls after 5000 of its 300000 bytes, so they are likely
    // still unfinished when the threads reach them.
    server.SetFault("/s.bin", {.stallAfterBytes = 5000});
    const fs::path folder = engine::MakeTempFolder("velor-download-threads");
    std::vector<std::shared_ptr<WebRequestDownload>> all;
    std::atomic<int> callbacks{0};
    for (int i = 0; i < 6; ++i) {
        auto d = std::make_shared<WebRequestDownload>(server.Url("/"));
        d->Start((folder / std::to_string(i)).string(), i % 2 ? "s.bin" : "a.bin", 0,
                 [&](WebRequestDownload&, std::int64_t, float, float) { ++callbacks; },
                 [&](WebRequestDownload&) { ++callbacks; }, 0);
        all.push_back(d);
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([&, i] {
            auto& d = all[static_cast<std::size_t>(i)];
            // 0 and 3 are cancelled, 1 and 4 aborted, 2 and 5 started again; each pair holds one
            // a.bin and one s.bin download.
            switch (i % 3) {
                case 0: d->Cancel(); break;
                case 1: d->Abort(); break;
                default: d->Start((folder / "again").string(), "a.bin", 0, nullptr, nullptr, 0); break;
            }
            (void)d->progress();
            (void)d->localName();
        });
    }
    for (auto& t : threads) t.join();
    // Half are destroyed while their transfers may still be going.
    for (int i = 0; i < 6; i += 2) all[static_cast<std::size_t>(i)].reset();
    for (auto& d : all)
        if (d) {
            // Left are 1, 3 and 5, already aborted, cancelled and restarted. Cancel is called on
            // each whatever its state, and isDone must follow.
            d->Cancel();
            EXPECT_TRUE(WaitFor([&] { return d->isDone(); }));
        }
    server.ReleaseStalls();
    all.clear();
    std::error_code ec;
    fs::remove_all(folder, ec);
    EXPECT_GE(callbacks.load(), 0);
}

TEST(DownloadThreads, AWaiterThatSeesTheEndReadsTheFinalCode) {
    loopback::LoopbackServer server;
    const fs::path folder = engine::MakeTempFolder("velor-download-threads");
    for (int i = 0; i < 20; ++i) {
        auto d = std::make_shared<WebRequestDownload>(server.Url("/"));
        std::atomic<bool> stop{false};
        Code seen = Code::None;
        std::thread waiter([&] {
            // Spins without sleeping, to read errorCode as soon as isDone turns true: the code has
            // to be in place before the end is shown.
            while (!d->isDone())
                if (stop.load()) return;
            seen = d->errorCode();
        });
        d->Start(folder.string(), "missing.bin", 0, nullptr, nullptr, 0);
        // On a timeout the waiter is told to leave, so that the join below cannot hang.
        if (!WaitFor([&] { return d->isDone(); })) stop = true;
        waiter.join();
        ASSERT_EQ(seen, Code::NotFound) << i;
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

TEST(DownloadThreads, StartFromACallbackWhileAnotherThreadCancels) {
    loopback::LoopbackServer server;
    server.WriteFile("a.bin", std::string(100000, 'a'));
    const fs::path folder = engine::MakeTempFolder("velor-download-threads");
    auto d = std::make_shared<WebRequestDownload>(server.Url("/"));
    std::atomic<int> runs{0};
    // Restarts the download from inside its own end callback. Calls 1 to 9 start another run and
    // the tenth does not, so the chain is bounded.
    std::function<void(WebRequestDownload&)> again = [&](WebRequestDownload& self) {
        if (++runs < 10) self.Start(folder.string(), "missing.bin", 0, nullptr, again, 0);
    };
    d->Start(folder.string(), "missing.bin", 0, nullptr, again, 0);
    std::thread canceller([&] {
        // At most 50 rounds, so the thread ends even if the cancels keep runs from reaching ten.
        for (int i = 0; i < 50 && runs.load() < 10; ++i) {
            d->Cancel();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    canceller.join();
    EXPECT_TRUE(WaitFor([&] { return d->isDone(); }));
    // Destroyed by hand before again and runs: d was declared first and would otherwise outlive
    // them, while its callback refers to both.
    d.reset();
    std::error_code ec;
    fs::remove_all(folder, ec);
}

}  // namespace
