/*
 * Assembles the JSON of an object tree through chained calls. Each draft holds one object's JSON;
 * the setters write into it and return the same draft, Child moves a finished draft under its
 * parent, and DocumentOf gathers the roots under "objects". The chain returns a reference, so one
 * begun on a temporary has to be passed on or copied within the same expression.
 */
#pragma once
// Builds object documents in code, for tests:
//
//   Json doc = DocumentOf({
//       ObjectDraft("Root").Id(1).Position({0, 1, 0})
//           .With("Mover", {{"speed", 3}, {"target", RefTo(2)}})
//           .Child(ObjectDraft("Target").Id(2))});
#include <string>
#include <vector>

#include "engine/core/FieldTable.h"

namespace engine {

inline Json RefTo(std::int64_t id) { return Json{{"ref", id}}; }
// "type" and "name" appear only when given; the part is stored under "name".
inline Json AssetAt(std::string path, std::string type = {}, std::string part = {}) {
    Json j{{"asset", std::move(path)}};
    if (!type.empty()) j["type"] = std::move(type);
    if (!part.empty()) j["name"] = std::move(part);
    return j;
}

class ObjectDraft {
public:
    explicit ObjectDraft(std::string name) { json_["name"] = std::move(name); }

    ObjectDraft& Id(std::int64_t id) { return Set("id", id); }
    ObjectDraft& Active(bool active) { return Set("active", active); }
    ObjectDraft& Tag(std::string tag) { return Set("tag", std::move(tag)); }
    ObjectDraft& Layer(int layer) { return Set("layer", layer); }
    ObjectDraft& Position(Vector3 p) { return SetTransform("position", {p.x, p.y, p.z}); }
    ObjectDraft& Euler(Vector3 e) { return SetTransform("euler", {e.x, e.y, e.z}); }
    ObjectDraft& Scale(Vector3 s) { return SetTransform("scale", {s.x, s.y, s.z}); }
    // A component by registered type name, with field values and an
    // optional document id.
    ObjectDraft& With(std::string type, Json fields = Json::object(), std::int64_t id = 0, bool enabled = true) {
        Json c{{"type", std::move(type)}, {"fields", std::move(fields)}};
        // 0 stands for no id, so the key is left out; likewise "enabled" is written only when
        // false.
        if (id) c["id"] = id;
        if (!enabled) c["enabled"] = false;
        json_["components"].push_back(std::move(c));
        return *this;
    }
    ObjectDraft& Child(ObjectDraft child) {
        // The draft was taken by value, so changing the caller's copy afterwards does not reach
        // this parent.
        json_["children"].push_back(std::move(child.json_));
        return *this;
    }
    const Json& json() const { return json_; }

private:
    // Assigns, so a repeated call replaces the value, whereas With and Child append.
    template <typename V>
    ObjectDraft& Set(const char* key, V value) {
        json_[key] = std::move(value);
        return *this;
    }
    ObjectDraft& SetTransform(const char* key, std::vector<float> v) {
        json_["transform"][key] = std::move(v);
        return *this;
    }
    Json json_ = Json::object();
};

inline Json DocumentOf(std::vector<ObjectDraft> roots) {
    Json doc{{"objects", Json::array()}};
    for (auto& r : roots) doc["objects"].push_back(r.json());
    return doc;
}

}  // namespace engine
