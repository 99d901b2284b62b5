/*
 * Registers two colour classes with Lua in one binding block. Each gets constructors, component
 * access, interpolation and its own text formatter, and each can be built from the other, so
 * scripts can convert both ways. Color also carries derived properties, named constants and the
 * HSV conversions.
 */
#include "engine/math/Color.h"
#include "engine/math/Color32.h"
#include "engine/math/wrap_Math.h"

// Color and Color32.
namespace engine {
namespace {

// Three decimals are used when decimals is negative; otherwise the given count applies, to alpha
// as well.
std::string FormatColor(const Color& c, int decimals) {
    return "RGBA" + luawrap::Tuple({c.r, c.g, c.b, c.a}, decimals < 0 ? 3 : decimals);
}
// The components print as whole numbers, so the decimals argument is ignored. to_string takes a
// byte as an int, so 255 appears as digits and not as a character.
std::string FormatColor32(const Color32& c, int) {
    return "RGBA(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.a) + ")";
}

}  // namespace

VELOR_LUA_BINDINGS(Color) {
    using namespace lua;
    {
        using C = Color;
        // The surrounding braces give this class its own scope, so C and c can be reused for the
        // next one.
        auto c = Class<C>("Color");
        // gray and grey are both registered, so either spelling works in a script.
        c.ValueType()
            .Constructor<>()
            .Constructor<float, float, float, float>()
            .Constructor<float, float, float>()
            .Constructor<const Color32&>()
            .Property("r", &C::r)
            .Property("g", &C::g)
            .Property("b", &C::b)
            .Property("a", &C::a)
            .Property("grayscale", &C::grayscale)
            .Property("maxColorComponent", &C::maxColorComponent)
            .Property("linear", &C::linear)
            .Property("gamma", &C::gamma)
            .StaticProperty("white", &C::white)
            .StaticProperty("black", &C::black)
            .StaticProperty("red", &C::red)
            .StaticProperty("green", &C::green)
            .StaticProperty("blue", &C::blue)
            .StaticProperty("yellow", &C::yellow)
            .StaticProperty("cyan", &C::cyan)
            .StaticProperty("magenta", &C::magenta)
            .StaticProperty("gray", &C::gray)
            .StaticProperty("grey", &C::grey)
            .StaticProperty("clear", &C::clear)
            .Static("Lerp", &C::Lerp)
            .Static("LerpUnclamped", &C::LerpUnclamped)
            .Static("HSVToRGB", &C::HSVToRGB, Defaults(true))
            .Static("RGBToHSV", &C::RGBToHSV);  // h, s, v = Color.RGBToHSV(c)
        luawrap::AddToString<C, &FormatColor>(c);
    }
    {
        using C = Color32;
        auto c = Class<C>("Color32");
        // Components are passed to the constructor as std::uint8_t, where Color takes float.
        c.ValueType()
            .Constructor<>()
            .Constructor<std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t>()
            .Constructor<const Color&>()
            .Property("r", &C::r)
            .Property("g", &C::g)
            .Property("b", &C::b)
            .Property("a", &C::a)
            .Static("Lerp", &C::Lerp)
            .Static("LerpUnclamped", &C::LerpUnclamped);
        luawrap::AddToString<C, &FormatColor32>(c);
    }
}

}  // namespace engine
