/*
 * Runs routines that await each other as one chain, with the owner's leaf_ naming the innermost
 * one. Awaiting a child moves leaf_ down and starts the child at once; its end moves leaf_ back
 * and continues the parent. Yielding records a kind and its data in the owner's single wait slot,
 * then suspends. Async operations call their handlers once, on completion.
 */
#include "engine/core/Coroutine.h"

#include "engine/core/Component.h"
#include "engine/core/Runtime.h"

namespace engine {

std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(Handle h) noexcept {
    promise_type& p = h.promise();
    if (p.parent) {
        // While A awaits B, leaf_ is B; when B ends, leaf_ returns to A and A resumes directly.
        // Only the outermost routine, which has no parent, marks the coroutine done.
        if (p.owner) p.owner->leaf_ = p.parent;
        return p.parent;
    }
    if (p.owner) p.owner->done_ = true;
    return std::noop_coroutine();
}

Wait* Routine::promise_type::Waiting(Wait::Kind kind) {
    // Without an owner nothing is recorded, though the routine still suspends.
    if (!owner) return nullptr;
    owner->waitKind_ = kind;
    return &owner->wait_;
}

// Each wait sets the one member its kind reads; the runtime releases it when
// the wait ends.
std::suspend_always Routine::promise_type::yield_value(WaitForSeconds w) {
    // At time 10, a wait of 2.5 seconds stores 12.5.
    const double until = Runtime::Get().time().time + w.seconds;
    if (Wait* wait = Waiting(Wait::Kind::Seconds)) wait->until = until;
    return {};
}
std::suspend_always Routine::promise_type::yield_value(WaitForSecondsRealtime w) {
    const double until = Runtime::Get().RealtimeSinceStartup() + w.seconds;
    if (Wait* wait = Waiting(Wait::Kind::Realtime)) wait->until = until;
    return {};
}
std::suspend_always Routine::promise_type::yield_value(WaitUntil w) {
    if (Wait* wait = Waiting(Wait::Kind::Until)) wait->predicate = std::move(w.predicate);
    return {};
}
std::suspend_always Routine::promise_type::yield_value(WaitWhile w) {
    if (Wait* wait = Waiting(Wait::Kind::While)) wait->predicate = std::move(w.predicate);
    return {};
}
std::suspend_always Routine::promise_type::yield_value(WaitForEndOfFrame) {
    Waiting(Wait::Kind::EndOfFrame);
    return {};
}
std::suspend_always Routine::promise_type::yield_value(WaitForFixedUpdate) {
    Waiting(Wait::Kind::FixedUpdate);
    return {};
}
std::suspend_always Routine::promise_type::yield_value(Coroutine* started) {
    Runtime* rt = Runtime::Current();
    // This check must precede weak_from_this, which dereferences started. The stored pointer is
    // weak, so waiting does not prolong the other coroutine's life.
    if (!started || !rt || !rt->IsLiveRoutine(started)) return yield_value(nullptr);  // already ended
    if (Wait* wait = Waiting(Wait::Kind::Coroutine)) wait->coroutine = started->weak_from_this();
    return {};
}
std::suspend_always Routine::promise_type::yield_value(std::shared_ptr<AsyncOperation> op) {
    if (!op) return yield_value(nullptr);
    if (Wait* wait = Waiting(Wait::Kind::Async)) wait->async = std::move(op);
    return {};
}
std::suspend_always Routine::promise_type::yield_value(std::shared_ptr<CustomYieldInstruction> w) {
    if (!w) return yield_value(nullptr);
    if (Wait* wait = Waiting(Wait::Kind::Custom)) wait->custom = std::move(w);
    return {};
}

std::coroutine_handle<> Routine::await_suspend(Handle parent) noexcept {
    promise_type& child = h_.promise();
    child.owner = parent.promise().owner;
    child.parent = parent;
    if (child.owner) child.owner->leaf_ = h_;
    return h_;
}

void Routine::await_resume() {
    // Clearing the stored error while rethrowing it hands a child's exception to the awaiting
    // parent just once.
    if (h_ && h_.promise().error) std::rethrow_exception(std::exchange(h_.promise().error, nullptr));
}

Coroutine::Coroutine() {
    if (Runtime* rt = Runtime::Current()) rt->liveRoutines_.insert(this);
}

Coroutine::~Coroutine() {
    if (Runtime* rt = Runtime::Current()) rt->liveRoutines_.erase(this);
}

Behaviour* Coroutine::owner() const { return owner_.get(); }

void AsyncOperation::OnCompleted(std::function<void(AsyncOperation&)> handler) {
    if (!handler) return;
    if (isDone_) {
        handler(*this);
        return;
    }
    completed_.push_back(std::move(handler));
}

void AsyncOperation::Complete() {
    if (isDone_) return;
    isDone_ = true;
    progress_ = 1;
    // With isDone_ already set, a handler added during these calls runs at once in OnCompleted.
    // Moving the list out keeps the loop on a vector that handlers cannot change.
    auto handlers = std::move(completed_);
    for (auto& h : handlers) Runtime::Guard(nullptr, [&] { h(*this); });
}

}  // namespace engine
