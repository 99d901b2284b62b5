#pragma once
// The stored form of a scene-layout file (a level name and the objects to
// place). Nothing loads a layout at run time; the record is kept for the
// packaging side and for scripts.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace AssetBundleBrowser::AssetBundlePacker {

class SceneConfigData {
public:
    struct Vector3 {
        float x = 0, y = 0, z = 0;
        Vector3() = default;
        Vector3(const engine::Vector3& v) : x(v.x), y(v.y), z(v.z) {}
        operator engine::Vector3() const { return {x, y, z}; }
    };
    struct Quaternion {
        float x = 0, y = 0, z = 0, w = 1;
        Quaternion() = default;
        Quaternion(const engine::Quaternion& q) : x(q.x), y(q.y), z(q.z), w(q.w) {}
        operator engine::Quaternion() const { return {x, y, z, w}; }
    };
    struct SceneObject {
        std::string AssetName;
        Vector3 Position;
        Vector3 Scale;
        Quaternion Rotation;
        std::string ParentName;
    };

    std::string LevelName;
    std::vector<SceneObject> SceneObjects;
};

void from_json(const nlohmann::ordered_json& j, SceneConfigData& d);
void to_json(nlohmann::ordered_json& j, const SceneConfigData& d);

class SceneConfig {
public:
    static constexpr const char* EXTENSION_NAME = ".txt";

    SceneConfigData Data;

    bool Load(const std::string& file_name);
    bool LoadFromString(const std::string& str);
    bool Save(const std::string& file_name) const;
    // scene_path + "Config.txt"
    static std::string GetSceneConfigPath(const std::string& scene_path) { return scene_path + "Config.txt"; }
};

}  // namespace AssetBundleBrowser::AssetBundlePacker
