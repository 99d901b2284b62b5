#pragma once
// Surface of 2D colliders: friction and bounciness. A data asset, so a
// document names it by path ({"asset": "Assets/Game/ice.asset"}) and a
// ".asset" file holds it:
//   {"type": "PhysicsMaterial2D", "fields": {"friction": 0.05, "bounciness": 0.2}}
// Two touching colliders mix their materials: friction is the square root
// of the product, bounciness the larger one. A collider without a material
// has friction 0.4 and bounciness 0. Changing a material reaches every
// collider that uses it at the next fixed step.
#include <cstdint>
#include <string_view>

#include "engine/assets/ObjectDocument.h"

namespace engine {

class PhysicsMaterial2D : public DataAsset {
public:
    static constexpr std::string_view kTypeName = "PhysicsMaterial2D";
    static constexpr float kDefaultFriction = 0.4f;

    float friction() const { return friction_; }
    void set_friction(float v);
    float bounciness() const { return bounciness_; }
    void set_bounciness(float v);

    // Counts changes, so colliders see when to update their fixtures.
    std::uint32_t version() const { return version_; }

    static void DeclareFields(FieldTable<DataAsset>& f);

private:
    float friction_ = kDefaultFriction;
    float bounciness_ = 0.0f;
    std::uint32_t version_ = 0;
};

}  // namespace engine
