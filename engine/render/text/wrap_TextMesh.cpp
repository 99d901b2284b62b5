/*
 * Exposes TextMesh to Lua as a Renderer, with the anchor and alignment enums its fields use.
 */
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/render/text/TextMesh.h"

VELOR_LUA_BINDINGS(TextMesh) {
    using namespace engine;
    using namespace engine::lua;
    Enum<TextAnchor>();
    Enum<TextAlignment>();
    Class<TextMesh>("TextMesh")
        .Base<Renderer>()
        .Fields();
}
