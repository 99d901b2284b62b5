#pragma once
// A runtime over a BootPackage, the first scene loaded, plus helpers to
// step the boot, tap the screen and find the switches.
#include <gtest/gtest.h>

#include <memory>

#include "app/BootPackage.h"
#include "app/RuntimeDebug.h"
#include "engine/app/Screen.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/host/TestRuntime.h"
#include "engine/input/Input.h"
#include "engine/log/LogCapture.h"

class BootTest : public ::testing::Test {
protected:
    void TearDown() override {
        log_.reset();
        rt_.reset();
        package_.reset();
    }

    // Makes the package, starts a runtime on it and loads the first scene
    // (the boot starts in the next frame).
    void Start(nlohmann::json settings = nlohmann::json::object(), bool withMainTemplate = true) {
        package_ = std::make_unique<BootPackage>(std::move(settings), withMainTemplate);
        rt_ = std::make_unique<engine::TestRuntime>(package_->root());
        log_ = std::make_unique<engine::LogCapture>();
        engine::SceneManager::LoadScene(0);
    }
    // Steps until the console switch exists (the boot's last switch), at
    // most `frames` frames; true when it does.
    bool StepBoot(int frames = 60) {
        for (int i = 0; i < frames; ++i) {
            rt_->StepFrame();
            if (engine::GameObject::Find("ConsoleSwitcher")) return true;
        }
        return false;
    }
    void Step(int frames = 1) { rt_->StepFrames(frames); }

    // One press and release of the mouse at a tap area's centre.
    void Tap(RuntimeDebug::CommandPosEnum pos) {
        engine::Vector2 at;
        RuntimeDebug::AreaCentre(pos, static_cast<float>(engine::Screen::width()),
                                 static_cast<float>(engine::Screen::height()), at);
        TapAt(at);
    }
    void TapAt(engine::Vector2 at) {
        engine::Input::state().Push(engine::PointerEvent{engine::PointerEvent::Kind::Down, 0, false, at});
        Step();
        engine::Input::state().Push(engine::PointerEvent{engine::PointerEvent::Kind::Up, 0, false, at});
        Step();
    }
    // Taps the whole sequence, then one frame for the completion to act.
    void TapSequence(const std::vector<RuntimeDebug::CommandPosEnum>& taps) {
        for (auto p : taps) Tap(p);
        Step();
    }

    static RuntimeDebug* Switch(const std::string& name) {
        engine::GameObject* go = engine::GameObject::Find(name);
        return go ? go->GetComponent<RuntimeDebug>() : nullptr;
    }

    engine::LogCapture& log() { return *log_; }
    engine::TestRuntime& rt() { return *rt_; }
    BootPackage& package() { return *package_; }

private:
    std::unique_ptr<BootPackage> package_;
    std::unique_ptr<engine::TestRuntime> rt_;
    std::unique_ptr<engine::LogCapture> log_;
};
