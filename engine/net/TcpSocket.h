#pragma once
// Asynchronous TCP client sockets over IPv4. Every socket of the process is
// served by one worker thread polling them; completions run on it, one at a
// time and never with a socket lock held, so a callback may start the next
// operation (a callback that blocks holds up the other sockets).
//
//   auto s = std::make_shared<TcpSocket>();
//   s->ConnectAsync("127.0.0.1", port, [s](const std::string& error) {
//       if (error.empty()) s->SendAsync(bytes, [](std::int64_t sent, const std::string& e) { ... });
//   });
//
// Operations of one kind complete in the order they were asked for. A send
// completes once all its bytes went out (`sent` is then their count). A
// receive completes with the next 1..maxBytes bytes; at the peer's end of
// stream with no bytes and error "connection closed by the peer".
//
// Close (also the destructor) ends the socket at once: operations still
// pending complete with error "closed" on the worker, and so does any
// operation asked for afterwards. The socket's state is shared with the
// worker, so destroying it while operations are pending is safe.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class TcpSocket {
public:
    // error: "" on success.
    using ConnectCallback = std::function<void(const std::string& error)>;
    using SendCallback = std::function<void(std::int64_t sent, const std::string& error)>;
    using ReceiveCallback = std::function<void(std::vector<std::uint8_t> bytes, const std::string& error)>;

    TcpSocket();
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // host: an IPv4 address or a name (resolved on the worker).
    void ConnectAsync(const std::string& host, int port, ConnectCallback callback);
    void SendAsync(std::vector<std::uint8_t> bytes, SendCallback callback);
    void ReceiveAsync(std::size_t maxBytes, ReceiveCallback callback);
    void Close();

    // Any thread.
    bool connected() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace engine
