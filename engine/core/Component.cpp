/*
 * Implements what components share: a registry of types by name, delivery of named messages, and
 * the switch between live and not live. Turning a behaviour on or off goes through RefreshLive,
 * which tells the runtime first and then calls OnEnable or OnDisable. Routines and delayed calls
 * are handed on to the runtime after a check of the request.
 */
#include "engine/core/Component.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "engine/log/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"

namespace engine {

// ---- component types ------------------------------------------------------

namespace {
std::unordered_map<std::string, const ComponentType*>& TypesByName() {
    // Built on first call because VELOR_COMPONENT registers types during static initialization,
    // when the order between source files is not fixed.
    static std::unordered_map<std::string, const ComponentType*> types;
    return types;
}
}  // namespace

const ComponentType* ComponentType::Find(std::string_view name) {
    auto& types = TypesByName();
    auto it = types.find(std::string(name));
    return it == types.end() ? nullptr : it->second;
}

void ComponentType::Register(const ComponentType* type) {
    auto& types = TypesByName();
    types.emplace(type->name, type);
    types.emplace(type->shortName, type);  // the first type of a short name keeps it
}

std::vector<const ComponentType*> ComponentType::All() {
    std::vector<const ComponentType*> all;
    for (const auto& [name, type] : TypesByName())
        if (name == type->name) all.push_back(type);  // skips the short-name entries
    // Hash map order is unspecified; sorting makes the order depend on the names alone.
    std::sort(all.begin(), all.end(), [](const ComponentType* a, const ComponentType* b) { return a->name < b->name; });
    return all;
}

namespace detail {
std::string DemangledDottedName(const std::type_info& info) {
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, hence std::free as the deleter. If it fails, the
    // raw mangled name is used.
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(info.name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && d ? d.get() : info.name();
    // Only a leading engine:: is dropped: engine::ui::Button becomes ui.Button, while a::B becomes
    // a.B.
    if (name.rfind("engine::", 0) == 0) name.erase(0, 8);
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') {
            out += '.';
            ++i;
        } else {
            out += name[i];
        }
    }
    return out;
}
std::string ShortTypeName(const std::string& dotted) {
    // Template arguments may hold dots of their own: cut before any '<'.
    std::size_t end = dotted.find('<');
    // Searching backwards from the '<' finds the last dot before it: a.Box<b.C> gives Box<b.C>,
    // not C>.
    std::size_t dot = dotted.rfind('.', end == std::string::npos ? std::string::npos : end);
    return dot == std::string::npos ? dotted : dotted.substr(dot + 1);
}
}  // namespace detail

// ---- component ------------------------------------------------------------

Transform* Component::transform() const { return gameObject_->transform(); }
const std::string& Component::tag() const { return gameObject_->tag(); }
bool Component::CompareTag(std::string_view tag) const { return gameObject_->CompareTag(tag); }

void Component::SendMessage(std::string_view method, const Variant& arg, SendMessageOptions options) const {
    gameObject_->SendMessage(method, arg, options);
}
void Component::SendMessageUpwards(std::string_view method, const Variant& arg, SendMessageOptions options) const {
    gameObject_->SendMessageUpwards(method, arg, options);
}
void Component::BroadcastMessage(std::string_view method, const Variant& arg, SendMessageOptions options) const {
    gameObject_->BroadcastMessage(method, arg, options);
}

bool Component::ReceiveMessage(std::string_view method, const Variant& arg) {
    if (!type_) return false;
    const MessageTable::Receiver* receiver = type_->messages.Find(method);
    if (!receiver) return false;
    Runtime::Guard(this, [&] { (*receiver)(*this, arg); });
    return true;
}

void Component::set_phases(std::uint32_t phases) {
    if (live_) {
        // The runtime must see the old phases when the component leaves and the new ones when it
        // rejoins, so phases_ changes between the two calls. OnEnable and OnDisable are not called
        // here.
        Runtime::Get().OnComponentNotLive(this);
        phases_ = phases;
        Runtime::Get().OnComponentLive(this);
    } else {
        phases_ = phases;
    }
}

void Component::RefreshLive() {
    const bool shouldLive =
        awoken_ && !destroying_ && gameObject_ && gameObject_->activeInHierarchy() && enabledSelf();
    if (shouldLive == live_) return;
    // Set before the callbacks so that a nested call sees the new state: a behaviour that disables
    // itself in OnEnable re-enters here with live_ true, gets OnDisable at once and ends up not
    // live.
    live_ = shouldLive;
    Runtime& rt = Runtime::Get();
    if (live_) {
        rt.OnComponentLive(this);
        Runtime::Guard(this, [&] { OnEnable(); });
    } else {
        rt.OnComponentNotLive(this);
        Runtime::Guard(this, [&] { OnDisable(); });
    }
}

// ---- behaviour ------------------------------------------------------------

void Behaviour::set_enabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    RefreshLive();
}

Coroutine* Behaviour::StartCoroutine(Routine routine) {
    // Only the object's activity counts here: a disabled behaviour on an active object passes this
    // check. Callers must expect null on refusal.
    if (!gameObject()->activeInHierarchy()) {
        Debug::LogError("Coroutine couldn't be started because the game object '" + gameObject()->name() +
                            "' is inactive!",
                        this);
        return nullptr;
    }
    return Runtime::Get().StartCoroutine(this, std::move(routine));
}
void Behaviour::StopCoroutine(Coroutine* routine) { Runtime::Get().StopCoroutine(this, routine); }
void Behaviour::StopAllCoroutines() { Runtime::Get().StopCoroutines(this); }

void Behaviour::Invoke(std::string_view method, float time) {
    Runtime::Get().AddInvoke(this, std::string(method), time, 0);
}
void Behaviour::InvokeRepeating(std::string_view method, float time, float repeatRate) {
    // Invoke passes 0 as the rate for a single call, so a repeating one needs a rate above it.
    if (repeatRate <= 0) {
        Debug::LogError("InvokeRepeating: repeat rate must be above 0 ('" + std::string(method) + "')", this);
        return;
    }
    Runtime::Get().AddInvoke(this, std::string(method), time, repeatRate);
}
void Behaviour::CancelInvoke() { Runtime::Get().CancelInvokes(this, {}); }
void Behaviour::CancelInvoke(std::string_view method) {
    // An empty name would equal the argument with which the overload above cancels all calls, so
    // it is ignored here; IsInvoking below guards the same way.
    if (!method.empty()) Runtime::Get().CancelInvokes(this, method);
}
bool Behaviour::IsInvoking() const { return Runtime::Get().IsInvoking(this, {}); }
bool Behaviour::IsInvoking(std::string_view method) const {
    return !method.empty() && Runtime::Get().IsInvoking(this, method);
}

}  // namespace engine
