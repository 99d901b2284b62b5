#pragma once
// Sorting layers: named groups that order 2D renderers (sprites, lines,
// particles) before their sortingOrder does. The list comes from the
// application's settings (app.json "sortingLayers", drawn first to last);
// "Default" always exists and has id 0.
//
// Ids are stable: a layer given by name alone gets a positive id hashed from
// its name, so scenes that store ids survive reordering the list.
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class SortingLayer {
public:
    int id() const { return id_; }
    const std::string& name() const { return name_; }
    // The layer's place in the draw order (Default's place may be > 0).
    int value() const { return value_; }

    // The id of the named layer; 0 (Default) for an unknown name.
    static int NameToID(std::string_view name);
    // The name of the layer with this id; "" when there is none.
    static std::string IDToName(int id);
    static bool IsValid(int id);
    // The layer's place in the draw order; an unknown id sorts as Default.
    static int GetLayerValueFromID(int id);
    static int GetLayerValueFromName(std::string_view name);
    // Every layer in draw order.
    static std::vector<SortingLayer> layers();

    // Replaces the list (the render module does this from app.json): names in
    // draw order, ids hashed; "Default" is put first when missing.
    static void Define(const std::vector<std::string>& names);
    // The id a layer named `name` gets when its settings give none.
    static int HashedID(std::string_view name);

private:
    friend struct SortingLayerTable;
    SortingLayer(int id, std::string name, int value) : id_(id), name_(std::move(name)), value_(value) {}

    int id_ = 0;
    std::string name_;
    int value_ = 0;
};

}  // namespace engine
