#include "engine/promise/PromiseState.h"

#include <deque>
#include <stdexcept>
#include <utility>

#include "engine/log/Debug.h"

namespace engine {

// Trampolines for settling and for tearing down, so neither recurses once
// per link of a chain.
struct PromiseDispatch {
    std::deque<std::shared_ptr<PromiseState>> ready;
    bool draining = false;
    // Callback lists of destroyed states, released one at a time: a pending
    // chain holds each next link through a callback of the one before.
    std::vector<std::vector<PromiseState::Callback>> graveyard;
    bool burying = false;

    static PromiseDispatch& Get() {
        // Never destroyed: promises held by statics may die after any
        // function-local static would.
        static PromiseDispatch* dispatch = new PromiseDispatch;
        return *dispatch;
    }

    static void Run(const PromiseState& state, PromiseState::Callback& callback) {
        try {
            callback(state);
        } catch (const std::exception& e) {
            Debug::LogException(e);
        } catch (...) {
            Debug::LogException(std::current_exception());
        }
    }

    static void Deliver(PromiseState& state) {
        // By index: a callback may attach more, which land at the end.
        for (std::size_t i = 0; i < state.callbacks_.size(); ++i) {
            auto callback = std::move(state.callbacks_[i]);
            Run(state, callback);
        }
        state.callbacks_.clear();
        state.delivering_ = false;
    }

    void Drain() {
        draining = true;
        while (!ready.empty()) {
            auto state = std::move(ready.front());
            ready.pop_front();
            Deliver(*state);
        }
        draining = false;
    }
};

std::shared_ptr<PromiseState> PromiseState::Create() {
    return std::shared_ptr<PromiseState>(new PromiseState);
}

PromiseState::~PromiseState() {
    if (status_ == Status::Rejected && !handled_) {
        try {
            Debug::LogError("Unhandled promise rejection: " + Describe(error_));
        } catch (...) {
            // A throwing log listener must not take the destructor down.
        }
    }
    if (callbacks_.empty()) return;
    auto& dispatch = PromiseDispatch::Get();
    dispatch.graveyard.push_back(std::move(callbacks_));
    if (dispatch.burying) return;
    dispatch.burying = true;
    while (!dispatch.graveyard.empty()) {
        auto batch = std::move(dispatch.graveyard.back());
        dispatch.graveyard.pop_back();
        // `batch` dies here; states it frees add their lists to the graveyard.
    }
    dispatch.burying = false;
}

bool PromiseState::Resolve(std::any value) {
    if (status_ != Status::Pending) return false;
    status_ = Status::Resolved;
    value_ = std::move(value);
    Settled();
    return true;
}

bool PromiseState::Reject(std::exception_ptr error) {
    if (status_ != Status::Pending) return false;
    if (!error) error = std::make_exception_ptr(std::logic_error("promise rejected without an error"));
    status_ = Status::Rejected;
    error_ = std::move(error);
    Settled();
    return true;
}

bool PromiseState::SettleFrom(const PromiseState& other) {
    switch (other.status_) {
    case Status::Resolved: return Resolve(other.value_);
    case Status::Rejected: return Reject(other.error_);
    case Status::Pending: break;
    }
    return false;
}

void PromiseState::Adopt(const std::shared_ptr<PromiseState>& other) {
    if (!other) {
        Reject(std::make_exception_ptr(std::logic_error("a promise cannot adopt a null promise")));
        return;
    }
    if (other.get() == this) {
        Reject(std::make_exception_ptr(std::logic_error("a promise cannot adopt itself")));
        return;
    }
    other->OnSettled([self = shared_from_this()](const PromiseState& s) { self->SettleFrom(s); });
}

void PromiseState::OnSettled(Callback callback) {
    handled_ = true;
    if (!callback) return;
    if (status_ == Status::Pending || delivering_) {
        callbacks_.push_back(std::move(callback));
        return;
    }
    auto keepAlive = shared_from_this();
    PromiseDispatch::Run(*this, callback);
}

void PromiseState::Settled() {
    if (callbacks_.empty()) return;
    delivering_ = true;
    auto& dispatch = PromiseDispatch::Get();
    dispatch.ready.push_back(shared_from_this());
    if (!dispatch.draining) dispatch.Drain();
}

std::string PromiseState::Describe(const std::exception_ptr& error) {
    if (!error) return "unknown error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace engine
