// The bundle list downloader against a real pack from the pack tool,
// served by a loopback server: parallel workers, compressed bundles,
// resumes, every way a bundle can fail, and the end of a run.
#include "resources/AssetBundleDownloader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/net/HttpClient.h"
#include "resources/Compress.h"
#include "resources/DownloadCache.h"
#include "resources/ResourcesManifest.h"
#include "support/LoopbackServer.h"
#include "support/PackFixture.h"
#include "support/RuntimeTest.h"
#include "support/Files.h"

using namespace AssetBundleBrowser::AssetBundlePacker;
namespace fs = std::filesystem;

namespace {

// Fills the string from a linear congruential generator: the same seed gives the same bytes, so a
// failing run can be repeated. The unsigned arithmetic may wrap at 32 bits, and the top byte is
// taken because the low bits of such a generator repeat after short periods.
std::string Noise(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    std::uint32_t x = seed * 2654435761u + 7u;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

using testfiles::ReadAll;

// Polls every 2 ms until the condition holds or the time is up. The condition is tested before the
// clock, so one that already holds returns true without sleeping.
bool WaitFor(const std::function<bool()>& done, double seconds = 30) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool Has(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// A pack of five bundles of random bytes; "paint/art/b_ab" is stored
// compressed on the server.
class Downloader : public RuntimeTest {
protected:
    static constexpr const char* A = "paint/prefab/a_ab";
    static constexpr const char* B = "paint/art/b_ab";
    static constexpr const char* C = "paint/ui/c_ab";
    static constexpr const char* D = "paint/ui/d_ab";
    static constexpr const char* E = "paint/ui/e_ab";

    void SetUp() override {
        RuntimeTest::SetUp();
        // Bundle names are appended to this folder and begin with the pack name too, so A ends up
        // in AssetBundle/paint/paint/prefab/a_ab.
        target_ = rt().dataPath() / "AssetBundle" / "paint";
        // Each file has its own seed, so a bundle saved under another's name would fail the byte
        // comparison. The 120000 bytes of A leave room for a drop after 50000.
        pack_.File("Assets/Game/Paint/a.bytes", Noise(120000, 1))
            .File("Assets/Game/Paint/b.bytes", Noise(120000, 2))
            .File("Assets/Game/Paint/c.bytes", Noise(60000, 3))
            .File("Assets/Game/Paint/d.bytes", Noise(5000, 4))
            .File("Assets/Game/Paint/e.bytes", Noise(5000, 5))
            .Bundle(A, {"Assets/Game/Paint/a.bytes"})
            .Bundle(B, {"Assets/Game/Paint/b.bytes"})
            .Compressed()
            .Bundle(C, {"Assets/Game/Paint/c.bytes"})
            .Bundle(D, {"Assets/Game/Paint/d.bytes"})
            .Bundle(E, {"Assets/Game/Paint/e.bytes"});
        Build();
    }

    // Runs once from SetUp and again in a test that adds faults, because they take effect when the
    // pack is built. The index is loaded anew so that it matches the files now served. A failed
    // ASSERT leaves only this helper, not the test that called it.
    void Build() {
        result_ = pack_.BuildServer(pack_.root() / "server");
        server_.ServeFolder(pack_.root() / "server");
        index_ = ResourcesManifest::Load(result_.resourcesManifest.string());
        ASSERT_TRUE(index_);
    }

    // The full address for the downloader; Path gives the same place without the host, as the
    // server's faults and counters are keyed by it.
    std::string Base() const { return server_.Url("/game/paint/1/AssetBundle/"); }
    std::string Path(const std::string& file) const { return "/game/paint/1/AssetBundle/" + file; }
    std::string Shipped(const std::string& bundle) const { return ReadAll(result_.Find(bundle)->file); }
    std::string Received(const std::string& bundle) const { return ReadAll(target_ / bundle); }
    std::string Root() const { return target_.string(); }

    // The bytes that travel, not those on disk afterwards: the compressed size for B, the plain
    // size for the rest. The name must be listed in the index, since its entry is read directly.
    std::int64_t DownloadLength(const std::string& bundle) const {
        const auto* r = index_->Find(bundle);
        return r->IsCompress ? r->CompressSize : r->Size;
    }

    // Ends when the run is over, whether it succeeded or not; the callers check the outcome. The
    // log is flushed only then, before they search it.
    void RunToEnd(AssetBundleDownloader& d) {
        ASSERT_TRUE(WaitFor([&] { return d.IsDone(); })) << "pending: " << d.ImcompleteDownloads().size();
        log().Flush();
    }

    PackFixture pack_{"paint", 1};
    velor::pack::PackResult result_;
    std::shared_ptr<ResourcesManifest> index_;
    loopback::LoopbackServer server_;
    fs::path target_;
};

TEST_F(Downloader, FetchesPlainAndCompressedBundlesInParallel) {
    // Slow bodies, so that the three workers overlap.
    server_.SetGlobalFault({.bytesPerSecond = 400000});
    const int limitBefore = engine::HttpClient::maxConnectionsPerHost();
    AssetBundleDownloader d(Base(), 3);
    const std::vector<std::string> names = {A, B, C, D, E};
    ASSERT_TRUE(d.Start(Root(), names, index_));
    EXPECT_FALSE(d.IsDone());
    std::int64_t total = 0;
    for (const auto& n : names) total += DownloadLength(n);
    // The total is known as soon as Start returns, before the bodies have arrived.
    EXPECT_EQ(d.TotalSize(), total);
    EXPECT_LT(index_->Find(B)->CompressSize, total);
    RunToEnd(d);

    EXPECT_EQ(d.ErrorCode(), emErrorCode::None);
    EXPECT_FALSE(d.IsFailed());
    EXPECT_TRUE(d.ImcompleteDownloads().empty());
    EXPECT_TRUE(d.FailedDownloads().empty());
    const auto complete = d.CompleteDownloads();
    EXPECT_EQ(complete.size(), names.size());
    for (const auto& n : names) {
        EXPECT_TRUE(Has(complete, n)) << n;
        EXPECT_EQ(Received(n), Shipped(n)) << n;
    }
    // Progress counts downloaded bytes, so B adds the length of its .7z and not its size after
    // decompression.
    EXPECT_EQ(d.CompletedSize(), total);
    // The compressed bundle came as its ".7z" form, which is gone now.
    EXPECT_EQ(server_.requests(Path(std::string(B) + ".7z")), 1);
    EXPECT_EQ(server_.requests(Path(B)), 0);
    EXPECT_FALSE(fs::exists(target_ / "paint/art/b_ab.7z"));
    EXPECT_EQ(d.workerCount(), 3);
    // At least 2 proves an overlap and at most 3 is the size of the pool; whether all three
    // connect at the same moment depends on timing.
    EXPECT_GE(server_.peakConnections(), 2);
    EXPECT_LE(server_.peakConnections(), 3);
    // The pool is the limit; nothing process-wide was changed.
    EXPECT_EQ(engine::HttpClient::maxConnectionsPerHost(), limitBefore);
}

// With a single worker, the default, the names are taken one after another, so the finished list
// has the order of the request and can be compared whole.
TEST_F(Downloader, OneWorkerFetchesInListOrderAndIsReused) {
    AssetBundleDownloader d(Base());
    ASSERT_TRUE(d.Start(Root(), std::vector<std::string>{C, D, E}, index_));
    RunToEnd(d);
    EXPECT_EQ(d.CompleteDownloads(), (std::vector<std::string>{C, D, E}));
    EXPECT_EQ(d.workerCount(), 1);
    // The one-name form, on the same downloader.
    ASSERT_TRUE(d.Start(Root(), std::string(A), index_));
    RunToEnd(d);
    // The second Start replaces the lists and totals: C, D and E are gone, and the total is the
    // length of A alone.
    EXPECT_EQ(d.CompleteDownloads(), std::vector<std::string>{A});
    EXPECT_EQ(d.TotalSize(), DownloadLength(A));
    EXPECT_EQ(d.workerCount(), 1);
}

TEST_F(Downloader, ADroppedConnectionFailsThatBundleAndTheNextRunResumesIt) {
    server_.SetFault(Path(A), {.dropAfterBytes = 50000});
    {
        AssetBundleDownloader d(Base(), 2);
        ASSERT_TRUE(d.Start(Root(), std::vector<std::string>{A, C, D}, index_));
        RunToEnd(d);
        EXPECT_EQ(d.ErrorCode(), emErrorCode::DownloadFailed);
        EXPECT_EQ(d.FailedDownloads(), std::vector<std::string>{A});
        EXPECT_TRUE(Has(d.CompleteDownloads(), C));
        EXPECT_TRUE(Has(d.CompleteDownloads(), D));
        EXPECT_EQ(Received(C), Shipped(C));
    }
    // What arrived waits in the temporary file for the next run.
    const fs::path partial = target_ / "paint/prefab/a_ab.download";
    ASSERT_TRUE(fs::exists(partial));
    EXPECT_GE(fs::file_size(partial), 50000u);
    server_.ClearFaults();
    // Without the reset, bytesSent below would include the first, broken transfer.
    server_.ResetCounters();

    AssetBundleDownloader again(Base(), 2);
    ASSERT_TRUE(again.Start(Root(), std::vector<std::string>{A}, index_));
    RunToEnd(again);
    EXPECT_EQ(again.ErrorCode(), emErrorCode::None);
    EXPECT_EQ(Received(A), Shipped(A));
    EXPECT_FALSE(fs::exists(partial));
    const auto headers = server_.lastHeaders(Path(A));
    auto range = headers.find("Range");
    ASSERT_NE(range, headers.end());
    // Offsets start at zero, so with bytes 0 to 49999 on disk the request asks for everything from
    // 50000 on.
    EXPECT_EQ(range->second, "bytes=50000-");
    EXPECT_LT(server_.bytesSent(Path(A)), static_cast<std::int64_t>(Shipped(A).size()));
    // Only the bytes of this run count; the 50000 kept from the earlier one are left out.
    EXPECT_EQ(again.CompletedSize(), static_cast<std::int64_t>(Shipped(A).size()) - 50000);
}

// Names that never reach the server, a file the server lacks, and the
// good bundles of the same run, which still arrive.
TEST_F(Downloader, EveryRequestedNameEndsFinishedOrFailed) {
    // The index still lists B, so its name passes the checks and the failure comes from the
    // server.
    fs::remove(pack_.root() / "server" / "game" / "paint" / "1" / "AssetBundle" / "paint" / "art" / "b_ab.7z");
    // The first name is well formed but not in the pack. The others hold a parent step, a leading
    // slash, a query, a fragment or a space. All six are to end as failed, with a warning and
    // exactly one FAILED line each.
    const std::vector<std::string> bad = {"paint/missing_ab", "../paint/escape_ab", "/etc/passwd",
                                          "paint/ui/c_ab?x=1", "paint/ui/c_ab#frag", "paint/a b"};
    std::vector<std::string> names = {C};
    names.insert(names.end(), bad.begin(), bad.end());
    names.push_back(B);
    names.push_back(D);
    names.push_back(C);  // asked twice: fetched once
    AssetBundleDownloader d(Base(), 2);
    ASSERT_TRUE(d.Start(Root(), names, index_));
    RunToEnd(d);

    EXPECT_TRUE(d.IsDone());
    EXPECT_EQ(d.ErrorCode(), emErrorCode::DownloadFailed);
    EXPECT_TRUE(d.ImcompleteDownloads().empty());
    const auto failed = d.FailedDownloads();
    for (const auto& n : bad) {
        EXPECT_TRUE(Has(failed, n)) << n;
        EXPECT_EQ(log().CountContaining("FAILED ==>" + n + "  <= "), 1) << n;
        EXPECT_TRUE(log().Contains(engine::LogType::Warning, "AssetBundleName is invalid. ->" + n)) << n;
    }
    // The compressed bundle answered 404: its own name failed, once.
    EXPECT_TRUE(Has(failed, B));
    EXPECT_EQ(server_.requests(Path(std::string(B) + ".7z")), 1);
    EXPECT_TRUE(log().Contains("<----NotFound"));
    EXPECT_EQ(failed.size(), bad.size() + 1);
    EXPECT_EQ(d.CompleteDownloads(), (std::vector<std::string>{C, D}));
    EXPECT_EQ(server_.requests(Path(C)), 1);
    EXPECT_EQ(server_.requests(Path("missing_ab")), 0);
    // Only names the index lists count towards the total.
    EXPECT_EQ(d.TotalSize(), DownloadLength(C) + DownloadLength(B) + DownloadLength(D));
}

TEST_F(Downloader, AFileOfTheWrongLengthFailsAndIsDeleted) {
    // SetUp has already built a good pack, so the faults need the second Build to reach the server
    // folder and the index.
    pack_.Fault(velor::pack::FaultKind::WrongSize, A).Fault(velor::pack::FaultKind::WrongSize, B);
    Build();
    AssetBundleDownloader d(Base(), 3);
    ASSERT_TRUE(d.Start(Root(), std::vector<std::string>{A, B, C}, index_));
    RunToEnd(d);
    EXPECT_EQ(d.ErrorCode(), emErrorCode::DownloadFailed);
    const auto failed = d.FailedDownloads();
    EXPECT_TRUE(Has(failed, A));
    // The ".7z" had the right length; what it decompresses to did not match.
    EXPECT_TRUE(Has(failed, B));
    EXPECT_EQ(d.CompleteDownloads(), std::vector<std::string>{C});
    // Nothing may stay under a final name, where a file of the wrong length would pass for a
    // finished bundle.
    EXPECT_FALSE(fs::exists(target_ / "paint/prefab/a_ab"));
    EXPECT_FALSE(fs::exists(target_ / "paint/art/b_ab"));
    EXPECT_FALSE(fs::exists(target_ / "paint/art/b_ab.7z"));
}

TEST_F(Downloader, ACompressedFileThatDoesNotDecodeFails) {
    // The server's ".7z" keeps its length but its stream is damaged.
    const fs::path seven = pack_.root() / "server" / "game" / "paint" / "1" / "AssetBundle" / "paint" / "art" / "b_ab.7z";
    std::string bytes = ReadAll(seven);
    // Bytes 40, 137, 234 and so on are changed. XOR with a value other than zero alters each byte
    // it touches, and the length stays the same, so a length check can't notice the damage.
    for (std::size_t i = 40; i < bytes.size(); i += 97) bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    // The temporary stream is closed at the end of this statement, so the file is fully written
    // before the download starts.
    std::ofstream(seven, std::ios::binary | std::ios::trunc) << bytes;
    AssetBundleDownloader d(Base());
    ASSERT_TRUE(d.Start(Root(), std::vector<std::string>{B}, index_));
    RunToEnd(d);
    EXPECT_EQ(d.FailedDownloads(), std::vector<std::string>{B});
    EXPECT_FALSE(fs::exists(target_ / "paint/art/b_ab"));
    EXPECT_FALSE(fs::exists(target_ / "paint/art/b_ab.7z"));
}

TEST_F(Downloader, StartWithoutIndexIsDoneAtOnce) {
    AssetBundleDownloader d(Base());
    // A refused Start still leaves the downloader done, so that code polling IsDone doesn't wait
    // forever; the cause is in ErrorCode.
    EXPECT_FALSE(d.Start(Root(), std::vector<std::string>{A}, nullptr));
    EXPECT_TRUE(d.IsDone());
    EXPECT_EQ(d.ErrorCode(), emErrorCode::ParameterError);
    EXPECT_TRUE(log().Contains(engine::LogType::Error, "AssetBundleDownloader: Start -> resources_manifest is null"));
    // An empty list ends at once too.
    EXPECT_TRUE(d.Start(Root(), std::vector<std::string>{}, index_));
    EXPECT_TRUE(d.IsDone());
    EXPECT_EQ(d.ErrorCode(), emErrorCode::None);
    EXPECT_THROW(AssetBundleDownloader(Base(), 0), engine::ArgumentError);
}

// Abort and Cancel while the second of five bundles is under way: the run
// is over at once, the bundle under way and the three after it fail, and
// those three are never requested.
TEST_F(Downloader, AbortAndCancelEndTheRunAtOnce) {
    for (const bool abort : {true, false}) {
        SCOPED_TRACE(abort ? "Abort" : "Cancel");
        // Both passes share the server and the log, so the counts of the first must not leak into
        // the second.
        server_.ResetCounters();
        log().Clear();
        server_.SetFault(Path(A), {.stallAfterBytes = 1000});
        {
            AssetBundleDownloader d(Base());
            ASSERT_TRUE(d.Start(Root(), std::vector<std::string>{D, A, C, E, B}, index_));
            // With one worker, a stalled body of A means that D is finished and C, E and B haven't
            // been started.
            ASSERT_TRUE(WaitFor([&] { return server_.stalledBodies() == 1; }));
            EXPECT_EQ(d.CompleteDownloads(), std::vector<std::string>{D});
            if (abort) d.Abort();
            else d.Cancel();
            EXPECT_TRUE(d.IsDone());
            EXPECT_EQ(d.ErrorCode(), emErrorCode::DownloadFailed);
            EXPECT_TRUE(d.ImcompleteDownloads().empty());
            EXPECT_EQ(d.FailedDownloads(), (std::vector<std::string>{A, C, E, B}));
            // The downloader goes while the cancelled transfer may still be
            // ending; it waits for its callbacks.
        }
        server_.ReleaseStalls();
        server_.ClearFaults();
        EXPECT_EQ(server_.requests(Path(C)), 0);
        EXPECT_EQ(server_.requests(Path(E)), 0);
        EXPECT_EQ(server_.requests(Path(std::string(B) + ".7z")), 0);
        log().Flush();
        // C was never requested but still gets its FAILED line, once.
        EXPECT_EQ(log().CountContaining("FAILED ==>" + std::string(C) + "  <= "), 1);
    }
}

// A run that failed leaves what it finished to the download cache, which
// the next run reads back.
TEST_F(Downloader, WhatAFailedRunFinishedIsRecordedInTheDownloadCache) {
    // The failure sits between two good bundles, so E shows that the run goes on after it.
    server_.SetFault(Path(C), {.status = 500});
    AssetBundleDownloader d(Base());
    ASSERT_TRUE(d.Start(Root(), std::vector<std::string>{D, C, E}, index_));
    RunToEnd(d);
    ASSERT_TRUE(d.IsFailed());
    const fs::path file = rt().cachePath() / "paint" / "DownloadCache.cfg";
    {
        DownloadCache cache;
        EXPECT_FALSE(cache.Load(file.string()));
        // Only finished names are added, each with the hash from the pack tool, which leaves C
        // out.
        for (const auto& n : d.CompleteDownloads()) cache.Add(n, result_.Find(n)->hash);
        ASSERT_TRUE(cache.Save(file.string()));
    }
    // A new object, so that what it holds can only come from the file.
    DownloadCache read;
    ASSERT_TRUE(read.Load(file.string()));
    EXPECT_TRUE(read.HasData());
    EXPECT_TRUE(read.IsExist(D));
    EXPECT_TRUE(read.IsExist(E));
    EXPECT_FALSE(read.IsExist(C));
    EXPECT_EQ(read.GetHash(D), result_.Find(D)->hash);
    EXPECT_EQ(read.GetHash(C), std::nullopt);
    EXPECT_EQ(read.Data.AssetBundles.at(E).AssetBundleName, E);
    EXPECT_EQ(result_.Find(D)->hash.size(), 32u);
}

}  // namespace
