#pragma once
// Routines: C++20 coroutines stepped by the runtime once per frame.
//
//   Routine Blink(Renderer* r) {
//       for (;;) {
//           r->set_enabled(!r->enabled());
//           co_yield WaitForSeconds(0.5f);   // or co_await
//       }
//   }
//   behaviour->StartCoroutine(Blink(r));
//
// `co_yield nullptr` waits one frame. Waits are: WaitForSeconds (scaled),
// WaitForSecondsRealtime, WaitUntil / WaitWhile, WaitForEndOfFrame,
// WaitForFixedUpdate, a nested Routine (runs inline, to its end), a started
// Coroutine (waits for it to finish), an AsyncOperation (until done) and a
// CustomYieldInstruction (while keepWaiting). A started routine runs at once
// up to its first wait; waits are checked from the next frame on (end of
// frame and fixed-step waits from the next such point).
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "engine/core/Object.h"

namespace engine {

class Behaviour;
class Coroutine;
class AsyncOperation;

struct WaitForSeconds {
    explicit WaitForSeconds(float s) : seconds(s) {}
    float seconds;
};
struct WaitForSecondsRealtime {
    explicit WaitForSecondsRealtime(float s) : seconds(s) {}
    float seconds;
};
struct WaitUntil {
    explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
    std::function<bool()> predicate;
};
struct WaitWhile {
    explicit WaitWhile(std::function<bool()> p) : predicate(std::move(p)) {}
    std::function<bool()> predicate;
};
struct WaitForEndOfFrame {};
struct WaitForFixedUpdate {};

// A wait whose end the instruction decides, asked once per frame.
class CustomYieldInstruction {
public:
    virtual ~CustomYieldInstruction() = default;
    virtual bool keepWaiting() = 0;
};

// What a suspended routine waits for, besides its kind (which the Coroutine
// keeps with the fields every step reads). Only the member the kind uses is
// set; the others stay empty, so that a one-frame wait, by far the most
// common, only has to set the kind.
struct Wait {
    // The waits of their own passes last: every kind before them is checked
    // in the frame's routine pass.
    enum class Kind : std::uint8_t {
        Frame,
        Seconds,
        Realtime,
        Until,
        While,
        Coroutine,
        Async,
        Custom,
        EndOfFrame,
        FixedUpdate
    };
    double until = 0;
    std::function<bool()> predicate;
    std::weak_ptr<Coroutine> coroutine;
    std::shared_ptr<AsyncOperation> async;
    std::shared_ptr<CustomYieldInstruction> custom;

    // Lets go of what a wait of `kind` holds (a predicate may hold script state).
    void Release(Kind kind) {
        switch (kind) {
            case Kind::Until:
            case Kind::While: predicate = nullptr; break;
            case Kind::Coroutine: coroutine.reset(); break;
            case Kind::Async: async.reset(); break;
            case Kind::Custom: custom.reset(); break;
            default: break;
        }
    }
};

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        Coroutine* owner = nullptr;
        std::coroutine_handle<promise_type> parent;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(Handle h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        std::suspend_always yield_value(std::nullptr_t) noexcept;
        std::suspend_always yield_value(WaitForSeconds w);
        std::suspend_always yield_value(WaitForSecondsRealtime w);
        std::suspend_always yield_value(WaitUntil w);
        std::suspend_always yield_value(WaitWhile w);
        std::suspend_always yield_value(WaitForEndOfFrame);
        std::suspend_always yield_value(WaitForFixedUpdate);
        std::suspend_always yield_value(Coroutine* started);
        std::suspend_always yield_value(std::shared_ptr<AsyncOperation> op);
        std::suspend_always yield_value(std::shared_ptr<CustomYieldInstruction> w);
        Routine&& yield_value(Routine&& nested) { return std::move(nested); }

        template <typename W>
        auto await_transform(W&& w) {
            if constexpr (std::is_same_v<std::remove_cvref_t<W>, Routine>) return std::forward<W>(w);
            else return yield_value(std::forward<W>(w));
        }

        // The owner's wait payload, its kind set to `kind`; null for a
        // routine without owner.
        Wait* Waiting(Wait::Kind kind);
    };

    Routine() = default;
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    ~Routine() { Reset(); }

    bool valid() const { return static_cast<bool>(h_); }
    bool done() const { return !h_ || h_.done(); }

    // Awaiting a routine runs it inline as a nested routine.
    bool await_ready() const noexcept { return done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept;
    void await_resume();

private:
    friend class Coroutine;
    friend class Runtime;
    explicit Routine(Handle h) : h_(h) {}
    void Reset() {
        if (h_) h_.destroy();
        h_ = {};
    }
    Handle h_;
};

// A started routine, owned by the runtime while it runs. The pointer
// StartCoroutine returns may be handed to StopCoroutine or waited for even
// after the routine ended: the runtime checks it before use. A routine that
// ends before its first wait stays alive until the next routine pass, so
// that the caller (a script taking a reference) can still reach it.
//
// Aligned to a cache line: the fields a step reads come first and share the
// line with the shared-from-this link; the wait's payload sits behind them.
class alignas(64) Coroutine : public std::enable_shared_from_this<Coroutine> {
public:
    Coroutine();
    ~Coroutine();
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;
    bool done() const { return done_; }
    Behaviour* owner() const;

private:
    friend class Routine;
    friend class Runtime;
    friend class Behaviour;

    Routine::Handle leaf_;            // the innermost routine, resumed next
    Coroutine* runningBelow_ = nullptr;  // the routine resumed under this one, while it runs
    int issuedFrame_ = 0;             // the frame of the last wait: waits end from the next one
    Wait::Kind waitKind_ = Wait::Kind::Frame;
    bool done_ = false;
    bool stopped_ = false;
    // The runtime's reference while the routine is in one of its lists or
    // running; dropped when it leaves them for good.
    std::shared_ptr<Coroutine> self_;

    Routine root_;
    Handle<Behaviour> owner_;
    Behaviour* ownerRaw_ = nullptr;  // for identity checks after the owner is gone
    Wait wait_;
};

inline std::suspend_always Routine::promise_type::yield_value(std::nullptr_t) noexcept {
    if (owner) owner->waitKind_ = Wait::Kind::Frame;
    return {};
}

// Progress of something that completes over several frames (scene loads,
// bundle loads, web requests).
class AsyncOperation {
public:
    virtual ~AsyncOperation() = default;
    bool isDone() const { return isDone_; }
    float progress() const { return progress_; }
    int priority() const { return priority_; }
    void set_priority(int p) { priority_ = p; }
    // While false, an operation that supports it holds at 0.9 progress.
    bool allowSceneActivation() const { return allowSceneActivation_; }
    void set_allowSceneActivation(bool allow) { allowSceneActivation_ = allow; }

    // Called once when the operation is done; a handler added after that is
    // called at once.
    void OnCompleted(std::function<void(AsyncOperation&)> handler);

    // For the operation's producer.
    void SetProgress(float p) { progress_ = p; }
    void Complete();

private:
    std::vector<std::function<void(AsyncOperation&)>> completed_;
    float progress_ = 0;
    int priority_ = 0;
    bool isDone_ = false;
    bool allowSceneActivation_ = true;
};

}  // namespace engine
