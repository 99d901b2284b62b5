#pragma once
// A raw TCP client: Connector over ProtoSocket, over the engine's
// asynchronous IPv4 sockets (engine/net/TcpSocket.h). It connects to an
// IPv4 address and port, sends byte arrays as they are (no framing: a
// receiver reassembles its own messages from the blocks that arrive, up to
// 65,536 bytes each) and hands every received block to an IMsgReciever.
//
//   auto connector = std::make_shared<Connector>();
//   connector->Initialize(receiver);
//   connector->Connect("127.0.0.1", 9000);
//   ... receiver->OnConnected(sender, true) ... connector->Send(bytes);
//
// Threads. ProtoSocket's callbacks run on the socket worker thread. They
// are kept under a lock that is also held while one runs, so once
// Disconnect (or a new Connect of the Connector) returns, none of the old
// callbacks runs or will run; a callback may call back into its socket. The
// Connector's virtual operations run there too; its receiver is called on
// the main thread of the runtime the Connector was made in (through the
// runtime's queue; a Connector made without a runtime calls it on the
// socket thread), and only for the current connection: a block or report of
// a replaced connection never reaches it. A Connector delivering to a main
// thread must go before its runtime.
//
// Every Send has a record of its own: sends asked for at once, from any
// threads, go out one after the other, each whole, and each reports the
// number of bytes it sent. An error report closes the socket.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {
class MainThreadQueue;
class TcpSocket;
}  // namespace engine

namespace VESKO {

using Bytes = std::vector<std::uint8_t>;

// One TCP connection attempt with the session id given at construction.
class ProtoSocket {
public:
    static constexpr std::size_t kRecvBufferSize = 65536;

    using ConnectResult = std::function<void(int sid, bool result)>;
    using BrokenResult = std::function<void(int sid, std::string e)>;
    using ReadResult = std::function<void(int sid, Bytes data)>;
    using SendResult = std::function<void(int sid, int bytesSent)>;

    explicit ProtoSocket(std::int32_t sessionId);
    ~ProtoSocket();
    ProtoSocket(const ProtoSocket&) = delete;
    ProtoSocket& operator=(const ProtoSocket&) = delete;

    std::int32_t sessionId() const { return mSessionId; }

    // Callbacks; set them before Connect. Any thread.
    void SetCallbacks(ConnectResult onConnect, BrokenResult onBroken, ReadResult onRead, SendResult onSend);

    // ip: an IPv4 address in dotted form (anything else fails the connect).
    void Connect(const std::string& ip, int port);
    // Sends the first `size` bytes of pack (all of it when size is larger).
    void Send(const Bytes& pack, int size);
    // Clears the callbacks (waiting for one that is running) and closes the
    // socket.
    void Disconnect();

    struct Shared;

private:
    std::int32_t mSessionId;
    std::shared_ptr<Shared> shared_;
};

class Connector;

class IMsgReciever {
public:
    virtual ~IMsgReciever() = default;
    virtual void OnConnected(Connector* sender, bool result) = 0;
    virtual void OnMsgReaded(Connector* sender, Bytes data) = 0;
    virtual void OnSended(Connector* sender, int bytesSent) = 0;
    virtual void OnBroken(Connector* sender, std::string error) = 0;
};

// A receiver made of functions (scripts make theirs this way); a missing
// one is skipped.
class MsgRecieverFunctions : public IMsgReciever {
public:
    std::function<void(Connector*, bool)> onConnected;
    std::function<void(Connector*, Bytes)> onMsgReaded;
    std::function<void(Connector*, int)> onSended;
    std::function<void(Connector*, std::string)> onBroken;

    void OnConnected(Connector* sender, bool result) override {
        if (onConnected) onConnected(sender, result);
    }
    void OnMsgReaded(Connector* sender, Bytes data) override {
        if (onMsgReaded) onMsgReaded(sender, std::move(data));
    }
    void OnSended(Connector* sender, int bytesSent) override {
        if (onSended) onSended(sender, bytesSent);
    }
    void OnBroken(Connector* sender, std::string error) override {
        if (onBroken) onBroken(sender, std::move(error));
    }
};

class Connector : public std::enable_shared_from_this<Connector> {
public:
    static inline const std::string kNotConnectedMessage =
        "[Socket] 无法发送数据，原因：未成功连接服务器 或 数据包为空！";

    Connector();
    virtual ~Connector();
    Connector(const Connector&) = delete;
    Connector& operator=(const Connector&) = delete;

    void Initialize(std::shared_ptr<IMsgReciever> reciever);
    void Connect(const std::string& ip, int port);
    void Send(const Bytes& data);

    // Closes the connection; its callbacks stop (waiting for one that is
    // running). A subclass that overrides the operations below calls it in
    // its own destructor.
    void Disconnect();

    bool connected() const { return mConnected.load(); }
    std::int32_t sessionId() const { return mSessionId.load(); }

protected:
    // Socket thread.
    virtual void OnConnected(int sid, bool result);
    virtual void OnReaded(int sid, Bytes data);
    virtual void OnSended(int sid, int bytesSent);
    virtual void OnBroken(int sid, std::string e);

private:
    struct Link;
    // Calls the receiver for connection `sid` where it is called.
    void Deliver(int sid, std::function<void(IMsgReciever&, Connector*)> call);

    std::shared_ptr<IMsgReciever> _interfaceMsgReciever;
    std::atomic<std::int32_t> mSessionId{0};
    std::atomic<bool> mConnected{false};
    std::shared_ptr<ProtoSocket> mClient;
    // Neither is held while calling into a socket, and socket callbacks
    // take only receiverMutex_: no lock order to get wrong.
    std::mutex mutex_;          // mClient
    std::mutex receiverMutex_;  // _interfaceMsgReciever
    std::shared_ptr<Link> link_;
    engine::MainThreadQueue* queue_ = nullptr;
};

}  // namespace VESKO
