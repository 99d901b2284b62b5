// The launch, loading and splash screens over a package of words and
// settings, a scripted channel and an installed screen: the splash picture
// and its scale, the loading word's dots, the progress bar, a scene switch
// through the loading scene with its fades, and the launch-screen switches.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/GameLauchEx.h"
#include "app/I18N.h"
#include "app/LaunchSceneScript.h"
#include "app/LoadingSceneScript.h"
#include "app/StaticSplash.h"
#include "engine/app/Application.h"
#include "engine/app/Screen.h"
#include "engine/assets/Material.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/host/TestRuntime.h"
#include "engine/log/LogCapture.h"
#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "engine/render/Camera.h"
#include "engine/skeleton/SkeletonGraphic.h"
#include "engine/tween/Tween.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "native/KQChannelUtils.h"
#include "native/KQUtils.h"
#include "support/LuaScripts.h"
#include "support/PackageFolder.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Hands an engine object to a script as a global.
void SetObject(engine::LuaState& lua, const char* name, engine::Object* object) {
    // Push leaves the object on the Lua stack and lua_setglobal takes it off again, so the stack
    // ends as it began.
    engine::lua::Push(lua.raw(), object);
    lua_setglobal(lua.raw(), name);
}

// A package with the loading words and settings, a runtime over it, a
// screen of the test's size and the channel's answers.
class ScreensTest : public ::testing::Test {
protected:
    // SHORT has just two characters in English, fewer than the three that the loading text's
    // animation takes off, which makes it the edge case for that animation.
    void SetUp() override {
        package.Write("Resources/words.txt", "LOADING=Loading...|||加载中...\r\nSHORT=ab|||短\r\n");
        Settings(R"({"showHealthNotice": true, "showVeskoGameCode": true, "code1": "A", "code2": "B",
                     "code3": "C", "code4": "D", "code5": "E", "code6": "F"})");
    }
    // The screen is uninstalled last, after the runtime that may use it is gone. It is a member of
    // this fixture, so leaving it installed would keep a pointer to a destroyed object.
    void TearDown() override {
        log.reset();
        rt.reset();
        Screen::Install(nullptr);
    }
    // The argument is the JSON object of fields, braces included. It replaces the whole asset, so
    // settings from an earlier call are not merged in; call it before the Start that should see
    // them.
    void Settings(const std::string& fields) {
        package.Write("Resources/SettingAsset.asset", R"({"type": "SettingAsset", "fields": )" + fields + "}");
    }
    // May be called repeatedly in one test. The old log and runtime are destroyed before the
    // screen changes size and before the new runtime exists, so two runtimes never overlap. The
    // channel's reply is installed last, from the fixture's current channel and language.
    void Start(int width = 2048, int height = 1536) {
        log.reset();
        rt.reset();
        screen.SetResolution(width, height, false);
        Screen::Install(&screen);
        rt = std::make_unique<TestRuntime>(package.root());
        log = std::make_unique<LogCapture>();
        Channel(channel, language);
    }
    // The reply holds copies of the two strings. Assigning to the language or channel field
    // afterwards changes nothing until Start or Channel is called again.
    void Channel(const std::string& name, const std::string& lang) {
        channel = name;
        language = lang;
        KQUtils::SetNativeReply([name, lang](const std::string& cls, const std::string&, int action,
                                             const std::string&) -> std::optional<std::string> {
            if (cls == VESKO::KQChannelUtils::kNativeClass &&
                action == VESKO::KQChannelUtils::ACTION_RETURN_STR_GET_SYSTEM_LANGUAGE)
                return lang;
            if (cls == KQUtils::kNativeClass && action == KQUtils::_ACTION_RETSTR_GET_VESKO_CHANNEL_NAME) return name;
            return std::string();
        });
    }
    void Step(int frames = 1) { rt->StepFrames(frames); }

    PackageFolder package;
    ScreenState screen;
    std::unique_ptr<TestRuntime> rt;
    std::unique_ptr<LogCapture> log;
    std::string channel = "GOOGLE";
    std::string language = "english";
};

// ---- the splash -------------------------------------------------------------

class StaticSplashTest : public ScreensTest {
protected:
    // The two pictures have different widths, 1024 and 600, so a test can tell by the width which
    // one was chosen. Their shapes are 4:3 and 3:4.
    void SetUp() override {
        ScreensTest::SetUp();
        splashFolder = package.root() / "StreamingAssets" / "Splash";
        fs::create_directories(splashFolder);
        Picture("Default-Landscape.png", 1024, 768);
        Picture("Default-Portrait.png", 600, 800);
    }
    // Writes a real PNG file of the given size. The pixels are never filled in, because the tests
    // look at the picture's size and not at its content.
    void Picture(const std::string& name, int w, int h) {
        Texture2D tex(w, h, TextureFormat::RGB24, false);
        const auto png = tex.EncodeToPNG();
        std::ofstream(splashFolder / name, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                                   static_cast<std::streamsize>(png.size()));
    }
    void StartWithData(int w, int h) {
        Start(w, h);
        // The path is set on the runtime's own application object, so it has to be set again after
        // each Start and before Show looks for a picture.
        rt->runtime().app().set_streamingAssetsPath((package.root() / "StreamingAssets").string());
    }
    static Vector3 QuadScale(VESKO::StaticSplash* s) { return s->mSplashQuad->transform()->localScale(); }

    fs::path splashFolder;
};

TEST_F(StaticSplashTest, TheScreensShapeChoosesThePictureAndItCoversTheScreen) {
    // The picture keeps its shape and is enlarged until it covers the screen. At 2400x1200 the
    // visible area is 2:1: the 4:3 picture fits the width and stands 1.5 times as high as the
    // view. At 900x1600 the portrait picture fits the height and is 4/3 as wide as the view. At
    // 1000x1000 the portrait picture fits the width and is 4/3 as high.
    const struct {
        const char* name;
        int w, h;
        int pictureW;
        bool cutTopBottom, cutSides;
    } cases[] = {
        {"1024x768 on 2048x1536 fills exactly", 2048, 1536, 1024, false, false},
        {"a wider screen cuts top and bottom", 2400, 1200, 1024, true, false},
        {"a tall screen takes the portrait picture", 900, 1600, 600, false, true},
        {"a square screen is not wider than tall", 1000, 1000, 600, true, false},
    };
    for (const auto& c : cases) {
        // A new runtime for each row. Show refuses a second splash and logs an error, so the row
        // also relies on the previous splash having gone with its runtime.
        StartWithData(c.w, c.h);
        VESKO::StaticSplash::Show("Splash");
        VESKO::StaticSplash* s = VESKO::StaticSplash::sLastStaticSplash.get();
        ASSERT_NE(s, nullptr) << c.name;
        ASSERT_NE(s->picture(), nullptr) << c.name;
        EXPECT_EQ(s->picture()->width(), c.pictureW) << c.name;
        EXPECT_EQ(s->material()->mainTexture(), s->picture()) << c.name;
        const Vector2 v = s->visibleSize();
        EXPECT_NEAR(v.x / v.y, static_cast<float>(c.w) / static_cast<float>(c.h), 1e-3f) << c.name;
        const Vector3 q = QuadScale(s);
        // The tolerance grows with the view, because the visible size is in world units that
        // depend on the camera.
        const float tol = 1e-4f * v.x;
        // On the side that is cut the quad must exceed the view by more than the tolerance; on the
        // other side it must match it. A picture that was stretched to fit would fail the first of
        // these.
        if (c.cutTopBottom) {
            EXPECT_NEAR(q.x, v.x, tol) << c.name;
            EXPECT_GT(q.y, v.y + tol) << c.name;
        } else if (c.cutSides) {
            EXPECT_NEAR(q.y, v.y, tol) << c.name;
            EXPECT_GT(q.x, v.x + tol) << c.name;
        } else {
            EXPECT_NEAR(q.x, v.x, tol) << c.name;
            EXPECT_NEAR(q.y, v.y, tol) << c.name;
        }
        EXPECT_EQ(q.z, 1) << c.name;
        EXPECT_EQ(log->ErrorCount(), 0) << c.name << log->Dump();
    }
}

// The camera clears depth alone, so what the other cameras drew stays under the splash, and its
// high depth makes it draw after cameras of lower depth. The far position keeps the quad away from
// scene content near the origin.
TEST_F(StaticSplashTest, ItsCameraDrawsOverEveryOtherFromFarAway) {
    StartWithData(2048, 1536);
    VESKO::StaticSplash::Show("Splash");
    VESKO::StaticSplash* s = VESKO::StaticSplash::sLastStaticSplash.get();
    auto* cam = s->GetComponent<Camera>();
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->depth(), 99);
    EXPECT_EQ(cam->clearFlags(), CameraClearFlags::Depth);
    EXPECT_EQ(s->transform()->position(), Vector3(1000, 1000, 1000));
    EXPECT_EQ(s->gameObject()->name(), "__StaticSplash__");
    EXPECT_EQ(s->mSplashQuad->name(), "__splashQuad");
    EXPECT_EQ(s->mSplashQuad->transform()->localPosition(), Vector3(0, 0, 1));
    EXPECT_EQ(s->material()->shader()->name(), "VKShader/Color");

    screen.SetResolution(64, 48, false);  // frames are drawn from here on
    // An ordinary load replaces the current scene and destroys its objects, so the splash must
    // have been marked to persist.
    SceneManager::LoadScene(SceneManager::CreateScene("Other").name());
    Step(2);
    EXPECT_NE(VESKO::StaticSplash::sLastStaticSplash.get(), nullptr) << "it survives scene loads";
}

// With no picture there is no shape to keep, so the quad takes exactly the visible size and
// nothing is cut.
TEST_F(StaticSplashTest, WithoutAPictureTheQuadShowsTheBareMaterial) {
    fs::remove(splashFolder / "Default-Landscape.png");
    StartWithData(2048, 1536);
    VESKO::StaticSplash::Show("Splash");
    VESKO::StaticSplash* s = VESKO::StaticSplash::sLastStaticSplash.get();
    EXPECT_EQ(s->picture(), nullptr);
    EXPECT_EQ(QuadScale(s), Vector3(s->visibleSize().x, s->visibleSize().y, 1));
    EXPECT_EQ(log->ErrorCount(), 0) << "a missing picture is no error";
}

TEST_F(StaticSplashTest, APathOutsideTheDataFolderIsRefused) {
    StartWithData(2048, 1536);
    // The third path begins inside the folder and then climbs out of it, so looking at the start
    // of the path is not enough: the dots have to be resolved first. A refused path still creates
    // a splash, just without a picture, so it must be hidden before the next Show.
    for (const char* path : {"../Splash", "/etc", "Splash/../../x"}) {
        VESKO::StaticSplash::Show(path);
        VESKO::StaticSplash* s = VESKO::StaticSplash::sLastStaticSplash.get();
        ASSERT_NE(s, nullptr) << path;
        EXPECT_EQ(s->picture(), nullptr) << path;
        EXPECT_TRUE(log->Contains(LogType::Error, "is not inside the data folder")) << path;
        VESKO::StaticSplash::Hide();
    }
}

TEST_F(StaticSplashTest, OneSplashAtATimeAndHideFadesItOut) {
    StartWithData(64, 48);  // frames are drawn here: a small screen
    // Hide without a splash logs an error and does not crash.
    VESKO::StaticSplash::Hide();
    EXPECT_TRUE(log->Contains(LogType::Error, "需要先调用StaticSplash.Show"));

    VESKO::StaticSplash::Show("Splash");
    // Keeps track of the first splash after the static handle has moved on to another one.
    Handle<VESKO::StaticSplash> first = VESKO::StaticSplash::sLastStaticSplash;
    VESKO::StaticSplash::Show("Elsewhere");
    EXPECT_TRUE(log->Contains(LogType::Error, "仅能存在一个静态Splash!"));
    EXPECT_EQ(VESKO::StaticSplash::sLastStaticSplash.get(), first.get()) << "the first is untouched";
    EXPECT_EQ(VESKO::StaticSplash::sLastSplashPath, "Splash");

    // Both are taken before Hide, since the static handle lets go of the splash at once. The
    // references show the fade while it runs and the destruction of the picture after it.
    Ref<Texture2D> picture = first->picture();
    Ref<Material> material = first->material();
    // Hide gives up the static handle immediately and lets the object fade on its own. That is why
    // the Show right after it succeeds although the old splash is still on the screen.
    VESKO::StaticSplash::Hide();
    VESKO::StaticSplash::Show("Splash");
    EXPECT_NE(VESKO::StaticSplash::sLastStaticSplash.get(), first.get()) << "a new Show is accepted at once";

    rt->StepSeconds(0.14);
    EXPECT_FLOAT_EQ(material->color().a, 1) << "the fade waits 0.15 s";
    // This brings the time to 0.30 s. The fade began at 0.15 s and lasts 0.3 s, so it is half done
    // and alpha is near 0.5; the wide bounds allow for frame steps.
    rt->StepSeconds(0.16);
    EXPECT_GT(material->color().a, 0.3f);
    EXPECT_LT(material->color().a, 0.7f) << "linear over 0.3 s";
    // At 0.55 s in total the fade, due to end at 0.45 s, is over and the object has been
    // destroyed.
    rt->StepSeconds(0.25);
    EXPECT_TRUE(first.IsNull());
    EXPECT_TRUE(picture.IsNull()) << "the picture goes with it";
    EXPECT_NE(VESKO::StaticSplash::sLastStaticSplash.get(), nullptr) << "the new one stays";
}

TEST_F(StaticSplashTest, ScriptsShowAndHide) {
    StartWithData(2048, 1536);
    LuaState lua;
    // The handle must appear to Lua as nil after Hide, even though the fading object still exists
    // at that moment.
    luatest::Script(lua, R"(
        VESKO.StaticSplash.Show("Splash")
        local s = VESKO.StaticSplash.sLastStaticSplash
        assert(s ~= nil and s.picture.width == 1024)
        VESKO.StaticSplash.Hide()
        assert(VESKO.StaticSplash.sLastStaticSplash == nil)
    )");
}

// ---- the launch screen ---------------------------------------------------------

class LaunchSceneTest : public ScreensTest {
protected:
    // The launch screen's tree, made inactive so that its fields are set
    // before it starts.
    LaunchSceneScript* MakeLaunch() {
        // All fields are filled in before the frames at the end run the script's Start, which
        // chooses between the two language panels.
        GameObject* root = GameObject::CreateWithTransform<RectTransform>("Launch");
        auto* launch = root->AddComponent<LaunchSceneScript>();
        for (const char* lang : {"CN", "EN"}) {
            auto* panel = Ui(root, std::string("Panel_") + lang);
            auto* bar = Ui(panel->gameObject(), std::string("Bar_") + lang)->gameObject()->AddComponent<Slider>();
            // The width of 400 is what the script later reports as progressBarWidth.
            bar->GetComponent<RectTransform>()->set_sizeDelta({400, 20});
            auto* figure = Ui(panel->gameObject(), std::string("Figure_") + lang)->gameObject()->AddComponent<SkeletonGraphic>();
            // This is the figure's starting place, which the script must remember as sourcePos;
            // moving along the bar is measured from it.
            figure->rectTransform()->set_anchoredPosition({-200, 30});
            auto* text = Ui(panel->gameObject(), std::string("Text_") + lang)->gameObject()->AddComponent<Text>();
            if (std::string(lang) == "CN") {
                launch->Panel_CN = panel;
                launch->ProgressBar_CN = bar;
                launch->Loading_CN = figure;
                launch->LoadingText_CN = text;
            } else {
                launch->Panel_EN = panel;
                launch->ProgressBar_EN = bar;
                launch->Loading_EN = figure;
                launch->LoadingText_EN = text;
            }
        }
        launch->HealthText = Ui(root, "Health")->gameObject()->AddComponent<Text>();
        launch->CopyRightText = Ui(root, "CopyRight")->gameObject()->AddComponent<Text>();
        // Text that is not empty, so a notice the script clears can be told from one it never
        // touched.
        launch->CopyRightText->set_text("placeholder");
        Step(2);  // Start and its one-frame wait
        return launch;
    }
    static RectTransform* Ui(GameObject* parent, const std::string& name) {
        auto* rt = static_cast<RectTransform*>(GameObject::CreateWithTransform<RectTransform>(name)->transform());
        // With false the new object keeps its local values and is placed relative to its parent
        // instead of holding its world position.
        rt->SetParent(parent->transform(), false);
        return rt;
    }
};

// The game code appears only when the language is Chinese and the setting is on: the first row has
// the setting but English, the third has Chinese but no setting, and both end with an empty
// notice. The health notice follows its setting in either language.
TEST_F(LaunchSceneTest, TheLanguageChoosesThePanelAndTheNotices) {
    const struct {
        const char* lang;
        bool health, gameCode;
        bool chinese;
        const char* copyRight;
    } cases[] = {
        {"english", true, true, false, ""},
        {"chinese", true, true, true, "F C B\nA D E"},
        {"chinese", false, false, true, ""},
    };
    for (const auto& c : cases) {
        Settings(std::string(R"({"code1": "A", "code2": "B", "code3": "C", "code4": "D", "code5": "E", "code6": "F",)") +
                 R"("showHealthNotice": )" + (c.health ? "true" : "false") + R"(, "showVeskoGameCode": )" +
                 (c.gameCode ? "true" : "false") + "}");
        // Set before Start, which passes the field on to the scripted channel.
        language = c.lang;
        Start();
        LaunchSceneScript* l = MakeLaunch();
        EXPECT_EQ(l->Panel_CN->gameObject()->activeSelf(), c.chinese) << c.lang;
        EXPECT_EQ(l->Panel_EN->gameObject()->activeSelf(), !c.chinese) << c.lang;
        EXPECT_EQ(l->ProgressBar.get(), c.chinese ? l->ProgressBar_CN.get() : l->ProgressBar_EN.get()) << c.lang;
        EXPECT_EQ(l->LoadingText.get(), c.chinese ? l->LoadingText_CN.get() : l->LoadingText_EN.get()) << c.lang;
        EXPECT_EQ(l->HealthText->gameObject()->activeSelf(), c.health) << c.lang;
        EXPECT_EQ(l->CopyRightText->text(), c.copyRight) << c.lang;
        EXPECT_EQ(l->loadingStr, c.chinese ? "加载中..." : "Loading...") << c.lang;
        // "加载中..." is 12 bytes in UTF-8 but 6 characters. A byte count would make the dots
        // animation cut in the wrong place.
        EXPECT_EQ(l->loadingStrLength, c.chinese ? 6 : 10) << c.lang << ": counted in characters";
        EXPECT_EQ(l->sourcePos, Vector2(-200, 30)) << c.lang;
        EXPECT_FLOAT_EQ(l->progressBarWidth, 400) << c.lang;
    }
}

TEST_F(LaunchSceneTest, TheLoadingWordCyclesThroughItsDotsHalfASecondEach) {
    // The text shows the word without its last three characters, then without two, one and none,
    // and starts again. "Loading..." has 10 characters, so 7, 8, 9 and 10 are shown. "ab" has 2,
    // so the counts are -1, 0, 1 and 2, and the first two steps are empty. A missing word stays
    // empty throughout.
    const struct {
        const char* lang;
        const char* key;
        std::vector<std::string> shown;
    } cases[] = {
        {"english", "LOADING", {"Loading", "Loading.", "Loading..", "Loading...", "Loading"}},
        {"chinese", "LOADING", {"加载中", "加载中.", "加载中..", "加载中...", "加载中"}},
        {"english", "SHORT", {"", "", "a", "ab", ""}},
        {"english", "MISSING", {"", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        language = c.lang;
        Start();
        LaunchSceneScript* l = MakeLaunch();
        // Replaces the word the script loaded in Start. The length must be set along with it, as
        // the animation works from that field.
        l->loadingStr = I18N::Get(c.key);
        l->loadingStrLength = LaunchSceneScript::CharacterCount(l->loadingStr);
        l->StartCoroutine(l->UpdateText());
        // Read in the middle of each half second.
        std::vector<std::string> shown{l->LoadingText->text()};
        // A quarter second moves the readings to 0.75, 1.25, 1.75 and 2.25 s, halfway between two
        // changes, so a frame more or less cannot alter what is read.
        rt->StepSeconds(0.25);
        for (int i = 1; i < 5; ++i) {
            rt->StepSeconds(0.5);
            shown.push_back(l->LoadingText->text());
        }
        EXPECT_EQ(shown, c.shown) << c.lang << " " << c.key;
    }
}

// A count above the length gives the whole text, and zero or a negative count gives an empty one.
// The byte \xff, which is not valid UTF-8, counts as one character. Its literal is split before b
// because b is a hex digit and would otherwise join the escape.
TEST(LaunchSceneText, FirstCharactersCutsWholeCharacters) {
    const struct {
        const char* text;
        int n;
        const char* want;
    } cases[] = {{"abc", 2, "ab"}, {"abc", 5, "abc"}, {"abc", 0, ""}, {"abc", -3, ""},
                 {"加载中", 2, "加载"}, {"", 2, ""}, {"a\xff" "b", 2, "a\xff"}};
    for (const auto& c : cases) EXPECT_EQ(LaunchSceneScript::FirstCharacters(c.text, c.n), c.want) << c.text << c.n;
    EXPECT_EQ(LaunchSceneScript::CharacterCount("加载中..."), 6);
}

TEST_F(LaunchSceneTest, TheFigureRidesOnTheBar) {
    Start();
    LaunchSceneScript* l = MakeLaunch();
    l->ProgressTo(0.5f);
    // Long enough for the bar's tween to finish. The figure then stands at -200 + 0.5 * 400 = 0,
    // and its height has not changed.
    rt->StepSeconds(0.35);
    EXPECT_FLOAT_EQ(l->ProgressBar->value(), 0.5f);
    EXPECT_NEAR(l->Loading->rectTransform()->anchoredPosition().x, -200 + 0.5f * 400, 1e-3f);
    EXPECT_FLOAT_EQ(l->Loading->rectTransform()->anchoredPosition().y, 30);

    // One frame lets the new tween get under way, so that it is still playing when the object is
    // destroyed. A tween left behind would go on writing to a slider that no longer exists.
    l->ProgressTo(1.0f);
    Step();
    Object::Destroy(l->gameObject());
    // Destroy takes effect with this frame, so the tweens are counted after it.
    Step();
    EXPECT_EQ(Tweens::TotalPlayingTweens(), 0) << "its bar's tweens are killed with it";
}

TEST_F(LaunchSceneTest, ScriptsDriveTheProgress) {
    Start();
    LaunchSceneScript* l = MakeLaunch();
    LuaState lua;
    SetObject(lua, "launch", l);
    // Checks that scripts can read the fields as well as call the method; the C++ side then looks
    // at the bar.
    luatest::Script(lua, R"(
        assert(launch.loadingStr == "Loading...")
        launch:ProgressTo(0.25)
    )");
    rt->StepSeconds(0.4);
    EXPECT_FLOAT_EQ(l->ProgressBar->value(), 0.25f);
}

// ---- the loading scene ------------------------------------------------------------

class LoadingSceneTest : public ScreensTest {
protected:
    // The callbacks build each scene's objects when that scene loads, so finding MenuThing or
    // GameThing tells which scenes are loaded. The loading scene needs a CanvasGroup beside its
    // script, since the fades work on that group's alpha. Scenes are then loaded by file name
    // without folder or extension.
    void SetUp() override {
        ScreensTest::SetUp();
        Start(640, 480);
        SceneManager::AddBuildScene("Scenes/Menu.json", [](Scene) { GameObject::Create("MenuThing"); });
        SceneManager::AddBuildScene("Scenes/Game.json", [](Scene) { GameObject::Create("GameThing"); });
        SceneManager::AddBuildScene("Scenes/Loading.json", [](Scene) {
            GameObject* go = GameObject::CreateWithTransform<RectTransform>("LoadingRoot");
            go->AddComponent<CanvasGroup>();
            go->AddComponent<LoadingSceneScript>();
        });
        SceneManager::LoadScene("Menu");
        Step();
        // Waits a frame for the load, so that every test starts with Menu in place as the scene to
        // leave.
        ASSERT_NE(GameObject::Find("MenuThing"), nullptr);
    }
    // Looks the object up afresh at each call and answers null once it has been removed, so no
    // test holds on to a stale pointer.
    static CanvasGroup* Group() {
        GameObject* go = GameObject::Find("LoadingRoot");
        return go ? go->GetComponent<CanvasGroup>() : nullptr;
    }
};

TEST_F(LoadingSceneTest, ASwitchFadesInSwapsTheScenesFadesOutAndRemovesItself) {
    // The 0.5 is the wait in seconds between leaving the old scene and loading the target. The
    // state fields are set during the call, before any frame, so IsLoading can be relied on at
    // once.
    LoadingSceneScript::Load("Game", "Loading", 0.5f);
    EXPECT_TRUE(LoadingSceneScript::IsLoading);
    EXPECT_EQ(LoadingSceneScript::CurrentSceneName, "Menu");
    Step(2);
    ASSERT_NE(Group(), nullptr);
    EXPECT_LT(Group()->alpha(), 0.5f) << "it starts transparent";
    // The fade in takes 0.2 s, and this is a little more. The old scene must stay until the screen
    // is covered, so its unloading is checked after this point.
    rt->StepSeconds(0.25);
    EXPECT_FLOAT_EQ(Group()->alpha(), 1) << "faded in over 0.2 s";
    Step(2);
    EXPECT_EQ(GameObject::Find("MenuThing"), nullptr) << "the previous scene is unloaded";
    EXPECT_EQ(GameObject::Find("GameThing"), nullptr) << "during the wait";

    // Longer than the 0.5 s wait, so the target is loaded by now, but short enough that the
    // loading object is still there with its fade out unfinished.
    rt->StepSeconds(0.6);
    EXPECT_NE(GameObject::Find("GameThing"), nullptr);
    EXPECT_NE(Group(), nullptr) << "the loading object survives the target's load";
    EXPECT_TRUE(LoadingSceneScript::IsLoading);
    // Lets the fade out end; the extra frames let the loading object be destroyed.
    rt->StepSeconds(0.3);
    Step(3);
    EXPECT_EQ(Group(), nullptr) << "faded out and removed";
    EXPECT_FALSE(LoadingSceneScript::IsLoading);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Game");
    // The event is static and outlives the object, so a handler left in it would refer to a
    // destroyed script.
    EXPECT_FALSE(static_cast<bool>(KQUtils::OnGetFreeRewardVideoClose)) << "unsubscribed when destroyed";
    EXPECT_EQ(log->ErrorCount(), 0) << log->Dump();
}

// The refused call must leave the running switch's target alone. Once that switch is over the same
// call is accepted, and the scene it starts from is now Game.
TEST_F(LoadingSceneTest, LoadDuringASwitchIsIgnoredAndWorksAfterIt) {
    LoadingSceneScript::Load("Game", "Loading", 0);
    Step();
    LoadingSceneScript::Load("Menu", "Loading", 0);
    EXPECT_EQ(LoadingSceneScript::TargetSceneName, "Game") << "the second call is ignored";
    rt->StepSeconds(1);
    EXPECT_FALSE(LoadingSceneScript::IsLoading);
    EXPECT_NE(GameObject::Find("GameThing"), nullptr);

    LoadingSceneScript::Load("Menu", "Loading", 0);
    EXPECT_EQ(LoadingSceneScript::CurrentSceneName, "Game");
    rt->StepSeconds(1);
    EXPECT_NE(GameObject::Find("MenuThing"), nullptr);
    EXPECT_FALSE(LoadingSceneScript::IsLoading);
}

// IsLoading blocks further calls, so a failure that left it set would shut out all later switches.
// Both failures here are followed by a check of the flag, and the last Load shows that switching
// still works.
TEST_F(LoadingSceneTest, AFailedSwitchClearsIsLoadingSoTheNextLoadWorks) {
    // An unknown target: the switch ends with an error.
    LoadingSceneScript::Load("Nowhere", "Loading", 0);
    // This failure comes to light during the switch, so frames must run first. The loading object
    // has to go as well, or it would stay over the scene.
    rt->StepSeconds(1);
    EXPECT_FALSE(LoadingSceneScript::IsLoading);
    EXPECT_EQ(Group(), nullptr);
    EXPECT_TRUE(log->Contains(LogType::Error, "cannot load the scene \"Nowhere\"")) << log->Dump();

    // An unknown loading scene: nothing would run the switch.
    LoadingSceneScript::Load("Game", "NoLoadingScene", 0);
    // Checked without a single frame: here the call itself must clear the flag.
    EXPECT_FALSE(LoadingSceneScript::IsLoading);

    LoadingSceneScript::Load("Game", "Loading", 0);
    rt->StepSeconds(1);
    EXPECT_NE(GameObject::Find("GameThing"), nullptr);
    EXPECT_FALSE(LoadingSceneScript::IsLoading);
}

TEST_F(LoadingSceneTest, TheSwitchWaitsWhileAnAdPlays) {
    // The flag is static, so the test must set it back. With a wait of 0 it is the one thing
    // holding the switch, and 2 s is ample for an ordinary switch to finish.
    LoadingSceneScript::IsAdPlaying = true;
    LoadingSceneScript::Load("Game", "Loading", 0);
    rt->StepSeconds(2);
    EXPECT_EQ(GameObject::Find("GameThing"), nullptr);
    // Clearing the flag is enough for the waiting switch to go on; no second Load is made.
    LoadingSceneScript::IsAdPlaying = false;
    rt->StepSeconds(1);
    EXPECT_NE(GameObject::Find("GameThing"), nullptr);
}

TEST_F(LoadingSceneTest, ScriptsStartASwitch) {
    LuaState lua;
    // The asserts run in the same script as the call, so no frame can have passed: Load must set
    // both fields before it returns.
    luatest::Script(lua, R"(
        LoadingSceneScript.Load("Game", "Loading", 0)
        assert(LoadingSceneScript.IsLoading)
        assert(LoadingSceneScript.TargetSceneName == "Game")
    )");
    rt->StepSeconds(1);
    EXPECT_NE(GameObject::Find("GameThing"), nullptr);
}

// ---- the launch-screen switches --------------------------------------------------------

class LaunchSwitchTest : public ScreensTest {
protected:
    // The root is inactive so that a component added to it does not run until the test activates
    // it, when all the children are in place. They sit one level down, under box, so a search of
    // the root's direct children would not find them.
    GameObject* Tree() {
        GameObject* root = GameObject::Create("Launch");
        root->SetActive(false);
        GameObject* box = GameObject::Create("box");
        box->transform()->SetParent(root->transform(), false);
        for (const char* n : {"en", "zh", "launchtip"}) GameObject::Create(n)->transform()->SetParent(box->transform(), false);
        return root;
    }
    static bool Shown(GameObject* root, const char* name) {
        // Reads the object's own switch. The search has to find switched-off objects too, as one
        // of zh and en is off after the choice.
        return KQUtils::FindGameObjectByNameInAllChildren(root, name)->activeSelf();
    }
};

// Tip channels are compared with their exact spelling: TAPTAP shows the tip, taptap does not. The
// tip and the language are independent, and an empty language answer ends in the English variant
// here.
TEST_F(LaunchSwitchTest, TheChannelDecidesTheLaunchTipAndTheLanguageTheVariant) {
    const struct {
        const char* channel;
        const char* lang;
        bool tip, chinese;
    } cases[] = {
        {"TAPTAP", "chinese", true, true},  {"AUDIT", "english", true, false}, {"MMY", "", true, false},
        {"HUAWEI", "chinese", false, true}, {"taptap", "english", false, false}, {"", "english", false, false},
        {"GOOGLE_PLAY", "english", false, false},
    };
    Start();
    for (const auto& c : cases) {
        // One runtime serves all the rows, so the reply is replaced for each. Trees from earlier
        // rows remain, but the search starts from the row's own root.
        Channel(c.channel, c.lang);
        GameObject* root = Tree();
        root->AddComponent<GameLauchEx>();
        root->SetActive(true);
        EXPECT_EQ(Shown(root, "launchtip"), c.tip) << c.channel;
        EXPECT_EQ(Shown(root, "zh"), c.chinese) << c.channel;
        EXPECT_EQ(Shown(root, "en"), !c.chinese) << c.channel;
    }
    for (std::string_view ch : GameLauchEx::kTipChannels) EXPECT_TRUE(GameLauchEx::ShowsLaunchTip(ch)) << ch;

    GameObject* bare = GameObject::Create("Bare");
    bare->AddComponent<GameLauchEx>();
    EXPECT_EQ(log->ErrorCount(), 0) << "missing children are skipped";
}

TEST_F(LaunchSwitchTest, TheSingleGameSwitchPicksTheObject) {
    for (bool single : {true, false}) {
        Settings(std::string(R"({"isSingleGameApp": )") + (single ? "true" : "false") + "}");
        Start();
        GameObject* root = GameObject::Create("Launch");
        root->SetActive(false);
        // Both objects are assigned while the root is still inactive; activating it is what makes
        // the component read the setting and switch them.
        auto* ex = root->AddComponent<GameLauchEx2>();
        ex->mSingleObject = GameObject::Create("single");
        ex->mBoxObject = GameObject::Create("box");
        root->SetActive(true);
        EXPECT_EQ(ex->mSingleObject->activeSelf(), single);
        EXPECT_EQ(ex->mBoxObject->activeSelf(), !single);

        GameObject* half = GameObject::Create("Half");
        half->SetActive(false);
        auto* ex2 = half->AddComponent<GameLauchEx2>();
        GameObject* lone = GameObject::Create("lone");
        // The lone object starts in the opposite state to the one the switch would give it: with
        // single true it is off and would be turned on. Any change would therefore be seen.
        lone->SetActive(!single);
        ex2->mSingleObject = lone;
        half->SetActive(true);
        EXPECT_EQ(lone->activeSelf(), !single) << "with one object missing nothing changes";
    }
}

}  // namespace
