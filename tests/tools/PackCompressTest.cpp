// Bundles marked `compress` are downloaded as their LZMA copy (".7z"), so
// they keep their entries stored; every other bundle deflates them.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "resources/CryptUtils.h"
#include "support/PackFixture.h"
#include "support/RuntimeTest.h"
#include "tools/PackTestSupport.h"

namespace fs = std::filesystem;
using namespace packtest;

namespace {

constexpr int kPages = 40;

// Story pages sharing one vocabulary, as a pack's texts and scripts do: much
// of one page repeats words of the others, which only a coder that sees the
// whole bundle (LZMA over stored entries) can take advantage of.
std::string Page(int n) {
    static const char* kWords[] = {"the",   "painter", "mixes", "a",      "colour", "on",    "her",  "palette",
                                   "brush", "stroke",  "blue",  "yellow", "green",  "canvas", "sky", "over",
                                   "river", "little",  "fox",   "jumps",  "and",    "then",  "dries", "slowly"};
    std::mt19937 rng(static_cast<unsigned>(n) + 7);
    std::string out = "Page " + std::to_string(n) + "\n";
    while (out.size() < 3000) {
        out += kWords[rng() % std::size(kWords)];
        out += rng() % 11 == 0 ? ".\n" : " ";
    }
    return out;
}

std::string PagePath(int n) { return "Assets/Game/Story/Text/page" + std::to_string(n) + ".txt"; }

void AddStory(PackFixture& pack, bool compress) {
    for (int i = 0; i < kPages; ++i) pack.File(PagePath(i), Page(i));
    pack.Png("Assets/Game/Story/Text/cover.png", 4, 2, {10, 20, 30, 255})
        .File("Assets/Game/Story/Other/notes.txt", Page(1000))
        .Bundle("story/other_ab", {"Assets/Game/Story/Other/*"})
        .Bundle("story/text_ab", {"Assets/Game/Story/Text/*"})
        .Compressed(compress);
}

// Entry name -> compression method.
std::map<std::string, int> Methods(const fs::path& bundle) {
    std::map<std::string, int> out;
    int err = 0;
    zip_t* za = zip_open(bundle.c_str(), ZIP_RDONLY, &err);
    EXPECT_NE(za, nullptr) << bundle;
    if (!za) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        out[st.name] = st.comp_method;
    }
    zip_discard(za);
    return out;
}

class PackCompress : public RuntimeTest {};

TEST_F(PackCompress, CompressBundlesStoreEntriesOthersDeflate) {
    PackFixture pack("Story", 1);
    AddStory(pack, true);
    const auto r = pack.BuildServer();
    const struct {
        const char* file;
        int method;
    } cases[] = {
        {"story/text_ab", ZIP_CM_STORE},
        {"story/other_ab", ZIP_CM_DEFLATE},
        {"AssetBundle", ZIP_CM_DEFLATE},  // the manifest bundle
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto methods = Methods(r.packDir / c.file);
        EXPECT_GE(methods.size(), 2u) << "the index and at least one asset";
        for (const auto& [name, method] : methods) EXPECT_EQ(method, c.method) << name;
    }
}

TEST_F(PackCompress, TheLzmaCopyUnpacksToTheBundleAndLoads) {
    PackFixture pack("Story", 1);
    AddStory(pack, true);
    const auto r = pack.BuildServer();
    const velor::pack::PackedBundle* text = r.Find("story/text_ab");
    ASSERT_NE(text, nullptr);
    ASSERT_FALSE(text->compressedFile.empty());

    // What a download does: decode the copy, open it with the cfg's CRC.
    const fs::path decoded = rt().root() / "downloaded" / "text_ab";
    fs::create_directories(decoded.parent_path());
    VESKO::CryptUtils::DecompressFileLZMA(text->compressedFile.string(), decoded.string());
    EXPECT_EQ(ReadBytes(decoded), ReadBytes(text->file));
    const auto cfg = ReadJson(r.packDir / "ResourcesManifest.cfg");
    engine::AssetBundle* bundle =
        engine::AssetBundle::LoadFromFile(decoded.string(), cfg["AssetBundles"]["story/text_ab"]["Crc"].get<std::uint32_t>());
    ASSERT_NE(bundle, nullptr) << log().Dump();
    for (int i = 0; i < kPages; ++i) {
        auto* page = bundle->LoadAsset<engine::TextAsset>(PagePath(i));
        ASSERT_NE(page, nullptr) << PagePath(i);
        EXPECT_EQ(page->text(), Page(i));
    }
    auto* cover = bundle->LoadAsset<engine::Texture2D>("Assets/Game/Story/Text/cover.png");
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->width(), 4);
    EXPECT_EQ(cover->height(), 2);
    bundle->Unload(true);
}

TEST_F(PackCompress, StoredEntriesMakeTheSmallerDownload) {
    // The same bundle built deflated, then LZMA over that: what the copy
    // would be if the entries were deflated first.
    PackFixture deflated("Story", 1);
    AddStory(deflated, false);
    const auto plain = deflated.Build();
    const fs::path overDeflate = rt().root() / "over-deflate.7z";
    VESKO::CryptUtils::CompressFileLZMA(plain.Find("story/text_ab")->file.string(), overDeflate.string());

    PackFixture stored("Story", 1);
    AddStory(stored, true);
    const auto r = stored.BuildServer();
    const auto* text = r.Find("story/text_ab");
    EXPECT_LT(text->compressSize, fs::file_size(overDeflate));
    EXPECT_EQ(text->compressSize, fs::file_size(text->compressedFile));
}

}  // namespace
