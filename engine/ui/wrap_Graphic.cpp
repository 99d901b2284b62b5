/*
 * Binds the drawable UI components to Lua. Graphic comes first because RawImage and Image name it
 * as their base and build on its members. It offers the dirty marks, rebuilding, raycasting and
 * color fades, and Image adds its sprite override and layout sizes.
 */
#include "engine/assets/Texture.h"
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"

namespace engine {
namespace {
void SetOverrideSprite(Image& image, Sprite* sprite) { image.set_overrideSprite(sprite); }
}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(Graphic) {
    using namespace engine::lua;
    namespace e = engine;
    using G = e::Graphic;

    // Of the properties listed here only canvasRendererColor can be assigned; materials, texture,
    // canvas and depth are read-only. A script that wants a refresh calls one of the dirty methods
    // or Rebuild. The last argument of CrossFadeColor may be left out and is then true.
    Class<G>("Graphic")
        .Base<e::Behaviour>()
        .Fields()
        .Property("materialForRendering", &G::materialForRendering)
        .Property("defaultMaterial", &G::defaultMaterial)
        .Property("mainTexture", &G::mainTexture)
        .Property("canvas", &G::canvas)
        .Property("depth", &G::depth)
        .Property("rectTransform", &G::rectTransform)
        .Property("canvasRendererColor", &G::canvasRendererColor, &G::set_canvasRendererColor)
        .StaticProperty("defaultGraphicMaterial", &G::defaultGraphicMaterial)
        .Method("SetVerticesDirty", &G::SetVerticesDirty)
        .Method("SetMaterialDirty", &G::SetMaterialDirty)
        .Method("SetLayoutDirty", &G::SetLayoutDirty)
        .Method("SetAllDirty", &G::SetAllDirty)
        .Method("Rebuild", &G::Rebuild)
        .Method("SetNativeSize", &G::SetNativeSize)
        .Method("Raycast", &G::Raycast)
        .Method("CrossFadeColor", &G::CrossFadeColor, Defaults(true))
        .Method("CrossFadeAlpha", &G::CrossFadeAlpha)
        .Method("GetPixelAdjustedRect", &G::GetPixelAdjustedRect)
        .Method("PixelAdjustPoint", &G::PixelAdjustPoint);

    Class<e::RawImage>("RawImage").Base<G>().Fields();

    using I = e::Image;
    // The minimum, preferred and flexible sizes have no setters, so scripts can read what the
    // image reports to layout but not override it here.
    Class<I>("Image")
        .Base<G>()
        .Fields()
        .Property("overrideSprite", &I::overrideSprite, &e::SetOverrideSprite)
        .Property("pixelsPerUnit", &I::pixelsPerUnit)
        .Property("preferredWidth", &I::preferredWidth)
        .Property("preferredHeight", &I::preferredHeight)
        .Property("minWidth", &I::minWidth)
        .Property("minHeight", &I::minHeight)
        .Property("flexibleWidth", &I::flexibleWidth)
        .Property("flexibleHeight", &I::flexibleHeight);
    // Image's nested enumerations come after the class because their tables live inside its table.
    Enum<I::Type>();
    Enum<I::FillMethod>();
    Enum<I::OriginHorizontal>();
    Enum<I::OriginVertical>();
    Enum<I::Origin90>();
    Enum<I::Origin180>();
    Enum<I::Origin360>();
}
