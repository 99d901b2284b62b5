/*
 * Exposes Rect to Lua as a value type. Position, size, edges and corners are all readable and
 * writable from scripts; the derived ones go through Rect's own setters, which keeps their
 * arithmetic in one place.
 */
#include "engine/math/Rect.h"
#include "engine/math/wrap_Math.h"

namespace engine {
namespace {

std::string FormatRect(const Rect& r, int decimals) {
    const int d = decimals < 0 ? 2 : decimals;
    char buffer[160];
    // Each "%.*f" consumes an int precision and then a value, so d must precede every number.
    // Rect(1, 2, 3, 4) prints as "(x:1.00, y:2.00, width:3.00, height:4.00)".
    std::snprintf(buffer, sizeof buffer, "(x:%.*f, y:%.*f, width:%.*f, height:%.*f)", d, r.x, d, r.y, d, r.width, d,
                  r.height);
    return buffer;
}

}  // namespace

VELOR_LUA_BINDINGS(Rect) {
    using namespace lua;
    using R = Rect;
    auto c = Class<R>("Rect");
    // Contains has three overloads, each picked by a cast. Overlaps has a default of false for its
    // last argument, so scripts may pass just the other rectangle.
    c.ValueType()
        .Constructor<>()
        .Constructor<float, float, float, float>()
        .Constructor<Vector2, Vector2>()
        .Property("x", &R::x)
        .Property("y", &R::y)
        .Property("width", &R::width)
        .Property("height", &R::height)
        .Property("xMin", &R::xMin, &R::set_xMin)
        .Property("yMin", &R::yMin, &R::set_yMin)
        .Property("xMax", &R::xMax, &R::set_xMax)
        .Property("yMax", &R::yMax, &R::set_yMax)
        .Property("position", &R::position, &R::set_position)
        .Property("size", &R::size, &R::set_size)
        .Property("center", &R::center, &R::set_center)
        .Property("min", &R::min, &R::set_min)
        .Property("max", &R::max, &R::set_max)
        .Method("Set", &R::Set)
        // A Vector2 before a Vector3: the overload is picked by the argument's class.
        .Method("Contains", static_cast<bool (R::*)(Vector2) const>(&R::Contains))
        .Method("Contains", static_cast<bool (R::*)(const Vector3&) const>(&R::Contains))
        .Method("Contains", static_cast<bool (R::*)(const Vector3&, bool) const>(&R::Contains))
        .Method("Overlaps", &R::Overlaps, Defaults(false))
        .StaticProperty("zero", &R::zero)
        .Static("MinMaxRect", &R::MinMaxRect)
        .Static("NormalizedToPoint", &R::NormalizedToPoint)
        .Static("PointToNormalized", &R::PointToNormalized);
    luawrap::AddToString<R, &FormatRect>(c);
}

}  // namespace engine
