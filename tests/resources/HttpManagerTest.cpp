// The HTTP session queue against a loopback server, with a converter and a
// responder that record what they are asked.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "resources/HttpManager.h"
#include "support/NetTest.h"

using namespace engine;
using namespace VESKO;

namespace {

// Convertor fills this from the response: text gets the body and server gets the X-Server header,
// so a test can tell that both parts of the reply came through.
class Answer : public HttpRevPackage {
public:
    std::string text;
    std::string server;
};

// The same Answer object is handed out on every RelevantRevPackage call, so what the converter
// writes into it is what the success callback reads later. MessageAPI supplies the last part of
// the address: "login" ends up at /api/login.
class Request : public HttpSendPackage {
public:
    Request(std::string api, std::string body) : api_(std::move(api)), body_(std::move(body)) {}
    std::string MessageAPI() const override { return api_; }
    std::string ToJson() override { return body_; }
    std::shared_ptr<HttpRevPackage> RelevantRevPackage() override { return answer; }
    std::shared_ptr<Answer> answer = std::make_shared<Answer>();

private:
    std::string api_, body_;
};

// The body is the package's text plus the header "game"; the answer is
// copied into the package as it came.
class Convertor : public IHttpDataConvertor {
public:
    // With game set to paint, the text "a" becomes "a@paint"; without that header it stays "a".
    // The body therefore shows whether the converter was given the headers.
    std::vector<std::uint8_t> ConvertSendNetDataToBytes(std::shared_ptr<HttpSendPackage> p,
                                                        const std::map<std::string, std::string>& h) override {
        const std::string body = p->ToJson() + (h.count("game") ? "@" + h.at("game") : "");
        return {body.begin(), body.end()};
    }
    std::shared_ptr<HttpRevPackage> FillRevNetData(std::shared_ptr<HttpRevPackage> rev, const std::string& text,
                                                   const std::map<std::string, std::string>& h) override {
        // The cast result is used without a check, so a package sent through this converter has to
        // supply an Answer from RelevantRevPackage.
        auto* a = dynamic_cast<Answer*>(rev.get());
        a->text = text;
        for (const auto& [name, value] : h)
            if (name == "X-Server") a->server = value;
        // The result is delivered by filling rev in place, not by the return value. The success
        // callbacks still read an Answer after this null, so the tests depend on the manager
        // passing on the package it already holds.
        return nullptr;
    }
};

class Responder : public IHttpResponser {
public:
    // Each hook has its own setting, and all start at CONTINUE, so a fresh responder only records.
    // A test switches one to BREAK to stop that step alone.
    HttpResponseResult before = HttpResponseResult::CONTINUE, failed = HttpResponseResult::CONTINUE,
                       succeed = HttpResponseResult::CONTINUE;
    // Entries are added before the hook returns its setting, so a step that is then broken off
    // still appears here, in call order.
    std::vector<std::string> seen;
    HttpResponseResult OnNotifyBeforePost(std::shared_ptr<HttpSendPackage> p) override {
        seen.push_back("before " + p->MessageAPI());
        return before;
    }
    HttpResponseResult OnNotifyResponseFailed(const std::string& e, std::shared_ptr<HttpSendPackage> p) override {
        seen.push_back("failed " + p->MessageAPI() + " " + e);
        return failed;
    }
    HttpResponseResult OnNotifyResponseSucceed(std::shared_ptr<HttpSession> s) override {
        seen.push_back("succeed " + s->SendPackage->MessageAPI());
        return succeed;
    }
};

class HttpManagerTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        // Only these names get a handler. Posting any other name, such as "missing", is how the
        // tests obtain a 404.
        for (const char* api : {"/api/login", "/api/score", "/api/Unknown"})
            server.Handle("POST", api, [this, api](const httplib::Request& req, httplib::Response& res) {
                // An entry appears only when a request reaches its handler, so this list gives
                // arrival order and stays empty when nothing was sent.
                bodies.push_back(std::string(api) + " " + req.body);
                res.set_header("X-Server", "loopback");
                res.set_content("answer to " + req.body, "text/plain");
            });
        // The package name is joined straight onto this text, so the trailing slash is needed to
        // form /api/login. The setting is static and shared by all sessions.
        HttpManager::HTTP_HOST_IP = server.Url("/api/");
        HttpManager::DataConvertor = std::make_shared<Convertor>();
    }
    // Queues one package and turns its outcome into a line in reports. The callbacks run in later
    // frames, so they hold their own copy of api.
    std::shared_ptr<Request> Post(const std::string& api, const std::string& body) {
        auto p = std::make_shared<Request>(api, body);
        HttpManager::POST(
            p,
            [this, api](std::shared_ptr<HttpRevPackage> r) {
                auto* a = dynamic_cast<Answer*>(r.get());
                reports.push_back("ok " + api + ": " + a->text + " from " + a->server);
            },
            [this, api](std::string e) { reports.push_back("failed " + api + ": " + e); });
        return p;
    }
    // An empty queue says only that each session has ended, whether by success, failure or
    // removal; callers check reports or bodies to learn which.
    bool Drained() { return StepUntil([] { return HttpManager::HttpSessions.empty(); }); }

    std::vector<std::string> bodies, reports;
};

TEST_F(HttpManagerTest, PackagesArePostedOneAtATimeInQueueOrder) {
    // Holding back the login reply keeps the first session unfinished for as long as the test
    // needs to look at the second.
    server.SetFault("/api/login", {.stallAfterBytes = 0});
    HttpManager::HTTPHeader = {{"game", "paint"}};
    Post("login", "a");
    Post("score", "b");
    ASSERT_EQ(HttpManager::HttpSessions.size(), 2u);
    EXPECT_EQ(HttpManager::HttpManagerInstance->gameObject()->name(), "_vesko_http_request");
    ASSERT_TRUE(StepUntil([&] { return server.stalledBodies() == 1; }));
    // Extra frames give the second session a real chance to start too early; checking at once
    // would prove little.
    Step(10);
    EXPECT_EQ(server.requests("/api/score"), 0) << "the second waits until the first has completed";
    EXPECT_EQ(HttpManager::HttpSessions[0]->State, HttpSession::SessionState::Processing);
    EXPECT_EQ(HttpManager::HttpSessions[1]->State, HttpSession::SessionState::Wait);
    // Without this the login reply would stay held and the queue could not drain.
    server.ReleaseStalls();
    ASSERT_TRUE(Drained());
    EXPECT_EQ(bodies, (std::vector<std::string>{"/api/login a@paint", "/api/score b@paint"}));
    EXPECT_EQ(reports, (std::vector<std::string>{"ok login: answer to a@paint from loopback",
                                                 "ok score: answer to b@paint from loopback"}));
    EXPECT_EQ(server.lastHeaders("/api/score").find("game")->second, "paint") << "HTTPHeader goes with every post";
}

TEST_F(HttpManagerTest, APackageWithoutItsOwnApiNameGoesToUnknown) {
    // MessageAPI is left to the base class, whose "Unknown" then completes the address. The
    // expected body has no "@" part, which holds only while HTTPHeader has no game entry.
    class Plain : public HttpSendPackage {
    public:
        std::string ToJson() override { return "plain"; }
        std::shared_ptr<HttpRevPackage> RelevantRevPackage() override { return answer; }
        std::shared_ptr<Answer> answer = std::make_shared<Answer>();
    };
    auto p = std::make_shared<Plain>();
    std::string got;
    // Reading p->answer inside the callback shows that the converter filled the package before
    // success was reported. The failure callback may be null here because this post succeeds.
    HttpManager::POST(p, [&](std::shared_ptr<HttpRevPackage>) { got = p->answer->text; }, nullptr);
    ASSERT_TRUE(Drained());
    EXPECT_EQ(bodies, (std::vector<std::string>{"/api/Unknown plain"}));
    EXPECT_EQ(got, "answer to plain");
}

TEST_F(HttpManagerTest, KilledSessionsLeaveTheQueueWithoutReports) {
    server.SetFault("/api/login", {.stallAfterBytes = 0});
    Post("login", "a");
    Post("score", "b");
    Post("score", "c");
    ASSERT_TRUE(StepUntil([&] { return server.stalledBodies() == 1; }));
    // Sessions are matched by name, so one call removes both waiting "score" posts and the queue
    // goes from three to one.
    HttpManager::KillSession("score");
    Step();
    ASSERT_EQ(HttpManager::HttpSessions.size(), 1u) << "waiting sessions go at the next frame";
    // This session is already in flight, so the kill cannot shorten the queue yet; it only
    // silences the report once the answer arrives.
    HttpManager::KillSession("login");
    Step(3);
    EXPECT_EQ(HttpManager::HttpSessions.size(), 1u) << "the session being posted stays until its answer";
    server.ReleaseStalls();
    ASSERT_TRUE(Drained());
    Step(3);
    EXPECT_TRUE(reports.empty()) << testing::PrintToString(reports);
    EXPECT_EQ(server.requests("/api/score"), 0);
}

TEST_F(HttpManagerTest, TheResponderVetoesPostsAndFiltersResults) {
    auto responder = std::make_shared<Responder>();
    HttpManager::HttpResponser = responder;
    responder->before = IHttpResponser::HttpResponseResult::BREAK;
    // The queue is checked without stepping a frame, so the responder must be asked inside POST
    // itself and a BREAK keeps the package from being queued at all.
    Post("login", "vetoed");
    EXPECT_TRUE(HttpManager::HttpSessions.empty());

    responder->before = IHttpResponser::HttpResponseResult::CONTINUE;
    // BREAK on a result still lets the session finish and leave the queue, but the package's own
    // callbacks are not run.
    responder->succeed = IHttpResponser::HttpResponseResult::BREAK;
    responder->failed = IHttpResponser::HttpResponseResult::BREAK;
    Post("login", "kept quiet");
    Post("missing", "kept quiet");
    ASSERT_TRUE(Drained());
    EXPECT_TRUE(reports.empty()) << testing::PrintToString(reports);

    responder->succeed = IHttpResponser::HttpResponseResult::CONTINUE;
    responder->failed = IHttpResponser::HttpResponseResult::CONTINUE;
    Post("login", "x");
    Post("missing", "y");
    ASSERT_TRUE(Drained());
    EXPECT_EQ(reports, (std::vector<std::string>{"ok login: answer to x from loopback", "failed missing: 404 Not Found"}));
    // Both "before" entries of a round come ahead of its results, because that hook runs at POST
    // and the results arrive while frames step. One vetoed post and two rounds of four entries
    // make nine.
    EXPECT_EQ(responder->seen,
              (std::vector<std::string>{"before login", "before login", "before missing", "succeed login",
                                        "failed missing 404 Not Found", "before login", "before missing",
                                        "succeed login", "failed missing 404 Not Found"}));
    EXPECT_EQ(server.requests("/api/login"), 2) << "the vetoed package was never posted";
}

TEST_F(HttpManagerTest, WithoutAConverterSessionsFailAndTheQueueMovesOn) {
    // Each session fails by itself with the same message, reported once to its callback and once
    // to the log, and no request is sent.
    HttpManager::DataConvertor = nullptr;
    Post("login", "a");
    Post("score", "b");
    ASSERT_TRUE(Drained());
    EXPECT_EQ(reports, (std::vector<std::string>{"failed login: " + HttpManager::kNoConvertorMessage,
                                                 "failed score: " + HttpManager::kNoConvertorMessage}));
    EXPECT_EQ(log().CountContaining(HttpManager::kNoConvertorMessage), 2);
    EXPECT_TRUE(bodies.empty());
}

TEST_F(HttpManagerTest, ServerErrorsAndThrowingConvertersFailTheSession) {
    server.Handle("POST", "/api/broken", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    // Only the package named "bad" throws; the others go through the normal conversion. Its
    // exception text becomes the failure report, and the login post behind it shows that the queue
    // carries on.
    class Throwing : public Convertor {
    public:
        std::vector<std::uint8_t> ConvertSendNetDataToBytes(std::shared_ptr<HttpSendPackage> p,
                                                            const std::map<std::string, std::string>& h) override {
            if (p->MessageAPI() == "bad") throw std::runtime_error("cannot encode");
            return Convertor::ConvertSendNetDataToBytes(p, h);
        }
    };
    HttpManager::DataConvertor = std::make_shared<Throwing>();
    Post("broken", "a");
    Post("bad", "b");
    Post("login", "c");
    ASSERT_TRUE(Drained());
    EXPECT_EQ(reports, (std::vector<std::string>{"failed broken: 500 Internal Server Error", "failed bad: cannot encode",
                                                 "ok login: answer to c from loopback"}));
}

TEST(NetPackages, StringConversionsParseWholeTextsOrThrow) {
    StringConvertPackege p;
    EXPECT_EQ(p.To_string(" as is "), " as is ");
    EXPECT_EQ(p.To_int("-2147483648"), INT32_MIN);
    // This is 2^53 + 1, which a double cannot hold; parsing by way of double would give a value
    // ending in 992.
    EXPECT_EQ(p.To_long("9007199254740993"), 9007199254740993LL);
    EXPECT_EQ(p.To_byte("255"), 255);
    EXPECT_DOUBLE_EQ(p.To_double("1.5e3"), 1500.0);
    EXPECT_FLOAT_EQ(p.To_float("-0.25"), -0.25f);
    EXPECT_TRUE(p.To_bool("TRUE"));
    EXPECT_FALSE(p.To_bool("False"));
    // The cases cover trailing text, empty input and values just out of range: 2147483648 is one
    // above the int maximum, 256 and -1 lie on either side of a byte, and 1e39 exceeds the largest
    // float, about 3.4e38.
    const std::vector<std::function<void()>> malformed = {
        [&] { p.To_int("12abc"); },  [&] { p.To_int("2147483648"); }, [&] { p.To_int(""); },
        [&] { p.To_byte("256"); },   [&] { p.To_byte("-1"); },        [&] { p.To_long("1.0"); },
        [&] { p.To_double("x"); },   [&] { p.To_double("1.0 2"); },   [&] { p.To_float("1e39"); },
        [&] { p.To_bool("yes"); },   [&] { p.To_bool("1"); },
    };
    for (std::size_t i = 0; i < malformed.size(); ++i) EXPECT_ANY_THROW(malformed[i]()) << "case " << i;
}

TEST(NetPackages, SerializeFromTextParsesThenFillsTheObject) {
    class Score : public HttpRevPackage {
    public:
        int value = 0;
        // Overriding this overload hides the base class's text overload, so the using declaration
        // below is needed for the calls that pass a string.
        void SerializeFromJson(const nlohmann::json& j) override { value = j.at("value").get<int>(); }
        using INetPackage::SerializeFromJson;
    };
    Score s;
    s.SerializeFromJson(std::string(R"({"value": 42})"));
    EXPECT_EQ(s.value, 42);
    // The lone brace fails while the text is being parsed, before the override could touch value.
    EXPECT_THROW(s.SerializeFromJson(std::string("{")), nlohmann::json::parse_error);
    EXPECT_EQ(HttpSendPackage().MessageAPI(), "Unknown");
    EXPECT_EQ(HttpSendPackage().RelevantRevPackage(), nullptr);
}

}  // namespace
