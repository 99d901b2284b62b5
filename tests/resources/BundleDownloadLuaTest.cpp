// The bundle list downloader and its companions driven from Lua.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/LoopbackServer.h"
#include "support/LuaScripts.h"
#include "support/NetTest.h"
#include "support/PackFixture.h"

namespace fs = std::filesystem;

namespace {

// Each Script call is a chunk of its own, so what a later script or the C++ side has to reach is
// kept in Lua globals, while locals end with their chunk.
class BundleDownloadScripts : public RuntimeLuaTest {
protected:
    bool StepUntil(const std::function<bool()>& done) { return nettest::StepUntil(rt(), done, 30); }
    loopback::LoopbackServer server;
};

// Three names are asked for and only two were built, so the run has to end as failed and still
// deliver the other two.
TEST_F(BundleDownloadScripts, ARunStartedAndPolledFromAScript) {
    PackFixture pack("paint", 1);
    pack.File("Assets/Game/Paint/a.bytes", std::string(30000, 'a'))
        .File("Assets/Game/Paint/b.bytes", std::string(30000, 'b'))
        .Bundle("paint/a_ab", {"Assets/Game/Paint/a.bytes"})
        .Bundle("paint/b_ab", {"Assets/Game/Paint/b.bytes"})
        .Compressed();
    const auto result = pack.BuildServer(pack.root() / "server");
    server.ServeFolder(pack.root() / "server");
    lua->SetGlobal("base", server.Url("/game/paint/1/AssetBundle/"));
    lua->SetGlobal("indexPath", result.resourcesManifest.string());
    lua->SetGlobal("root", (rt().dataPath() / "AssetBundle" / "paint").string());
    lua->SetGlobal("cacheFile", (rt().cachePath() / "paint" / "DownloadCache.cfg").string());
    Script(R"lua(
        local P = AssetBundleBrowser.AssetBundlePacker
        local index = P.ResourcesManifest.Load(indexPath)
        d = P.AssetBundleDownloader(base, 2)
        assert(P.AssetBundleDownloader.CONCURRENCE_DOWNLOAD_NUMBER == 1)
        assert(d:Start(root, {"paint/a_ab", "paint/b_ab", "paint/nothing_ab"}, index))
        assert(d.URL == base and d.Root:find("paint"))
    )lua");
    // Each pass copies d.IsDone into a global and reads it back; a value that is not a boolean
    // counts as not done.
    ASSERT_TRUE(StepUntil([&] {
        Script("done = d.IsDone");
        return lua->GetGlobal("done").AsBool().value_or(false);
    }));
    // Two names complete, one fails and none is left over. CompletedSize still equals TotalSize,
    // so the name that failed leaves no gap between them. The cache is read back into a second
    // DownloadCache, so those checks rest on the saved file and not on the object that wrote it.
    // Calls expected to raise go through pcall, since an error would otherwise end the script.
    Script(R"lua(
        local P = AssetBundleBrowser.AssetBundlePacker
        assert(d.IsFailed and d.ErrorCode == P.emErrorCode.DownloadFailed)
        assert(#d.CompleteDownloads == 2 and #d.ImcompleteDownloads == 0)
        assert(d.FailedDownloads[1] == "paint/nothing_ab")
        assert(d.CompletedSize == d.TotalSize and d.TotalSize > 0)
        local cache = P.DownloadCache()
        for _, name in ipairs(d.CompleteDownloads) do cache:Add(name, "0123456789abcdef0123456789abcdef") end
        assert(cache:Save(cacheFile))
        local read = P.DownloadCache()
        assert(read:Load(cacheFile) and read:HasData() and read:IsExist("paint/b_ab"))
        assert(read:GetHash("paint/a_ab") == "0123456789abcdef0123456789abcdef" and read:GetHash("x") == nil)
        assert(read.AssetBundles["paint/a_ab"] ~= nil)
        assert(P.Compress.IsCompressFile("x.7z") and P.Compress.GetDefaultFileName("x.7z") == "x")
        assert(P.Compress.GetCompressFileName("x") == "x.7z" and P.Compress.EXTENSION == ".7z")
        -- Files outside the allowed folders are refused.
        local ok, err = pcall(function() return P.Compress.DecompressFile("/etc/passwd.7z") end)
        assert(not ok)
        ok, err = pcall(function() return d:Start("/etc", {"paint/a_ab"}, nil) end)
        assert(not ok)
    )lua");
    // The name "paint/b_ab" is appended to a root that already ends in "paint", hence the folder
    // twice in the path.
    EXPECT_EQ(fs::file_size(rt().dataPath() / "AssetBundle" / "paint" / "paint" / "b_ab"), result.Find("paint/b_ab")->size);
}

TEST_F(BundleDownloadScripts, AnAddressChosenFromAScript) {
    lua->SetGlobal("good", server.Url("/packs/"));
    // The refused address stands first in the list, so ending on the good one means getting past a
    // failure. The test starts no server on that port.
    lua->SetGlobal("refused", "http://127.0.0.1:" + std::to_string(loopback::FreePort()) + "/");
    Script(R"lua(
        v = AssetBundleBrowser.URLVerifier({refused, good})
        v.verifyTimeout = 5
        v:Start()
    )lua");
    ASSERT_TRUE(StepUntil([&] {
        Script("done = v.IsDone");
        return lua->GetGlobal("done").AsBool().value_or(false);
    }));
    // The second argument of the first assert puts the address actually chosen into the failure
    // message. Abort empties URL but leaves IsDone true.
    Script(R"lua(
        assert(v.URL == good, v.URL)
        assert(v:Verify(good) and not v:Verify(refused))
        v:Abort()
        assert(v.IsDone and v.URL == "")
    )lua");
}

}  // namespace
