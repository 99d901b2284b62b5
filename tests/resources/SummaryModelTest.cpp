// The catalogue: its JSON form, the load's chain of sources (a loopback
// catalogue server, the stored copies in the preferences, the shipped files)
// and which catalogues may hand their hot-fix archive on.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/CoroutineRunner.h"
#include "app/SettingReader.h"
#include "engine/app/Application.h"
#include "engine/core/GameObject.h"
#include "engine/host/TestRuntime.h"
#include "engine/log/LogCapture.h"
#include "engine/prefs/PlayerPrefs.h"
#include "resources/BackgroundResManager.h"
#include "resources/SummaryModel.h"
#include "support/LoopbackServer.h"
#include "support/NetTest.h"
#include "support/PackageFolder.h"

using namespace engine;
using MainApp::HotfixInfo;
using MainApp::SummaryModel;
using nlohmann::json;

namespace {

// A catalogue naming where it came from in `appver`, with a hot-fix record
// that would be accepted from a trusted server.
std::string Catalogue(const std::string& source) {
    // The digest mixes lower and upper case on purpose, as both must be accepted. The text depends
    // on source alone, so tests can compare a stored copy with a fresh call byte for byte.
    return json{{"appver", source},
                {"gameconfig", {{"dino", {{"version", 7}, {"icon", {{"filename", "d.png"}, {"version", 2}}}}}}},
                {"hotfixInfo",
                 {{"url", "https://cdn.example/patch/v7/fix.zip"},
                  {"luaCmd", "print('fixed')"},
                  {"md5", "0123456789abcdef0123456789ABCDEF"}}}}
        .dump();
}

// Runs a routine to its end on a runner object, stepping frames.
bool RunToEnd(TestRuntime& rt, Routine routine, double seconds = 20) {
    // The routine is wrapped in an outer one that yields it and sets the flag afterwards, so ended
    // turns true only once the inner routine has finished.
    auto* host = GameObject::Create("Runner")->AddComponent<CoroutineRunner>();
    bool ended = false;
    // The lambda captures nothing and takes its data as parameters: a coroutine keeps its
    // parameters in its own frame, while captures would vanish with the temporary lambda at the
    // end of this statement.
    host->StartCoroutine([](Routine inner, bool& ended) -> Routine {
        co_yield std::move(inner);
        ended = true;
    }(std::move(routine), ended));
    // Gives false if the routine has not ended within the time limit, so callers assert on the
    // result before they look at what was loaded.
    return nettest::StepUntil(rt, [&] { return ended; }, seconds);
}

// One application package with its settings and shipped files, a runtime
// over it, and a record of what the hot-fix queue was handed.
class CatalogueWorld {
public:
    // Settings are written as the settings asset before any runtime exists; the order of use is
    // construct, Ship, Start, then preferences and Load.
    explicit CatalogueWorld(const json& settings) {
        package.Write("Resources/SettingAsset.asset", json{{"type", "SettingAsset"}, {"fields", settings}}.dump());
    }
    void Ship(const std::string& file, const std::string& text) { package.Write("StreamingAssets/" + file, text); }
    // Installs the recording sink last. It captures this, so the object must stay in place for as
    // long as the sink is set.
    void Start() {
        rt = std::make_unique<TestRuntime>(package.root());
        log = std::make_unique<LogCapture>();
        // The sink is called with null when a catalogue parsed but its archive was not accepted;
        // that is recorded as "", so the size of sunk counts parses and not archives.
        SummaryModel::hotfixSink = [this](const HotfixInfo* accepted) {
            sunk.push_back(accepted ? accepted->url : "");
        };
    }
    // The static sink is cleared first because it points into this object; then the log and the
    // runtime go, in the reverse order of Start.
    ~CatalogueWorld() {
        SummaryModel::hotfixSink = nullptr;
        log.reset();
        rt.reset();
    }

    // Declared before the runtime, so the folder is still there when the runtime that reads from
    // it is destroyed.
    PackageFolder package;
    std::unique_ptr<TestRuntime> rt;
    std::unique_ptr<LogCapture> log;
    std::vector<std::string> sunk;  // one entry per successful parse: the accepted archive or ""
};

// How each state is made: BadJson and Error500 by the application name sent in the query, Down by
// an address where no server was started, NotAsked by turning IsUsingServer off.
enum class Server { Ok, BadJson, Error500, Down, NotAsked };
// LanguageKey stands for the preference "summaryJson_en", PlainKey for "summaryJson" without a
// language.
enum class Stored { None, LanguageKey, PlainKey };
enum class Shipped { None, LanguageFile, PlainFile };

const char* Name(Server s) {
    switch (s) {
        case Server::Ok: return "server ok";
        case Server::BadJson: return "bad JSON";
        case Server::Error500: return "500";
        case Server::Down: return "server down";
        case Server::NotAsked: return "not asked";
    }
    return "";
}
const char* Name(Stored s) { return s == Stored::None ? "no stored copy" : s == Stored::LanguageKey ? "stored" : "stored plain"; }
const char* Name(Shipped s) { return s == Shipped::None ? "nothing shipped" : s == Shipped::LanguageFile ? "summary_en" : "summary"; }

// Runs all 5 x 3 x 2 x 3 = 90 combinations of server, stored copy, hot-fix switch and shipped
// file, and works out the expected source from the rule of order: server, stored copy, shipped
// file.
TEST(SummaryModelLoadTest, EachSourceIsTriedInTurnUntilOneParses) {
    loopback::LoopbackServer server;
    std::string lastQuery;
    server.Handle("GET", "/summary", [&](const httplib::Request& req, httplib::Response& res) {
        lastQuery = req.get_param_value("p") + " " + req.get_param_value("a") + " " + req.get_param_value("lang") +
                    " " + req.get_param_value("channel") + " " + req.get_param_value("t");
        // A single server serves all rounds, so the application name in the query selects the kind
        // of reply.
        const std::string mode = req.get_param_value("a");
        if (mode == "badjson") {
            res.set_content("{not json", "application/json");
        } else if (mode == "error500") {
            res.status = 500;
            res.set_content(Catalogue("server"), "application/json");  // an error body is never used
        } else {
            res.set_content(Catalogue("server"), "application/json");
        }
    });
    // Nothing is started on this port, so a request to it fails to connect, unlike the 500 case
    // where a reply does arrive.
    const std::string downOrigin = "http://127.0.0.1:" + std::to_string(loopback::FreePort());

    // The order of the server states matters to the final check on lastQuery: Down and NotAsked
    // come last and never reach the handler, so the last query it saw is from the Error500 rounds.
    for (Server srv : {Server::Ok, Server::BadJson, Server::Error500, Server::Down, Server::NotAsked})
        for (Stored stored : {Stored::None, Stored::LanguageKey, Stored::PlainKey})
            for (bool needHotFix : {true, false})
                for (Shipped shipped : {Shipped::None, Shipped::LanguageFile, Shipped::PlainFile}) {
                    const std::string label = std::string(Name(srv)) + ", " + Name(stored) +
                                              ", IsNeedHotFix " + (needHotFix ? "on" : "off") + ", " + Name(shipped);
                    SCOPED_TRACE(label);
                    // Each round has its own package, runtime, log and sink record, so the counts
                    // below belong to a single load.
                    CatalogueWorld world(json{{"IsUsingServer", srv != Server::NotAsked},
                                              {"IsNeedHotFix", needHotFix}});
                    if (shipped == Shipped::LanguageFile) world.Ship("summary_en.json", Catalogue("shipped_en"));
                    // A plain file only: the language file is missing and is passed over.
                    if (shipped == Shipped::PlainFile) world.Ship("summary.json", Catalogue("shipped"));
                    world.Start();
                    // This override is static and is read again further down to build the expected
                    // log text.
                    SummaryModel::serverBaseUrlOverride = srv == Server::Down ? downOrigin : server.origin();
                    if (stored == Stored::LanguageKey) PlayerPrefs::SetString("summaryJson_en", Catalogue("stored"));
                    if (stored == Stored::PlainKey) PlayerPrefs::SetString("summaryJson", Catalogue("stored_plain"));

                    // Down and NotAsked need no special name, because the handler is not reached
                    // in those rounds.
                    const std::string appName = srv == Server::BadJson   ? "badjson"
                                                : srv == Server::Error500 ? "error500"
                                                                          : "mainapp";
                    ASSERT_TRUE(RunToEnd(*world.rt, SummaryModel::Load(appName)));
                    // The flag must be set even when no source gave a catalogue, so that whoever
                    // waits for it is not left waiting.
                    EXPECT_TRUE(SummaryModel::isLoadFinish);

                    std::optional<std::string> expected;
                    // The first match wins. IsNeedHotFix governs the stored copies alone: with a
                    // 500 reply, a stored plain copy, the switch off and "summary_en" shipped, the
                    // stored copy is passed over and the answer is "shipped_en". A good server
                    // reply wins whatever the switch says.
                    if (srv == Server::Ok) expected = "server";
                    else if (needHotFix && stored == Stored::LanguageKey) expected = "stored";
                    else if (needHotFix && stored == Stored::PlainKey) expected = "stored_plain";
                    else if (shipped == Shipped::LanguageFile) expected = "shipped_en";
                    else if (shipped == Shipped::PlainFile) expected = "shipped";

                    if (expected) {
                        // Asserted and not just expected, since the next lines read through the
                        // pointer.
                        ASSERT_NE(SummaryModel::Instance, nullptr);
                        EXPECT_EQ(SummaryModel::Instance->appver, *expected);
                        EXPECT_EQ(SummaryModel::Instance->gameconfig.at("dino")->icon->filename, "d.png");
                        EXPECT_FALSE(world.log->Contains("No Summary GameInfo!"));
                        // Only a catalogue from the server hands its archive on.
                        ASSERT_EQ(world.sunk.size(), 1u);
                        // All sources carry the same hot-fix record, so an empty entry here shows
                        // that the source, not the content, caused the refusal. The count of one
                        // also shows that a bad reply tried earlier never got to the sink.
                        EXPECT_EQ(world.sunk[0], srv == Server::Ok ? "https://cdn.example/patch/v7/fix.zip" : "");
                    } else {
                        // When nothing parsed, no catalogue from an earlier round may remain
                        // visible.
                        EXPECT_EQ(SummaryModel::Instance, nullptr);
                        EXPECT_TRUE(world.log->Contains(LogType::Error, "No Summary GameInfo!"));
                        EXPECT_TRUE(world.sunk.empty());
                    }
                    // Only the server's reply is stored, under the language key.
                    const std::string storedNow = PlayerPrefs::GetString("summaryJson_en", "");
                    // A server reply replaces what was stored; otherwise an existing copy stays
                    // untouched. With only the plain key set, the language key stays empty even if
                    // the plain copy was the one used, so a load does not copy it across.
                    const std::string storedExpected = srv == Server::Ok                  ? Catalogue("server")
                                                       : stored == Stored::LanguageKey ? Catalogue("stored")
                                                                                       : "";
                    EXPECT_EQ(storedNow, storedExpected);

                    if (srv != Server::NotAsked) {
                        // The text stops at "&v=" because the version value after it is not part
                        // of this check.
                        EXPECT_TRUE(world.log->Contains(LogType::Log, "REQUEST: " + SummaryModel::serverBaseUrlOverride +
                                                                          "/summary?p=android&a=" + appName +
                                                                          "&lang=english&channel=unknown&v="));
                    } else {
                        // The two warnings about the stored copy differ: this one is for a server
                        // that was not asked, the next for a download that failed or could not be
                        // parsed.
                        EXPECT_TRUE(world.log->Contains(LogType::Warning, "尝试 [summaryJson_en] PlayPrefs数据"));
                    }
                    if (srv != Server::Ok && srv != Server::NotAsked) {
                        EXPECT_TRUE(world.log->Contains(LogType::Warning,
                                                        "从网络下载数据失败，接下来尝试[summaryJson_en] PlayPrefs数据"));
                    }
                    if (srv == Server::Error500) {
                        EXPECT_TRUE(world.log->Contains(LogType::Error, "500"));
                    }
                    // A refused status and a failed connection are both logged as errors with the
                    // address. Bad JSON is not among them, as the transfer itself worked; it is
                    // logged as a warning with the received text.
                    if (srv == Server::Error500 || srv == Server::Down) {
                        EXPECT_TRUE(world.log->Contains(LogType::Error, " url:" + SummaryModel::serverBaseUrlOverride));
                    }
                    if (srv == Server::BadJson) {
                        EXPECT_TRUE(world.log->Contains(LogType::Warning, "<-{not json"));
                    }
                }
    // The joined fields in handler order: p, a, lang, channel, t. It pins the last request the
    // server received, which was an Error500 round.
    EXPECT_EQ(lastQuery, "android error500 english unknown 1");
}

// The server answers 503, which forces the load on to its local sources. English copies are
// present both in the preferences and among the files, so a load that ignored the language setting
// would pick one of them instead of "shipped_zh".
TEST(SummaryModelLoadTest, ChineseBuildsUseTheChineseKeyFileAndLanguage) {
    loopback::LoopbackServer server;
    std::string lang;
    server.Handle("GET", "/summary", [&](const httplib::Request& req, httplib::Response& res) {
        lang = req.get_param_value("lang");
        res.status = 503;
    });
    CatalogueWorld world(json{{"IsUsingServer", true}, {"Language", "ChineseSimplified"}});
    world.Ship("summary_zh.json", Catalogue("shipped_zh"));
    world.Ship("summary_en.json", Catalogue("shipped_en"));
    world.Start();
    SummaryModel::serverBaseUrlOverride = server.origin();
    PlayerPrefs::SetString("summaryJson_en", Catalogue("stored_en"));
    ASSERT_TRUE(RunToEnd(*world.rt, SummaryModel::Load("mainapp")));
    // The query carries the language as a word, while the file name uses the short form "zh".
    EXPECT_EQ(lang, "chinese");
    ASSERT_NE(SummaryModel::Instance, nullptr);
    EXPECT_EQ(SummaryModel::Instance->appver, "shipped_zh");
    // The log names the file that was tried, which confirms that the Chinese one was asked for by
    // name.
    EXPECT_TRUE(world.log->Contains(LogType::Warning, "本地StreamingAssets -> summary_zh.json"));
}

// Two loads in one world: the first with no network, the second with a network and an awkward
// application name.
TEST(SummaryModelLoadTest, AnUnreachableNetworkSkipsTheServerAndQueryValuesAreEscaped) {
    loopback::LoopbackServer server;
    std::string app;
    server.Handle("GET", "/summary", [&](const httplib::Request& req, httplib::Response& res) {
        app = req.get_param_value("a") + "|" + req.get_param_value("p");
        res.set_content(Catalogue("server"), "application/json");
    });
    CatalogueWorld world(json{{"IsUsingServer", true}});
    world.Ship("summary.json", Catalogue("shipped"));
    world.Start();
    SummaryModel::serverBaseUrlOverride = server.origin();

    Application::environment().set_internetReachability(NetworkReachability::NotReachable);
    ASSERT_TRUE(RunToEnd(*world.rt, SummaryModel::Load("mainapp")));
    // The count is taken at the server, so it proves that no request was sent, not merely that its
    // reply went unused.
    EXPECT_EQ(server.requests("/summary"), 0);
    EXPECT_EQ(SummaryModel::Instance->appver, "shipped");

    // A name with query characters stays one value.
    Application::environment().set_internetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
    // Unescaped, this name would end the value of a at "main" and add a second p parameter. The
    // handler must instead see the full name in a and still "android" in p.
    ASSERT_TRUE(RunToEnd(*world.rt, SummaryModel::Load("main&p=ios")));
    EXPECT_EQ(app, "main&p=ios|android");
    // The second load replaces the catalogue that the first one left.
    EXPECT_EQ(SummaryModel::Instance->appver, "server");
}

// Loads identical text twice, first from the shipped file and then from the server, with the real
// queue in place of the recorder, so the source is the only thing that can change the outcome.
TEST(SummaryModelLoadTest, OnlyTheServersCatalogueQueuesItsArchiveWithTheHotfixQueue) {
    loopback::LoopbackServer server;
    // A plain http address will do here because the loopback server is on this machine, which the
    // address check accepts.
    const std::string archive = server.Url("/patch/v7/fix.zip");
    const std::string text = json{{"appver", "server"},
                                  {"hotfixInfo",
                                   {{"url", archive},
                                    {"luaCmd", "Patch.Apply()"},
                                    {"md5", "0123456789abcdef0123456789abcdef"}}}}
                                 .dump();
    server.Handle("GET", "/summary",
                  [&](const httplib::Request&, httplib::Response& res) { res.set_content(text, "application/json"); });
    // The archive itself answers 404, so the queued task has nothing to download and no patch is
    // applied during the test.
    server.SetFault("/patch/v7/fix.zip", {.status = 404});

    // The same text from the shipped file queues nothing.
    CatalogueWorld world(json{{"IsUsingServer", false}});
    world.Ship("summary.json", text);
    world.Start();
    // This has to follow Start, which installs the recorder; with a null sink an accepted archive
    // goes to the background queue.
    SummaryModel::hotfixSink = nullptr;  // the real queue
    ASSERT_TRUE(RunToEnd(*world.rt, SummaryModel::Load("mainapp")));
    // "server" is only what the shipped text says of itself; the empty queue and the warning below
    // show that it was treated as a local copy.
    EXPECT_EQ(SummaryModel::Instance->appver, "server");
    EXPECT_EQ(VESKO::BackgroundResManager::Instance()->tasks().Count(), 0);
    EXPECT_TRUE(world.log->Contains(LogType::Warning, "Hot-fix archive ignored"));

    // The live settings object is changed, so the next Load asks the server without a new world
    // being built.
    SettingReader::ScriptableObject()->IsUsingServer = true;
    SummaryModel::serverBaseUrlOverride = server.origin();
    ASSERT_TRUE(RunToEnd(*world.rt, SummaryModel::Load("mainapp")));
    const auto& tasks = VESKO::BackgroundResManager::Instance()->tasks();
    // Asserted because the lines after it index the first task.
    ASSERT_EQ(tasks.Count(), 1);
    // The address is split after its last slash: the folder part keeps the slash and "fix.zip"
    // becomes the file name.
    EXPECT_EQ(tasks[0]->url, server.Url("/patch/v7/"));
    EXPECT_EQ(tasks[0]->fileName, "fix.zip");
    EXPECT_EQ(tasks[0]->luaCmd, "Patch.Apply()");
}

// ---------------------------------------------------------------- parsing

class SummaryModelParseTest : public RuntimeTest {};

// Covers one text with nested records, absent members, a null and an unknown member, then a list
// of texts that must be refused as a whole.
TEST_F(SummaryModelParseTest, RecordsNestAndMissingOrUnknownMembersChangeNothing) {
    const std::string text = R"({
        "banner": [{"app": "dino", "url_prefix": "https://img", "filename": "b.png", "version": 3}],
        "gamelist": ["dino", "paint"], "forceUpdate": 1, "disableInReview": "rate,share",
        "mainapp": {"version": 12, "md5_AssetBundle": "AB"},
        "gameconfig": {"dino": {"version": 9, "md5_ResourcesManifest_cfg": "cd",
                                "adPic": [{"filename": "a.png", "version": 4, "subtype": "top"},
                                          {"type": "video", "filename": "v.mp4"}]}},
        "extendResInfo": {"url": "https://x/", "localPath": "a/b.bin", "version": 2, "updateType": 2},
        "infoVersion": 5000000000, "somethingNew": {"deep": [1, 2]}, "otherinfo": null})";
    ASSERT_TRUE(SummaryModel::HandleJson(text));
    auto m = SummaryModel::Instance;
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->banner.size(), 1u);
    EXPECT_EQ(m->banner[0]->version, 3);
    EXPECT_EQ(m->gamelist, (std::vector<std::string>{"dino", "paint"}));
    EXPECT_EQ(m->mainapp->version, 12);
    const auto& dino = *m->gameconfig.at("dino");
    EXPECT_EQ(dino.version, 9);
    ASSERT_EQ(dino.adPic.size(), 2u);
    // The first picture has no type member and gets the default, while the second names its own;
    // its missing subtype stays empty.
    EXPECT_EQ(dino.adPic[0]->type, "image") << "the default type";
    EXPECT_EQ(dino.adPic[1]->type, "video");
    EXPECT_EQ(dino.adPic[1]->subtype, "");
    ASSERT_NE(dino.icon, nullptr) << "a game without an icon member has an empty one";
    EXPECT_EQ(dino.icon->filename, "");
    // The number 2 in the text maps to Update; a number with no matching enumerator, such as the 7
    // below, makes the whole text fail.
    EXPECT_EQ(m->extendResInfo->updateType, MainApp::ExtendResInfo::UpdateType::Update);
    // The value is above 4294967296, so it survives only in a 64-bit field.
    EXPECT_EQ(m->infoVersion, 5000000000LL);
    // An absent hot-fix record stays null, unlike an absent icon, so code must test this pointer
    // before using it.
    EXPECT_EQ(m->hotfixInfo, nullptr);
    // A null member counts as missing and leaves the default value.
    EXPECT_EQ(m->otherinfo, "");

    // Text that is not a catalogue keeps the current one.
    for (const char* bad : {"", "[1, 2]", "{\"forceUpdate\": \"often\"}", "{\"extendResInfo\": {\"updateType\": 7}}",
                            "{\"gameconfig\": {\"dino\": {\"adPic\": 3}}}", "{oops"}) {
        SCOPED_TRACE(bad);
        // The refused texts cover empty input, a wrong top-level type, a wrong member type, an
        // unknown enum number, a number in place of a list, and broken syntax.
        EXPECT_FALSE(SummaryModel::HandleJson(bad));
        // This compares pointers: the very same object must still be published, so a text that
        // fails halfway, as with the bad adPic, may not leave a partly filled catalogue behind.
        EXPECT_EQ(SummaryModel::Instance, m);
    }
}

// The list is searched as plain text and is not split at commas, so a short feature name can match
// inside a longer one.
TEST_F(SummaryModelParseTest, DisabledThisInReviewIsASubstringTest) {
    struct Case {
        const char* disabled;
        const char* feature;
        bool expected;
    };
    // "are" matches inside "share", and "Share" does not because case counts. An empty feature is
    // found in any non-empty list, as in "x", yet the empty list answers false even for it, though
    // a bare string search would find "" in "".
    for (const Case& c : {Case{"rate,share", "share", true}, Case{"rate,share", "are", true},
                          Case{"rate,share", "Share", false}, Case{"rate,share", "mail", false},
                          Case{"", "rate", false}, Case{"", "", false}, Case{"x", "", true}}) {
        SummaryModel m;
        m.disableInReview = c.disabled;
        EXPECT_EQ(m.DisabledThisInReview(c.feature), c.expected) << c.disabled << " / " << c.feature;
    }
}

// The decision rests on the scheme and the parsed host, not on how the address begins.
TEST(SummaryModelTrustTest, OnlyHttpsOrThisMachineIsTrusted) {
    struct Case {
        const char* url;
        bool trusted;
    };
    for (const Case& c : {Case{"https://cdn.example/fix.zip", true}, Case{"HTTPS://cdn.example/", true},
                          Case{"http://127.0.0.1:8080/summary", true}, Case{"http://localhost/x", true},
                          Case{"http://[::1]:99/x", true}, Case{"http://192.168.1.10:1234/summary", false},
                          Case{"http://127.0.0.1.evil.example/x", false},
                          Case{"http://127.0.0.1@evil.example/x", false}, Case{"http://evil.example@127.0.0.1/", true},
                          Case{"ftp://127.0.0.1/x", false}, Case{"https://", false}, Case{"", false},
                          Case{"file:///tmp/x", false}}) {
        EXPECT_EQ(SummaryModel::IsTrustedAddress(c.url), c.trusted) << c.url;
    }
}

// The first row meets all conditions and each later row breaks one of them, so a failing label
// names the condition that went wrong.
TEST(SummaryModelTrustTest, AHotfixNeedsATrustedSourceATrustedArchiveAndAnMd5) {
    struct Case {
        const char* label;
        bool fromServer;
        const char* url;
        const char* md5;
        bool accepted;
    };
    const char* md5 = "0123456789abcdef0123456789ABCDEF";
    // The digest must have 32 characters and all must be hex digits: "0123" fails on length, and
    // the one ending in Z has the right length but a wrong character.
    for (const Case& c : {Case{"all there", true, "https://cdn/p/v7/fix.zip", md5, true},
                          Case{"stored or shipped copy", false, "https://cdn/p/v7/fix.zip", md5, false},
                          Case{"plain http archive", true, "http://cdn/p/v7/fix.zip", md5, false},
                          Case{"no MD5", true, "https://cdn/p/v7/fix.zip", "", false},
                          Case{"short MD5", true, "https://cdn/p/v7/fix.zip", "0123", false},
                          Case{"not hex", true, "https://cdn/p/v7/fix.zip", "0123456789abcdef0123456789ABCDEZ", false},
                          Case{"no address", true, "", md5, false}}) {
        SummaryModel m;
        m.hotfixInfo = std::make_shared<HotfixInfo>();
        m.hotfixInfo->url = c.url;
        m.hotfixInfo->md5 = c.md5;
        // Only whether a record comes back is compared; null means refused.
        EXPECT_EQ(SummaryModel::AcceptedHotfix(m, c.fromServer) != nullptr, c.accepted) << c.label;
    }
    SummaryModel none;
    // A catalogue without a hot-fix record gives null even when it comes from the server, so the
    // record has to be tested before its address is read.
    EXPECT_EQ(SummaryModel::AcceptedHotfix(none, true), nullptr);
}

}  // namespace
