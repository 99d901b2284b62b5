/*
 * Registers the SystemInfo facade with Lua as static properties, plus the four enums those
 * properties return. The bound functions are the facade's getters, so a script sees whichever
 * DeviceInfo is installed at the moment of the read.
 */
#include "engine/app/SystemInfo.h"
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"

namespace engine {

VELOR_LUA_BINDINGS(SystemInfo) {
    using namespace lua;
    using S = SystemInfo;
    // Each property passes a getter alone; overriding a fact stays on the C++ side, through
    // DeviceInfo. A getter added to the facade must be listed here as well before scripts can see
    // it.
    Class<S>("SystemInfo")
        .StaticProperty("deviceModel", &S::deviceModel)
        .StaticProperty("deviceName", &S::deviceName)
        .StaticProperty("deviceUniqueIdentifier", &S::deviceUniqueIdentifier)
        .StaticProperty("deviceType", &S::deviceType)
        .StaticProperty("operatingSystem", &S::operatingSystem)
        .StaticProperty("operatingSystemFamily", &S::operatingSystemFamily)
        .StaticProperty("systemMemorySize", &S::systemMemorySize)
        .StaticProperty("processorType", &S::processorType)
        .StaticProperty("processorCount", &S::processorCount)
        .StaticProperty("processorFrequency", &S::processorFrequency)
        .StaticProperty("graphicsMemorySize", &S::graphicsMemorySize)
        .StaticProperty("graphicsDeviceName", &S::graphicsDeviceName)
        .StaticProperty("graphicsDeviceVendor", &S::graphicsDeviceVendor)
        .StaticProperty("graphicsDeviceType", &S::graphicsDeviceType)
        .StaticProperty("graphicsShaderLevel", &S::graphicsShaderLevel)
        .StaticProperty("maxTextureSize", &S::maxTextureSize)
        .StaticProperty("batteryLevel", &S::batteryLevel)
        .StaticProperty("batteryStatus", &S::batteryStatus)
        .StaticProperty("supportsVibration", &S::supportsVibration)
        .StaticProperty("supportsAccelerometer", &S::supportsAccelerometer)
        .StaticProperty("supportsGyroscope", &S::supportsGyroscope)
        .StaticProperty("supportsLocationService", &S::supportsLocationService)
        .StaticProperty("supportsAudio", &S::supportsAudio);

    using D = DeviceType;
    // The names come from the tables declared beside each enum in the header, so none are repeated
    // in these calls.
    Enum<D>();
    using O = OperatingSystemFamily;
    Enum<O>();
    using B = BatteryStatus;
    Enum<B>();
    using G = GraphicsDeviceType;
    Enum<G>();
}

}  // namespace engine
