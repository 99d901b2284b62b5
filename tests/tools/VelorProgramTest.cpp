// The `velor` program itself, started as a user starts it: a path that
// cannot be used is a message naming it and a failing exit code, never an
// uncaught exception.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/host/TestRuntime.h"
#include "support/Files.h"

// Starts the built executable as a child process and judges it from outside, by exit code,
// captured output and the files it leaves behind. The fixture gives each test its own folder;
// Velor() spawns the program with both output streams redirected into that folder, waits for it
// and returns a Ran to check. One test feeds it a table of bad paths, the next shows that good
// paths succeed, and the last compares runs with and without --strict. The capture files have
// fixed names, so runs within a test must follow one another.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Has to run without logging an error: the last test expects exit code 0 from it under --strict.
const fs::path kPackage = fs::path(VELOR_TEST_FIXTURES) / "screenshot_package";

// The code stays -1 when the child could not be started, which no real exit status can be, so a
// failed start is never taken for success.
struct Ran {
    int code = -1;
    std::string out, err;
};

using testfiles::ReadAll;

class VelorProgramTest : public ::testing::Test {
protected:
    void SetUp() override { root_ = engine::MakeTempFolder("velor-program"); }
    void TearDown() override {
        std::error_code ec;
        // Gives the owner full access again before deleting, since a folder without write
        // permission would keep its entries from being removed. Each folder is changed before the
        // iterator steps into it.
        for (const auto& e : fs::recursive_directory_iterator(root_, ec))
            if (e.is_directory(ec)) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }

    // Runs `velor args...` with `env` added to this process's environment.
    Ran Velor(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
        std::vector<std::string> envText;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            // An inherited variable that env overrides is left out, so the child sees one value
            // for it: with XDG_DATA_HOME in env, the parent's "XDG_DATA_HOME=..." entry is skipped
            // and the new one is appended below.
            if (!env.count(entry.substr(0, entry.find('=')))) envText.push_back(entry);
        }
        for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
        std::vector<std::string> argText{VELOR_EXECUTABLE};
        argText.insert(argText.end(), args.begin(), args.end());
        // These hold pointers into argText and envText, so both must be complete before this point
        // and stay untouched until the spawn; growing either could move the strings. posix_spawn
        // needs each array to end in a null pointer.
        std::vector<char*> argv, envp;
        for (std::string& a : argText) argv.push_back(a.data());
        for (std::string& e : envText) envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);

        // Files rather than pipes, so a child that prints a lot cannot block on a full pipe while
        // this process waits. O_TRUNC below drops the previous run's text.
        const fs::path out = root_ / "stdout.txt", err = root_ / "stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        Ran ran;
        // posix_spawn returns its error instead of setting errno. Without a child there is nothing
        // to wait for, so this returns before waitpid.
        if (spawned != 0) {
            ran.err = "cannot start " + argText[0];
            return ran;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // Signal deaths are mapped as shells do it: an abort (signal 6) becomes 134, which callers
        // can tell from a low exit code.
        ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        ran.out = ReadAll(out);
        ran.err = ReadAll(err);
        return ran;
    }

    // SOURCE/pack.json and one packable file.
    fs::path PackSource(const std::string& name) {
        const fs::path src = root_ / name;
        fs::create_directories(src / "Assets");
        // Each temporary stream closes at the end of its statement, so the files are complete
        // before any child reads them.
        std::ofstream(src / "pack.json") << R"({"name": "paint", "version": 1, "bundles": [{"name": "paint/a", "include": "Assets/**"}]})";
        std::ofstream(src / "Assets" / "a.txt") << "a";
        return src;
    }

    fs::path root_;
};

TEST_F(VelorProgramTest, UnusablePathsAreAMessageAndAFailure) {
    const fs::path file = root_ / "file.txt";
    std::ofstream(file) << "a file, not a folder";
    const fs::path locked = root_ / "locked";
    fs::create_directories(locked);
    // Without the write bit nothing can be created inside, yet the folder can still be listed,
    // which the is_empty check at the end needs.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const bool root = ::geteuid() == 0;  // root writes into any folder, but not into /proc
    const fs::path src = PackSource("src");
    const std::string data = (root_ / "data").string(), cache = (root_ / "cache").string();
    // Puts the options under test behind a working package, so a failure comes from those options
    // and not from the package.
    const auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> args{"run", kPackage.string(), "--headless", "--frames", "1"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    const auto pack = [&](std::vector<std::string> extra) {
        std::vector<std::string> args{"pack"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::string path;  // the message names it
        std::map<std::string, std::string> env = {};
        // Set where only permission bits make the path unusable; root ignores those, so the case
        // would succeed.
        bool needsNonRoot = false;
    };
    // The "under a file" rows fail because a regular file cannot be a parent folder. The XDG row
    // passes no --data, so the default folder is derived from the variable and the message must
    // name a subfolder of it.
    const std::vector<Case> cases = {
        {"run: package missing", {"run", (root_ / "missing").string(), "--headless", "--frames", "1"}, (root_ / "missing").string()},
        {"run: package is a file", {"run", file.string(), "--headless", "--frames", "1"}, file.string()},
        {"run: --data is a file", run({"--data", file.string(), "--cache", cache}), file.string()},
        {"run: --data under a file", run({"--data", (file / "data").string(), "--cache", cache}), (file / "data").string()},
        {"run: --data in /proc", run({"--data", "/proc/velor-data", "--cache", cache}), "/proc/velor-data"},
        {"run: --data in a locked folder", run({"--data", (locked / "data").string(), "--cache", cache}), (locked / "data").string(), {}, true},
        {"run: --data a locked folder", run({"--data", locked.string(), "--cache", cache}), locked.string(), {}, true},
        {"run: --cache is a file", run({"--data", data, "--cache", file.string()}), file.string()},
        {"run: --cache in /proc", run({"--data", data, "--cache", "/proc/velor-cache"}), "/proc/velor-cache"},
        {"run: XDG data folder is a file", run({"--cache", cache}), file.string() + "/com.vesko.velor", {{"XDG_DATA_HOME", (file).string()}}},
        {"run: --screenshot is a folder", run({"--data", data, "--cache", cache, "--screenshot", root_.string()}), root_.string()},
        {"run: --screenshot under a file", run({"--data", data, "--cache", cache, "--screenshot", (file / "shot.png").string()}), (file / "shot.png").string()},
        {"run: --screenshot in /proc", run({"--data", data, "--cache", cache, "--screenshot", "/proc/velor-shots/shot.png"}), "/proc/velor-shots/shot.png"},
        {"run: --screenshot in a locked folder", run({"--data", data, "--cache", cache, "--screenshot", (locked / "shot.png").string()}), (locked / "shot.png").string(), {}, true},
        {"run: --input missing", run({"--data", data, "--cache", cache, "--input", (root_ / "none.txt").string()}), (root_ / "none.txt").string()},
        {"run: --input is a folder", run({"--data", data, "--cache", cache, "--input", root_.string()}), root_.string()},
        {"pack: source missing", pack({(root_ / "nosrc").string(), "--out", (root_ / "out").string()}), (root_ / "nosrc").string()},
        {"pack: source is a file", pack({file.string(), "--out", (root_ / "out").string(), "--map", (src / "pack.json").string()}), file.string()},
        {"pack: --map missing", pack({src.string(), "--out", (root_ / "out").string(), "--map", (root_ / "no.json").string()}), (root_ / "no.json").string()},
        {"pack: --map is a folder", pack({src.string(), "--out", (root_ / "out").string(), "--map", src.string()}), src.string()},
        {"pack: --out is a file", pack({src.string(), "--out", file.string()}), file.string()},
        {"pack: --out under a file", pack({src.string(), "--out", (file / "out").string()}), (file / "out").string()},
        {"pack: --out in /proc", pack({src.string(), "--out", "/proc/velor-out"}), "/proc/velor-out"},
        {"pack: --out in a locked folder", pack({src.string(), "--out", (locked / "out").string()}), (locked / "out").string(), {}, true},
        {"pack: --out is the source", pack({src.string(), "--out", src.string()}), src.string()},
        {"pack: --out inside the source", pack({src.string(), "--out", (src / "Assets").string()}), (src / "Assets").string()},
    };
    for (const Case& c : cases) {
        if (c.needsNonRoot && root) continue;
        const Ran ran = Velor(c.args, c.env);
        const std::string command = c.args[0];
        EXPECT_NE(ran.code, 0) << c.name << "\n" << ran.err;
        EXPECT_LT(ran.code, 128) << c.name << ": killed by a signal\n" << ran.err;
        // The text libstdc++ prints when an exception leaves the program uncaught.
        EXPECT_EQ(ran.err.find("terminate called"), std::string::npos) << c.name << "\n" << ran.err;
        // rfind with position 0 matches only at the very start, so nothing may be printed to
        // stderr before the message.
        EXPECT_EQ(ran.err.rfind("velor " + command + ": ", 0), 0u) << c.name << "\n" << ran.err;
        EXPECT_NE(ran.err.find(c.path), std::string::npos) << c.name << "\n" << ran.err;
        EXPECT_EQ(ran.out.find("frames:"), std::string::npos) << c.name << ": it ran";
    }
    // Nothing was packed into or beside the source, nor made in the locked folder.
    EXPECT_FALSE(fs::exists(src / "paint"));
    // Where a bundle named paint/a would land if --out were src/Assets; the check above covers
    // --out being src itself.
    EXPECT_FALSE(fs::exists(src / "Assets" / "paint"));
    // Holds for root too, because the cases that use this folder were skipped.
    EXPECT_TRUE(fs::is_empty(locked));
}

// The same command lines with usable paths work, so the failures above are
// the paths' doing.
TEST_F(VelorProgramTest, UsablePathsWork) {
    const fs::path src = PackSource("src");
    const Ran packed = Velor({"pack", src.string(), "--out", (root_ / "out").string()});
    EXPECT_EQ(packed.code, 0) << packed.err;
    EXPECT_TRUE(fs::is_regular_file(root_ / "out" / "paint" / "ResourcesManifest.cfg"));
    // Neither "new" nor "shots" exists yet, so the program has to create the missing folders,
    // parents included.
    const Ran ran = Velor({"run", kPackage.string(), "--headless", "--frames", "1", "--data", (root_ / "new" / "data").string(),
                           "--cache", (root_ / "new" / "cache").string(), "--screenshot", (root_ / "shots" / "a.png").string()});
    EXPECT_EQ(ran.code, 0) << ran.err;
    EXPECT_TRUE(fs::is_regular_file(root_ / "shots" / "a.png"));
}

// A pack author's CI: the program itself fails a run whose package logged an
// error only with --strict, and the message points into the broken file.
TEST_F(VelorProgramTest, StrictFailsARunWithABrokenScene) {
    const fs::path pkg = root_ / "pkg";
    fs::create_directories(pkg / "Scenes");
    std::ofstream(pkg / "app.json") << R"({"scenes": ["Scenes/Main.scene"]})";
    // The trailing comma after "a" is the syntax error. It sits on the third line of the text,
    // hence the "Main.scene:3:" expected below.
    std::ofstream(pkg / "Scenes" / "Main.scene") << "{\n  \"objects\": [\n    {\"name\": \"a\",}\n  ]\n}\n";
    const std::vector<std::string> base{"run", pkg.string(), "--headless", "--frames", "2", "--data",
                                        (root_ / "data").string(), "--cache", (root_ / "cache").string()};
    const Ran lenient = Velor(base);
    EXPECT_EQ(lenient.code, 0) << lenient.err;
    EXPECT_NE(lenient.err.find("Main.scene:3:"), std::string::npos) << lenient.err;
    // Same package and folders as the lenient run, so the flag alone accounts for the different
    // exit code.
    std::vector<std::string> strictArgs = base;
    strictArgs.push_back("--strict");
    const Ran strict = Velor(strictArgs);
    // Exactly 1, not just nonzero, so a crash does not pass for a strict failure.
    EXPECT_EQ(strict.code, 1) << strict.err;
    EXPECT_NE(strict.err.find("--strict"), std::string::npos) << strict.err;
    // A working package under --strict must still succeed, which rules out a flag that fails every
    // run.
    std::vector<std::string> cleanArgs{"run", kPackage.string(), "--headless", "--frames", "2", "--strict", "--data",
                                       (root_ / "data").string(), "--cache", (root_ / "cache").string()};
    const Ran clean = Velor(cleanArgs);
    EXPECT_EQ(clean.code, 0) << clean.err;
}

}  // namespace
