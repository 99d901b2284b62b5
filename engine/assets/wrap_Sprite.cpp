/*
 * Exposes sprites to Lua. Scripts make one with Sprite.Create and then only read it, since the
 * properties are bound without setters.
 */
#include <cstdint>

#include "engine/assets/Sprite.h"
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"

namespace engine {
namespace {

// Wraps the plain texture pointer from Lua in the Ref that Sprite::Create is given, and spells out
// all seven parameters so that the defaults can be matched to them.
Sprite* CreateSprite(Texture2D* texture, const Rect& rect, const Vector2& pivot, float pixelsPerUnit,
                     std::uint32_t extrude, SpriteMeshType meshType, const Vector4& border) {
    return Sprite::Create(Ref<Texture2D>(texture), rect, pivot, pixelsPerUnit, extrude, meshType, border);
}

}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(Sprite) {
    using namespace engine::lua;
    using engine::Sprite;
    using engine::SpriteMeshType;

    Enum<SpriteMeshType>();
    Enum<engine::SpriteAlignment>();

    // The defaults cover the last four parameters of Create, so Create(texture, rect, pivot) means
    // 100 pixels per unit, no extrusion, a tight mesh and a zero border.
    Class<Sprite>("Sprite")
        .Base<engine::Asset>()
        .Static("Create", &engine::CreateSprite,
                Defaults(100.0f, std::uint32_t{0}, SpriteMeshType::Tight, engine::Vector4{}))
        .Property("texture", &Sprite::texture)
        .Property("rect", &Sprite::rect)
        .Property("pivot", &Sprite::pivot)
        .Property("normalizedPivot", &Sprite::normalizedPivot)
        .Property("pixelsPerUnit", &Sprite::pixelsPerUnit)
        .Property("border", &Sprite::border)
        .Property("extrude", &Sprite::extrude)
        .Property("meshType", &Sprite::meshType)
        .Property("bounds", &Sprite::bounds)
        .Property("textureRect", &Sprite::textureRect)
        .Property("textureRectOffset", &Sprite::textureRectOffset)
        .Property("packed", &Sprite::packed);
}
