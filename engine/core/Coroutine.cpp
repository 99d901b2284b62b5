#include "engine/core/Coroutine.h"

#include "engine/core/Component.h"
#include "engine/core/Runtime.h"

namespace engine {

std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(Handle h) noexcept {
    promise_type& p = h.promise();
    if (p.parent) {
        if (p.owner) p.owner->leaf_ = p.parent;
        return p.parent;
    }
    if (p.owner) p.owner->done_ = true;
    return std::noop_coroutine();
}

std::suspend_always Routine::promise_type::Suspend(Wait wait) {
    if (owner) {
        owner->wait_ = std::move(wait);
        if (Runtime* rt = Runtime::Current()) owner->issuedFrame_ = rt->time().frameCount;
    }
    return {};
}

namespace {
Wait Of(Wait::Kind kind) {
    Wait w;
    w.kind = kind;
    return w;
}
}  // namespace

std::suspend_always Routine::promise_type::yield_value(WaitForSeconds w) {
    Wait wait = Of(Wait::Kind::Seconds);
    wait.until = Runtime::Get().time().time + w.seconds;
    return Suspend(std::move(wait));
}
std::suspend_always Routine::promise_type::yield_value(WaitForSecondsRealtime w) {
    Wait wait = Of(Wait::Kind::Realtime);
    wait.until = Runtime::Get().RealtimeSinceStartup() + w.seconds;
    return Suspend(std::move(wait));
}
std::suspend_always Routine::promise_type::yield_value(WaitUntil w) {
    Wait wait = Of(Wait::Kind::Until);
    wait.predicate = std::move(w.predicate);
    return Suspend(std::move(wait));
}
std::suspend_always Routine::promise_type::yield_value(WaitWhile w) {
    Wait wait = Of(Wait::Kind::While);
    wait.predicate = std::move(w.predicate);
    return Suspend(std::move(wait));
}
std::suspend_always Routine::promise_type::yield_value(WaitForEndOfFrame) {
    return Suspend(Of(Wait::Kind::EndOfFrame));
}
std::suspend_always Routine::promise_type::yield_value(WaitForFixedUpdate) {
    return Suspend(Of(Wait::Kind::FixedUpdate));
}
std::suspend_always Routine::promise_type::yield_value(Coroutine* started) {
    Runtime* rt = Runtime::Current();
    if (!started || !rt || !rt->IsLiveRoutine(started)) return Suspend(Wait{});  // already ended
    Wait wait = Of(Wait::Kind::Coroutine);
    wait.coroutine = started->weak_from_this();
    return Suspend(std::move(wait));
}
std::suspend_always Routine::promise_type::yield_value(std::shared_ptr<AsyncOperation> op) {
    if (!op) return Suspend(Wait{});
    Wait wait = Of(Wait::Kind::Async);
    wait.async = std::move(op);
    return Suspend(std::move(wait));
}
std::suspend_always Routine::promise_type::yield_value(std::shared_ptr<CustomYieldInstruction> w) {
    if (!w) return Suspend(Wait{});
    Wait wait = Of(Wait::Kind::Custom);
    wait.custom = std::move(w);
    return Suspend(std::move(wait));
}

std::coroutine_handle<> Routine::await_suspend(Handle parent) noexcept {
    promise_type& child = h_.promise();
    child.owner = parent.promise().owner;
    child.parent = parent;
    if (child.owner) child.owner->leaf_ = h_;
    return h_;
}

void Routine::await_resume() {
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
    auto handlers = std::move(completed_);
    for (auto& h : handlers) Runtime::Guard(nullptr, [&] { h(*this); });
}

}  // namespace engine
