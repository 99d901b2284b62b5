/*
 * Holds messages from the native layer until they fall due and hands them to the receiving game
 * object on the main thread. Schedule fills the waiting list, the input stage of each frame counts
 * it down and posts what is due to the main-thread queue, and Deliver sends it from there. A
 * generation number, raised whenever the layer changes or the module stops, is what lets messages
 * already posted be recognised as stale.
 */
#include "engine/device/DeviceModule.h"

#include <utility>

#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/device/DesktopNativeLayer.h"
#include "engine/log/Debug.h"
#include "engine/threads/MainThreadQueue.h"

namespace engine {

// Below everything that may talk to the native layer when it starts.
VELOR_MODULE(DeviceModule, 150);

DeviceModule::DeviceModule() {
    UseStage(FrameStage::Input);
    InstallLayer(std::make_unique<DesktopNativeLayer>());
}

DeviceModule::~DeviceModule() = default;

void DeviceModule::Start(Runtime& runtime) {
    runtime_ = &runtime;
}

// Clearing the list covers messages still waiting; raising the generation covers those already
// posted.
void DeviceModule::Stop(Runtime&) {
    scheduled_.clear();
    ++generation_;
}

DeviceModule& DeviceModule::Get() { return Runtime::Get().module<DeviceModule>(); }

void DeviceModule::InstallLayer(std::unique_ptr<NativeLayer> layer) {
    scheduled_.clear();
    ++generation_;
    // The old layer's callbacks point at that layer, so they leave the registry before the
    // assignment below destroys it.
    registry_.Clear();
    layer_ = std::move(layer);
    layer_->Attach(registry_, *this);
}

void DeviceModule::InstallDesktop(const std::filesystem::path& configFile) {
    auto desktop = std::make_unique<DesktopNativeLayer>();
    if (!configFile.empty()) desktop->LoadConfigFile(configFile);
    Install(std::move(desktop));
}

void DeviceModule::Schedule(std::string message, int frames, double seconds) {
    // Before Start there is no clock, so the due time counts from zero.
    const double now = runtime_ ? runtime_->RealtimeSinceStartup() : 0.0;
    scheduled_.push_back({std::move(message), frames < 1 ? 1 : frames, now + (seconds > 0 ? seconds : 0.0)});
}

void DeviceModule::OnFrameStage(FrameStage stage) {
    if (stage != FrameStage::Input || scheduled_.empty() || !runtime_) return;
    const double now = runtime_->RealtimeSinceStartup();
    std::vector<std::string> due;
    for (auto it = scheduled_.begin(); it != scheduled_.end();) {
        // The count stops at 0, where a message may still wait for its time. With frames 2 and no
        // delay, the second input stage posts it.
        if (it->frames > 0) --it->frames;
        if (it->frames == 0 && it->dueRealtime <= now) {
            due.push_back(std::move(it->message));
            it = scheduled_.erase(it);
        } else {
            ++it;
        }
    }
    // Delivered from the queue, in the order they fell due.
    for (std::string& message : due) {
        const unsigned generation = generation_;
        runtime_->mainThread().Post([this, generation, message = std::move(message)] {
            if (generation == generation_) Deliver(message);
        });
    }
}

void DeviceModule::Deliver(const std::string& message) {
    GameObject* receiver = GameObject::Find(native::kReceiverObject);
    if (!receiver) {
        Debug::LogWarning(std::string("native message dropped, no receiver \"") + native::kReceiverObject +
                          "\": " + message);
        return;
    }
    // Clears the slot on leaving, even by an exception, so an untaken message is not accepted
    // later.
    struct Delivery {
        std::optional<std::string>& slot;
        Delivery(std::optional<std::string>& s, const std::string& m) : slot(s) { slot = m; }
        ~Delivery() { slot.reset(); }
    } delivery(delivery_, message);
    receiver->SendMessage(native::kReceiverMethod, Variant(message), SendMessageOptions::DontRequireReceiver);
}

bool DeviceModule::TakeDelivery(const std::string& message) {
    if (!delivery_ || *delivery_ != message) return false;
    delivery_.reset();
    return true;
}

}  // namespace engine
