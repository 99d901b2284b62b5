#pragma once
// A fresh runtime with a small screen, a behaviour whose OnGUI runs a test's
// function, and pointer input given in GUI space (top left, y down) and
// pushed as the window would push it (screen pixels, y up).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/app/Screen.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/ui/imgui/GUI.h"
#include "engine/ui/imgui/GUIEvent.h"
#include "engine/ui/imgui/GUILayout.h"
#include "engine/ui/imgui/GUIModule.h"
#include "support/ScreenTest.h"

namespace engine::guitest {

class Panel : public Behaviour {
public:
    std::function<void()> gui;
    void OnGUI() override {
        if (gui) gui();
    }
};

class GUIFixture : public ScreenTest<320, 240> {
protected:
    Panel* MakePanel(std::function<void()> gui, const std::string& name = "Panel") {
        auto* p = GameObject::Create(name)->AddComponent<Panel>();
        p->gui = std::move(gui);
        return p;
    }

    static void Mouse(PointerEvent::Kind kind, Vector2 gui, int button = 0) {
        Input::state().Push(PointerEvent{kind, button, false, {gui.x, static_cast<float>(kHeight) - gui.y}});
    }
    // Each pointer change in a frame of its own.
    void Press(Vector2 at) {
        Mouse(PointerEvent::Kind::Down, at);
        Step();
    }
    void MoveTo(Vector2 at) {
        Mouse(PointerEvent::Kind::Move, at);
        Step();
    }
    void Release(Vector2 at) {
        Mouse(PointerEvent::Kind::Up, at);
        Step();
    }
    void Click(Vector2 at) {
        Press(at);
        Release(at);
    }
};

inline bool IsRepaint() { return GUIEvent::current()->type() == EventType::Repaint; }

}  // namespace engine::guitest
