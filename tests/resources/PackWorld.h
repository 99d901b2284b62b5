#pragma once
// An application package in a temporary folder (app.json, the settings
// asset, shipped packs under StreamingAssets/AssetBundle built by the pack
// tool) and a runtime over it, restartable as a second run of the program.
//
//   PackWorld world;                         // in a test fixture
//   world.Settings({{"IsNeedHotFix", true}});
//   world.Ship(MainPack(3));                 // StreamingAssets/AssetBundle/mainapp/...
//   world.Start();
//   AssetBundleManager* main = world.Main(); // launched and stepped until ready or failed
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/app/Application.h"
#include "engine/assets/ObjectDocument.h"
#include "engine/host/TestRuntime.h"
#include "engine/log/LogCapture.h"
#include "resources/AssetBundleManager.h"
#include "resources/AssetBundleSubGameManager.h"
#include "resources/ResourcesManager.h"
#include "support/PackFixture.h"

class PackWorld : public ::testing::Test {
protected:
    using AssetBundleManager = AssetBundleBrowser::AssetBundlePacker::AssetBundleManager;
    using AssetBundleSubGameManager = AssetBundleBrowser::AssetBundlePacker::AssetBundleSubGameManager;

    PackWorld() : package_(engine::MakeTempFolder("velor-packs")) {
        Write("app.json", nlohmann::json{{"scenes", {"Scenes/Builtin.scene"}}}.dump(2));
        Write("Scenes/Builtin.scene", PackFixture::Prefab("BuiltinRoot"));
        Write("Resources/Prefabs/Fallback.prefab", PackFixture::Prefab("BuiltinFallback"));
        Settings({{"IsNeedHotFix", true}});
    }
    ~PackWorld() override {
        log_.reset();
        rt_.reset();
        std::error_code ec;
        std::filesystem::remove_all(package_, ec);
    }

    void Settings(const nlohmann::json& fields) {
        Write("Resources/SettingAsset.asset", nlohmann::json{{"type", "SettingAsset"}, {"fields", fields}}.dump(2));
    }
    // Builds the pack into the shipped folder (replacing an earlier build).
    velor::pack::PackResult Ship(const PackFixture& pack) { return pack.Build(Shipped()); }

    void Start(const std::string& version = "1.0") {
        version_ = version;
        rt_ = std::make_unique<engine::TestRuntime>(package_);
        engine::Application::environment().set_version(version_);
        log_ = std::make_unique<engine::LogCapture>();
    }
    // A second run of the program (same data folder and preferences).
    void Restart(const std::string& version = "") {
        if (!version.empty()) version_ = version;
        log_.reset();
        rt_->Restart();
        engine::Application::environment().set_version(version_);
        log_ = std::make_unique<engine::LogCapture>();
    }
    void Step(int frames = 1) { rt_->StepFrames(frames); }

    template <typename M>
    M* WaitFor(M* m, int frames = 600) {
        for (int i = 0; m && !m->WaitForLaunch() && i < frames; ++i) Step();
        return m;
    }
    AssetBundleManager* Main() { return WaitFor(AssetBundleManager::Instance()); }
    AssetBundleSubGameManager* Sub(const std::string& pack) {
        Main();
        AssetBundleSubGameManager* sub = AssetBundleSubGameManager::Instance();
        sub->Relaunch(pack);
        return WaitFor(sub);
    }

    std::filesystem::path Shipped() const { return package_ / "StreamingAssets" / "AssetBundle"; }
    std::filesystem::path Live() const { return std::filesystem::path(engine::Application::persistentDataPath()) / "AssetBundle"; }

    void Write(const std::string& relative, const std::string& text) const {
        const auto file = package_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }
    static void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }
    static std::string ReadFile(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    bool Logged(const std::string& text) const {
        for (const auto& e : log_->entries())
            if (e.message.find(text) != std::string::npos) return true;
        return false;
    }

    engine::TestRuntime& rt() { return *rt_; }
    engine::LogCapture& log() { return *log_; }
    const std::filesystem::path& package() const { return package_; }

private:
    std::filesystem::path package_;
    std::string version_ = "1.0";
    std::unique_ptr<engine::TestRuntime> rt_;
    std::unique_ptr<engine::LogCapture> log_;
};

// The main application's pack: a root template, a shared template that
// sub-games use, and a "MainApp_" scene.
inline std::unique_ptr<PackFixture> MainPack(std::uint32_t version, const std::string& rootName = "MainRoot") {
    auto pack = std::make_unique<PackFixture>("mainapp", version);
    pack->File("Assets/MainApp/Prefabs/Root.prefab", PackFixture::Prefab(rootName))
        .File("Assets/MainApp/Shared/Common.prefab", PackFixture::Prefab("SharedCommon"))
        .File("Assets/MainApp/Art/Shared.prefab", PackFixture::Prefab("MainShared"))
        .File("Assets/MainApp/Scenes/MainApp_Menu.scene", PackFixture::Prefab("MenuRoot"))
        .Bundle("mainapp/prefabs_ab", {"Assets/MainApp/Prefabs/**", "Assets/MainApp/Art/**"})
        .Bundle("mainapp/shared/common_ab", {"Assets/MainApp/Shared/**"})
        .Bundle("mainapp/scenes_ab", {"Assets/MainApp/Scenes/**"});
    return pack;
}

// A sub-game pack whose panel bundle depends on the main pack's shared bundle.
inline std::unique_ptr<PackFixture> GamePack(const std::string& name, std::uint32_t version) {
    const std::string folder = "Assets/Game/" + name + "/";
    const std::string lower = AssetBundleBrowser::AssetBundlePacker::Common::Lower(name);
    auto pack = std::make_unique<PackFixture>(name, version);
    pack->File(folder + "Prefab/Panel.prefab", PackFixture::Prefab(name + "Panel"))
        .File(folder + "Prefab/Other.prefab", PackFixture::Prefab(name + "Other"))
        .File(folder + "Scenes/" + name + "_Main.scene", PackFixture::Prefab(name + "SceneRoot"))
        .Bundle(lower + "/prefab/ui_ab", {folder + "Prefab/Panel.prefab"})
        .DependsOn({"mainapp/shared/common_ab"})
        .Bundle(lower + "/prefab/other_ab", {folder + "Prefab/Other.prefab"})
        .Bundle(lower + "/scenes_ab", {folder + "Scenes/**"})
        .Package("ui", {folder + "Prefab/Panel.prefab", folder + "Prefab/Other.prefab"});
    return pack;
}

// The root object's name of a loaded template, or "<none>".
inline std::string RootName(const engine::Ref<engine::Asset>& asset) {
    auto* t = dynamic_cast<engine::GameObjectTemplate*>(asset.get());
    return t && t->root() ? t->root()->name() : "<none>";
}

// How a promise ended: its asset's root name, "rejected: <why>", or "pending".
inline std::string Outcome(const AssetBundleBrowser::AssetBundlePacker::ResourcesManager::AssetPromise& p) {
    if (p.isResolved()) return RootName(p.value());
    if (p.isRejected()) return "rejected: " + engine::PromiseState::Describe(p.state()->error());
    return "pending";
}
