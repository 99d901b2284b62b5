/*
 * Packs and unpacks real archives below the fixture's work folder and checks what ends up on disk,
 * covering round trips, entry times, hostile names, limits, rollback and leftover staging folders.
 * Archives for the unpacking tests are mostly written straight through libzip, so they can hold
 * names, links and damage that packing a folder would not give. The rollback checks lean on one
 * pattern: set up the target, snapshot it as a path-to-content map, run the unpacking that must
 * throw, and compare a second snapshot. The first snapshot has to come after the setup and before
 * the call, or the comparison proves nothing.
 */
#include "resources/ZipHelper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/time/Clock.h"
#include "support/RuntimeTest.h"

namespace fs = std::filesystem;

namespace {

// Creates the parent folders first because an output stream does not make them. Opening with trunc
// drops the old content, so a shorter text leaves no tail of a longer one.
void WriteText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// A file that cannot be opened reads as an empty string, not as an error, so a comparison against
// "" does not prove that the file exists.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Relative path -> content of every file below root; folders as "name/" -> "".
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    // A missing root gives the same empty map as an empty folder, so tests that care about the
    // difference check fs::exists themselves.
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        // The trailing slash keeps a folder apart from a file of the same name and makes empty
        // folders visible. Dot names are not skipped, which is how a staging folder left behind
        // shows up in a comparison.
        if (e.is_directory()) out[rel + "/"] = "";
        else out[rel] = ReadText(e.path());
    }
    return out;
}

// The defaults let tests write {name, data}; the third value marks a link whose data is its
// target, and the fourth keeps the data uncompressed.
struct Entry {
    std::string name;
    std::string data;
    bool symlink = false;
    bool store = false;
};

// Writes an archive with libzip directly, names exactly as given.
void MakeArchive(const fs::path& path, const std::vector<Entry>& entries) {
    fs::create_directories(path.parent_path());
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // A fatal assertion returns from this helper alone; the calling test carries on. It also needs
    // a void function, which is why the result goes to disk and not to the caller.
    ASSERT_NE(za, nullptr);
    for (const Entry& e : entries) {
        // The last argument 0 leaves the buffer owned by the caller, and libzip reads it only when
        // the archive is closed. The entries must therefore outlive zip_close, which the reference
        // parameter ensures here.
        zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
        ASSERT_NE(src, nullptr);
        // On success the archive takes over the source. Without the overwrite flag a second entry
        // of the same name is refused, so names within one archive must differ.
        const zip_int64_t i = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_RAW);
        ASSERT_GE(i, 0) << e.name << ": " << zip_strerror(za);
        // Unix keeps the file mode in the upper 16 bits of the external attributes, hence the
        // shift by 16 on the link type and permissions.
        if (e.symlink)
            zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
        // Stored data appears in the archive byte for byte, so a test can search for it and damage
        // it without touching a header.
        if (e.store) zip_set_file_compression(za, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
    }
    // The archive is written at this point, so errors in reading the sources or writing the file
    // surface here.
    ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

// Besides listing the names, this expects deflate for every entry, empty files included, so it
// does not suit archives with stored entries.
std::vector<std::string> EntryNames(const fs::path& archive) {
    int err = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &err);
    EXPECT_NE(za, nullptr) << "error " << err;
    std::vector<std::string> names;
    // The expectation above does not stop the function, so a null archive has to be turned away
    // before the loop uses it.
    if (!za) return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << st.name;
        names.push_back(st.name);
    }
    // Closes without writing anything back. The names in st belong to the archive, so they are
    // copied into strings before this call.
    zip_discard(za);
    // Folder iteration has no fixed order; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

class ZipHelperTest : public RuntimeTest {
protected:
    fs::path Dir() { return rt().root() / "work"; }
    std::string PathOf(const std::string& name) { return (Dir() / name).string(); }
};

TEST_F(ZipHelperTest, CreateThenUnzipGivesBackTheFiles) {
    // The fixed seed gives the same bytes on every run, covering values that a text-mode read or a
    // stop at a zero byte would spoil.
    std::mt19937 rng(3);
    std::string binary(100000, '\0');
    for (char& c : binary) c = static_cast<char>(rng());
    const fs::path src = Dir() / "src";
    WriteText(src / "a.txt", "alpha");
    WriteText(src / "sub" / "b.bin", binary);
    WriteText(src / "sub" / "deeper" / "c.txt", "");
    WriteText(src / "\xC3\xBCn\xC3\xAF.txt", "unicode name");
    fs::create_directories(src / "empty");

    // A trailing slash on the source folder must not change the entry names, so both spellings go
    // through the same checks.
    for (const std::string& given : {src.string(), src.string() + "/"}) {
        SCOPED_TRACE(given);
        // The old file is not an archive, so opening it to add entries would fail; it has to be
        // replaced.
        WriteText(Dir() / "pack.zip", "an older file that gets replaced");
        ZipHelper::CreateZip(given, PathOf("pack.zip"));
        EXPECT_EQ(EntryNames(Dir() / "pack.zip"),
                  (std::vector<std::string>{"a.txt", "sub/b.bin", "sub/deeper/c.txt", "\xC3\xBCn\xC3\xAF.txt"}))
            << "files only, relative, '/'-separated";

        // Clears the first round's output so the second cannot pass on old files. It also means
        // two missing folder levels have to be created.
        fs::remove_all(Dir() / "out");
        ZipHelper::UnzipFile(PathOf("pack.zip"), PathOf("out/nested/"));
        auto expected = Tree(src);
        expected.erase("empty/");  // folders get no entries
        EXPECT_EQ(Tree(Dir() / "out" / "nested"), expected);
    }
    // Unpacking again replaces what is there.
    WriteText(Dir() / "out" / "nested" / "a.txt", "changed");
    ZipHelper::UnzipFile(PathOf("pack.zip"), PathOf("out/nested/"));
    EXPECT_EQ(ReadText(Dir() / "out" / "nested" / "a.txt"), "alpha");
}

TEST_F(ZipHelperTest, EntriesCarryTheClocksLocalTime) {
    // The clock holds 10:20:30 UTC and the offset adds eight hours, so the entry must say
    // 18:20:30. Using UTC by mistake would show up as hour 10.
    rt().clock().SetUtc(engine::ToTimePoint(engine::DateTime{.year = 2024, .month = 3, .day = 5, .hour = 10,
                                                            .minute = 20, .second = 30}));
    rt().clock().SetUtcOffsetMinutes(8 * 60);
    WriteText(Dir() / "src" / "f.txt", "x");
    ZipHelper::CreateZip(PathOf("src"), PathOf("t.zip"));
    const std::string bytes = ReadText(Dir() / "t.zip");
    // A local file header has 30 fixed bytes; the check keeps the reads at offsets 10 to 13 inside
    // the string.
    ASSERT_GE(bytes.size(), 30u);
    ASSERT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04"));
    // Reads a little-endian 16-bit value. The casts to unsigned char stop bytes of 0x80 and above
    // from being sign-extended into the result.
    auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]) |
                                     (static_cast<unsigned char>(bytes[at + 1]) << 8));
    };
    // Zip times use the DOS layout: hour from bit 11, minute from bit 5, seconds halved. Here 30
    // seconds become 15, and the value is 36864 + 640 + 15 = 37519.
    EXPECT_EQ(u16(10), (18u << 11) | (20u << 5) | 15u) << "18:20:30 local";
    // The year counts from 1980, so 2024 is stored as 44, with the month from bit 5 and the day in
    // the low bits: 22528 + 96 + 5 = 22629.
    EXPECT_EQ(u16(12), (44u << 9) | (3u << 5) | 5u) << "2024-03-05";
}

TEST_F(ZipHelperTest, CreateZipEdgeCases) {
    fs::create_directories(Dir() / "empty");
    ZipHelper::CreateZip(PathOf("empty"), PathOf("empty.zip"));
    ASSERT_TRUE(fs::exists(Dir() / "empty.zip")) << "an empty folder still gives an archive";
    EXPECT_TRUE(EntryNames(Dir() / "empty.zip").empty());
    // With no entry to write, the target folder must still be created.
    ZipHelper::UnzipFile(PathOf("empty.zip"), PathOf("from-empty/"));
    EXPECT_TRUE(fs::is_directory(Dir() / "from-empty"));

    EXPECT_THROW(ZipHelper::CreateZip(PathOf("no-such-folder"), PathOf("x.zip")), std::runtime_error);
    EXPECT_FALSE(fs::exists(Dir() / "x.zip"));

    // 2 GiB without writing 2 GiB: a sparse file.
    fs::create_directories(Dir() / "huge");
    // An ordinary file beside the huge one shows that the whole call is refused, not just the one
    // file skipped.
    WriteText(Dir() / "huge" / "small.txt", "s");
    { std::ofstream(Dir() / "huge" / "big.bin"); }
    // 1 << 31 is 2147483648, one more than a signed 32-bit value can hold. The wide type is needed
    // because the shift would not fit in an int.
    fs::resize_file(Dir() / "huge" / "big.bin", std::uintmax_t{1} << 31);
    // A plain try block is used because the message must be examined too: it has to name the file
    // that was refused.
    try {
        ZipHelper::CreateZip(PathOf("huge"), PathOf("huge.zip"));
        ADD_FAILURE() << "a 2 GiB file must be refused";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("big.bin"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(Dir() / "huge.zip"));
}

TEST_F(ZipHelperTest, UnzipRefusesNamesThatClimbOutAndWritesNothing) {
    // The names climb out by counting: "ok/../../evil2.txt" goes one level down and two up.
    // Backslash forms count as well, since backslashes are taken as separators. "ok/.." stays
    // inside but resolves to the target folder itself, so it names no file.
    const char* bad[] = {"../evil.txt",   "/abs.txt",        "ok/../../evil2.txt", "..\\evil3.txt",
                         "\\abs2.txt",    "ok\\..\\..\\evil4.txt", "a/b/../../../evil5.txt", "ok/.."};
    int n = 0;
    for (const char* name : bad) {
        SCOPED_TRACE(name);
        const fs::path case_ = Dir() / ("case" + std::to_string(n++));
        // Two good entries come first, so refusing the bad name must also leave no trace of them.
        // The archive sits beside the target folder, so one step too far up would land in this
        // case's folder, which the scan below covers.
        MakeArchive(case_ / "bad.zip", {{"good.txt", "fine"}, {"sub/fine.txt", "fine"}, {name, "evil"}});
        EXPECT_THROW(ZipHelper::UnzipFile((case_ / "bad.zip").string(), (case_ / "out/").string()),
                     std::runtime_error);
        EXPECT_FALSE(fs::exists(case_ / "out")) << "nothing of that call is left";
    }
    // Nothing landed anywhere near the targets.
    for (const auto& e : fs::recursive_directory_iterator(rt().root()))
        EXPECT_EQ(e.path().filename().string().find("evil"), std::string::npos) << e.path();
    // Absolute names would land outside the scanned root, so they are looked up on their own.
    EXPECT_FALSE(fs::exists("/abs.txt"));
    EXPECT_FALSE(fs::exists("/abs2.txt"));

    // Names that stay inside after resolving are fine.
    MakeArchive(Dir() / "ok.zip", {{"a/./b/../c.txt", "c"}, {"./d.txt", "d"}});
    ZipHelper::UnzipFile(PathOf("ok.zip"), PathOf("ok/"));
    // "a/./b/../c.txt" resolves to "a/c.txt". The missing "a/b/" shows that names are resolved
    // before folders are made.
    EXPECT_EQ(Tree(Dir() / "ok"), (std::map<std::string, std::string>{{"a/", ""}, {"a/c.txt", "c"}, {"d.txt", "d"}}));
}

TEST_F(ZipHelperTest, UnzipFailureTakesBackWhatTheCallWrote) {
    const fs::path out = Dir() / "out";
    WriteText(out / "keep.txt", "keep");
    WriteText(out / "a.txt", "old");
    const auto before = Tree(out);

    // Damaged data in the last entry: found only while reading it.
    const std::string victim(600, 'V');
    // The last entry is stored so its 600 bytes can be found in the file. a.txt would replace an
    // existing file and d/b.txt would add a folder, so both kinds of change are at stake.
    MakeArchive(Dir() / "damaged.zip", {{"a.txt", "new"}, {"d/b.txt", "b"}, {"c.txt", victim, false, true}});
    std::string bytes = ReadText(Dir() / "damaged.zip");
    const auto at = bytes.find(victim);
    ASSERT_NE(at, std::string::npos);
    // One byte in the middle of the data changes while the headers stay intact. The archive still
    // opens, and the checksum mismatch appears on reading this entry.
    bytes[at + 300] = 'X';
    WriteText(Dir() / "damaged.zip", bytes);
    EXPECT_THROW(ZipHelper::UnzipFile(PathOf("damaged.zip"), out.string() + "/"), std::runtime_error);
    EXPECT_EQ(Tree(out), before) << "earlier entries are not left behind, older files are untouched";

    // A failure while moving files into place removes those already moved.
    fs::create_directories(out / "x.txt" / "occupied");
    // A new snapshot is needed because the line above changed the target.
    const auto before2 = Tree(out);
    MakeArchive(Dir() / "blocked.zip", {{"first.txt", "1"}, {"x.txt", "2"}});
    EXPECT_THROW(ZipHelper::UnzipFile(PathOf("blocked.zip"), out.string() + "/"), std::runtime_error);
    EXPECT_EQ(Tree(out), before2);

    EXPECT_THROW(ZipHelper::UnzipFile(PathOf("missing.zip"), PathOf("m/")), std::runtime_error);
    WriteText(Dir() / "garbage.zip", "this is not an archive");
    EXPECT_THROW(ZipHelper::UnzipFile(PathOf("garbage.zip"), PathOf("g/")), std::runtime_error);
    // A missing or unreadable archive must fail without creating the target folder.
    EXPECT_FALSE(fs::exists(Dir() / "m"));
    EXPECT_FALSE(fs::exists(Dir() / "g"));
}

TEST_F(ZipHelperTest, UnzipFailurePutsReplacedFilesBack) {
    // The failing entry comes after files that replace existing ones, both
    // at the top and in a subfolder, and after a new file.
    const fs::path out = Dir() / "out";
    WriteText(out / "keep.txt", "old");
    WriteText(out / "sub" / "inner.txt", "old inner");
    WriteText(out / "dir" / "held.txt", "held");
    const auto before = Tree(out);
    // Entry order matters: the clash with the folder "dir" comes last, when the other three have
    // something to undo.
    MakeArchive(Dir() / "clash.zip", {{"keep.txt", "new"},
                                      {"sub/inner.txt", "new inner"},
                                      {"fresh.txt", "fresh"},
                                      {"dir", "a file where a folder is"}});
    EXPECT_THROW(ZipHelper::UnzipFile(PathOf("clash.zip"), out.string() + "/"), std::runtime_error);
    EXPECT_EQ(Tree(out), before) << "replaced files are back, new ones gone, no staging folder left";
}

// Many entries, most of them replacing files already there, some in folders
// the target lacks (moved in whole, at the top and below existing folders);
// the run succeeds or fails early (an entry's data is damaged) or late
// (after the new folders have been moved in).
TEST_F(ZipHelperTest, UnzipOverManyExistingFilesIsAllOrNothing) {
    enum class Fault { None, DamagedLastEntry, FolderInTheWayAtTheEnd };
    const struct {
        const char* name;
        Fault fault;
    } cases[] = {{"succeeds", Fault::None},
                 {"damaged last entry", Fault::DamagedLastEntry},
                 {"folder in the way at the end", Fault::FolderInTheWayAtTheEnd}};
    const std::string victim(600, 'V');
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = Dir() / ("many" + std::to_string(n++));
        const fs::path out = root / "out";
        std::vector<Entry> entries;
        std::map<std::string, std::string> unpacked;
        for (int i = 0; i < 200; ++i) {
            // Spreads the files over s0 to s6; i = 10 gives "s3/f10.txt". The first 150 exist
            // beforehand and the other 50 are new files in existing folders.
            const std::string name = "s" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt";
            if (i < 150) WriteText(out / name, "old " + std::to_string(i));
            entries.push_back({name, "new " + std::to_string(i)});
            unpacked[name] = "new " + std::to_string(i);
        }
        // The snapshot lists folders too, so they must be in the expected map.
        for (int d = 0; d < 7; ++d) unpacked["s" + std::to_string(d) + "/"] = "";
        for (const char* name : {"fresh/a.txt", "fresh/sub/b.txt", "s1/added/c.txt", "s1/added/deeper/d.txt"}) {
            entries.push_back({name, name});
            unpacked[name] = name;
        }
        entries.push_back({"empty/", ""});
        for (const char* folder : {"fresh/", "fresh/sub/", "s1/added/", "s1/added/deeper/", "empty/"})
            unpacked[folder] = "";
        WriteText(out / "kept.txt", "not in the archive");
        unpacked["kept.txt"] = "not in the archive";
        // Gives the "held" entry of the last case a non-empty folder to run into. In the other
        // cases it must simply survive.
        fs::create_directories(out / "held" / "inside");
        unpacked["held/"] = "";
        unpacked["held/inside/"] = "";
        // The faulty entry is appended last, so all the other entries precede it in the archive.
        if (c.fault == Fault::DamagedLastEntry) entries.push_back({"last.txt", victim, false, true});
        if (c.fault == Fault::FolderInTheWayAtTheEnd) entries.push_back({"held", "a file where a folder is"});
        // The archive is written next to the target and not inside it, so it cannot disturb this
        // snapshot.
        const auto before = Tree(out);

        MakeArchive(root / "a.zip", entries);
        if (c.fault == Fault::DamagedLastEntry) {
            std::string bytes = ReadText(root / "a.zip");
            const auto at = bytes.find(victim);
            ASSERT_NE(at, std::string::npos);
            bytes[at + 300] = 'X';
            WriteText(root / "a.zip", bytes);
        }
        if (c.fault == Fault::None) {
            ZipHelper::UnzipFile((root / "a.zip").string(), out.string());
            EXPECT_EQ(Tree(out), unpacked) << "every file replaced or added, no staging folder left";
        } else {
            EXPECT_THROW(ZipHelper::UnzipFile((root / "a.zip").string(), out.string()), std::runtime_error);
            EXPECT_EQ(Tree(out), before) << "replaced files are back, new ones gone, no staging folder left";
        }
    }
}

TEST_F(ZipHelperTest, UnzipRemovesAStagingFolderLeftByAnUnfinishedRun) {
    const fs::path out = Dir() / "out";
    // Of the four leftovers only this folder may go. Below, "notours" is a folder with a
    // seven-character ending where this one has six, and "file01" has six characters but is a
    // file, so neither the prefix nor the full name pattern is enough by itself.
    WriteText(out / ".unzip-Ab12Cd" / "0", "half written");
    WriteText(out / ".unzip-Ab12Cd" / "3.old", "moved aside");
    WriteText(out / ".unzip-notours" / "f.txt", "a folder of the user's");
    WriteText(out / ".unzip-file01", "a file, not a staging folder");
    MakeArchive(Dir() / "a.zip", {{"a.txt", "a"}});
    ZipHelper::UnzipFile(PathOf("a.zip"), out.string() + "/");
    EXPECT_EQ(Tree(out), (std::map<std::string, std::string>{{".unzip-notours/", ""},
                                                             {".unzip-notours/f.txt", "a folder of the user's"},
                                                             {".unzip-file01", "a file, not a staging folder"},
                                                             {"a.txt", "a"}}));
}

TEST_F(ZipHelperTest, UnzipTakesTheGivenPathAsTheFolderWithOrWithoutSlash) {
    MakeArchive(Dir() / "p.zip", {{"f.txt", "f"}, {"s/g.txt", "g"}});
    const std::map<std::string, std::string> unpacked{{"f.txt", "f"}, {"s/", ""}, {"s/g.txt", "g"}};
    // Mixes one level and several, with and without a slash. If the last part were taken as a name
    // prefix, f.txt would land one folder higher, which the checks after the loop look for.
    for (const char* given : {"plain", "slash/", "two/levels", "two/more/", "new/deep/er"}) {
        SCOPED_TRACE(given);
        ZipHelper::UnzipFile(PathOf("p.zip"), PathOf(given));
        EXPECT_EQ(Tree(Dir() / given), unpacked);
    }
    EXPECT_FALSE(fs::exists(Dir() / "f.txt")) << "nothing lands in the parent folder";
    EXPECT_FALSE(fs::exists(Dir() / "two" / "f.txt"));
    EXPECT_FALSE(fs::exists(Dir() / "new" / "deep" / "f.txt"));
}

TEST_F(ZipHelperTest, UnzipWritesLinksAsPlainFilesAndTakesBackslashesAsSeparators) {
    MakeArchive(Dir() / "l.zip", {{"link", "../../outside.txt", true},
                                  {"win\\dir\\f.txt", "w"},
                                  {"folder/", ""}});
    ZipHelper::UnzipFile(PathOf("l.zip"), PathOf("out/"));
    const fs::path link = Dir() / "out" / "link";
    // symlink_status looks at the path itself; the plain status call would follow a link and hide
    // it.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(link))) << "never a link";
    EXPECT_EQ(ReadText(link), "../../outside.txt");
    EXPECT_EQ(ReadText(Dir() / "out" / "win" / "dir" / "f.txt"), "w");
    EXPECT_TRUE(fs::is_directory(Dir() / "out" / "folder"));
}

}  // namespace

namespace {

// Sets the unpacked size both headers of an archive give the entry `name`.
void SetDeclaredSize(const fs::path& archive, const std::string& name, std::uint32_t size) {
    std::string zip = ReadText(archive);
    const auto le16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<std::uint8_t>(zip[at]) | (static_cast<std::uint8_t>(zip[at + 1]) << 8));
    };
    const auto put32 = [&](std::size_t at) {
        // Writes the lowest byte first, as zip headers require: 100 becomes 64 00 00 00 in hex.
        for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>(size >> (8 * i));
    };
    int patched = 0;
    // 46 is the fixed length of a central directory header, the longer of the two kinds, so the
    // fixed fields read below stay inside the string.
    for (std::size_t i = 0; i + 46 <= zip.size(); ++i) {
        // In a local header the name length is at offset 26, the name at 30 and the unpacked size
        // at 22. The central header checked next has them at 28, 46 and 24.
        if (zip.compare(i, 4, "PK\3\4") == 0 && le16(i + 26) == name.size() && zip.compare(i + 30, name.size(), name) == 0)
            put32(i + 22), ++patched;
        if (zip.compare(i, 4, "PK\1\2") == 0 && le16(i + 28) == name.size() && zip.compare(i + 46, name.size(), name) == 0)
            put32(i + 24), ++patched;
    }
    // One local and one central header must match. Any other count means the name is absent or
    // matched by chance, and the archive is then left unwritten.
    ASSERT_EQ(patched, 2);
    WriteText(archive, zip);
}

}  // namespace

TEST_F(ZipHelperTest, UnzipStopsAtItsLimitsAndLeavesTheTargetAsItWas) {
    const std::string zeros(1 << 20, '\0');
    MakeArchive(Dir() / "bomb.zip", {{"bomb.bin", zeros}});
    // Each entry has 40960 bytes, below the 65536 limit, but together they make 81920, so only the
    // running total can stop them.
    MakeArchive(Dir() / "two.zip", {{"a.bin", zeros.substr(0, 40 << 10)}, {"b.bin", zeros.substr(0, 40 << 10)}});
    MakeArchive(Dir() / "small.zip", {{"s.txt", "small"}});
    // Declares a few bytes and inflates to a megabyte.
    MakeArchive(Dir() / "lying.zip", {{"bomb.bin", zeros}});
    // The declared 100 bytes pass the entry limit, so the excess has to be noticed against the
    // data that really comes out.
    SetDeclaredSize(Dir() / "lying.zip", "bomb.bin", 100);
    ASSERT_LT(fs::file_size(Dir() / "bomb.zip"), 4096u) << "a small archive";

    // Each case sets one limit and leaves the rest at their defaults, so the failure comes from
    // the limit under test. The expected text is a part of the message, not all of it.
    struct Case {
        const char* name;
        const char* archive;
        UnzipLimits limits;
        const char* says;
    } cases[] = {
        {"one entry past the entry limit", "bomb.zip", {.maxEntryBytes = 64 << 10}, "more than the limit of 65536 bytes"},
        {"entries together past the total", "two.zip", {.maxTotalBytes = 64 << 10}, "more than the limit of 65536 bytes"},
        {"more than the free space", "small.zip", {.freeSpaceMargin = std::uint64_t{1} << 62}, "not enough free space"},
        {"an entry past what it declares", "lying.zip", {.maxEntryBytes = 64 << 10}, "bomb.bin"},
    };
    const fs::path out = Dir() / "out";
    WriteText(out / "keep.txt", "old");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ZipHelper::UnzipFile(PathOf(c.archive), out.string() + "/", c.limits);
            ADD_FAILURE() << "unpacked";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        EXPECT_EQ(Tree(out), (std::map<std::string, std::string>{{"keep.txt", "old"}}));
    }
    // The limit equals the size of each entry, so it is inclusive. It also shows that the earlier
    // failures left the target usable.
    ZipHelper::UnzipFile(PathOf("two.zip"), out.string() + "/", {.maxEntryBytes = 40 << 10});
    EXPECT_EQ(fs::file_size(out / "b.bin"), 40u << 10) << "exactly at the limit is allowed";
}

TEST_F(ZipHelperTest, UnzipRemovesOnlyTheStagingFoldersOfEndedProcesses) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Leaves at once with _exit, so the child neither runs the rest of the tests nor flushes
    // output buffers copied from the parent.
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);  // reaped: that process id names no process now

    const fs::path out = Dir() / "out";
    const std::string ended = ".unzip-" + std::to_string(child) + "-Ab12Cd";
    // This process is running, so a folder carrying its id may be in use and must stay.
    const std::string ours = ".unzip-" + std::to_string(::getpid()) + "-Ef34Gh";
    const std::string init = ".unzip-1-Ij56Kl";  // alive, and not ours to signal
    for (const std::string& staging : {ended, ours, init}) WriteText(out / staging / "0", "staged");
    MakeArchive(Dir() / "a.zip", {{"a.txt", "a"}});
    ZipHelper::UnzipFile(PathOf("a.zip"), out.string() + "/");
    // Only the folder of the ended process is gone. Process 1 matters because an unprivileged
    // probe of it fails with a permission error, which must count as alive and not as ended.
    EXPECT_EQ(Tree(out), (std::map<std::string, std::string>{{ours + "/", ""},
                                                             {ours + "/0", "staged"},
                                                             {init + "/", ""},
                                                             {init + "/0", "staged"},
                                                             {"a.txt", "a"}}));
}
