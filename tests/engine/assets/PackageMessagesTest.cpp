// What a pack author reads when a file of an application package is wrong:
// broken JSON names the file, line and column; a misspelt asset type says so;
// a picture referenced by its plain path from a sprite field is a sprite.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "engine/app/Application.h"
#include "engine/assets/Resources.h"
#include "engine/core/FieldTable.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/host/TestRuntime.h"
#include "engine/log/LogCapture.h"

using namespace engine;
namespace fs = std::filesystem;

namespace authormsg {

// Has one field of each asset type, so the same path string can be resolved once as a sprite and
// once as a picture. Scene files name it "authormsg.Badge", namespace included.
class Badge : public Behaviour {
public:
    Ref<Sprite> icon;
    Ref<Texture2D> picture;
    static void DeclareFields(FieldTable<Component>& f) {
        f.Add("icon", &Badge::icon);
        f.Add("picture", &Badge::picture);
    }
};
VELOR_COMPONENT(Badge)

}  // namespace authormsg

namespace {

// Creates the parent folders first and truncates, so a case can replace a file that an earlier
// step wrote. Binary mode keeps "\n" as one byte on every platform. The stream is a temporary,
// closed at the end of its statement, so the bytes are on disk before a runtime reads them.
void Write(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A package in a temporary folder: app.json listing its scenes, and a 4x2
// picture with sprite settings.
class PackageMessagesTest : public ::testing::Test {
protected:
    void SetUp() override { MakePackage(); }
    void TearDown() override { fs::remove_all(package); }

    // May be called again within a test: it drops the old folder and starts from a new one,
    // without app.json, which the tests write themselves.
    void MakePackage() {
        // On the first call the path is still empty and there is no folder to remove.
        if (!package.empty()) fs::remove_all(package);
        package = MakeTempFolder("velor-author");
        // A runtime must be alive while the texture exists. Locals die in reverse order, so the
        // texture goes before the runtime.
        TestRuntime scratch;
        Texture2D tex(4, 2);
        const auto png = tex.EncodeToPNG();
        Write(package / "Resources/Pics/icon.png", std::string(png.begin(), png.end()));
        // The 50 pixels per unit come back in the sprite test, which proves that this file was
        // read.
        Write(package / "Resources/Pics/icon.png.meta", R"({"textureType": "Sprite", "pixelsPerUnit": 50})");
    }

    // Replaces the whole app.json. Braced pairs that start with a string become a JSON object, so
    // the result is {"productName": "Demo", "scenes": [...]}.
    void Scenes(std::initializer_list<const char*> scenes) {
        nlohmann::json list = nlohmann::json::array();
        for (const char* s : scenes) list.push_back(s);
        Write(package / "app.json", nlohmann::json{{"productName", "Demo"}, {"scenes", list}}.dump());
    }
    // What the runtime logs from its start to its end, with `run` in between.
    std::string Run(const std::function<void(TestRuntime&)>& run) {
        ::testing::internal::CaptureStderr();
        {
            // The echo puts the log on stderr, where the capture picks it up. The inner scope ends
            // the runtime before the text is fetched, so messages from its start and from its
            // shutdown are both included.
            TestRuntime rt(package, /*echoLog=*/true);
            run(rt);
        }
        return ::testing::internal::GetCapturedStderr();
    }

    fs::path package;
};

// Steps on by one character after a hit, so overlapping hits count too: "aa" is found twice in
// "aaa". The search text must not be empty, since an empty one matches at each position.
std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(PackageMessagesTest, BrokenJsonNamesTheFileLineAndColumnOnce) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;     // package-relative path -> text
        std::function<void(TestRuntime&)> load;       // what reads the broken file
        std::string file;                             // as the message names it
        std::string position;                         // "<line>:<column>"
    };
    // Asks for the scene and then steps a frame, so the load has been carried out before Run shuts
    // the runtime down. The captured pointer is to a string literal and outlives the stored
    // function.
    const auto loadScene = [](const char* name) {
        return [name](TestRuntime& rt) {
            SceneManager::LoadScene(name);
            rt.StepFrame();
        };
    };
    // A file that cannot be parsed must give a null reference, not a half-filled asset.
    const auto load = [](const char* path, const char* type = "") {
        return [path, type](TestRuntime&) { EXPECT_FALSE(Resources::Load(path, type)); };
    };
    const std::vector<Case> cases = {
        {"a scene with a trailing comma in an object",
         {{"Scenes/Broken.scene", "{\"objects\": [\n  {\"name\": \"A\",}\n]}"}},
         loadScene("Broken"), "Scenes/Broken.scene", "2:16"},
        {"a template cut short",
         {{"Resources/Prefabs/Broken.prefab", R"({"objects": [{"name": "B"}])"}},
         load("Prefabs/Broken"), "Resources/Prefabs/Broken.prefab", "1:28"},
        {"app.json with a trailing comma",
         {{"app.json", "{\n  \"productName\": \"Demo\",\n  \"scenes\": [],\n}"}},
         [](TestRuntime&) {}, "app.json", "4:1"},
        {"import settings with a doubled comma, read by the picture and its sprite",
         {{"Resources/Pics/icon.png.meta", R"({"pixelsPerUnit": 50,,})"}},
         [](TestRuntime&) {
             // Broken settings do not cost the author the picture: both loads succeed. They read
             // the same .meta file, yet the checks below accept one error for the two together.
             EXPECT_TRUE(Resources::Load("Pics/icon", "Sprite")) << "default settings";
             EXPECT_TRUE(Resources::Load("Pics/icon", "Texture2D"));
         },
         "Resources/Pics/icon.png.meta", "1:22"},
        {"a data asset missing a comma",
         {{"Resources/Data/Settings.asset", R"({"type": "X" "fields": {}})"}},
         load("Data/Settings"), "Resources/Data/Settings.asset", "1:14"},
        {"a material with a single-quoted string",
         {{"Resources/Mats/Glow.mat", R"({"shader": 'VKShader/Color'})"}},
         load("Mats/Glow"), "Resources/Mats/Glow.mat", "1:12"},
    };
    for (const Case& c : cases) {
        // Starts from a fresh folder, so the broken file of the previous case cannot add its own
        // error.
        MakePackage();
        // Must come before the case's files: the app.json case overwrites what is written here.
        Scenes({"Scenes/Broken.scene"});
        for (const auto& [path, text] : c.files) Write(package / path, text);
        const std::string err = Run(c.load);
        // The runtime names app.json by its full path, as it was given.
        const std::string file = c.file == "app.json" ? (package / "app.json").string() : c.file;
        // The closing ": " pins the end of the column, so an expected 1:2 would not be satisfied
        // by 1:22.
        EXPECT_EQ(Occurrences(err, file + ":" + c.position + ": "), 1u) << c.what << "\n" << err;
        // Leaves out the position, so a second message about the same file at another place fails
        // here.
        EXPECT_EQ(Occurrences(err, file + ":"), 1u) << c.what << ": one error for one broken file\n" << err;
        EXPECT_EQ(err.find("malformed"), std::string::npos) << c.what << "\n" << err;
    }
}

// A member of app.json of the wrong shape is an error naming it; the rest
// of the file applies.
TEST_F(PackageMessagesTest, AppJsonMembersOfTheWrongShapeAreNamed) {
    struct Case {
        const char* member;  // as written
        const char* error;   // after "<file>: "
    };
    // One bad element spoils a list: ["Enemy", 3] gives the same message as a plain string. For
    // layers the message names the key, "layers.8" for a value that is no name, while "40" is
    // refused as a number outside 0..31.
    const Case cases[] = {
        {R"("companyName": 7)", R"("companyName" must be a string)"},
        {R"("tags": "Enemy")", R"("tags" must be a list of names)"},
        {R"("tags": ["Enemy", 3])", R"("tags" must be a list of names)"},
        {R"("layers": ["Paint"])", R"("layers" must be an object)"},
        {R"("layers": {"8": 1})", R"("layers.8" must be a name)"},
        {R"("layers": {"40": "Far"})", R"("layers": '40' is no layer number 0..31)"},
        {R"("scenes": "Scenes/Menu.scene")", R"("scenes" must be a list of scene paths)"},
        {R"("scenes": [1])", R"("scenes" holds 1, not a scene path)"},
    };
    const std::string file = (package / "app.json").string();
    for (const Case& c : cases) {
        // The first case becomes {"productName": "Demo", "companyName": 7}. The package is not
        // rebuilt between cases; truncation in Write removes the longer text of an earlier one.
        Write(package / "app.json", std::string(R"({"productName": "Demo", )") + c.member + "}");
        std::string productName;
        // The name is copied out while the runtime is still running, because Run ends it before
        // returning.
        const std::string err = Run([&](TestRuntime&) { productName = Application::productName(); });
        EXPECT_EQ(Occurrences(err, file + ": " + c.error), 1u) << c.member << "\n" << err;
        // Counts the bare path, so another message that mentions app.json in a different form
        // fails as well.
        EXPECT_EQ(Occurrences(err, file), 1u) << c.member << ": one error\n" << err;
        EXPECT_EQ(productName, "Demo") << c.member;
    }
}

// Four objects carry the same component and differ in how the icon is written: plain path, typed
// reference, misspelt type, and a path with no file behind it. One bad reference must not stop the
// others from loading.
TEST_F(PackageMessagesTest, SpriteFieldsTakePlainPathsAndMisspeltTypesAreNamed) {
    Scenes({"Scenes/Icons.scene"});
    Write(package / "Scenes/Icons.scene", R"({"objects": [
        {"name": "Plain", "components": [{"type": "authormsg.Badge", "fields": {
            "icon": "Assets/Resources/Pics/icon.png", "picture": "Assets/Resources/Pics/icon.png"}}]},
        {"name": "Typed", "components": [{"type": "authormsg.Badge", "fields": {
            "icon": {"asset": "Assets/Resources/Pics/icon.png", "type": "Sprite"}}}]},
        {"name": "Misspelt", "components": [{"type": "authormsg.Badge", "fields": {
            "icon": {"asset": "Assets/Resources/Pics/icon.png", "type": "Sprit"}}}]},
        {"name": "Missing", "components": [{"type": "authormsg.Badge", "fields": {
            "icon": "Assets/Resources/Pics/nothing.png"}}]}]})");
    TestRuntime rt(package);
    LogCapture log;
    SceneManager::LoadScene("Icons");
    rt.StepFrame();
    // Gives null both when the object is absent and when it lacks the component, so the assertions
    // below cover the two failures at once.
    auto badge = [](const char* name) {
        GameObject* go = GameObject::Find(name);
        return go ? go->GetComponent<authormsg::Badge>() : nullptr;
    };
    ASSERT_NE(badge("Plain"), nullptr);
    ASSERT_NE(badge("Typed"), nullptr);

    Sprite* plain = badge("Plain")->icon.get();
    ASSERT_NE(plain, nullptr) << log.Dump();
    EXPECT_EQ(plain->pixelsPerUnit(), 50.0f) << "the picture's sprite settings apply";
    // The settings list no sprites, so the sprite spans the full 4 pixel width of the picture.
    EXPECT_EQ(plain->rect().width, 4.0f) << "the whole picture";
    // Compares addresses: two objects that write the reference differently must share one sprite,
    // not hold equal copies.
    EXPECT_EQ(plain, badge("Typed")->icon.get()) << "the plain path and the typed reference are one sprite";
    ASSERT_TRUE(badge("Plain")->picture) << "a texture field still takes the picture itself";
    EXPECT_EQ(badge("Plain")->picture.get(), plain->texture());

    // The object and its component still load; the field with the bad reference is simply left
    // null.
    EXPECT_FALSE(badge("Misspelt")->icon);
    EXPECT_EQ(log.CountContaining("unknown asset type 'Sprit'"), 1) << log.Dump();
    EXPECT_TRUE(log.Contains(LogType::Error, "Scenes/Icons.scene: object 'Misspelt'")) << log.Dump();
    EXPECT_TRUE(log.Contains("Sprite")) << "the message lists the types";
    // The misspelt reference points to a picture that exists, so reporting it as not found would
    // send the author after the wrong mistake.
    EXPECT_EQ(log.CountContaining("asset not found"), 1) << "only the file that is not there:\n" << log.Dump();
    EXPECT_TRUE(log.Contains("asset not found: Assets/Resources/Pics/nothing.png")) << log.Dump();
    // One error for Misspelt and one for Missing; the two good objects add none.
    EXPECT_EQ(log.ErrorCount(), 2) << log.Dump();
}

}  // namespace
