/*
 * Makes the engine's input state and queries available to Lua scripts. The block records two
 * enumerations, the Touch type and the static Input class with the binder; no Lua state is touched
 * here, and a state gets the tables when its modules are opened. A script call such as
 * Input.GetKey then goes through the binder to the static C++ function.
 */
#include "engine/input/Input.h"
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"

VELOR_LUA_BINDINGS(Input) {
    using namespace engine::lua;
    using engine::Input;
    using engine::KeyCode;
    using engine::Touch;

    Enum<engine::TouchPhase>();
    // The names become integer fields of a global table, so a member of KeyCode can be passed
    // straight to the GetKey overloads that take a KeyCode.
    Enum<KeyCode>();

    Class<Touch>("Touch")
        .ValueType()
        .Constructor<>()
        .Property("fingerId", &Touch::fingerId)
        .Property("position", &Touch::position)
        .Property("rawPosition", &Touch::rawPosition)
        .Property("deltaPosition", &Touch::deltaPosition)
        .Property("deltaTime", &Touch::deltaTime)
        .Property("tapCount", &Touch::tapCount)
        .Property("phase", &Touch::phase);

    // The casts on GetKey, GetKeyDown and GetKeyUp pick one C++ overload each, since the bare
    // address of an overloaded function is ambiguous. Both go under one Lua name, and the binder
    // chooses between them by the argument at call time.
    Class<Input>("Input")
        // pointer
        .StaticProperty("mousePosition", &Input::mousePosition)
        .StaticProperty("mouseScrollDelta", &Input::mouseScrollDelta)
        .StaticProperty("mousePresent", &Input::mousePresent)
        .Static("GetMouseButton", &Input::GetMouseButton)
        .Static("GetMouseButtonDown", &Input::GetMouseButtonDown)
        .Static("GetMouseButtonUp", &Input::GetMouseButtonUp)
        .StaticProperty("touchCount", &Input::touchCount)
        .StaticProperty("touches", &Input::touches)
        .StaticProperty("touchSupported", &Input::touchSupported)
        .StaticProperty("multiTouchEnabled", &Input::multiTouchEnabled, &Input::set_multiTouchEnabled)
        .StaticProperty("simulateMouseWithTouches", &Input::simulateMouseWithTouches,
                        &Input::set_simulateMouseWithTouches)
        .Static("GetTouch", &Input::GetTouch)
        // keys: a KeyCode (an integer) or a key name
        .Static("GetKey", static_cast<bool (*)(KeyCode)>(&Input::GetKey))
        .Static("GetKey", static_cast<bool (*)(std::string_view)>(&Input::GetKey))
        .Static("GetKeyDown", static_cast<bool (*)(KeyCode)>(&Input::GetKeyDown))
        .Static("GetKeyDown", static_cast<bool (*)(std::string_view)>(&Input::GetKeyDown))
        .Static("GetKeyUp", static_cast<bool (*)(KeyCode)>(&Input::GetKeyUp))
        .Static("GetKeyUp", static_cast<bool (*)(std::string_view)>(&Input::GetKeyUp))
        .StaticProperty("anyKey", &Input::anyKey)
        .StaticProperty("anyKeyDown", &Input::anyKeyDown)
        .StaticProperty("inputString", &Input::inputString)
        // axes
        .Static("GetAxis", &Input::GetAxis)
        .Static("GetAxisRaw", &Input::GetAxisRaw);
}
