#pragma once
// An application package for boot tests, written into a temporary folder:
// app.json with a first scene holding GameLaunch, Resources with the
// settings asset, the words table and the root template
// "Prefabs/_VKLibraryVelor_" (carrying KQApplication), and the shipped
// "mainapp" pack (built by the pack tool) under
// StreamingAssets/AssetBundle, whose "Prefabs/GameLaunch.prefab" holds one
// object "MainAppRoot".
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "engine/host/TestRuntime.h"
#include "support/PackFixture.h"

class BootPackage {
public:
    explicit BootPackage(nlohmann::json settings = nlohmann::json::object(), bool withMainTemplate = true)
        : root_(engine::MakeTempFolder("velor-boot")) {
        Write("app.json", nlohmann::json{{"scenes", {"Scenes/Launch.scene"}}}.dump(2));
        Write("Scenes/Launch.scene",
              nlohmann::json{{"objects",
                              {{{"name", "GameLaunch"}, {"components", {{{"type", "GameLaunch"}, {"fields", nlohmann::json::object()}}}}}}}}
                  .dump(2));
        Write("Resources/SettingAsset.asset", nlohmann::json{{"type", "SettingAsset"}, {"fields", settings}}.dump(2));
        Write("Resources/words.txt", "PLAY=Play|||开始\nSKIP=Skip|||跳过\n");
        Write("Resources/Prefabs/_VKLibraryVelor_.prefab", Template("RootTemplate", "KQApplication"));
        // The entry modules every Lua environment requires, and the binding starter.
        Write("Resources/LuaScripts/CommonMain.lua", "-- no per-frame globals\n");
        Write("Resources/LuaScripts/GameMain.lua", "GameMain = { Start = function() end }\n");
        Write("Resources/LuaEnvStarter.prefab", Template("LuaEnvStarter", "LuaEnvStarter"));

        PackFixture pack("mainapp", 3);
        pack.File(withMainTemplate ? "Assets/MainApp/Prefabs/GameLaunch.prefab" : "Assets/MainApp/Prefabs/Other.prefab",
                  PackFixture::Prefab("MainAppRoot"))
            .Bundle("mainapp/prefabs_ab", {"Assets/MainApp/Prefabs/**"});
        pack.Build(root_ / "StreamingAssets" / "AssetBundle");
    }
    ~BootPackage() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    BootPackage(const BootPackage&) = delete;
    BootPackage& operator=(const BootPackage&) = delete;

    const std::filesystem::path& root() const { return root_; }

    // A template with one root object carrying one component.
    static std::string Template(const std::string& name, const std::string& component) {
        nlohmann::json object = {{"name", name},
                                 {"components", {{{"type", component}, {"fields", nlohmann::json::object()}}}}};
        return nlohmann::json{{"objects", {object}}}.dump(2);
    }

    void Write(const std::string& relative, const std::string& text) const {
        const auto file = root_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

private:
    std::filesystem::path root_;
};
