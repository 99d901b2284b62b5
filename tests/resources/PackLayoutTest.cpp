// Pack paths, the pack index, the configuration file reader and writer, and
// the file helpers, on real files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/CoroutineExecutor.h"
#include "app/SettingReader.h"
#include "resources/Common.h"
#include "resources/FileHelper.h"
#include "resources/ResourcesManifest.h"
#include "resources/ResourcesPackages.h"
#include "resources/SceneConfig.h"
#include "resources/SimpleJsonReader.h"
#include "resources/PackWorld.h"

using namespace AssetBundleBrowser;
using namespace AssetBundleBrowser::AssetBundlePacker;
namespace fs = std::filesystem;

namespace {

// The base constructor only writes the package files. Start has to run before a test body, because
// Dir and the path functions ask the running application for its folders.
class PackLayout : public PackWorld {
protected:
    void SetUp() override { Start(); }
    // Only names the folder and does not create it. WriteFile makes missing parents, and the Save
    // tests count on the code under test doing the same.
    fs::path Dir() const { return fs::path(engine::Application::persistentDataPath()) / "work"; }
};

// Pack names are matched without regard to case by lowering them, while the file name is appended
// as given. The settings asset is changed in place, so the switch takes effect on the next call
// without a restart.
TEST_F(PackLayout, PathsFollowTheHotFixSwitchAndLowerThePackName) {
    const std::string data = engine::Application::persistentDataPath();
    const std::string shipped = engine::Application::streamingAssetsPath();
    EXPECT_EQ(Common::PATH(), data + "/AssetBundle");
    EXPECT_EQ(Common::INITIAL_PATH(), shipped + "/AssetBundle");
    EXPECT_EQ(Common::CACHE_PATH(), data + "/AssetBundle/Cache");
    EXPECT_EQ(Common::DOWNLOADCACHE_FILE_PATH(), data + "/AssetBundle/Cache/DownloadCache.cfg");

    SettingAsset* settings = SettingReader::ScriptableObject();
    ASSERT_NE(settings, nullptr);
    // With the switch on, the root is the live folder under the data path; with it off, the
    // shipped folder. File "paint/a_ab" in pack "Paint" gives root + "/paint/paint/a_ab": the
    // first "paint" is the lowered pack name, the second belongs to the file name.
    for (bool hotFix : {true, false}) {
        settings->IsNeedHotFix = hotFix;
        const std::string root = hotFix ? Common::PATH() : Common::INITIAL_PATH();
        EXPECT_EQ(Common::GetFileFullName("paint/a_ab", "Paint"), root + "/paint/paint/a_ab") << hotFix;
        EXPECT_EQ(Common::GetFileFullName("paint/a_ab", "PAINT"), Common::GetFileFullName("paint/a_ab", "paint"));
        // The shipped and staging paths never depend on the switch.
        EXPECT_EQ(Common::GetInitialFileFullName("AssetBundle", "Paint"), Common::INITIAL_PATH() + "/paint/AssetBundle");
        EXPECT_EQ(Common::GetCacheFileFullName("ResourcesManifest.cfg", "Paint"),
                  Common::CACHE_PATH() + "/paint/ResourcesManifest.cfg");
    }
}

TEST_F(PackLayout, NamesThatWouldLeaveThePackFolderGiveNoPath) {
    struct Case {
        std::string file, pack;
    };
    // Both parts are checked. Parent steps, absolute paths, backslashes, empty names, empty
    // segments and "." segments are refused in a file name. A pack has to be a single folder name,
    // so even the plain "a/b" is refused there.
    const std::vector<Case> refused = {
        {"../secret", "paint"},      {"paint/../../x", "paint"}, {"/etc/passwd", "paint"}, {"paint\\a_ab", "paint"},
        {"a_ab", ".."},              {"a_ab", "paint/../x"},     {"a_ab", "/abs"},         {"a_ab", ""},
        {"", "paint"},               {"paint//a_ab", "paint"},   {"./a", "paint"},         {"a_ab", "a/b"},
    };
    for (const Case& c : refused) {
        // Refusal is reported as an empty string, so a caller has to test for it before joining or
        // opening the result. All three path builders share the rule.
        EXPECT_EQ(Common::GetFileFullName(c.file, c.pack), "") << c.file << " in " << c.pack;
        EXPECT_EQ(Common::GetInitialFileFullName(c.file, c.pack), "") << c.file << " in " << c.pack;
        EXPECT_EQ(Common::GetCacheFileFullName(c.file, c.pack), "") << c.file << " in " << c.pack;
    }
    EXPECT_TRUE(Logged("Refused a pack path outside the pack folder"));
    // A nested file name is still accepted, so the refusals above do not come from slashes as
    // such.
    EXPECT_NE(Common::GetFileFullName("paint/deep/a_ab", "paint"), "");
}

TEST_F(PackLayout, SmallPathHelpers) {
    // The address may end in a slash or not; both forms give exactly one slash before
    // "AssetBundle/".
    EXPECT_EQ(Common::CalcAssetBundleDownloadURL("http://h/game/paint/3"), "http://h/game/paint/3/AssetBundle/");
    EXPECT_EQ(Common::CalcAssetBundleDownloadURL("http://h/game/paint/3/"), "http://h/game/paint/3/AssetBundle/");

    const std::vector<std::pair<std::string, std::string>> noExt = {
        {"Assets/Resources/a.prefab", "Assets/Resources/a"},
        {"a/b.c/d", "a/b"},  // the last dot, even in a folder name
        {"plain", "plain"},
    };
    for (const auto& [in, out] : noExt) EXPECT_EQ(FileHelper::GetPathWithoutExtension(in), out) << in;
    // The three cases show the steps: the base is cut off the front whether or not it ends in a
    // slash, backslashes become slashes before the comparison, and a path outside the base comes
    // back whole, with only its slashes changed.
    EXPECT_EQ(FileHelper::AbsoluteToRelativePath("Assets/Resources/", "Assets/Resources/UI/icon"), "UI/icon");
    EXPECT_EQ(FileHelper::AbsoluteToRelativePath("Assets/Resources", "Assets\\Resources\\UI\\icon"), "UI/icon");
    EXPECT_EQ(FileHelper::AbsoluteToRelativePath("Assets/Resources/", "Other\\x"), "Other/x");

    engine::GameObject* root = engine::GameObject::Create("Root");
    engine::GameObject* child = engine::GameObject::Create("Child");
    child->transform()->SetParent(root->transform());
    // The path runs from the topmost parent down to the given transform, so the parent link has to
    // be set first.
    EXPECT_EQ(Common::CalcTransformHierarchyPath(child->transform()), "Root/Child");
    EXPECT_EQ(Common::CalcTransformHierarchyPath(root->transform()), "Root");
}

TEST_F(PackLayout, PackIndexKeepsFileOrderAndBuildsItsTables) {
    // The bundles are listed as z, a, m so that a container sorting its keys would be caught: it
    // would give a, m, z. The Crc 3735928559 is 0xDEADBEEF, too large for a signed 32-bit integer,
    // so it also checks that the value is kept unsigned. Several members are left out on purpose
    // to reach the defaults.
    const std::string text = R"({
      "Version": 7,
      "AssetBundles": {
        "paint/z_ab": {"AssetBundleName": "paint/z_ab", "Assets": ["assets/a.png", "assets/z.png"],
                       "Scenes": ["Assets/S/Level.scene"], "Size": 10, "IsEmbeded": true, "LoadOrder": 3, "Crc": 3735928559},
        "paint/a_ab": {"AssetBundleName": "paint/a_ab", "Assets": ["assets/a.png"],
                       "Scenes": ["Assets/S/Level.scene"], "Size": 20, "LoadOrder": 3},
        "paint/m_ab": {"AssetBundleName": "paint/m_ab", "Assets": [], "IsEmbeded": true}
      },
      "Scenes": {"Level": {"SceneLevelName": "Level", "ScenePath": "Assets/S/Level.scene", "SceneConfigPath": ""}}
    })";
    // Blank space and line breaks around the text must not disturb the parser.
    auto index = ResourcesManifest::LoadContent("\n  " + std::string(text) + "  \n");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->RawData.Version, 7u);
    std::vector<std::string> order;
    for (const auto& [name, b] : index->RawData.AssetBundles) order.push_back(name);
    EXPECT_EQ(order, (std::vector<std::string>{"paint/z_ab", "paint/a_ab", "paint/m_ab"}));
    // An asset of two bundles maps to both, first-listed first; a scene to the first only.
    EXPECT_EQ(index->GetAllAssetBundleName("assets/a.png"), (std::vector<std::string>{"paint/z_ab", "paint/a_ab"}));
    // Both z_ab and a_ab list the level's scene path. The lookup goes from the level name to one
    // bundle, and file order decides which.
    EXPECT_EQ(index->GetAssetBundleNameBySceneLevelName("Level"), "paint/z_ab");
    EXPECT_FALSE(index->GetAllAssetBundleName("assets/none.png").has_value());
    EXPECT_EQ(index->Find("paint/m_ab")->LoadOrder, 255) << "absent LoadOrder";
    EXPECT_EQ(index->GetAssetBundleCrc("paint/z_ab"), 0xDEADBEEFu);
    EXPECT_EQ(index->GetAssetBundleSize("paint/a_ab"), 20);
    EXPECT_EQ(index->Find("paint/z_ab")->ToString(), "\npaint/z_ab\nSize:10\nCrc:DEADBEEF");
    // The flag selects on IsEmbeded. Asking for 3 with true also returns m_ab, whose LoadOrder is
    // the default 255, so the number is not an exact filter for embedded bundles. With false only
    // a_ab remains.
    EXPECT_EQ(index->GetSameLoadOrderAssetBundles(3, true), (std::vector<std::string>{"paint/z_ab", "paint/m_ab"}));
    EXPECT_EQ(index->GetSameLoadOrderAssetBundles(3, false), (std::vector<std::string>{"paint/a_ab"}));
    // Unknown names give zero or null and a log entry instead of an exception, so a size of 0
    // alone does not prove that the bundle exists.
    EXPECT_EQ(index->GetAssetBundleSize("paint/none"), 0);
    EXPECT_TRUE(Logged("ResourcesManifest RawData not contains: paint/none"));
    EXPECT_EQ(index->FindScene("Nope"), nullptr);
    EXPECT_TRUE(Logged("RawData.Scenes.ContainsKey false:Nope"));

    // Saved and read back, the order and the values stay.
    const std::string file = (Dir() / "saved" / "ResourcesManifest.cfg").string();
    // Nothing here creates the "saved" folder, so Save has to make it.
    ASSERT_TRUE(index->Save(file));
    auto again = ResourcesManifest::Load(file);
    ASSERT_NE(again, nullptr);
    // Order has to survive the writer too, since the scene lookup depends on which bundle comes
    // first.
    EXPECT_EQ(again->RawData.AssetBundles.begin()->first, "paint/z_ab");
    EXPECT_EQ(again->GetAssetBundleCrc("paint/z_ab"), 0xDEADBEEFu);

    // An index without bundles is valid and not null, and an absent Version reads as 0.
    auto empty = ResourcesManifest::LoadContent(R"({"AssetBundles": {}})");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->RawData.Version, 0u);
    EXPECT_TRUE(empty->GetSameLoadOrderAssetBundles(3, true).empty());
    EXPECT_TRUE(Logged("ResourcesManifest RawData is Empty"));
}

TEST_F(PackLayout, MalformedOrMissingIndexesReadAsNone) {
    // A bundle name later becomes part of a file path, so names that climb out or start at the
    // root make the whole index fail at reading. A member of the wrong type also fails and is not
    // converted: "seven" does not become 0.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"not json", "{"},
        {"bundles not an object", R"({"AssetBundles": []})"},
        {"escaping bundle name", R"({"AssetBundles": {"../../outside": {}}})"},
        {"absolute bundle name", R"({"AssetBundles": {"/etc/x": {}}})"},
        {"wrong member type", R"({"Version": "seven"})"},
    };
    for (const auto& [what, text] : bad) {
        // Cleared for each case, otherwise an error logged by an earlier one would satisfy the
        // count.
        log().Clear();
        EXPECT_EQ(ResourcesManifest::LoadContent(text), nullptr) << what;
        EXPECT_GT(log().ErrorCount(), 0) << what;
    }
    // The loop above left errors in the log. They have to go before the check that a missing file
    // or an empty path stays silent, unlike malformed text.
    log().Clear();
    EXPECT_EQ(ResourcesManifest::Load((Dir() / "none.cfg").string()), nullptr);
    EXPECT_EQ(ResourcesManifest::Load(""), nullptr);
    EXPECT_TRUE(log().empty()) << "a missing file is no error: " << log().Dump();
}

TEST_F(PackLayout, WriterReplacesFilesWholeWithoutAByteOrderMark) {
    // Two folder levels are missing, so Save has to create the whole chain.
    const fs::path file = Dir() / "new" / "deeper" / "ResourcesPackage.cfg";
    ResourcesPackages packages;
    packages.Data.Packages["ui"] = {"ui", {"assets/a.png"}};
    ASSERT_TRUE(packages.Save(file.string()));
    const std::string text = ReadFile(file);
    ASSERT_FALSE(text.empty());
    // Searching backwards from position 0 can match only at the very start, so this reads as "does
    // not begin with the mark". Any other result is npos.
    EXPECT_NE(text.rfind("\xEF\xBB\xBF", 0), 0u);
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        EXPECT_EQ(entry.path().filename(), "ResourcesPackage.cfg") << "no temporary file is left";

    // A write that cannot complete leaves the old file as it was.
    const fs::path blocked = file.string() + ".tmp";
    // A folder now occupies the name file + ".tmp", so the temporary file cannot be written and
    // the save fails before the real file is replaced.
    fs::create_directories(blocked);
    packages.Data.Packages["more"] = {"more", {}};
    EXPECT_FALSE(packages.Save(file.string()));
    EXPECT_EQ(ReadFile(file), text);
    // The plain text writer gives the same guarantee as Save: the old content or the new, not a
    // half-written file.
    EXPECT_FALSE(FileHelper::WriteTextToFile(file.string(), "half"));
    EXPECT_EQ(ReadFile(file), text);
    fs::remove_all(blocked);

    ResourcesPackages read;
    ASSERT_TRUE(read.Load(file.string()));
    ASSERT_NE(read.Find("ui"), nullptr);
    EXPECT_EQ(read.Find("ui")->AssetList, (std::vector<std::string>{"assets/a.png"}));
    // "more" was added only in memory, and the failed save never brought it to disk.
    EXPECT_EQ(read.Find("more"), nullptr);

    // Missing and malformed lists leave the data untouched.
    WriteFile(Dir() / "bad.cfg", "{\"Packages\": ");
    // Load has to parse the text completely before it replaces Data. Filling Data while reading
    // would lose the "ui" entry on this cut-off text.
    EXPECT_FALSE(read.Load((Dir() / "bad.cfg").string()));
    EXPECT_FALSE(read.Load((Dir() / "none.cfg").string()));
    EXPECT_FALSE(read.Load(""));
    EXPECT_NE(read.Find("ui"), nullptr);
}

TEST_F(PackLayout, SceneLayoutRoundTrip) {
    SceneConfig config;
    config.Data.LevelName = "Level";
    SceneConfigData::SceneObject o;
    o.AssetName = "tree";
    o.Position = engine::Vector3{1, 2, 3};
    // The numbers have exact binary forms, so the comparisons after the trip through text can ask
    // for equality instead of a tolerance.
    o.Rotation = engine::Quaternion{0, 0, 0.5f, 0.5f};
    o.ParentName = "root";
    config.Data.SceneObjects.push_back(o);
    // The helper appends "Config.txt" to the name, so this file sits directly in the work folder.
    const std::string file = (Dir() / SceneConfig::GetSceneConfigPath("level")).string();
    EXPECT_EQ(SceneConfig::GetSceneConfigPath("Assets/S/Level"), "Assets/S/LevelConfig.txt");
    ASSERT_TRUE(config.Save(file));
    SceneConfig back;
    ASSERT_TRUE(back.Load(file));
    ASSERT_EQ(back.Data.SceneObjects.size(), 1u);
    EXPECT_EQ(back.Data.LevelName, "Level");
    const engine::Vector3 p = back.Data.SceneObjects[0].Position;
    EXPECT_EQ(p.y, 2.0f);
    EXPECT_EQ(back.Data.SceneObjects[0].Rotation.w, 0.5f);
    // Text that fails to parse returns false and leaves the loaded layout in place, as the next
    // check shows.
    EXPECT_FALSE(back.LoadFromString("[1,"));
    EXPECT_EQ(back.Data.LevelName, "Level");
}

TEST_F(PackLayout, FileHelpersOnRealFiles) {
    const fs::path dir = Dir();
    // The sizes exercise the KiB rounding: 3000 / 1024 is 2.9 and counts as 2, and 2048 / 1024 is
    // exactly 2. The second file lies one folder deeper, so the total of 4 also needs the
    // subfolders to be walked.
    WriteFile(dir / "a" / "one.bin", std::string(3000, 'x'));
    WriteFile(dir / "a" / "b" / "two.bin", std::string(2048, 'y'));
    EXPECT_EQ(FileHelper::GetFileSize((dir / "a" / "one.bin").string()), 3000);
    EXPECT_EQ(FileHelper::GetFileSize((dir / "none").string()), 0);
    EXPECT_EQ(FileHelper::GetAllFileSize((dir / "a").string()), 2 + 2);  // KiB per file, rounded down
    EXPECT_EQ(FileHelper::GetAllFileSize((dir / "none").string()), 0);

    const std::string bytes(3000, 'x');
    // The expected value comes straight from zlib with start value 0 over the same 3000 bytes. The
    // cast is needed because zlib's return type can be wider than 32 bits.
    EXPECT_EQ(FileHelper::GetFileCrc((dir / "a" / "one.bin").string()),
              static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), 3000)));
    WriteFile(dir / "empty", "");
    // With no bytes the CRC stays at its start value, so 0 is a valid result here and not a sign
    // of failure.
    EXPECT_EQ(FileHelper::GetFileCrc((dir / "empty").string()), 0u);

    // Folder and name are joined with "/".
    EXPECT_TRUE(FileHelper::DeleteFiles((dir / "a").string(), "one.bin"));
    EXPECT_FALSE(fs::exists(dir / "a" / "one.bin"));
    // The file is already gone, so the second call reports false.
    EXPECT_FALSE(FileHelper::DeleteFiles((dir / "a").string(), "one.bin"));

    // The last argument allows overwriting. It does not help when the source is missing; when it
    // is false, an existing target is refused, which is why the third call fails where the second
    // succeeded.
    EXPECT_FALSE(FileHelper::CopyFile((dir / "none").string(), (dir / "c" / "x").string(), true));
    EXPECT_TRUE(FileHelper::CopyFile((dir / "a" / "b" / "two.bin").string(), (dir / "c" / "x").string(), false));
    EXPECT_FALSE(FileHelper::CopyFile((dir / "a" / "b" / "two.bin").string(), (dir / "c" / "x").string(), false));

    std::vector<std::string> notified;
    WriteFile(dir / "src" / "k.txt", "k");
    WriteFile(dir / "src" / "skip.meta", "m");
    WriteFile(dir / "src" / "sub" / "l.txt", "l");
    WriteFile(dir / "src" / ".git" / "g.txt", "g");
    // Names ending in ".meta" and folders named ".git" are left out, the latter with everything
    // below them. Exactly two calls reach the callback, so the skipped entries add none.
    EXPECT_TRUE(FileHelper::CopyDirectoryAllChildren((dir / "src").string(), (dir / "dst").string(), {".meta"},
                                                     {".git"}, false,
                                                     [&](const std::string& d) { notified.push_back(d); }));
    EXPECT_TRUE(fs::exists(dir / "dst" / "k.txt"));
    EXPECT_TRUE(fs::exists(dir / "dst" / "sub" / "l.txt"));
    EXPECT_FALSE(fs::exists(dir / "dst" / "skip.meta"));
    EXPECT_FALSE(fs::exists(dir / "dst" / ".git"));
    EXPECT_EQ(notified.size(), 2u);
}

TEST_F(PackLayout, CopyRoutinesReportWhetherTheyCopied) {
    const fs::path dir = Dir();
    WriteFile(dir / "shipped.bin", "payload");
    struct Case {
        std::string src;
        bool copied;
    };
    const std::vector<Case> cases = {
        {(dir / "shipped.bin").string(), true},
        {"file://" + (dir / "shipped.bin").string(), true},
        {(dir / "missing.bin").string(), false},
        {"http://127.0.0.1:1/x", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own numbered folder, so a copy made by one case cannot pass for the
        // result of the next.
        const fs::path dest = dir / "out" / std::to_string(n++) / "copy.bin";
        // Empty means "not reported yet", which a plain bool could not tell apart from a reported
        // failure. The callback holds a reference to it, so the routine has to finish within this
        // loop pass.
        std::optional<bool> reported;
        CoroutineExecutor::Create(Common::StartCopyFile(c.src, dest.string(), [&](bool ok) { reported = ok; }), [] {});
        EXPECT_FALSE(reported.has_value()) << "the routine lasts one more frame";
        Step(2);
        ASSERT_TRUE(reported.has_value()) << c.src;
        EXPECT_EQ(*reported, c.copied) << c.src;
        EXPECT_EQ(fs::exists(dest), c.copied) << c.src;
        if (c.copied) EXPECT_EQ(ReadFile(dest), "payload");
        // The name ends in "2" so that the synchronous copy is judged by its own target and not by
        // the file the routine has just written.
        EXPECT_EQ(FileHelper::SyncCopyStreamingAssetsToFile(c.src, (dest.string() + "2")), c.copied) << c.src;
    }
    EXPECT_TRUE(Logged("Not exist: " + (dir / "missing.bin").string()));
}

TEST_F(PackLayout, DevelopmentLoaderInstantiatesAndClosesTheBundle) {
    PackFixture pack("mainapp", 1);
    pack.File("Assets/MainApp/Dev/Thing.prefab", PackFixture::Prefab("DevThing"))
        .Bundle("mainapp/dev_ab", {"Assets/MainApp/Dev/**"});
    const auto built = pack.Build(Dir());
    bool finished = false;
    // The loader takes the built pack's folder and the bundle name separately. It runs over
    // several frames, and the completion callback sets the flag that ends the loop below.
    CoroutineExecutor::Create(FileHelper::LoadAssetbundleFromLocal(built.packDir.string(), "mainapp/dev_ab"),
                              [&finished] { finished = true; });
    // Stops at the first frame after completion and gives up after 10, so a stuck routine fails
    // the test instead of hanging it.
    for (int i = 0; i < 10 && !finished; ++i) Step();
    ASSERT_TRUE(finished);
    // Either name is accepted, since the check is about the object being there and not about the
    // suffix given to instances.
    EXPECT_NE(engine::GameObject::Find("DevThing(Clone)") ? engine::GameObject::Find("DevThing(Clone)")
                                                          : engine::GameObject::Find("DevThing"),
              nullptr);
    // The instance has to outlive its bundle: the object was found above, yet the bundle must no
    // longer be among the loaded ones.
    for (engine::AssetBundle* b : engine::AssetBundle::GetAllLoadedAssetBundles())
        EXPECT_NE(b->bundleName(), "mainapp/dev_ab") << "the bundle is closed again";
}

}  // namespace
