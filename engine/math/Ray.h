/*
 * Represents a ray whose constructor and direction setter both normalise, so GetPoint can treat
 * its argument as a true distance.
 */
#pragma once

#include "engine/math/Vector3.h"

namespace engine {

// Half-line; the direction is kept unit length (zero stays zero).
class Ray {
public:
    Ray() = default;
    Ray(const Vector3& origin, const Vector3& direction) : origin_(origin), direction_(direction.normalized()) {}

    const Vector3& origin() const { return origin_; }
    void set_origin(const Vector3& v) { origin_ = v; }
    const Vector3& direction() const { return direction_; }
    void set_direction(const Vector3& v) { direction_ = v.normalized(); }

    // A negative distance gives a point behind the origin; a zero direction gives the origin for
    // any distance.
    Vector3 GetPoint(float distance) const { return origin_ + direction_ * distance; }

private:
    Vector3 origin_;
    Vector3 direction_ = Vector3::forward();
};

}  // namespace engine
