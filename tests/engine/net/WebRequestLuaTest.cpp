/*
 * Runs Lua scripts that use the WebRequest API against a loopback server and checks what the
 * scripts observe. The fixture gives each script a host component to start coroutines on and the
 * server's base address. Requests finish while the runtime is stepped, or within the script when
 * it waits for completion itself. Scripts leave their results in Lua globals, which the C++ side
 * reads once a condition holds.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/app/Application.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "support/NetTest.h"
#include "support/LuaScripts.h"

using namespace engine;
using namespace std::string_literals;

namespace {

// Adds nothing to Behaviour; it only gives the scripts a component of a concrete type that can run
// coroutines.
class ScriptHost : public Behaviour {};

class WebRequestScripts : public RuntimeLuaTest {
protected:
    void SetUp() override {
        // The base set-up has to come first, because the lines below already use the Lua state and
        // create a game object.
        RuntimeLuaTest::SetUp();
        auto* host = GameObject::Create("Host")->AddComponent<ScriptHost>();
        lua::Push(lua->raw(), static_cast<Object*>(host));
        // Takes the value just pushed off the Lua stack and stores it under this name, so the
        // stack is balanced again.
        lua_setglobal(lua->raw(), "host");
        lua->SetGlobal("base", server.origin());
    }
    bool StepUntil(const std::function<bool()>& done) { return nettest::StepUntil(rt(), done); }
    loopback::LoopbackServer server;
};

// Naming Behaviour as the base lets Lua reach inherited methods such as StartCoroutine through the
// host.
VELOR_LUA_BINDINGS(WebRequestLuaTest) {
    engine::lua::Class<ScriptHost>("NetTest.Host").Base<Behaviour>();
}

TEST_F(WebRequestScripts, RoutinesYieldTheOperationAndReadTheAnswer) {
    server.WriteFile("hello.txt", "hi from the server");
    // Sends the body back unchanged and repeats the request's X-From header as X-Seen, so one
    // answer shows that both the bytes and the header went out.
    server.Handle("POST", "/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.set_header("X-Seen", req.get_header_value("X-From"));
        res.set_content(req.body, "text/plain");
    });
    // Yielding the operation suspends the coroutine until the request has finished, so the lines
    // after each yield can read the answer. Sending freezes the request, hence the check of
    // isModifiable. The posted text holds a zero byte and must come back with a length of 3.
    // Header names match in any case when looked up through GetResponseHeader, and an absent one
    // gives nil.
    Script(R"lua(
        out = {}
        host:StartCoroutine(function()
            local req = WebRequest.Get(base .. "/hello.txt")
            req.timeout = 5
            local op = req:SendWebRequest()
            assert(not req.isModifiable)
            coroutine.yield(op)
            out[#out + 1] = tostring(op.isDone) .. " " .. req.responseCode .. " " .. req.downloadHandler.text
            out[#out + 1] = tostring(req.result == WebRequestResult.Success) .. " " .. req.downloadProgress

            local post = WebRequest.Post(base .. "/echo", "a\0b", "application/octet-stream")
            post:SetRequestHeader("X-From", "lua")
            coroutine.yield(post:SendWebRequest())
            out[#out + 1] = #post.downloadHandler.data .. " " .. post:GetResponseHeader("x-seen")
            out[#out + 1] = tostring(post:GetResponseHeader("X-None")) .. " " .. post:GetResponseHeaders()["X-Seen"]

            local missing = WebRequest.Get(base .. "/nothing")
            coroutine.yield(missing:SendWebRequest())
            out[#out + 1] = missing.error .. " " .. tostring(missing.result == WebRequestResult.ProtocolError)
            done = true
        end)
    )lua");
    // done is set by the coroutine's last line and is nil until then, which value_or turns into
    // false. If an assert in the coroutine fails, it is never set and the wait fails.
    ASSERT_TRUE(StepUntil([&] { return lua->GetGlobal("done").AsBool().value_or(false); }));
    Script(R"lua(result = table.concat(out, "|"))lua");
    EXPECT_EQ(Global("result"),
              "true 200 hi from the server|true 1.0|3 lua|nil lua|404 Not Found true");
}

// An answer of 404 rejects the promise: its Then is skipped and the error text reaches the Catch
// behind it.
TEST_F(WebRequestScripts, PromiseFormResolvesWithTheRequestOrRejectsWithItsError) {
    server.WriteFile("p.txt", "promised");
    Script(R"lua(
        got = ""
        WebRequest.Get(base .. "/p.txt"):SendWebRequest():ToPromise()
            :Then(function(req) got = got .. "ok:" .. req.downloadHandler.text .. ";" end)
        WebRequest.Get(base .. "/none"):SendWebRequest():ToPromise()
            :Then(function() got = got .. "wrong;" end)
            :Catch(function(err) got = got .. "caught:" .. tostring(err) .. ";" end)
    )lua");
    // Both requests are under way at once and may finish in either order, so each result is
    // searched for in the text.
    ASSERT_TRUE(StepUntil([&] { return Global("got").find("caught") != std::string::npos &&
                                       Global("got").find("ok:") != std::string::npos; }));
    EXPECT_NE(Global("got").find("ok:promised;"), std::string::npos) << Global("got");
    EXPECT_NE(Global("got").find("caught:404 Not Found;"), std::string::npos) << Global("got");
}

TEST_F(WebRequestScripts, HandlersFormsAndLocalPathsFollowTheScriptRules) {
    server.WriteFile("f.bin", std::string(5000, 'x'));
    // The two loops write different shapes, "name=value;" for URL-encoded fields and
    // "name:filename:content;" for multipart parts, so the echoed text shows how a form was sent.
    server.Handle("POST", "/form", [](const httplib::Request& req, httplib::Response& res) {
        std::string out;
        for (const auto& [k, v] : req.params) out += k + "=" + v + ";";
        for (const auto& [k, f] : req.files) out += k + ":" + f.filename + ":" + f.content + ";";
        res.set_content(out, "text/plain");
    });
    // The file download and the multipart post are only started here and finish later, and they
    // are kept in globals so that the next scripts can reach them. The other two posts are
    // completed within the script. For the refused paths, pcall returns false and the error, and
    // select(2, ...) keeps the error text: one comes from creating the file handler, the other
    // from sending.
    Script(R"lua(
        local file = WebRequest(base .. "/f.bin", "GET", DownloadHandlerFile("got/f.bin"), nil)
        file.downloadHandler.removeFileOnAbort = true
        file:SendWebRequest()

        local form = WWWForm()
        form:AddField("who", "me")
        form:AddBinaryData("blob", "x\0y", "b.dat")
        posted = WebRequest.Post(base .. "/form", form)
        posted:SendWebRequest()

        local fields = WebRequest.Post(base .. "/form", { k = "v w" })
        fields:SendWebRequest()
        assert(fields:WaitForCompletion())
        fieldsText = fields.downloadHandler.text

        local upload = WebRequest(base .. "/form", "POST")
        upload.uploadHandler = UploadHandlerRaw("k=raw")
        upload.uploadHandler.contentType = "application/x-www-form-urlencoded"
        upload.downloadHandler = DownloadHandlerBuffer()
        upload:SendWebRequest()
        upload:WaitForCompletion()
        uploadText = upload.downloadHandler.text

        outside = select(2, pcall(DownloadHandlerFile, "/etc/velor-test"))
        local away = WebRequest.Get("file:///etc/hostname")
        localRefused = select(2, pcall(away.SendWebRequest, away))
        local inside = WebRequest.Get("got/f.bin")
        fileRequest = file
        insideRequest = inside
    )lua");
    // The globals are evaluated anew at each check, because isDone changes only as the requests
    // advance.
    ASSERT_TRUE(StepUntil([&] {
        Script("finished = fileRequest.isDone and posted.isDone");
        return lua->GetGlobal("finished").AsBool().value_or(false);
    }));
    // Sent only now, because it reads the file that the first download had to finish writing.
    Script(R"lua(
        insideRequest:SendWebRequest()
        insideRequest:WaitForCompletion()
        insideText = tostring(#insideRequest.downloadHandler.text)
        postedText = posted.downloadHandler.text
    )lua");
    EXPECT_EQ(Global("fieldsText"), "k=v w;");
    EXPECT_EQ(Global("uploadText"), "k=raw;");
    // The s suffix makes a std::string of the full length; a plain literal would end at the zero
    // byte after the x. The field without a file name shows as two colons in a row.
    EXPECT_EQ(Global("postedText"), "blob:b.dat:x\0y;who::me;"s) << "multipart: every part is a file part";
    EXPECT_EQ(Global("insideText"), "5000") << "a relative path is read from the data folder";
    // Each error must name the refused path, which also shows that the call failed because of that
    // path and not for some other reason.
    EXPECT_NE(Global("outside").find("/etc/velor-test"), std::string::npos) << Global("outside");
    EXPECT_NE(Global("localRefused").find("/etc/hostname"), std::string::npos) << Global("localRefused");
}

TEST_F(WebRequestScripts, ReachabilityReadsTheHostSetting) {
    // Scripts see whatever the host application has set. The value is changed between the two
    // scripts to show that it is read anew and not kept from the first time.
    rt().runtime().app().set_internetReachability(NetworkReachability::NotReachable);
    Script("a = tostring(Application.internetReachability == NetworkReachability.NotReachable)");
    rt().runtime().app().set_internetReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
    Script("b = tostring(Application.internetReachability == NetworkReachability.ReachableViaCarrierDataNetwork)");
    EXPECT_EQ(Global("a"), "true");
    EXPECT_EQ(Global("b"), "true");
}

}  // namespace
