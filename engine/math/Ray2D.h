#pragma once

#include "engine/math/Vector2.h"

namespace engine {

// 2D half-line; the direction is kept unit length (zero stays zero).
class Ray2D {
public:
    Ray2D() = default;
    Ray2D(Vector2 origin, Vector2 direction) : origin_(origin), direction_(direction.normalized()) {}

    Vector2 origin() const { return origin_; }
    void set_origin(Vector2 v) { origin_ = v; }
    Vector2 direction() const { return direction_; }
    void set_direction(Vector2 v) { direction_ = v.normalized(); }

    Vector2 GetPoint(float distance) const { return origin_ + direction_ * distance; }

private:
    Vector2 origin_;
    Vector2 direction_ = Vector2::right();
};

}  // namespace engine
