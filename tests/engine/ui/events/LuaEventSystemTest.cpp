// The event system from Lua: its types, the handler kinds, and pointer
// data handed to a script's handler.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "EventTestSupport.h"
#include "engine/lua/Binder.h"
#include "engine/ui/events/ExecuteEvents.h"
#include "support/LuaScripts.h"

namespace engine {
namespace {

// Hands each event it gets to the script's global of the handler's name
// ("OnPointerClick"), as a scripted component's table would.
class ScriptRelay : public Behaviour, public INamedEventHandler {
public:
    // Has to be set before the first event is sent to this component, as both methods read it
    // without a check. The test does so right after AddComponent.
    LuaState* lua = nullptr;
    // What data.used() said after the latest handler call, kept so that the test can see whether
    // the script used the event.
    bool lastUsed = false;

    bool HandlesEvent(EventTriggerType kind) const override {
        lua_State* L = lua->raw();
        // lua_getglobal pushes a value even when the global is missing (nil then), so the pop
        // below is needed on both outcomes to leave the stack as it was.
        const bool has = lua_getglobal(L, std::string(EventMethodName(kind)).c_str()) == LUA_TFUNCTION;
        lua_pop(L, 1);
        return has;
    }
    void HandleEvent(EventTriggerType kind, BaseEventData& data) override {
        lua_State* L = lua->raw();
        // The function goes on the stack first and its argument on top of it, the order a Lua call
        // expects. The call then names one argument and no results.
        lua_getglobal(L, std::string(EventMethodName(kind)).c_str());
        // The script gets shared ownership of the same object, not a copy. This needs data that a
        // shared_ptr already owns; for an object on the stack shared_from_this would throw.
        lua::Push(L, data.shared_from_this());
        lua->ProtectedCall(1, 0);
        // Read only after the script has returned, so that an e:Use() made in the handler is seen.
        lastUsed = data.used();
    }
};

using LuaEventSystem = ScriptedEventSystemTest;

TEST_F(LuaEventSystem, ScriptsReadTheSystemAndSendEvents) {
    GameObject* button = Box("Button", {0, 0, 100, 100});
    button->AddComponent<Clicks>();
    // The pointer has to rest on the button for one frame before the script asks, since
    // IsPointerOverGameObject answers from what the module found in its last update.
    Mouse(Kind::Move, 50, 50);
    Step();
    // The script sends two kinds straight to the button: the click finds Clicks and is true, the
    // drop finds nothing and is false. Selecting goes both ways, as es:SetSelectedGameObject shows
    // in data.selectedObject, and setting that to nil clears the system's selection.
    Script(R"lua(
        local es = EventSystem.current
        assert(es ~= nil and es.pixelDragThreshold == 10 and es.sendNavigationEvents)
        es.pixelDragThreshold = 4
        assert(es:IsPointerOverGameObject() and es:IsPointerOverGameObject(-1))
        assert(not es:IsPointerOverGameObject(0), "no finger 0")
        assert(es.currentInputModule:IsPointerOverGameObject(PointerInputModule.kMouseLeftId))

        local data = PointerEventData(es)
        data.position = Vector2(50, 50)
        local hits = es:RaycastAll(data)
        assert(#hits == 1 and hits[1].gameObject.name == "Button" and hits[1].isValid, #hits)
        assert(hits[1].module.gameObject == es.gameObject)

        local button = hits[1].gameObject
        assert(ExecuteEvents.pointerClickHandler == EventTriggerType.PointerClick)
        assert(ExecuteEvents.CanHandleEvent(button, ExecuteEvents.pointerClickHandler))
        assert(ExecuteEvents.Execute(button, data, ExecuteEvents.pointerClickHandler))
        assert(not ExecuteEvents.Execute(button, data, ExecuteEvents.dropHandler))
        assert(ExecuteEvents.GetEventHandler(button, ExecuteEvents.pointerClickHandler) == button)
        assert(ExecuteEvents.ExecuteHierarchy(button, data, ExecuteEvents.scrollHandler) == nil)

        es:SetSelectedGameObject(button)
        assert(es.currentSelectedGameObject == button and data.selectedObject == button)
        data.selectedObject = nil
        assert(es.currentSelectedGameObject == nil)
        assert(InputButton.Right == 1 and MoveDirection.None == 4)
    )lua");
    // The script's assignment reached the C++ object itself: it read 10 at first and set 4.
    EXPECT_EQ(system->pixelDragThreshold(), 4);
    EXPECT_EQ(Events(), (Lines{"Button.OnPointerClick"}));

    // The target is nil in both calls, yet the error is about the data: its type is checked even
    // when there is no object to call.
    const std::string err = Fail("ExecuteEvents.Execute(nil, BaseEventData(), ExecuteEvents.pointerClickHandler)");
    EXPECT_NE(err.find("needs a PointerEventData"), std::string::npos) << err;
    const std::string nilData = Fail("ExecuteEvents.Execute(nil, nil, ExecuteEvents.submitHandler)");
    EXPECT_NE(nilData.find("event data expected"), std::string::npos) << nilData;
}

TEST_F(LuaEventSystem, HandlersInLuaReadThePointerAndUseIt) {
    // The pointer at 30,30 is inside both: Panel covers 0 to 200 and Card 10 to 60 on each axis.
    // Card is the child, so it takes the press and comes first in e.hovered.
    GameObject* panel = Box("Panel", {0, 0, 200, 200});
    GameObject* card = Box("Card", {10, 10, 50, 50}, panel);
    auto* relay = card->AddComponent<ScriptRelay>();
    relay->lua = lua.get();
    // Only OnPointerDown and OnPointerClick are defined, so HandlesEvent says no to the other
    // kinds. Both append to the global `seen`, which gives one string holding the calls in order.
    Script(R"lua(
        seen = ""
        function OnPointerDown(e)
            seen = seen .. string.format("down %d %s %d;", e.pointerId, tostring(e.button == InputButton.Left),
                                         e.clickCount)
        end
        function OnPointerClick(e)
            local hovered = {}
            for _, go in ipairs(e.hovered) do hovered[#hovered + 1] = go.name end
            seen = seen .. string.format("click %s at %.0f,%.0f press %.0f raw %s hovered %s;", e.pointerPress.name,
                                         e.position.x, e.position.y, e.pressPosition.x, e.rawPointerPress.name,
                                         table.concat(hovered, ","))
            assert(e.pointerCurrentRaycast.gameObject.name == "Card")
            assert(e.enterEventCamera == nil, "an overlay raycaster has no camera")
            assert(not e.dragging and e.eligibleForClick and not e:IsPointerMoving())
            e:Use()
        end
    )lua");
    Mouse(Kind::Move, 30, 30);
    Step();
    ClickAt(30, 30);
    // The down part reads id -1 (the left mouse pointer), left button true and click count 1. The
    // click part has the same position for press and release, as the pointer did not move between
    // them.
    EXPECT_EQ(Global("seen"), "down -1 true 1;click Card at 30,30 press 30 raw Card hovered Card,Panel;");
    EXPECT_TRUE(relay->lastUsed) << "e:Use() marks the very data the module holds";
}

}  // namespace
}  // namespace engine
