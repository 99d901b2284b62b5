#pragma once
// Multicast events. Handlers are called in the order they were added; a
// handler removed or added while the event is being raised takes effect on
// the next raise. Main thread only, like everything that raises events.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

using EventToken = std::uint64_t;

template <typename... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    EventToken Add(Handler handler) {
        if (!handler) return 0;
        EventToken token = ++lastToken_;
        handlers_.push_back({token, std::move(handler)});
        return token;
    }
    EventToken operator+=(Handler handler) { return Add(std::move(handler)); }

    bool Remove(EventToken token) {
        for (auto& h : handlers_) {
            if (h.token == token && h.handler) {
                h.handler = nullptr;
                dirty_ = true;
                Compact();
                return true;
            }
        }
        return false;
    }
    void operator-=(EventToken token) { Remove(token); }

    void Clear() {
        for (auto& h : handlers_) h.handler = nullptr;
        dirty_ = true;
        Compact();
    }

    bool empty() const {
        for (const auto& h : handlers_)
            if (h.handler) return false;
        return true;
    }
    explicit operator bool() const { return !empty(); }

    // A handler's exception ends the raise and reaches the caller.
    void Invoke(Args... args) {
        if (handlers_.empty()) return;
        struct Raising {
            Event& e;
            explicit Raising(Event& ev) : e(ev) { ++e.raising_; }
            ~Raising() {
                --e.raising_;
                e.Compact();
            }
        } raising(*this);
        const std::size_t n = handlers_.size();
        for (std::size_t i = 0; i < n; ++i) {
            // Copy: the handler may remove itself while running.
            if (!handlers_[i].handler) continue;
            Handler h = handlers_[i].handler;
            h(args...);
        }
    }
    void operator()(Args... args) { Invoke(args...); }

private:
    struct Entry {
        EventToken token;
        Handler handler;
    };
    void Compact() {
        if (raising_ || !dirty_) return;
        std::erase_if(handlers_, [](const Entry& e) { return !e.handler; });
        dirty_ = false;
    }

    std::vector<Entry> handlers_;
    EventToken lastToken_ = 0;
    int raising_ = 0;
    bool dirty_ = false;
};

}  // namespace engine
