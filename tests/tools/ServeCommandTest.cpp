// `velor serve`, started as a separate process on a tree built by the pack
// tool: the catalogue it answers and the files it serves the way a static
// server does.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/host/TestRuntime.h"
#include "engine/net/HttpDates.h"
#include "support/PackFixture.h"
#include "tools/serve/ServeCommand.h"
#include "support/Files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using testfiles::ReadAll;

// Reads the digests the pack tool wrote for one version, so the expected values come from the
// build itself and not from constants.
json Digests(const fs::path& tree, const std::string& pack, int version) {
    return json::parse(ReadAll(tree / "game" / pack / std::to_string(version) / "AssetBundle" / "digests.json"));
}

// A tree with "paint" at versions 1 and 2, "music" at 4 and "mainapp" at 7.
class ServeTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree_ = engine::MakeTempFolder("velor-serve");
        Build("paint", 1, "first");
        Build("paint", 2, "second");
        Build("music", 4, "tune");
        Build("mainapp", 7, "menu");
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(tree_, ec);
    }

    // Packs a single text file into the bundle `<name>/a_ab`. The text differs between the two
    // paint versions, so their digests can be told apart.
    void Build(const std::string& name, std::uint32_t version, const std::string& text) {
        PackFixture pack(name, version);
        pack.File("Assets/" + name + "/a.txt", text).Bundle(name + "/a_ab", {"Assets/**"});
        pack.BuildServer(tree_);  // other versions' folders stay
    }

    fs::path tree_;
};

TEST_F(ServeTest, CatalogueTakesVersionsAndDigestsFromTheTree) {
    // The template carries an old version and digest for paint on purpose: both must be replaced
    // by what the tree holds, while showName is kept.
    std::ofstream(tree_ / "catalogue.json") << R"({"appver": "1.0", "gameconfig": {"paint": {"showName": "Paint",
        "version": 1, "md5_AssetBundle": "stale"}}, "mainapp": {"minVersion": "1.0"}})";
    std::ofstream(tree_ / "catalogue_chinese.json") << R"({"appver": "1.0-zh"})";

    const json english = velor::BuildCatalogue(tree_, "english");
    // No catalogue_english.json exists, so the plain catalogue.json is used.
    EXPECT_EQ(english["appver"], "1.0");
    const json& paint = english["gameconfig"]["paint"];
    EXPECT_EQ(paint["showName"], "Paint");  // the template's own members stay
    EXPECT_EQ(paint["version"], 2);         // the highest version wins
    EXPECT_EQ(paint["md5_AssetBundle"], Digests(tree_, "paint", 2)["AssetBundle"]);
    EXPECT_EQ(paint["md5_ResourcesManifest_cfg"], Digests(tree_, "paint", 2)["ResourcesManifest.cfg"]);
    // The template doesn't mention music; its entry comes from the tree alone.
    EXPECT_EQ(english["gameconfig"]["music"]["version"], 4);
    // mainapp has its own top-level member, so it must appear neither among the games nor in
    // gamelist.
    EXPECT_FALSE(english["gameconfig"].contains("mainapp"));
    EXPECT_EQ(english["mainapp"]["version"], 7);
    EXPECT_EQ(english["mainapp"]["minVersion"], "1.0");
    EXPECT_EQ(english["gamelist"], json({"music", "paint"}));

    EXPECT_EQ(velor::BuildCatalogue(tree_, "chinese")["appver"], "1.0-zh");
    // A language that is not a plain word never names a file.
    EXPECT_EQ(velor::BuildCatalogue(tree_, "../catalogue")["appver"], "1.0");

    // A version folder without a complete build is not offered.
    fs::create_directories(tree_ / "game" / "paint" / "9" / "AssetBundle");
    // Folder 9 is the highest number but holds no build, so version 2 is still the answer.
    EXPECT_EQ(velor::BuildCatalogue(tree_, "english")["gameconfig"]["paint"]["version"], 2);

    // A template that can't be parsed is an error, not a reason to go on without it.
    std::ofstream(tree_ / "catalogue.json") << "{broken";
    EXPECT_THROW(velor::BuildCatalogue(tree_, "english"), std::runtime_error);
}

// The server as a user starts it, on a port it picks itself.
class ServeProcess {
public:
    // The output file lies beside the tree, not in it, so it is not among the files being served.
    explicit ServeProcess(const fs::path& tree) : out_(tree.parent_path() / (tree.filename().string() + ".out")) {
        std::vector<std::string> args{VELOR_EXECUTABLE, "serve", tree.string(), "--port", "0"};
        // argv holds pointers into the strings of `args`, so `args` must stay unchanged until
        // posix_spawn returns. The list has to end with a null pointer.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Sends the child's stdout (descriptor 1) to the file, where the constructor looks for the
        // port and the tests read the log.
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        const std::regex listening(R"(on http://127\.0\.0\.1:(\d+)/)");
        // Port 0 lets the system choose, so the real port is known only from the printed line.
        // Polling goes on for about 10 seconds at most (1000 waits of 10 ms); after that port_ is
        // still 0, which tests must check before connecting.
        for (int i = 0; i < 1000 && port_ == 0; ++i) {
            std::smatch m;
            const std::string text = Output();
            if (std::regex_search(text, m, listening)) port_ = std::stoi(m[1]);
            else std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~ServeProcess() {
        // Reached with a live child when a test ends early, for example on a failed ASSERT. Stop
        // resets pid_ to -1, and the guard matters because kill with -1 would signal every process
        // the user may signal.
        if (pid_ > 0) Stop(SIGKILL);
        std::error_code ec;
        fs::remove(out_, ec);
    }

    int port() const { return port_; }
    std::string Output() const { return ReadAll(out_); }
    // Sends the signal and returns the exit code.
    int Stop(int signal) {
        ::kill(pid_, signal);
        // waitpid blocks until the child has ended, so the output file is complete once Stop
        // returns.
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        // A death by signal maps to 128 plus its number, as shells do: SIGKILL (9) gives 137. A
        // result of 0 therefore proves that the server handled the signal and exited by itself.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    fs::path out_;
    pid_t pid_ = -1;
    int port_ = 0;
};

TEST_F(ServeTest, ServesTheTreeLikeAStaticServerAndStopsCleanly) {
    ServeProcess serve(tree_);
    ASSERT_GT(serve.port(), 0) << serve.Output();
    httplib::Client client("127.0.0.1", serve.port());

    const std::string path = "/game/paint/2/AssetBundle/paint/a_ab";
    const std::string bytes = ReadAll(tree_ / "game/paint/2/AssetBundle/paint/a_ab");
    // The range cases cut out bytes 10 to 19, so the bundle must be longer than that.
    ASSERT_GT(bytes.size(), 20u);
    const auto whole = client.Get(path.c_str());
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, bytes);
    EXPECT_EQ(whole->get_header_value("Content-Length"), std::to_string(bytes.size()));
    // Sent back below as If-Modified-Since, where the same time must give 304 and a much older one
    // the whole file.
    const std::string modified = whole->get_header_value("Last-Modified");
    EXPECT_TRUE(engine::net::ParseHttpDate(modified)) << modified;

    struct Case {
        const char* name;
        httplib::Headers headers;
        int status;
        std::string body;
    } cases[] = {
        {"range", {{"Range", "bytes=10-19"}}, 206, bytes.substr(10, 10)},
        {"open range", {{"Range", "bytes=10-"}}, 206, bytes.substr(10)},
        {"suffix range", {{"Range", "bytes=-5"}}, 206, bytes.substr(bytes.size() - 5)},
        {"unsatisfiable", {{"Range", "bytes=100000-"}}, 416, ""},
        {"not modified", {{"If-Modified-Since", modified}}, 304, ""},
        {"modified", {{"If-Modified-Since", engine::net::HttpDate(1'000'000'000)}}, 200, bytes},
    };
    for (const Case& c : cases) {
        const auto res = client.Get(path.c_str(), c.headers);
        ASSERT_TRUE(res) << c.name;
        EXPECT_EQ(res->status, c.status) << c.name;
        EXPECT_EQ(res->body, c.body) << c.name;
    }
    // Asks for the range again because the loop compares only status and body. This request counts
    // in the tally at the end.
    const auto ranged = client.Get(path.c_str(), {{"Range", "bytes=10-19"}});
    EXPECT_EQ(ranged->get_header_value("Content-Range"), "bytes 10-19/" + std::to_string(bytes.size()));

    // A missing file, a path leading out of the tree and a plain folder all get the same 404.
    for (const char* missing : {"/game/paint/2/AssetBundle/nothing", "/game/../../etc/passwd", "/game"}) {
        const auto res = client.Get(missing);
        ASSERT_TRUE(res) << missing;
        EXPECT_EQ(res->status, 404) << missing;
    }

    const auto summary = client.Get("/summary?p=android&a=mainapp&lang=english&channel=dev&v=1.0&t=0");
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->status, 200);
    EXPECT_EQ(json::parse(summary->body)["gameconfig"]["paint"]["version"], 2);

    // Stop first, then read the log, since the closing line is written only when the server ends.
    EXPECT_EQ(serve.Stop(SIGTERM), 0);
    const std::string log = serve.Output();
    EXPECT_NE(log.find("GET /game/paint/2/AssetBundle/paint/a_ab 206 10"), std::string::npos) << log;
    EXPECT_NE(log.find("GET /summary?p=android"), std::string::npos) << log;
    // The 12 requests are the whole file, six cases, the repeated range, three missing paths and
    // the summary. Status 200 comes from the whole file, the "modified" case and the summary; 206
    // from three range cases and the repeat. A request added above changes these numbers.
    EXPECT_NE(log.find("stopped after 12 requests (200: 3, 206: 4, 304: 1, 404: 3, 416: 1)"), std::string::npos)
        << log;
}

TEST_F(ServeTest, InterruptStopsCleanlyAndBadUsageFails) {
    ServeProcess serve(tree_);
    ASSERT_GT(serve.port(), 0) << serve.Output();
    EXPECT_EQ(serve.Stop(SIGINT), 0);
    EXPECT_NE(serve.Output().find("stopped after 0 requests, 0 bytes sent"), std::string::npos) << serve.Output();

    // These calls run inside the test process, so each must return without starting to serve. Port
    // 70000 is above the limit of 65535 and an empty list names no tree, both bad usage (2); a
    // folder that doesn't exist is a failure (1).
    EXPECT_EQ(velor::ServeCommand({"--port", "70000", tree_.string()}), 2);
    EXPECT_EQ(velor::ServeCommand({}), 2);
    EXPECT_EQ(velor::ServeCommand({(tree_ / "absent").string()}), 1);
}

}  // namespace
