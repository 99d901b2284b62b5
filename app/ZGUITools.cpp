/*
 * Sets up the UI root and builds images and buttons. SetUI settles on a root object, remembers its
 * canvas, finds or creates the camera that renders it, adds a scaler if there is none and keeps
 * the root across scene loads. The canvas and camera are held in static handles that the header's
 * accessors read, and a runtime reset empties both. AddSprite and AddButton use neither handle, so
 * they work without SetUI.
 */
#include "app/ZGUITools.h"

#include "app/GameConfigPath.h"
#include "engine/assets/Resources.h"
#include "engine/assets/Sprite.h"
#include "engine/core/LayerMask.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/log/Debug.h"
#include "engine/math/Quaternion.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

using namespace engine;

// The flag is not cleared by the reset itself, so repeated SetUI calls add the callback just once.
void ZGUITools::RegisterReset() {
    if (resetRegistered_) return;
    resetRegistered_ = true;
    Runtime::RegisterStaticReset([] {
        uiCamera_ = nullptr;
        uiRoot_ = nullptr;
    });
}

namespace {

Camera* CreateUICamera(Canvas& canvas) {
    GameObject* go = GameObject::Create("UI Camra");
    Transform* t = go->transform();
    t->SetParent(canvas.transform(), false);
    t->set_localRotation(Quaternion::identity());
    t->set_localScale(Vector3::one());
    t->set_localPosition(Vector3(0, 0, -100));
    auto* camera = go->AddComponent<Camera>();
    const int uiLayer = LayerMask::NameToLayer("UI");
    // A project without a "UI" layer yields a negative index, which must not be shifted; the mask
    // is then 0 and the camera draws no layer. Layer 5, for example, gives 1 << 5 = 32.
    camera->set_cullingMask(uiLayer >= 0 ? (1 << uiLayer) : 0);
    camera->set_depth(static_cast<float>(GameConfigPath::UICAMERADEPTH));
    camera->set_clearFlags(CameraClearFlags::Depth);
    camera->set_orthographic(true);
    camera->set_orthographicSize(5);
    camera->set_nearClipPlane(0.1f);
    camera->set_farClipPlane(500);
    return camera;
}

}  // namespace

void ZGUITools::SetUI(GameObject* root) {
    RegisterReset();
    // The handle test also catches a pointer that is not null but whose object is already gone.
    if (root == nullptr || Handle<GameObject>(root).IsNull()) {
        Debug::LogWarning(kMissingRootWarning);
        GameObject* original = Resources::Load<GameObject>(GameConfigPath::UIROOT);
        if (original == nullptr) {
            Debug::LogError(std::string("ZGUITools.SetUI: the built-in resource \"") + GameConfigPath::UIROOT +
                            "\" is missing");
            return;
        }
        root = GameObject::Instantiate(original);
        if (root == nullptr) return;
    }
    auto* canvas = root->GetComponent<Canvas>();
    // Leaves before either handle is written, so an earlier UI root and camera stay in force.
    if (canvas == nullptr) {
        Debug::LogError("ZGUITools.SetUI: the UI root \"" + root->name() + "\" has no canvas");
        return;
    }
    uiRoot_ = canvas;
    canvas->set_renderMode(RenderMode::ScreenSpaceCamera);
    canvas->set_pixelPerfect(false);

    Camera* camera = root->GetComponentInChildren<Camera>(true);
    if (camera == nullptr) camera = CreateUICamera(*canvas);
    uiCamera_ = camera;
    // A canvas in camera space without a camera would draw as an overlay:
    // it renders through the UI camera unless the root names another one.
    if (canvas->worldCamera() == nullptr) canvas->set_worldCamera(camera);

    // A scaler already on the root keeps its own settings; these values apply only to one added
    // here.
    if (root->GetComponent<CanvasScaler>() == nullptr) {
        auto* scaler = root->AddComponent<CanvasScaler>();
        scaler->set_uiScaleMode(CanvasScaler::ScaleMode::ScaleWithScreenSize);
        scaler->set_scaleFactor(1);
        scaler->set_screenMatchMode(CanvasScaler::ScreenMatchMode::MatchWidthOrHeight);
        scaler->set_matchWidthOrHeight(0.5f);
        scaler->set_referencePixelsPerUnit(100);
    }
    Object::DontDestroyOnLoad(root);
}

Image* ZGUITools::AddSprite(GameObject* go, Sprite* sprite, int /*depth*/) {
    if (go == nullptr) return nullptr;
    auto* image = go->AddComponent<Image>();
    if (image == nullptr) return nullptr;
    // Named only once the image exists; without a sprite the object keeps its name.
    if (sprite != nullptr) go->set_name(sprite->name());
    image->set_sprite(sprite);
    image->SetNativeSize();
    return image;
}

GameObject* ZGUITools::AddButton(GameObject* parent, Sprite* sprite, std::function<void()> onClickMethod) {
    GameObject* go = GameObject::CreateWithTransform<RectTransform>(sprite != nullptr ? sprite->name() : "Button");
    // Inactive while it is put together, so the image and button first become active with the
    // parent, sprite and size already set. A null parent leaves the object without one.
    go->SetActive(false);
    if (parent != nullptr) go->transform()->SetParent(parent->transform(), false);
    auto* image = go->AddComponent<Image>();
    image->set_sprite(sprite);
    image->SetNativeSize();
    auto* button = go->AddComponent<Button>();
    go->SetActive(true);
    if (onClickMethod) button->onClick().AddListener(std::move(onClickMethod));
    return go;
}
