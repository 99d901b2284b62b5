/*
 * Reads a scene layout from JSON, out of a file or a string, and writes it back. The methods of
 * SceneConfig defined here work on Data: the loaders fill it through from_json, and Save passes it
 * to to_json, whose member names must match those read.
 */
#include "resources/SceneConfig.h"

#include <stdexcept>

#include "engine/log/Debug.h"
#include "resources/SimpleJsonReader.h"

namespace AssetBundleBrowser::AssetBundlePacker {

using Json = nlohmann::ordered_json;

namespace {

template <typename V>
void Read(const Json& j, const char* member, V& out) {
    SimpleJsonReader::ReadMember(j, member, out);
}

SceneConfigData::Vector3 ReadVector(const Json& j) {
    SceneConfigData::Vector3 v;
    Read(j, "x", v.x);
    Read(j, "y", v.y);
    Read(j, "z", v.z);
    return v;
}

}  // namespace

void from_json(const Json& j, SceneConfigData& d) {
    if (!j.is_object()) throw std::runtime_error("the scene layout is not a JSON object");
    // Resets everything first, so a reused d keeps no objects or level name from an earlier
    // layout.
    d = SceneConfigData{};
    Read(j, "LevelName", d.LevelName);
    auto it = j.find("SceneObjects");
    // A layout without SceneObjects is still accepted, with its level name read and the list
    // empty.
    if (it == j.end() || it->is_null()) return;
    for (const Json& o : *it) {
        SceneConfigData::SceneObject obj;
        Read(o, "AssetName", obj.AssetName);
        Read(o, "ParentName", obj.ParentName);
        // o is const, and operator[] on a const JSON object needs an existing key, so contains()
        // must come first. An omitted vector keeps the zeros SceneObject starts with.
        if (o.contains("Position")) obj.Position = ReadVector(o["Position"]);
        if (o.contains("Scale")) obj.Scale = ReadVector(o["Scale"]);
        // Without a Rotation the object keeps 0, 0, 0, 1, the identity.
        if (o.contains("Rotation")) {
            const Json& r = o["Rotation"];
            Read(r, "x", obj.Rotation.x);
            Read(r, "y", obj.Rotation.y);
            Read(r, "z", obj.Rotation.z);
            Read(r, "w", obj.Rotation.w);
        }
        d.SceneObjects.push_back(std::move(obj));
    }
}

void to_json(Json& j, const SceneConfigData& d) {
    // An explicit array, so a layout with no objects saves as [] and not as null.
    Json objects = Json::array();
    for (const auto& o : d.SceneObjects) {
        objects.push_back(Json{{"AssetName", o.AssetName},
                               {"Position", {{"x", o.Position.x}, {"y", o.Position.y}, {"z", o.Position.z}}},
                               {"Scale", {{"x", o.Scale.x}, {"y", o.Scale.y}, {"z", o.Scale.z}}},
                               {"Rotation",
                                {{"x", o.Rotation.x}, {"y", o.Rotation.y}, {"z", o.Rotation.z}, {"w", o.Rotation.w}}},
                               {"ParentName", o.ParentName}});
    }
    j = Json{{"LevelName", d.LevelName}, {"SceneObjects", std::move(objects)}};
}

bool SceneConfig::Load(const std::string& file_name) { return SimpleJsonReader::ReadFromFile(Data, file_name); }

bool SceneConfig::LoadFromString(const std::string& str) { return SimpleJsonReader::ReadFromString(Data, str); }

bool SceneConfig::Save(const std::string& file_name) const {
    try {
        return SimpleJsonWriter::WriteToFile(Data, file_name);
    } catch (const std::exception& e) {
        engine::Debug::LogError(e.what());
        return false;
    }
}

}  // namespace AssetBundleBrowser::AssetBundlePacker
