// The UI root: SetUI with and without a root, the camera it makes or finds,
// the canvas scaler, and the two builders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/GameConfigPath.h"
#include "app/ZGUITools.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/host/TestRuntime.h"
#include "engine/log/LogCapture.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// An ofstream does not create folders, so the parents are made first. The temporary stream closes
// at the end of its statement, so the file is complete before anything reads it.
void Write(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// A package whose built-in resources hold "UI/UI Root": a canvas, no camera.
class ZGUIToolsTest : public ::testing::Test {
protected:
    // The package has to be on disk before the runtime is built on its folder. The log capture
    // starts last, so messages from the runtime's own start do not enter the exact warning counts
    // in the tests.
    void SetUp() override {
        package = MakeTempFolder("velor-uiroot");
        Write(package / "app.json", R"({"productName": "UIRoot", "scenes": ["Scenes/Main.scene"]})");
        // The prefab has no CanvasScaler either, so a scaler found on the root later was added by
        // SetUI. Its layer 5 comes back as the camera's culling mask.
        Write(package / "Resources/UI/UI Root.prefab", R"({"objects": [{"name": "UI Root", "layer": 5,
            "components": [{"type": "RectTransform"}, {"type": "Canvas"}]}]})");
        Write(package / "Scenes/Main.scene", R"({"objects": [{"name": "MainRoot"}]})");
        rt = std::make_unique<TestRuntime>(package);
        log = std::make_unique<LogCapture>();
    }
    // Teardown runs in reverse: the capture goes before the runtime it was started under, and the
    // folder is removed once no runtime is built on it.
    void TearDown() override {
        log.reset();
        rt.reset();
        fs::remove_all(package);
    }

    // Taken before and after SetUI, the count tells a camera that was found from one that was
    // newly made.
    static int CountCameras() { return static_cast<int>(GameObject::FindObjectsOfType<Camera>(true).size()); }

    fs::path package;
    std::unique_ptr<TestRuntime> rt;
    std::unique_ptr<LogCapture> log;
};

// Before the first SetUI the accessors answer null instead of failing, even the component lookup,
// which has no root to search.
TEST_F(ZGUIToolsTest, NothingBeforeSetUI) {
    EXPECT_EQ(ZGUITools::uiCamera(), nullptr);
    EXPECT_EQ(ZGUITools::UICamera(), nullptr);
    EXPECT_EQ(ZGUITools::uiRoot(), nullptr);
    EXPECT_EQ(ZGUITools::GetUIRootSrc<CanvasScaler>(), nullptr);
}

TEST_F(ZGUIToolsTest, WithoutARootInstantiatesTheBuiltInRootWithACameraItRendersThrough) {
    ZGUITools::SetUI(nullptr);
    // Read together, the two counts say that the missing-root warning is logged once and that no
    // other warning comes with it.
    EXPECT_EQ(log->CountContaining(ZGUITools::kMissingRootWarning), 1) << log->Dump();
    EXPECT_EQ(log->Count(LogType::Warning), 1);

    Canvas* canvas = ZGUITools::uiRoot();
    ASSERT_NE(canvas, nullptr);
    // The "(Clone)" suffix marks an instance of the prefab rather than the prefab itself.
    EXPECT_EQ(canvas->gameObject()->name(), "UI Root(Clone)");
    EXPECT_EQ(canvas->renderMode(), RenderMode::ScreenSpaceCamera);
    EXPECT_FALSE(canvas->pixelPerfect());

    Camera* camera = ZGUITools::uiCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(ZGUITools::UICamera(), camera);
    EXPECT_EQ(canvas->worldCamera(), camera) << "the canvas is not left without its camera";
    Transform* t = camera->transform();
    // The name is compared letter by letter, so this spelling has to match the one SetUI gives the
    // object.
    EXPECT_EQ(camera->gameObject()->name(), "UI Camra");
    EXPECT_EQ(t->parent(), canvas->transform());
    // These values are relative to the canvas, so they hold wherever the canvas stands and however
    // it is scaled.
    EXPECT_EQ(t->localPosition(), Vector3(0, 0, -100));
    EXPECT_EQ(t->localScale(), Vector3::one());
    EXPECT_EQ(t->localRotation(), Quaternion::identity());
    // The direction comes out of floating-point rotation, so the length of the difference is held
    // under a small tolerance instead of testing for equality.
    EXPECT_LT((t->forward() - canvas->transform()->forward()).magnitude(), 1e-5f)
        << "it looks along the canvas's forward axis";
    // A culling mask has one bit for each layer: layer 5 is bit 5, so the mask is 32 and objects
    // on other layers are not drawn by this camera.
    EXPECT_EQ(camera->cullingMask(), 1 << 5) << "the layer UI only";
    EXPECT_EQ(camera->depth(), static_cast<float>(GameConfigPath::UICAMERADEPTH));
    // Clearing only depth keeps the colours that cameras of lower depth have drawn, so the UI
    // appears on top of them.
    EXPECT_EQ(camera->clearFlags(), CameraClearFlags::Depth);
    EXPECT_TRUE(camera->orthographic());
    EXPECT_FLOAT_EQ(camera->orthographicSize(), 5);
    EXPECT_FLOAT_EQ(camera->nearClipPlane(), 0.1f);
    EXPECT_FLOAT_EQ(camera->farClipPlane(), 500);

    auto* scaler = ZGUITools::GetUIRootSrc<CanvasScaler>();
    ASSERT_NE(scaler, nullptr);
    EXPECT_EQ(scaler->uiScaleMode(), CanvasScaler::ScaleMode::ScaleWithScreenSize);
    EXPECT_FLOAT_EQ(scaler->scaleFactor(), 1);
    EXPECT_EQ(scaler->screenMatchMode(), CanvasScaler::ScreenMatchMode::MatchWidthOrHeight);
    // Halfway between 0 (width) and 1 (height), so both sides of the screen weigh the same in the
    // scale.
    EXPECT_FLOAT_EQ(scaler->matchWidthOrHeight(), 0.5f);
    EXPECT_FLOAT_EQ(scaler->referencePixelsPerUnit(), 100);

    // Kept across scene loads, camera and all.
    SceneManager::LoadScene("Main");
    rt->StepFrames(2);
    ASSERT_NE(ZGUITools::uiRoot(), nullptr);
    EXPECT_EQ(ZGUITools::uiCamera(), camera);
    // Finding MainRoot proves that the scene really changed. Without it, the surviving root and
    // camera would prove nothing.
    EXPECT_NE(GameObject::Find("MainRoot"), nullptr);
}

// SetUI must adopt what the root already has. The camera sits on an inactive child, so a search
// that skipped inactive objects would miss it and make a second one.
TEST_F(ZGUIToolsTest, ARootWithItsOwnCameraAndScalerGetsNeitherAgain) {
    GameObject* root = GameObject::CreateWithTransform<RectTransform>("MyRoot");
    auto* canvas = root->AddComponent<Canvas>();
    GameObject* camObject = GameObject::Create("Eye");
    camObject->transform()->SetParent(root->transform(), false);
    auto* own = camObject->AddComponent<Camera>();
    camObject->SetActive(false);  // inactive cameras count too
    auto* scaler = root->AddComponent<CanvasScaler>();
    // This differs from the 0.5 that SetUI gives a scaler it makes, so overwriting the existing
    // one would show.
    scaler->set_matchWidthOrHeight(1);
    const int cameras = CountCameras();

    ZGUITools::SetUI(root);
    EXPECT_EQ(log->Count(LogType::Warning), 0) << log->Dump();
    EXPECT_EQ(ZGUITools::uiRoot(), canvas);
    EXPECT_EQ(ZGUITools::uiCamera(), own);
    EXPECT_EQ(CountCameras(), cameras);
    EXPECT_EQ(root->GetComponents<CanvasScaler>().size(), 1u);
    EXPECT_FLOAT_EQ(scaler->matchWidthOrHeight(), 1) << "an existing scaler is left as it is";
    EXPECT_EQ(canvas->worldCamera(), own);
    EXPECT_TRUE(root->scene().data()->persistent) << "kept across scene loads";
}

// The named camera is not below the canvas, so SetUI still has to provide one there for uiCamera,
// yet it must not replace the worldCamera that was already set.
TEST_F(ZGUIToolsTest, ARenderCameraTheRootNamesIsKept) {
    GameObject* root = GameObject::CreateWithTransform<RectTransform>("Named");
    auto* canvas = root->AddComponent<Canvas>();
    auto* elsewhere = GameObject::Create("Elsewhere")->AddComponent<Camera>();
    canvas->set_worldCamera(elsewhere);
    ZGUITools::SetUI(root);
    ASSERT_NE(ZGUITools::uiCamera(), nullptr);
    EXPECT_NE(ZGUITools::uiCamera(), elsewhere) << "uiCamera is the one below the canvas";
    EXPECT_EQ(canvas->worldCamera(), elsewhere);
}

TEST_F(ZGUIToolsTest, ASecondCallFindsWhatTheFirstMade) {
    ZGUITools::SetUI(nullptr);
    Canvas* canvas = ZGUITools::uiRoot();
    Camera* camera = ZGUITools::uiCamera();
    ASSERT_NE(canvas, nullptr);
    const int cameras = CountCameras();
    // SetUI turns this off, so setting it to true first shows whether the second call applies the
    // settings again.
    canvas->set_pixelPerfect(true);

    ZGUITools::SetUI(canvas->gameObject());
    EXPECT_EQ(ZGUITools::uiRoot(), canvas);
    EXPECT_EQ(ZGUITools::uiCamera(), camera);
    EXPECT_EQ(CountCameras(), cameras);
    EXPECT_EQ(canvas->gameObject()->GetComponents<CanvasScaler>().size(), 1u);
    EXPECT_FALSE(canvas->pixelPerfect()) << "the render settings are applied again";
    // The one warning is from the first call. The second call passes a root and must not add
    // another.
    EXPECT_EQ(log->CountContaining(ZGUITools::kMissingRootWarning), 1);
}

TEST_F(ZGUIToolsTest, TheRootStartsAfreshWithTheNextRuntime) {
    ZGUITools::SetUI(nullptr);
    ASSERT_NE(ZGUITools::uiCamera(), nullptr);
    // The capture is released before its runtime goes down, as in TearDown. TearDown's own reset
    // then finds an empty pointer and does nothing.
    log.reset();
    rt->Restart();
    EXPECT_EQ(ZGUITools::uiCamera(), nullptr);
    EXPECT_EQ(ZGUITools::uiRoot(), nullptr);
}

// An object that is passed but has no Canvas is not replaced by the built-in root: one error is
// logged and uiRoot stays null.
TEST_F(ZGUIToolsTest, ARootWithoutACanvasIsAnError) {
    ZGUITools::SetUI(GameObject::Create("NoCanvas"));
    EXPECT_EQ(log->ErrorCount(), 1) << log->Dump();
    EXPECT_EQ(ZGUITools::uiRoot(), nullptr);
}

TEST_F(ZGUIToolsTest, AddButtonAndAddSpriteShowTheSpriteAtItsNativeSize) {
    Ref<Texture2D> tex(Asset::Create<Texture2D>(40, 20));
    // The sprite covers the whole 40 by 20 texture, and that is the size both builders are
    // expected to give their RectTransform.
    Ref<Sprite> sprite(Sprite::Create(tex, Rect(0, 0, 40, 20), Vector2(0.5f, 0.5f)));
    sprite->set_name("play");
    GameObject* parent = GameObject::CreateWithTransform<RectTransform>("Panel");

    int clicks = 0;
    GameObject* button = ZGUITools::AddButton(parent, sprite.get(), [&] { ++clicks; });
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->name(), "play");
    EXPECT_TRUE(button->activeSelf());
    EXPECT_EQ(button->transform()->parent(), parent->transform());
    auto* image = button->GetComponent<Image>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->sprite(), sprite.get());
    // The cast is unchecked, so it relies on the builder creating the button with a RectTransform
    // and not a plain Transform.
    EXPECT_EQ(static_cast<RectTransform*>(button->transform())->sizeDelta(), Vector2(40, 20));
    button->GetComponent<Button>()->onClick().Invoke();
    EXPECT_EQ(clicks, 1);
    // The callback is optional: without one there is still a Button whose onClick can be used,
    // with no persistent listeners.
    EXPECT_EQ(ZGUITools::AddButton(parent, sprite.get())->GetComponent<Button>()->onClick().GetPersistentEventCount(),
              0);

    // AddButton makes a new child, whereas AddSprite turns the object it is given into the image,
    // so the holder itself takes the sprite's name and size.
    GameObject* holder = GameObject::CreateWithTransform<RectTransform>("Holder");
    Image* shown = ZGUITools::AddSprite(holder, sprite.get(), 7);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(holder->name(), "play");
    EXPECT_EQ(shown->sprite(), sprite.get());
    EXPECT_EQ(static_cast<RectTransform*>(holder->transform())->sizeDelta(), Vector2(40, 20));
}

}  // namespace
