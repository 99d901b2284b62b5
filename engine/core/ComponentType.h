#pragma once
// Per-type information of components: the registered name, the frame phases
// the type takes part in, its factory and its named-message table. Built once
// per C++ type, on first use.
#include <cxxabi.h>

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/core/Variant.h"

namespace engine {

class Component;
template <typename H>
class FieldTable;
// In a field declaration: scripts read the field through its getter and
// never assign it.
struct NoSetter {};
inline constexpr NoSetter kNoSetter{};

// Frame phases a component can take part in. Only a type that overrides the
// matching method gets the bit, so the per-frame passes never visit the rest.
enum Phase : std::uint32_t {
    kPhaseUpdate = 1u << 0,
    kPhaseLateUpdate = 1u << 1,
    kPhaseFixedUpdate = 1u << 2,
    kPhaseApplicationPause = 1u << 3,
    kPhaseApplicationFocus = 1u << 4,
    kPhaseApplicationQuit = 1u << 5,
    kPhaseOnGUI = 1u << 6,
    kPhaseStart = 1u << 7,
};
inline constexpr int kPhaseListCount = 7;  // the phases that keep a list

// The methods a component answers by name (SendMessage, Invoke...). Looked
// up by a view of the name: asking never copies it.
class MessageTable {
public:
    using Receiver = std::function<void(Component&, const Variant&)>;

    template <typename C>
    void Add(std::string name, void (C::*method)()) {
        map_[std::move(name)] = [method](Component& c, const Variant&) { (static_cast<C&>(c).*method)(); };
    }
    template <typename C, typename P>
    void Add(std::string name, void (C::*method)(P)) {
        map_[std::move(name)] = [method](Component& c, const Variant& v) {
            (static_cast<C&>(c).*method)(v.template As<std::remove_cvref_t<P>>());
        };
    }
    void Add(std::string name, Receiver receiver) { map_[std::move(name)] = std::move(receiver); }

    const Receiver* Find(std::string_view name) const {
        if (map_.empty()) return nullptr;
        auto it = map_.find(name);
        return it == map_.end() ? nullptr : &it->second;
    }
    bool empty() const { return map_.empty(); }

private:
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, Receiver, NameHash, std::equal_to<>> map_;
};

struct ComponentType {
    std::string name;       // dotted full name: "VESKO.MODULE.EventTriggerListener"
    std::string shortName;  // the last segment: "EventTriggerListener"
    std::uint32_t phases = 0;
    // Update, LateUpdate and FixedUpdate of the type called directly: every
    // component of a type is of exactly that class, so the frame passes need
    // not read the object's vtable.
    using PhaseCall = void (*)(Component*);
    PhaseCall phaseCalls[3] = {};
    std::function<Component*()> create;  // null for abstract types
    MessageTable messages;
    // The type answers names in a ReceiveMessage of its own (scripted
    // components answer through their script table).
    bool receivesByName = false;
    // Whether a component of the type can answer any named message: message
    // delivery skips the types that cannot, without asking them.
    bool answersByName() const { return receivesByName || !messages.empty(); }
    void (*declareFields)(FieldTable<Component>&) = nullptr;
    // The type lists its fields in its header (a DeclareFields template), so
    // its VELOR_COMPONENT line supplies declareFields.
    bool fieldsInHeader = false;
    // A kind of Transform (the type declares kTransformKind): an object holds
    // exactly one, and adding another kind replaces its Transform in place.
    bool transformKind = false;

    // The data fields (built on first use; empty for types without any).
    const FieldTable<Component>& fields() const;

    // Types registered for creation by name.
    static const ComponentType* Find(std::string_view name);
    static void Register(const ComponentType* type);
    // Every registered type once, sorted by full name.
    static std::vector<const ComponentType*> All();

private:
    mutable FieldTable<Component>* fields_ = nullptr;
};

namespace detail {

std::string DemangledDottedName(const std::type_info& info);
std::string ShortTypeName(const std::string& dotted);

template <typename T>
concept HasTypeName = requires { std::string_view(T::kTypeName); };
template <typename T>
concept IsTransformKind = requires { requires T::kTransformKind; };
template <typename T>
concept HasMessages = requires(MessageTable& t) { T::DeclareMessages(t); };
// static void DeclareFields(FieldTable<Component>&), defined in a source file.
template <typename T>
concept HasComponentFields = requires {
    { &T::DeclareFields } -> std::convertible_to<void (*)(FieldTable<Component>&)>;
};
// template <typename Fields> static void DeclareFields(Fields&) in the header:
// documents, Instantiate and the Lua binding walk the same list.
template <typename T>
concept HasFieldList = !HasComponentFields<T> && requires(FieldTable<Component>& f) {
    T::template DeclareFields<FieldTable<Component>>(f);
};

}  // namespace detail

template <typename T>
std::uint32_t PhasesOf();
template <typename T>
bool ReceivesByName();

// The type information of T, built on first use. Only VELOR_COMPONENT
// makes a type known by name.
template <typename T>
const ComponentType& TypeOf() {
    static const ComponentType* type = [] {
        auto* t = new ComponentType;
        if constexpr (detail::HasTypeName<T>) t->name = std::string(T::kTypeName);
        else t->name = detail::DemangledDottedName(typeid(T));
        t->shortName = detail::ShortTypeName(t->name);
        t->phases = PhasesOf<T>();
        if constexpr (std::is_base_of_v<Component, T> && !std::is_abstract_v<T>) {
            t->phaseCalls[0] = [](Component* c) { static_cast<T*>(c)->T::Update(); };
            t->phaseCalls[1] = [](Component* c) { static_cast<T*>(c)->T::LateUpdate(); };
            t->phaseCalls[2] = [](Component* c) { static_cast<T*>(c)->T::FixedUpdate(); };
        }
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
            t->create = [] { return static_cast<Component*>(new T()); };
        if constexpr (detail::HasMessages<T>) T::DeclareMessages(t->messages);
        t->receivesByName = ReceivesByName<T>();
        if constexpr (detail::HasComponentFields<T>) t->declareFields = &T::DeclareFields;
        t->fieldsInHeader = detail::HasFieldList<T>;
        t->transformKind = detail::IsTransformKind<T>;
        return t;
    }();
    return *type;
}

// What VELOR_COMPONENT runs: registers T for creation by name and, for a
// field list in the header, instantiates it here, in the component's source
// file (which includes engine/core/FieldTable.h).
template <typename T>
const ComponentType& RegisterComponent() {
    const ComponentType& type = TypeOf<T>();
    if constexpr (detail::HasFieldList<T>)
        const_cast<ComponentType&>(type).declareFields = &T::template DeclareFields<FieldTable<Component>>;
    ComponentType::Register(&type);
    return type;
}

}  // namespace engine

#define VELOR_CONCAT_INNER(a, b) a##b
#define VELOR_CONCAT(a, b) VELOR_CONCAT_INNER(a, b)
// The one registration of a component type, in its source file: documents
// and scripts create it by name, and its fields are known from the start.
#define VELOR_COMPONENT(Type) \
    static const bool VELOR_CONCAT(velorComponent_, __LINE__) = (::engine::RegisterComponent<Type>(), true);
