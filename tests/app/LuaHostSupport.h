#pragma once
// A package of Lua fixture scripts (tests/fixtures/lua) under the built-in
// resources, a runtime over it that loads only built-in content, and the
// sub-game folder "dino".
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/host/TestRuntime.h"
#include "engine/log/LogCapture.h"
#include "resources/ILoadPattern.h"
#include "resources/ResourcesManager.h"
#include "support/PackageFolder.h"

class BuiltInOnlyPattern final : public AssetBundleBrowser::AssetBundlePacker::ILoadPattern {
public:
    using LoadPatternEnum = AssetBundleBrowser::AssetBundlePacker::LoadPatternEnum;
    LoadPatternEnum ResourcesLoadPatternEnum() const override { return LoadPatternEnum::Original; }
    LoadPatternEnum SceneLoadPatternEnum() const override { return LoadPatternEnum::Original; }
};

class LuaHostTest : public ::testing::Test {
protected:
    void TearDown() override { Stop(); }

    // Copies a fixture script to a package-relative path.
    void Fixture(const std::string& relative, const std::string& fixture) {
        package_.Copy(std::string(VELOR_TEST_FIXTURES) + "/lua/" + fixture, relative);
    }
    void Write(const std::string& relative, const std::string& text) { package_.Write(relative, text); }
    // The entry modules every environment needs, and the binding starter.
    void EntryModules(const std::string& commonMain = "CommonMain.lua", const std::string& gameMain = "GameMain.lua") {
        Fixture("Resources/LuaScripts/CommonMain.lua", commonMain);
        Fixture("Resources/LuaScripts/GameMain.lua", gameMain);
        nlohmann::json object = {{"name", "LuaEnvStarter"},
                                 {"components", {{{"type", "LuaEnvStarter"}, {"fields", nlohmann::json::object()}}}}};
        Write("Resources/LuaEnvStarter.prefab", nlohmann::json{{"objects", {object}}}.dump(2));
    }

    void Boot(const std::string& gameFolder = "dino") {
        rt_ = std::make_unique<engine::TestRuntime>(package_.root());
        log_ = std::make_unique<engine::LogCapture>();
        using AssetBundleBrowser::AssetBundlePacker::ResourcesManager;
        ResourcesManager::LoadPattern = std::make_shared<BuiltInOnlyPattern>();
        ResourcesManager::SetGameFolderName(gameFolder);
    }
    void Stop() {
        log_.reset();
        rt_.reset();
    }
    void Step(int frames = 1) { rt_->StepFrames(frames); }

    engine::TestRuntime& rt() { return *rt_; }
    engine::LogCapture& log() { return *log_; }
    const PackageFolder& package() const { return package_; }

private:
    PackageFolder package_;
    std::unique_ptr<engine::TestRuntime> rt_;
    std::unique_ptr<engine::LogCapture> log_;
};
