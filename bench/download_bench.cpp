// The resumable download (WebRequestDownload) against the curl program,
// both fetching from the tests' loopback server into a temporary folder:
// one 256 MiB file; a 64 MiB file dropped at half and resumed (the bytes
// the server sends after the drop are counted); five 16 MiB packs at once.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/host/TestRuntime.h"
#include "engine/net/HttpClient.h"
#include "resources/WebRequestDownload.h"
#include "support/LoopbackServer.h"

// POSIX leaves this declaration to the program; SpawnCurl hands it on so that curl inherits the
// environment.
extern char** environ;

using AssetBundleBrowser::WebRequestDownload;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBig = std::size_t{256} << 20;
constexpr std::size_t kHalfRun = std::size_t{64} << 20;
constexpr std::size_t kPack = std::size_t{16} << 20;
// Also the per-host connection limit set in Fixture, so raising it raises both together.
constexpr int kParallel = 5;

// Repeatable filler from a linear congruential generator; the unsigned product wraps modulo 2^32
// by definition. The top byte is taken because the low bits of such a generator repeat quickly.
// With seed 1 the first state is 1,015,568,748, whose top byte is 60.
std::string Bytes(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    std::uint32_t x = seed;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

// Owns the server and the output folder. The destructor body removes the folder before the server
// member is destroyed.
struct Fixture {
    loopback::LoopbackServer server;
    fs::path out;
    Fixture() {
        server.WriteFile("big.bin", Bytes(kBig, 1));
        server.WriteFile("half.bin", Bytes(kHalfRun, 2));
        // Seeds 10 to 14 give the packs contents of their own.
        for (int i = 0; i < kParallel; ++i) server.WriteFile("pack" + std::to_string(i) + ".bin", Bytes(kPack, 10 + i));
        out = engine::MakeTempFolder("velor-download-bench");
        // Five at once to one host: the per-host limit must let them run.
        engine::HttpClient::SetMaxConnectionsPerHost(kParallel);
    }
    ~Fixture() { fs::remove_all(out); }
};

// Built on the first call and kept until exit. The benchmarks call it ahead of their timed loops,
// so filling the server is not measured.
Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// Removes the partial ".download" file as well as the finished one; a leftover partial could turn
// a full download into a resumed one.
void Clean(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
    fs::remove(file.string() + ".download", ec);
}

// Polls with no timeout, so it returns only once the download reports done. The sleep can add
// roughly 200 microseconds to a measured run, little beside transfers timed in milliseconds.
bool WaitDone(WebRequestDownload& d) {
    while (!d.isDone()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    return d.errorCode() == WebRequestDownload::ErrorCodeEnum::None;
}

void CheckSize(benchmark::State& state, const fs::path& file, std::size_t size) {
    std::error_code ec;
    // On error file_size returns the largest uintmax_t value, so a missing file fails this test
    // too. Callers run it after their loop, so it sees the last iteration's file.
    if (fs::file_size(file, ec) != size) state.SkipWithError("the file did not arrive whole");
}

pid_t SpawnCurl(const std::string& url, const std::string& out) {
    // argv needs writable char pointers, hence the local copies. They may go once posix_spawn
    // returns, since the child has its own memory.
    std::string u = url, o = out;
    char* argv[] = {const_cast<char*>("curl"), const_cast<char*>("-s"), const_cast<char*>("-o"), o.data(), u.data(),
                    nullptr};
    pid_t pid = 0;
    // posix_spawn takes a full path without searching PATH, and returns an error number instead of
    // setting errno.
    if (::posix_spawn(&pid, "/usr/bin/curl", nullptr, nullptr, argv, environ) != 0) return -1;
    return pid;
}

bool WaitCurl(pid_t pid) {
    int status = 0;
    // The pid test must come first: waitpid with -1, SpawnCurl's failure value, would wait for any
    // child. A kill by signal counts as failure, as does a nonzero exit code.
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_Download256MiB(benchmark::State& state) {
    Fixture& f = Shared();
    const fs::path target = f.out / "big.bin";
    for (auto _ : state) {
        state.PauseTiming();
        Clean(target);
        state.ResumeTiming();
        auto d = std::make_shared<WebRequestDownload>(f.server.Url("/"));
        d->Start(f.out.string(), "big.bin", 0, nullptr, nullptr, 0);
        if (!WaitDone(*d)) state.SkipWithError("the download failed");
    }
    CheckSize(state, target, kBig);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBig));
}
// Real time is needed because the benchmark thread mostly sleeps in WaitDone, so its CPU time
// would miss the transfer.
BENCHMARK(BM_Download256MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlAnchor256MiB(benchmark::State& state) {
    Fixture& f = Shared();
    const fs::path target = f.out / "big-curl.bin";
    state.SetLabel("curl -s -o");
    for (auto _ : state) {
        state.PauseTiming();
        Clean(target);
        state.ResumeTiming();
        // The measured time includes starting the curl process and waiting for its exit.
        if (!WaitCurl(SpawnCurl(f.server.Url("/big.bin"), target.string()))) state.SkipWithError("curl failed");
    }
    CheckSize(state, target, kBig);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBig));
}
BENCHMARK(BM_CurlAnchor256MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// One iteration: a run the server drops at half, then the resuming run.
// Counters: what the server sent after the drop, and what was missing.
void BM_ResumeAfterDropAtHalf64MiB(benchmark::State& state) {
    Fixture& f = Shared();
    const fs::path target = f.out / "half.bin";
    std::int64_t after = 0, missing = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Clean(target);
        // The drop comes after 33,554,432 bytes.
        f.server.SetFault("/half.bin", {.dropAfterBytes = static_cast<std::int64_t>(kHalfRun / 2)});
        state.ResumeTiming();
        auto d = std::make_shared<WebRequestDownload>(f.server.Url("/"));
        d->Start(f.out.string(), "half.bin", 0, nullptr, nullptr, 0);
        // The result is ignored because the server cuts this run short on purpose.
        WaitDone(*d);
        state.PauseTiming();
        std::error_code ec;
        // The partial file's size less 32 counts as content received: a size of 33,554,464 gives
        // 33,554,432, leaving as many missing. If the file is absent the size reads as -1, and
        // missing exceeds the whole file.
        const auto partial = static_cast<std::int64_t>(fs::file_size(target.string() + ".download", ec)) - 32;
        missing = static_cast<std::int64_t>(kHalfRun) - partial;
        // Both calls must precede the second Start: the drop must not hit the resumed run, and the
        // byte count must cover that run alone.
        f.server.ClearFaults();
        f.server.ResetCounters();
        state.ResumeTiming();
        d->Start(f.out.string(), "half.bin", 0, nullptr, nullptr, 0);
        if (!WaitDone(*d)) state.SkipWithError("the resume failed");
        state.PauseTiming();
        after = f.server.bytesSent("/half.bin");
        // Timing must be running again here, since the next iteration opens with PauseTiming.
        state.ResumeTiming();
    }
    CheckSize(state, target, kHalfRun);
    state.counters["sent_after_drop"] = static_cast<double>(after);
    state.counters["missing_at_drop"] = static_cast<double>(missing);
    // Compares the last iteration's figures; equality means the server sent exactly the absent
    // part.
    if (after != missing) state.SkipWithError("the resume fetched more than the missing bytes");
}
BENCHMARK(BM_ResumeAfterDropAtHalf64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FiveParallelPacks16MiB(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kParallel; ++i) Clean(f.out / ("pack" + std::to_string(i) + ".bin"));
        state.ResumeTiming();
        std::vector<std::shared_ptr<WebRequestDownload>> all;
        // Every download is started before the first wait, so they overlap.
        for (int i = 0; i < kParallel; ++i) {
            all.push_back(std::make_shared<WebRequestDownload>(f.server.Url("/")));
            all.back()->Start(f.out.string(), "pack" + std::to_string(i) + ".bin", 0, nullptr, nullptr, 0);
        }
        // Waiting in order still ends with the slowest download, whichever that is.
        for (auto& d : all)
            if (!WaitDone(*d)) state.SkipWithError("a download failed");
    }
    for (int i = 0; i < kParallel; ++i) CheckSize(state, f.out / ("pack" + std::to_string(i) + ".bin"), kPack);
    // One iteration counts 5 x 16 MiB, or 83,886,080 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPack * kParallel));
}
BENCHMARK(BM_FiveParallelPacks16MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlAnchorFiveParallelPacks16MiB(benchmark::State& state) {
    Fixture& f = Shared();
    state.SetLabel("5 x curl -s -o");
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kParallel; ++i) Clean(f.out / ("curl-pack" + std::to_string(i) + ".bin"));
        state.ResumeTiming();
        std::vector<pid_t> pids;
        for (int i = 0; i < kParallel; ++i)
            pids.push_back(SpawnCurl(f.server.Url("/pack" + std::to_string(i) + ".bin"),
                                     (f.out / ("curl-pack" + std::to_string(i) + ".bin")).string()));
        // Each child is waited for by its own pid, so the order in which they exit does not
        // matter.
        for (pid_t p : pids)
            if (!WaitCurl(p)) state.SkipWithError("curl failed");
    }
    for (int i = 0; i < kParallel; ++i) CheckSize(state, f.out / ("curl-pack" + std::to_string(i) + ".bin"), kPack);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPack * kParallel));
}
BENCHMARK(BM_CurlAnchorFiveParallelPacks16MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
