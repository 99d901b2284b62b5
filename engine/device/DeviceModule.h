#pragma once
// The runtime's device layer: the registry of native classes, the installed
// native layer (the desktop stand-in unless a test or the front end puts
// another one in), and the schedule of messages travelling back.
//
// A message is due after a number of frames (counted at each frame's input
// stage) and a number of real seconds; once due it is queued on the
// main-thread queue and delivered there, as the receiver's "Native_Callback"
// message of the object "_VKLibraryVelor_". A message whose receiver is
// missing is logged and dropped, as the phone would drop it.
//
// Sender check: while a message is being delivered, the device layer holds
// it as its "delivery". The receiver takes it with TakeDelivery(text); only
// a caller that finds its own text there knows the message came from the
// native layer. Taking it clears it, so code run by the receiver (handlers,
// scripts) cannot borrow it.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Module.h"
#include "engine/device/NativeLayer.h"

namespace engine {

class Runtime;

class DeviceModule final : public Module {
public:
    DeviceModule();
    ~DeviceModule() override;
    void Start(Runtime& runtime) override;
    void Stop(Runtime& runtime) override;
    void OnFrameStage(FrameStage stage) override;

    // The current runtime's module.
    static DeviceModule& Get();

    NativeRegistry& registry() { return registry_; }
    NativeLayer& layer() { return *layer_; }
    // Changes with every installed layer: what callers kept from the old
    // one's answers is stale once it differs.
    unsigned layerGeneration() const { return generation_; }

    // Replaces the native layer (its methods replace the old ones in the
    // registry); messages the old one scheduled are dropped.
    template <typename T>
    T& Install(std::unique_ptr<T> layer) {
        T& ref = *layer;
        InstallLayer(std::move(layer));
        return ref;
    }
    // Installs a fresh desktop stand-in configured from `configFile`
    // (empty: the built-in defaults). Errors in the file are logged and the
    // defaults kept.
    void InstallDesktop(const std::filesystem::path& configFile = {});

    // Schedules a message back (see the file comment). frames < 1 counts 1.
    void Schedule(std::string message, int frames = 1, double seconds = 0.0);
    std::size_t scheduledCount() const { return scheduled_.size(); }

    // The message being delivered, taken once by its receiver.
    bool TakeDelivery(const std::string& message);

private:
    struct Scheduled {
        std::string message;
        int frames;
        double dueRealtime;
    };
    void InstallLayer(std::unique_ptr<NativeLayer> layer);
    void Deliver(const std::string& message);

    Runtime* runtime_ = nullptr;
    NativeRegistry registry_;
    std::unique_ptr<NativeLayer> layer_;
    std::vector<Scheduled> scheduled_;
    std::optional<std::string> delivery_;
    unsigned generation_ = 0;  // bumped when the layer changes: queued messages of an old one are dropped
};

}  // namespace engine
