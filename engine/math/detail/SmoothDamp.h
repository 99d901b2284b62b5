#pragma once
// The critically damped spring behind Vector2::SmoothDamp and
// Vector3::SmoothDamp, written once for any vector type with the usual
// arithmetic, sqrMagnitude(), Dot and zero().
#include <cmath>

#include "engine/math/Mathf.h"

namespace engine::detail {

// See Mathf::SmoothDamp; the speed limit applies to the vector's length, not per axis.
template <typename V>
V SmoothDampVector(const V& current, V target, V& currentVelocity, float smoothTime, float maxSpeed,
                   float deltaTime) {
    if (!(deltaTime > 0.0f)) return current;
    smoothTime = Mathf::Max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float xo = omega * deltaTime;
    const float decay = 1.0f / (1.0f + xo + 0.48f * xo * xo + 0.235f * xo * xo * xo);

    const V originalTarget = target;
    const float maxChange = maxSpeed * smoothTime;
    V change = current - target;
    const float sqrDist = change.sqrMagnitude();
    if (sqrDist > maxChange * maxChange) change = change / std::sqrt(sqrDist) * maxChange;
    target = current - change;

    const V temp = (currentVelocity + omega * change) * deltaTime;
    currentVelocity = (currentVelocity - omega * temp) * decay;
    V output = target + (change + temp) * decay;

    // Never overshoot: the spring may land past the target on large steps.
    if (V::Dot(originalTarget - current, output - originalTarget) > 0.0f) {
        output = originalTarget;
        currentVelocity = V::zero();
    }
    return output;
}

}  // namespace engine::detail
