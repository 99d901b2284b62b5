/*
 * Exposes Text to Lua as a Graphic, with its layout measures bound as getters without setters.
 */
#include "engine/assets/Texture.h"
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/ui/Text.h"

VELOR_LUA_BINDINGS(Text) {
    using namespace engine::lua;
    namespace e = engine;
    using T = e::Text;

    Class<T>("Text")
        .Base<e::Graphic>()
        .Fields()
        .Property("preferredWidth", &T::preferredWidth)
        .Property("preferredHeight", &T::preferredHeight)
        .Property("minWidth", &T::minWidth)
        .Property("minHeight", &T::minHeight)
        .Property("flexibleWidth", &T::flexibleWidth)
        .Property("flexibleHeight", &T::flexibleHeight);
    // Both wrap enumerations belong to the engine namespace, not to Text, unlike enumerations
    // nested in the class they serve.
    Enum<e::HorizontalWrapMode>();
    Enum<e::VerticalWrapMode>();
}
