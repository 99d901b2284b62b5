/*
 * Gives sockets asynchronous connect, send, receive and close through one background thread. The
 * public methods only record work in the socket's shared State, register it with SocketService and
 * wake the thread. Each round of that thread first settles what needs no waiting, then polls, then
 * serves the sockets that are ready. Callbacks are collected as jobs while a socket is locked and
 * run after the lock is released, so they may call back into the same socket.
 */
#include "engine/net/TcpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace engine {

// Shared by the TcpSocket and the service, so pending work can finish after the TcpSocket is
// destroyed. The mutex guards every field except connected, which is atomic so that it can be read
// without the lock.
struct TcpSocket::State {
    std::mutex mutex;
    int fd = -1;
    bool connecting = false;
    bool closed = false;  // Close was called
    bool peerClosed = false;
    std::atomic<bool> connected{false};
    ConnectCallback onConnect;
    struct Send {
        std::vector<std::uint8_t> bytes;
        // Bytes already handed to the system; the rest waits for the socket to become writable
        // again.
        std::size_t offset = 0;
        SendCallback callback;
    };
    std::deque<Send> sends;
    struct Receive {
        std::size_t maxBytes = 0;
        ReceiveCallback callback;
    };
    std::deque<Receive> receives;
    // A connect waiting for the worker to resolve its host.
    std::string host;
    int port = 0;
    bool resolvePending = false;
};

namespace {

using State = TcpSocket::State;

std::string ErrorText(int err) { return std::strerror(err); }

// The one worker of every socket: polls them and runs their completions.
// Process-wide like the sockets it serves; made on first use and never
// destroyed.
class SocketService {
public:
    static SocketService& Get() {
        // Deliberately never deleted: the detached thread uses it until the process ends.
        static SocketService* service = new SocketService;
        return *service;
    }

    // Registers a socket once, however many operations it has, and wakes the worker each time. The
    // caller must not hold the socket's mutex, because Drop locks the service first and the socket
    // second.
    void Add(const std::shared_ptr<State>& s) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (std::find(sockets_.begin(), sockets_.end(), s) == sockets_.end()) sockets_.push_back(s);
        }
        Wake();
    }

    // Runs `job` on the worker.
    void Post(std::function<void()> job) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            posted_.push_back(std::move(job));
        }
        Wake();
    }

    void Wake() {
        const char b = 1;
        // The result can be ignored: the pipe does not block, and when it is full the bytes in it
        // already wake the worker.
        [[maybe_unused]] const auto n = ::write(wake_[1], &b, 1);
    }

private:
    SocketService() {
        // Without a pipe both ends are -1, which poll skips; the worker then notices new work
        // through its one-second timeout.
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
        std::thread([this] { Run(); }).detach();
    }

    using Jobs = std::vector<std::function<void()>>;

    void Run() {
        for (;;) {
            std::vector<std::shared_ptr<State>> sockets;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // A copy, so that the service's lock is free while sockets are settled and
                // callbacks add more.
                sockets = sockets_;
            }
            Jobs jobs;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                jobs.swap(posted_);
            }
            // The wake pipe takes index 0, so polled[i] belongs to fds[i + 1].
            std::vector<pollfd> fds{{wake_[0], POLLIN, 0}};
            std::vector<std::shared_ptr<State>> polled;
            for (auto& s : sockets) {
                std::lock_guard<std::mutex> lock(s->mutex);
                Settle(*s, jobs);
                if (s->fd < 0) continue;
                short events = 0;
                // Writability is asked for only when something waits to be written: an idle
                // connected socket is nearly always writable and would make poll return at once,
                // over and over.
                if (s->connecting || !s->sends.empty()) events |= POLLOUT;
                if (!s->connecting && !s->receives.empty()) events |= POLLIN;
                if (events == 0) continue;
                fds.push_back({s->fd, events, 0});
                polled.push_back(s);
            }
            Drop();
            // Run before the poll, so answers that are ready do not wait for it. A callback that
            // starts new work writes to the pipe, so the poll then returns immediately.
            for (auto& j : jobs) j();
            jobs.clear();
            if (::poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR) continue;
            if (fds[0].revents != 0) {
                char buf[64];
                // Empties the pipe, so any number of wakes costs one round.
                while (::read(wake_[0], buf, sizeof buf) > 0) {
                }
            }
            for (std::size_t i = 0; i < polled.size(); ++i) {
                if (fds[i + 1].revents == 0) continue;
                std::lock_guard<std::mutex> lock(polled[i]->mutex);
                // Serve checks the state again, since the socket may have been closed while the
                // worker was in poll.
                Serve(*polled[i], fds[i + 1].revents, jobs);
            }
            for (auto& j : jobs) j();
        }
    }

    // Forgets sockets with nothing left to do.
    void Drop() {
        std::lock_guard<std::mutex> lock(mutex_);
        sockets_.erase(std::remove_if(sockets_.begin(), sockets_.end(),
                                      [](const std::shared_ptr<State>& s) {
                                          std::lock_guard<std::mutex> l(s->mutex);
                                          // An open socket is kept even when idle; one without a
                                          // descriptor goes once nothing is pending, and the next
                                          // operation adds it again.
                                          return s->fd < 0 && !s->resolvePending && s->sends.empty() &&
                                                 s->receives.empty() && !s->onConnect;
                                      }),
                       sockets_.end());
    }

    // Ends everything pending with `error`.
    static void FailAll(State& s, const std::string& error, Jobs& jobs) {
        if (s.onConnect) jobs.push_back([cb = std::move(s.onConnect), error] { cb(error); });
        // A moved-from std::function has no specified content, and both Drop and ConnectAsync test
        // this one.
        s.onConnect = nullptr;
        for (auto& send : s.sends) jobs.push_back([cb = std::move(send.callback), error] { if (cb) cb(0, error); });
        s.sends.clear();
        for (auto& r : s.receives) jobs.push_back([cb = std::move(r.callback), error] { if (cb) cb({}, error); });
        s.receives.clear();
    }

    static void CloseFd(State& s) {
        if (s.fd >= 0) ::close(s.fd);
        s.fd = -1;
        s.connecting = false;
        s.connected.store(false);
    }

    // Work that needs no poll: closing, resolving and starting a connect,
    // answering operations of a socket that cannot serve them.
    static void Settle(State& s, Jobs& jobs) {
        // Closing comes before any other work, so a connect still waiting to resolve is answered
        // "closed" and never started.
        if (s.closed) {
            CloseFd(s);
            s.resolvePending = false;
            FailAll(s, "closed", jobs);
            return;
        }
        if (s.resolvePending) {
            s.resolvePending = false;
            StartConnect(s, jobs);
        }
        // Reached when no connect was asked for, or the last one failed or broke. Work queued
        // during a connect is not touched: the descriptor is open by then.
        if (s.fd < 0 && !s.connecting) {
            const std::string error = s.peerClosed ? "connection closed by the peer" : "not connected";
            for (auto& send : s.sends) jobs.push_back([cb = std::move(send.callback), error] { if (cb) cb(0, error); });
            s.sends.clear();
            for (auto& r : s.receives) jobs.push_back([cb = std::move(r.callback), error] { if (cb) cb({}, error); });
            s.receives.clear();
        } else if (s.peerClosed) {
            for (auto& r : s.receives)
                jobs.push_back([cb = std::move(r.callback)] { if (cb) cb({}, "connection closed by the peer"); });
            s.receives.clear();
        }
    }

    static void StartConnect(State& s, Jobs& jobs) {
        addrinfo hints{};
        // Only IPv4 addresses are looked up, to match the AF_INET socket below, and only the first
        // one found is tried.
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const std::string port = std::to_string(s.port);
        const int rc = ::getaddrinfo(s.host.c_str(), port.c_str(), &hints, &found);
        if (rc != 0 || found == nullptr) {
            // Sends and reads queued behind the connect end with the same error as the connect
            // itself.
            FailAll(s, std::string("cannot resolve ") + s.host + ": " + ::gai_strerror(rc), jobs);
            return;
        }
        s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (s.fd < 0) {
            ::freeaddrinfo(found);
            FailAll(s, ErrorText(errno), jobs);
            return;
        }
        // Turns off Nagle's algorithm, so small sends leave at once instead of waiting to be
        // combined.
        const int one = 1;
        ::setsockopt(s.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const int r = ::connect(s.fd, found->ai_addr, found->ai_addrlen);
        // Saved now, because freeaddrinfo may change errno.
        const int err = errno;
        ::freeaddrinfo(found);
        if (r == 0) {
            Connected(s, jobs);
        } else if (err == EINPROGRESS) {
            // The usual case for a non-blocking socket: the outcome arrives later as a poll event
            // and is read in Serve.
            s.connecting = true;
        } else {
            CloseFd(s);
            FailAll(s, ErrorText(err), jobs);
        }
    }

    static void Connected(State& s, Jobs& jobs) {
        s.connecting = false;
        s.connected.store(true);
        if (s.onConnect) jobs.push_back([cb = std::move(s.onConnect)] { cb(""); });
        s.onConnect = nullptr;
    }

    static void Serve(State& s, short revents, Jobs& jobs) {
        // A socket closed since the poll is left to Settle in the next round.
        if (s.fd < 0 || s.closed) return;
        if (s.connecting) {
            // SO_ERROR holds the outcome of a non-blocking connect; 0 without writability means it
            // is still under way.
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &len);
            if (err != 0) {
                CloseFd(s);
                FailAll(s, ErrorText(err), jobs);
                return;
            }
            if ((revents & POLLOUT) == 0) return;
            // Goes on to the sends, so data queued during the connect leaves in this same round.
            Connected(s, jobs);
        }
        // Sends go out strictly in the order queued, each finished before the next begins. Only
        // the front one can be partly sent.
        while (!s.sends.empty()) {
            auto& send = s.sends.front();
            const ssize_t n = ::send(s.fd, send.bytes.data() + send.offset, send.bytes.size() - send.offset,
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) {
                // The system takes no more for now; the send stays in front and the next poll
                // waits for room.
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
                const std::string error = ErrorText(errno);
                CloseFd(s);
                FailAll(s, error, jobs);
                return;
            }
            send.offset += static_cast<std::size_t>(n);
            // After 60000 of 100000 bytes the offset is 60000 and the callback waits; it is called
            // once, with 100000, when the rest has gone. An empty send completes at once with 0.
            if (send.offset < send.bytes.size()) break;
            jobs.push_back([cb = std::move(send.callback), total = static_cast<std::int64_t>(send.bytes.size())] {
                if (cb) cb(total, "");
            });
            s.sends.pop_front();
        }
        if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !s.receives.empty()) {
            auto& r = s.receives.front();
            // At least one byte, because a zero-length recv returns 0 and would look like the peer
            // closing.
            std::vector<std::uint8_t> bytes(std::max<std::size_t>(1, r.maxBytes));
            const ssize_t n = ::recv(s.fd, bytes.data(), bytes.size(), MSG_DONTWAIT);
            if (n > 0) {
                // One recv answers one read with whatever has arrived, which may be less than
                // maxBytes.
                bytes.resize(static_cast<std::size_t>(n));
                jobs.push_back([cb = std::move(r.callback), b = std::move(bytes)]() mutable {
                    if (cb) cb(std::move(b), "");
                });
                s.receives.pop_front();
            } else if (n == 0) {
                // The descriptor stays open so that sends can continue; Settle answers later reads
                // from this flag.
                s.peerClosed = true;
                for (auto& rr : s.receives)
                    jobs.push_back([cb = std::move(rr.callback)] { if (cb) cb({}, "connection closed by the peer"); });
                s.receives.clear();
            } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                const std::string error = ErrorText(errno);
                CloseFd(s);
                FailAll(s, error, jobs);
            }
        }
    }

    int wake_[2] = {-1, -1};
    std::mutex mutex_;
    std::vector<std::shared_ptr<State>> sockets_;
    Jobs posted_;
};

}  // namespace

TcpSocket::TcpSocket() : state_(std::make_shared<State>()) {}

// Does not wait: the service keeps the State alive, closes the descriptor and answers pending
// callbacks with "closed", possibly after this object is gone.
TcpSocket::~TcpSocket() { Close(); }

// A socket takes one connect at a time and none after Close. A refusal leaves the callback
// unmoved, so it can still be answered below.
void TcpSocket::ConnectAsync(const std::string& host, int port, ConnectCallback callback) {
    std::string refused;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->closed) {
            refused = "closed";
        } else if (state_->fd >= 0 || state_->connecting || state_->resolvePending || state_->onConnect) {
            refused = "already connecting or connected";
        } else {
            state_->host = host;
            state_->port = port;
            state_->onConnect = std::move(callback);
            state_->resolvePending = true;
        }
    }
    // Answered on the worker like every completion; posted without the
    // socket's lock (the worker takes its own lock before the sockets').
    if (!refused.empty()) {
        if (callback) SocketService::Get().Post([cb = std::move(callback), refused] { cb(refused); });
        return;
    }
    SocketService::Get().Add(state_);
}

// May be called before the connect completes; the bytes then wait in the queue. With no connect
// under way the callback gets "not connected".
void TcpSocket::SendAsync(std::vector<std::uint8_t> bytes, SendCallback callback) {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->sends.push_back({std::move(bytes), 0, std::move(callback)});
    }
    SocketService::Get().Add(state_);
}

void TcpSocket::ReceiveAsync(std::size_t maxBytes, ReceiveCallback callback) {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->receives.push_back({maxBytes, std::move(callback)});
    }
    SocketService::Get().Add(state_);
}

void TcpSocket::Close() {
    {
        // Only sets flags: the worker closes the descriptor itself, so the number cannot be reused
        // by another file while poll is watching it.
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->closed) return;
        state_->closed = true;
        // Cleared here as well as in CloseFd, so connected() is false as soon as Close returns.
        state_->connected.store(false);
    }
    SocketService::Get().Add(state_);
}

bool TcpSocket::connected() const { return state_->connected.load(); }

}  // namespace engine
