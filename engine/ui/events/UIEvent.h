#pragma once
// The UI's own events (a button's onClick, a slider's onValueChanged):
// UIEvent<> and UIEvent<T> for one argument (float, bool, std::string,
// Vector2...).
//
// Two kinds of listener, called by Invoke in this order:
// - Persistent calls, stored in documents with the component that owns the
//   event, so a template's button calls a method without code: each names a
//   target (an object or a component of the same document) and a method
//   answered through named messages (ComponentType's MessageTable, or a
//   scripted component's table), with an optional argument. Without one, the
//   event's own argument is passed when it is a bool, a number or a string;
//   other arguments (a Vector2) pass nothing. A GameObject target also takes
//   "SetActive" with a bool. Instantiate copies persistent calls and points
//   targets inside the copied tree at the copies.
// - Runtime listeners added with AddListener. AddListener answers a token;
//   RemoveListener(token) takes out that one listener (std::function has no
//   identity of its own to match). RemoveAllListeners takes out the runtime
//   listeners only.
//
// A listener added while the event is invoked runs from the next Invoke; one
// removed while it is invoked does not run once removed. A listener's
// exception (a Lua error arrives as one, or is logged by the callback
// itself) is logged and the other listeners still run. Main thread only.
//
// Document form of a field holding one:
//   "onClick": [{"target": {"ref": 3}, "method": "Play", "argument": 2}]
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Variant.h"

namespace engine {

using Json = nlohmann::json;
class FieldContext;
template <typename T>
struct FieldCodec;

struct PersistentCall {
    Handle<Object> target;              // a GameObject or a component
    std::string method;
    std::optional<Variant> argument;    // none: the event's own argument
};

class UIEventBase {
public:
    int GetPersistentEventCount() const { return static_cast<int>(persistent_.size()); }
    // Null for an index out of range or a target that is gone.
    Object* GetPersistentTarget(int index) const;
    // "" for an index out of range.
    std::string GetPersistentMethodName(int index) const;
    void AddPersistentCall(PersistentCall call) { persistent_.push_back(std::move(call)); }
    const std::vector<PersistentCall>& persistentCalls() const { return persistent_; }
    std::vector<PersistentCall>& persistentCalls() { return persistent_; }

protected:
    // `eventArgument` nil: the event has no argument to pass on.
    void InvokePersistent(const Variant& eventArgument) const;
    static void LogListenerError(std::exception_ptr error);

private:
    std::vector<PersistentCall> persistent_;
};

namespace detail {
template <typename T>
Variant PersistentArgument(const T& value) {
    using D = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<D, bool> || std::is_arithmetic_v<D> || std::is_same_v<D, std::string>) {
        return Variant(value);
    } else if constexpr (std::is_convertible_v<const D&, Object*>) {
        return Variant(static_cast<Object*>(value));
    } else {
        return Variant();
    }
}
}  // namespace detail

template <typename... A>
class UIEvent : public UIEventBase {
    static_assert(sizeof...(A) <= 1, "a UI event has at most one argument");

public:
    using Listener = std::function<void(A...)>;

    // 0 for an empty listener (nothing added).
    EventToken AddListener(Listener listener) {
        if (!listener) return 0;
        return listeners_.Add([l = std::move(listener)](A... args) {
            try {
                l(args...);
            } catch (...) {
                LogListenerError(std::current_exception());
            }
        });
    }
    bool RemoveListener(EventToken token) { return listeners_.Remove(token); }
    void RemoveAllListeners() { listeners_.Clear(); }
    bool hasListeners() const { return !listeners_.empty(); }

    void Invoke(A... args) {
        if constexpr (sizeof...(A) == 0) InvokePersistent(Variant());
        else InvokePersistent(detail::PersistentArgument(args...));
        listeners_.Invoke(args...);
    }

private:
    Event<A...> listeners_;
};

// Documents: the persistent calls as a list (see the top of this file).
struct UIEventCodec {
    static void Read(UIEventBase& out, const Json& value, FieldContext& ctx);
    static void Copy(UIEventBase& out, const UIEventBase& in, FieldContext& ctx);
    static Json Write(const UIEventBase& value);
    static std::string TypeName();
};
template <typename... A>
struct FieldCodec<UIEvent<A...>> : UIEventCodec {};

}  // namespace engine
