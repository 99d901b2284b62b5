#pragma once
// The phone's native layer as the program sees it: native classes reached
// by class name and static method name, each method of one of three shapes
//   (int action, string param) -> void
//   (int action, string param) -> string
//   (int action, int callbackTag, string param) -> void
// and one text message travelling back, "tag#$#value#$#code", addressed to
// the scene object "_VKLibraryVelor_" (its receiver "Native_Callback").
//
// NativeRegistry is the table of classes and methods; a NativeLayer is what
// answers them (the desktop stand-in, a test's fake). What a caller may rely
// on:
//   - a class or method that is not registered with the shape asked for
//     throws NativeError (the caller's boundary logs it);
//   - a reply-type method answers nullopt for "no reply at all", distinct
//     from the empty text;
//   - messages back are never delivered inside the call that caused them:
//     they wait at least until the next frame's main-thread queue.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The native classes of the program's protocol.
namespace native {
inline constexpr const char* kMainClass = "kq.utils.VKLibraryAndroidVelor";
inline constexpr const char* kChannelClass = "com.vesko.jni.ChannelUtils";
inline constexpr const char* kAdClass = "com.vesko.jni.AdUtils";
inline constexpr const char* kMainVoid = "android_callaction_void";
inline constexpr const char* kMainRetString = "android_callaction_retstring";
inline constexpr const char* kMainVoidCallback = "android_callaction_void_callback";
inline constexpr const char* kChannelRetString = "android_call_action_return_string";
inline constexpr const char* kAdVoid = "android_call_action_void";
// Where the messages back go, and the message's field separator.
inline constexpr const char* kReceiverObject = "_VKLibraryVelor_";
inline constexpr const char* kReceiverMethod = "Native_Callback";
inline constexpr const char* kSeparator = "#$#";

// "tag#$#value#$#code".
std::string FormatMessage(int tag, std::string_view value, int code);
// The fields of a parameter or message between every `separator`, empty
// ones kept ("a||b" by "|" is "a", "", "b").
std::vector<std::string> SplitFields(std::string_view text, std::string_view separator);
}  // namespace native

class NativeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One call into the native layer, as recorded by the layers.
struct NativeCall {
    enum class Shape { Void, RetString, VoidCallback };
    std::string nativeClass;
    std::string method;
    Shape shape = Shape::Void;
    int action = 0;
    int tag = 0;  // the callback shape's tag; 0 otherwise
    std::string param;
};

class NativeRegistry {
public:
    using VoidMethod = std::function<void(int action, const std::string& param)>;
    using StringMethod = std::function<std::optional<std::string>(int action, const std::string& param)>;
    using CallbackMethod = std::function<void(int action, int tag, const std::string& param)>;

    // Registering a (class, method) again replaces it.
    void Register(const std::string& nativeClass, const std::string& method, VoidMethod m);
    void Register(const std::string& nativeClass, const std::string& method, StringMethod m);
    void Register(const std::string& nativeClass, const std::string& method, CallbackMethod m);
    void Clear();
    bool HasClass(std::string_view nativeClass) const;

    // The three call shapes; NativeError when not registered.
    void CallStatic(const std::string& nativeClass, const std::string& method, int action, const std::string& param);
    std::optional<std::string> CallStaticString(const std::string& nativeClass, const std::string& method, int action,
                                                const std::string& param);
    void CallStatic(const std::string& nativeClass, const std::string& method, int action, int tag,
                    const std::string& param);

private:
    struct Entry {
        std::string nativeClass, method;
        VoidMethod onVoid;
        StringMethod onString;
        CallbackMethod onCallback;
    };
    Entry* Find(const std::string& nativeClass, const std::string& method);
    Entry& Slot(const std::string& nativeClass, const std::string& method);
    [[noreturn]] static void Missing(const std::string& nativeClass, const std::string& method, const char* shape);

    std::vector<Entry> entries_;
};

class DeviceModule;

// A stand-in for the native layer: answers the five methods of the three
// protocol classes, records every call, and sends messages back through
// its device module's schedule. Main thread only.
class NativeLayer {
public:
    virtual ~NativeLayer() = default;

    // Registers the protocol's methods in `registry`, answering through the
    // virtuals below; messages go out through `device`.
    void Attach(NativeRegistry& registry, DeviceModule& device);

    const std::vector<NativeCall>& calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }
    // How many calls of the class carried the action (any method).
    int CallCount(int action, std::string_view nativeClass = native::kMainClass) const;
    // The parameter of the last call with the action, nullopt when none.
    std::optional<std::string> LastParam(int action, std::string_view nativeClass = native::kMainClass) const;

protected:
    virtual void OnVoid(const std::string& nativeClass, int action, const std::string& param) = 0;
    // nullopt: no reply at all; the callers read it as "".
    virtual std::optional<std::string> OnRetString(const std::string& nativeClass, int action,
                                                   const std::string& param) = 0;
    virtual void OnVoidCallback(const std::string& nativeClass, int action, int tag, const std::string& param) = 0;

    // Sends "tag#$#value#$#code" back, after `frames` frames (at least one)
    // and `seconds` of real time.
    void Send(int tag, const std::string& value, int code, int frames = 1, double seconds = 0.0);
    // Sends an arbitrary text back (junk included).
    void SendRaw(const std::string& message, int frames = 1, double seconds = 0.0);

    DeviceModule* device() const { return device_; }

private:
    void Record(const std::string& cls, const std::string& method, NativeCall::Shape shape, int action, int tag,
                const std::string& param);

    std::vector<NativeCall> calls_;
    DeviceModule* device_ = nullptr;
};

}  // namespace engine
