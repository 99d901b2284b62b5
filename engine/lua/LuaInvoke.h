/*
 * Binds a C++ callable to Lua by breaking its type down into result and parameters and generating
 * code for exactly that signature. MakeOverload reads the shape through FnTraits, puts self in
 * front for member functions, and FillOverload stores the Invoker's functions, the defaults and
 * the arity in an Overload. A call then reaches Invoker::Call through Overload::call or through
 * DirectCall, which checks the arity itself; both read the same DirectData. Call converts the
 * arguments into a tuple, runs the callable on them, and pushes the result followed by the
 * out-parameters. Slot numbers and arities count self as an argument.
 */
#pragma once
// Calling C++ from Lua: parameters (in, out, optional, defaults), results,
// the invoker that checks and converts a call, callable shapes and
// overloads. Include engine/lua/Binder.h.
#include <array>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/lua/LuaConvert.h"

namespace engine::lua {

// ------------------------------------------------------------ parameters

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Non-const lvalue references (T&) are out-parameters: not read from Lua,
// default-constructed, and returned after the result. Engine objects by
// reference (GameObject&) stay in-parameters.
template <typename P>
struct Param {
    using Ref = std::remove_reference_t<P>;
    using V = std::remove_cvref_t<P>;
    static constexpr bool kOut =
        std::is_lvalue_reference_v<P> && !std::is_const_v<Ref> && !std::is_base_of_v<Object, V>;
    // A class taken by reference or by value is read through a pointer, so
    // no copy is made before the call.
    static constexpr bool kByPointer = UserClass<V> && !kOut;
    static constexpr bool kOptional = IsOptional<V>::value;
    using Stored = std::conditional_t<kByPointer, std::conditional_t<std::is_const_v<Ref> || !std::is_reference_v<P>, const V*, V*>, V>;

    static Stored Get(lua_State* L, int idx) {
        if constexpr (kByPointer) return CheckClassPtr<V>(L, idx, false);
        else return Value<V>::Get(L, idx);
    }
    // For a class this hands out the address of the default itself, so the defaults must outlive
    // the call. That address is const, so a default for a non-const T& class parameter does not
    // compile.
    template <typename D>
    static Stored FromDefault(const D& d) {
        if constexpr (kByPointer) {
            static_assert(std::is_same_v<D, V>, "a default for a class parameter must be of that class");
            return &d;
        } else {
            return Stored(d);
        }
    }
    static bool Is(lua_State* L, int idx) {
        if constexpr (kByPointer) return IsClassPtr<V>(L, idx, false);
        else return Value<V>::Is(L, idx);
    }
    // A by-value class parameter gets its copy here, from the dereferenced pointer. Other
    // references bind to the stored value itself, which is how an out-parameter's write lands
    // where PushOut reads it. Other values are moved out, so each slot may be passed only once.
    static P Pass(Stored& s) {
        if constexpr (kByPointer) return *s;
        else if constexpr (std::is_reference_v<P>) return s;
        else return std::move(s);
    }
    static std::string Name() { return Value<V>::Name(); }
};

// CallImpl names R as the callable's exact return type, so R&& keeps an lvalue reference and makes
// a plain value an rvalue. Builtins and pointers are tested first, so they are converted by value
// even when returned by reference.
template <typename R>
int PushResult(lua_State* L, R&& r) {
    using V = std::remove_cvref_t<R>;
    if constexpr (Builtin<V> || std::is_pointer_v<V>) {
        Value<V>::Push(L, r);
    } else if constexpr (std::is_lvalue_reference_v<R>) {
        PushClassRef(L, &r);  // objects by identity; value types copied
    } else {
        PushByValue(L, std::forward<R>(r));
    }
    return 1;
}

template <typename T>
void PushAnyAs(lua_State* L, const std::any& value) {
    // Throws std::bad_any_cast unless the any holds exactly T.
    Value<T>::Push(L, std::any_cast<const T&>(value));
}
template <typename T>
std::any AnyFromLua(lua_State* L, int idx) {
    // The explicit T(...) fixes the held type, so PushAnyAs<T> can cast it back even where Get
    // returns something merely convertible to T.
    return std::any(T(Value<T>::Get(L, idx)));
}

template <typename... Ds>
struct DefaultArgs {
    std::tuple<Ds...> values;
};
// Trailing default arguments of a registration, e.g.
// .Method("Get", &X::Get, lua::Defaults(Vector3::zero)).
template <typename... Ds>
DefaultArgs<std::decay_t<Ds>...> Defaults(Ds&&... ds) {
    // Values are stored decayed: a string literal is kept as a const char*, and FromDefault builds
    // the parameter type from it at each call that needs it.
    return {{std::forward<Ds>(ds)...}};
}

template <typename R, typename... P>
struct Invoker {
    static constexpr std::size_t N = sizeof...(P);
    static constexpr std::array<bool, N> kOut = {Param<P>::kOut...};
    static constexpr std::array<bool, N> kOptional = {Param<P>::kOptional...};

    // 1-based Lua slot of parameter i (out-parameters take none).
    static constexpr int LuaIndex(std::size_t i) {
        int n = 1;
        for (std::size_t k = 0; k < i; ++k)
            if (!kOut[k]) ++n;
        return n;
    }
    // For (A, B&, C) with B& an out-parameter, A has slot 1 and C slot 2; LuaIndex(3) is 3, so kIn
    // is 2.
    static constexpr int kIn = LuaIndex(N) - 1;
    // Counts from the back, passing over out-parameters, and stops at the first required one: an
    // optional with a required parameter after it cannot be left out.
    static constexpr int TrailingOptional() {
        int n = 0;
        for (std::size_t k = N; k-- > 0;) {
            if (kOut[k]) continue;
            if (!kOptional[k]) break;
            ++n;
        }
        return n;
    }
    // Defaults and trailing optionals cover the same tail, so the longer one counts, not their
    // sum. With kIn = 3, one default and two trailing optionals, 3 - 2 = 1 argument is required.
    static constexpr int MinArgs(int defaults) {
        const int t = TrailingOptional();
        return kIn - (defaults > t ? defaults : t);
    }

    template <std::size_t I, typename Tuple>
    static auto Load(lua_State* L, int nargs, const Tuple& defaults) {
        using Pm = Param<std::tuple_element_t<I, std::tuple<P...>>>;
        using Stored = typename Pm::Stored;
        if constexpr (Pm::kOut) {
            return Stored{};
        } else {
            constexpr int pos = LuaIndex(I);
            constexpr int D = static_cast<int>(std::tuple_size_v<Tuple>);
            // Defaults line up with the last D in-parameters: with kIn = 3 and D = 2, slots 2 and
            // 3 use defaults 0 and 1. Only a slot beyond nargs takes one; an explicit nil within
            // nargs goes to Get.
            if constexpr (pos > kIn - D) {
                if (pos > nargs) return Pm::FromDefault(std::get<pos - 1 - (kIn - D)>(defaults));
            }
            return Pm::Get(L, pos);
        }
    }

    template <typename F, typename Tuple, std::size_t... I>
    static int CallImpl(lua_State* L, [[maybe_unused]] int nargs, const F& f, const Tuple& defaults, std::index_sequence<I...>) {
        // The braces fix left-to-right evaluation, so arguments convert in parameter order, and a
        // conversion that throws leaves f uncalled. The tuple owns what out-parameters refer to
        // and must live until they are pushed.
        std::tuple<typename Param<P>::Stored...> args{Load<I>(L, nargs, defaults)...};
        int results = 0;
        if constexpr (std::is_void_v<R>) {
            f(Param<P>::Pass(std::get<I>(args))...);
        } else {
            results += PushResult<R>(L, f(Param<P>::Pass(std::get<I>(args))...));
        }
        (PushOut<I>(L, std::get<I>(args), results), ...);
        // For bool f(A, B&) this is 2: the bool, then B.
        return results;
    }

    template <std::size_t I, typename S>
    static void PushOut(lua_State* L, S& stored, int& results) {
        if constexpr (kOut[I]) {
            Value<S>::Push(L, stored);
            ++results;
        }
    }

    // f is called through a const reference, so a function object needs a const operator().
    template <typename F, typename Tuple>
    static int Call(lua_State* L, int nargs, const F& f, const Tuple& defaults) {
        return CallImpl(L, nargs, f, defaults, std::index_sequence_for<P...>{});
    }

    // Slots beyond nargs count as matching and surplus arguments are not looked at, so the arity
    // must be checked separately. Testing stops at the first mismatch.
    template <std::size_t... I>
    static bool MatchImpl([[maybe_unused]] lua_State* L, [[maybe_unused]] int nargs, std::index_sequence<I...>) {
        return ((kOut[I] || LuaIndex(I) > nargs || Param<P>::Is(L, LuaIndex(I))) && ...);
    }
    static bool Match(lua_State* L, int nargs) { return MatchImpl(L, nargs, std::index_sequence_for<P...>{}); }

    // "(string, integer?)"; skip drops leading in-parameters (self).
    static std::string Signature(int skip, int defaults) {
        std::string out = "(";
        std::array<std::string, N> names = {Param<P>::Name()...};
        // Counts self, as pos does, so skipping self does not shift the marks. For (self, A, B)
        // with one default and skip 1, minArgs is 2: A at slot 2 stays plain, B at slot 3 is
        // marked, giving "(A, B?)".
        const int minArgs = MinArgs(defaults);
        bool first = true;
        for (std::size_t i = 0; i < N; ++i) {
            if (kOut[i]) continue;
            const int pos = LuaIndex(i);
            if (pos <= skip) continue;
            if (!first) out += ", ";
            first = false;
            out += names[i];
            if (pos > minArgs && !kOptional[i]) out += "?";
        }
        bool anyOut = false;
        for (std::size_t i = 0; i < N; ++i) {
            if (!kOut[i]) continue;
            // Gives "(A; out B, C)", or "(out B, C)" when no in-parameter was shown and first is
            // still true.
            out += anyOut ? ", " : (first ? "out " : "; out ");
            anyOut = true;
            out += names[i];
        }
        return out + ")";
    }
};

// Callable shapes: free functions, member functions (self first) and
// function objects.
template <typename F>
struct FnTraits : FnTraits<decltype(&F::operator())> {
    // The base, made from operator(), sets kMember to true, so kMember alone does not tell a
    // function object from a member function. Taking the address requires a single, non-template
    // operator().
    static constexpr bool kFunctor = true;
};
template <typename R, typename... A>
struct FnTraits<R (*)(A...)> {
    using Result = R;
    using Args = std::tuple<A...>;
    static constexpr bool kMember = false;
    static constexpr bool kFunctor = false;
};
// noexcept is part of a function's type since C++17; without this, such a pointer would reach the
// primary template and fail on operator().
template <typename R, typename... A>
struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {};
// Self is built from the registered class T rather than C, because a pointer to an inherited
// method has the base class as C. Qualifiers not instantiated below, such as &&, do not compile.
#define VELOR_LUA_MEMBER_TRAITS(QUAL, SELF)                     \
    template <typename R, typename C, typename... A>            \
    struct FnTraits<R (C::*)(A...) QUAL> {                      \
        using Result = R;                                       \
        using Args = std::tuple<A...>;                          \
        using Class = C;                                        \
        template <typename T>                                   \
        using Self = SelfArg<SELF>;                             \
        static constexpr bool kMember = true;                   \
        static constexpr bool kFunctor = false;                 \
    };
VELOR_LUA_MEMBER_TRAITS(, T)
VELOR_LUA_MEMBER_TRAITS(const, const T)
VELOR_LUA_MEMBER_TRAITS(noexcept, T)
VELOR_LUA_MEMBER_TRAITS(const noexcept, const T)
VELOR_LUA_MEMBER_TRAITS(&, T)
VELOR_LUA_MEMBER_TRAITS(const&, const T)
#undef VELOR_LUA_MEMBER_TRAITS

template <typename R, typename ArgsTuple>
struct InvokerOf;
template <typename R, typename... A>
struct InvokerOf<R, std::tuple<A...>> {
    using type = Invoker<R, A...>;
};

// What a direct overload function (Overload::direct) calls: the callable,
// its defaults and its arity.
template <typename F, typename Tuple>
struct DirectData {
    F call;
    Tuple defaults;
    int minArgs;
    int maxArgs;
};

// The set a direct overload function belongs to (for messages only).
inline const OverloadSet* DirectSet(lua_State* L) {
    return static_cast<const OverloadSet*>(lua_touserdata(L, lua_upvalueindex(2)));
}

// Overload::direct of an overload with invoker Inv over D: checks the arity
// and converts the call in one C function. A wrong arity goes to the
// dispatcher for its message.
template <typename Inv, typename D>
int DirectCall(lua_State* L) {
    // The cast is unchecked: upvalue 1 must point to exactly the D this function was instantiated
    // with.
    const auto* d = static_cast<const D*>(lua_touserdata(L, lua_upvalueindex(1)));
    const int nargs = lua_gettop(L);
    const int results = Attempt(L, [d, nargs](lua_State* L) {
        if (nargs < d->minArgs || nargs > d->maxArgs) return Dispatch(L, *DirectSet(L));
        return Inv::Call(L, nargs, d->call, d->defaults);
    });
    // Zero or more is the number of results. This frame holds only pointers and integers, so a
    // longjmp out of it skips no destructor.
    if (results >= 0) return results;
    return Finish(L, results, DirectSet(L)->name.c_str());
}

template <typename Inv, typename F, typename Tuple, typename... Ds>
void FillOverload(Overload& o, F call, const Tuple& defaults, std::string shownName, int skipShown) {
    using D = DirectData<F, Tuple>;
    // One block is shared by o.call and o.directData, so copying the Overload does not copy the
    // defaults and their addresses stay stable.
    auto data = std::make_shared<const D>(D{call, defaults, Inv::MinArgs(sizeof...(Ds)), Inv::kIn});
    o.call = [data](lua_State* L, int nargs) { return Inv::Call(L, nargs, data->call, data->defaults); };
    o.match = &Inv::Match;
    o.minArgs = data->minArgs;
    o.maxArgs = data->maxArgs;
    o.signature = [shownName = std::move(shownName), skipShown] {
        return shownName + Inv::Signature(skipShown, sizeof...(Ds));
    };
    o.direct = &DirectCall<Inv, D>;
    // Moved last, since the lines above still read data.
    o.directData = std::move(data);
}

// Builds the overload of callable f. For member functions the parameters
// gain `self` (T& or const T&) in front; `skip` in-parameters are hidden
// from the shown signature.
template <typename T, typename F, typename... Ds>
Overload MakeOverload(const std::string& shownName, F f, DefaultArgs<Ds...> defaults, int skipShown) {
    using Tr = FnTraits<F>;
    using R = typename Tr::Result;
    Overload o;
    if constexpr (Tr::kMember && !Tr::kFunctor) {
        using Self = typename Tr::template Self<T>;
        using Inv = typename InvokerOf<R, decltype(std::tuple_cat(std::declval<std::tuple<Self>>(),
                                                                   std::declval<typename Tr::Args>()))>::type;
        // decltype(auto) keeps a returned reference a reference; plain auto would return a copy,
        // and PushResult<R> would no longer see the original object.
        auto call = [f](Self self, auto&&... a) -> decltype(auto) { return (self.p->*f)(std::forward<decltype(a)>(a)...); };
        FillOverload<Inv, decltype(call), std::tuple<Ds...>, Ds...>(o, call, defaults.values, shownName, skipShown);
    } else {
        using Inv = typename InvokerOf<R, typename Tr::Args>::type;
        FillOverload<Inv, F, std::tuple<Ds...>, Ds...>(o, f, defaults.values, shownName, skipShown);
    }
    return o;
}

template <typename R, typename... A>
int CallStdFunction(lua_State* L) {
    return RunBound(L, "function", [](lua_State* L) -> int {
        const auto& f = *static_cast<const std::function<R(A...)>*>(lua_touserdata(L, lua_upvalueindex(1)));
        using Inv = Invoker<R, A...>;
        const int nargs = lua_gettop(L);
        // Only too few arguments are refused; extra ones are ignored. Trailing optionals lower the
        // minimum, so R(A, std::optional<B>) needs one.
        if (nargs < Inv::MinArgs(0)) throw BindError("function" + Inv::Signature(0, 0) + ": too few arguments");
        return Inv::Call(L, nargs, f, std::tuple<>{});
    });
}

}  // namespace engine::lua
