#pragma once
// Promises for main-thread code: a value (or an error) that arrives later,
// with handlers chained on it.
//
//   Promise<int>::Create([](auto resolve, auto reject) { ... resolve(42); })
//       .Then([](int n) { return std::to_string(n); })        // Promise<std::string>
//       .Then([](const std::string& s) { return LoadAsync(s); })  // adopts the Promise<U>
//       .Catch([](std::exception_ptr e) { ... return fallback; })
//       .Finally([] { HideSpinner(); });
//
// Copies of a Promise refer to the same promise. The first settle wins; later
// ones are ignored. A handler attached to a settled promise runs at once; one
// attached earlier runs when the promise settles, in attach order (while
// another promise handler is running, right after it returns, so that long
// chains do not grow the stack). Main thread only: there are no locks.
//
// A rejected promise that has no handler attached when its last reference is
// dropped logs "Unhandled promise rejection: <what>" once. Then/Catch/Finally
// count as handlers; a rejection they pass on is reported by the promise they
// return, so a chain reports it once, at its end.
//
// Values must be copy-constructible (they live in a std::any, and every
// handler gets them as const T&); handlers must be copyable (std::function).
//
// Script bindings (no templates needed): use the PromiseState behind any
// promise, `promise.state()`, and store engine::Variant values in it:
//   auto state = PromiseState::Create();
//   state->Resolve(std::any(Variant(42)));          // or Reject(exception_ptr)
//   state->OnSettled([](const PromiseState& s) {    // s.isResolved(), s.value(),
//       ...                                         // s.error(), Describe(...)
//   });
//   chained->Adopt(returnedState);                  // a script handler returned a promise
//   auto typed = Promise<Variant>::FromState(state);  // hand it to C++ code
// A state wrapped as Promise<T> must be resolved with a T (else handlers
// reject with std::bad_any_cast).
#include <any>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/promise/PromiseState.h"

namespace engine {

class AsyncOperation;

template <typename T>
class Promise;

namespace promise_detail {

template <typename X>
struct IsPromise : std::false_type {};
template <typename U>
struct IsPromise<Promise<U>> : std::true_type {};

// The promise Then returns for a handler result R.
template <typename R>
struct Chained {
    using type = Promise<R>;
};
template <typename U>
struct Chained<Promise<U>> {
    using type = Promise<U>;
};

template <typename T>
struct AllResult {
    using type = Promise<std::vector<T>>;
};
template <>
struct AllResult<void> {
    using type = Promise<void>;
};

struct NoValue {};

// Calls a handler with the value of a resolved state (nothing for void).
template <typename T, typename F>
decltype(auto) CallWithValue(F& f, const PromiseState& state) {
    if constexpr (std::is_void_v<T>) return f();
    else return f(std::any_cast<const T&>(state.value()));
}

template <typename T, typename F>
using ResultOf = std::remove_cvref_t<decltype(CallWithValue<T>(std::declval<F&>(), std::declval<const PromiseState&>()))>;

// Settles `target` (a Promise<U>) with what `call` returns: a value, a
// promise to adopt, nothing (void), or an exception it throws.
template <typename U, typename Call>
void SettleWith(PromiseState& target, Call&& call) noexcept {
    using R = std::remove_cvref_t<std::invoke_result_t<Call&>>;
    try {
        if constexpr (IsPromise<R>::value) {
            static_assert(std::is_same_v<R, Promise<U>>, "handler returns a promise of another type");
            target.Adopt(call().state());
        } else if constexpr (std::is_void_v<R>) {
            static_assert(std::is_void_v<U>, "handler must return a value (or promise) of the chained type");
            call();
            target.Resolve(std::any());
        } else {
            static_assert(!std::is_void_v<U> && std::is_convertible_v<R, U>,
                          "handler returns a value of another type");
            target.Resolve(std::any(U(call())));
        }
    } catch (...) {
        target.Reject(std::current_exception());
    }
}

}  // namespace promise_detail

template <typename T>
class Promise {
    static constexpr bool kVoid = std::is_void_v<T>;
    using Arg = std::conditional_t<kVoid, promise_detail::NoValue, T>;

public:
    using ValueType = T;
    using Status = PromiseState::Status;
    using ResolveFn = std::conditional_t<kVoid, std::function<void()>, std::function<void(Arg)>>;
    using RejectFn = std::function<void(std::exception_ptr)>;

    // Runs `executor(resolve, reject)` at once; an exception it throws rejects
    // (unless it settled first). resolve/reject may be kept and called later.
    explicit Promise(const std::function<void(ResolveFn, RejectFn)>& executor) : state_(PromiseState::Create()) {
        Run(executor);
    }
    template <typename Executor>
    static Promise Create(Executor&& executor) {
        Promise p(PromiseState::Create());
        p.Run(std::forward<Executor>(executor));
        return p;
    }

    static Promise Resolved(Arg value)
        requires(!kVoid)
    {
        auto state = PromiseState::Create();
        state->Resolve(std::any(std::move(value)));
        return Promise(std::move(state));
    }
    static Promise Resolved()
        requires kVoid
    {
        auto state = PromiseState::Create();
        state->Resolve(std::any());
        return Promise(std::move(state));
    }
    static Promise Rejected(std::exception_ptr error) {
        auto state = PromiseState::Create();
        state->Reject(std::move(error));
        return Promise(std::move(state));
    }
    // Rejects with a std::runtime_error carrying `message`.
    static Promise Rejected(const std::string& message) {
        return Rejected(std::make_exception_ptr(std::runtime_error(message)));
    }

    // Wraps an existing state (bindings). A null state throws
    // std::invalid_argument.
    static Promise FromState(std::shared_ptr<PromiseState> state) {
        if (!state) throw std::invalid_argument("Promise::FromState: null state");
        return Promise(std::move(state));
    }
    const std::shared_ptr<PromiseState>& state() const { return state_; }

    Status status() const { return state_->status(); }
    bool isPending() const { return state_->isPending(); }
    bool isResolved() const { return state_->isResolved(); }
    bool isRejected() const { return state_->isRejected(); }
    // The value of a resolved promise; throws std::logic_error otherwise.
    const Arg& value() const
        requires(!kVoid)
    {
        if (!isResolved()) throw std::logic_error("Promise::value: promise is not resolved");
        return std::any_cast<const T&>(state_->value());
    }
    // The error of a rejected promise, else null. Reading it does not count
    // as handling the rejection.
    std::exception_ptr error() const { return state_->error(); }

    // `onResolved(const T&)` (or `()` for void) may return a U (giving a
    // Promise<U>), a Promise<U> (adopted), nothing (Promise<void>), or throw
    // (rejects the returned promise). Without onRejected a rejection passes
    // through.
    template <typename OnResolved>
    auto Then(OnResolved onResolved) const {
        using Next = typename promise_detail::Chained<promise_detail::ResultOf<T, OnResolved>>::type;
        using U = typename Next::ValueType;
        auto next = PromiseState::Create();
        state_->OnSettled([next, f = std::move(onResolved)](const PromiseState& s) mutable {
            if (s.isRejected()) {
                next->Reject(s.error());
                return;
            }
            promise_detail::SettleWith<U>(*next, [&] { return promise_detail::CallWithValue<T>(f, s); });
        });
        return Next(std::move(next));
    }
    // `onRejected(std::exception_ptr)` must give the same kind of result as
    // onResolved: a U, a Promise<U>, or nothing when U is void.
    template <typename OnResolved, typename OnRejected>
    auto Then(OnResolved onResolved, OnRejected onRejected) const {
        using Next = typename promise_detail::Chained<promise_detail::ResultOf<T, OnResolved>>::type;
        using U = typename Next::ValueType;
        auto next = PromiseState::Create();
        state_->OnSettled([next, f = std::move(onResolved), g = std::move(onRejected)](const PromiseState& s) mutable {
            if (s.isRejected()) promise_detail::SettleWith<U>(*next, [&] { return g(s.error()); });
            else promise_detail::SettleWith<U>(*next, [&] { return promise_detail::CallWithValue<T>(f, s); });
        });
        return Next(std::move(next));
    }

    // `onRejected(std::exception_ptr)` recovers by returning a T (or a
    // Promise<T>; nothing for void) or passes the error on by throwing
    // (std::rethrow_exception). A value passes through.
    template <typename OnRejected>
    Promise Catch(OnRejected onRejected) const {
        auto next = PromiseState::Create();
        state_->OnSettled([next, g = std::move(onRejected)](const PromiseState& s) mutable {
            if (s.isRejected()) promise_detail::SettleWith<T>(*next, [&] { return g(s.error()); });
            else next->SettleFrom(s);
        });
        return Promise(std::move(next));
    }

    // `fn()` runs on either outcome, which then passes through unchanged; if
    // fn throws, the returned promise rejects with that instead. What fn
    // returns is ignored (a returned promise is not waited for).
    template <typename Fn>
    Promise Finally(Fn fn) const {
        auto next = PromiseState::Create();
        state_->OnSettled([next, fn = std::move(fn)](const PromiseState& s) mutable {
            try {
                fn();
            } catch (...) {
                next->Reject(std::current_exception());
                return;
            }
            next->SettleFrom(s);
        });
        return Promise(std::move(next));
    }

    // Resolves when every promise has, with their values in list order
    // (Promise<void> for void); rejects with the first rejection. An empty
    // list resolves at once.
    static typename promise_detail::AllResult<T>::type All(std::vector<Promise> promises) {
        using Result = typename promise_detail::AllResult<T>::type;
        auto next = PromiseState::Create();
        const std::size_t count = promises.size();
        if (count == 0) {
            if constexpr (kVoid) next->Resolve(std::any());
            else next->Resolve(std::any(std::vector<T>{}));
            return Result(std::move(next));
        }
        struct Gather {
            std::vector<std::optional<Arg>> values;
            std::size_t left;
        };
        auto gather = std::make_shared<Gather>();
        gather->values.resize(count);
        gather->left = count;
        for (std::size_t i = 0; i < count; ++i) {
            promises[i].state_->OnSettled([next, gather, i](const PromiseState& s) {
                if (s.isRejected()) {
                    next->Reject(s.error());
                    return;
                }
                if (!next->isPending()) return;
                try {
                    if constexpr (kVoid) (void)i;
                    else gather->values[i].emplace(std::any_cast<const T&>(s.value()));
                    if (--gather->left != 0) return;
                    if constexpr (kVoid) {
                        next->Resolve(std::any());
                    } else {
                        std::vector<T> out;
                        out.reserve(gather->values.size());
                        for (auto& v : gather->values) out.push_back(std::move(*v));
                        next->Resolve(std::any(std::move(out)));
                    }
                } catch (...) {
                    next->Reject(std::current_exception());
                }
            });
        }
        return Result(std::move(next));
    }

    // Settles like the first of `promises` to settle. An empty list rejects
    // with std::invalid_argument (it could never settle otherwise).
    static Promise Race(std::vector<Promise> promises) {
        if (promises.empty()) {
            return Rejected(std::make_exception_ptr(std::invalid_argument("Promise::Race: no promises")));
        }
        auto next = PromiseState::Create();
        for (auto& p : promises) {
            p.state_->OnSettled([next](const PromiseState& s) { next->SettleFrom(s); });
        }
        return Promise(std::move(next));
    }

private:
    template <typename>
    friend class Promise;

    explicit Promise(std::shared_ptr<PromiseState> state) : state_(std::move(state)) {}

    template <typename Executor>
    void Run(Executor&& executor) {
        RejectFn reject = [state = state_](std::exception_ptr e) { state->Reject(std::move(e)); };
        try {
            if constexpr (kVoid) {
                executor(ResolveFn([state = state_] { state->Resolve(std::any()); }), reject);
            } else {
                executor(ResolveFn([state = state_](Arg v) { state->Resolve(std::any(std::move(v))); }), reject);
            }
        } catch (...) {
            state_->Reject(std::current_exception());
        }
    }

    std::shared_ptr<PromiseState> state_;
};

// Resolves when `operation` completes (at once if it already has); a null
// operation rejects with std::invalid_argument.
Promise<void> PromiseFromOperation(std::shared_ptr<AsyncOperation> operation);

}  // namespace engine
