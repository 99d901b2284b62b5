#pragma once
// Parts for the event system's tests: a raycaster standing in for the
// canvas's graphic raycaster (it hits objects whose screen rectangle holds
// the pointer), recording handlers, and a fixture that drives pointers,
// keys and the wheel through the same input state the window and the
// headless host feed.
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "engine/math/Rect.h"
#include "engine/ui/events/BaseRaycaster.h"
#include "engine/ui/events/EventData.h"
#include "engine/ui/events/EventInterfaces.h"
#include "engine/ui/events/EventSystem.h"
#include "engine/ui/events/StandaloneInputModule.h"
#include "support/LuaScripts.h"
#include "support/Recorder.h"
#include "support/RuntimeTest.h"

namespace engine {

class Camera;

// A screen rectangle (pixels) that HitRectRaycaster hits; higher depth is
// in front.
class HitRect : public Behaviour {
public:
    Rect rect;
    int depth = 0;
    int group = 0;  // hit only by the raycasters of the same group

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("rect", &HitRect::rect);
        f.Add("depth", &HitRect::depth);
        f.Add("group", &HitRect::group);
    }
};

// Hits every live HitRect whose rectangle holds the pointer.
class HitRectRaycaster : public BaseRaycaster {
public:
    Camera* camera = nullptr;
    int sortOrder = INT_MIN;
    int group = 0;
    int raycasts = 0;

    void Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& results) override;
    Camera* eventCamera() const override { return camera; }
    int sortOrderPriority() const override { return sortOrder; }
};

// Writes "<object>.<handler method>" to the Journal; `also` runs after.
class Logging : public Behaviour {
public:
    std::function<void(EventTriggerType, BaseEventData&)> also;

protected:
    void Log(EventTriggerType kind, BaseEventData& data);
};

class Clicks : public Logging, public IPointerClickHandler {
public:
    std::vector<int> clickCounts;
    void OnPointerClick(PointerEventData& d) override {
        clickCounts.push_back(d.clickCount());
        Log(EventTriggerType::PointerClick, d);
    }
};
class Presses : public Logging, public IPointerDownHandler, public IPointerUpHandler {
public:
    void OnPointerDown(PointerEventData& d) override { Log(EventTriggerType::PointerDown, d); }
    void OnPointerUp(PointerEventData& d) override { Log(EventTriggerType::PointerUp, d); }
};
class Drags : public Logging,
              public IInitializePotentialDragHandler,
              public IBeginDragHandler,
              public IDragHandler,
              public IEndDragHandler {
public:
    void OnInitializePotentialDrag(PointerEventData& d) override { Log(EventTriggerType::InitializePotentialDrag, d); }
    void OnBeginDrag(PointerEventData& d) override { Log(EventTriggerType::BeginDrag, d); }
    void OnDrag(PointerEventData& d) override { Log(EventTriggerType::Drag, d); }
    void OnEndDrag(PointerEventData& d) override { Log(EventTriggerType::EndDrag, d); }
};
class Drops : public Logging, public IDropHandler {
public:
    void OnDrop(PointerEventData& d) override { Log(EventTriggerType::Drop, d); }
};
class Scrolls : public Logging, public IScrollHandler {
public:
    void OnScroll(PointerEventData& d) override { Log(EventTriggerType::Scroll, d); }
};
class Hovers : public Logging, public IPointerEnterHandler, public IPointerExitHandler {
public:
    void OnPointerEnter(PointerEventData& d) override { Log(EventTriggerType::PointerEnter, d); }
    void OnPointerExit(PointerEventData& d) override { Log(EventTriggerType::PointerExit, d); }
};
class Selects : public Logging, public ISelectHandler, public IDeselectHandler {
public:
    void OnSelect(BaseEventData& d) override { Log(EventTriggerType::Select, d); }
    void OnDeselect(BaseEventData& d) override { Log(EventTriggerType::Deselect, d); }
};
class Navigates : public Logging, public IMoveHandler, public ISubmitHandler, public ICancelHandler {
public:
    std::vector<MoveDirection> moves;
    void OnMove(AxisEventData& d) override {
        moves.push_back(d.moveDir());
        Log(EventTriggerType::Move, d);
    }
    void OnSubmit(BaseEventData& d) override { Log(EventTriggerType::Submit, d); }
    void OnCancel(BaseEventData& d) override { Log(EventTriggerType::Cancel, d); }
};

class EventSystemTest : public RuntimeTest {
protected:
    using Kind = PointerEvent::Kind;
    using Lines = std::vector<std::string>;

    void SetUp() override;
    void TearDown() override;

    // An object with a HitRect (x, y, width, height in screen pixels); its
    // depth is its nesting level unless given.
    GameObject* Box(const std::string& name, Rect rect, GameObject* parent = nullptr, int depth = -1);

    void Mouse(Kind kind, float x, float y, int button = 0) {
        Input::state().Push(PointerEvent{kind, button, false, {x, y}});
    }
    void Finger(Kind kind, int id, float x, float y) { Input::state().Push(PointerEvent{kind, id, true, {x, y}}); }
    static void KeyDown(KeyCode key) { Input::state().Push(KeyEvent{key, true}); }
    static void KeyUp(KeyCode key) { Input::state().Push(KeyEvent{key, false}); }
    static void Scroll(Vector2 steps) { Input::state().Push(ScrollEvent{steps}); }
    // Press, then release a frame later, at one place.
    void ClickAt(float x, float y) {
        Mouse(Kind::Down, x, y);
        Step();
        Mouse(Kind::Up, x, y);
        Step();
    }
    static Lines Events() { return Journal::lines(); }

    GameObject* systemObject = nullptr;
    EventSystem* system = nullptr;
    StandaloneInputModule* module = nullptr;
    HitRectRaycaster* raycaster = nullptr;
};

// The same with a Lua state made after the runtime (and closed before it).
class ScriptedEventSystemTest : public EventSystemTest {
protected:
    void SetUp() override {
        EventSystemTest::SetUp();
        lua = std::make_unique<LuaState>();
    }
    void TearDown() override {
        lua.reset();
        EventSystemTest::TearDown();
    }
    void Script(const std::string& code) { luatest::Script(*lua, code); }
    std::string Fail(const std::string& code) { return luatest::Fail(*lua, code); }
    std::string Global(const char* name) { return lua->GetGlobal(name).AsString().value_or("<none>"); }
    // Sets the script global `name` to the object.
    void SetObject(const char* name, Object* o) {
        lua::Push(lua->raw(), o);
        lua_setglobal(lua->raw(), name);
    }

    std::unique_ptr<LuaState> lua;
};

}  // namespace engine
