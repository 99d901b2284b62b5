// The file helpers of KQUtils on real files: writable folders, file
// names, text reads with and without a byte-order mark (local files and
// addresses), property lists in XML and binary form, folder walks and the
// free space.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <plist/plist.h>

#include "app/KQApplication.h"
#include "engine/app/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Errors.h"
#include "engine/host/TestRuntime.h"
#include "engine/log/LogCapture.h"
#include "engine/lua/LuaState.h"
#include "native/KQUtils.h"
#include "support/LuaScripts.h"
#include "support/PackageFolder.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// The value kinds matter as much as the values. level is an integer and speed a real, so a reader
// of the wrong kind can be shown to throw, and big is 2^33, more than a 32-bit int can hold.
const char* const kXmlPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>name</key><string>Zoo</string>
  <key>game</key>
  <dict>
    <key>level</key><integer>7</integer>
    <key>speed</key><real>1.5</real>
    <key>title</key><string>动物园</string>
    <key>big</key><integer>8589934592</integer>
  </dict>
  <key>tags</key><array><string>a</string><integer>2</integer></array>
</dict>
</plist>
)";

// The same list in binary form, made by libplist.
std::string BinaryPlist() {
    // Setting or appending a node hands it to its container, so game, tags and the leaf values
    // belong to root from then on and must not be freed one by one.
    plist_t root = plist_new_dict();
    plist_t game = plist_new_dict();
    plist_dict_set_item(game, "level", plist_new_uint(7));
    plist_dict_set_item(game, "speed", plist_new_real(1.5));
    plist_dict_set_item(game, "title", plist_new_string("动物园"));
    plist_dict_set_item(game, "big", plist_new_uint(8589934592ull));
    plist_dict_set_item(root, "game", game);
    plist_dict_set_item(root, "name", plist_new_string("Zoo"));
    plist_t tags = plist_new_array();
    plist_array_append_item(tags, plist_new_string("a"));
    plist_array_append_item(tags, plist_new_uint(2));
    plist_dict_set_item(root, "tags", tags);
    // The byte count is passed because the data starts with a zero byte. This entry exists in the
    // binary list alone, so it is read outside the loop that both forms share.
    plist_dict_set_item(root, "blob", plist_new_data("\x00\x01\xff", 3));
    char* bin = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &bin, &length);
    // The length from plist_to_bin is needed here: binary lists contain zero bytes, and a string
    // built from the pointer alone would stop at the first one.
    std::string out(bin, length);
    // libplist allocates this buffer and leaves it to the caller, so it is released separately
    // from the tree. The bytes have been copied into out by now.
    std::free(bin);
    plist_free(root);
    return out;
}

// Gives each test its own package, runtime, log capture and scratch folder, so that files and
// logged errors of one test cannot reach another.
class KQUtilsFilesTest : public ::testing::Test {
protected:
    // The package files are written before the runtime is made over their folder. The scratch
    // folder comes last because its path is taken from the runtime's root.
    void SetUp() override {
        package.Write("StreamingAssets/config/game.plist", kXmlPlist);
        package.Write("StreamingAssets/config/game.bplist", BinaryPlist());
        package.Write("StreamingAssets/config/list.plist",
                      R"(<?xml version="1.0"?><plist version="1.0"><array><string>x</string><real>2.5</real></array></plist>)");
        package.Write("StreamingAssets/config/broken.plist", "<plist><dict><key>a</key>");
        package.Write("StreamingAssets/hello.txt", "\xEF\xBB\xBFhello");
        rt = std::make_unique<TestRuntime>(package.root());
        log = std::make_unique<LogCapture>();
        dir = rt->root() / "files";
        fs::create_directories(dir);
    }
    // Takes things down in the reverse order of their making: the Lua state goes while the runtime
    // still stands. Resetting lua does nothing in the tests that made no state.
    void TearDown() override {
        lua.reset();
        log.reset();
        rt.reset();
    }
    // Puts exact bytes into the scratch folder and returns the full path. A name such as
    // "tree/sub/b.txt" gets its parent folders made first.
    std::string Write(const std::string& name, const std::string& bytes) {
        const fs::path p = dir / name;
        fs::create_directories(p.parent_path());
        // Binary mode keeps line ends and zero bytes as given. The stream is a temporary, so the
        // file is flushed and closed at the end of this statement, before a test reads it.
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }

    // Declared first and so destroyed last: the package folder outlives the runtime that was built
    // on it.
    PackageFolder package;
    std::unique_ptr<TestRuntime> rt;
    std::unique_ptr<LogCapture> log;
    std::unique_ptr<LuaState> lua;
    fs::path dir;
};

TEST_F(KQUtilsFilesTest, WritableFoldersStayInsideTheDataFolder) {
    const std::string data = Application::persistentDataPath();
    EXPECT_EQ(KQUtils::GetWritableFolderPath("photos"), data + "/photos");
    EXPECT_TRUE(fs::is_directory(data + "/photos"));
    // The trailing slash is not kept in the result, and both levels of the nested path are
    // created.
    EXPECT_EQ(KQUtils::GetWritableFolderPath("a/b/"), data + "/a/b");
    EXPECT_TRUE(fs::is_directory(data + "/a/b"));
    EXPECT_EQ(KQUtils::GetCachesFolderPath("c"), data + "/c");
    // One sample for each way out: a leading "..", a climb hidden behind a real name (a, back,
    // then one above), an absolute path, a bare ".." and backslashes as separators. The last is
    // refused although it would end up inside the folder.
    for (const char* bad : {"../outside", "a/../../b", "/etc", "..", "a\\..\\b"}) {
        EXPECT_THROW(KQUtils::GetWritableFolderPath(bad), ArgumentError) << bad;
    }
    // The refusal has to come before the folder is made; a throw after the creation would leave
    // "outside" next to the data folder.
    EXPECT_FALSE(fs::exists(fs::path(data).parent_path() / "outside"));
}

TEST_F(KQUtilsFilesTest, FileNamesAndLists) {
    // The last argument is a minimum width, filled with zeros: 7 at width 3 gives 007, while 1234
    // at width 2 keeps its four digits.
    EXPECT_EQ(KQUtils::CreateFileName("img_", 7, ".png", 3), "img_007.png");
    EXPECT_EQ(KQUtils::CreateFileName("img_", 1234, ".png", 2), "img_1234.png");
    EXPECT_EQ(KQUtils::CreateFileName("", 0, "", 0), "0");
    // The 3 is the last number, not a count, and the 1 is the first. Both ends are included, which
    // gives 01, 02 and 03.
    auto list = KQUtils::CreateFileList("img_", 3, ".png", 1, 2);
    ASSERT_EQ(list.size, 3);
    EXPECT_EQ(list[0], "img_01.png");
    EXPECT_EQ(list[1], "img_02.png");
    EXPECT_EQ(list[2], "img_03.png");
    // A first number past the last one, 4 against 3, gives an empty list rather than an error.
    EXPECT_EQ(KQUtils::CreateFileList("img_", 3, ".png", 4, 2).size, 0);
}

// The byte-order mark decides the encoding; without one the encoding asked
// for is used (UTF-8 by default).
TEST_F(KQUtilsFilesTest, TextReadsWithAndWithoutAByteOrderMark) {
    using E = KQUtils::TextEncoding;
    // The result is UTF-8 whatever the file held. The last two characters are U+00E9 and U+56ED,
    // which appear below as the 16-bit units E9 00 and ED 56 in little-endian order.
    const std::string hi = "h\xC3\xA9\xE5\x9B\xAD";  // "hé园"
    // Strings with zero bytes carry an explicit length, as a plain literal would end at the first
    // zero. The UTF-32 mark FF FE 00 00 begins with the UTF-16 mark FF FE, so the longer mark has
    // to be tried first or that file would be read as UTF-16.
    const struct {
        const char* name;
        std::string bytes;
        E encoding;
    } cases[] = {
        {"utf8.txt", hi, E::UTF8},
        {"utf8bom.txt", "\xEF\xBB\xBF" + hi, E::UTF8},
        {"utf8bom-asked16.txt", "\xEF\xBB\xBF" + hi, E::Unicode},
        {"utf16le-bom.txt", std::string("\xFF\xFE" "h\0\xE9\0\xED\x56", 8), E::UTF8},
        {"utf16be-bom.txt", std::string("\xFE\xFF\0h\0\xE9\x56\xED", 8), E::UTF8},
        {"utf16le.txt", std::string("h\0\xE9\0\xED\x56", 6), E::Unicode},
        {"utf16be.txt", std::string("\0h\0\xE9\x56\xED", 6), E::BigEndianUnicode},
        {"utf32le-bom.txt", std::string("\xFF\xFE\0\0h\0\0\0\xE9\0\0\0\xED\x56\0\0", 16), E::UTF8},
    };
    for (const auto& c : cases) {
        const std::string path = Write(c.name, c.bytes);
        EXPECT_EQ(KQUtils::ReadFileAllText(path, c.encoding), hi) << c.name;
    }
    EXPECT_EQ(KQUtils::ReadFileAllText(Write("plain.txt", "abc")), "abc");
    // ASCII decoding replaces each byte above 127 by a question mark, so the two bytes of one
    // accented letter become two marks.
    EXPECT_EQ(KQUtils::ReadFileAllText(Write("ascii.txt", "a\xC3\xA9"), E::ASCII), "a??");
    EXPECT_EQ(KQUtils::ReadFileAllText(Write("empty.txt", "")), "");

    const std::string missing = (dir / "missing.txt").string();
    // A missing file gives the same empty string as an empty one; the logged error is what tells
    // them apart.
    EXPECT_EQ(KQUtils::ReadFileAllText(missing), "");
    EXPECT_TRUE(log->Contains(LogType::Error, "File not exist at: " + missing));

    EXPECT_EQ(KQUtils::ReadStreamingAssetsFileAllText("hello.txt"), "hello");
}

// Addresses go through the web loader; a failed read is reported, not
// taken for an empty file.
TEST_F(KQUtilsFilesTest, AddressReadsReportTheirErrors) {
    // The literal is split after the mark because a hex escape takes in as many hex digits as
    // follow, and the "f" of "from" is one.
    const std::string path = Write("web.txt", "\xEF\xBB\xBF" "from the loader");
    EXPECT_EQ(KQUtils::ReadFileAllText("file://" + path), "from the loader");
    // Checked before the failing read below, so that an error logged by the good read cannot hide
    // behind the expected one.
    EXPECT_EQ(log->ErrorCount(), 0);
    EXPECT_EQ(KQUtils::ReadFileAllText("file://" + (dir / "nothing.txt").string()), "");
    EXPECT_TRUE(log->Contains(LogType::Error, "KQUtils ReadFileAllText: cannot read file://"));
}

// The routine forms: a local file is read one frame later; an address once
// loaded; a missing file ends without the callback.
TEST_F(KQUtilsFilesTest, RoutineTextReads) {
    // Coroutines need a component to run on; any frame stepped by the runtime then moves them on.
    auto* host = GameObject::Create("Root")->AddComponent<KQApplication>();
    std::vector<std::string> got;
    auto keep = [&](const std::string& t) { got.push_back(t); };
    // No encoding is passed here, so the FF FE mark alone makes the reader take the four bytes
    // after it as two UTF-16 units, "o" and "k".
    host->StartCoroutine(KQUtils::ReadFileAllText(Write("r.txt", std::string("\xFF\xFE" "o\0k\0", 6)), keep));
    EXPECT_TRUE(got.empty()) << "one frame passes first";
    rt->StepFrame();
    EXPECT_EQ(got, std::vector<std::string>{"ok"});

    host->StartCoroutine(KQUtils::ReadFileAllText("file://" + Write("w.txt", "web"), KQUtils::TextEncoding::UTF8, keep));
    // How many frames the loader needs is not fixed, so the loop steps until the second text
    // arrives. The limit of 200 turns a load that does not finish into a failure instead of a
    // hang.
    for (int i = 0; i < 200 && got.size() < 2; ++i) rt->StepFrame();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], "web");

    // Both routines run side by side, but the missing file must not call back, so the count goes
    // from 2 to 3 and not to 4.
    host->StartCoroutine(KQUtils::ReadFileAllText((dir / "none.txt").string(), keep));
    host->StartCoroutine(KQUtils::ReadStreamingAssetsFileAllText("hello.txt", keep));
    rt->StepFrames(3);
    EXPECT_EQ(got.size(), 3u);
    EXPECT_EQ(got.back(), "hello");
    EXPECT_TRUE(log->Contains(LogType::Error, "File not exist at: "));
}

// XML and binary lists read the same; the binary one is read as bytes.
TEST_F(KQUtilsFilesTest, PropertyListsInXmlAndBinaryForm) {
    for (const char* file : {"config/game.plist", "config/game.bplist"}) {
        SCOPED_TRACE(file);
        auto root = KQUtils::ReadStreamingAssetsPlist(file);
        ASSERT_NE(root, nullptr);
        const PlistValue o(root);
        EXPECT_EQ(KQUtils::ReadDictStringByKeys(o, {"name"}), "Zoo");
        EXPECT_EQ(KQUtils::ReadDictIntByKeys(o, {"game", "level"}), 7);
        EXPECT_FLOAT_EQ(KQUtils::ReadDictFloatByKeys(o, {"game", "speed"}), 1.5f);
        EXPECT_EQ(KQUtils::ReadDictStringByKeys(o, {"game", "title"}), "动物园");
        // A missing string is an ordinary answer, nullopt. A missing number has no such value to
        // return and throws further down.
        EXPECT_EQ(KQUtils::ReadDictStringByKeys(o, {"game", "missing"}), std::nullopt);
        // The walk ends with none at the first absent key; asking for "deeper" below it is not an
        // error.
        EXPECT_TRUE(KQUtils::ReadDictObjectByKeys(o, {"nothing", "deeper"}).IsNone());
        // With no keys the walk takes no step and hands back the root map itself, the same object
        // and not a copy.
        EXPECT_EQ(KQUtils::ReadDictObjectByKeys(o, {}).AsDict(), root.get());
        const PlistArray* tags = KQUtils::ReadDictObjectByKeys(o, {"tags"}).AsArray();
        ASSERT_NE(tags, nullptr);
        EXPECT_EQ(tags->size(), 2u);
        // Errors: a path through a non-map, a value of another type, a
        // missing number, an integer beyond 32 bits.
        EXPECT_THROW(KQUtils::ReadDictObjectByKeys(o, {"name", "x"}), PlistCastError);
        EXPECT_THROW(KQUtils::ReadDictStringByKeys(o, {"game", "level"}), PlistCastError);
        EXPECT_THROW(KQUtils::ReadDictIntByKeys(o, {"game", "speed"}), PlistCastError);
        // The readers do not convert between number kinds: the integer 7 is refused as a float
        // just as 1.5 is refused as an int.
        EXPECT_THROW(KQUtils::ReadDictFloatByKeys(o, {"game", "level"}), PlistCastError);
        EXPECT_THROW(KQUtils::ReadDictIntByKeys(o, {"game", "missing"}), MissingReferenceError);
        // The stored 8589934592 is above the int maximum of 2147483647, so it is refused rather
        // than cut down to its low 32 bits, which would be 0.
        EXPECT_THROW(KQUtils::ReadDictIntByKeys(o, {"game", "big"}), PlistCastError);
        EXPECT_THROW(KQUtils::ReadDictObjectByKeys(PlistValue(), {"a"}), MissingReferenceError);
    }
    auto blob = KQUtils::ReadStreamingAssetsPlist("config/game.bplist");
    const auto& bytes = std::get<PlistValue::Bytes>(blob->at("blob").v);
    EXPECT_EQ(bytes, (PlistValue::Bytes{0x00, 0x01, 0xff}));

    auto array = KQUtils::ReadStreamingAssetsPlistArray("config/list.plist");
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->size(), 2u);
    EXPECT_EQ(std::get<std::string>((*array)[0].v), "x");
    // A well-formed list whose root is of the other kind throws in both directions, while a broken
    // or missing file gives null. Callers have to handle both outcomes.
    EXPECT_THROW(KQUtils::ReadStreamingAssetsPlistArray("config/game.plist"), PlistCastError);
    EXPECT_THROW(KQUtils::ReadStreamingAssetsPlist("config/list.plist"), PlistCastError);
    EXPECT_EQ(KQUtils::ReadStreamingAssetsPlist("config/broken.plist"), nullptr);
    EXPECT_EQ(KQUtils::ReadStreamingAssetsPlist("config/none.plist"), nullptr);
    EXPECT_TRUE(log->Contains(LogType::Error, "File not exist at: "));
}

// The exclusion compares the end of the path, with case. "/a/MyEditor" is therefore caught by
// "Editor" too, and "/a/Editor/b" passes, so leaving out a whole subtree depends on the walk not
// entering the excluded folder.
TEST_F(KQUtilsFilesTest, ExclusionIsAPlainSuffixTest) {
    EXPECT_TRUE(KQUtils::IsDirTestPassed("/a/Editor", std::nullopt));
    const std::vector<std::string> ex{"Editor"};
    EXPECT_FALSE(KQUtils::IsDirTestPassed("/a/Editor", ex));
    EXPECT_FALSE(KQUtils::IsDirTestPassed("/a/MyEditor", ex));
    EXPECT_TRUE(KQUtils::IsDirTestPassed("/a/editor", ex));
    EXPECT_TRUE(KQUtils::IsDirTestPassed("/a/Editor/b", ex));
}

// The walk keeps or drops ".meta" files as asked, skips excluded folders,
// and does not follow links to folders (a loop would never end).
TEST_F(KQUtilsFilesTest, FolderWalk) {
    const fs::path root = dir / "tree";
    Write("tree/a.png", "a");
    Write("tree/a.png.meta", "m");
    Write("tree/sub.meta", "m");
    Write("tree/sub/b.txt", "b");
    Write("tree/sub/deep/c.txt", "c");
    Write("tree/MyEditor/skip.txt", "s");
    // This link leads back to the folder the walk starts from, so following it would list the tree
    // again and again.
    fs::create_directory_symlink(root, root / "sub" / "loop");
    // A link to a file is listed, under its own path and not under that of a.png.
    fs::create_symlink(root / "a.png", root / "sub" / "link.png");
    const auto str = [&](const fs::path& p) { return p.string(); };
    const auto as_set = [](const std::vector<std::string>& v) { return std::set<std::string>(v.begin(), v.end()); };

    // The result is a reference to the shared s_filePaths, which the next query fills anew.
    // Results that must last are copied into a set first, as withMeta is.
    std::vector<std::string>& got = KQUtils::QueryAllFilePaths(str(root), false, std::vector<std::string>{"Editor"});
    EXPECT_EQ(&got, &KQUtils::s_filePaths);
    // The size is checked beside the set because a set would swallow a path listed twice.
    EXPECT_EQ(got.size(), 4u);
    EXPECT_EQ(as_set(got), (std::set<std::string>{str(root / "a.png"), str(root / "sub" / "b.txt"),
                                                  str(root / "sub" / "deep" / "c.txt"), str(root / "sub" / "link.png")}));
    // sub.meta is absent even with the meta files asked for: it stands beside the folder sub,
    // while a.png.meta stands beside a file and is listed.
    const auto withMeta = as_set(KQUtils::QueryAllFilePaths(str(root), true, std::nullopt));
    EXPECT_EQ(withMeta, (std::set<std::string>{str(root / "a.png"), str(root / "a.png.meta"), str(root / "sub" / "b.txt"),
                                               str(root / "sub" / "deep" / "c.txt"), str(root / "sub" / "link.png"),
                                               str(root / "MyEditor" / "skip.txt")}));
    EXPECT_TRUE(KQUtils::QueryAllFilePaths(str(dir / "nothing"), false, std::nullopt).empty());
    // The exclusion holds for the starting folder as well, so naming "tree" leaves nothing to
    // walk.
    EXPECT_TRUE(KQUtils::QueryAllFilePaths(str(root), false, std::vector<std::string>{"tree"}).empty());
}

// Free space in whole MiB of the data folder's storage.
TEST_F(KQUtilsFilesTest, AvailableSpaceIsInMebibytes) {
    // Other processes may use the disk meanwhile, so the answer is held between two readings with
    // some slack. Readings of 1000 and 990 would allow 926 to 1001. The lower bound is capped at
    // INT_MAX because the result is an int.
    const auto before = fs::space(Application::persistentDataPath()).available / (1024 * 1024);
    const int mib = KQUtils::CheckAvailableSpace();
    const auto after = fs::space(Application::persistentDataPath()).available / (1024 * 1024);
    EXPECT_GE(mib, 0);
    EXPECT_LE(static_cast<std::uintmax_t>(mib), std::max(before, after) + 1);
    EXPECT_GE(static_cast<std::uintmax_t>(mib) + 64, std::min<std::uintmax_t>(std::min(before, after), INT_MAX));
}

TEST_F(KQUtilsFilesTest, ScriptsReadListsTextAndFolders) {
    Write("tree/x.txt", "\xEF\xBB\xBFx");
    Write("tree/x.txt.meta", "m");
    lua = std::make_unique<LuaState>();
    lua->SetGlobal("TREE", (dir / "tree").string());
    // Covers the script side of the same calls: lists count from 1, a missing string is nil, a C++
    // exception becomes an error that pcall catches, and a plain Lua table serves as a map as well
    // as a loaded list does.
    luatest::Script(*lua, R"(
        local p = KQUtils.ReadStreamingAssetsPlist("config/game.bplist")
        assert(p.name == "Zoo" and p.game.level == 7 and p.tags[1] == "a")
        assert(KQUtils.ReadDictStringByKeys(p, {"game", "title"}) == "动物园")
        assert(KQUtils.ReadDictIntByKeys(p, {"game", "level"}) == 7)
        assert(KQUtils.ReadDictFloatByKeys(p, {"game", "speed"}) == 1.5)
        assert(KQUtils.ReadDictObjectByKeys(p, {"game"}).level == 7)
        assert(KQUtils.ReadDictStringByKeys(p, {"nope"}) == nil)
        local ok, err = pcall(KQUtils.ReadDictIntByKeys, p, {"nope"})
        assert(not ok)
        assert(KQUtils.ReadDictIntByKeys({a = {b = 3}}, {"a", "b"}) == 3)
        assert(KQUtils.ReadStreamingAssetsPlist("config/broken.plist") == nil)
        local arr = KQUtils.ReadStreamingAssetsPlistArray("config/list.plist")
        assert(arr[1] == "x" and arr[2] == 2.5)
        assert(KQUtils.ReadStreamingAssetsFileAllText("hello.txt") == "hello")
        assert(KQUtils.ReadFileAllText(TREE .. "/x.txt", KQUtils.TextEncoding.Unicode) == "x")
        local names = KQUtils.CreateFileList("f", 2, ".gif", 1, 3)
        assert(#names == 2 and names[2] == "f002.gif")
        assert(KQUtils.CreateFileName("f", 9, "", 2) == "f09")
        local files = KQUtils.QueryAllFilePaths(TREE, false)
        assert(#files == 1 and files[1] == TREE .. "/x.txt", tostring(files[1]))
        assert(#KQUtils.QueryAllFilePaths(TREE, false, {"tree"}) == 0)
        assert(KQUtils.CheckAvailableSpace() >= 0)
        assert(KQUtils.GetWritableFolderPath("s"):sub(-2) == "/s")
        assert(not pcall(KQUtils.GetWritableFolderPath, "../s"))
    )");
}

}  // namespace
