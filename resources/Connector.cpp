#include "resources/Connector.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "engine/core/Runtime.h"
#include "engine/log/Debug.h"
#include "engine/net/TcpSocket.h"
#include "engine/threads/MainThreadQueue.h"

namespace VESKO {

// ---------------------------------------------------------------- ProtoSocket

struct ProtoSocket::Shared {
    // Held while a callback runs, and by everything that changes the
    // callbacks or the socket: once Disconnect has it, no callback is
    // running and none will. Recursive so that a callback may use its socket.
    std::recursive_mutex mutex;
    std::int32_t sid = 0;
    ConnectResult onConnect;
    BrokenResult onBroken;
    ReadResult onRead;
    SendResult onSend;
    std::shared_ptr<engine::TcpSocket> socket;
    // Set once an error report closed the socket: what was pending then
    // ends with "closed", which is not news.
    bool closedAfterError = false;
};

namespace {

using Shared = ProtoSocket::Shared;

// The socket layer's error by name, as the error reports give it.
std::string ErrorName(const std::string& error) {
    if (error == "connection closed by the peer") return "Success";
    if (error == "closed") return "OperationAborted";
    if (error == "not connected") return "NotConnected";
    static const std::pair<int, const char*> kNames[] = {
        {ECONNREFUSED, "ConnectionRefused"}, {ECONNRESET, "ConnectionReset"},   {ECONNABORTED, "ConnectionAborted"},
        {ETIMEDOUT, "TimedOut"},             {EHOSTUNREACH, "HostUnreachable"}, {ENETUNREACH, "NetworkUnreachable"},
        {ENETDOWN, "NetworkDown"},           {EPIPE, "Shutdown"},               {EADDRNOTAVAIL, "AddressNotAvailable"},
    };
    for (const auto& [code, name] : kNames)
        if (error == std::strerror(code)) return name;
    return error;
}

// Runs one callback of the socket under its lock. The callback is copied
// first: it may clear itself (Disconnect) while it runs.
template <typename F, typename... A>
void Invoke(Shared& s, F Shared::*member, A&&... args) {
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    F callback = s.*member;
    if (callback) callback(s.sid, std::forward<A>(args)...);
}

// The error report; the socket is closed after it.
void Report(Shared& s, const std::string& message) {
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (s.closedAfterError) return;
    Invoke(s, &Shared::onBroken, "[Socket]  [SessionID:" + std::to_string(s.sid) + "] ---- " + message);
    if (s.socket) {
        s.closedAfterError = true;
        s.socket->Close();
    }
}

void Receive(const std::shared_ptr<Shared>& shared) {
    std::lock_guard<std::recursive_mutex> lock(shared->mutex);
    if (!shared->socket) return;
    std::weak_ptr<Shared> weak = shared;
    shared->socket->ReceiveAsync(ProtoSocket::kRecvBufferSize, [weak](Bytes bytes, const std::string& error) {
        auto s = weak.lock();
        if (!s) return;
        if (error.empty() && !bytes.empty()) {
            Invoke(*s, &Shared::onRead, std::move(bytes));
            Receive(s);
        } else {
            Report(*s, "OnReceived Error : " + ErrorName(error));
        }
    });
}

}  // namespace

ProtoSocket::ProtoSocket(std::int32_t sessionId) : mSessionId(sessionId), shared_(std::make_shared<Shared>()) {
    shared_->sid = sessionId;
}

ProtoSocket::~ProtoSocket() { Disconnect(); }

void ProtoSocket::SetCallbacks(ConnectResult onConnect, BrokenResult onBroken, ReadResult onRead, SendResult onSend) {
    std::lock_guard<std::recursive_mutex> lock(shared_->mutex);
    shared_->onConnect = std::move(onConnect);
    shared_->onBroken = std::move(onBroken);
    shared_->onRead = std::move(onRead);
    shared_->onSend = std::move(onSend);
}

void ProtoSocket::Connect(const std::string& ip, int port) {
    std::weak_ptr<Shared> weak = shared_;
    in_addr parsed{};
    if (::inet_pton(AF_INET, ip.c_str(), &parsed) != 1 || port <= 0 || port > 65535) {
        // Reported from the socket thread like any other outcome.
        auto socket = std::make_shared<engine::TcpSocket>();
        socket->Close();
        socket->ConnectAsync(ip, port, [weak, socket, ip](const std::string&) {
            if (auto s = weak.lock()) {
                Report(*s, "OnConnected Error : AddressNotAvailable (" + ip + ")");
                Invoke(*s, &Shared::onConnect, false);
            }
        });
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(shared_->mutex);
    if (shared_->socket) shared_->socket->Close();
    shared_->socket = std::make_shared<engine::TcpSocket>();
    shared_->closedAfterError = false;
    shared_->socket->ConnectAsync(ip, port, [weak](const std::string& error) {
        auto s = weak.lock();
        if (!s) return;
        if (error.empty()) {
            Invoke(*s, &Shared::onConnect, true);
            Receive(s);
        } else {
            Report(*s, "OnConnected Error : " + ErrorName(error));
            Invoke(*s, &Shared::onConnect, false);
        }
    });
}

void ProtoSocket::Send(const Bytes& pack, int size) {
    const std::size_t n = size < 0 ? 0 : std::min(pack.size(), static_cast<std::size_t>(size));
    Bytes copy(pack.begin(), pack.begin() + static_cast<std::ptrdiff_t>(n));
    std::lock_guard<std::recursive_mutex> lock(shared_->mutex);
    if (!shared_->socket) {
        Report(*shared_, "OnSended Error : NotConnected");
        return;
    }
    std::weak_ptr<Shared> weak = shared_;
    // Each send is a record of its own; the socket sends them one after the
    // other, each to its end, and reports its whole count.
    shared_->socket->SendAsync(std::move(copy), [weak](std::int64_t sent, const std::string& error) {
        auto s = weak.lock();
        if (!s) return;
        if (error.empty() && sent > 0) Invoke(*s, &Shared::onSend, static_cast<int>(sent));
        else Report(*s, "OnSended Error : " + (error.empty() ? std::string("NoData") : ErrorName(error)));
    });
}

void ProtoSocket::Disconnect() {
    std::shared_ptr<engine::TcpSocket> socket;
    {
        std::lock_guard<std::recursive_mutex> lock(shared_->mutex);
        shared_->onConnect = nullptr;
        shared_->onBroken = nullptr;
        shared_->onRead = nullptr;
        shared_->onSend = nullptr;
        socket = std::move(shared_->socket);
    }
    if (socket) socket->Close();
}

// ---------------------------------------------------------------- Connector

// What a delivery posted to the main thread finds: the connector while it
// lives.
struct Connector::Link {
    std::mutex mutex;
    Connector* owner = nullptr;
};

Connector::Connector() : link_(std::make_shared<Link>()) {
    link_->owner = this;
    if (engine::Runtime* rt = engine::Runtime::Current()) queue_ = &rt->mainThread();
}

Connector::~Connector() {
    Disconnect();
    std::lock_guard<std::mutex> lock(link_->mutex);
    link_->owner = nullptr;
}

void Connector::Disconnect() {
    // News of the closed connection still on its way is dropped.
    ++mSessionId;
    std::shared_ptr<ProtoSocket> client;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        client = std::move(mClient);
    }
    if (client) client->Disconnect();
    mConnected.store(false);
}

void Connector::Initialize(std::shared_ptr<IMsgReciever> reciever) {
    {
        std::lock_guard<std::mutex> lock(receiverMutex_);
        _interfaceMsgReciever = std::move(reciever);
    }
    mConnected.store(false);
}

void Connector::Connect(const std::string& ip, int port) {
    const std::int32_t sid = ++mSessionId;
    mConnected.store(false);
    auto client = std::make_shared<ProtoSocket>(sid);
    client->SetCallbacks([this](int s, bool r) { OnConnected(s, r); },
                         [this](int s, std::string e) { OnBroken(s, std::move(e)); },
                         [this](int s, Bytes d) { OnReaded(s, std::move(d)); },
                         [this](int s, int n) { OnSended(s, n); });
    std::shared_ptr<ProtoSocket> old;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        old = std::exchange(mClient, client);
    }
    // Waits for a callback of the old socket that is running now.
    if (old) old->Disconnect();
    client->Connect(ip, port);
}

void Connector::Send(const Bytes& data) {
    std::shared_ptr<ProtoSocket> client;
    if (!data.empty() && mConnected.load()) {
        std::lock_guard<std::mutex> lock(mutex_);
        client = mClient;
    }
    if (!client) {
        engine::Debug::LogError(kNotConnectedMessage);
        return;
    }
    client->Send(data, static_cast<int>(data.size()));
}

void Connector::Deliver(int sid, std::function<void(IMsgReciever&, Connector*)> call) {
    auto run = [link = link_, sid, call = std::move(call)] {
        std::shared_ptr<IMsgReciever> receiver;
        Connector* owner = nullptr;
        {
            std::lock_guard<std::mutex> lock(link->mutex);
            owner = link->owner;
            // A replaced connection's late news is dropped.
            if (owner == nullptr || owner->mSessionId.load() != sid) return;
            std::lock_guard<std::mutex> own(owner->receiverMutex_);
            receiver = owner->_interfaceMsgReciever;
        }
        if (receiver) call(*receiver, owner);
    };
    if (queue_ != nullptr) queue_->Post(std::move(run));
    else run();
}

// The flag is set before the receiver hears, so a receiver that answers a
// report by sending (or by asking) sees the state it reports.
void Connector::OnConnected(int sid, bool result) {
    mConnected.store(result);
    Deliver(sid, [result](IMsgReciever& r, Connector* self) { r.OnConnected(self, result); });
}

void Connector::OnReaded(int sid, Bytes data) {
    Deliver(sid, [data = std::move(data)](IMsgReciever& r, Connector* self) mutable { r.OnMsgReaded(self, std::move(data)); });
}

void Connector::OnSended(int sid, int bytesSent) {
    Deliver(sid, [bytesSent](IMsgReciever& r, Connector* self) { r.OnSended(self, bytesSent); });
}

void Connector::OnBroken(int sid, std::string e) {
    engine::Debug::LogError(e);
    mConnected.store(false);
    Deliver(sid, [e](IMsgReciever& r, Connector* self) { r.OnBroken(self, e); });
}

}  // namespace VESKO
