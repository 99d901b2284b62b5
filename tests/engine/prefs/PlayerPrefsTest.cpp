/*
 * Exercises a store of typed key-value preferences that lives in memory and reaches its JSON file
 * when Save is called. Most checks build one store, save it and construct another on the same
 * path, since construction is what loads the file. Others prepare raw bytes, folder permissions or
 * stray files first and then watch the return values, the captured log and the folder's contents.
 * The last test drives the static front end, which forwards to whichever store is installed. Each
 * test works in a temporary folder of its own that is removed afterwards.
 */
#include "engine/prefs/PlayerPrefs.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/log/LogCapture.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Gives each test a private folder and a target path in it. The "prefs" subfolder is deliberately
// not created, so a first Save has to make it and tests that write the file by hand go through
// WriteRaw.
class PlayerPrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velor_prefs_XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and pattern
        // holds the real folder name afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        file = dir / "prefs" / "settings.json";
    }
    void TearDown() override {
        // Stores are locals of the test bodies and are gone by now, so the front end must not be
        // left pointing at one, even when a test stopped early.
        PlayerPrefs::Install(nullptr);
        // The overloads taking an error code do not throw, so a failed clean-up cannot turn into
        // an exception here.
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }

    void WriteRaw(const std::string& bytes) {
        fs::create_directories(file.parent_path());
        // The stream is a temporary, closed at the end of the statement, so the bytes are on file
        // before a store opens it. An existing file is replaced.
        std::ofstream(file, std::ios::binary) << bytes;
    }
    // A file that cannot be opened reads as an empty string.
    static std::string ReadRaw(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> FolderListing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(file.parent_path()))
            names.push_back(e.path().filename().string());
        // Directory order is unspecified, so the names are sorted to make listings comparable.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
    fs::path file;
};

TEST_F(PlayerPrefsTest, ValuesSurviveASecondStoreExactly) {
    const std::string chinese = "\xE4\xBD\xA0\xE5\xA5\xBD, \xF0\x9F\x8E\xAE";  // 你好, 🎮
    // The length is passed explicitly because the zero byte would otherwise end the string after
    // "a". 0xFF never occurs in UTF-8 and 0xC3 lacks its second byte, so this value cannot be
    // stored as ordinary JSON text.
    const std::string binary("a\0b\xFF\xC3", 5);                              // not UTF-8
    {
        PlayerPrefsStore store(file);
        store.SetInt("min", std::numeric_limits<int>::min());
        store.SetInt("max", std::numeric_limits<int>::max());
        store.SetFloat("pi", 3.14159274f);
        store.SetFloat("tiny", std::numeric_limits<float>::denorm_min());
        // Negative zero equals zero in a comparison, which is why it is checked by its sign bit
        // after loading.
        store.SetFloat("negzero", -0.0f);
        store.SetFloat("inf", -std::numeric_limits<float>::infinity());
        // JSON numbers have no NaN or infinity, so these two need a form of their own in the file.
        // NaN is also unequal to itself and has to be checked with isnan.
        store.SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
        store.SetString("hello", chinese);
        store.SetString("bytes", binary);
        store.SetString("empty", "");
        store.SetString("\xE5\x90\x8D", "key in UTF-8");
        ASSERT_TRUE(store.Save());
        EXPECT_FALSE(store.dirty());
    }
    PlayerPrefsStore again(file);
    EXPECT_EQ(again.GetInt("min"), std::numeric_limits<int>::min());
    EXPECT_EQ(again.GetInt("max"), std::numeric_limits<int>::max());
    EXPECT_EQ(again.GetFloat("pi"), 3.14159274f);
    EXPECT_EQ(again.GetFloat("tiny"), std::numeric_limits<float>::denorm_min());
    EXPECT_TRUE(std::signbit(again.GetFloat("negzero")));
    EXPECT_EQ(again.GetFloat("inf"), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(again.GetFloat("nan")));
    EXPECT_EQ(again.GetString("hello"), chinese);
    EXPECT_EQ(again.GetString("bytes"), binary);
    EXPECT_TRUE(again.HasKey("empty"));
    // The default differs from the stored value, so an empty string that was lost would show up as
    // "default".
    EXPECT_EQ(again.GetString("empty", "default"), "");
    EXPECT_EQ(again.GetString("\xE5\x90\x8D"), "key in UTF-8");

    // The file is plain JSON of the documented shape.
    const auto json = nlohmann::json::parse(ReadRaw(file));
    // Compares the whole entry, so an extra or missing field fails too.
    EXPECT_EQ(json["max"], (nlohmann::json{{"type", "int"}, {"value", 2147483647}}));
    EXPECT_EQ(json["hello"]["type"], "string");
    EXPECT_EQ(json["hello"]["value"], chinese);
}

TEST_F(PlayerPrefsTest, EachKeyKeepsItsType) {
    PlayerPrefsStore store(file);
    store.SetInt("k", 7);
    EXPECT_EQ(store.GetInt("k", -1), 7);
    // Asking for another type returns the caller's default; nothing is converted, not even 7 to
    // 7.0.
    EXPECT_EQ(store.GetFloat("k", 2.5f), 2.5f);
    EXPECT_EQ(store.GetString("k", "d"), "d");

    store.SetString("k", "7");  // setting another type replaces the value
    EXPECT_EQ(store.GetInt("k", -1), -1);
    EXPECT_EQ(store.GetString("k"), "7");

    EXPECT_EQ(store.GetInt("missing", 42), 42);
    EXPECT_FALSE(store.HasKey("missing"));
}

TEST_F(PlayerPrefsTest, DeletionsPersist) {
    {
        PlayerPrefsStore store(file);
        store.SetInt("a", 1);
        store.SetInt("b", 2);
        store.SetInt("c", 3);
        ASSERT_TRUE(store.Save());
        // Deleted after a successful save, so the second save has to drop an entry that is already
        // in the file.
        store.DeleteKey("b");
        store.DeleteKey("never there");
        ASSERT_TRUE(store.Save());
    }
    {
        PlayerPrefsStore store(file);
        EXPECT_TRUE(store.HasKey("a"));
        EXPECT_FALSE(store.HasKey("b"));
        store.DeleteAll();
        EXPECT_FALSE(store.HasKey("a"));
        ASSERT_TRUE(store.Save());
    }
    // Read by a new store, since only that shows the emptied state was written and not just held
    // in memory.
    EXPECT_FALSE(PlayerPrefsStore(file).HasKey("c"));
}

TEST_F(PlayerPrefsTest, SavesOnlyWhenSomethingChanged) {
    PlayerPrefsStore store(file);
    EXPECT_TRUE(store.Save());
    EXPECT_FALSE(fs::exists(file));  // nothing to write yet

    store.SetInt("x", 1);
    ASSERT_TRUE(store.Save());
    // Removing the file behind the store's back makes any write visible: if the next Save wrote,
    // the file would be there again.
    fs::remove(file);
    store.SetInt("x", 1);  // same value: still clean
    store.DeleteKey("absent");
    EXPECT_FALSE(store.dirty());
    EXPECT_TRUE(store.Save());
    EXPECT_FALSE(fs::exists(file));

    store.SetFloat("f", std::numeric_limits<float>::quiet_NaN());
    store.Save();
    // NaN compares unequal to itself, so an ordinary comparison would mark the store dirty on
    // every such call. The values have to be compared by their bits.
    store.SetFloat("f", std::numeric_limits<float>::quiet_NaN());  // same bits
    EXPECT_FALSE(store.dirty());
}

// For each kind of damage: one logged error naming the file, no entry kept, and the original bytes
// preserved by the next save.
TEST_F(PlayerPrefsTest, DamagedFilesAreLoggedAndReadAsEmpty) {
    struct Case {
        const char* name;
        std::string content;
    };
    // The range case uses 2147483648, one more than the largest int. In the last case "a" is valid
    // by itself yet must not be loaded, because one bad entry rejects the whole file.
    const Case cases[] = {
        {"garbage", "\x01\x02not json at all\xFF"},
        {"truncated", R"({"a":{"type":"int","value":3},"b":{"type":"str)"},
        {"empty file", ""},
        {"top level array", R"([1,2,3])"},
        {"entry not an object", R"({"a":3})"},
        {"missing type", R"({"a":{"value":3}})"},
        {"unknown type", R"({"a":{"type":"bool","value":true}})"},
        {"int holding a string", R"({"a":{"type":"int","value":"3"}})"},
        {"int holding a fraction", R"({"a":{"type":"int","value":3.5}})"},
        {"int out of range", R"({"a":{"type":"int","value":2147483648}})"},
        {"float holding text", R"({"a":{"type":"float","value":"fast"}})"},
        {"string holding a number", R"({"a":{"type":"string","value":3}})"},
        {"bad hex", R"({"a":{"type":"string","hex":"zz"}})"},
        {"good then bad", R"({"a":{"type":"int","value":1},"b":{"type":"int"}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteRaw(c.content);
        // Has to exist before the store, whose constructor reads the file and logs the error.
        LogCapture capture;
        PlayerPrefsStore store(file);
        EXPECT_EQ(capture.Count(LogType::Error), 1) << capture.Dump();
        EXPECT_TRUE(capture.Contains(LogType::Error, file.string()));
        EXPECT_FALSE(store.HasKey("a"));

        // Saving replaces it with a good file and keeps the bad bytes aside.
        store.SetInt("fresh", 1);
        ASSERT_TRUE(store.Save());
        EXPECT_EQ(PlayerPrefsStore(file).GetInt("fresh"), 1);
        auto aside = file;
        // Appends to the name without a separator, giving settings.json.damaged next to the file.
        aside += ".damaged";
        EXPECT_EQ(ReadRaw(aside), c.content);
        // Cleared so that the next case finds the copy made by its own save and not this one.
        fs::remove(aside);
    }
}

TEST_F(PlayerPrefsTest, WellFormedEdgeValuesLoad) {
    // Values at the edge of what is accepted: the smallest int, a float written as a whole number,
    // and infinity spelled as text.
    WriteRaw(R"({"n":{"type":"int","value":-2147483648},"f":{"type":"float","value":2},)"
             R"("s":{"type":"string","value":"ok"},"i":{"type":"float","value":"Infinity"}})");
    LogCapture capture;
    PlayerPrefsStore store(file);
    EXPECT_TRUE(capture.empty()) << capture.Dump();
    EXPECT_EQ(store.GetInt("n"), std::numeric_limits<int>::min());
    EXPECT_EQ(store.GetFloat("f"), 2.0f);
    EXPECT_EQ(store.GetString("s"), "ok");
    EXPECT_TRUE(std::isinf(store.GetFloat("i")));
}

TEST_F(PlayerPrefsTest, SaveCreatesTheFolderAndLeavesNoTemporaryFile) {
    // Two folder levels are missing here, so Save has to create the whole path.
    file = dir / "a" / "b" / "prefs.json";
    PlayerPrefsStore store(file);
    store.SetString("name", "first");
    ASSERT_TRUE(store.Save());
    store.SetString("name", "second");
    ASSERT_TRUE(store.Save());
    // After two saves the final name stands alone, so neither the first write nor the replacement
    // left a working file behind.
    EXPECT_EQ(FolderListing(), std::vector<std::string>{"prefs.json"});
    EXPECT_EQ(PlayerPrefsStore(file).GetString("name"), "second");
}

TEST_F(PlayerPrefsTest, FailedSaveKeepsOldContentAndStaysDirty) {
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    PlayerPrefsStore store(file);
    store.SetInt("v", 1);
    ASSERT_TRUE(store.Save());
    const std::string before = ReadRaw(file);

    // Without write permission the folder still lets the file be read, but no new file can be
    // created or renamed in it.
    fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    store.SetInt("v", 2);
    LogCapture capture;
    EXPECT_FALSE(store.Save());
    EXPECT_TRUE(capture.Contains(LogType::Error, file.string()));
    EXPECT_TRUE(store.dirty());
    EXPECT_EQ(ReadRaw(file), before);

    // The same store retries with no further Set call, which works only because the failed save
    // left it dirty.
    fs::permissions(file.parent_path(), fs::perms::owner_all);
    EXPECT_TRUE(store.Save());
    EXPECT_EQ(PlayerPrefsStore(file).GetInt("v"), 2);
}

TEST_F(PlayerPrefsTest, FailedRenameIsLoggedAndLeavesNoTemporaryFile) {
    // A folder squatting on the file name makes the final rename fail, even
    // for root.
    PlayerPrefsStore store(file);
    // Made after the store is constructed, so loading saw no file. The entry inside matters: a
    // rename cannot replace a folder that is not empty.
    fs::create_directories(file / "squatter");
    store.SetInt("v", 1);
    LogCapture capture;
    EXPECT_FALSE(store.Save());
    EXPECT_TRUE(capture.Contains(LogType::Error, file.string())) << capture.Dump();
    EXPECT_TRUE(store.dirty());
    EXPECT_EQ(FolderListing(), std::vector<std::string>{"settings.json"});

    fs::remove_all(file);
    EXPECT_TRUE(store.Save());
    EXPECT_EQ(PlayerPrefsStore(file).GetInt("v"), 1);
}

// A run killed between writing its temporary file and the rename leaves
// "<file>.tmp<PID>" behind. Loading removes those of processes that are gone
// and nothing else: a live process may be saving right now.
TEST_F(PlayerPrefsTest, LoadRemovesTemporaryFilesOfDeadProcessesOnly) {
    // A child that has exited and been reaped: its id names no process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit skips the exit handlers and buffered output the child inherited, which would otherwise
    // run a second time.
    if (child == 0) ::_exit(0);
    int status = 0;
    // Until it is reaped, an exited child still occupies its process id and could pass for a live
    // process.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string dead = std::to_string(child);
    const std::string live = std::to_string(::getppid());
    const std::string self = std::to_string(::getpid());

    WriteRaw(R"({"v": {"type": "int", "value": 7}})");
    const fs::path folder = file.parent_path();
    // One name belongs to a dead process and should go. The others must stay: live ids, a leading
    // zero, a negative number, zero, a non-number, and the dead id on a different file's name.
    for (const std::string& name : std::vector<std::string>{"settings.json.tmp" + dead, "settings.json.tmp" + live, "settings.json.tmp" + self,
                                    "settings.json.tmp0" + dead, "settings.json.tmp-1", "settings.json.tmp0",
                                    "settings.json.tmpx", "other.json.tmp" + dead})
        std::ofstream(folder / name) << "{\"half";

    EXPECT_EQ(PlayerPrefsStore(file).GetInt("v"), 7);
    std::vector<std::string> want = {"other.json.tmp" + dead,    "settings.json",       "settings.json.tmp" + live,
                                     "settings.json.tmp" + self, "settings.json.tmp-1", "settings.json.tmp0",
                                     "settings.json.tmp0" + dead, "settings.json.tmpx"};
    // The process ids differ from run to run, so their place in the order is not known beforehand.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(FolderListing(), want);

    // The first run may have died in its first save: there is no file yet.
    fs::remove(file);
    std::ofstream(folder / ("settings.json.tmp" + dead)) << "{";
    // Constructing the store must clean up even when there is no settings file to load.
    EXPECT_FALSE(PlayerPrefsStore(file).HasKey("v"));
    EXPECT_FALSE(fs::exists(folder / ("settings.json.tmp" + dead)));
}

TEST_F(PlayerPrefsTest, FacadeUsesTheInstalledStoreOrAMemoryDefault) {
    PlayerPrefsStore store(file);
    PlayerPrefs::Install(&store);
    PlayerPrefs::SetInt("level", 4);
    PlayerPrefs::SetFloat("volume", 0.5f);
    PlayerPrefs::SetString("name", "Ann");
    // Written through the front end and read from the store directly, which shows that the two
    // share one state and that no copy is made.
    EXPECT_EQ(store.GetInt("level"), 4);
    EXPECT_EQ(PlayerPrefs::GetFloat("volume"), 0.5f);
    EXPECT_EQ(PlayerPrefs::GetString("name"), "Ann");
    EXPECT_TRUE(PlayerPrefs::HasKey("level"));
    ASSERT_TRUE(PlayerPrefs::Save());
    EXPECT_TRUE(fs::exists(file));
    PlayerPrefs::DeleteKey("level");
    EXPECT_FALSE(store.HasKey("level"));
    PlayerPrefs::DeleteAll();
    EXPECT_FALSE(store.HasKey("name"));

    // Uninstalled while the local store is still alive; from here on calls go to a default store
    // with an empty path, whose Save succeeds without a file.
    PlayerPrefs::Install(nullptr);
    EXPECT_NE(&PlayerPrefs::store(), &store);
    EXPECT_TRUE(PlayerPrefs::store().file().empty());
    PlayerPrefs::SetInt("memory only", 1);
    EXPECT_TRUE(PlayerPrefs::Save());
    EXPECT_EQ(PlayerPrefs::GetInt("memory only"), 1);
    // Empties the default store again so the key does not linger there after the test.
    PlayerPrefs::DeleteAll();
}

}  // namespace
}  // namespace engine
