/*
 * Exposes EventTriggerListener to Lua. Scripts get or remove a listener through statics, subscribe
 * to its events, and can also push an event in by hand through the pointer callbacks. Those
 * callbacks pass through Forward, which turns the shared event data a script holds into the
 * reference the C++ method expects.
 */
#include <memory>

#include "app/EventTriggerListener.h"
#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "engine/lua/Binder.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/events/EventData.h"
#include "engine/ui/events/wrap_UIEvent.h"

namespace {

using VESKO::MODULE::EventTriggerListener;

// A pointer callback as a method taking the event data scripts hold (a
// PointerEventData&, bound as it is, would read as an out-parameter).
template <void (EventTriggerListener::*Callback)(engine::PointerEventData&)>
void Forward(EventTriggerListener* listener, const std::shared_ptr<engine::PointerEventData>& data) {
    // Both arguments come from a script and either can be nil, so they are checked before being
    // dereferenced. For listener:OnPointerClick(data), Callback is &L::OnPointerClick and the call
    // becomes listener->OnPointerClick(*data).
    if (listener == nullptr) throw engine::ArgumentError("the listener is missing");
    if (data == nullptr) throw engine::ArgumentError("the event data is missing");
    (listener->*Callback)(*data);
}

}  // namespace

VELOR_LUA_BINDINGS(EventTriggerListener) {
    using namespace engine::lua;
    using L = VESKO::MODULE::EventTriggerListener;

    // Remove is overloaded, so each cast names the version to bind; both share one Lua name and
    // differ by taking a GameObject or a Graphic.
    Class<L>("VESKO.MODULE.EventTriggerListener")
        .Base<engine::Behaviour>()
        .Static("Get", &L::Get)
        .Static("Remove", static_cast<void (*)(engine::GameObject*)>(&L::Remove))
        .Static("Remove", static_cast<void (*)(engine::Graphic*)>(&L::Remove))
        .Method("SetCommonClick", &L::SetCommonClick)
        .Event("OnClick", &L::OnClick)
        .Event("OnDown", &L::OnDown)
        .Event("OnEnter", &L::OnEnter)
        .Event("OnExit", &L::OnExit)
        .Event("OnUp", &L::OnUp)
        .Event("OnDragging", &L::OnDragging)
        .Event("OnBeginDragging", &L::OnBeginDragging)
        .Event("OnEndDragging", &L::OnEndDragging)
        .Event("OnInitializePotentialDragging", &L::OnInitializePotentialDragging)
        .Event("OnVelorClick", &L::OnVelorClick)
        // The pointer callbacks, for scripts that forward an event by hand.
        .Method("OnPointerClick", &Forward<&L::OnPointerClick>)
        .Method("OnPointerDown", &Forward<&L::OnPointerDown>)
        .Method("OnPointerEnter", &Forward<&L::OnPointerEnter>)
        .Method("OnPointerExit", &Forward<&L::OnPointerExit>)
        .Method("OnPointerUp", &Forward<&L::OnPointerUp>)
        .Method("OnDrag", &Forward<&L::OnDrag>)
        .Method("OnBeginDrag", &Forward<&L::OnBeginDrag>)
        .Method("OnEndDrag", &Forward<&L::OnEndDrag>)
        .Method("OnInitializePotentialDrag", &Forward<&L::OnInitializePotentialDrag>);
}
