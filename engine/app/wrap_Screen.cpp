/*
 * Registers the Screen class with Lua, together with the Resolution type and the constants its
 * properties work with. Everything on Screen is static, while Resolution can be constructed from a
 * script.
 */
#include "engine/app/Screen.h"
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"

namespace engine {

VELOR_LUA_BINDINGS(Screen) {
    using namespace lua;
    // Marked as a value type and given a constructor without arguments, so a script can make one
    // and then fill in its three properties.
    Class<Resolution>("Resolution")
        .ValueType()
        .Constructor<>()
        .Property("width", &Resolution::width)
        .Property("height", &Resolution::height)
        .Property("refreshRate", &Resolution::refreshRate);

    Class<Screen>("Screen")
        .StaticProperty("width", &Screen::width)
        .StaticProperty("height", &Screen::height)
        .StaticProperty("dpi", &Screen::dpi)
        .StaticProperty("safeArea", &Screen::safeArea)
        .StaticProperty("orientation", &Screen::orientation, &Screen::set_orientation)
        .StaticProperty("sleepTimeout", &Screen::sleepTimeout, &Screen::set_sleepTimeout)
        .StaticProperty("fullScreen", &Screen::fullScreen, &Screen::set_fullScreen)
        .StaticProperty("currentResolution", &Screen::currentResolution)
        .Static("SetResolution", &Screen::SetResolution);

    using O = ScreenOrientation;
    Enum<O>();
    // These are plain int constants, not an enum type, so the table name and its entries are
    // spelled out here.
    Enum<int>("SleepTimeout",
              {{"NeverSleep", SleepTimeout::NeverSleep}, {"SystemSetting", SleepTimeout::SystemSetting}});
}

}  // namespace engine
