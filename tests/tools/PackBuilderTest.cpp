/*
 * Builds small packs in temporary folders and checks what lands on disk against what BuildPack
 * reports. Most tests describe a source tree and a bundle map through PackFixture, build it in the
 * shipped or the server layout, and then read the bundles, the manifest bundle and
 * ResourcesManifest.cfg back with helpers such as ReadZip and ManifestRecords. Many of them share
 * the three-bundle pack of AddPaint, so a change there shifts expected values across the tests.
 * The later groups cover which output folders may be replaced, deliberate faults, and input that
 * must stop the build.
 */
#include "tools/pack/PackBuilder.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "resources/CryptUtils.h"
#include "support/PackFixture.h"
#include "tools/PackTestSupport.h"

namespace fs = std::filesystem;
using nlohmann::json;
using velor::pack::FaultKind;
using velor::pack::PackError;
using velor::pack::PackResult;
using namespace packtest;

namespace {

// Bundle names are paths that start with the pack's name. As the pack folder has that name too, a
// bundle ends up in OUT/paint/paint/...
constexpr const char* kUi = "paint/prefab/ui_ab";
constexpr const char* kCommon = "paint/common_ab";
constexpr const char* kScenes = "paint/scenes_ab";

// A small pack of three bundles: the scene uses the panel template, the
// panel uses the common material, which uses a common picture.
void AddPaint(PackFixture& p) {
    p.File("Assets/Game/Paint/Prefab/Panel.prefab",
           PackFixture::Prefab("Panel", json::array({{{"type", "Image"},
                                                      {"fields",
                                                       {{"material", PackFixture::AssetRef("Assets/Game/Paint/Common/Skin.mat")},
                                                        {"icon", PackFixture::AssetRef("Assets/Game/Paint/UI/icon.png", "Sprite")}}}}})))
        .Png("Assets/Game/Paint/UI/icon.png", 2, 2, {255, 0, 0, 255})
        .Meta("Assets/Game/Paint/UI/icon.png", {{"textureType", "Sprite"}, {"pixelsPerUnit", 100}})
        .Png("Assets/Game/Paint/UI/Sub/deep.png", 1, 1)
        .Json("Assets/Game/Paint/Common/Skin.mat", {{"shader", "Sprites/Default"},
                                                    {"textures", {{"_MainTex", PackFixture::AssetRef("Assets/Game/Paint/Common/skin.png")}}}})
        .Png("Assets/Game/Paint/Common/skin.png", 4, 4)
        .File("Assets/Game/Paint/Common/readme.xyz", "not an asset")
        .Json("Assets/Game/Paint/Scenes/Main.scene",
              {{"objects", {{{"name", "Root"},
                             {"components", {{{"type", "Spawner"}, {"fields", {{"prefab", "Assets/Game/Paint/Prefab/Panel.prefab"}}}}}}}}}})
        .Bundle(kUi, {"Assets/Game/Paint/Prefab/**", "Assets/Game/Paint/UI/*.png"})
        .LoadOrder(1)
        .Embedded()
        .Bundle(kCommon, {"Assets/Game/Paint/Common/**"})
        .Compressed()
        .Bundle(kScenes, {"Assets/Game/Paint/Scenes/*.scene"});
}

// Relative path with forward slashes to file content. Being sorted maps, two trees compare with
// ==. Folders without files do not show up, so tests that care about those check for them
// separately.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[e.path().lexically_relative(root).generic_string()] = ReadBytes(e.path());
    return out;
}

// Lower-case hex, two digits per byte: 16 digest bytes give 32 characters. The buffer's third char
// is for snprintf's terminator.
std::string Md5Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_md5(), nullptr);
    std::string out;
    char buf[3];
    for (unsigned int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", digest[i]);
        out += buf;
    }
    return out;
}

}  // namespace

// ---- the shipped pack -------------------------------------------------------------

TEST(PackBuild, ShippedPackLayoutAndResourcesManifest) {
    // The capital P is deliberate: the pack name and its folder must come out in lower case.
    PackFixture pack("Paint", 3);
    AddPaint(pack);
    const PackResult r = pack.Build();
    const fs::path dir = pack.defaultOut() / "paint";

    EXPECT_EQ(r.packName, "paint");
    EXPECT_EQ(r.packDir, dir);
    EXPECT_EQ(Tree(dir).size(), 5u);  // three bundles, AssetBundle, the cfg
    for (const char* f : {"paint/prefab/ui_ab", "paint/common_ab", "paint/scenes_ab", "AssetBundle", "ResourcesManifest.cfg"})
        EXPECT_TRUE(fs::is_regular_file(dir / f)) << f;
    // The map declares no packages, so no file is written for them and the result's path stays
    // empty.
    EXPECT_FALSE(fs::exists(dir / "ResourcesPackage.cfg"));
    EXPECT_TRUE(r.resourcesPackage.empty());

    const auto cfg = ReadJson(dir / "ResourcesManifest.cfg");
    EXPECT_EQ(cfg["Version"], 3);
    // Bundles in map order: the order is what the preloader enumerates.
    std::vector<std::string> names;
    // The default json type sorts its keys and would hide the order, so the file is read again in
    // order. Map order (ui, common, scenes) is not alphabetical, so sorted output would fail here.
    const auto ordered = ReadOrderedJson(dir / "ResourcesManifest.cfg");
    for (const auto& [k, v] : ordered["AssetBundles"].items()) names.push_back(k);
    EXPECT_EQ(names, (std::vector<std::string>{kUi, kCommon, kScenes}));

    // The exact set of members, so an extra one fails as well as a missing one. "IsEmbeded" is how
    // the file spells it.
    const std::set<std::string> members = {"AssetBundleName", "Assets",   "Scenes",     "Size", "LoadOrder",
                                           "IsEmbeded",       "CompressSize", "IsCompress", "Crc"};
    for (const auto& [name, rec] : cfg["AssetBundles"].items()) {
        std::set<std::string> have;
        for (const auto& [k, v] : rec.items()) have.insert(k);
        EXPECT_EQ(have, members) << name;
        EXPECT_EQ(rec["AssetBundleName"], name);
        const std::string bytes = ReadBytes(dir / name);
        EXPECT_EQ(rec["Size"].get<std::int64_t>(), static_cast<std::int64_t>(bytes.size())) << name;
        // A CRC uses all 32 bits; one above 2^31 must not come out as a negative number.
        EXPECT_TRUE(rec["Crc"].is_number_unsigned()) << name;
        EXPECT_EQ(rec["Crc"].get<std::uint32_t>(), ZlibCrc(bytes)) << name;
        EXPECT_EQ(r.Find(name)->crc, ZlibCrc(bytes));
    }
    const auto& ui = cfg["AssetBundles"][kUi];
    // Asset paths are in lower case, while the scene paths further down keep the letter case of
    // the sources.
    EXPECT_EQ(ui["Assets"], json({"assets/game/paint/prefab/panel.prefab", "assets/game/paint/ui/icon.png"}));
    EXPECT_EQ(ui["Scenes"], json::array());
    EXPECT_EQ(ui["LoadOrder"], 1);
    EXPECT_EQ(ui["IsEmbeded"], true);
    EXPECT_EQ(ui["IsCompress"], false);
    // Stays 0 for a bundle that is not marked for compression.
    EXPECT_EQ(ui["CompressSize"], 0);

    const auto& common = cfg["AssetBundles"][kCommon];
    EXPECT_EQ(common["Assets"], json({"assets/game/paint/common/skin.mat", "assets/game/paint/common/skin.png"}));
    // The load order of a bundle whose map entry gives none.
    EXPECT_EQ(common["LoadOrder"], 255);
    EXPECT_EQ(common["IsEmbeded"], false);
    EXPECT_EQ(common["IsCompress"], true);
    // Recorded even though this layout ships no compressed copy, so that the cfg can be the same
    // as the server's.
    EXPECT_GT(common["CompressSize"].get<std::int64_t>(), 0);
    EXPECT_FALSE(fs::exists(dir / "paint/common_ab.7z"));  // shipped packs hold bundles plain

    const auto& scenes = cfg["AssetBundles"][kScenes];
    EXPECT_EQ(scenes["Assets"], json::array());
    EXPECT_EQ(scenes["Scenes"], json({"Assets/Game/Paint/Scenes/Main.scene"}));
    // Keyed by level name, which is the scene's file name without its extension; that is why two
    // scenes with one name are rejected below.
    EXPECT_EQ(cfg["Scenes"], json({{"Main",
                                    {{"SceneLevelName", "Main"},
                                     {"ScenePath", "Assets/Game/Paint/Scenes/Main.scene"},
                                     {"SceneConfigPath", ""}}}}));

    // Files left out, and why.
    EXPECT_EQ(r.unmatched, (std::vector<std::string>{"Assets/Game/Paint/UI/Sub/deep.png"}));
    EXPECT_EQ(r.ignored, (std::vector<std::string>{"Assets/Game/Paint/Common/readme.xyz"}));
    // The message after << is evaluated only if the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
}

TEST(PackBuild, BundleFileHoldsIndexFirstThenSortedEntriesWithSidecars) {
    PackFixture pack("Paint", 3);
    AddPaint(pack);
    const PackResult r = pack.Build();

    // ReadZip keeps the order of the archive, which matters here: the index must be the first
    // entry.
    const auto entries = ReadZip(r.Find(kUi)->file);
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    // The .meta sidecar travels right after its picture but is not an asset of its own, so the
    // index below does not list it.
    EXPECT_EQ(names, (std::vector<std::string>{"velor-bundle.json", "assets/game/paint/prefab/panel.prefab",
                                               "assets/game/paint/ui/icon.png", "assets/game/paint/ui/icon.png.meta"}));
    const auto index = json::parse(entries[0].data);
    // Compared as parsed JSON, so spacing and member order are free. The dependency comes from the
    // panel's material, which lives in the common bundle.
    EXPECT_EQ(index, json::parse(R"({"format": "velor-bundle", "version": 1, "name": "paint/prefab/ui_ab",
        "assets": [{"path": "assets/game/paint/prefab/panel.prefab", "type": "GameObject",
                    "source": "Assets/Game/Paint/Prefab/Panel.prefab"},
                   {"path": "assets/game/paint/ui/icon.png", "type": "Texture2D", "source": "Assets/Game/Paint/UI/icon.png"}],
        "scenes": [], "dependencies": ["paint/common_ab"]})"));
    const fs::path src = pack.sourceDir() / "Assets/Game/Paint/UI";
    EXPECT_EQ(FindEntry(entries, "assets/game/paint/ui/icon.png")->data, ReadBytes(src / "icon.png"));
    EXPECT_EQ(FindEntry(entries, "assets/game/paint/ui/icon.png.meta")->data, ReadBytes(src / "icon.png.meta"));

    // A fixed time on every entry, so the bytes do not depend on the clock.
    std::tm epoch{};
    // Years count from 1900, so this is 1 January 1980, the earliest date a ZIP entry can hold.
    // The month is already 0, and -1 below leaves daylight saving to mktime.
    epoch.tm_year = 80;
    epoch.tm_mday = 1;
    epoch.tm_isdst = -1;
    // mktime reads the fields as local time, as ZIP's own time stamps carry no zone.
    const std::time_t expected = std::mktime(&epoch);
    for (const auto& e : entries) EXPECT_EQ(e.mtime, expected) << e.name;

    // The index is entry 0, as checked above for the panel's bundle. Scenes have a list of their
    // own and do not count as assets.
    const auto sceneIndex = json::parse(ReadZip(r.Find(kScenes)->file)[0].data);
    EXPECT_EQ(sceneIndex["assets"], json::array());
    EXPECT_EQ(sceneIndex["scenes"], json::parse(R"([{"path": "assets/game/paint/scenes/main.scene",
                                                       "source": "Assets/Game/Paint/Scenes/Main.scene"}])"));
}

TEST(PackBuild, ManifestBundleListsHashesAndDirectDependencies) {
    PackFixture pack("Paint", 3);
    AddPaint(pack);
    const PackResult r = pack.Build();

    // The manifest is itself a bundle: an index and one entry that holds the records of the
    // others.
    const auto entries = ReadZip(r.manifestBundle);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "velor-bundle.json");
    EXPECT_EQ(entries[1].name, "assetbundlemanifest");
    const auto index = json::parse(entries[0].data);
    EXPECT_EQ(index["name"], "AssetBundle");
    EXPECT_EQ(index["assets"], json::parse(R"([{"path": "assetbundlemanifest", "type": "AssetBundleManifest",
                                                 "source": "AssetBundleManifest"}])"));

    const auto records = ManifestRecords(r.manifestBundle);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records.at(kUi)["dependencies"], json({kCommon}));
    EXPECT_EQ(records.at(kCommon)["dependencies"], json::array());
    // Direct only: the scene reaches common_ab only through ui_ab.
    EXPECT_EQ(records.at(kScenes)["dependencies"], json({kUi}));

    // The hash as docs/formats.md defines it, from the archive's own entries.
    for (const auto& b : r.bundles) {
        auto entries = ReadZip(b.file);
        // The hash takes the entries by name, so it does not depend on the index being first in
        // the archive.
        std::sort(entries.begin(), entries.end(), [](const ZipEntry& x, const ZipEntry& y) { return x.name < y.name; });
        std::string stream;
        for (const auto& e : entries) {
            // The index is left out, so a change in the dependency list alone does not change a
            // bundle's hash.
            if (e.name == "velor-bundle.json") continue;
            // Each entry adds its name, a zero byte, its length and its data. The separator and
            // the length keep the parts apart: name "a" with data "bc" and name "ab" with data "c"
            // give different streams.
            stream += e.name;
            stream.push_back('\0');
            std::uint64_t n = e.data.size();
            // Eight bytes, lowest first: a length of 258 (0x102) becomes 02 01 and six zeros.
            for (int i = 0; i < 8; ++i, n >>= 8) stream.push_back(static_cast<char>(n & 0xff));
            stream += e.data;
        }
        EXPECT_EQ(records.at(b.name)["hash"], Md5Hex(stream)) << b.name;
        // The value reported to the caller must be the one stored in the manifest.
        EXPECT_EQ(b.hash, Md5Hex(stream));
    }
}

TEST(PackBuild, RebuildGivesTheSameBytesAndOnlyChangedBundlesChange) {
    PackFixture pack("Paint", 3);
    AddPaint(pack);
    // Two different folders, so neither the output path nor the time of the build may find its way
    // into the bytes.
    pack.Build(pack.root() / "a");
    pack.Build(pack.root() / "b");
    const auto a = Tree(pack.root() / "a");
    EXPECT_EQ(a, Tree(pack.root() / "b"));

    // Rebuilding into the same folder replaces it with the same bytes.
    pack.Build(pack.root() / "a");
    EXPECT_EQ(a, Tree(pack.root() / "a"));

    // One changed picture: its bundle's CRC and hash move, the others keep theirs.
    const PackResult before = pack.Build(pack.root() / "c");
    pack.Png("Assets/Game/Paint/Common/skin.png", 4, 4, {0, 0, 255, 255});
    // Overwrites the files of the build before it. The comparison still works because `before`
    // holds its CRCs and hashes in memory.
    const PackResult after = pack.Build(pack.root() / "c");
    EXPECT_NE(after.Find(kCommon)->crc, before.Find(kCommon)->crc);
    EXPECT_NE(after.Find(kCommon)->hash, before.Find(kCommon)->hash);
    // The panel's bundle depends on the changed one and still keeps its values: CRC and hash cover
    // a bundle's own content, not that of its dependencies.
    for (const char* same : {kUi, kScenes}) {
        EXPECT_EQ(after.Find(same)->crc, before.Find(same)->crc) << same;
        EXPECT_EQ(after.Find(same)->hash, before.Find(same)->hash) << same;
    }
}

TEST(PackBuild, RebuildDropsBundlesNoLongerInTheMap) {
    // Two fixtures with one pack name stand for a map before and after an entry was removed. Both
    // build into the first one's folder.
    PackFixture full("paint", 1), reduced("paint", 1);
    for (PackFixture* p : {&full, &reduced}) p->File("Assets/a.txt", "a").File("Assets/b.txt", "b");
    full.Bundle("paint/a_ab", {"Assets/a.txt"}).Bundle("paint/b_ab", {"Assets/b.txt"});
    reduced.Bundle("paint/a_ab", {"Assets/a.txt"});
    const fs::path out = full.root() / "out";
    full.Build(out);
    // The first "paint" is the pack folder, the second is part of the bundle name.
    ASSERT_TRUE(fs::exists(out / "paint/paint/b_ab"));
    const PackResult r = reduced.Build(out);
    EXPECT_FALSE(fs::exists(out / "paint/paint/b_ab"));
    // The file whose bundle went away is still in the sources, so it now counts as unmatched.
    EXPECT_EQ(r.unmatched, (std::vector<std::string>{"Assets/b.txt"}));
}

TEST(PackBuild, ProgressPrintsOneLinePerBundle) {
    PackFixture pack("Paint", 3);
    AddPaint(pack);
    std::ostringstream progress;
    pack.set_progress(&progress).Build();
    std::vector<std::string> lines;
    std::istringstream in(progress.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // An exact count, so the output may hold no heading or summary line. The lines below follow
    // the order of the map.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(kUi), std::string::npos);
    EXPECT_NE(lines[1].find(kCommon), std::string::npos);
    EXPECT_NE(lines[2].find(kScenes), std::string::npos);
}

TEST(PackBuild, PackagesListPackedAssetsInLowerCase) {
    PackFixture pack("Paint", 3);
    AddPaint(pack);
    // Package entries are patterns like those of bundles and ignore letter case, as "SKIN.mat"
    // shows.
    pack.Package("ui", {"Assets/Game/Paint/UI/*.png", "Assets/Game/Paint/Prefab/Panel.prefab"})
        .Package("skin", {"assets/game/paint/common/SKIN.mat"});
    const PackResult r = pack.Build();
    ASSERT_FALSE(r.resourcesPackage.empty());
    // The "ui" list comes out sorted: the prefab is first although its pattern was given second.
    EXPECT_EQ(ReadJson(r.resourcesPackage), json::parse(R"({"Packages": {
        "skin": {"Name": "skin", "AssetList": ["assets/game/paint/common/skin.mat"]},
        "ui": {"Name": "ui", "AssetList": ["assets/game/paint/prefab/panel.prefab", "assets/game/paint/ui/icon.png"]}}})"));
}

// ---- which files land where ---------------------------------------------------------

TEST(PackBuild, IncludePatterns) {
    const std::vector<std::string> tree = {"Assets/a.png", "Assets/x/b.png", "Assets/x/y/c.png", "Assets/x/y/d.prefab",
                                           "Assets/xz/e.png"};
    struct Case {
        std::string pattern;
        std::set<std::string> packed;  // lower-case
    };
    const std::vector<Case> cases = {
        {"Assets/*.png", {"assets/a.png"}},
        {"Assets/**", {"assets/a.png", "assets/x/b.png", "assets/x/y/c.png", "assets/x/y/d.prefab", "assets/xz/e.png"}},
        {"Assets/**/*.png", {"assets/a.png", "assets/x/b.png", "assets/x/y/c.png", "assets/xz/e.png"}},
        {"Assets/x/**", {"assets/x/b.png", "assets/x/y/c.png", "assets/x/y/d.prefab"}},
        {"Assets/x*/*.png", {"assets/x/b.png", "assets/xz/e.png"}},
        {"Assets/*/*/*", {"assets/x/y/c.png", "assets/x/y/d.prefab"}},
        {"assets/X/Y/*.PNG", {"assets/x/y/c.png"}},
        {"Assets/x/y/d.prefab", {"assets/x/y/d.prefab"}},
        {"Assets/x/?.png", {"assets/x/b.png"}},
    };
    for (const Case& c : cases) {
        PackFixture pack("paint", 1);
        // Each file is written as a picture, d.prefab included: its content is not the point here,
        // its path is.
        for (const auto& f : tree) pack.Png(f, 1, 1);
        pack.Bundle("paint/all_ab", {c.pattern});
        const PackResult r = pack.Build();
        const auto& assets = r.Find("paint/all_ab")->assets;
        // Compared as sets, because the order of the assets is checked elsewhere.
        EXPECT_EQ(std::set<std::string>(assets.begin(), assets.end()), c.packed) << c.pattern;
        EXPECT_EQ(r.unmatched.size(), tree.size() - c.packed.size()) << c.pattern;
    }
}

// "**" takes any number of whole segments (none too), "*" and "?" stay
// inside one segment; a match needs backtracking where a segment repeats.
TEST(PackBuild, GlobMatchingBySegments) {
    struct Case {
        std::string pattern, path;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"**", "Assets/a.txt", true},
        {"**/a.txt", "a.txt", true},
        {"**/a.txt", "Assets/x/a.txt", true},
        {"Assets/**/b/**/c.txt", "Assets/b/c.txt", true},
        {"Assets/**/b/**/c.txt", "Assets/x/b/y/z/c.txt", true},
        {"Assets/**/b/**/c.txt", "Assets/x/y/c.txt", false},
        {"Assets/**/b/c.txt", "Assets/b/b/c.txt", true},
        {"Assets/**/b/*.txt", "Assets/b/b/b/c.txt", true},
        {"Assets/**/b.txt", "Assets/b.txt/b.txt/b.txt", true},
        {"Assets/**/**/c.txt", "Assets/c.txt", true},
        {"Assets/*/**", "Assets/a.txt", true},
        {"Assets/*", "Assets/a/b.txt", false},
        {"Assets/x/**/*.txt", "Assets/x.txt", false},
        {"Assets/**/x*", "Assets/a/xyz.txt", true},
        {"Assets/a**b/c.txt", "Assets/aXYb/c.txt", true},
        {"Assets/a**b/c.txt", "Assets/a/b/c.txt", false},
        {"Assets/**/c.txt", "Assets/c.txt/d.txt", false},
        {"assets/**/B/c.TXT", "Assets/b/c.txt", true},
    };
    for (const Case& c : cases) {
        PackFixture pack("paint", 1);
        pack.File(c.path, "x").Bundle("paint/all_ab", {c.pattern});
        const PackResult r = pack.Build();
        // With one file and one bundle the file is either packed or unmatched, so the two counts
        // together show the verdict.
        EXPECT_EQ(r.Find("paint/all_ab")->assets.size(), c.matches ? 1u : 0u) << c.pattern << " against " << c.path;
        EXPECT_EQ(r.unmatched.size(), c.matches ? 0u : 1u) << c.pattern << " against " << c.path;
    }
}

// Many "**" against a deep path that almost matches: trying every way to
// split the path among them took seconds here, and grows exponentially with
// the number of "**".
TEST(PackBuild, ManyDoubleStarsAgainstADeepPath) {
    // Gives 39 segments, the first "a" and 38 more.
    std::string deep = "a";
    for (int i = 1; i < 39; ++i) deep += "/a";
    PackFixture pack("paint", 1);
    // The pattern has seven "**". a.txt fits all of it except the last segment, so a matcher
    // without memory would try every split before giving up; b.txt shows that the match itself
    // still works.
    pack.File(deep + "/a.txt", "x").File(deep + "/b.txt", "y").Bundle("paint/all_ab", {"**/a/**/a/**/a/**/a/**/a/**/a/**/b.txt"});
    const PackResult r = pack.Build();
    // No check measures time; a matcher that grows exponentially shows up as a test that does not
    // finish soon.
    EXPECT_EQ(r.Find("paint/all_ab")->assets, (std::vector<std::string>{deep + "/b.txt"}));
    EXPECT_EQ(r.unmatched, (std::vector<std::string>{deep + "/a.txt"}));
}

TEST(PackBuild, BundleNamesAreLowerCasedAndWarningsNameTheirCause) {
    PackFixture pack("Paint", 1);
    // Holds three causes for a warning: a reference to a file outside the pack, a prefab that is
    // not JSON, and a pattern that matches nothing.
    pack.Json("Assets/P/a.prefab", {{"objects", {{{"name", "A"},
                                                  {"components", {{{"type", "X"},
                                                                   {"fields", {{"t", PackFixture::AssetRef("Assets/Elsewhere/t.png")}}}}}}}}}})
        .File("Assets/P/broken.prefab", "{ not json")
        .Bundle("Paint/P_AB", {"Assets/P/*.prefab", "Assets/Missing/**"});
    const PackResult r = pack.Build();
    ASSERT_NE(r.Find("paint/p_ab"), nullptr);
    EXPECT_TRUE(fs::exists(r.packDir / "paint/p_ab"));
    // A broken document is still packed: loaders report it where it is used.
    EXPECT_EQ(r.Find("paint/p_ab")->assets,
              (std::vector<std::string>{"assets/p/a.prefab", "assets/p/broken.prefab"}));
    // An exact count, so none of the three may be reported twice.
    ASSERT_EQ(r.warnings.size(), 3u);
    auto warned = [&](const std::string& what) {
        return std::any_of(r.warnings.begin(), r.warnings.end(), [&](const std::string& w) { return w.find(what) != std::string::npos; });
    };
    // The missing reference is named by its lower-case path, the other two as the author wrote
    // them.
    EXPECT_TRUE(warned("assets/elsewhere/t.png"));
    EXPECT_TRUE(warned("Assets/P/broken.prefab"));
    EXPECT_TRUE(warned("Assets/Missing/**"));
}

// ---- dependencies -------------------------------------------------------------------

TEST(PackDependencies, DetectedFromReferencesInDocuments) {
    // Each case varies one source file in a bundle next to the same library bundle, and expects
    // the bundles it depends on.
    struct Case {
        std::string name;
        std::string file;  // in Assets/Src/, bundle paint/src_ab
        std::string text;
        std::vector<std::string> expected;
    };
    const std::string target = "Assets/Lib/t.png";  // in paint/lib_ab
    const json ref = PackFixture::AssetRef(target, "Sprite");
    // A reference counts at any depth, in either form and in any letter case, but only in document
    // types. Text and JSON assets are packed without a search, even if they contain a valid
    // reference. A bundle does not list itself.
    const std::vector<Case> cases = {
        {"asset reference in a template field", "a.prefab", PackFixture::Prefab("A", {{{"type", "X"}, {"fields", {{"icon", ref}}}}}),
         {"paint/lib_ab"}},
        {"path string in a template field", "a.prefab", PackFixture::Prefab("A", {{{"type", "X"}, {"fields", {{"icon", target}}}}}),
         {"paint/lib_ab"}},
        {"reference deep in a child", "a.prefab",
         json{{"objects", {{{"name", "A"}, {"children", {{{"name", "B"}, {"components", {{{"type", "X"}, {"fields", {{"list", {ref}}}}}}}}}}}}}}.dump(),
         {"paint/lib_ab"}},
        {"reference in other letter case", "a.prefab", PackFixture::Prefab("A", {{{"type", "X"}, {"fields", {{"i", PackFixture::AssetRef("ASSETS/LIB/T.PNG")}}}}}),
         {"paint/lib_ab"}},
        {"scene", "s.scene", json{{"objects", {{{"name", "R"}, {"components", {{{"type", "X"}, {"fields", {{"i", ref}}}}}}}}}}.dump(),
         {"paint/lib_ab"}},
        {"material", "m.mat", json{{"textures", {{"_MainTex", ref}}}}.dump(), {"paint/lib_ab"}},
        {"data asset", "d.asset", json{{"type", "SettingAsset"}, {"fields", {{"Icon", ref}}}}.dump(), {"paint/lib_ab"}},
        {"reference into its own bundle", "a.prefab",
         PackFixture::Prefab("A", {{{"type", "X"}, {"fields", {{"i", PackFixture::AssetRef("Assets/Src/own.png")}}}}}), {}},
        {"text assets are not scanned", "notes.txt", "see Assets/Lib/t.png", {}},
        {"json text assets are not scanned", "cfg.json", json{{"i", ref}}.dump(), {}},
    };
    for (const Case& c : cases) {
        PackFixture pack("paint", 1);
        pack.Png(target, 1, 1)
            .Png("Assets/Src/own.png", 1, 1)
            .File("Assets/Src/" + c.file, c.text)
            .Bundle("paint/src_ab", {"Assets/Src/**"})
            .Bundle("paint/lib_ab", {"Assets/Lib/**"});
        const PackResult r = pack.Build();
        // The list is kept in three places, the result, the manifest and the bundle's own index,
        // and all three must agree.
        EXPECT_EQ(r.Find("paint/src_ab")->dependencies, c.expected) << c.name;
        EXPECT_EQ(ManifestRecords(r.manifestBundle).at("paint/src_ab")["dependencies"], json(c.expected)) << c.name;
        EXPECT_EQ(json::parse(ReadZip(r.Find("paint/src_ab")->file)[0].data)["dependencies"], json(c.expected)) << c.name;
        // The library holds a single picture, so a dependency here would mean that the direction
        // was mixed up.
        EXPECT_TRUE(r.Find("paint/lib_ab")->dependencies.empty()) << c.name;
    }
}

TEST(PackDependencies, MutualReferencesAreKeptAndListedOnce) {
    PackFixture pack("paint", 1);
    // Bundle a points to b three times, twice from one prefab and once from another, and still
    // lists it once. b points back, and the build must accept the circle.
    pack.File("Assets/A/a.prefab", PackFixture::Prefab("A", {{{"type", "X"}, {"fields", {{"b", PackFixture::AssetRef("Assets/B/b.prefab")}, {"b2", "Assets/B/b.prefab"}}}}}))
        .File("Assets/A/a2.prefab", PackFixture::Prefab("A2", {{{"type", "X"}, {"fields", {{"b", PackFixture::AssetRef("Assets/B/b.prefab")}}}}}))
        .File("Assets/B/b.prefab", PackFixture::Prefab("B", {{{"type", "X"}, {"fields", {{"a", PackFixture::AssetRef("Assets/A/a.prefab")}}}}}))
        .Bundle("paint/a_ab", {"Assets/A/*"})
        .Bundle("paint/b_ab", {"Assets/B/*"});
    const PackResult r = pack.Build();
    EXPECT_EQ(r.Find("paint/a_ab")->dependencies, (std::vector<std::string>{"paint/b_ab"}));
    EXPECT_EQ(r.Find("paint/b_ab")->dependencies, (std::vector<std::string>{"paint/a_ab"}));
}

TEST(PackDependencies, DocumentsNestedTooDeepFailTheBuildByName) {
    struct Case {
        std::string file;
        std::string text;
    };
    // Deep enough to exhaust the call stack of a plain recursive walk, so the build has to stop at
    // a limit and say so.
    const std::size_t depth = 200000;
    // The scene text is not even valid JSON, since an object needs a key before its next brace,
    // yet the nesting is what must be reported.
    const std::vector<Case> cases = {
        {"deep.prefab", R"({"objects": [)" + std::string(depth, '[') + std::string(depth, ']') + "]}"},
        {"deep.scene", std::string(depth, '{') + std::string(depth, '}')},
        {"deep.mat", R"({"textures": )" + std::string(depth, '[') + std::string(depth, ']') + "}"},
    };
    for (const Case& c : cases) {
        PackFixture pack("paint", 1);
        pack.File("Assets/Src/" + c.file, c.text).Bundle("paint/src_ab", {"Assets/Src/**"});
        try {
            pack.Build();
            ADD_FAILURE() << c.file << ": built";
        } catch (const PackError& e) {
            // The message names the file as it is written in the sources, so its author can find
            // it.
            EXPECT_NE(std::string(e.what()).find("Assets/Src/" + c.file + ": nests deeper than"), std::string::npos)
                << e.what();
        }
        // Documents are read before the pack folder is made, so a refused build leaves none.
        EXPECT_FALSE(fs::exists(pack.defaultOut() / "paint")) << c.file << ": wrote output";
    }
    // A document well inside the limit still packs.
    PackFixture pack("paint", 1);
    // 200 levels must pass. The text is an array and no real prefab, which does not stop the
    // build.
    pack.File("Assets/Src/ok.prefab", std::string(200, '[') + std::string(200, ']')).Bundle("paint/src_ab", {"Assets/Src/**"});
    EXPECT_NO_THROW(pack.Build());
}

// ---- the server layout -----------------------------------------------------------------

TEST(PackServer, LayoutCompressedCopiesAndDigests) {
    // Builds one source in both layouts, to compare them file by file.
    PackFixture pack("Paint", 3);
    AddPaint(pack);
    const PackResult shipped = pack.Build();
    const PackResult r = pack.BuildServer(pack.root() / "server");
    // The path holds the pack name in lower case and the version, which lets several versions
    // share one server folder.
    const fs::path dir = pack.root() / "server/game/paint/3/AssetBundle";
    EXPECT_EQ(r.packDir, dir);
    const auto tree = Tree(dir);
    std::set<std::string> names;
    for (const auto& [n, bytes] : tree) names.insert(n);
    // Compared with the shipped pack there are two more files: digests.json and the .7z copy of
    // the one bundle marked for compression. The plain bundle stays beside its copy.
    EXPECT_EQ(names, (std::set<std::string>{"AssetBundle", "ResourcesManifest.cfg", "digests.json", "paint/common_ab",
                                            "paint/common_ab.7z", "paint/prefab/ui_ab", "paint/scenes_ab"}));

    // The same cfg and bundles as the shipped build: an installed pack and
    // the server's copy of one version compare equal.
    const auto shippedTree = Tree(shipped.packDir);
    // at() throws if the server tree lacks a file, which fails the test too.
    for (const auto& [n, bytes] : shippedTree) EXPECT_EQ(tree.at(n), bytes) << n;

    // The ".7z" copy decodes to the bundle; CompressSize is its length.
    const velor::pack::PackedBundle* common = r.Find(kCommon);
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(common->compressedFile, dir / "paint/common_ab.7z");
    EXPECT_TRUE(VESKO::CryptUtils::IsLZMACompressFile(common->compressedFile.string()));
    const fs::path decoded = pack.root() / "decoded";
    // Decoded with the CryptUtils code from resources/, not with the pack tool's own, so the copy
    // must suit an independent reader.
    VESKO::CryptUtils::DecompressFileLZMA(common->compressedFile.string(), decoded.string());
    EXPECT_EQ(ReadBytes(decoded), tree.at("paint/common_ab"));
    const auto cfg = ReadJson(dir / "ResourcesManifest.cfg");
    // Checked against the file on disk here and against the build result below, so cfg, result and
    // file agree.
    EXPECT_EQ(cfg["AssetBundles"][kCommon]["CompressSize"].get<std::uint64_t>(), fs::file_size(common->compressedFile));
    EXPECT_EQ(common->compressSize, fs::file_size(common->compressedFile));

    // Digests as the downloader computes them.
    const auto digests = ReadJson(dir / "digests.json");
    // Two entries only: the bundles need none, as the cfg already holds a CRC for each.
    EXPECT_EQ(digests.size(), 2u);
    EXPECT_EQ(digests["ResourcesManifest.cfg"], VESKO::CryptUtils::Md5FromFile((dir / "ResourcesManifest.cfg").string()));
    EXPECT_EQ(digests["AssetBundle"], VESKO::CryptUtils::Md5FromFile((dir / "AssetBundle").string()));
    EXPECT_EQ(r.digests.at("AssetBundle"), digests["AssetBundle"]);
}

TEST(PackServer, VersionsLiveSideBySide) {
    PackFixture pack("Paint", 3);
    AddPaint(pack);
    const fs::path server = pack.root() / "server";
    pack.BuildServer(server);
    // The same fixture goes on as version 4. Its new panel has no components, so it loses the
    // references to the icon and the material.
    pack.set_version(4).File("Assets/Game/Paint/Prefab/Panel.prefab", PackFixture::Prefab("Panel"));
    pack.BuildServer(server);
    const auto v3 = ReadJson(server / "game/paint/3/AssetBundle/ResourcesManifest.cfg");
    const auto v4 = ReadJson(server / "game/paint/4/AssetBundle/ResourcesManifest.cfg");
    EXPECT_EQ(v3["Version"], 3);
    EXPECT_EQ(v4["Version"], 4);
    EXPECT_NE(v3["AssetBundles"][kUi]["Crc"], v4["AssetBundles"][kUi]["Crc"]);
    // Equal in both versions: the version number is not part of a bundle's bytes, so an unchanged
    // bundle keeps its CRC.
    EXPECT_EQ(v3["AssetBundles"][kCommon]["Crc"], v4["AssetBundles"][kCommon]["Crc"]);
    // The panel no longer uses the material; the manifest follows.
    EXPECT_EQ(ManifestRecords(server / "game/paint/3/AssetBundle/AssetBundle").at(kUi)["dependencies"], json({kCommon}));
    EXPECT_EQ(ManifestRecords(server / "game/paint/4/AssetBundle/AssetBundle").at(kUi)["dependencies"], json::array());
}

// ---- the output folder ---------------------------------------------------------------

void WriteText(const fs::path& file, const std::string& text) {
    // Creates the folders on the way, so tests can write to nested paths that do not exist yet.
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// An output folder inside the sources would be packed by the next build, and
// its pack folder may be one of the user's: the build refuses it before
// touching anything.
TEST(PackOutput, OutputInsideTheSourcesIsRefused) {
    // Lends its temporary folder and nothing else. The sources are written by hand, as the test
    // needs control over both paths in PackOptions.
    PackFixture scratch;
    const fs::path src = scratch.root() / "src";
    WriteText(src / "pack.json", R"({"name": "paint", "version": 1, "bundles": [{"name": "paint/a", "include": "Assets/**"}]})");
    WriteText(src / "Assets/a.txt", "a");
    WriteText(src / "paint/notes.txt", "the user's notes, in a folder named like the pack");
    const auto before = Tree(src);
    // The source folder itself, a folder named like the pack, one with assets, one that does not
    // exist yet, and one that reaches src/out by way of "..". For the last, the path has to be
    // resolved before it is compared.
    for (const fs::path& out : {src, src / "paint", src / "Assets", src / "new" / "out", src / "Assets" / ".." / "out"}) {
        velor::pack::PackOptions o;
        o.sourceDir = src;
        o.outDir = out;
        // Both layouts must refuse, though they would write to different folders below the output.
        for (const bool server : {false, true}) {
            o.server = server;
            try {
                velor::pack::BuildPack(o);
                ADD_FAILURE() << out << ": built";
            } catch (const PackError& e) {
                EXPECT_NE(std::string(e.what()).find("inside the source folder"), std::string::npos) << e.what();
            }
        }
        EXPECT_EQ(Tree(src), before) << out;
    }
    // Tree sees files only, so a folder created and left empty needs this check of its own.
    EXPECT_FALSE(fs::exists(src / "new"));
}

// A rebuild clears the pack folder only when everything in it is what the
// pack tool wrote there itself; anything else stops the build and stays.
TEST(PackOutput, FoldersHoldingOtherFilesAreLeftAlone) {
    // `setup` prepares the output folder, and `mentions` is what the refusal has to name.
    struct Case {
        std::string name;
        std::function<void(const PackFixture&, const fs::path& out)> setup;
        std::string mentions;
    };
    const std::vector<Case> cases = {
        {"user folder named like the pack", [](const PackFixture&, const fs::path& out) { WriteText(out / "paint/notes.txt", "mine"); },
         "notes.txt"},
        {"user file added to a built pack",
         [](const PackFixture& p, const fs::path& out) {
             // Builds first, so the folder is known as the tool's own and the added file is the
             // one thing wrong with it.
             p.Build(out);
             WriteText(out / "paint/paint/extra.txt", "mine");
         },
         "paint/extra.txt"},
        {"pack folder of another output folder copied in",
         [](const PackFixture& p, const fs::path& out) {
             // The record of what was written is kept beside the pack folder, not in it. Copying
             // the pack folder alone leaves `out` without a record, so its files count as someone
             // else's.
             p.Build(out.parent_path() / "elsewhere");
             fs::create_directories(out);
             fs::copy(out.parent_path() / "elsewhere/paint", out / "paint", fs::copy_options::recursive);
         },
         "AssetBundle"},
        {"a file where the pack folder goes", [](const PackFixture&, const fs::path& out) { WriteText(out / "paint", "mine"); },
         "no folder"},
        {"damaged record",
         [](const PackFixture& p, const fs::path& out) {
             p.Build(out);
             // Replaces the record with one whose entry leads out of the pack folder. Following it
             // would delete a file elsewhere, so the record must be refused as a whole.
             WriteText(out / ".velor-pack.json", R"({"paint": ["../../outside.txt"]})");
         },
         ".velor-pack.json"},
    };
    for (const Case& c : cases) {
        PackFixture pack("paint", 1);
        pack.File("Assets/a.txt", "a").Bundle("paint/a_ab", {"Assets/**"});
        const fs::path out = pack.root() / "out";
        c.setup(pack, out);
        // Taken after the setup: the refused build may neither delete nor add a file, the record
        // included.
        const auto before = Tree(out);
        try {
            pack.Build(out);
            ADD_FAILURE() << c.name << ": built";
        } catch (const PackError& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << c.name << ": " << e.what();
        }
        EXPECT_EQ(Tree(out), before) << c.name;
    }
}

// What the tool wrote it may replace: a rebuild, an empty folder made for the
// pack, and packs beside each other in one output folder, each rebuilt alone.
TEST(PackOutput, RebuildsWhatItWrote) {
    PackFixture paint("paint", 1), games("games", 1);
    paint.File("Assets/a.txt", "a").Bundle("paint/a_ab", {"Assets/**"});
    games.File("Assets/g.txt", "g").Bundle("games/g_ab", {"Assets/**"});
    const fs::path out = paint.root() / "out";
    // An empty folder with the pack's name holds nothing to lose, so the first build accepts it.
    fs::create_directories(out / "paint");
    // Lies beside the pack folders and not in one, so it neither blocks a build nor is removed by
    // it.
    WriteText(out / "notes.txt", "the user's, beside the packs");
    paint.Build(out);
    games.Build(out);
    // One pack in both layouts under one output folder: games/ holds the shipped files,
    // game/games/1/ the server's.
    games.BuildServer(out);
    // The state with all three builds in place; the rebuild of paint below may change nothing that
    // belongs to games.
    const auto built = Tree(out);
    paint.File("Assets/a.txt", "changed");
    const PackResult r = paint.Build(out);
    EXPECT_EQ(ReadBytes(out / "notes.txt"), "the user's, beside the packs");
    for (const auto& [file, bytes] : built) {
        const bool games = file.rfind("games/", 0) == 0 || file.rfind("game/", 0) == 0;
        // Reads as "if the file belongs to games, its bytes are the same"; other files pass
        // unchecked.
        EXPECT_TRUE(!games || ReadBytes(out / file) == bytes) << file;
    }
    EXPECT_NE(ReadBytes(r.Find("paint/a_ab")->file), built.at("paint/paint/a_ab"));
    // Each of these succeeds only if the record still knows its files. Had the rebuild of paint
    // replaced the record instead of updating its own part, games would now be refused.
    games.Build(out);
    games.BuildServer(out);
    paint.Build(out);
}

// ---- faults ---------------------------------------------------------------------------

TEST(PackFaults, EachFaultBreaksOnlyWhatItNames) {
    // The same pack without a fault is the baseline for each case.
    PackFixture clean("Paint", 3);
    AddPaint(clean);
    const PackResult base = clean.Build();
    const auto baseCfg = ReadJson(base.resourcesManifest);
    const auto baseRecords = ManifestRecords(base.manifestBundle);

    // Each case names a fault, the bundle it hits, and a function that checks the damage and then
    // repairs it in the parsed data.
    struct Case {
        FaultKind kind;
        std::string bundle;
        // Checks the faulted cfg and manifest; returns them with the fault undone.
        std::function<void(json& cfg, std::map<std::string, json>& records)> checkAndUndo;
    };
    const std::vector<Case> cases = {
        {FaultKind::WrongCrc, kCommon,
         [&](auto& cfg, auto&) {
             auto& crc = cfg["AssetBundles"][kCommon]["Crc"];
             // The fault adds one to the true value, in 32-bit unsigned arithmetic like the
             // expectation here.
             EXPECT_EQ(crc.template get<std::uint32_t>(), baseCfg["AssetBundles"][kCommon]["Crc"].template get<std::uint32_t>() + 1u);
             crc = baseCfg["AssetBundles"][kCommon]["Crc"];
         }},
        {FaultKind::WrongSize, kUi,
         [&](auto& cfg, auto&) {
             auto& size = cfg["AssetBundles"][kUi]["Size"];
             EXPECT_EQ(size.template get<std::int64_t>(), baseCfg["AssetBundles"][kUi]["Size"].template get<std::int64_t>() + 1);
             size = baseCfg["AssetBundles"][kUi]["Size"];
         }},
        {FaultKind::MissingDependency, kUi,
         [&](auto&, auto& records) {
             // The manifest lists none for this bundle, though its real dependency is the common
             // bundle, which is put back for the comparison.
             EXPECT_EQ(records.at(kUi)["dependencies"], json::array());
             records[kUi]["dependencies"] = json({kCommon});
         }},
        {FaultKind::UnlistedBundle, kScenes,
         [&](auto& cfg, auto&) {
             // Without its bundle the scene must go from the "Scenes" table too. The manifest is
             // not repaired here, so it has to list the bundle still.
             EXPECT_FALSE(cfg["AssetBundles"].contains(kScenes));
             EXPECT_FALSE(cfg["Scenes"].contains("Main"));
             cfg["AssetBundles"][kScenes] = baseCfg["AssetBundles"][kScenes];
             cfg["Scenes"] = baseCfg["Scenes"];
         }},
    };
    for (const Case& c : cases) {
        const std::string kind(velor::pack::FaultKindName(c.kind));
        PackFixture pack("Paint", 3);
        AddPaint(pack);
        pack.Fault(c.kind, c.bundle);
        const PackResult r = pack.Build();
        auto cfg = ReadJson(r.resourcesManifest);
        auto records = ManifestRecords(r.manifestBundle);
        c.checkAndUndo(cfg, records);
        // With the one fault undone, cfg and manifest must equal the baseline; any other
        // difference means the fault reached too far.
        EXPECT_EQ(cfg, baseCfg) << kind;
        EXPECT_EQ(records, baseRecords) << kind;
        // The bundle files themselves are the good ones.
        for (const auto& b : base.bundles) EXPECT_EQ(ReadBytes(r.Find(b.name)->file), ReadBytes(b.file)) << kind << " " << b.name;
        // Bundle indexes keep their dependencies; only the manifest lies.
        EXPECT_EQ(json::parse(ReadZip(r.Find(kUi)->file)[0].data)["dependencies"], json({kCommon})) << kind;
    }
}

TEST(PackFaults, FaultsMustNameABundleTheyCanBreak) {
    PackFixture pack("Paint", 3);
    AddPaint(pack);
    // Names a bundle the map does not have. Ignoring the fault would build a good pack where a
    // broken one was asked for.
    pack.Fault(FaultKind::WrongCrc, "paint/nothing_ab");
    EXPECT_THROW(pack.Build(), PackError);
    // Cleared first, as the earlier fault would make this build throw by itself. The common bundle
    // has no dependency that could go missing.
    pack.ClearFaults().Fault(FaultKind::MissingDependency, kCommon);  // has none
    EXPECT_THROW(pack.Build(), PackError);
    pack.ClearFaults().Fault(FaultKind::WrongSize, "PAINT/Common_AB");  // names are lower-cased
    EXPECT_NO_THROW(pack.Build());
}

TEST(PackFaults, ParseFaultTakesKindEqualsBundle) {
    // The kind ends at the equals sign; the slashes in the bundle name are kept.
    const auto f = velor::pack::ParseFault("missing-dependency=paint/prefab/ui_ab");
    EXPECT_EQ(f.kind, FaultKind::MissingDependency);
    EXPECT_EQ(f.bundle, "paint/prefab/ui_ab");
    // Each kind must survive the way to its name and back, so the command line accepts the names
    // that messages print.
    for (FaultKind k : {FaultKind::WrongCrc, FaultKind::WrongSize, FaultKind::MissingDependency, FaultKind::UnlistedBundle})
        EXPECT_EQ(velor::pack::ParseFaultKind(velor::pack::FaultKindName(k)), k);
    // In turn: no equals sign, no bundle, an unknown kind, no kind, and empty text.
    for (const char* bad : {"wrong-crc", "wrong-crc=", "crc=paint/a", "=paint/a", ""})
        EXPECT_THROW(velor::pack::ParseFault(bad), PackError) << bad;
}

// ---- rejected input ----------------------------------------------------------------------

TEST(PackErrors, RejectedBundleNamesAndMatches) {
    struct Case {
        std::string name;
        std::function<void(PackFixture&)> setup;
        std::vector<std::string> mentions;  // all must appear in the message
    };
    // Gives a setup that adds one bundle of that name over all the assets. The name is captured by
    // copy because the setup runs after this call has returned.
    auto bundle = [](std::string name) { return [name](PackFixture& p) { p.Bundle(name, {"Assets/**"}); }; };
    // Names are compared after lower-casing, so "Paint/A_AB" repeats "paint/a_ab". "paint/a" and
    // "paint/a/b" clash because one path cannot be both a file and a folder. Sources that differ
    // only in letter case clash because assets are listed in lower case.
    const std::vector<Case> cases = {
        {"other pack's prefix", bundle("other/a_ab"), {"other/a_ab", "paint"}},
        // A bundle must sit in a folder below the pack root, never beside
        // "AssetBundle" and "ResourcesManifest.cfg".
        {"no folder part", bundle("paint_ab"), {"paint_ab", "paint/"}},
        {"pack name as a prefix only", bundle("painter/a_ab"), {"painter/a_ab", "paint/"}},
        {"parent segment", bundle("paint/../a_ab"), {"paint/../a_ab"}},
        {"absolute", bundle("/paint/a_ab"), {"absolute"}},
        {"backslash", bundle("paint\\a_ab"), {"backslash"}},
        {"empty segment", bundle("paint//a_ab"), {"empty segment"}},
        {"trailing slash", bundle("paint/a_ab/"), {"empty segment"}},
        {"dot segment", bundle("paint/./a_ab"), {"paint/./a_ab"}},
        {"compressed suffix", bundle("paint/a.7z"), {".7z"}},
        {"listed twice", [](PackFixture& p) { p.Bundle("paint/a_ab", {"Assets/x/*"}).Bundle("Paint/A_AB", {"Assets/y/*"}); }, {"paint/a_ab", "twice"}},
        {"file and folder", [](PackFixture& p) { p.Bundle("paint/a", {"Assets/x/*"}).Bundle("paint/a/b", {"Assets/y/*"}); }, {"paint/a", "paint/a/b"}},
        {"file in two bundles",
         [](PackFixture& p) { p.Bundle("paint/all_ab", {"Assets/**"}).Bundle("paint/x_ab", {"Assets/x/*.txt"}); },
         {"Assets/x/one.txt", "paint/all_ab", "paint/x_ab"}},
        {"bad pattern", [](PackFixture& p) { p.Bundle("paint/a_ab", {"Assets/../x/*"}); }, {"Assets/../x/*"}},
        {"package of an unpacked file",
         [](PackFixture& p) { p.Bundle("paint/a_ab", {"Assets/x/*"}).Package("p", {"Assets/y/two.txt"}); }, {"Assets/y/two.txt"}},
        {"package of a scene",
         [](PackFixture& p) { p.Bundle("paint/a_ab", {"Assets/**"}).Package("p", {"Assets/s/Level.scene"}); }, {"Assets/s/Level.scene"}},
        {"same level name twice",
         [](PackFixture& p) { p.File("Assets/t/Level.scene", "{}").Bundle("paint/a_ab", {"Assets/**"}); }, {"Level", "Assets/t/Level.scene"}},
        {"files differing only in case",
         [](PackFixture& p) { p.File("Assets/X/one.txt", "1").Bundle("paint/a_ab", {"Assets/**"}); }, {"Assets/X/one.txt", "Assets/x/one.txt"}},
    };
    for (const Case& c : cases) {
        PackFixture pack("Paint", 1);
        // The files each case starts from; the setups add bundles and, for the clashes, another
        // file.
        pack.File("Assets/x/one.txt", "1").File("Assets/y/two.txt", "2").File("Assets/s/Level.scene", "{}");
        c.setup(pack);
        try {
            pack.Build();
            ADD_FAILURE() << c.name << ": built";
        } catch (const PackError& e) {
            // Every part must be in the message, so that a conflict names both sides.
            for (const auto& m : c.mentions) EXPECT_NE(std::string(e.what()).find(m), std::string::npos) << c.name << ": " << e.what();
        }
        // The rejection has to come before anything is written.
        EXPECT_FALSE(fs::exists(pack.defaultOut() / "paint")) << c.name << ": wrote output";
    }
}

TEST(PackErrors, RejectedMaps) {
    // Each map breaks one rule. 4294967296 is 2^32, one more than an unsigned 32-bit version can
    // hold. Unknown members are errors, so a slip such as "bundels" or "loadorder" does not pass
    // silently.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"not json", "{"},
        {"no name", R"({"version": 1, "bundles": []})"},
        {"pack name with a slash", R"({"name": "a/b", "version": 1, "bundles": []})"},
        {"no version", R"({"name": "paint", "bundles": []})"},
        {"negative version", R"({"name": "paint", "version": -1, "bundles": []})"},
        {"version too large", R"({"name": "paint", "version": 4294967296, "bundles": []})"},
        {"no bundles", R"({"name": "paint", "version": 1})"},
        {"unknown member", R"({"name": "paint", "version": 1, "bundles": [], "bundels": []})"},
        {"unknown bundle member", R"({"name": "paint", "version": 1, "bundles": [{"name": "paint/a", "include": ["Assets/**"], "loadorder": 1}]})"},
        {"no include", R"({"name": "paint", "version": 1, "bundles": [{"name": "paint/a"}]})"},
        {"load order not a number", R"({"name": "paint", "version": 1, "bundles": [{"name": "paint/a", "include": "Assets/**", "loadOrder": "1"}]})"},
        {"flag not a bool", R"({"name": "paint", "version": 1, "bundles": [{"name": "paint/a", "include": "Assets/**", "compress": 1}]})"},
        {"packages not an object", R"({"name": "paint", "version": 1, "bundles": [], "packages": []})"},
    };
    PackFixture scratch;
    const fs::path src = scratch.root() / "src";
    fs::create_directories(src / "Assets");
    { std::ofstream(src / "Assets/a.txt") << "a"; }
    // The sources stay the same and the map alone is rewritten for each case, so the map must be
    // the cause of the failure.
    for (const auto& [name, text] : cases) {
        { std::ofstream(src / "pack.json", std::ios::trunc) << text; }
        velor::pack::PackOptions o;
        o.sourceDir = src;
        o.outDir = scratch.root() / "out";
        EXPECT_THROW(velor::pack::BuildPack(o), PackError) << name;
    }
    // The default map is SOURCE/pack.json, and it is not packed itself.
    { std::ofstream(src / "pack.json", std::ios::trunc) << R"({"name": "paint", "version": 1, "bundles": [{"name": "paint/a", "include": "**"}]})"; }
    velor::pack::PackOptions o;
    o.sourceDir = src;
    o.outDir = scratch.root() / "out";
    // "**" would match pack.json as well, so its absence here shows that the map is excluded. It
    // also shows that the folder is fine once the map is valid.
    EXPECT_EQ(velor::pack::BuildPack(o).Find("paint/a")->assets, (std::vector<std::string>{"assets/a.txt"}));
}

namespace {

// JSON an author wrote names the file, line and column: a broken map stops
// the build; a document or import settings that do not parse are packed as
// they are, with a warning.
TEST(PackErrors, JsonErrorsNameTheFileLineAndColumn) {
    // First the broken map, for which the build has to stop, then two broken files inside a pack
    // that still gets built.
    PackFixture scratch;
    const fs::path src = scratch.root() / "src";
    fs::create_directories(src / "Assets");
    { std::ofstream(src / "pack.json") << "{\n  \"name\": \"paint\",\n  \"version\": 1,\n  \"bundles\": [],\n}"; }
    velor::pack::PackOptions o;
    o.sourceDir = src;
    o.outDir = scratch.root() / "out";
    try {
        velor::pack::BuildPack(o);
        ADD_FAILURE() << "a broken map builds";
    } catch (const PackError& e) {
        EXPECT_EQ(std::string(e.what()).rfind((src / "pack.json").string() + ":5:1: ", 0), 0u) << e.what();
    }

    PackFixture pack("paint", 1);
    pack.Png("Assets/P/icon.png", 1, 1)
        .File("Assets/P/icon.png.meta", R"({"pixelsPerUnit": 1,})")
        .File("Assets/P/broken.prefab", "{\n  \"objects\": [\n    {\"name\": \"A\"}\n  ]\n")
        .Bundle("paint/p_ab", {"Assets/P/**"});
    const PackResult r = pack.Build();
    ASSERT_NE(r.Find("paint/p_ab"), nullptr);
    // The broken prefab is listed like a good one. The .meta file is a sidecar and does not
    // appear.
    EXPECT_EQ(r.Find("paint/p_ab")->assets, (std::vector<std::string>{"assets/p/broken.prefab", "assets/p/icon.png"}));
    for (const char* expected : {"Assets/P/icon.png.meta:1:21: ", "Assets/P/broken.prefab:5:1: "})
        EXPECT_EQ(std::count_if(r.warnings.begin(), r.warnings.end(),
                                [&](const std::string& w) { return w.rfind(expected, 0) == 0; }),
                  1)
            << expected;
    // Together with the counts above: one warning per broken file and no others.
    EXPECT_EQ(r.warnings.size(), 2u);
}

}  // namespace
