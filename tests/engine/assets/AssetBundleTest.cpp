/*
 * Packs a small project into bundles on disk and then opens, reads and closes them as a game
 * would. The fixture builds a UI bundle, a prefab bundle that refers into it and a scene bundle,
 * and each test opens the ones it needs. Asynchronous requests and scene loads need frames to be
 * stepped before their results can be read. A bundle cannot be open twice, so tests that reopen
 * one unload it first. A last test, outside the fixture, follows dependencies through a manifest
 * written by hand.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/ObjectDocument.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "support/PackFixture.h"
#include "support/RuntimeTest.h"

using namespace engine;

namespace bundles {

// A component whose one field refers to an asset, so a prefab can carry a reference from one
// bundle into another. The field is registered under the name "sprite", which is the key the
// prefab's data uses, and the prefab names the type as bundles.Icon.
class Icon : public Behaviour {
public:
    Ref<Sprite> sprite;
    static void DeclareFields(FieldTable<Component>& f) { f.Add("sprite", &Icon::sprite); }
};
VELOR_COMPONENT(Icon)

}  // namespace bundles

namespace {

class AssetBundleTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // The picture is 8 by 4 pixels and imported as a sprite at 4 pixels per unit; later tests
        // look for the 8 and the 4. The prefab's reference to it makes paint/prefab_ab depend on
        // paint/ui_ab.
        pack.Png("Assets/Game/Paint/UI/Icon.png", 8, 4, {0, 255, 0, 255})
            .Meta("Assets/Game/Paint/UI/Icon.png", {{"textureType", "Sprite"}, {"pixelsPerUnit", 4}})
            .File("Assets/Game/Paint/UI/Words.txt", "paint words")
            .File("Assets/Game/Paint/Prefab/Button.prefab",
                  PackFixture::Prefab("Button", nlohmann::json::array({{{"type", "bundles.Icon"},
                                                                        {"fields",
                                                                         {{"sprite", PackFixture::AssetRef(
                                                                                         "Assets/Game/Paint/UI/Icon.png",
                                                                                         "Sprite")}}}}})))
            .File("Assets/Game/Paint/Scenes/PaintMain.scene",
                  nlohmann::json{{"objects", {{{"name", "PaintRoot"}}}}}.dump())
            .Bundle("paint/ui_ab", {"Assets/Game/Paint/UI/*"})
            .Bundle("paint/prefab_ab", {"Assets/Game/Paint/Prefab/**"})
            .Bundle("paint/scenes_ab", {"Assets/Game/Paint/Scenes/*"});
        result = pack.Build(rt().root() / "packs");
    }
    // Dereferences the lookup without a test, so the name must be one of the bundles packed in
    // SetUp.
    const velor::pack::PackedBundle& Packed(const std::string& name) { return *result.Find(name); }
    AssetBundle* Open(const std::string& name) {
        // Passes the checksum that the packer reported, so opening also checks that packer and
        // loader agree on it.
        return AssetBundle::LoadFromFile(Packed(name).file.string(), Packed(name).crc);
    }

    PackFixture pack{"Paint", 3};
    velor::pack::PackResult result;
};

TEST_F(AssetBundleTest, OpensListsAndLoadsByAnyNameCase) {
    AssetBundle* ui = Open("paint/ui_ab");
    ASSERT_NE(ui, nullptr) << log().Dump();
    EXPECT_EQ(ui->bundleName(), "paint/ui_ab");
    EXPECT_EQ(ui->GetAllAssetNames(),
              (std::vector<std::string>{"assets/game/paint/ui/icon.png", "assets/game/paint/ui/words.txt"}));
    // Names match in any letter case, and the full path, the file name and the name without its
    // extension are all accepted.
    EXPECT_TRUE(ui->Contains("ICON"));
    EXPECT_TRUE(ui->Contains("words.txt"));
    EXPECT_FALSE(ui->isStreamedSceneAssetBundle());

    Ref<Asset> tex = ui->LoadAsset("Assets/Game/Paint/UI/Icon.png");
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->GetTypeName(), "Texture2D");
    EXPECT_EQ(ui->LoadAsset("icon").get(), tex.get()) << "one asset however it is named";
    // The picture yields two assets: asked for without a type it gives the texture, and asked for
    // as a Sprite it gives the sprite that uses this same texture.
    auto* sprite = ui->LoadAsset<Sprite>("icon");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->texture(), tex.get());
    EXPECT_EQ(sprite->pixelsPerUnit(), 4);
    auto* words = ui->LoadAsset<TextAsset>("words");
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->text(), "paint words");
    EXPECT_FALSE(ui->LoadAsset("nothing"));
    // One asset per file is returned here, so the sprite inside the picture does not raise the
    // count to 3.
    EXPECT_EQ(ui->LoadAllAssets().size(), 2u);
    EXPECT_EQ(ui->LoadAllAssets("TextAsset").size(), 1u);
}

TEST_F(AssetBundleTest, AsyncOpenAndLoad) {
    auto open = AssetBundle::LoadFromFileAsync(Packed("paint/ui_ab").file.string(), Packed("paint/ui_ab").crc);
    // The request is not finished on return, even for a small local file. The result is there
    // after the next frame.
    EXPECT_FALSE(open->isDone());
    Step();
    ASSERT_TRUE(open->isDone());
    ASSERT_NE(open->assetBundle(), nullptr);
    auto load = open->assetBundle()->LoadAssetAsync("words");
    Step();
    ASSERT_TRUE(load->isDone());
    EXPECT_FLOAT_EQ(load->progress(), 1.0f);
    ASSERT_NE(load->asset(), nullptr);
    // The asset keeps the capital of its source file, although its path in the bundle is in lower
    // case.
    EXPECT_EQ(load->asset()->name(), "Words");
}

TEST_F(AssetBundleTest, WrongCrcDamagedFileAndDoubleOpenAreRefused) {
    const auto& ui = Packed("paint/ui_ab");
    // The file is intact; only the expected checksum is off by one, which is enough to refuse it.
    EXPECT_EQ(AssetBundle::LoadFromFile(ui.file.string(), ui.crc + 1), nullptr);
    EXPECT_TRUE(log().Contains("CRC Mismatch"));

    std::ifstream in(ui.file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // A zip keeps its directory at the end, so the first half of the file has none and cannot be
    // opened.
    std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
    EXPECT_EQ(AssetBundle::LoadFromMemory(cut, 0), nullptr);
    EXPECT_EQ(AssetBundle::LoadFromMemory({'j', 'u', 'n', 'k'}, 0), nullptr);
    EXPECT_EQ(AssetBundle::LoadFromFile("/no/such/file", 0), nullptr);

    // The refused attempts must leave nothing behind that would block this valid one.
    AssetBundle* first = AssetBundle::LoadFromMemory(bytes, ui.crc);
    ASSERT_NE(first, nullptr);
    // The first bundle came from memory and this one from a file, so duplicates are recognised by
    // what they contain and not by their path.
    EXPECT_EQ(AssetBundle::LoadFromFile(ui.file.string(), ui.crc), nullptr);
    EXPECT_TRUE(log().Contains("another AssetBundle with the same files is already loaded"));
    EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 1u);
}

TEST_F(AssetBundleTest, UnloadFalseKeepsLoadedAssetsAndReopenWorks) {
    AssetBundle* ui = Open("paint/ui_ab");
    // The handle only watches the bundle and turns null when it is gone, while the Ref below keeps
    // its asset alive.
    Handle<AssetBundle> bundle = ui;
    Ref<Asset> words = ui->LoadAsset("words");
    ui->Unload(false);
    EXPECT_TRUE(bundle.IsNull());
    ASSERT_TRUE(words);
    EXPECT_EQ(static_cast<TextAsset*>(words.get())->text(), "paint words");

    // The text asset from the first opening is still held, and that must not count as the bundle
    // being open.
    AssetBundle* again = Open("paint/ui_ab");
    ASSERT_NE(again, nullptr);
    // The Ref returned by LoadAsset ends with this statement, so the bundle alone keeps the
    // texture until it is unloaded.
    Handle<Asset> tex = again->LoadAsset("icon").get();
    again->Unload(true);
    EXPECT_TRUE(tex.IsNull()) << "Unload(true) takes its assets along";
}

TEST_F(AssetBundleTest, ReferencesIntoOtherBundlesNeedThemOpen) {
    AssetBundle* prefabs = Open("paint/prefab_ab");
    ASSERT_NE(prefabs, nullptr);
    EXPECT_EQ(prefabs->dependencies(), (std::vector<std::string>{"paint/ui_ab"}));
    // Opening never opens dependencies: the reference fails with a log line.
    Ref<Asset> lonely = prefabs->LoadAsset("Button");
    // The prefab itself still loads; only its reference to the sprite is left unresolved.
    ASSERT_TRUE(lonely);
    EXPECT_TRUE(log().Contains("asset not found"));
    // Unloaded with its assets, so the second attempt reads the prefab again instead of getting
    // the one with the missing sprite.
    prefabs->Unload(true);

    // Drops the expected error, so the zero count at the end speaks for the second attempt alone.
    log().Clear();
    // The UI bundle is opened before the prefab is loaded, because references are resolved against
    // the bundles open at that time.
    Open("paint/ui_ab");
    prefabs = Open("paint/prefab_ab");
    auto* tpl = dynamic_cast<GameObjectTemplate*>(prefabs->LoadAsset("button").get());
    ASSERT_NE(tpl, nullptr);
    GameObject* button = tpl->Instantiate();
    auto* icon = button->GetComponent<bundles::Icon>();
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(icon->sprite);
    // The width of 8 comes from the picture in the other bundle, so the reference was followed all
    // the way.
    EXPECT_EQ(icon->sprite->texture()->width(), 8);
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
}

TEST_F(AssetBundleTest, ScenesLoadByLevelName) {
    AssetBundle* scenes = Open("paint/scenes_ab");
    ASSERT_NE(scenes, nullptr);
    EXPECT_TRUE(scenes->isStreamedSceneAssetBundle());
    EXPECT_EQ(scenes->GetAllScenePaths(), (std::vector<std::string>{"assets/game/paint/scenes/paintmain.scene"}));
    // The scene is found by its file name without folder or extension, as long as the bundle that
    // holds it is open.
    auto op = SceneManager::LoadSceneAsync("PaintMain");
    ASSERT_TRUE(op);
    Step(2);
    EXPECT_TRUE(op->isDone());
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "PaintMain");
    EXPECT_NE(GameObject::Find("PaintRoot"), nullptr);

    scenes->Unload(false);
    // A scene name that is not known gives a null operation, so callers must test it before
    // waiting on it.
    EXPECT_EQ(SceneManager::LoadSceneAsync("PaintMain"), nullptr) << "a closed bundle's scenes are gone";
}

TEST_F(AssetBundleTest, ManifestListsBundlesDependenciesAndHashes) {
    AssetBundle* mb = AssetBundle::LoadFromFile(result.manifestBundle.string(), 0);
    ASSERT_NE(mb, nullptr) << log().Dump();
    Ref<Asset> asset = mb->LoadAsset("AssetBundleManifest");
    auto* manifest = dynamic_cast<AssetBundleManifest*>(asset.get());
    ASSERT_NE(manifest, nullptr);
    // The Ref still holds the manifest, so closing the bundle without its assets leaves it usable.
    mb->Unload(false);
    EXPECT_EQ(manifest->GetAllAssetBundles(),
              (std::vector<std::string>{"paint/prefab_ab", "paint/scenes_ab", "paint/ui_ab"}))
        << "the manifest outlives its bundle";
    EXPECT_EQ(manifest->GetDirectDependencies("paint/prefab_ab"), (std::vector<std::string>{"paint/ui_ab"}));
    EXPECT_EQ(manifest->GetAllDependencies("paint/prefab_ab"), (std::vector<std::string>{"paint/ui_ab"}));
    EXPECT_TRUE(manifest->GetAllDependencies("paint/ui_ab").empty());
    Hash128 hash = manifest->GetAssetBundleHash("paint/ui_ab");
    EXPECT_TRUE(hash.isValid());
    // The hash read from the manifest must have the same text form as the packer's own result.
    EXPECT_EQ(hash.ToString(), Packed("paint/ui_ab").hash);
    // An unknown bundle gives an invalid hash instead of an error, so callers have to ask isValid.
    EXPECT_FALSE(manifest->GetAssetBundleHash("paint/none").isValid());
}

TEST(AssetBundleManifestTest, AllDependenciesAreTransitiveAndStable) {
    // There is no fixture here, so the test makes its own runtime before it creates an asset.
    TestRuntime rt;
    Ref<AssetBundleManifest> m = AssetBundleManifest::FromJson(
        R"({"bundles": [{"name": "a", "dependencies": ["b", "c"]}, {"name": "b", "dependencies": ["d"]},
                        {"name": "c", "dependencies": ["d", "a"]}, {"name": "d"}]})",
        "test");
    ASSERT_TRUE(m);
    // The walk goes depth first and lists each name once. From a it takes b, then b's d, then c;
    // c's d is already listed and a is the start, so both are left out.
    EXPECT_EQ(m->GetAllDependencies("a"), (std::vector<std::string>{"b", "d", "c"}));
    // a and c depend on each other, so the walk must not follow names it has seen. From c it takes
    // d, then a, then a's b, and ends there.
    EXPECT_EQ(m->GetAllDependencies("c"), (std::vector<std::string>{"d", "a", "b"}));
    LogCapture quiet;
    // Valid JSON of the wrong shape, a list where an object is expected, gives an empty reference.
    EXPECT_FALSE(AssetBundleManifest::FromJson("[1]", "bad"));
}

}  // namespace
