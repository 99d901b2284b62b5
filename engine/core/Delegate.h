#pragma once
// Multicast callbacks with an optional result, the shape of the program's
// callback types. Invoking an empty delegate does nothing and returns the
// result type's default; with several handlers the last one's result wins.
// Handlers added or removed while it runs take effect on the next call.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

template <typename Signature>
class Delegate;

template <typename R, typename... Args>
class Delegate<R(Args...)> {
public:
    using Function = std::function<R(Args...)>;
    using Token = std::uint64_t;

    Delegate() = default;
    Delegate(std::nullptr_t) {}
    template <typename F>
        requires std::is_constructible_v<Function, F> && (!std::is_same_v<std::decay_t<F>, Delegate>)
    Delegate(F&& f) {
        Add(Function(std::forward<F>(f)));
    }

    // Replaces every handler by this one (null: none).
    Delegate& operator=(std::nullptr_t) {
        handlers_.clear();
        return *this;
    }

    Token Add(Function f) {
        if (!f) return 0;
        handlers_.push_back({++next_, std::move(f)});
        return next_;
    }
    Token operator+=(Function f) { return Add(std::move(f)); }
    bool Remove(Token token) {
        const auto before = handlers_.size();
        std::erase_if(handlers_, [&](const Entry& e) { return e.token == token; });
        return handlers_.size() != before;
    }
    void operator-=(Token token) { Remove(token); }
    void Clear() { handlers_.clear(); }

    bool empty() const { return handlers_.empty(); }
    explicit operator bool() const { return !handlers_.empty(); }
    std::size_t count() const { return handlers_.size(); }

    R Invoke(Args... args) const {
        if (handlers_.empty()) {
            if constexpr (std::is_void_v<R>) return;
            else return R{};
        }
        auto snapshot = handlers_;  // a handler may change the list
        if constexpr (std::is_void_v<R>) {
            for (auto& h : snapshot) h.f(args...);
        } else {
            R result{};
            for (auto& h : snapshot) result = h.f(args...);
            return result;
        }
    }
    R operator()(Args... args) const { return Invoke(args...); }

private:
    struct Entry {
        Token token;
        Function f;
    };
    std::vector<Entry> handlers_;
    Token next_ = 0;
};

}  // namespace engine
