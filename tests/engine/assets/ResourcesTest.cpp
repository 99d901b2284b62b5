/*
 * Checks loading from an application package through Resources, templates and scenes. The fixture
 * writes a small package to a temporary folder and then starts a runtime on it, so the files have
 * to be complete before that start. The tests ask for assets by path, follow references from a
 * template into its copies, and free assets to see them load again. Ref and Handle differ
 * throughout: a Ref keeps an asset from being freed as unused, a Handle only notices that it has
 * gone.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/assets/ObjectDocument.h"
#include "engine/assets/Resources.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/log/LogCapture.h"
#include "engine/core/SceneManager.h"
#include "engine/host/TestRuntime.h"

using namespace engine;
namespace fs = std::filesystem;

namespace res {

// The target of the template's references: a named sprite out of a picture, a text by plain path,
// and a link back to the object that owns the component.
class Holder : public Behaviour {
public:
    Ref<Sprite> icon;
    Ref<TextAsset> words;
    Handle<GameObject> self;
    static void DeclareFields(FieldTable<Component>& f) {
        f.Add("icon", &Holder::icon);
        f.Add("words", &Holder::words);
        f.Add("self", &Holder::self);
    }
};
VELOR_COMPONENT(Holder)

}  // namespace res

namespace {

// Binary mode matters for the text file, whose content is later compared byte for byte, newline
// included.
void Write(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// An application package on disk: app.json, Resources and Scenes.
class ResourcesTest : public ::testing::Test {
protected:
    // Builds the files first and starts the runtime as the last step. The picture needs a runtime
    // of its own to be encoded, and that one ends with its block before the real one begins.
    void SetUp() override {
        package = MakeTempFolder("velor-res");
        Write(package / "app.json", R"({"productName": "Demo", "scenes": ["Scenes/Menu.scene"]})");
        {
            // A 4x2 picture, red at the bottom-left corner.
            TestRuntime scratch;
            Texture2D tex(4, 2);
            tex.SetPixel(0, 0, Color::red());
            auto png = tex.EncodeToPNG();
            Write(package / "Resources/Pics/icon.png", std::string(png.begin(), png.end()));
        }
        // Cuts one named sprite, 2x2 pixels, from the 4x2 picture, so its width of 2 can be told
        // apart from the whole picture's 4.
        Write(package / "Resources/Pics/icon.png.meta",
              R"({"textureType": "Sprite", "pixelsPerUnit": 50,
                  "sprites": [{"name": "left", "rect": [0, 0, 2, 2], "pivot": [0, 0]}]})");
        Write(package / "Resources/Data/words.txt", "hello=Hello|||你好\n");
        // The object has id 1 and its own component refers to id 1, which makes the self reference
        // that instantiation has to redirect.
        Write(package / "Resources/Prefabs/Thing.prefab", R"({"objects": [{"name": "Thing", "id": 1,
            "components": [{"type": "res.Holder", "fields": {
                "icon": {"asset": "Assets/Resources/Pics/icon.png", "type": "Sprite", "name": "left"},
                "words": "Assets/Resources/Data/words.txt", "self": {"ref": 1}}}]}]})");
        Write(package / "Scenes/Menu.scene", R"({"objects": [{"name": "MenuRoot"}]})");
        rt = std::make_unique<TestRuntime>(package);
    }
    void TearDown() override {
        // The runtime goes first, so it is not running on a folder that is being deleted.
        rt.reset();
        fs::remove_all(package);
    }
    fs::path package;
    std::unique_ptr<TestRuntime> rt;
};

TEST_F(ResourcesTest, LoadsByPathWithoutExtensionAndCaches) {
    LogCapture log;
    Ref<Asset> words = Resources::Load("Data/words");
    ASSERT_TRUE(words);
    EXPECT_EQ(words->GetTypeName(), "TextAsset");
    EXPECT_EQ(static_cast<TextAsset*>(words.get())->text(), "hello=Hello|||你好\n");
    // The name is the file name without folder and extension.
    EXPECT_EQ(words->name(), "words");
    EXPECT_EQ(Resources::Load("data/WORDS").get(), words.get()) << "the same asset, any letter case";
    EXPECT_FALSE(Resources::Load("Data/missing"));
    // The path exists but holds a text, so asking for a texture gives null instead of the wrong
    // type. The error count at the end shows that neither this miss nor the missing path is logged
    // as an error.
    EXPECT_FALSE(Resources::Load("Data/words", "Texture2D"));

    auto* tex = Resources::Load<Texture2D>("Pics/icon");
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->width(), 4);
    EXPECT_TRUE(tex->GetPixel(0, 0) == Color::red());
    Ref<Asset> sprite = Resources::Load("Pics/icon", "Sprite");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(static_cast<Sprite*>(sprite.get())->pixelsPerUnit(), 50);
    EXPECT_EQ(static_cast<Sprite*>(sprite.get())->texture(), tex) << "the sprite shares the loaded picture";
    EXPECT_EQ(log.ErrorCount(), 0) << log.Dump();
}

TEST_F(ResourcesTest, TemplatesResolveReferencesAndInstantiate) {
    LogCapture log;
    GameObject* tpl = Resources::Load<GameObject>("Prefabs/Thing");
    ASSERT_NE(tpl, nullptr);
    // The copy's fields are checked, not the template's, so both reference resolving and copying
    // are covered.
    GameObject* a = GameObject::Instantiate(tpl);
    auto* h = a->GetComponent<res::Holder>();
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(h->icon);
    EXPECT_EQ(h->icon->name(), "left");
    // Width 2 comes from the rect of "left"; a lookup that ignored the name would give 4.
    EXPECT_FLOAT_EQ(h->icon->rect().width, 2);
    ASSERT_TRUE(h->words);
    EXPECT_EQ(h->self.get(), a) << "a self reference points to the copy";
    EXPECT_EQ(log.ErrorCount(), 0) << log.Dump();

    auto all = Resources::LoadAll("Pics");
    // The picture counts once: its .meta file is no asset, and its sprite is not listed beside it.
    EXPECT_EQ(all.size(), 1u);
    // The empty path covers the whole Resources folder: icon, words and Thing.
    EXPECT_EQ(Resources::LoadAll("").size(), 3u);
}

TEST_F(ResourcesTest, UnusedAssetsAreFreedAndReloaded) {
    // The reference returned by Load is a temporary that dies with this statement. Only the handle
    // is left, and it does not keep the text loaded.
    Handle<Asset> words = Resources::Load("Data/words").get();
    ASSERT_FALSE(words.IsNull());
    Resources::UnloadUnusedAssets();
    EXPECT_TRUE(words.IsNull());
    EXPECT_TRUE(Resources::Load("Data/words")) << "loads again after being freed";

    Ref<Asset> kept = Resources::Load("Data/words");
    Resources::UnloadUnusedAssets();
    EXPECT_TRUE(kept) << "held assets stay";
    // An explicit unload frees the asset even though a Ref holds it, and that Ref then reads as
    // null.
    Resources::UnloadAsset(kept.get());
    EXPECT_FALSE(kept);
}

TEST_F(ResourcesTest, AsyncLoadAndBuiltInScenes) {
    auto request = Resources::LoadAsync("Data/words");
    // The request is still open right after the call; stepping a frame completes it.
    EXPECT_FALSE(request->isDone());
    rt->StepFrame();
    EXPECT_TRUE(request->isDone());
    ASSERT_NE(request->asset(), nullptr);

    // The count comes from the "scenes" list in app.json.
    EXPECT_EQ(SceneManager::sceneCountInBuildSettings(), 1);
    SceneManager::LoadScene("Menu");
    rt->StepFrame();
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Menu");
    EXPECT_NE(GameObject::Find("MenuRoot"), nullptr);
}

}  // namespace
