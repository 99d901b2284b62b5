#pragma once
// An authored asset holding one animation curve (a ".asset" file:
// {"type": "VESKO.AnimationCurveAsset", "fields": {"curve": {"keys": [...]}}}).
// A new one holds the straight line from (0, 0) to (1, 1).
#include <string>
#include <string_view>

#include "engine/assets/AnimationCurve.h"
#include "engine/assets/ObjectDocument.h"

namespace VESKO {

class AnimationCurveAsset : public engine::DataAsset {
public:
    static constexpr std::string_view kTypeName = "VESKO.AnimationCurveAsset";

    engine::AnimationCurve curve = engine::AnimationCurve::Linear(0, 0, 1, 1);

    // The asset's curve, or the straight line from (0, 0) to (1, 1) for none.
    static engine::AnimationCurve ToCurve(const AnimationCurveAsset* asset);
    // A new asset holding the curve.
    static AnimationCurveAsset* FromCurve(const engine::AnimationCurve& curve);

    std::string ToString() const { return name(); }

    static void DeclareFields(engine::FieldTable<engine::DataAsset>& f);
};

}  // namespace VESKO
