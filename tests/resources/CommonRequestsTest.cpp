// The request helpers against a loopback server: what they send, how they
// read replies, and that every request ends with exactly one report.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/image/ImageCodec.h"
#include "app/CoroutineRunner.h"
#include "resources/CommonRequests.h"
#include "support/NetTest.h"

using namespace engine;
using VESKO::CommonRequests;

namespace {

// The record replies are read into. DeclareFields ties each JSON key to a member; a key that is
// not declared, such as "unknown" in the first test, is passed over, and a member whose key is
// absent keeps its default.
struct Reply {
    std::string name;
    int count = 0;
    std::vector<std::string> tags;
    static void DeclareFields(FieldTable<Reply>& f) {
        f.Add("name", &Reply::name);
        f.Add("count", &Reply::count);
        f.Add("tags", &Reply::tags);
    }
};

// Every byte of the picture is 200, at four bytes a pixel. The size is multiplied as size_t, so it
// does not overflow int for large pictures.
std::string Png(int width, int height) {
    ImageBuffer image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * height * 4, 200);
    const std::vector<std::uint8_t> png = EncodePng(image);
    return {png.begin(), png.end()};
}

// What one request reported: the callbacks it called, in order.
struct Outcome {
    std::vector<std::string> calls;
    // Puts the separator only between entries, so "a" and "b" give "a | b". Comparing the joined
    // text with a single report therefore also fails when a second one came.
    std::string Joined() const {
        std::string out;
        for (const auto& c : calls) out += (out.empty() ? "" : " | ") + c;
        return out;
    }
};

class CommonRequestsTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        host = GameObject::Create("Host")->AddComponent<CoroutineRunner>();
    }
    // Starts the routine and steps frames until the outcome has a report.
    void RunUntilReported(Routine routine, const Outcome& outcome) {
        // The outcome has to be empty on entry, or the wait ends at once. The ASSERT returns from
        // this helper only; a caller that needs a report must check for it before indexing into
        // calls.
        host->StartCoroutine(std::move(routine));
        ASSERT_TRUE(StepUntil([&] { return !outcome.calls.empty(); })) << "no report";
        Step(3);  // nothing more comes
    }
    // The callback keeps a reference, so the outcome must outlive the request it is given to.
    CommonRequests::ErrorCallback ErrorInto(Outcome& o) {
        return [&o](const std::string& e) { o.calls.push_back("error: " + e); };
    }
    // A plain pointer: the component belongs to the game object it was added to.
    Behaviour* host = nullptr;
};

TEST_F(CommonRequestsTest, GetReadsTheReplyIntoARecordOrAJsonObject) {
    // The key "unknown" has no member in Reply, so the record read must ignore it, while the JSON
    // read must keep it.
    server.WriteFile("info.json", R"({"name":"paint","count":3,"tags":["a","b"],"unknown":true})");
    Outcome record, json;
    RunUntilReported(CommonRequests::RequestInfo<Reply>(
                         server.Url("/info.json"),
                         [&](Reply r) {
                             record.calls.push_back(r.name + " " + std::to_string(r.count) + " " + r.tags.at(1));
                         },
                         ErrorInto(record)),
                     record);
    EXPECT_EQ(record.Joined(), "paint 3 b");
    RunUntilReported(CommonRequests::RequestInfo<nlohmann::json>(
                         server.Url("/info.json"), [&](nlohmann::json j) { json.calls.push_back(j.dump()); },
                         ErrorInto(json)),
                     json);
    // The keys come out sorted, not in the order of the file, because nlohmann::json keeps object
    // members in a sorted map.
    EXPECT_EQ(json.Joined(), R"({"count":3,"name":"paint","tags":["a","b"],"unknown":true})");
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
}

TEST_F(CommonRequestsTest, EveryFailedGetIsLoggedAndReportedOnce) {
    server.WriteFile("empty.json", "");
    server.WriteFile("bad.json", "{\"name\": ");
    server.WriteFile("wrong.json", R"({"count":"three"})");
    struct Case {
        const char* path;
        LogType level;
        std::string logged;  // a part of the line
        std::string error;   // a part of what onError got
    };
    // A failed transfer is logged as a warning, but a reply that arrives and cannot be used is
    // logged as an error. In the last case the JSON itself is valid and only the type of count is
    // wrong, so the message has to name the field.
    const std::vector<Case> cases = {
        {"/missing.json", LogType::Warning, "  \n< 404  <- MOREGAME: 404 Not Found ", "404 Not Found"},
        {"/empty.json", LogType::Error, "/empty.json  <- MOREGAME: response->", "empty reply"},
        {"/bad.json", LogType::Error, "parse error", "parse error"},
        {"/wrong.json", LogType::Error, "count", "count"},
    };
    for (const Case& c : cases) {
        // The log is cleared for each case so that a line from an earlier one cannot satisfy the
        // check.
        log().Clear();
        Outcome o;
        RunUntilReported(CommonRequests::RequestInfo<Reply>(
                             server.Url(c.path), [&](Reply) { o.calls.push_back("callback"); }, ErrorInto(o)),
                         o);
        // This has to be an ASSERT, since calls[0] is read next. One entry that starts with
        // "error: " also proves that the reply callback was not called.
        ASSERT_EQ(o.calls.size(), 1u) << c.path << ": " << o.Joined();
        EXPECT_NE(o.calls[0].find("error: "), std::string::npos) << c.path << ": " << o.Joined();
        EXPECT_NE(o.calls[0].find(c.error), std::string::npos) << c.path << ": " << o.Joined();
        EXPECT_TRUE(log().Contains(c.level, c.logged)) << c.path << "\n" << log().Dump();
    }
}

TEST_F(CommonRequestsTest, NothingIsSentWithoutReachability) {
    // The file exists and the server runs, so the reachability setting is the only reason for
    // these requests to fail.
    rt().runtime().app().set_internetReachability(NetworkReachability::NotReachable);
    server.WriteFile("info.json", R"({"name":"x"})");
    Outcome get, post, image;
    RunUntilReported(CommonRequests::RequestInfo<Reply>(server.Url("/info.json"), nullptr, ErrorInto(get)), get);
    RunUntilReported(CommonRequests::RequestInfo<Reply>(server.Url("/info.json"), "{}", "sign", "v", nullptr,
                                                        ErrorInto(post)),
                     post);
    RunUntilReported(CommonRequests::RequestImage(server.Url("/info.json"), nullptr, ErrorInto(image)), image);
    // No frame is stepped after this call, so its error must already be reported when it returns,
    // together with a null operation. It goes into the outcome of the first GET, which therefore
    // ends with two entries.
    const auto sync = CommonRequests::SyncRequestInfo<Reply>(server.Url("/info.json"), "{}", nullptr, ErrorInto(get));
    EXPECT_EQ(sync, nullptr);
    for (const Outcome* o : {&post, &image}) EXPECT_EQ(o->Joined(), "error: Internet not reachable!");
    EXPECT_EQ(get.Joined(), "error: Internet not reachable! | error: Internet not reachable!");
    // One line for each of the four attempts: GET, POST, image and SyncRequestInfo.
    EXPECT_EQ(log().CountContaining("Internet not reachable!"), 4);
    // The count on the server's side shows that the requests were stopped before sending, not that
    // their replies were dropped.
    EXPECT_EQ(server.requests("/info.json"), 0);
}

TEST_F(CommonRequestsTest, PostSendsTheBodyAsItIsWithTheSignHeaderOnlyWhenGiven) {
    std::vector<std::string> bodies;
    server.Handle("POST", "/api", [&](const httplib::Request& req, httplib::Response& res) {
        bodies.push_back(req.body);
        res.set_content(R"({"name":"ok","count":1})", "application/json");
    });
    // The two bytes C3 BC are one character in UTF-8. The server must receive them unchanged,
    // neither escaped nor encoded again.
    const std::string body = "{\"text\":\"gr\xC3\xBCn\"}";
    Outcome signedPost, unsignedPost;
    RunUntilReported(CommonRequests::RequestInfo<Reply>(
                         server.Url("/api"), body, "sign", "0123abcd",
                         [&](std::shared_ptr<WebRequest> r, Reply reply) {
                             signedPost.calls.push_back(std::to_string(r->responseCode()) + " " + reply.name);
                         },
                         ErrorInto(signedPost)),
                     signedPost);
    EXPECT_EQ(signedPost.Joined(), "200 ok");
    // Copied now, because lastHeaders gives those of the latest request and the second POST goes
    // to the same path.
    const httplib::Headers first = server.lastHeaders("/api");
    RunUntilReported(CommonRequests::RequestInfo<Reply>(
                         server.Url("/api"), body, "sign", "",
                         [&](std::shared_ptr<WebRequest>, Reply reply) { unsignedPost.calls.push_back(reply.name); },
                         ErrorInto(unsignedPost)),
                     unsignedPost);
    EXPECT_EQ(unsignedPost.Joined(), "ok");
    const httplib::Headers second = server.lastHeaders("/api");

    EXPECT_EQ(bodies, (std::vector<std::string>{body, body}));
    // The header container may hold a name more than once, so a count of 1 also rules out a header
    // sent twice.
    ASSERT_EQ(first.count("sign"), 1u);
    EXPECT_EQ(first.find("sign")->second, "0123abcd");
    EXPECT_EQ(second.count("sign"), 0u) << "an empty value sends no header";
    // The content type must be there once on both requests, whether or not the sign header was
    // sent.
    for (const auto* h : {&first, &second}) {
        ASSERT_EQ(h->count("Content-Type"), 1u);
        EXPECT_EQ(h->find("Content-Type")->second, "application/json;charset=utf-8");
    }
}

TEST_F(CommonRequestsTest, PostWithAnEmptyReplyCallsNothingAndLogsNothing) {
    server.Handle("POST", "/api", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    Outcome o;
    RunUntilReported(CommonRequests::RequestInfo<Reply>(
                         server.Url("/api"), "{}", "sign", "x",
                         [&](std::shared_ptr<WebRequest>, Reply) { o.calls.push_back("callback"); }, ErrorInto(o)),
                     o);
    // The empty reply still ends in one report through the error callback. It differs from the GET
    // case above in the log, which stays empty here but gets an error line there.
    EXPECT_EQ(o.Joined(), "error: empty reply");
    EXPECT_TRUE(log().empty()) << log().Dump();
}

TEST_F(CommonRequestsTest, PostReadingErrorsAreLoggedWithTheReply) {
    server.Handle("POST", "/api", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("not json at all", "text/plain");
    });
    Outcome o;
    // Empty header name and value are passed along with a null reply callback, which is never
    // needed because reading the reply fails first.
    RunUntilReported(CommonRequests::RequestInfo<nlohmann::json>(server.Url("/api"), "{}", "", "", nullptr, ErrorInto(o)),
                     o);
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_TRUE(log().Contains(LogType::Error, server.Url("/api") + "\n-> ")) << log().Dump();
    // The log line carries the reply as it was received, after a blank line, so the text that
    // could not be parsed can be seen.
    EXPECT_TRUE(log().Contains(LogType::Error, "\n\nnot json at all")) << log().Dump();
}

TEST_F(CommonRequestsTest, SyncRequestInfoAnswersWithoutHoldingUpTheFrame) {
    // The handler returns the request body as the name, so the expected "late" proves that the
    // body went out and the answer came back.
    server.Handle("POST", "/slow", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(R"({"name":")" + req.body + R"("})", "application/json");
    });
    // The body stops before its first byte until released.
    server.SetFault("/slow", {.stallAfterBytes = 0});
    Outcome o;
    const auto operation = CommonRequests::SyncRequestInfo<Reply>(
        server.Url("/slow"), "late", [&](Reply r) { o.calls.push_back(r.name); }, ErrorInto(o));
    ASSERT_NE(operation, nullptr);
    // SyncRequestInfo only starts the request and returns its operation. The answer comes through
    // the callback in a later frame.
    EXPECT_FALSE(operation->isDone());
    EXPECT_TRUE(o.calls.empty()) << "the call returned before the server answered";
    // Waiting until the server reports one stalled body makes sure that the next five frames run
    // while the answer is really held back, not while the request is still on its way.
    ASSERT_TRUE(StepUntil([&] { return server.stalledBodies() == 1; }));
    Step(5);
    EXPECT_TRUE(o.calls.empty()) << "frames go on while the answer is held back";
    server.ReleaseStalls();
    ASSERT_TRUE(StepUntil([&] { return !o.calls.empty(); }));
    EXPECT_EQ(o.Joined(), "late");
    EXPECT_TRUE(operation->isDone());
    // The line holds the address, the body sent and the reply received, in that order.
    EXPECT_TRUE(log().Contains(LogType::Log, server.Url("/slow") + "  \nlate\n->\n{\"name\":\"late\"}")) << log().Dump();
}

TEST_F(CommonRequestsTest, SyncRequestInfoReportsFailures) {
    Outcome o;
    CommonRequests::SyncRequestInfo<Reply>(server.Url("/nothing"), "{}", [&](Reply) { o.calls.push_back("callback"); },
                                           ErrorInto(o));
    ASSERT_TRUE(StepUntil([&] { return !o.calls.empty(); }));
    Step(2);
    EXPECT_EQ(o.Joined(), "error: 404 Not Found");
    // The same 404 that RequestInfo's GET logs as a warning is logged as an error here.
    EXPECT_TRUE(log().Contains(LogType::Error, "  \n< 404  <- MOREGAME: ")) << log().Dump();
}

TEST_F(CommonRequestsTest, RequestImageHandsBackOnlyPicturesWiderThan64) {
    // The widths 65 and 64 lie on either side of the limit. The heights, 10 for the accepted
    // picture and 200 for the refused one, show that only the width decides.
    server.WriteFile("wide.png", Png(65, 10));
    server.WriteFile("edge.png", Png(64, 200));
    server.WriteFile("junk.png", "not a picture");
    Outcome wide;
    Texture2D* got = nullptr;
    RunUntilReported(CommonRequests::RequestImage(
                         server.Url("/wide.png"),
                         [&](Texture2D* t, std::string url) {
                             got = t;
                             wide.calls.push_back(std::to_string(t->width()) + " " + url);
                         },
                         ErrorInto(wide)),
                     wide);
    EXPECT_EQ(wide.Joined(), "65 " + server.Url("/wide.png"));
    ASSERT_NE(got, nullptr);
    // The handle is taken so that the later IsNull check can tell whether this texture was
    // destroyed along with the narrow one.
    Handle<Texture2D> kept(got);

    // Counted after the wide texture exists. Any object the refused picture leaves alive would
    // make the second count higher.
    const std::size_t before = ObjectRegistry::LiveCount();
    Outcome edge;
    RunUntilReported(CommonRequests::RequestImage(server.Url("/edge.png"), [&](Texture2D*, std::string) {
        edge.calls.push_back("callback");
    }, ErrorInto(edge)), edge);
    EXPECT_EQ(edge.Joined(), "error: damaged picture (64 pixels wide)");
    EXPECT_EQ(ObjectRegistry::LiveCount(), before) << "the narrow texture is destroyed, not left for a sweep";
    EXPECT_FALSE(kept.IsNull()) << "the caller's texture stays";

    Outcome junk;
    RunUntilReported(CommonRequests::RequestImage(server.Url("/junk.png"), nullptr, ErrorInto(junk)), junk);
    ASSERT_EQ(junk.calls.size(), 1u);
    EXPECT_NE(junk.calls[0].find("Cannot decode"), std::string::npos) << junk.Joined();
    EXPECT_TRUE(log().Contains(LogType::Error, "Cannot decode")) << log().Dump();

    Outcome missing;
    RunUntilReported(CommonRequests::RequestImage(server.Url("/none.png"), nullptr, ErrorInto(missing)), missing);
    EXPECT_EQ(missing.Joined(), "error: 404 Not Found");
    EXPECT_TRUE(log().Contains(LogType::Warning, "/none.png  \n< 404  <- MOREGAME: 404 Not Found")) << log().Dump();
}

TEST_F(CommonRequestsTest, RequestImageOfAnEmptyUrlWarnsAndFailsAfterOneFrame) {
    Outcome o;
    // The routine is started directly, because RunUntilReported would step frames and hide the
    // order: the warning is logged within StartCoroutine, and the error comes only with the next
    // frame.
    host->StartCoroutine(CommonRequests::RequestImage("", nullptr, ErrorInto(o)));
    EXPECT_TRUE(o.calls.empty());
    EXPECT_TRUE(log().Contains(LogType::Warning, "You are request a null/empty url of image!")) << log().Dump();
    Step(1);
    EXPECT_EQ(o.Joined(), "error: empty url");
}

}  // namespace
