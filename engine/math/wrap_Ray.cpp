/*
 * Exposes the 3D and 2D rays to Lua as two value types of the same shape, built from an origin and
 * a direction and printed in the same layout.
 */
#include "engine/math/Ray.h"
#include "engine/math/Ray2D.h"
#include "engine/math/wrap_Math.h"

// Ray and Ray2D.
namespace engine {
namespace {

std::string FormatRay(const Ray& r, int decimals) {
    const int d = decimals < 0 ? 2 : decimals;
    const Vector3 &o = r.origin(), &v = r.direction();
    // A default-format ray reads "Origin: (0.00, 0.00, 0.00), Dir: (0.00, 0.00, 1.00)"; the same
    // decimals apply to both tuples.
    return "Origin: " + luawrap::Tuple({o.x, o.y, o.z}, d) + ", Dir: " + luawrap::Tuple({v.x, v.y, v.z}, d);
}
std::string FormatRay2D(const Ray2D& r, int decimals) {
    const int d = decimals < 0 ? 2 : decimals;
    const Vector2 o = r.origin(), v = r.direction();
    return "Origin: " + luawrap::Tuple({o.x, o.y}, d) + ", Dir: " + luawrap::Tuple({v.x, v.y}, d);
}

}  // namespace

VELOR_LUA_BINDINGS(Ray) {
    using namespace lua;
    {
        auto c = Class<Ray>("Ray");
        // Origin and direction are bound as getter and setter pairs, so script assignments run
        // through the setters instead of writing fields.
        c.ValueType()
            .Constructor<>()
            .Constructor<const Vector3&, const Vector3&>()
            .Property("origin", &Ray::origin, &Ray::set_origin)
            .Property("direction", &Ray::direction, &Ray::set_direction)
            .Method("GetPoint", &Ray::GetPoint);
        luawrap::AddToString<Ray, &FormatRay>(c);
    }
    {
        // The separate block lets this class reuse the name c.
        auto c = Class<Ray2D>("Ray2D");
        c.ValueType()
            .Constructor<>()
            .Constructor<Vector2, Vector2>()
            .Property("origin", &Ray2D::origin, &Ray2D::set_origin)
            .Property("direction", &Ray2D::direction, &Ray2D::set_direction)
            .Method("GetPoint", &Ray2D::GetPoint);
        luawrap::AddToString<Ray2D, &FormatRay2D>(c);
    }
}

}  // namespace engine
