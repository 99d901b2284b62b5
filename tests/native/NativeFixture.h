#pragma once
// Fixture of the bridge's tests: a fresh runtime with the application root
// "_VKLibraryVelor_" (the native layer's address) and a fake native layer
// in the runtime's device layer.
#include <memory>
#include <string>

#include "app/KQApplication.h"
#include "engine/core/GameObject.h"
#include "engine/device/DeviceModule.h"
#include "engine/device/FakeNativeLayer.h"
#include "support/LuaScripts.h"

class NativeFixture : public RuntimeLuaTest {
protected:
    void SetUp() override {
        RuntimeLuaTest::SetUp();
        Begin();
    }
    // A later run of the program over the same folders: a new root and a
    // new fake.
    void NextRun() {
        lua.reset();
        Restart();
        lua = std::make_unique<engine::LuaState>();
        Begin();
    }
    void Begin() {
        root = engine::GameObject::Create("Root")->AddComponent<KQApplication>();
        fake = &engine::DeviceModule::Get().Install(std::make_unique<engine::FakeNativeLayer>());
    }
    // The parameter of the one call made since the last ClearCalls.
    std::string OnlyParam() const {
        EXPECT_EQ(fake->calls().size(), 1u);
        return fake->calls().empty() ? std::string("<no call>") : fake->calls().back().param;
    }

    KQApplication* root = nullptr;
    engine::FakeNativeLayer* fake = nullptr;
};
