/*
 * Holds the checked setters of a 2D surface material and lists its fields by name. Each setter
 * cleans the value, raises the version and only then tells the physics module.
 */
#include "engine/physics/PhysicsMaterial2D.h"

#include <algorithm>
#include <cmath>

#include "engine/core/FieldTable.h"
#include "engine/physics/Physics2DModule.h"

namespace engine {

VELOR_DATA_ASSET(PhysicsMaterial2D)

namespace {
// NaN and the infinities become 0, and so does -0.5.
float NonNegative(float v) { return std::isfinite(v) ? std::max(v, 0.0f) : 0.0f; }
}  // namespace

void PhysicsMaterial2D::set_friction(float v) {
    friction_ = NonNegative(v);
    ++version_;
    Physics2DModule::MaterialsChanged();
}

void PhysicsMaterial2D::set_bounciness(float v) {
    bounciness_ = NonNegative(v);
    ++version_;
    Physics2DModule::MaterialsChanged();
}

void PhysicsMaterial2D::DeclareFields(FieldTable<DataAsset>& f) {
    f.Add("friction", &PhysicsMaterial2D::friction_, &PhysicsMaterial2D::set_friction);
    f.Add("bounciness", &PhysicsMaterial2D::bounciness_, &PhysicsMaterial2D::set_bounciness);
}

}  // namespace engine
