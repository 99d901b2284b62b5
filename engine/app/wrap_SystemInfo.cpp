#include "engine/app/SystemInfo.h"
#include "engine/lua/Binder.h"

namespace engine {

VELOR_LUA_BINDINGS(SystemInfo) {
    using namespace lua;
    using S = SystemInfo;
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
    Enum<D>("DeviceType",
            {{"Unknown", D::Unknown}, {"Handheld", D::Handheld}, {"Console", D::Console}, {"Desktop", D::Desktop}});
    using O = OperatingSystemFamily;
    Enum<O>("OperatingSystemFamily",
            {{"Other", O::Other}, {"MacOSX", O::MacOSX}, {"Windows", O::Windows}, {"Linux", O::Linux}});
    using B = BatteryStatus;
    Enum<B>("BatteryStatus", {{"Unknown", B::Unknown},
                              {"Charging", B::Charging},
                              {"Discharging", B::Discharging},
                              {"NotCharging", B::NotCharging},
                              {"Full", B::Full}});
    using G = GraphicsDeviceType;
    Enum<G>("GraphicsDeviceType", {{"Direct3D11", G::Direct3D11},
                                   {"Null", G::Null},
                                   {"OpenGLES2", G::OpenGLES2},
                                   {"OpenGLES3", G::OpenGLES3},
                                   {"Metal", G::Metal},
                                   {"OpenGLCore", G::OpenGLCore},
                                   {"Direct3D12", G::Direct3D12},
                                   {"Vulkan", G::Vulkan}});
}

}  // namespace engine
