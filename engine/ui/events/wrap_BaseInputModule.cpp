/*
 * Binds the input modules to Lua as a chain of three classes, each naming the one above it as its
 * base, from Behaviour down to StandaloneInputModule. eventSystem has a getter and no setter, so
 * scripts can read it but not assign it.
 */
#include "engine/lua/Binder.h"
#include "engine/ui/events/BaseInputModule.h"
#include "engine/ui/events/EventSystem.h"
#include "engine/ui/events/PointerInputModule.h"
#include "engine/ui/events/StandaloneInputModule.h"

VELOR_LUA_BINDINGS(BaseInputModule) {
    using namespace engine::lua;
    namespace e = engine;
    using B = e::BaseInputModule;
    using P = e::PointerInputModule;

    Class<B>("BaseInputModule")
        .Base<e::Behaviour>()
        .Property("eventSystem", &B::eventSystem)
        .Method("IsModuleSupported", &B::IsModuleSupported)
        .Method("ShouldActivateModule", &B::ShouldActivateModule)
        .Method("IsPointerOverGameObject", &B::IsPointerOverGameObject);
    // The ids are constants rather than accessor functions, so a small lambda returns the value of
    // each.
    Class<P>("PointerInputModule")
        .Base<B>()
        .StaticProperty("kMouseLeftId", [] { return e::PointerEventData::kMouseLeftId; })
        .StaticProperty("kMouseRightId", [] { return e::PointerEventData::kMouseRightId; })
        .StaticProperty("kMouseMiddleId", [] { return e::PointerEventData::kMouseMiddleId; })
        .Method("GetLastPointerEventData", &P::GetLastPointerEventData);
    Class<e::StandaloneInputModule>("StandaloneInputModule").Base<P>().Fields();
}
