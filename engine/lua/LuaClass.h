#pragma once
// Class registration: lua::Class<T> (bases, methods, statics, properties,
// fields, events, constructors, operators), enumerations and the
// VELOR_LUA_BINDINGS blocks. Include engine/lua/Binder.h.
#include <string>
#include <string_view>

#include "engine/lua/LuaInvoke.h"

namespace engine::lua {

// ------------------------------------------------------------ operators

template <typename T>
int ValueToString(lua_State* L);

// Metamethods of a value type from its C++ operators. Mixed operands (v * 2,
// 2 * v) use the scalar forms when T has them.
template <typename T, typename Op>
int BinaryOp(lua_State* L, Op op) {
    return RunBound(L, "operator", [&op](lua_State* L) -> int {
        if constexpr (std::is_invocable_v<Op, const T&, const T&>) {
            if (IsClassPtr<T>(L, 1, false) && IsClassPtr<T>(L, 2, false))
                return PushResult(L, op(*CheckClassPtr<T>(L, 1, false), *CheckClassPtr<T>(L, 2, false)));
        }
        if constexpr (std::is_invocable_v<Op, const T&, double>) {
            if (IsClassPtr<T>(L, 1, false) && lua_type(L, 2) == LUA_TNUMBER)
                return PushResult(L, op(*CheckClassPtr<T>(L, 1, false), lua_tonumber(L, 2)));
        }
        if constexpr (std::is_invocable_v<Op, double, const T&>) {
            if (lua_type(L, 1) == LUA_TNUMBER && IsClassPtr<T>(L, 2, false))
                return PushResult(L, op(lua_tonumber(L, 1), *CheckClassPtr<T>(L, 2, false)));
        }
        throw BindError("no operator of '" + ClassName<T>() + "' for " + DescribeLuaValue(L, 1) + " and " +
                        DescribeLuaValue(L, 2));
    });
}

struct OpAdd { template <typename A, typename B> auto operator()(const A& a, const B& b) const -> decltype(a + b) { return a + b; } };
struct OpSub { template <typename A, typename B> auto operator()(const A& a, const B& b) const -> decltype(a - b) { return a - b; } };
struct OpMul { template <typename A, typename B> auto operator()(const A& a, const B& b) const -> decltype(a * b) { return a * b; } };
struct OpDiv { template <typename A, typename B> auto operator()(const A& a, const B& b) const -> decltype(a / b) { return a / b; } };

template <typename T, typename Op>
int BinaryThunk(lua_State* L) {
    return BinaryOp<T>(L, Op{});
}

template <typename T>
int EqThunk(lua_State* L) {
    if (!IsClassPtr<T>(L, 1, false) || !IsClassPtr<T>(L, 2, false)) {
        lua_pushboolean(L, 0);
        return 1;
    }
    return RunBound(L, "__eq", [](lua_State* L) -> int {
        lua_pushboolean(L, *CheckClassPtr<T>(L, 1, false) == *CheckClassPtr<T>(L, 2, false) ? 1 : 0);
        return 1;
    });
}

template <typename T>
int UnmThunk(lua_State* L) {
    return RunBound(L, "__unm", [](lua_State* L) -> int { return PushResult(L, -*CheckClassPtr<T>(L, 1, false)); });
}

template <typename T>
concept HasToString = requires(const T& t) {
    { t.ToString() } -> std::convertible_to<std::string>;
};

template <typename T>
int ValueToString(lua_State* L) {
    return RunBound(L, "__tostring", [](lua_State* L) -> int {
        const std::string s = CheckClassPtr<T>(L, 1, false)->ToString();
        lua_pushlstring(L, s.data(), s.size());
        return 1;
    });
}

template <typename T>
void DetectOperators(ClassInfo& c) {
    if constexpr (std::is_invocable_v<OpAdd, const T&, const T&>) c.metamethods["__add"] = &BinaryThunk<T, OpAdd>;
    if constexpr (std::is_invocable_v<OpSub, const T&, const T&>) c.metamethods["__sub"] = &BinaryThunk<T, OpSub>;
    if constexpr (std::is_invocable_v<OpMul, const T&, const T&> || std::is_invocable_v<OpMul, const T&, double> ||
                  std::is_invocable_v<OpMul, double, const T&>)
        c.metamethods["__mul"] = &BinaryThunk<T, OpMul>;
    if constexpr (std::is_invocable_v<OpDiv, const T&, const T&> || std::is_invocable_v<OpDiv, const T&, double>)
        c.metamethods["__div"] = &BinaryThunk<T, OpDiv>;
    if constexpr (requires(const T& a) { -a; }) c.metamethods["__unm"] = &UnmThunk<T>;
    if constexpr (requires(const T& a, const T& b) { { a == b } -> std::convertible_to<bool>; })
        c.metamethods["__eq"] = &EqThunk<T>;
    if constexpr (HasToString<T>) c.metamethods["__tostring"] = &ValueToString<T>;
}

// The shown type of an event property: "event(GameObject, integer)".
template <typename E>
struct EventTypeName;
template <typename... A>
struct EventTypeName<engine::Event<A...>> {
    static std::string Name() { return "event" + Invoker<void, std::remove_cvref_t<A>...>::Signature(0, 0); }
};
template <typename R, typename... A>
struct EventTypeName<Delegate<R(A...)>> {
    static std::string Name() {
        std::string s = "event" + Invoker<void, std::remove_cvref_t<A>...>::Signature(0, 0);
        if constexpr (!std::is_void_v<R>) s += " -> " + Value<std::remove_cvref_t<R>>::Name();
        return s;
    }
};

// ------------------------------------------------------------ registration

template <typename T>
class Class;
template <typename T, typename F>
void Extend(F members);

template <typename T>
class Class {
public:
    explicit Class(std::string_view name)
        : info_(RegisterClass(typeid(T), name,
                              std::is_base_of_v<Object, T> ? ClassKind::Object : ClassKind::Shared)) {
        if constexpr (std::is_base_of_v<Object, T>)
            info_.isInstance = [](const Object* o) { return dynamic_cast<const T*>(o) != nullptr; };
    }

    template <typename B>
    Class& Base() {
        static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>);
        info_.baseType = std::type_index(typeid(B));
        info_.toBase = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
        return *this;
    }

    // Copied by value into each userdata; C++ operators become metamethods.
    Class& ValueType() {
        static_assert(!std::is_base_of_v<Object, T>, "engine objects are not value types");
        static_assert(std::is_copy_constructible_v<T>);
        info_.kind = ClassKind::Value;
        info_.valueSize = sizeof(T);
        info_.valueAlign = alignof(T);
        if constexpr (!std::is_trivially_destructible_v<T>)
            info_.destroyValue = [](void* p) { static_cast<T*>(p)->~T(); };
        DetectOperators<T>(info_);
        return *this;
    }

    // Instance methods: member functions, or free functions / function
    // objects whose first parameter is the instance (extension methods).
    template <typename F, typename... Ds>
    Class& Method(const std::string& name, F f, DefaultArgs<Ds...> d = {}) {
        AddTo(info_.methods, name, info_.name + ":" + name, MakeOverload<T>(info_.name + ":" + name, f, d, 1));
        return *this;
    }
    template <typename F, typename... Ds>
    Class& Static(const std::string& name, F f, DefaultArgs<Ds...> d = {}) {
        AddTo(info_.statics, name, info_.name + "." + name, MakeOverload<T>(info_.name + "." + name, f, d, 0));
        return *this;
    }
    Class& RawMethod(const std::string& name, lua_CFunction f) {
        info_.rawMethods[name] = f;
        return *this;
    }
    Class& RawStatic(const std::string& name, lua_CFunction f) {
        info_.rawStatics[name] = f;
        return *this;
    }
    Class& Metamethod(const std::string& name, lua_CFunction f) {
        info_.metamethods[name] = f;
        return *this;
    }

    // `X(args)` in Lua. Shared classes get a new shared_ptr; value types are
    // built in the userdata.
    template <typename... A, typename... Ds>
    Class& Constructor(DefaultArgs<Ds...> d = {}) {
        static_assert(!std::is_base_of_v<Object, T>, "engine objects are made by their factories (Static)");
        auto make = [](A... a) -> T { return T(std::forward<A>(a)...); };
        if (!info_.constructors) {
            info_.constructors = std::make_unique<OverloadSet>();
            info_.constructors->name = info_.name;
        }
        Overload o;
        using Inv = Invoker<T, A...>;
        if constexpr (std::is_move_constructible_v<T>) {
            o.call = [make, dv = d.values](lua_State* L, int nargs) { return Inv::Call(L, nargs, make, dv); };
        } else {
            // Neither copy nor move: build straight into a shared_ptr.
            auto makeShared = [](A... a) { return std::make_shared<T>(std::forward<A>(a)...); };
            using InvS = Invoker<std::shared_ptr<T>, A...>;
            o.call = [makeShared, dv = d.values](lua_State* L, int nargs) { return InvS::Call(L, nargs, makeShared, dv); };
        }
        o.match = &Inv::Match;
        o.minArgs = Inv::MinArgs(sizeof...(Ds));
        o.maxArgs = Inv::kIn;
        o.signature = [n = info_.name] { return n + Inv::Signature(0, sizeof...(Ds)); };
        info_.constructors->overloads.push_back(std::move(o));
        return *this;
    }

    // A constructor written against the raw stack (arguments from 1).
    Class& RawConstructor(lua_CFunction f) {
        info_.rawConstructor = f;
        return *this;
    }

    // A multicast member (engine::Event<...> or engine::Delegate<...>):
    // `obj.name` reads as an event object with Add(fn) and Remove(fn). A UI
    // event (include engine/ui/events/wrap_UIEvent.h) reads as one with the
    // UI names.
    template <typename E, typename C>
    Class& Event(const std::string& name, E C::*member) {
        static_assert(std::is_base_of_v<C, T>);
        auto ops = NewEventOps<E>(name);
        ops->locate = [member](void* self) -> void* { return &(static_cast<T*>(self)->*member); };
        auto& p = NewEventProperty<E>(info_.properties, name);
        SetRead(p, [ops](lua_State* L) {
            T* self = SelfOf(L);
            EventTarget target;
            if constexpr (std::is_base_of_v<Object, T>) {
                target.kind = EventTarget::Kind::Object;
                target.object.Reset(self);
            } else {
                Box* box = ToBox(L, 1);
                if (!box->owner) throw BindError("'" + ops->name + "': events of value types are not bound");
                target.kind = EventTarget::Kind::Shared;
                target.shared = box->owner;
            }
            target.self = self;
            PushEventProxy(L, ops.get(), std::move(target));
            return 1;
        });
        return *this;
    }
    // A multicast object of the current runtime (a module's event), as a
    // class field read through `accessor` each time. Reading it with no
    // runtime raises an error; handlers a state added are taken out when
    // the state closes only while that runtime still lives.
    template <typename E>
    Class& RuntimeEvent(const std::string& name, E& (*accessor)()) {
        auto ops = NewEventOps<E>(name);
        auto& p = NewEventProperty<E>(info_.staticProperties, name);
        p.get = [ops, accessor](lua_State* L) {
            const std::uint64_t epoch = RuntimeEpoch();
            if (epoch == 0) throw BindError("'" + ops->name + "' needs a running engine runtime");
            EventTarget target;
            target.kind = EventTarget::Kind::Runtime;
            target.self = &accessor();
            target.runtime = epoch;
            PushEventProxy(L, ops.get(), std::move(target));
            return 1;
        };
        return *this;
    }
    // A multicast object living as long as the process, as a class field.
    template <typename E>
    Class& StaticEvent(const std::string& name, E* event) {
        auto ops = NewEventOps<E>(name);
        auto& p = NewEventProperty<E>(info_.staticProperties, name);
        p.get = [ops, event](lua_State* L) {
            EventTarget target;
            target.self = event;
            PushEventProxy(L, ops.get(), std::move(target));
            return 1;
        };
        return *this;
    }

    // A data member (read-write unless const), a getter, or getter + setter
    // (member functions, or free functions taking the instance first).
    template <typename G>
    Class& Property(const std::string& name, G getter) {
        auto& p = NewProperty(info_.properties, name);
        if constexpr (std::is_member_object_pointer_v<G>) {
            using M = std::remove_cvref_t<decltype(std::declval<T&>().*getter)>;
            p.typeName = &Value<M>::Name;
            SetRead(p, [getter](lua_State* L) { return PushResult<const M&>(L, SelfOf(L)->*getter); });
            if constexpr (!std::is_const_v<std::remove_reference_t<decltype(std::declval<T&>().*getter)>>) {
                p.set = [getter](lua_State* L) {
                    T* self = SelfOf(L);
                    auto v = Param<const M&>::Get(L, 3);
                    self->*getter = Param<const M&>::Pass(v);
                };
            }
        } else {
            SetRead(p, MakeGetter(getter));
            p.typeName = GetterTypeName<G>();
        }
        return *this;
    }
    template <typename G, typename S>
    Class& Property(const std::string& name, G getter, S setter) {
        auto& p = NewProperty(info_.properties, name);
        SetRead(p, MakeGetter(getter));
        p.set = MakeSetter(setter);
        p.typeName = GetterTypeName<G>();
        return *this;
    }
    // Class-level values: X.name reads getter(), X.name = v calls setter(v).
    template <typename G>
    Class& StaticProperty(const std::string& name, G getter) {
        auto& p = NewProperty(info_.staticProperties, name);
        p.get = [getter](lua_State* L) { return PushResult<decltype(getter())>(L, getter()); };
        p.typeName = &Value<std::remove_cvref_t<decltype(getter())>>::Name;
        return *this;
    }
    template <typename G, typename S>
    Class& StaticProperty(const std::string& name, G getter, S setter) {
        StaticProperty(name, getter);
        using A = std::tuple_element_t<0, typename FnTraits<S>::Args>;
        info_.staticProperties[name]->set = [setter](lua_State* L) {
            auto stored = Param<A>::Get(L, 3);
            setter(Param<A>::Pass(stored));
        };
        return *this;
    }

    // The data fields of a component (its DeclareFields list, engine/core/
    // FieldTable.h) as properties: a read answers the getter when the field
    // names one, else the member; a write calls the setter when there is
    // one, else stores the member. Documents and Instantiate use the same
    // setters, so a field means the same from a scene and from a script.
    Class& Fields() {
        FieldBinder binder{*this};
        T::DeclareFields(binder);
        return *this;
    }

    const ClassInfo& info() const { return info_; }

private:
    template <typename U, typename F>
    friend void Extend(F members);
    // Over a class already registered (Extend).
    explicit Class(ClassInfo& existing) : info_(existing) {}

    // The instance a getter or setter runs on (slot 1).
    static T* SelfOf(lua_State* L) { return CheckSelf<T>(L); }

    // An instance parameter of a free getter or setter (slot 1).
    template <typename S>
    static auto SelfParam(lua_State* L) {
        using V = std::remove_cvref_t<S>;
        if constexpr (std::is_reference_v<S> && std::is_base_of_v<V, T>) return CheckSelf<V>(L);
        else return Param<S>::Get(L, 1);
    }
    template <typename S, typename P>
    static decltype(auto) PassSelf(P& p) {
        if constexpr (std::is_pointer_v<P> && std::is_reference_v<S>) return static_cast<S>(*p);
        else return Param<S>::Pass(p);
    }

    // The getter as the fast read (a plain function over its data) and as
    // the registry's std::function.
    template <typename Fn>
    static void SetRead(PropertyInfo& p, Fn fn) {
        auto data = std::make_shared<const Fn>(std::move(fn));
        p.read = [](lua_State* L, const void* d) { return (*static_cast<const Fn*>(d))(L); };
        p.get = [data](lua_State* L) { return (*data)(L); };
        p.readData = std::move(data);
    }

    template <typename G>
    static std::string (*GetterTypeName())() {
        if constexpr (std::is_member_object_pointer_v<G>)
            return &Value<std::remove_cvref_t<decltype(std::declval<T&>().*std::declval<G>())>>::Name;
        else return &Value<std::remove_cvref_t<typename FnTraits<G>::Result>>::Name;
    }

    template <typename G>
    static auto MakeGetter(G getter) {
        if constexpr (std::is_member_object_pointer_v<G>) {
            using M = std::remove_cvref_t<decltype(std::declval<T&>().*getter)>;
            return [getter](lua_State* L) { return PushResult<const M&>(L, SelfOf(L)->*getter); };
        } else if constexpr (FnTraits<G>::kMember) {
            using Tr = FnTraits<G>;
            return [getter](lua_State* L) {
                return PushResult<typename Tr::Result>(L, (SelfOf(L)->*getter)());
            };
        } else {
            using Tr = FnTraits<G>;
            using S = std::tuple_element_t<0, typename Tr::Args>;
            return [getter](lua_State* L) {
                auto self = SelfParam<S>(L);
                return PushResult<typename Tr::Result>(L, getter(PassSelf<S>(self)));
            };
        }
    }

    // Walks T::DeclareFields for Fields(): each field T itself declares
    // becomes a property; a base's fields belong to the base's class.
    struct FieldBinder {
        Class& cls;
        template <typename C, typename M>
        void Add(const std::string& name, M C::*member) {
            if constexpr (std::is_same_v<C, T>) {
                // A UI event field (persistent calls in documents) is an event
                // object to scripts.
                if constexpr (requires(const M& m) { m.GetPersistentEventCount(); }) {
                    static_assert(requires { EventAdapter<M>::kUIEvent; },
                                  "a UI event field needs engine/ui/events/wrap_UIEvent.h in the wrap_ file");
                    cls.Event(name, member);
                } else {
                    cls.Property(name, member);
                }
            }
        }
        template <typename C, typename M, typename S>
        void Add(const std::string& name, M C::*member, S setter) {
            if constexpr (std::is_same_v<C, T>) cls.Property(name, member, setter);
        }
        template <typename C, typename M, typename S, typename G>
        void Add(const std::string& name, M C::*, S setter, G getter) {
            if constexpr (std::is_same_v<C, T>) cls.Property(name, getter, setter);
        }
        template <typename C, typename M, typename G>
        void Add(const std::string& name, M C::*, NoSetter, G getter) {
            if constexpr (std::is_same_v<C, T>) cls.Property(name, getter);
        }
        template <typename C, typename M, typename... S>
        void AddData(const std::string&, M C::*, S...) {}
    };
    template <typename S>
    static std::function<void(lua_State*)> MakeSetter(S setter) {
        using Tr = FnTraits<S>;
        if constexpr (Tr::kMember) {
            using A = std::tuple_element_t<0, typename Tr::Args>;
            return [setter](lua_State* L) {
                T* self = SelfOf(L);
                auto v = Param<A>::Get(L, 3);
                (self->*setter)(Param<A>::Pass(v));
            };
        } else {
            using Self = std::tuple_element_t<0, typename Tr::Args>;
            using A = std::tuple_element_t<1, typename Tr::Args>;
            return [setter](lua_State* L) {
                // The instance itself, not a copy: the setter writes to it.
                auto self = SelfParam<Self>(L);
                auto v = Param<A>::Get(L, 3);
                setter(PassSelf<Self>(self), Param<A>::Pass(v));
            };
        }
    }

    PropertyInfo& NewProperty(std::map<std::string, std::unique_ptr<PropertyInfo>>& into, const std::string& name) {
        auto& slot = into[name];
        slot = std::make_unique<PropertyInfo>();
        slot->name = name;
        slot->owner = &info_;
        return *slot;
    }
    template <typename E>
    std::shared_ptr<EventOps> NewEventOps(const std::string& name) {
        auto ops = std::make_shared<EventOps>();
        ops->name = info_.name + "." + name;
        FillEventOps<E>(*ops);
        return ops;
    }
    template <typename E>
    PropertyInfo& NewEventProperty(std::map<std::string, std::unique_ptr<PropertyInfo>>& into, const std::string& name) {
        auto& p = NewProperty(into, name);
        p.typeName = &EventTypeName<E>::Name;
        p.event = true;
        return p;
    }
    static void AddTo(std::map<std::string, std::unique_ptr<OverloadSet>>& into, const std::string& name,
                      const std::string& shown, Overload o) {
        auto& set = into[name];
        if (!set) {
            set = std::make_unique<OverloadSet>();
            set->name = shown;
        }
        set->overloads.push_back(std::move(o));
    }

    ClassInfo& info_;
};

// Members that one file adds to a class another file binds: the program's
// extension methods on engine types (`go:GetHierarchyPath()`), kept beside
// the program's code instead of in the engine's wrap_ file:
//
//   lua::Extend<GameObject>([](lua::Class<GameObject>& c) {
//       c.Method("GetHierarchyPath", &Extensions::GetHierarchyPathOfObject);
//   });
//
// The block runs once the registry is complete, whatever order the files'
// initialisers ran in, so the class keeps the name and base its own binding
// gives it; a method of a name the class has already joins its overloads.
// Extending a type that nothing binds logs an error and adds nothing.
template <typename T, typename F>
void Extend(F members) {
    RegisterExtension(std::type_index(typeid(T)), [members = std::move(members)](ClassInfo& info) {
        Class<T> c(info);
        members(c);
    });
}

// Enumerations as integer tables: Enum<E>("emErrorCode", {{"None", E::None}}).
template <typename E>
void Enum(std::string_view name, std::initializer_list<std::pair<const char*, E>> values) {
    std::vector<std::pair<std::string, std::int64_t>> v;
    for (const auto& [k, e] : values) v.emplace_back(k, static_cast<std::int64_t>(e));
    RegisterEnum(name, std::move(v));
}

// Pushes any convertible value (for RawMethod bodies and hosts).
template <typename T>
void Push(lua_State* L, T&& value) {
    PushResult<T&&>(L, std::forward<T>(value));
}

}  // namespace engine::lua

// Runs the block once at static initialisation, before any LuaState exists.
#define VELOR_LUA_CONCAT2(a, b) a##b
#define VELOR_LUA_CONCAT(a, b) VELOR_LUA_CONCAT2(a, b)
#define VELOR_LUA_BINDINGS(tag)                                                              \
    static void VELOR_LUA_CONCAT(VelorLuaBind_, tag)();                                      \
    static const bool VELOR_LUA_CONCAT(velorLuaBound_, tag) =                                \
        (VELOR_LUA_CONCAT(VelorLuaBind_, tag)(), true);                                      \
    static void VELOR_LUA_CONCAT(VelorLuaBind_, tag)()
