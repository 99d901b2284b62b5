#pragma once
// The UI root: a canvas rendered through its own orthographic UI camera,
// with a canvas scaler, kept across scene loads; and two small builders for
// buttons and images.
//
// SetUI(root) makes `root` (or, for none, an instance of the built-in
// resource "UI/UI Root") the UI root: its canvas renders in screen space
// through a camera, the first camera below the canvas (inactive ones too),
// or a new "UI Camra" child when there is none. The canvas renders through
// that camera. Calling it again on the same root finds the camera and the
// scaler made the first time.
//
// uiCamera and uiRoot read null until SetUI has run, and again once their
// objects are gone; they start afresh with each runtime.
#include <functional>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/ui/Canvas.h"

namespace engine {
class Camera;
class Image;
class Sprite;
}  // namespace engine

class ZGUITools {
public:
    static constexpr const char* kMissingRootWarning = "警告！ UI Root没找到！！！ 将会自动创建";

    static void SetUI(engine::GameObject* root);

    static engine::Camera* uiCamera() { return uiCamera_.get(); }
    static engine::Canvas* uiRoot() { return uiRoot_.get(); }
    static engine::Camera* UICamera() { return uiCamera(); }

    // The T on the UI root's canvas object; null before SetUI.
    template <typename T>
    static T* GetUIRootSrc();

    // A new child of `parent` named after the sprite, with an image showing
    // it at its native size and a button; onClickMethod (when given) listens
    // to the button's click.
    static engine::GameObject* AddButton(engine::GameObject* parent, engine::Sprite* sprite,
                                         std::function<void()> onClickMethod = {});
    // Adds an image showing the sprite at its native size to `go` and names
    // the object after the sprite. `depth` is accepted and has no effect.
    static engine::Image* AddSprite(engine::GameObject* go, engine::Sprite* sprite, int depth = 0);

private:
    static void RegisterReset();

    static inline engine::Handle<engine::Camera> uiCamera_;
    static inline engine::Handle<engine::Canvas> uiRoot_;
    static inline bool resetRegistered_ = false;
};

template <typename T>
T* ZGUITools::GetUIRootSrc() {
    engine::Canvas* canvas = uiRoot();
    return canvas != nullptr ? canvas->gameObject()->GetComponent<T>() : nullptr;
}
