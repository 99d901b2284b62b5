/*
 * Keeps the device facts in one mutable object behind a set of static getters. Each static getter
 * calls info() afresh, so installing another DeviceInfo changes the answers from the next call on.
 * The setters exist on DeviceInfo alone, so an override is made on the object before it is
 * installed, or through info(). Graphics, battery and sensor values are not probed: they start
 * from the member initializers below. The fields have no locking of their own, so writing one
 * while another thread reads it needs outside synchronization.
 */
#pragma once
// Facts about the device. DeviceInfo reads them once at construction (uname,
// /proc, the host name) and lets tests or the runtime override any of them to
// play another device; the SystemInfo facade reaches the installed one (or a
// process default).
#include <string>

#include "engine/core/EnumNames.h"

namespace engine {

// The constructor does not detect the kind of device; a DeviceInfo starts as Desktop until
// set_deviceType is called.
enum class DeviceType { Unknown = 0, Handheld = 1, Console = 2, Desktop = 3 };
// Pairs each enumerator with its text, so a new enumerator needs a pair of its own here.
VELOR_ENUM_NAMES(DeviceType, "DeviceType", {"Unknown", DeviceType::Unknown}, {"Handheld", DeviceType::Handheld},
                 {"Console", DeviceType::Console}, {"Desktop", DeviceType::Desktop})
enum class OperatingSystemFamily { Other = 0, MacOSX = 1, Windows = 2, Linux = 3 };
VELOR_ENUM_NAMES(OperatingSystemFamily, "OperatingSystemFamily", {"Other", OperatingSystemFamily::Other},
                 {"MacOSX", OperatingSystemFamily::MacOSX}, {"Windows", OperatingSystemFamily::Windows},
                 {"Linux", OperatingSystemFamily::Linux})
enum class BatteryStatus { Unknown = 0, Charging = 1, Discharging = 2, NotCharging = 3, Full = 4 };
VELOR_ENUM_NAMES(BatteryStatus, "BatteryStatus", {"Unknown", BatteryStatus::Unknown},
                 {"Charging", BatteryStatus::Charging}, {"Discharging", BatteryStatus::Discharging},
                 {"NotCharging", BatteryStatus::NotCharging}, {"Full", BatteryStatus::Full})
// Fixed numbers that games compare; our software rasterizer reports Null (no GPU API).
enum class GraphicsDeviceType {
    // The numbers have gaps and are written out one by one, so adding an entry must not shift the
    // others. No enumerator is 0, so a zero-initialized value matches none of the names.
    Direct3D11 = 2,
    Null = 4,
    OpenGLES2 = 8,
    OpenGLES3 = 11,
    Metal = 16,
    OpenGLCore = 17,
    Direct3D12 = 18,
    Vulkan = 21,
};
VELOR_ENUM_NAMES(GraphicsDeviceType, "GraphicsDeviceType", {"Direct3D11", GraphicsDeviceType::Direct3D11},
                 {"Null", GraphicsDeviceType::Null}, {"OpenGLES2", GraphicsDeviceType::OpenGLES2},
                 {"OpenGLES3", GraphicsDeviceType::OpenGLES3}, {"Metal", GraphicsDeviceType::Metal},
                 {"OpenGLCore", GraphicsDeviceType::OpenGLCore}, {"Direct3D12", GraphicsDeviceType::Direct3D12},
                 {"Vulkan", GraphicsDeviceType::Vulkan})

class DeviceInfo {
public:
    // Does file reads, so building one costs I/O. A source that cannot be read leaves a fallback
    // value behind instead of making construction fail.
    DeviceInfo();

    // The string getters return references into this object: they show later changes by the setter
    // and end with the object.
    const std::string& deviceModel() const { return deviceModel_; }
    void set_deviceModel(std::string v) { deviceModel_ = std::move(v); }
    const std::string& deviceName() const { return deviceName_; }
    // Does not touch the identifier, which was hashed from the original host name during
    // construction; override both when playing another device.
    void set_deviceName(std::string v) { deviceName_ = std::move(v); }
    // 32 hex digits, stable for a machine and user: a hash of the machine id,
    // host name and user name, never the raw values.
    const std::string& deviceUniqueIdentifier() const { return deviceUniqueIdentifier_; }
    // Stored as given, with no check that the text is 32 hex digits.
    void set_deviceUniqueIdentifier(std::string v) { deviceUniqueIdentifier_ = std::move(v); }
    DeviceType deviceType() const { return deviceType_; }
    void set_deviceType(DeviceType v) { deviceType_ = v; }

    // "Linux 6.1.0 x86_64 (Debian GNU/Linux 12 (bookworm))".
    const std::string& operatingSystem() const { return operatingSystem_; }
    void set_operatingSystem(std::string v) { operatingSystem_ = std::move(v); }
    OperatingSystemFamily operatingSystemFamily() const { return osFamily_; }
    // Independent of the operatingSystem text: changing one leaves the other as it was, so an
    // override for another platform sets both.
    void set_operatingSystemFamily(OperatingSystemFamily v) { osFamily_ = v; }

    // Total memory as /proc/meminfo reports it, divided down from kB; stays 0 when that line
    // cannot be read.
    int systemMemorySize() const { return systemMemoryMB_; }  // MB
    void set_systemMemorySize(int mb) { systemMemoryMB_ = mb; }
    const std::string& processorType() const { return processorType_; }
    void set_processorType(std::string v) { processorType_ = std::move(v); }
    // At least 1 after construction, even when the thread library cannot tell the number, so it
    // can serve as a divisor or a worker count until a setter changes it.
    int processorCount() const { return processorCount_; }
    void set_processorCount(int n) { processorCount_ = n; }
    // Taken from the first "cpu MHz" line and cut to a whole number, so 2400.9 reads as 2400. It
    // is a value from construction time and does not follow later clock changes.
    int processorFrequency() const { return processorMHz_; }  // MHz, 0 when unknown
    void set_processorFrequency(int mhz) { processorMHz_ = mhz; }

    int graphicsMemorySize() const { return graphicsMemoryMB_; }  // MB
    void set_graphicsMemorySize(int mb) { graphicsMemoryMB_ = mb; }
    const std::string& graphicsDeviceName() const { return graphicsDeviceName_; }
    void set_graphicsDeviceName(std::string v) { graphicsDeviceName_ = std::move(v); }
    const std::string& graphicsDeviceVendor() const { return graphicsDeviceVendor_; }
    void set_graphicsDeviceVendor(std::string v) { graphicsDeviceVendor_ = std::move(v); }
    GraphicsDeviceType graphicsDeviceType() const { return graphicsDeviceType_; }
    void set_graphicsDeviceType(GraphicsDeviceType v) { graphicsDeviceType_ = v; }
    // Has no setter, so it keeps the initializer's 30 on every DeviceInfo.
    int graphicsShaderLevel() const { return graphicsShaderLevel_; }
    int maxTextureSize() const { return maxTextureSize_; }
    void set_maxTextureSize(int v) { maxTextureSize_ = v; }

    float batteryLevel() const { return batteryLevel_; }  // 0..1, -1 when unknown
    // Neither clamps to 0..1 nor changes batteryStatus, so a simulated battery needs both values
    // set.
    void set_batteryLevel(float v) { batteryLevel_ = v; }
    BatteryStatus batteryStatus() const { return batteryStatus_; }
    void set_batteryStatus(BatteryStatus v) { batteryStatus_ = v; }

    bool supportsVibration() const { return supportsVibration_; }
    void set_supportsVibration(bool v) { supportsVibration_ = v; }
    bool supportsAccelerometer() const { return supportsAccelerometer_; }
    void set_supportsAccelerometer(bool v) { supportsAccelerometer_ = v; }
    bool supportsGyroscope() const { return supportsGyroscope_; }
    void set_supportsGyroscope(bool v) { supportsGyroscope_ = v; }
    bool supportsLocationService() const { return supportsLocationService_; }
    void set_supportsLocationService(bool v) { supportsLocationService_ = v; }
    // Fixed to true, with no field or setter behind it, unlike the other capability flags.
    bool supportsAudio() const { return true; }

private:
    // Kept when the DMI product name is missing or blank.
    std::string deviceModel_ = "PC";
    std::string deviceName_;
    std::string deviceUniqueIdentifier_;
    DeviceType deviceType_ = DeviceType::Desktop;
    std::string operatingSystem_;
    // Set here and not derived from uname, which only fills the text in operatingSystem_.
    OperatingSystemFamily osFamily_ = OperatingSystemFamily::Linux;
    int systemMemoryMB_ = 0;
    std::string processorType_;
    int processorCount_ = 1;
    int processorMHz_ = 0;
    int graphicsMemoryMB_ = 512;
    std::string graphicsDeviceName_ = "Velor Software Rasterizer";
    std::string graphicsDeviceVendor_ = "Velor";
    GraphicsDeviceType graphicsDeviceType_ = GraphicsDeviceType::Null;
    int graphicsShaderLevel_ = 30;
    int maxTextureSize_ = 8192;
    // Negative so that an unknown level cannot be mistaken for an empty battery at 0.
    float batteryLevel_ = -1.0f;
    BatteryStatus batteryStatus_ = BatteryStatus::Unknown;
    bool supportsVibration_ = false;
    bool supportsAccelerometer_ = false;
    bool supportsGyroscope_ = false;
    bool supportsLocationService_ = false;
};

// Stateless facade: the facts live in the DeviceInfo that info() picks, so code reading them needs
// no object passed to it.
class SystemInfo {
public:
    // Returns the installed object, or else a default built on the first call that finds none
    // installed. Changes made through the reference stay in that object, also when another one is
    // installed in between.
    static DeviceInfo& info();
    static void Install(DeviceInfo* info);  // nullptr: back to the default

    static const std::string& deviceModel() { return info().deviceModel(); }
    static const std::string& deviceName() { return info().deviceName(); }
    static const std::string& deviceUniqueIdentifier() { return info().deviceUniqueIdentifier(); }
    static DeviceType deviceType() { return info().deviceType(); }
    static const std::string& operatingSystem() { return info().operatingSystem(); }
    static OperatingSystemFamily operatingSystemFamily() { return info().operatingSystemFamily(); }
    static int systemMemorySize() { return info().systemMemorySize(); }
    static const std::string& processorType() { return info().processorType(); }
    static int processorCount() { return info().processorCount(); }
    static int processorFrequency() { return info().processorFrequency(); }
    static int graphicsMemorySize() { return info().graphicsMemorySize(); }
    static const std::string& graphicsDeviceName() { return info().graphicsDeviceName(); }
    static const std::string& graphicsDeviceVendor() { return info().graphicsDeviceVendor(); }
    static GraphicsDeviceType graphicsDeviceType() { return info().graphicsDeviceType(); }
    static int graphicsShaderLevel() { return info().graphicsShaderLevel(); }
    static int maxTextureSize() { return info().maxTextureSize(); }
    static float batteryLevel() { return info().batteryLevel(); }
    static BatteryStatus batteryStatus() { return info().batteryStatus(); }
    static bool supportsVibration() { return info().supportsVibration(); }
    static bool supportsAccelerometer() { return info().supportsAccelerometer(); }
    static bool supportsGyroscope() { return info().supportsGyroscope(); }
    static bool supportsLocationService() { return info().supportsLocationService(); }
    static bool supportsAudio() { return info().supportsAudio(); }
};

}  // namespace engine
