/*
 * Keeps a surface's friction and bounce values in range and decides how two touching surfaces
 * merge a value. The setters clamp what they are given, and the field table pairs the stored
 * values with those same setters. Combine holds no state: it picks one of the two modes by Rank
 * and applies it to both values, so swapping the surfaces changes nothing.
 */
#include "engine/physics/PhysicMaterial.h"

#include <algorithm>

#include "engine/core/FieldTable.h"

namespace engine {

VELOR_DATA_ASSET(PhysicMaterial)

namespace {
// A NaN fails the comparison too and becomes 0.
float NonNegative(float v) { return v > 0.0f ? v : 0.0f; }
// Average < Minimum < Multiply < Maximum.
int Rank(PhysicMaterialCombine m) {
    // The enum's own numbers put Multiply (1) below Minimum (2), so comparing them directly would
    // pick the wrong mode.
    switch (m) {
        case PhysicMaterialCombine::Average: return 0;
        case PhysicMaterialCombine::Minimum: return 1;
        case PhysicMaterialCombine::Multiply: return 2;
        case PhysicMaterialCombine::Maximum: return 3;
    }
    return 0;
}
}  // namespace

void PhysicMaterial::set_dynamicFriction(float v) { dynamicFriction_ = NonNegative(v); }
void PhysicMaterial::set_staticFriction(float v) { staticFriction_ = NonNegative(v); }
void PhysicMaterial::set_bounciness(float v) { bounciness_ = std::clamp(v, 0.0f, 1.0f); }

PhysicMaterial* PhysicMaterial::Create(std::string name) {
    PhysicMaterial* m = DataAsset::Create<PhysicMaterial>();
    m->set_name(std::move(name));
    return m;
}

float PhysicMaterial::Combine(float a, PhysicMaterialCombine ma, float b, PhysicMaterialCombine mb) {
    // Equal ranks mean equal modes, so a tie needs no rule. 0.6 with Average against 0.5 with
    // Multiply is rank 0 against 2, so the result is 0.6 * 0.5 = 0.3.
    switch (Rank(ma) >= Rank(mb) ? ma : mb) {
        case PhysicMaterialCombine::Average: return (a + b) * 0.5f;
        case PhysicMaterialCombine::Minimum: return std::min(a, b);
        case PhysicMaterialCombine::Multiply: return a * b;
        case PhysicMaterialCombine::Maximum: return std::max(a, b);
    }
    return (a + b) * 0.5f;
}

void PhysicMaterial::DeclareFields(FieldTable<DataAsset>& f) {
    f.Add("dynamicFriction", &PhysicMaterial::dynamicFriction_, &PhysicMaterial::set_dynamicFriction);
    f.Add("staticFriction", &PhysicMaterial::staticFriction_, &PhysicMaterial::set_staticFriction);
    f.Add("bounciness", &PhysicMaterial::bounciness_, &PhysicMaterial::set_bounciness);
    f.Add("frictionCombine", &PhysicMaterial::frictionCombine_, &PhysicMaterial::set_frictionCombine);
    f.Add("bounceCombine", &PhysicMaterial::bounceCombine_, &PhysicMaterial::set_bounceCombine);
}

}  // namespace engine
