// The downloader's companions: the ".7z" bundle file, the address choice
// and the download cache, on real files and real servers.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "resources/Compress.h"
#include "resources/CryptUtils.h"
#include "resources/DownloadCache.h"
#include "resources/URLVerifier.h"
#include "support/LoopbackServer.h"
#include "support/RuntimeTest.h"
#include "support/Files.h"

using namespace AssetBundleBrowser::AssetBundlePacker;
using AssetBundleBrowser::URLVerifier;
namespace fs = std::filesystem;

namespace {

using testfiles::ReadAll;
using testfiles::WriteAll;
// Returns exactly n bytes in which each line carries the offset where it starts, so a lost or
// shifted chunk changes the content. The loop overshoots and the resize cuts back: for n = 20 the
// first line takes 15 bytes and the second, "bundle bytes 15", is cut to "bundl".
std::string Text(std::size_t n) {
    std::string s;
    while (s.size() < n) s += "bundle bytes " + std::to_string(s.size()) + "\n";
    s.resize(n);
    return s;
}

class BundleFiles : public RuntimeTest {
protected:
    fs::path Dir() { return rt().dataPath() / "files"; }
};

TEST_F(BundleFiles, CompressedNames) {
    struct Case {
        std::string name, compressName, defaultName;
        bool compressed;
    };
    const std::vector<Case> cases = {
        {"paint/ui_ab", "paint/ui_ab.7z", "paint/ui_ab", false},
        {"paint/ui_ab.7z", "paint/ui_ab.7z.7z", "paint/ui_ab", true},
        {"a.7zb", "a.7zb.7z", "ab", true},  // ".7z" anywhere, every occurrence removed
        {"", ".7z", "", false},
    };
    for (const auto& c : cases) {
        // The suffix is added without looking for an existing one, so packing an already packed
        // name gives ".7z.7z". A caller that wants to avoid this has to ask IsCompressFile first.
        EXPECT_EQ(Compress::GetCompressFileName(c.name), c.compressName) << c.name;
        EXPECT_EQ(Compress::IsCompressFile(c.name), c.compressed) << c.name;
        EXPECT_EQ(Compress::GetDefaultFileName(c.name), c.defaultName) << c.name;
    }
    // STREQ compares the characters; EXPECT_EQ on a char pointer would compare addresses.
    EXPECT_STREQ(Compress::EXTENSION, ".7z");
}

TEST_F(BundleFiles, RoundTripInTheBundleFormat) {
    const std::string plain = Text(300000);
    WriteAll(Dir() / "b_ab", plain);
    ASSERT_TRUE(Compress::CompressFile((Dir() / "b_ab").string()));
    const fs::path seven = Dir() / "b_ab.7z";
    ASSERT_TRUE(fs::exists(seven));
    const std::string packed = ReadAll(seven);
    // Default coder properties, a 4 MiB dictionary, then the length.
    EXPECT_TRUE(VESKO::CryptUtils::IsLZMACompressFile(seven.string()));
    // The header is 13 bytes: 5 for properties and dictionary size, 8 for the length. The loop
    // below reads up to packed[12], so a shorter file must stop the test here.
    ASSERT_GE(packed.size(), 13u);
    std::int64_t stored = 0;
    // The length is little-endian, so it is folded from the highest byte down: 300000 is stored as
    // E0 93 04 and then zeros, and builds up as 0x04, 0x0493, 0x0493E0. Without the unsigned cast
    // a byte of 0x80 or more could be sign-extended and spoil the upper bits.
    for (int i = 7; i >= 0; --i) stored = (stored << 8) | static_cast<unsigned char>(packed[5 + i]);
    EXPECT_EQ(stored, static_cast<std::int64_t>(plain.size()));

    // With the source gone, the comparison below can only pass on bytes that DecompressFile wrote.
    fs::remove(Dir() / "b_ab");
    // The default output is the name without ".7z".
    ASSERT_TRUE(Compress::DecompressFile(seven.string()));
    EXPECT_EQ(ReadAll(Dir() / "b_ab"), plain);
    // Onto a longer existing file: exactly the stored length afterwards.
    WriteAll(Dir() / "long", Text(900000));
    // Overwriting in place without truncating would leave 600000 old bytes behind the new 300000.
    ASSERT_TRUE(Compress::DecompressFileLZMA(seven.string(), (Dir() / "long").string()));
    EXPECT_EQ(ReadAll(Dir() / "long"), plain);
    // With the expected length the index gives.
    ASSERT_TRUE(Compress::DecompressFile(seven.string(), (Dir() / "exact").string(),
                                         static_cast<std::int64_t>(plain.size())));
    EXPECT_EQ(ReadAll(Dir() / "exact"), plain);
    // The folder exists and holds files, so this refusal does not come from missing input.
    EXPECT_FALSE(Compress::CompressDirectory(Dir().string(), (Dir() / "all.7z").string()));
}

// Each bad file fails with a logged message and writes no output; an
// earlier output stays as it was.
TEST_F(BundleFiles, BadFilesFailWithoutOutput) {
    const std::string plain = Text(200000);
    WriteAll(Dir() / "src", plain);
    ASSERT_TRUE(Compress::CompressFileLZMA((Dir() / "src").string(), (Dir() / "good.7z").string()));
    const std::string good = ReadAll(Dir() / "good.7z");

    // Rewrites only header bytes 5 to 12 in a copy of the good file, lowest byte first; the stream
    // stays valid. For 1 << 40 only s[10] becomes 1.
    auto withLength = [&](std::uint64_t n) {
        std::string s = good;
        for (int i = 0; i < 8; ++i) s[5 + i] = static_cast<char>(n >> (8 * i));
        return s;
    };
    std::string damaged = good;
    // Starting at 30 keeps the 13-byte header intact, so the failure has to come from the stream.
    // XOR with a nonzero value changes every byte it touches.
    for (std::size_t i = 30; i < damaged.size(); i += 61) damaged[i] = static_cast<char>(damaged[i] ^ 0x33);
    struct Case {
        std::string what;
        std::string bytes;
        std::int64_t expected;  // 0: what the header says
    };
    // With an expected length of 0 there is no index figure to contradict the header. The last
    // case then claims 205000 bytes over a stream that holds 200000, and only decoding can show
    // the gap.
    const std::vector<Case> cases = {
        {"damaged stream", damaged, 0},
        {"truncated", good.substr(0, good.size() / 2), 0},
        {"shorter than the header", good.substr(0, 7), 0},
        // A header claiming a terabyte is refused before anything is
        // decoded when the index says otherwise.
        {"header claims more than the index", withLength(std::uint64_t{1} << 40), static_cast<std::int64_t>(plain.size())},
        {"header claims less than the index", good, static_cast<std::int64_t>(plain.size()) + 1},
        {"stream holds less than the header", withLength(plain.size() + 5000), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(Dir() / "bad.7z", c.bytes);
        WriteAll(Dir() / "out", "earlier");
        // Cleared for each case so that the count below covers one call. Exactly one error is
        // wanted: a silent failure and a failure logged twice both break the test.
        log().Clear();
        EXPECT_FALSE(Compress::DecompressFile((Dir() / "bad.7z").string(), (Dir() / "out").string(), c.expected));
        EXPECT_EQ(log().Count(engine::LogType::Error), 1) << log().Dump();
        EXPECT_EQ(ReadAll(Dir() / "out"), "earlier");
        // Scans the whole folder, since a leftover partial file could carry a name other than that
        // of the output.
        for (const auto& e : fs::directory_iterator(Dir()))
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
    EXPECT_FALSE(Compress::DecompressFile((Dir() / "missing.7z").string()));
    EXPECT_FALSE(Compress::CompressFile((Dir() / "missing").string()));
}

// ---- the address choice ---------------------------------------------------

bool WaitDone(const URLVerifier& v) {
    // The deadline turns a verifier that never finishes into a failed assertion instead of a hung
    // run. The steady clock is unaffected by changes to the system time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!v.IsDone())
        if (std::chrono::steady_clock::now() > end) return false;
        else std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return true;
}

TEST_F(BundleFiles, VerifierChoosesTheFirstAddressThatAnswers) {
    loopback::LoopbackServer first, second;
    const std::string refused = "http://127.0.0.1:" + std::to_string(loopback::FreePort()) + "/packs/";
    {
        // With nothing to try, Start itself completes the work, so no wait is needed before
        // IsDone.
        URLVerifier v({});
        v.Start();
        EXPECT_TRUE(v.IsDone());
        EXPECT_EQ(v.URL(), "");
    }
    struct Case {
        std::vector<std::string> group;
        std::string chosen;
    };
    // Both servers answer, so position in the list alone decides. The second case lists them the
    // other way round to show that.
    const std::vector<Case> cases = {
        {{first.Url("/packs/"), second.Url("/packs/")}, first.Url("/packs/")},
        // A folder the server has not got answers 404: the server is there.
        {{refused, second.Url("/nothing/here/"), first.Url("/packs/")}, second.Url("/nothing/here/")},
        {{refused, refused}, ""},
    };
    for (const auto& c : cases) {
        URLVerifier v(c.group);
        v.Start();
        ASSERT_TRUE(WaitDone(v));
        EXPECT_EQ(v.URL(), c.chosen);
    }
    // Verify checks a single address and returns the result directly, without Start and whatever
    // the group holds.
    EXPECT_TRUE(URLVerifier({}).Verify(first.Url("/")));
    EXPECT_FALSE(URLVerifier({}).Verify(refused));
}

TEST_F(BundleFiles, VerifierAbortEndsAWaitForASlowServer) {
    loopback::LoopbackServer slow, fast;
    // The 20 s delay is shorter than the 30 s limit in WaitDone. If the timeout set below were
    // ignored, the slow server would still answer in time and be chosen, and the last check would
    // catch it.
    slow.SetGlobalFault({.delayHeadersMs = 20000});
    URLVerifier v({slow.Url("/"), fast.Url("/")});
    v.Start();
    EXPECT_FALSE(v.IsDone());
    v.Abort();
    EXPECT_TRUE(v.IsDone());
    // Abort ends the whole search: the fast address is not tried next, and no address is reported.
    EXPECT_EQ(v.URL(), "");
    // A slow server that does not answer in time is passed over.
    URLVerifier timed({slow.Url("/"), fast.Url("/")});
    timed.set_verifyTimeout(0.3);
    timed.Start();
    ASSERT_TRUE(WaitDone(timed));
    EXPECT_EQ(timed.URL(), fast.Url("/"));
}

// ---- the download cache ---------------------------------------------------

TEST_F(BundleFiles, DownloadCacheFile) {
    const fs::path file = rt().cachePath() / "paint" / "DownloadCache.cfg";
    DownloadCache cache;
    EXPECT_FALSE(cache.HasData());
    EXPECT_FALSE(cache.Load(""));
    EXPECT_FALSE(cache.Load(file.string()));
    cache.Add("paint/a_ab", "0123456789abcdef0123456789abcdef");
    cache.Add("paint/b_ab", "fedcba9876543210fedcba9876543210");
    ASSERT_TRUE(cache.Save(file.string()));
    // Parsed independently of DownloadCache, so a writer and reader that agree on a wrong layout
    // would still be caught.
    const auto json = nlohmann::json::parse(ReadAll(file));
    EXPECT_EQ(json["AssetBundles"]["paint/a_ab"]["AssetBundleName"], "paint/a_ab");
    EXPECT_EQ(json["AssetBundles"]["paint/b_ab"]["Hash"], "fedcba9876543210fedcba9876543210");
    // The JSON parser skips a UTF-8 byte-order mark, so the parse above would not notice one.
    // Without the cast a signed char could never equal 0xEF and the check would always pass.
    EXPECT_NE(static_cast<unsigned char>(ReadAll(file)[0]), 0xEF);  // no byte-order mark

    // A fresh object, so that everything found in it came from the file.
    DownloadCache read;
    ASSERT_TRUE(read.Load(file.string()));
    EXPECT_TRUE(read.HasData());
    EXPECT_TRUE(read.IsExist("paint/b_ab"));
    EXPECT_EQ(read.GetHash("paint/a_ab"), "0123456789abcdef0123456789abcdef");
    // An unknown name gives no value at all, which a caller can tell apart from an empty hash.
    EXPECT_EQ(read.GetHash("paint/c_ab"), std::nullopt);

    // A malformed file is logged and leaves what was read before.
    WriteAll(file, "{\"AssetBundles\": [");
    EXPECT_FALSE(read.Load(file.string()));
    EXPECT_TRUE(read.IsExist("paint/a_ab"));
    EXPECT_GE(log().ErrorCount(), 1);
    // A folder where the file should go cannot be written.
    fs::create_directories(rt().cachePath() / "blocked" / "DownloadCache.cfg");
    EXPECT_FALSE(cache.Save((rt().cachePath() / "blocked" / "DownloadCache.cfg").string()));
}

}  // namespace
