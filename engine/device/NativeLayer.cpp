/*
 * Routes calls made by class and method name to the installed layer, and turns the layer's answers
 * into messages back. Attach registers callbacks that record each call and then pass it to the
 * layer's virtual handlers; the registry finds them by name and argument shape. Send goes the
 * other way, joining tag, value and code into one text for the device module to schedule.
 */
#include "engine/device/NativeLayer.h"

#include <algorithm>
#include <utility>

#include "engine/device/DeviceModule.h"

namespace engine {

// Keeps empty fields: "a,,b" split at "," gives "a", "" and "b", and an empty text gives one empty
// field. The separator must not be empty, or the search would never advance.
std::vector<std::string> native::SplitFields(std::string_view text, std::string_view separator) {
    std::vector<std::string> out;
    for (std::size_t start = 0;;) {
        const std::size_t at = text.find(separator, start);
        out.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return out;
        start = at + separator.size();
    }
}

// The value goes in unescaped, so one that contains the separator splits into more than three
// fields.
std::string native::FormatMessage(int tag, std::string_view value, int code) {
    std::string s = std::to_string(tag);
    s += kSeparator;
    s += value;
    s += kSeparator;
    s += std::to_string(code);
    return s;
}

// ---- NativeRegistry ------------------------------------------------------

NativeRegistry::Entry* NativeRegistry::Find(const std::string& nativeClass, const std::string& method) {
    for (Entry& e : entries_)
        if (e.nativeClass == nativeClass && e.method == method) return &e;
    return nullptr;
}

// The three argument shapes of a method share one entry. Registering a shape again replaces that
// callback and leaves the other two alone.
NativeRegistry::Entry& NativeRegistry::Slot(const std::string& nativeClass, const std::string& method) {
    if (Entry* e = Find(nativeClass, method)) return *e;
    entries_.push_back({nativeClass, method, {}, {}, {}});
    return entries_.back();
}

void NativeRegistry::Register(const std::string& nativeClass, const std::string& method, VoidMethod m) {
    Slot(nativeClass, method).onVoid = std::move(m);
}
void NativeRegistry::Register(const std::string& nativeClass, const std::string& method, StringMethod m) {
    Slot(nativeClass, method).onString = std::move(m);
}
void NativeRegistry::Register(const std::string& nativeClass, const std::string& method, CallbackMethod m) {
    Slot(nativeClass, method).onCallback = std::move(m);
}
void NativeRegistry::Clear() { entries_.clear(); }

bool NativeRegistry::HasClass(std::string_view nativeClass) const {
    // A class exists here only through its registered methods, so this turns false after Clear.
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.nativeClass == nativeClass; });
}

// Always throws, which is why the callers use the entry without a further check.
void NativeRegistry::Missing(const std::string& nativeClass, const std::string& method, const char* shape) {
    throw NativeError("native method not found: " + nativeClass + "." + method + " (" + shape + ")");
}

// The method is copied before the call: a layer may replace itself while
// answering.
void NativeRegistry::CallStatic(const std::string& nativeClass, const std::string& method, int action,
                                const std::string& param) {
    Entry* e = Find(nativeClass, method);
    // A method registered only with another shape counts as missing too.
    if (!e || !e->onVoid) Missing(nativeClass, method, "int, String");
    VoidMethod m = e->onVoid;
    m(action, param);
}

std::optional<std::string> NativeRegistry::CallStaticString(const std::string& nativeClass, const std::string& method,
                                                            int action, const std::string& param) {
    Entry* e = Find(nativeClass, method);
    // Throwing keeps a missing method apart from nullopt, which is a method that ran and gave no
    // reply.
    if (!e || !e->onString) Missing(nativeClass, method, "int, String -> String");
    StringMethod m = e->onString;
    return m(action, param);
}

void NativeRegistry::CallStatic(const std::string& nativeClass, const std::string& method, int action, int tag,
                                const std::string& param) {
    Entry* e = Find(nativeClass, method);
    if (!e || !e->onCallback) Missing(nativeClass, method, "int, int, String");
    CallbackMethod m = e->onCallback;
    m(action, tag, param);
}

// ---- NativeLayer ---------------------------------------------------------

void NativeLayer::Attach(NativeRegistry& registry, DeviceModule& device) {
    // Set before anything is registered, so a handler reached through the registry can already
    // send messages back.
    device_ = &device;
    using namespace native;
    const auto voidOf = [this](const char* cls, const char* method) {
        // The callback keeps the layer's address and the two name pointers, not copies. The layer
        // must therefore outlive its registry entries, and the names must be constants that stay
        // in place.
        return NativeRegistry::VoidMethod([this, cls, method](int action, const std::string& param) {
            // Recording comes before the handler, so the handler finds its own call last in the
            // record. FakeNativeLayer relies on this for its hook and for the method name.
            Record(cls, method, NativeCall::Shape::Void, action, 0, param);
            OnVoid(cls, action, param);
        });
    };
    const auto stringOf = [this](const char* cls, const char* method) {
        return NativeRegistry::StringMethod([this, cls, method](int action, const std::string& param) {
            Record(cls, method, NativeCall::Shape::RetString, action, 0, param);
            return OnRetString(cls, action, param);
        });
    };
    registry.Register(kMainClass, kMainVoid, voidOf(kMainClass, kMainVoid));
    registry.Register(kMainClass, kMainRetString, stringOf(kMainClass, kMainRetString));
    registry.Register(kMainClass, kMainVoidCallback,
                      NativeRegistry::CallbackMethod([this](int action, int tag, const std::string& param) {
                          // This is the one shape that carries a tag; the others record 0.
                          Record(kMainClass, kMainVoidCallback, NativeCall::Shape::VoidCallback, action, tag, param);
                          OnVoidCallback(kMainClass, action, tag, param);
                      }));
    // The channel class gets only the replying method and the ad class below only the void one, so
    // other shapes on them end in Missing.
    registry.Register(kChannelClass, kChannelRetString, stringOf(kChannelClass, kChannelRetString));
    registry.Register(kAdClass, kAdVoid, voidOf(kAdClass, kAdVoid));
}

void NativeLayer::Record(const std::string& cls, const std::string& method, NativeCall::Shape shape, int action,
                         int tag, const std::string& param) {
    calls_.push_back({cls, method, shape, action, tag, param});
}

// Counts by class and action whatever the method, so void and replying calls with the same code
// add up.
int NativeLayer::CallCount(int action, std::string_view nativeClass) const {
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [&](const NativeCall& c) {
        return c.action == action && c.nativeClass == nativeClass;
    }));
}

std::optional<std::string> NativeLayer::LastParam(int action, std::string_view nativeClass) const {
    // Searches from the newest call back. An empty text means the last such call had an empty
    // parameter; nullopt means there was none.
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
        if (it->action == action && it->nativeClass == nativeClass) return it->param;
    return std::nullopt;
}

void NativeLayer::Send(int tag, const std::string& value, int code, int frames, double seconds) {
    SendRaw(native::FormatMessage(tag, value, code), frames, seconds);
}

void NativeLayer::SendRaw(const std::string& message, int frames, double seconds) {
    // Without a device the message is dropped silently. Otherwise it is only scheduled, so the
    // receiver never runs inside the call that sent it.
    if (device_) device_->Schedule(message, frames, seconds);
}

}  // namespace engine
