// The hot-fix queue against a loopback content server: real archives made
// by ZipHelper (or written entry by entry with libzip for hostile names),
// real files under the runtime's persistent folder, restarts as a second
// run of the program would do them.
#include "resources/BackgroundResManager.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "resources/CryptUtils.h"
#include "resources/SummaryModel.h"
#include "resources/ZipHelper.h"
#include "support/LuaScripts.h"
#include "support/NetTest.h"

using namespace engine;
namespace fs = std::filesystem;
using Task = BackgroundResManager::BackgroundDownloadTask;
using State = BackgroundResManager::TaskState;
using TaskPtr = BackgroundResManager::TaskPtr;

namespace {

// A file that cannot be opened yields an empty string, because the stream iterator is then at its
// end from the start. A missing file and an empty one therefore look alike, and tests that care
// check fs::exists as well.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The parent folders are made first because an ofstream does not create them. Old content is
// replaced, and the temporary stream closes at the end of its statement, so the bytes are in the
// file before the next line reads it.
void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// An archive of the files, packed by ZipHelper.
std::string ZipOf(const std::map<std::string, std::string>& files) {
    const fs::path dir = MakeTempFolder("velor-hotfix-zip");
    // The sources go below "in" so that a.zip, written beside that folder, is not inside the tree
    // being packed.
    for (const auto& [name, bytes] : files) WriteFile(dir / "in" / name, bytes);
    ZipHelper::CreateZip((dir / "in").string(), (dir / "a.zip").string());
    // The bytes must be in memory before the temporary folder is removed.
    std::string bytes = ReadFile(dir / "a.zip");
    fs::remove_all(dir);
    return bytes;
}

// An archive whose entry names are written exactly as given.
std::string RawZipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    const fs::path dir = MakeTempFolder("velor-hotfix-raw");
    const std::string path = (dir / "a.zip").string();
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_NE(za, nullptr);
    for (const auto& [name, data] : entries) {
        // With the last argument 0, libzip neither copies nor frees the buffer and reads it only
        // in zip_close. The data must live until then, which holds because the loop binds
        // references into the caller's vector and not copies.
        zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
        // ZIP_FL_ENC_RAW stores the name's bytes unconverted, so names such as "../../evil.txt"
        // reach the archive as given.
        EXPECT_GE(zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_RAW), 0) << name;
    }
    // zip_close is what writes the archive to disk, so reading the file has to come after it. The
    // result is checked because a failed close would leave no usable bytes.
    EXPECT_EQ(zip_close(za), 0);
    std::string bytes = ReadFile(path);
    fs::remove_all(dir);
    return bytes;
}

// Runs a routine to its end, then notes that it ended.
Routine Then(Routine routine, bool* ended) {
    // The runner resumes this coroutine only when the yielded routine has finished, so the flag is
    // set after the whole inner routine. The flag is a plain pointer and must outlive the
    // coroutine.
    co_yield std::move(routine);
    *ended = true;
}

// The string_view carries the length, so zero bytes inside an archive are part of the digest.
std::string Md5(const std::string& bytes) { return VESKO::CryptUtils::Md5(std::string_view(bytes)); }

// Every file below a folder, relative, sorted.
std::vector<std::string> FilesBelow(const fs::path& root) {
    // A missing folder answers an empty list, where iterating over it would throw. Only regular
    // files are listed, so a tree made of empty folders also counts as empty.
    std::vector<std::string> out;
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).generic_string());
    // Directory iteration has no specified order; sorting lets tests compare the result with a
    // literal list.
    std::sort(out.begin(), out.end());
    return out;
}

// Drives the process-wide queue with a recording executor in place of Lua. The recorder writes
// into a member of the fixture, so commands gathered before a Restart are still there afterwards,
// and a test must clear the list to prove that a later start runs nothing.
class BackgroundResManagerTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        InstallRecorder();
    }

    void InstallRecorder() {
        // The callback holds the fixture's address and appends each command in the order the queue
        // issues it, without running any script.
        BackgroundResManager::SetLuaExecutor([this](const std::string& text) { commands.push_back(text); });
    }

    // The instance is looked up at each call and not cached, so after a Restart the helpers see
    // the list that was read again.
    static BackgroundResManager* Queue() { return BackgroundResManager::Instance(); }
    static const std::vector<TaskPtr>& Tasks() { return Queue()->tasks().tasks; }
    static TaskPtr TaskAt(std::size_t i) { return Tasks().at(i); }

    // Serves bytes at a path of the server; answers its address.
    std::string Serve(const std::string& path, const std::string& bytes) {
        // The path must begin with a slash. The file server wants it without one, so
        // "/patch/v7/fix.zip" is stored as "patch/v7/fix.zip", while the address is built from the
        // full path.
        server.WriteFile(path.substr(1), bytes);
        return server.Url(path);
    }
    // Queues an archive served at `path` with its digest.
    std::string Queued(const std::string& path, const std::string& bytes, const std::string& cmd = "") {
        const std::string url = Serve(path, bytes);
        // The digest is taken from the very bytes being served, so the download passes its check.
        // Tests that need a mismatch call AddTask themselves.
        BackgroundResManager::AddTask(url, cmd, Md5(bytes));
        return url;
    }

    // Starts a background run and steps until it has ended.
    bool RunToEnd(double seconds = 20) {
        // A true result only says that the run ended. Tasks that were given up end a run too, so
        // callers check the task's state separately.
        BackgroundResManager::Run();
        return StepUntil([] { return !Queue()->isRunning(); }, seconds);
    }
    // The start-up deployment, run to its end on the queue's object.
    bool Deploy() {
        // Deployment is a separate routine from the background run: a run stops at ToBeCopied, and
        // this takes staged tasks further. As with RunToEnd, true means ended, not succeeded.
        Queue()->StartCoroutine(BackgroundResManager::CheckTaskFinished());
        return StepUntil([] { return !Queue()->isDeploying(); }, 10);
    }
    // The recorder is put back at every restart, so a test that wants another executor, or none,
    // has to set it after this call.
    void Restart() {
        NetTest::Restart();
        InstallRecorder();
    }

    fs::path Data() { return rt().dataPath(); }
    // The live pack tree. The queue's own folder lies inside it, which is why listings of this
    // root also show the saved task list and its backup.
    fs::path PackRoot() { return Data() / "AssetBundle"; }
    fs::path Background() { return PackRoot() / "background"; }

    std::vector<std::string> commands;
};

// ------------------------------------------------------------- queueing

TEST_F(BackgroundResManagerTest, EachBaseAddressIsQueuedOnceWithTheArchiveNameSplitOff) {
    const std::string host = "https://cdn.example.test";
    // Five calls leave two tasks. The second shares the base "/patch/v7/" with the first and is
    // dropped with its command; the empty address and the one ending in a slash have no archive
    // name.
    BackgroundResManager::AddTask(host + "/patch/v7/fix.zip", "A()", std::string(32, 'a'));
    BackgroundResManager::AddTask(host + "/patch/v7/other.zip", "B()", std::string(32, 'b'));  // same base
    BackgroundResManager::AddTask(host + "/patch/v8/fix.zip", "C()", "");
    BackgroundResManager::AddTask("", "D()");
    BackgroundResManager::AddTask(host + "/patch/v9/", "E()");

    ASSERT_EQ(Tasks().size(), 2u);
    EXPECT_EQ(TaskAt(0)->url, host + "/patch/v7/");
    EXPECT_EQ(TaskAt(0)->fileName, "fix.zip");
    EXPECT_EQ(TaskAt(0)->luaCmd, "A()");
    // The digest was given as 32 lower-case letters, so this shows the conversion to upper case.
    EXPECT_EQ(TaskAt(0)->md5, std::string(32, 'A')) << "digests are kept in upper case";
    EXPECT_EQ(TaskAt(0)->state(), State::ToBeDownloaded);
    EXPECT_EQ(TaskAt(1)->url, host + "/patch/v8/");
    EXPECT_EQ(TaskAt(1)->md5, "");
    // Same archive name, different tasks: they never share a file or a folder.
    EXPECT_NE(TaskAt(0)->FileFullName(), TaskAt(1)->FileFullName());
    // Both archives are called fix.zip, so a path built from the file name alone would let one
    // task overwrite the other's download or staged tree.
    EXPECT_NE(TaskAt(0)->StagingFolder(), TaskAt(1)->StagingFolder());
    EXPECT_FALSE(fs::exists(BackgroundResManager::TASK_INFO_FILE())) << "queueing does not save";
}

TEST_F(BackgroundResManagerTest, OnlyHttpsOrLoopbackAddressesWithPlainFileNamesAreAccepted) {
    struct Case {
        std::string address;
        std::string md5;
        bool queued;
    };
    // A well-formed digest, so that in most rows the address alone decides; the last two rows turn
    // this round with a good address and a bad digest.
    const std::string d = std::string(32, '0');
    // The loopback exception depends on the whole host. A name that merely starts with the
    // loopback address, or has it as the user part before an @, is still plain http to another
    // host. Schemes compare without regard to case.
    const std::vector<Case> cases = {
        {"https://cdn.example.test/p/fix.zip", d, true},
        {"HTTPS://cdn.example.test/p/Fix.zip", d, true},
        {"http://127.0.0.1:8080/p/fix.zip", d, true},
        {"http://localhost/p/fix.zip", d, true},
        {"http://[::1]:9000/p/fix.zip", d, true},
        {"http://cdn.example.test/p/fix.zip", d, false},         // plain http elsewhere
        {"http://127.0.0.1.evil.test/p/fix.zip", d, false},
        {"http://127.0.0.1@evil.test/p/fix.zip", d, false},
        {"https://user@cdn.example.test/p/fix.zip", d, false},
        {"ftp://cdn.example.test/p/fix.zip", d, false},
        {"file:///etc/p/fix.zip", d, false},
        {"fix.zip", d, false},
        {"https://cdn.example.test/p/fix.zip?token=1", d, false},
        {"https://cdn.example.test/p/fix.zip#x", d, false},
        {"https://cdn.example.test/p/..", d, false},
        {"https://cdn.example.test/p/.", d, false},
        {"https://cdn.example.test/p/a\\..\\b.zip", d, false},
        {"https://cdn.example.test/p/fi x.zip", d, false},
        {"https://cdn.example.test/p/fix.zip", "not-a-digest", false},
        {"https://cdn.example.test/p/fix.zip", std::string(31, '0'), false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Each address gets a base of its own, so duplicates do not hide a refusal.
        std::string address = c.address;
        // The row number becomes a folder before the archive name: in row 1 "/p/Fix.zip" turns
        // into "/p/1/Fix.zip". Without it the second accepted row on a base would be dropped as a
        // duplicate. The row without a slash stays as it is.
        const std::size_t slash = address.rfind('/');
        if (slash != std::string::npos && c.address.find("://") != std::string::npos)
            address.insert(slash, "/" + std::to_string(i));
        // The list keeps growing over the rows, so each row is judged by the difference in size, 1
        // or 0.
        const std::size_t before = Tasks().size();
        BackgroundResManager::AddTask(address, "", c.md5);
        EXPECT_EQ(Tasks().size() - before, c.queued ? 1u : 0u) << address;
    }
    EXPECT_GT(log().CountContaining("refused the hot-fix address"), 0);
}

TEST_F(BackgroundResManagerTest, TheCataloguesRecordIsQueuedOnlyWithItsDigest) {
    MainApp::HotfixInfo record;
    record.url = "https://cdn.example.test/patch/v1/fix.zip";
    record.luaCmd = "Fix()";
    // This overload demands a digest, unlike the one taking an address, which queues a task with
    // an empty digest.
    BackgroundResManager::AddTask(&record);
    EXPECT_TRUE(Tasks().empty()) << "no digest, no task";
    EXPECT_TRUE(log().Contains(LogType::Error, "gives no digest"));

    record.md5 = "0123456789abcdef0123456789abcdef";
    BackgroundResManager::AddTask(&record);
    // A null record is ignored, so the count below stays at one.
    BackgroundResManager::AddTask(nullptr);
    ASSERT_EQ(Tasks().size(), 1u);
    EXPECT_EQ(TaskAt(0)->md5, "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(TaskAt(0)->luaCmd, "Fix()");
}

// ------------------------------------------------------ background run

TEST_F(BackgroundResManagerTest, ARunDownloadsAndStagesButDoesNotDeploy) {
    const std::string zip = ZipOf({{"mainapp/patched.txt", "new"}, {"mainapp/sub/more.txt", "more"}});
    Queued("/patch/v7/fix.zip", zip, "Fix()");
    ASSERT_TRUE(RunToEnd()) << log().Dump();

    const TaskPtr task = TaskAt(0);
    // ToBeCopied is as far as a background run goes: archive fetched, digest checked, tree
    // unpacked into staging. The live tree and the command are left for the start-up deployment.
    EXPECT_EQ(task->state(), State::ToBeCopied) << log().Dump();
    EXPECT_EQ(FilesBelow(task->StagingFolder()), (std::vector<std::string>{"mainapp/patched.txt", "mainapp/sub/more.txt"}));
    EXPECT_TRUE(fs::exists(task->FileFullName()));
    EXPECT_FALSE(fs::exists(PackRoot() / "mainapp")) << "deployment waits for the next start";
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(log().Contains("ToBeDownloaded -> ToBeUncompressed"));
    EXPECT_TRUE(log().Contains("ToBeUncompressed -> ToBeCopied"));

    // The saved list: compact, members in order, the digest and the stamp.
    const std::string text = ReadFile(BackgroundResManager::TASK_INFO_FILE());
    // ordered_json keeps members in the order of the text. The plain json type sorts its keys,
    // which would hide the order and break the comparison with dump below.
    const auto doc = nlohmann::ordered_json::parse(text);
    EXPECT_EQ(text, doc.dump());
    ASSERT_EQ(doc["tasks"].size(), 1u);
    const auto& t = doc["tasks"][0];
    std::vector<std::string> members;
    for (auto it = t.begin(); it != t.end(); ++it) members.push_back(it.key());
    EXPECT_EQ(members, (std::vector<std::string>{"url", "md5", "luaCmd", "fileName", "downloadedTime", "deployedTime",
                                                 "_state"}));
    // States are saved as numbers, and 2 is ToBeCopied, the state asserted above. Renumbering the
    // enumeration would change the meaning of lists already on disk.
    EXPECT_EQ(t["_state"], 2);
    EXPECT_EQ(t["md5"], Md5(zip));
    EXPECT_TRUE(std::regex_match(t["md5"].get<std::string>(), std::regex("[0-9A-F]{32}")));
    // Fourteen digits once the download is done; the deployment stamp below stays empty until the
    // task has been deployed.
    EXPECT_TRUE(std::regex_match(t["downloadedTime"].get<std::string>(), std::regex("[0-9]{14}")));
    EXPECT_EQ(t["deployedTime"], "");
    EXPECT_EQ(ReadFile(BackgroundResManager::TASK_INFO_BACKUP_FILE()), text);
}

TEST_F(BackgroundResManagerTest, ADownloadErrorIsTriedAgainFiveSecondsLater) {
    const std::string zip = ZipOf({{"mainapp/a.txt", "a"}});
    const std::string url = server.Url("/patch/v1/fix.zip");
    // The address is queued before the server has the file, so the first request fails; the digest
    // already fits the archive served later.
    BackgroundResManager::AddTask(url, "", Md5(zip));
    BackgroundResManager::Run();
    // Both conditions are needed: the server counts the request before the task has seen the
    // answer, and publishing the file too early would blur which attempt succeeded.
    ASSERT_TRUE(StepUntil([&] { return server.requests("/patch/v1/fix.zip") == 1 && TaskAt(0)->isErrorExist; }));
    EXPECT_EQ(TaskAt(0)->state(), State::ToBeDownloaded);
    server.WriteFile("patch/v1/fix.zip", zip);
    const double failedAt = rt().clock().MonotonicSeconds();
    ASSERT_TRUE(StepUntil([] { return TaskAt(0)->state() == State::ToBeCopied; }, 20));
    // The clock is read a little after the task noted its error, so slightly less than the full
    // five seconds may remain. The bound of 4.9 allows for that.
    EXPECT_GE(rt().clock().MonotonicSeconds() - failedAt, 4.9) << "the next pass waits on the runtime's clock";
    EXPECT_EQ(server.requests("/patch/v1/fix.zip"), 2);
}

TEST_F(BackgroundResManagerTest, AnArchiveChangedOnDiskIsFetchedAgainBeforeAnythingIsUnpacked) {
    const std::string zip = ZipOf({{"mainapp/a.txt", "a"}});
    Queued("/patch/v1/fix.zip", zip);
    const TaskPtr task = TaskAt(0);
    // Drives this one task only as far as ToBeUncompressed, which leaves the archive on disk and
    // not yet unpacked.
    Queue()->StartCoroutine(task->Run(State::ToBeUncompressed, true));
    // The state alone is not enough: while the routine is still driving the task, another run
    // would pass over it.
    ASSERT_TRUE(StepUntil([&] { return task->state() == State::ToBeUncompressed && !task->driving(); }));
    WriteFile(task->FileFullName(), ReadFile(task->FileFullName()) + "tampered");

    BackgroundResManager::Run();
    // This state is passed through on the way to the second download, so it has to be caught while
    // stepping, before waiting for the run to end.
    ASSERT_TRUE(StepUntil([&] { return task->state() == State::ToBeDownloaded; }));
    EXPECT_FALSE(fs::exists(task->FileFullName())) << "the changed archive is deleted";
    EXPECT_FALSE(fs::exists(task->StagingFolder())) << "nothing of it was unpacked";
    ASSERT_TRUE(StepUntil([] { return !Queue()->isRunning(); }, 20));
    EXPECT_EQ(task->state(), State::ToBeCopied);
    // One request from the first drive and one after the changed archive was deleted.
    EXPECT_EQ(server.requests("/patch/v1/fix.zip"), 2);
    EXPECT_EQ(ReadFile(fs::path(task->StagingFolder()) / "mainapp/a.txt"), "a");
}

TEST_F(BackgroundResManagerTest, ArchivesThatFailTheirDigestOrCannotBeUnpackedChangeNothingAndAreGivenUp) {
    struct Case {
        const char* what;
        std::string served;
        // Where this equals the served bytes, the digest check passes and the unpacking step has
        // to do the refusing.
        std::string digestOf;  // what the catalogue's digest was taken of
        int downloads;         // before the task is given up
    };
    const std::string good = ZipOf({{"mainapp/a.txt", "a"}});
    // The first entry is harmless on purpose: the archive must be refused as a whole, without
    // leaving mainapp/ok.txt in staging.
    const std::string slip = RawZipOf({{"mainapp/ok.txt", "ok"}, {"../../evil.txt", "evil"}});
    const std::string deep = RawZipOf({{"mainapp/x/../../../../evil.txt", "evil"}});
    // Deployed, this entry would land on the queue's own saved list, so it is refused although it
    // stays inside the pack root.
    const std::string own = RawZipOf({{"background/task_info.json", "{\"tasks\":[]}"}});
    // A digest mismatch is fetched again until kMaxDigestMismatches downloads have failed. In the
    // other rows the digest fits, so another download would bring the same bytes, and one is
    // enough to give up.
    const std::vector<Case> cases = {
        {"tampered on the server", good + "x", good, BackgroundResManager::BackgroundDownloadTask::kMaxDigestMismatches},
        {"an entry climbing out", slip, slip, 1},
        {"an entry climbing far out", deep, deep, 1},
        {"an entry in the queue's own folder", own, own, 1},
        {"not an archive", "plain bytes", "plain bytes", 1},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string path = "/patch/bad" + std::to_string(i) + "/fix.zip";
        server.WriteFile(path.substr(1), c.served);
        BackgroundResManager::AddTask(server.Url(path), "Bad()", Md5(c.digestOf));
        // Tasks given up in earlier rows stay in the list, so the newest is the last one.
        const TaskPtr task = Tasks().back();
        ASSERT_TRUE(RunToEnd(30)) << log().Dump();
        EXPECT_EQ(task->state(), State::Failed);
        EXPECT_EQ(server.requests(path), c.downloads);
        EXPECT_FALSE(fs::exists(task->StagingFolder()));
        EXPECT_FALSE(fs::exists(task->FileFullName()));
        // Nothing anywhere but the queue's own list.
        EXPECT_EQ(FilesBelow(PackRoot()),
                  (std::vector<std::string>{"background/task_info.json", "background/task_info.json.bak"}));
        // Given up: later runs do not try again, the start-up deployment ignores it.
        ASSERT_TRUE(RunToEnd());
        // Six seconds pass the five-second wait between passes, so a retry still pending would
        // show up in the request count.
        rt().StepSeconds(6);
        EXPECT_EQ(server.requests(path), c.downloads);
        ASSERT_TRUE(Deploy());
        EXPECT_TRUE(commands.empty());
    }
    EXPECT_FALSE(fs::exists(Background() / "evil.txt"));
    // This place lies outside the pack root, so the file listing inside the loop would not notice
    // it.
    EXPECT_FALSE(fs::exists(Data() / "evil.txt"));
    EXPECT_FALSE(fs::exists(rt().root() / "evil.txt"));
}

TEST_F(BackgroundResManagerTest, RunWhileARunIsGoingOnDrivesNoTaskTwice) {
    // A fixed seed keeps the archive the same on each test run. Random bytes hardly compress, so
    // the body stays near 20000 bytes and the stall after 100 falls well inside it.
    std::mt19937 random(7);
    std::string noise(20000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    const std::string zip = ZipOf({{"mainapp/a.bin", noise}});
    Queued("/patch/v1/fix.zip", zip);
    server.SetFault("/patch/v1/fix.zip", {.stallAfterBytes = 100});
    BackgroundResManager::Run();
    // Waiting for the stalled body proves that the first run is in the middle of its download when
    // the others start.
    ASSERT_TRUE(StepUntil([&] { return server.stalledBodies() == 1; }));
    bool secondEnded = false, thirdEnded = false;
    BackgroundResManager::Run();
    Queue()->StartCoroutine(Then(BackgroundResManager::RunYield(), &secondEnded));
    // The same task is also driven directly, past the check for a run going on, so the task's own
    // driving guard is tested as well.
    Queue()->StartCoroutine(Then(TaskAt(0)->Run(State::ToBeCopied, true), &thirdEnded));
    Step(2);
    EXPECT_TRUE(secondEnded) << "a second run ends at once";
    EXPECT_TRUE(thirdEnded) << "a task being driven is not driven again";
    EXPECT_TRUE(Queue()->isRunning());
    server.ReleaseStalls();
    ASSERT_TRUE(StepUntil([] { return !Queue()->isRunning(); }, 20));
    EXPECT_EQ(TaskAt(0)->state(), State::ToBeCopied);
    // One request in all: neither the second run nor the direct drive fetched the archive again.
    EXPECT_EQ(server.requests("/patch/v1/fix.zip"), 1);

    // Once ended, a run can start again (and ends at once: nothing to do).
    BackgroundResManager::Run();
    Step();
    EXPECT_FALSE(Queue()->isRunning());
}

// ----------------------------------------------------- next start

TEST_F(BackgroundResManagerTest, TheNextStartDeploysEachStagedTreeAndRunsEachCommandOnce) {
    WriteFile(PackRoot() / "mainapp/a.txt", "old");
    // This file is in neither archive. Deployment merges into the live tree and does not replace
    // it, so the file must survive.
    WriteFile(PackRoot() / "mainapp/keep.txt", "kept");
    // Two tasks, same archive name.
    Queued("/patch/v7/fix.zip", ZipOf({{"mainapp/a.txt", "seven"}, {"mainapp/seven/s.txt", "s"}}), "Seven()");
    Queued("/patch/v8/fix.zip", ZipOf({{"mainapp/b.txt", "eight"}}), "Eight()");
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(TaskAt(0)->state(), State::ToBeCopied);
    ASSERT_EQ(TaskAt(1)->state(), State::ToBeCopied);
    // The path is noted before the restart so that its deletion can be checked after the
    // deployment.
    const std::string archive = TaskAt(0)->FileFullName();

    Restart();
    ASSERT_EQ(Tasks().size(), 2u) << "the list is read again";
    ASSERT_TRUE(Deploy());
    // Commands run in the order the tasks were queued, each once.
    EXPECT_EQ(commands, (std::vector<std::string>{"Seven()", "Eight()"}));
    for (const TaskPtr& t : Tasks()) {
        EXPECT_EQ(t->state(), State::Finished);
        EXPECT_TRUE(std::regex_match(t->deployedTime, std::regex("[0-9]{14}")));
    }
    EXPECT_EQ(ReadFile(PackRoot() / "mainapp/a.txt"), "seven");
    EXPECT_EQ(ReadFile(PackRoot() / "mainapp/b.txt"), "eight");
    EXPECT_EQ(ReadFile(PackRoot() / "mainapp/seven/s.txt"), "s");
    EXPECT_EQ(ReadFile(PackRoot() / "mainapp/keep.txt"), "kept");
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_TRUE(FilesBelow(BackgroundResManager::STAGING_ROOT()).empty());

    // Later starts and the same catalogue again: nothing more.
    commands.clear();
    Restart();
    ASSERT_TRUE(Deploy());
    // The digest differs from the one queued first, yet no task is added: the base address
    // identifies a task, and a finished one still occupies it.
    BackgroundResManager::AddTask(server.Url("/patch/v7/fix.zip"), "Seven()", Md5("x"));
    EXPECT_EQ(Tasks().size(), 2u);
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(server.requests("/patch/v7/fix.zip"), 1);
}

TEST_F(BackgroundResManagerTest, ADeploymentFailingMidwayPutsThePackBackAndTriesAgainAtTheNextStart) {
    WriteFile(PackRoot() / "mainapp/a.txt", "old");
    // The archive has a file named mainapp/z where the pack has a folder with content, so the copy
    // cannot complete.
    WriteFile(PackRoot() / "mainapp/z/inside.txt", "a folder where the archive has a file");
    Queued("/patch/v1/fix.zip",
           ZipOf({{"mainapp/a.txt", "new"}, {"mainapp/b/new.txt", "b"}, {"mainapp/z", "file"}}), "Fix()");
    ASSERT_TRUE(RunToEnd());
    const TaskPtr staged = TaskAt(0);
    ASSERT_EQ(staged->state(), State::ToBeCopied);

    Restart();
    ASSERT_TRUE(Deploy());
    const TaskPtr task = TaskAt(0);
    EXPECT_EQ(task->state(), State::ToBeCopied);
    EXPECT_TRUE(log().Contains(LogType::Error, "nothing changed")) << log().Dump();
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(ReadFile(PackRoot() / "mainapp/a.txt"), "old");
    // Undoing covers folders the attempt created, not only files it overwrote.
    EXPECT_FALSE(fs::exists(PackRoot() / "mainapp/b"));
    EXPECT_EQ(FilesBelow(PackRoot() / "mainapp"), (std::vector<std::string>{"a.txt", "z/inside.txt"}));
    // The staged tree has to be complete again, since the next start deploys from it without a new
    // download.
    EXPECT_EQ(FilesBelow(task->StagingFolder()), (std::vector<std::string>{"mainapp/a.txt", "mainapp/b/new.txt", "mainapp/z"}));

    // With the folder out of the way, the same staged tree deploys at the next start.
    fs::remove_all(PackRoot() / "mainapp/z");
    Restart();
    ASSERT_TRUE(Deploy());
    EXPECT_EQ(TaskAt(0)->state(), State::Finished);
    EXPECT_EQ(commands, (std::vector<std::string>{"Fix()"}));
    EXPECT_EQ(ReadFile(PackRoot() / "mainapp/a.txt"), "new");
    EXPECT_EQ(ReadFile(PackRoot() / "mainapp/z"), "file");
}

TEST_F(BackgroundResManagerTest, ACommandThatCouldNotRunIsRunAtTheNextStart) {
    struct Case {
        const char* what;
        std::string cmd;
        // Receives the recorded commands; a null function means that no executor is installed at
        // all.
        std::function<void(std::vector<std::string>&)> executor;  // installed at the first start
        State afterFirst;
    };
    const std::vector<Case> cases = {
        {"no executor", "Fix()", nullptr, State::ToBeExecuted},
        {"a throwing executor", "Fix()",
         [](std::vector<std::string>&) { throw std::runtime_error("executor broke"); }, State::ToBeExecuted},
        {"an empty command", "", nullptr, State::Finished},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string path = "/patch/c" + std::to_string(i) + "/fix.zip";
        Queued(path, ZipOf({{"mainapp/c" + std::to_string(i) + ".txt", "c"}}), c.cmd);
        ASSERT_TRUE(RunToEnd());
        Restart();
        if (c.executor) {
            auto run = c.executor;
            // Set after Restart, which would otherwise replace it with the recorder. The function
            // is captured by value, so the installed callback does not depend on the loop's
            // variables.
            BackgroundResManager::SetLuaExecutor([this, run](const std::string&) { run(commands); });
        } else {
            BackgroundResManager::SetLuaExecutor(nullptr);
        }
        ASSERT_TRUE(Deploy());
        // ToBeExecuted keeps a deployed task whose command is still owed. An empty command owes
        // nothing, so that task goes straight to Finished.
        EXPECT_EQ(Tasks().back()->state(), c.afterFirst);
        EXPECT_TRUE(fs::exists(PackRoot() / ("mainapp/c" + std::to_string(i) + ".txt"))) << "deployed all the same";

        // No other task is pending: the next start runs the command.
        Restart();
        ASSERT_TRUE(Deploy());
        EXPECT_EQ(Tasks().back()->state(), State::Finished);
        // Restart brought the recorder back, so the owed command shows up here exactly once; the
        // row with an empty command records nothing.
        EXPECT_EQ(commands, c.cmd.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.cmd});
        commands.clear();
        Restart();
        ASSERT_TRUE(Deploy());
        EXPECT_TRUE(commands.empty()) << "once only";
    }
}

TEST_F(BackgroundResManagerTest, ADamagedTaskListIsReadFromItsBackupAndFinishedTasksStayFinished) {
    struct Case {
        const char* what;
        // Gets both paths, so a row can damage the main list alone or the backup with it.
        std::function<void(const fs::path& main, const fs::path& backup)> damage;
        bool listSurvives;
    };
    const std::vector<Case> cases = {
        {"torn", [](const fs::path& m, const fs::path&) { WriteFile(m, ReadFile(m).substr(0, 20)); }, true},
        {"garbage", [](const fs::path& m, const fs::path&) { WriteFile(m, "\x01\x02 not json"); }, true},
        {"empty", [](const fs::path& m, const fs::path&) { WriteFile(m, ""); }, true},
        {"wrong types", [](const fs::path& m, const fs::path&) { WriteFile(m, R"({"tasks":[{"url":7,"_state":4}]})"); },
         true},
        {"a state out of range", [](const fs::path& m, const fs::path&) { WriteFile(m, R"({"tasks":[{"_state":9}]})"); },
         true},
        {"missing", [](const fs::path& m, const fs::path&) { fs::remove(m); }, true},
        {"both torn",
         [](const fs::path& m, const fs::path& b) {
             WriteFile(m, "{");
             WriteFile(b, "{\"tasks\":");
         },
         false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        // Removing the saved list and its backup before the restart gives each row an empty queue,
        // so the task sits at index 0.
        fs::remove_all(Background());
        Restart();
        const std::string zip = ZipOf({{"mainapp/a.txt", "a"}});
        const std::string path = "/patch/d" + std::to_string(i) + "/fix.zip";
        const std::string url = Queued(path, zip, "Once()");
        ASSERT_TRUE(RunToEnd());
        Restart();
        ASSERT_TRUE(Deploy());
        ASSERT_EQ(commands, std::vector<std::string>{"Once()"});
        commands.clear();

        // Damage is done only after the task has finished, so the backup must already hold the
        // Finished state for the list to survive.
        c.damage(BackgroundResManager::TASK_INFO_FILE(), BackgroundResManager::TASK_INFO_BACKUP_FILE());
        Restart();
        ASSERT_TRUE(Deploy());
        // Queues the same archive again, as a catalogue would at each start. With the list
        // recovered, the finished task holds its base address and nothing is added.
        BackgroundResManager::AddTask(url, "Once()", Md5(zip));
        if (c.listSurvives) {
            ASSERT_EQ(Tasks().size(), 1u) << log().Dump();
            EXPECT_EQ(TaskAt(0)->state(), State::Finished);
            ASSERT_TRUE(RunToEnd());
            EXPECT_EQ(server.requests(path), 1) << "not downloaded again";
            Restart();
            ASSERT_TRUE(Deploy());
            EXPECT_TRUE(commands.empty());
        } else {
            EXPECT_TRUE(log().Contains(LogType::Error, "and its backup are damaged"));
        }
    }
}

// --------------------------------------------------------------- scripts

class BackgroundResManagerScripts : public RuntimeLuaTest {};

TEST_F(BackgroundResManagerScripts, ScriptsSeeTheQueueButCannotQueueOrReplaceTheExecutor) {
    // The task is queued from C++ because AddTask is not exposed to scripts, which the script
    // itself checks by comparing it with nil.
    BackgroundResManager::AddTask("https://cdn.example.test/patch/v1/fix.zip", "Fix()", std::string(32, 'f'));
    Script(R"lua(
        local Q = VESKO.BackgroundResManager
        local S = VESKO.BackgroundResManager.BackgroundDownloadTask.TaskState
        local q = Q.Instance
        local t = q.tasks[1]
        out = table.concat({#q.tasks, t.url, t.fileName, t.luaCmd, tostring(t.state == S.ToBeDownloaded),
                            tostring(S.Failed), tostring(q:HasTaskToRun()), tostring(q.isRunning),
                            tostring(Q.AddTask == nil), tostring(Q.SetLuaExecutor == nil),
                            tostring(Q.IsAcceptedAddress("http://cdn.example.test/a.zip"))}, " ")
    )lua");
    // The words follow the order of the Lua table. The 5 is the number of the Failed state as
    // scripts see it, and the last false is the refusal of plain http to a host that is not
    // loopback.
    EXPECT_EQ(Global("out"),
              "1 https://cdn.example.test/patch/v1/ fix.zip Fix() true 5 true false true true false");
}

}  // namespace
