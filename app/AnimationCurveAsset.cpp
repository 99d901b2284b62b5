/*
 * Converts between a bare animation curve and the data asset that wraps it, and binds the "curve"
 * field key to the member so that the asset's document can fill it.
 */
#include "app/AnimationCurveAsset.h"

#include "engine/core/FieldTable.h"

VELOR_DATA_ASSET(VESKO::AnimationCurveAsset)

namespace VESKO {

engine::AnimationCurve AnimationCurveAsset::ToCurve(const AnimationCurveAsset* asset) {
    return asset != nullptr ? asset->curve : engine::AnimationCurve::Linear(0, 0, 1, 1);
}

AnimationCurveAsset* AnimationCurveAsset::FromCurve(const engine::AnimationCurve& curve) {
    auto* asset = engine::DataAsset::Create<AnimationCurveAsset>();
    asset->curve = curve;
    return asset;
}

void AnimationCurveAsset::DeclareFields(engine::FieldTable<engine::DataAsset>& f) {
    f.Add("curve", &AnimationCurveAsset::curve);
}

}  // namespace VESKO
