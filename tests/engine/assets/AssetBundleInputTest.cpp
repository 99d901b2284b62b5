// Bundles from outside are checked before they are trusted: entries against
// their archive and their CRC-32, the index and import settings member by
// member. A refusal names the entry, file and member, and an asynchronous
// request still completes.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleFormat.h"
#include "engine/core/GameObject.h"
#include "support/PackFixture.h"
#include "support/Recorder.h"
#include "support/RuntimeTest.h"

using namespace engine;
using nlohmann::json;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The source file is called Words.txt, but the bundle keeps its entry names in lower case, so
// searches in the raw archive must use this form.
constexpr const char* kWords = "assets/game/paint/ui/words.txt";

// Returns the whole file unchanged, or an empty vector if it cannot be opened.
Bytes ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets the unpacked size that both the local and the central header of the
// archive give the entry `name`.
void SetDeclaredSize(Bytes& zip, const std::string& name, std::uint32_t size) {
    // Zip stores numbers with the low byte first: the 30 characters of kWords are stored as 1E 00,
    // which reads back as 30.
    const auto le16 = [&](std::size_t at) { return static_cast<std::size_t>(zip[at] | (zip[at + 1] << 8)); };
    // The bounds are tested before the comparison, because a chance match of the signature near
    // the end could point past the buffer.
    const auto named = [&](std::size_t at, std::size_t length) {
        return length == name.size() && at + length <= zip.size() &&
               std::equal(name.begin(), name.end(), zip.begin() + static_cast<long>(at));
    };
    const auto put32 = [&](std::size_t at) {
        // Writes the low byte first, so 0x80000000 becomes 00 00 00 80.
        for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<std::uint8_t>(size >> (8 * i));
    };
    int patched = 0;
    // The scan goes byte by byte, since "PK" can also turn up inside data; signature and name
    // together decide. Stopping 46 bytes before the end, the fixed length of a central header,
    // keeps the fixed fields of both header kinds readable.
    for (std::size_t i = 0; i + 46 <= zip.size(); ++i) {
        if (zip[i] != 'P' || zip[i + 1] != 'K') continue;
        // In a local header the name length is at offset 26, the name at 30 and the unpacked size
        // at 22.
        if (zip[i + 2] == 3 && zip[i + 3] == 4 && named(i + 30, le16(i + 26))) put32(i + 22), ++patched;
        // In a central header the name length is at offset 28, the name at 46 and the unpacked
        // size at 24.
        if (zip[i + 2] == 1 && zip[i + 3] == 2 && named(i + 46, le16(i + 28))) put32(i + 24), ++patched;
    }
    // One local and one central header must have been changed. If only one were, the two would
    // contradict each other and the test would exercise a different fault.
    ASSERT_EQ(patched, 2) << name;
}

// The entry's bytes, through libzip.
std::string EntryText(const fs::path& archive, const std::string& name) {
    int err = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &err);
    if (!za) return {};
    zip_stat_t st;
    std::string text;
    if (zip_stat(za, name.c_str(), 0, &st) == 0) {
        text.resize(st.size);
        zip_file_t* f = zip_fopen(za, name.c_str(), 0);
        // A short read clears the text, so a caller gets the whole entry or an empty string, as
        // for a missing archive or entry.
        if (f && zip_fread(f, text.data(), text.size()) != static_cast<zip_int64_t>(text.size())) text.clear();
        if (f) zip_fclose(f);
    }
    // Closes the archive without writing anything back.
    zip_discard(za);
    return text;
}

void ReplaceEntry(const fs::path& archive, const std::string& name, const std::string& bytes) {
    int err = 0;
    zip_t* za = zip_open(archive.c_str(), 0, &err);
    ASSERT_NE(za, nullptr);
    const zip_int64_t index = zip_name_locate(za, name.c_str(), 0);
    ASSERT_GE(index, 0);
    // The last argument 0 leaves the buffer with the caller. libzip reads it only in zip_close, so
    // the bytes must live until then.
    zip_source_t* src = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
    ASSERT_EQ(zip_file_replace(za, static_cast<zip_uint64_t>(index), src, 0), 0) << zip_strerror(za);
    // The file is written here. libzip also stores a new checksum for the entry, so a changed
    // index passes the CRC check and reaches the checks on its members.
    ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

// The request is taken by value, so the coroutine keeps it alive while it waits. The flag is a
// plain pointer and must outlive the routine.
Routine WaitFor(std::shared_ptr<AsyncOperation> request, bool* resumed) {
    co_yield request;
    *resumed = true;
}

class AssetBundleInputTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // Stored entries: their bytes lie in the file as they are.
        pack.File("Assets/Game/Paint/UI/Words.txt", "paint words")
            .File("Assets/Game/Paint/UI/Red.mat", R"({"shader": "Unlit/Color"})")
            .File("Assets/Game/Paint/UI/Numbered.mat", R"({"shader": 5})")
            .Bundle("paint/ui_ab", {"Assets/Game/Paint/UI/*"})
            .Compressed();
        result = pack.Build(rt().root() / "packs");
        bundle = result.Find("paint/ui_ab")->file;
        // Coroutines run on a behaviour, so the tests need one living object to start them on.
        host = GameObject::Create("Host")->AddComponent<Plain>();
    }

    // A routine that waits on `request` resumes within a frame.
    void ExpectResumes(std::shared_ptr<AsyncOperation> request) {
        // The flag is on this stack frame, so the routine has to finish within the single step
        // below. A request that failed without completing would leave it false.
        bool resumed = false;
        host->StartCoroutine(WaitFor(request, &resumed));
        Step();
        EXPECT_TRUE(request->isDone());
        EXPECT_TRUE(resumed);
    }

    PackFixture pack{"Paint", 3};
    velor::pack::PackResult result;
    fs::path bundle;
    Behaviour* host = nullptr;
};

// Each case damages one entry and leaves the rest alone. The bundle still opens, the damaged asset
// is refused when it is loaded, and the others keep working.
TEST_F(AssetBundleInputTest, EntriesThatDisagreeWithTheirArchiveAreRefusedByName) {
    const Bytes good = ReadBytes(bundle);
    const auto words = std::search(good.begin(), good.end(), std::begin("paint words"), std::end("paint words") - 1);
    // Finding the text in the raw file also confirms that the entry is stored uncompressed, which
    // the one-byte change needs.
    ASSERT_NE(words, good.end());
    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
        const char* says;
    } cases[] = {
        // A small file that claims a huge entry gets no allocation for it.
        {"claims 2 GiB", [](Bytes& b) { SetDeclaredSize(b, kWords, 0x80000000u); }, "claims 2147483648 bytes"},
        {"claims one byte less", [](Bytes& b) { SetDeclaredSize(b, kWords, 10); }, "damaged"},
        {"one byte changed", [&](Bytes& b) { b[static_cast<std::size_t>(words - good.begin())] ^= 0x20; }, "CRC"},
    };
    for (const Case& c : cases) {
        // The text is 11 bytes long, so a claim of 10 is one short, and 0x80000000 is the
        // 2147483648 in the message. Flipping bit 0x20 turns the 'p' into 'P' at the same length,
        // so only the checksum can notice it.
        SCOPED_TRACE(c.name);
        Bytes bytes = good;
        c.change(bytes);
        ASSERT_LT(bytes.size(), 2048u) << "a small bundle";
        log().Clear();
        // A CRC of 0 skips the check of the bundle as a whole, so the damage gets as far as the
        // check on the entry.
        AssetBundle* b = AssetBundle::LoadFromMemory(bytes, 0);
        ASSERT_NE(b, nullptr) << log().Dump();
        EXPECT_EQ(b->LoadAsset("words"), nullptr);
        EXPECT_TRUE(log().Contains(kWords)) << log().Dump();
        EXPECT_TRUE(log().Contains(c.says)) << log().Dump();
        EXPECT_TRUE(b->LoadAsset("red")) << "the other entries still load";
        // The next round loads nearly the same bundle, and one that is still open could make it be
        // refused as a duplicate.
        b->Unload(true);
    }
}

TEST_F(AssetBundleInputTest, IndexMembersOfTheWrongTypeAreNamedSyncAndAsync) {
    const json index = json::parse(EntryText(bundle, std::string(bundle::kIndexEntry)));
    // Makes sure that the index has the expected shape before the cases below change its members
    // by position.
    ASSERT_EQ(index["assets"][0]["type"], "Material") << index.dump();
    // Each case changes one member and gives the words the log must contain. 1e300 is a whole
    // number but does not fit an int, so it is refused like 1.5. In the dependency list "a" is
    // valid, so the message has to name position 1.
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        const char* says;
    } cases[] = {
        {"version as text", [](json& j) { j["version"] = "1"; }, "member 'version' must be a whole number"},
        {"version with a fraction", [](json& j) { j["version"] = 1.5; }, "member 'version' must be a whole number"},
        {"version beyond int", [](json& j) { j["version"] = 1e300; }, "member 'version' must be a whole number"},
        {"version too new", [](json& j) { j["version"] = 2; }, "format version 2 is too new"},
        {"no version", [](json& j) { j.erase("version"); }, "member 'version' is missing"},
        {"format as a number", [](json& j) { j["format"] = 5; }, "member 'format' must be a string"},
        {"another format", [](json& j) { j["format"] = "zip"; }, "member 'format' is \"zip\""},
        {"no format", [](json& j) { j.erase("format"); }, "member 'format' is missing"},
        {"no name", [](json& j) { j.erase("name"); }, "member 'name' is missing"},
        {"asset type as a number", [](json& j) { j["assets"][0]["type"] = 7; }, "member 'assets[0].type' must be a string"},
        {"asset without a path", [](json& j) { j["assets"][1].erase("path"); }, "member 'assets[1].path' is missing"},
        {"assets as a record", [](json& j) { j["assets"] = json::object(); }, "member 'assets' must be a list"},
        {"scene as a number", [](json& j) { j["scenes"] = {5}; }, "member 'scenes[0]' must be a path"},
        {"dependency as a number", [](json& j) { j["dependencies"] = {"a", 1}; },
         "member 'dependencies[1]' must be a string"},
        {"index as a list", [](json& j) { j = json::array(); }, "the index must be a JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json changed = index;
        c.change(changed);
        const fs::path file = rt().root() / "changed.bundle";
        // A new copy each round keeps the change of one case from reaching the next.
        fs::copy_file(bundle, file, fs::copy_options::overwrite_existing);
        ReplaceEntry(file, std::string(bundle::kIndexEntry), changed.dump());
        log().Clear();
        EXPECT_EQ(AssetBundle::LoadFromFile(file.string()), nullptr);
        // The log must give the reason, the entry and the file, so that a bad bundle can be found
        // from the message alone.
        EXPECT_TRUE(log().Contains(c.says)) << log().Dump();
        EXPECT_TRUE(log().Contains(std::string(bundle::kIndexEntry))) << log().Dump();
        EXPECT_TRUE(log().Contains(file.string())) << log().Dump();

        // Cleared so that the asynchronous path has to log the reason itself and cannot pass on
        // the line from the synchronous one.
        log().Clear();
        auto request = AssetBundle::LoadFromFileAsync(file.string());
        ExpectResumes(request);
        EXPECT_EQ(request->assetBundle(), nullptr);
        EXPECT_TRUE(log().Contains(c.says)) << log().Dump();
    }
    // None of the refused files, opened either way, may stay registered as a loaded bundle.
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
}

TEST_F(AssetBundleInputTest, ImportSettingsOfTheWrongTypeAreNamedSyncAndAsync) {
    // The index is correct here, so the bundle opens. The wrong member is in the settings of one
    // asset and is found only when that asset is loaded.
    AssetBundle* b = AssetBundle::LoadFromFile(bundle.string());
    ASSERT_NE(b, nullptr) << log().Dump();
    EXPECT_EQ(b->LoadAsset("numbered"), nullptr);
    EXPECT_TRUE(log().Contains("paint/ui_ab:assets/game/paint/ui/numbered.mat: member 'shader' must be a string"))
        << log().Dump();

    log().Clear();
    auto request = b->LoadAssetAsync("numbered");
    ExpectResumes(request);
    // The request completes with a null asset, so code that waits on it goes on and has to test
    // the result.
    EXPECT_EQ(request->asset(), nullptr);
    EXPECT_TRUE(log().Contains("member 'shader'")) << log().Dump();
    // The refused asset does not spoil the bundle: another material still loads from it.
    EXPECT_TRUE(b->LoadAsset("red"));
}

}  // namespace
