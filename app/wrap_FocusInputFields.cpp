/*
 * Exposes FocusInputFields to Lua as an engine behaviour, with its inputField as a property.
 */
#include "app/FocusInputFields.h"
#include "engine/lua/Binder.h"
#include "engine/ui/InputField.h"

VELOR_LUA_BINDINGS(FocusInputFields) {
    using namespace engine::lua;
    Class<FocusInputFields>("FocusInputFields")
        .Base<engine::Behaviour>()
        .Property("inputField", &FocusInputFields::inputField);
}
