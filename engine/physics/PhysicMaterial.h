#pragma once
// Surface properties of colliders: friction and bounciness, and how two
// surfaces combine them. A data asset (".asset" with "type":
// "PhysicMaterial"), so documents refer to it by path; scripts make one
// with PhysicMaterial(name).
//
// At each contact the two colliders' values combine by the combine mode of
// higher rank (Average < Minimum < Multiply < Maximum). The solver has one
// friction coefficient per contact: the combined dynamicFriction is used
// while sliding and at rest alike; staticFriction is kept for data and
// scripts.
#include <string>

#include "engine/assets/ObjectDocument.h"
#include "engine/core/EnumNames.h"

namespace engine {

enum class PhysicMaterialCombine { Average = 0, Minimum = 2, Multiply = 1, Maximum = 3 };
VELOR_ENUM_NAMES(PhysicMaterialCombine, "PhysicMaterialCombine", {"Average", PhysicMaterialCombine::Average},
                 {"Minimum", PhysicMaterialCombine::Minimum}, {"Multiply", PhysicMaterialCombine::Multiply},
                 {"Maximum", PhysicMaterialCombine::Maximum})

class PhysicMaterial : public DataAsset {
public:
    static constexpr std::string_view kTypeName = "PhysicMaterial";

    float dynamicFriction() const { return dynamicFriction_; }
    void set_dynamicFriction(float v);
    float staticFriction() const { return staticFriction_; }
    void set_staticFriction(float v);
    float bounciness() const { return bounciness_; }
    void set_bounciness(float v);
    PhysicMaterialCombine frictionCombine() const { return frictionCombine_; }
    void set_frictionCombine(PhysicMaterialCombine v) { frictionCombine_ = v; }
    PhysicMaterialCombine bounceCombine() const { return bounceCombine_; }
    void set_bounceCombine(PhysicMaterialCombine v) { bounceCombine_ = v; }

    // A new material with the defaults.
    static PhysicMaterial* Create(std::string name = "");

    // Two values combined: the mode of higher rank wins.
    static float Combine(float a, PhysicMaterialCombine ma, float b, PhysicMaterialCombine mb);

    static void DeclareFields(FieldTable<DataAsset>& f);

private:
    float dynamicFriction_ = 0.6f;
    float staticFriction_ = 0.6f;
    float bounciness_ = 0.0f;
    PhysicMaterialCombine frictionCombine_ = PhysicMaterialCombine::Average;
    PhysicMaterialCombine bounceCombine_ = PhysicMaterialCombine::Average;
};

}  // namespace engine
