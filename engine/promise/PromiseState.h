#pragma once
// The untyped core of a promise: one outcome (a value in a std::any, or an
// exception) and the callbacks waiting for it. Promise<T> is a typed front on
// top of it; script bindings use it directly (see Promise.h for how).
//
// Main thread only: there are no locks, and the delivery queue is per thread.
//
// Delivery: a callback attached to a settled state runs at once, unless
// earlier callbacks of that state are still waiting to be delivered, in which
// case it runs right after them (attach order is kept). When a state settles,
// its callbacks run at once too, except while another promise callback is
// running: then they are queued and run as soon as it returns. That keeps the
// stack flat however long a chain of promises resolving each other is.
#include <any>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/EnumNames.h"

namespace engine {

class PromiseState : public std::enable_shared_from_this<PromiseState> {
public:
    enum class Status { Pending, Resolved, Rejected };
    using Callback = std::function<void(const PromiseState&)>;

    // States are always shared: the callbacks and the resolve functions of a
    // promise keep it alive.
    static std::shared_ptr<PromiseState> Create();
    // Logs an unhandled rejection (see handled()).
    ~PromiseState();
    PromiseState(const PromiseState&) = delete;
    PromiseState& operator=(const PromiseState&) = delete;

    Status status() const { return status_; }
    bool isPending() const { return status_ == Status::Pending; }
    bool isResolved() const { return status_ == Status::Resolved; }
    bool isRejected() const { return status_ == Status::Rejected; }
    // Empty unless resolved; an empty any for a void promise.
    const std::any& value() const { return value_; }
    // Null unless rejected.
    std::exception_ptr error() const { return error_; }
    // Whether a callback was ever attached. A state rejected and never
    // handled logs "Unhandled promise rejection: <what>" once, when the last
    // reference to it goes away.
    bool handled() const { return handled_; }

    // The first settle wins; later calls return false and change nothing.
    bool Resolve(std::any value);
    // A null error is replaced by a std::logic_error, so a rejected state
    // always has an error to hand on.
    bool Reject(std::exception_ptr error);
    // Takes the outcome of a settled state (pass-through links).
    bool SettleFrom(const PromiseState& other);
    // Settles as `other` settles (a handler returned a promise). Adopting
    // itself rejects with std::logic_error, and so does a null `other`.
    void Adopt(const std::shared_ptr<PromiseState>& other);

    // Runs `callback` once the state is settled (see Delivery above) and
    // marks the state handled. An exception escaping a callback is logged.
    void OnSettled(Callback callback);

    // what() of a std::exception, else "unknown error".
    static std::string Describe(const std::exception_ptr& error);

private:
    PromiseState() = default;
    void Settled();
    friend struct PromiseDispatch;

    Status status_ = Status::Pending;
    bool handled_ = false;
    bool delivering_ = false;  // queued for delivery, or being delivered
    std::any value_;
    std::exception_ptr error_;
    std::vector<Callback> callbacks_;
};
VELOR_ENUM_NAMES(PromiseState::Status, "PromiseStatus", {"Pending", PromiseState::Status::Pending},
                 {"Resolved", PromiseState::Status::Resolved}, {"Rejected", PromiseState::Status::Rejected})

}  // namespace engine
