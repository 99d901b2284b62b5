#include "app/ZGUITools.h"
#include "engine/assets/Sprite.h"
#include "engine/lua/Binder.h"
#include "engine/render/Camera.h"
#include "engine/ui/Image.h"

namespace {

// ZGUITools.GetUIRootSrc(T): the component of class T on the UI root's
// canvas object (the C++ form is a template).
engine::Component* GetUIRootSrc(const engine::lua::ClassInfo* type) {
    engine::Canvas* canvas = ZGUITools::uiRoot();
    if (canvas == nullptr || type == nullptr) return nullptr;
    return canvas->gameObject()->GetComponent(type->name);
}

}  // namespace

VELOR_LUA_BINDINGS(ZGUITools) {
    using namespace engine::lua;
    Class<ZGUITools>("ZGUITools")
        .StaticProperty("uiCamera", &ZGUITools::uiCamera)
        .StaticProperty("uiRoot", &ZGUITools::uiRoot)
        .Static("SetUI", &ZGUITools::SetUI)
        .Static("UICamera", &ZGUITools::UICamera)
        .Static("GetUIRootSrc", &GetUIRootSrc)
        .Static("AddButton", &ZGUITools::AddButton, Defaults(std::function<void()>()))
        .Static("AddSprite", &ZGUITools::AddSprite, Defaults(0));
}
