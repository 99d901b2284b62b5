// Extended resources fetched from a loopback server into the runtime's
// persistent folder, from C++ and from Lua.
#include "resources/ExtendResManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/CoroutineRunner.h"
#include "engine/app/Application.h"
#include "engine/core/GameObject.h"
#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "resources/CryptUtils.h"
#include "support/LuaScripts.h"
#include "support/NetTest.h"

using namespace engine;
namespace fs = std::filesystem;
using MainApp::ExtendResInfo;
using Info = ExtendResManager::Info;

namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

Routine Then(Routine routine, bool* ended) {
    co_yield std::move(routine);
    *ended = true;
}

Info Record(std::string url, std::string localPath, std::string md5 = "", std::int64_t version = 0,
            ExtendResInfo::UpdateType type = ExtendResInfo::UpdateType::Update) {
    auto info = std::make_shared<ExtendResInfo>();
    info->url = std::move(url);
    info->localPath = std::move(localPath);
    info->md5 = std::move(md5);
    info->version = version;
    info->updateType = type;
    return info;
}

class ExtendResManagerTest : public NetTest {
protected:
    static ExtendResManager* M() { return ExtendResManager::Instance(); }
    // Runs DownloadOne to its end; false when it never ended.
    bool Download(const std::string& id, ExtendResManager::Notify notify = nullptr) {
        bool ended = false;
        M()->StartCoroutine(Then(M()->DownloadOne(id, std::move(notify)), &ended));
        return StepUntil([&] { return ended; });
    }
    fs::path Data() { return rt().dataPath(); }
};

TEST_F(ExtendResManagerTest, AResourceGoesToItsLocalPathInsideThePersistentFolderOnly) {
    server.WriteFile("res/pic.png", "picture");
    struct Case {
        std::string localPath;
        std::string expected;  // relative to the persistent folder; "" when refused
    };
    const std::string data = Data().string();
    const std::vector<Case> cases = {
        {"extend/pic.png", "extend/pic.png"},
        {"pic.png", "pic.png"},
        {data + "/deep/er/pic.png", "deep/er/pic.png"},
        {"../pic.png", ""},
        {"extend/../../pic.png", ""},
        {"extend//pic.png", ""},
        {"/tmp/pic.png", ""},
        {data + "/../pic.png", ""},
        {data + "x/pic.png", ""},
        {"extend\\pic.png", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.localPath);
        const std::int64_t before = server.requests("/res/pic.png");
        M()->ExtendResInfoDic["pic"] = Record(server.Url("/res"), c.localPath);
        ASSERT_TRUE(Download("pic"));
        if (c.expected.empty()) {
            EXPECT_EQ(ExtendResManager::ResolveLocalPath(c.localPath), "");
            EXPECT_FALSE(M()->IsDownloaded("pic"));
            EXPECT_EQ(server.requests("/res/pic.png"), before) << "nothing is fetched for a refused path";
        } else {
            EXPECT_EQ(ExtendResManager::ResolveLocalPath(c.localPath), data + "/" + c.expected);
            EXPECT_TRUE(M()->IsDownloaded("pic")) << log().Dump();
            EXPECT_EQ(ReadFile(Data() / c.expected), "picture");
            EXPECT_FALSE(fs::exists((Data() / c.expected).parent_path() / ".extend")) << "no temporary folder left";
        }
    }
    EXPECT_FALSE(fs::exists(Data().parent_path() / "pic.png"));
    EXPECT_GT(log().CountContaining("refused the local path"), 0);
}

TEST_F(ExtendResManagerTest, AFileThatDoesNotMatchItsDigestLeavesTheEarlierOneInPlace) {
    server.WriteFile("res/data.bin", "version two");
    const std::string digest = VESKO::CryptUtils::Md5(std::string_view("version two"));
    std::filesystem::create_directories(Data() / "extend");
    std::ofstream(Data() / "extend/data.bin") << "version one";

    M()->ExtendResInfoDic["data"] = Record(server.Url("/res/"), "extend/data.bin", digest);
    ASSERT_TRUE(Download("data"));
    EXPECT_TRUE(M()->IsDownloaded("data"));
    EXPECT_EQ(ReadFile(Data() / "extend/data.bin"), "version two");

    server.WriteFile("res/data.bin", "tampered bytes");
    ASSERT_TRUE(Download("data"));
    EXPECT_FALSE(M()->IsDownloaded("data"));
    EXPECT_EQ(ReadFile(Data() / "extend/data.bin"), "version two");
    EXPECT_TRUE(log().Contains(LogType::Error, "does not match its digest"));
    EXPECT_FALSE(fs::exists(Data() / "extend/.extend"));

    // A lower-case digest reads the same.
    server.WriteFile("res/data.bin", "version two");
    M()->ExtendResInfoDic["data"]->md5 = "";
    for (char c : digest) M()->ExtendResInfoDic["data"]->md5 += static_cast<char>(std::tolower(c));
    ASSERT_TRUE(Download("data"));
    EXPECT_TRUE(M()->IsDownloaded("data"));
}

TEST_F(ExtendResManagerTest, FailuresAreLoggedAndProgressIsReported) {
    struct Case {
        std::string id;
        Info info;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"unknown", nullptr, "no extended resource with the id unknown"},
        {"plain", Record("http://cdn.example.test/res/", "extend/p.bin"), "refused the address"},
        {"scheme", Record("file:///etc/", "extend/passwd"), "refused the address"},
        {"missing", Record(server.Url("/res/"), "extend/none.bin"), "failed: NotFound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        if (c.info) M()->ExtendResInfoDic[c.id] = c.info;
        ASSERT_TRUE(Download(c.id));
        EXPECT_FALSE(M()->IsDownloaded(c.id));
        EXPECT_TRUE(log().Contains(LogType::Error, c.logged)) << log().Dump();
    }

    server.WriteFile("res/big.bin", std::string(200000, 'b'));
    M()->ExtendResInfoDic["big"] = Record(server.Url("/res/"), "extend/big.bin");
    std::atomic<std::int64_t> bytes{0};
    std::atomic<float> progress{0};
    ASSERT_TRUE(Download("big", [&](AssetBundleBrowser::WebRequestDownload&, std::int64_t n, float, float p) {
        bytes += n;
        progress = p;
    }));
    EXPECT_EQ(bytes.load(), 200000);
    EXPECT_FLOAT_EQ(progress.load(), 1.0f);
}

TEST_F(ExtendResManagerTest, MergeInfoNamesTheWebRecordsThatNeedWork) {
    using T = ExtendResInfo::UpdateType;
    const std::vector<Info> local = {Record("u", "a.png", "AA", 3), Record("u", "b.png", "BB", 3),
                                     Record("u", "c.png", "", 3), Record("u", "d.png", "DD", 3)};
    struct Case {
        Info web;
        bool due;
    };
    const std::vector<Case> cases = {
        {Record("u", "a.png", "AA", 3), false},           // the same
        {Record("u", "a.png", "aa", 3), false},           // digests in any case
        {Record("u", "a.png", "", 2), false},             // older, no digest
        {Record("u", "b.png", "BB", 4), true},            // newer
        {Record("u", "c.png", "CC", 3), true},            // a digest the local one lacks
        {Record("u", "d.png", "DD", 3, T::Delete), true},  // to delete
        {Record("u", "e.png", "EE", 1), true},            // new
    };
    std::vector<Info> web;
    std::vector<Info> expected;
    for (const Case& c : cases) {
        web.push_back(c.web);
        if (c.due) expected.push_back(c.web);
    }
    web.push_back(nullptr);
    EXPECT_EQ(ExtendResManager::MergeInfo(local, web), expected);
    EXPECT_EQ(ExtendResManager::MergeInfo({}, {cases[0].web}), std::vector<Info>{cases[0].web});
}

class ExtendResManagerScripts : public RuntimeLuaTest {
protected:
    loopback::LoopbackServer server;
};

TEST_F(ExtendResManagerScripts, AScriptFillsTheTableAndWaitsForTheDownload) {
    server.WriteFile("res/word.txt", "hello");
    auto* host = GameObject::Create("Host")->AddComponent<CoroutineRunner>();
    lua::Push(lua->raw(), static_cast<Object*>(host));
    lua_setglobal(lua->raw(), "host");
    lua->SetGlobal("base", server.Url("/res/"));
    Script(R"lua(
        local M = VESKO.ExtendResManager.Instance
        local info = MainApp.ExtendResInfo()
        info.url = base
        info.localPath = "extend/word.txt"
        M.ExtendResInfoDic = { word = info }
        host:StartCoroutine(function()
            local progressed = false
            coroutine.yield(M:DownloadOne("word", function(d, bytes, speed, progress) progressed = true end))
            while not progressed do coroutine.yield() end
            done = tostring(M:IsDownloaded("word")) .. " " .. tostring(M.ExtendResInfoDic.word.localPath)
        end)
    )lua");
    ASSERT_TRUE(nettest::StepUntil(rt(), [&] { return lua->GetGlobal("done").AsString().has_value(); }));
    EXPECT_EQ(Global("done"), "true extend/word.txt");
    EXPECT_EQ(ReadFile(rt().dataPath() / "extend/word.txt"), "hello");
}

}  // namespace
