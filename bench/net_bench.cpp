// A 64 MiB GET from the loopback server into a file: through WebRequest
// (DownloadHandlerFile, the runtime's worker) and, as the anchor, through
// the curl program (`curl -s -o`) or, without it, libcurl's easy interface
// on the calling thread.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/host/TestRuntime.h"
#include "engine/net/WebRequest.h"
#include "support/LoopbackServer.h"

// Serves one generated file from a shared local server and times fetching it to the same output
// path in two ways. The first sends a WebRequest and blocks until it completes; the second starts
// the curl program, or calls libcurl in process when that program is not there. Both run Check()
// on the output once their loop has ended.
extern char** environ;

namespace {

constexpr std::size_t kSize = std::size_t{64} << 20;

struct Fixture {
    loopback::LoopbackServer server;
    std::filesystem::path out;
    Fixture() {
        std::string bytes(kSize, '\0');
        // Gives a pattern that repeats every 2048 bytes: 0, 16, 32, 49 and so on.
        for (std::size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<char>((i * 131) >> 3);
        server.WriteFile("big.bin", bytes);
        out = engine::MakeTempFolder("velor-net-bench") / "big.bin";
    }
    ~Fixture() { std::filesystem::remove_all(out.parent_path()); }
    std::string url() const { return server.Url("/big.bin"); }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// Compares the size only, not the content. On a missing file file_size returns the largest value,
// so that case is reported too.
void Check(benchmark::State& state, const std::filesystem::path& file) {
    std::error_code ec;
    if (std::filesystem::file_size(file, ec) != kSize) state.SkipWithError("the file did not arrive whole");
}

void BM_WebRequestFile64MiB(benchmark::State& state) {
    Fixture& f = Shared();
    engine::TestRuntime rt;
    for (auto _ : state) {
        auto request = engine::WebRequest::Get(f.url());
        request->set_downloadHandler(std::make_shared<engine::DownloadHandlerFile>(f.out.string()));
        request->SendWebRequest();
        // Blocks until the request is over, so result() is final and the next round can write the
        // same path.
        request->WaitForCompletion();
        if (request->result() != engine::WebRequestResult::Success) state.SkipWithError(request->error().c_str());
    }
    Check(state, f.out);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_WebRequestFile64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// Tests the same fixed path that posix_spawn is given, not a search through PATH.
bool HaveCurlProgram() { return ::access("/usr/bin/curl", X_OK) == 0; }

// libcurl stops a transfer when the callback returns fewer bytes than it was handed; it passes
// size as 1, so fwrite's item count is a byte count.
std::size_t WriteTo(char* data, std::size_t size, std::size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file));
}

void BM_CurlAnchorFile64MiB(benchmark::State& state) {
    Fixture& f = Shared();
    // Decided once, so the label holds for all rounds.
    const bool program = HaveCurlProgram();
    state.SetLabel(program ? "curl -s -o" : "libcurl easy");
    for (auto _ : state) {
        if (program) {
            // Named strings keep the pointers in argv valid until the spawn.
            std::string url = f.url(), out = f.out.string();
            char* argv[] = {const_cast<char*>("curl"), const_cast<char*>("-s"), const_cast<char*>("-o"), out.data(),
                            url.data(), nullptr};
            pid_t pid = 0;
            if (::posix_spawn(&pid, "/usr/bin/curl", nullptr, nullptr, argv, environ) != 0) {
                state.SkipWithError("cannot start curl");
                break;
            }
            int status = 0;
            ::waitpid(pid, &status, 0);
        } else {
            std::FILE* file = std::fopen(f.out.c_str(), "wb");
            CURL* easy = curl_easy_init();
            // libcurl copies the URL, so the temporary string may die after this call.
            curl_easy_setopt(easy, CURLOPT_URL, f.url().c_str());
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteTo);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, file);
            curl_easy_perform(easy);
            curl_easy_cleanup(easy);
            // Flushes what stdio still buffers; until then the file on disk could be shorter than
            // what was received.
            std::fclose(file);
        }
    }
    Check(state, f.out);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_CurlAnchorFile64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
