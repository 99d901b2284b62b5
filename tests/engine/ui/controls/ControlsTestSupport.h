#pragma once
// A canvas with a graphic raycaster, the real event system and an input
// module, driven by pointer events pushed into the input state as the
// window does.
#include <string>
#include <vector>

#include "../CanvasTestSupport.h"
#include "../events/EventTestSupport.h"
#include "engine/input/Input.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/events/EventSystem.h"
#include "engine/ui/events/StandaloneInputModule.h"
#include "support/Recorder.h"

namespace engine::controlstest {

class ControlsFixture : public canvastest::CanvasFixture {
protected:
    using Kind = PointerEvent::Kind;

    void SetUp() override {
        CanvasFixture::SetUp();
        Journal::Clear();
        GameObject* systemObject = GameObject::Create("EventSystem");
        system = systemObject->AddComponent<EventSystem>();
        module = systemObject->AddComponent<StandaloneInputModule>();
        canvas = MakeCanvas();
        raycaster = canvas->gameObject()->AddComponent<GraphicRaycaster>();
        Step();
    }
    void TearDown() override {
        Journal::Clear();
        CanvasFixture::TearDown();
    }

    static void Mouse(Kind kind, float x, float y, int button = 0) {
        Input::state().Push(PointerEvent{kind, button, false, {x, y}});
    }
    // Press, then release a frame later, at one place.
    void ClickAt(float x, float y, int button = 0) {
        Mouse(Kind::Down, x, y, button);
        Step();
        Mouse(Kind::Up, x, y, button);
        Step();
    }
    static std::vector<std::string> Events() { return Journal::lines(); }
    // One frame with the key down, then one with it up, as the window
    // reports a tap of the key.
    void Tap(KeyCode key) {
        Input::state().Push(KeyEvent{key, true});
        Step();
        Input::state().Push(KeyEvent{key, false});
        Step();
    }

    // The names of the objects the raycasters hit at (x, y), front first.
    std::vector<std::string> HitsAt(float x, float y) {
        PointerEventData data(system);
        data.set_position({x, y});
        std::vector<RaycastResult> results;
        system->RaycastAll(data, results);
        std::vector<std::string> names;
        for (const RaycastResult& r : results) names.push_back(r.gameObject->name());
        return names;
    }

    EventSystem* system = nullptr;
    StandaloneInputModule* module = nullptr;
    Canvas* canvas = nullptr;
    GraphicRaycaster* raycaster = nullptr;
};

}  // namespace engine::controlstest
