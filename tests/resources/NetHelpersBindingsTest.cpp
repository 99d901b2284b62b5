// The request helpers, the session queue and the TCP client driven from
// real Lua scripts against loopback servers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/CoroutineRunner.h"
#include "engine/core/GameObject.h"
#include "engine/image/ImageCodec.h"
#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "resources/NetWorkUtils.h"
#include "support/LuaScripts.h"
#include "support/NetTest.h"
#include "support/ScriptedNetTest.h"

using namespace engine;

namespace {

using NetHelpersBindings = ScriptedNetTest;

TEST_F(NetHelpersBindings, CommonRequestsHandRepliesToScriptsAsTables) {
    server.WriteFile("info.json", R"({"name":"paint","levels":[1,2,3],"meta":{"new":true,"none":null}})");
    // The reply repeats the "sign" header it received, so the script can tell whether the header
    // was really sent.
    server.Handle("POST", "/api", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(R"({"sign":")" + req.get_header_value("sign") + R"("})", "application/json");
    });
    // The argument list decides the kind of request: an address with callbacks fetches, while a
    // body, header name and header value make it a POST whose callback also gets the request.
    // Results go into globals, which the test polls from outside.
    Script(R"lua(
        local C = VESKO.CommonRequests
        runner:StartCoroutine(C.RequestInfo(origin .. "/info.json", function(t)
            got = t.name .. " " .. #t.levels .. " " .. t.levels[3] .. " " .. tostring(t.meta.new) .. " " .. tostring(t.meta.none)
        end))
        runner:StartCoroutine(C.RequestInfo(origin .. "/missing.json", function() missed = "called" end,
                                            function(e) missed = e end))
        runner:StartCoroutine(C.RequestInfo(origin .. "/api", "{}", "sign", "abc", function(req, t)
            posted = req.responseCode .. " " .. t.sign
        end))
        local op = C.SyncRequestInfo(origin .. "/api", "{}", function(t) synced = "sign=" .. t.sign end)
        syncOp = tostring(op ~= nil)
        runner:StartCoroutine(C.RequestImage("", nil, function(e) image = e end))
    )lua");
    // The requests may finish in any order. Waiting for them one after another still works,
    // because a global stays set once its callback has run.
    ASSERT_TRUE(StepUntilGlobal("got"));
    ASSERT_TRUE(StepUntilGlobal("missed"));
    ASSERT_TRUE(StepUntilGlobal("posted"));
    ASSERT_TRUE(StepUntilGlobal("synced"));
    ASSERT_TRUE(StepUntilGlobal("image"));
    // Lua counts from 1, so levels[3] is the last of the three numbers. A JSON null arrives as
    // nil.
    EXPECT_EQ(Global("got"), "paint 3 3 true nil");
    EXPECT_EQ(Global("missed"), "404 Not Found");
    EXPECT_EQ(Global("posted"), "200 abc");
    // The synchronous call passes no header, so the server repeats an empty value.
    EXPECT_EQ(Global("synced"), "sign=");
    EXPECT_EQ(Global("syncOp"), "true");
    EXPECT_EQ(Global("image"), "empty url");
}

TEST_F(NetHelpersBindings, ImageDownloaderAndNetWorkUtilsFromScripts) {
    ImageBuffer image;
    image.width = 7;
    image.height = 1;
    // 7 x 1 pixels at four bytes each make 28. The unusual width is what the scripts report back.
    image.pixels.assign(28, 1);
    const auto png = EncodePng(image);
    server.WriteFile("p.png", std::string(png.begin(), png.end()));
    // GetAll matches callbacks to addresses by position, and the second address has none. OnDone
    // and OnError are attached before the call, so they hear of both results.
    Script(R"lua(
        local d = VESKO.ImageDownloader.Instance
        max = tostring(VESKO.ImageDownloader.MAX_REQUEST)
        d.OnDone:Add(function(req, tex) done = req.url .. " " .. tex.width end)
        d.OnError:Add(function(req, e) failed = e end)
        d:GetAll({ origin .. "/p.png", origin .. "/nothing.png" }, { function(t) first = tostring(t.width) end })
        ip = VESKO.NetWorkUtils.GetIP(VESKO.NetWorkUtils.ADDRESSFAM.IPv4)
        local v6 = VESKO.NetWorkUtils.GetIP(VESKO.NetWorkUtils.ADDRESSFAM.IPv6)
        v6kind = type(v6)
    )lua");
    ASSERT_TRUE(StepUntilGlobal("done"));
    ASSERT_TRUE(StepUntilGlobal("failed"));
    EXPECT_EQ(Global("max"), "10");
    EXPECT_EQ(Global("first"), "7");
    EXPECT_EQ(Global("done"), server.Url("/p.png") + " 7");
    EXPECT_EQ(Global("failed"), "404 Not Found");
    // The address depends on the machine, so the script's answer is compared with the C++ one.
    // IPv6 may be missing altogether, which is why nil is accepted below.
    EXPECT_EQ(Global("ip"), *VESKO::NetWorkUtils::GetIP(VESKO::NetWorkUtils::ADDRESSFAM::IPv4));
    EXPECT_TRUE(Global("v6kind") == "string" || Global("v6kind") == "nil") << Global("v6kind");
}

TEST_F(NetHelpersBindings, TheSessionQueueWithScriptPartsAndPackages) {
    server.Handle("POST", "/api/login", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("welcome " + req.body + " " + req.get_header_value("X-Game"), "text/plain");
    });
    // The responser is asked before a package is queued and can stop it with BREAK. Otherwise the
    // convertor builds the body, here "ann" plus "!", and the package's API name is added to the
    // host address, giving /api/login.
    Script(R"lua(
        local M = VESKO.HttpManager
        M.HTTP_HOST_IP = origin .. "/api/"
        M.HTTPHeader = { ["X-Game"] = "paint" }
        M.DataConvertor = VESKO.HttpDataConvertorFunctions.New(function(p, h) return p:ToJson() .. "!" end)
        local r = VESKO.HttpResponserFunctions()
        r.beforePost = function(p)
            if p.MessageAPI == "blocked" then return VESKO.IHttpResponser.HttpResponseResult.BREAK end
            return VESKO.IHttpResponser.HttpResponseResult.CONTINUE
        end
        M.HttpResponser = r
        M.POST(VESKO.HttpScriptSendPackage("blocked", "x"), function() blocked = "posted" end)
        queued = tostring(#M.HttpSessions)
        local p = VESKO.HttpScriptSendPackage("login", "ann")
        M.POST(p, function(rev) answer = rev.text .. " / " .. rev.headers["Content-Type"] end,
               function(e) answer = "failed " .. e end)
        state = tostring(M.HttpSessions[1].State == VESKO.HttpSession.SessionState.Wait)
        local pk = VESKO.HttpPublicPackage()
        parsed = pk:To_int("42") + pk:To_long("1") .. " " .. tostring(pk:To_bool("TRUE"))
        bad = select(2, pcall(pk.To_int, pk, "4x"))
    )lua");
    ASSERT_TRUE(StepUntilGlobal("answer"));
    EXPECT_EQ(Global("answer"), "welcome ann! paint / text/plain");
    EXPECT_EQ(Global("queued"), "0");
    EXPECT_EQ(Global("blocked"), "<none>");
    // The state is read in the same script run as the POST, before the runtime has stepped, so the
    // session is still waiting.
    EXPECT_EQ(Global("state"), "true");
    // In Lua + binds tighter than .., so 42 and 1 are added before the text is joined. "TRUE"
    // shows that upper case is accepted.
    EXPECT_EQ(Global("parsed"), "43 true");
    // pcall returns false and then the message, and select(2) keeps the message. "4x" must raise
    // an error, not be read as 4.
    EXPECT_NE(Global("bad").find("'4x' is not a valid int"), std::string::npos) << Global("bad");
}

TEST_F(NetHelpersBindings, ConnectorsTalkToAServerFromScripts) {
    loopback::TcpEchoServer echo;
    lua->SetGlobal("port", echo.port());
    Script(R"lua(
        received = ""
        local c = VESKO.Connector()
        c:Initialize(VESKO.MsgReciever(
            function(sender, ok) connected = tostring(ok); sender:Send("ping\0pong") end,
            function(sender, data) received = received .. data end,
            function(sender, n) sent = tostring(n) end,
            function(sender, e) broken = e end))
        c:Connect("127.0.0.1", port)
        connector = c
    )lua");
    // TCP may deliver the data in pieces, so the script appends and the test waits for the full
    // length: 4 + 1 + 4 = 9 bytes.
    ASSERT_TRUE(nettest::StepUntil(rt(), [&] { return Global("received").size() == 9; }));
    EXPECT_EQ(Global("connected"), "true");
    // The length is given because a string built from the literal alone would end at the zero
    // byte.
    EXPECT_EQ(Global("received"), std::string("ping\0pong", 9));
    EXPECT_EQ(Global("sent"), "9");
    // Closes the connection and frees the connector while the echo server still exists; echo is a
    // local and goes before the fixture's Lua state does.
    Script("connector:Disconnect(); connector = nil; collectgarbage()");
}

}  // namespace
