/*
 * Exercises TcpSocket and the interface list on the local machine. Every socket operation reports
 * through a callback, which adds a line of text to Outcomes, and the test thread waits until the
 * expected number of lines is there before it goes on. The counts run from the start of a test, so
 * each step waits for a higher total. The servers live in the test process, and destroying one is
 * how a test makes the peer go away.
 */
#include "engine/net/TcpSocket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/NetworkInterfaces.h"
#include "support/LoopbackServer.h"

using namespace engine;

namespace {

// What the callbacks reported, for the test thread to wait on.
struct Outcomes {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::string> events;

    void Add(std::string e) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(std::move(e));
        }
        cv.notify_all();
    }
    // The condition is checked before sleeping and uses "at least", so events that arrived before
    // the call are not missed. It returns false after 10 seconds.
    bool WaitCount(std::size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return events.size() >= n; });
    }
    // Hands out a copy, so the caller can look through it without the lock while callbacks keep
    // adding.
    std::vector<std::string> Get() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
};

std::vector<std::uint8_t> Payload(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 31);
    return v;
}

TEST(TcpSockets, EchoRoundTripSendsEveryByte) {
    loopback::TcpEchoServer echo;
    auto socket = std::make_shared<TcpSocket>();
    Outcomes out;
    socket->ConnectAsync("127.0.0.1", echo.port(), [&](const std::string& e) { out.Add("connect:" + e); });
    ASSERT_TRUE(out.WaitCount(1));
    EXPECT_EQ(out.Get()[0], "connect:");
    EXPECT_TRUE(socket->connected());

    // 3 << 20 is 3145728 bytes, so the send has to go on in several steps while the echo is
    // already coming back; reading must therefore start before the send has completed.
    const std::vector<std::uint8_t> payload = Payload(3 << 20);  // more than a socket buffer takes at once
    socket->SendAsync(payload, [&](std::int64_t sent, const std::string& e) {
        out.Add("sent:" + std::to_string(sent) + e);
    });
    std::vector<std::uint8_t> received;
    std::mutex m;
    // A std::function can be called by name from inside its own body, which a plain lambda
    // variable declared with auto cannot. It is captured by reference, so it has to stay alive
    // until the last completion has run.
    std::function<void()> receive = [&] {
        socket->ReceiveAsync(64 * 1024, [&](std::vector<std::uint8_t> bytes, const std::string& e) {
            // An error ends the chain but still adds an event, so the test wakes up and fails on
            // the missing "received" instead of waiting for the timeout.
            if (!e.empty()) return out.Add("receive error:" + e);
            std::size_t total = 0;
            {
                std::lock_guard<std::mutex> lock(m);
                received.insert(received.end(), bytes.begin(), bytes.end());
                // The total is taken under the lock and used after it, so the next receive is
                // started without holding the mutex.
                total = received.size();
            }
            if (total < payload.size()) receive();  // from the completion: the next read
            else out.Add("received");
        });
    };
    receive();
    ASSERT_TRUE(out.WaitCount(3));
    // The send's completion and the last receive may come in either order, so the events are
    // searched for and not read by index.
    const auto events = out.Get();
    EXPECT_NE(std::find(events.begin(), events.end(), "sent:" + std::to_string(payload.size())), events.end())
        << "the send completes with the whole count";
    EXPECT_NE(std::find(events.begin(), events.end(), "received"), events.end());
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(received, payload);
}

TEST(TcpSockets, CloseEndsPendingOperationsAndLaterOnes) {
    loopback::TcpEchoServer echo;
    Outcomes out;
    auto socket = std::make_unique<TcpSocket>();
    socket->ConnectAsync("127.0.0.1", echo.port(), [&](const std::string& e) { out.Add("connect:" + e); });
    ASSERT_TRUE(out.WaitCount(1));
    // The test sends nothing, so the echo server has nothing to return and this read is still
    // pending when Close comes.
    socket->ReceiveAsync(100, [&](std::vector<std::uint8_t> b, const std::string& e) {
        out.Add("receive:" + std::to_string(b.size()) + ":" + e);
    });
    socket->Close();
    EXPECT_FALSE(socket->connected());
    socket->SendAsync({1, 2, 3}, [&](std::int64_t n, const std::string& e) { out.Add("send:" + std::to_string(n) + ":" + e); });
    socket.reset();  // destroyed with completions still to come
    ASSERT_TRUE(out.WaitCount(3));
    std::vector<std::string> events = out.Get();
    // The pending read and the refused send may report in either order; sorting makes the
    // comparison independent of that. Both give 0 bytes and "closed", and destroying the socket
    // loses neither.
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<std::string>{"connect:", "receive:0:closed", "send:0:closed"}));
}

TEST(TcpSockets, FailuresReachTheCallbacks) {
    Outcomes out;
    // Starting a server and destroying it again yields a port number on which nobody listens any
    // more.
    int freePort = 0;
    {
        loopback::TcpEchoServer gone;
        freePort = gone.port();
    }
    TcpSocket refused;
    refused.ConnectAsync("127.0.0.1", freePort, [&](const std::string& e) { out.Add("refused:" + e); });
    ASSERT_TRUE(out.WaitCount(1));
    // Only the presence of an error text is checked, since the wording of a refused connection can
    // differ between systems.
    EXPECT_NE(out.Get()[0], "refused:");
    EXPECT_FALSE(refused.connected());

    TcpSocket idle;
    // Using a socket that was never connected is reported through the callback like any other
    // failure, not by an exception.
    idle.ReceiveAsync(10, [&](std::vector<std::uint8_t>, const std::string& e) { out.Add("idle:" + e); });
    ASSERT_TRUE(out.WaitCount(2));
    EXPECT_EQ(out.Get()[1], "idle:not connected");

    // The peer ending the stream.
    auto echo = std::make_unique<loopback::TcpEchoServer>();
    TcpSocket s;
    s.ConnectAsync("127.0.0.1", echo->port(), [&](const std::string& e) { out.Add("c:" + e); });
    ASSERT_TRUE(out.WaitCount(3));
    // The second attempt must fail without disturbing the first connection, which the receive
    // below still uses.
    s.ConnectAsync("127.0.0.1", echo->port(), [&](const std::string& e) { out.Add("again:" + e); });
    ASSERT_TRUE(out.WaitCount(4));
    EXPECT_EQ(out.Get()[3], "again:already connecting or connected");
    s.ReceiveAsync(10, [&](std::vector<std::uint8_t>, const std::string& e) { out.Add("eof:" + e); });
    // Closed after accepting: a connection still in the backlog would be reset instead.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (echo->connectionsAccepted() < 1 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    echo.reset();
    ASSERT_TRUE(out.WaitCount(5));
    // The end of the stream by the peer has its own text, which tells it apart from the plain
    // "closed" of a local Close.
    EXPECT_EQ(out.Get()[4], "eof:connection closed by the peer");
}

TEST(NetworkInterfacesList, HasTheIPv4Loopback) {
    const auto all = NetworkInterfaces::GetAll();
    // The search goes by address because the loopback interface is named differently on different
    // systems.
    const auto lo = std::find_if(all.begin(), all.end(), [](const NetworkInterfaceAddress& a) {
        return a.family == AddressFamily::InterNetwork && a.address == "127.0.0.1";
    });
    ASSERT_NE(lo, all.end());
    EXPECT_TRUE(lo->isLoopback);
    EXPECT_TRUE(lo->isUp);
    EXPECT_FALSE(lo->name.empty());
    // The check runs one way only: a listed IPv6 address implies support, and a machine without
    // any passes.
    for (const auto& a : all) {
        if (a.family == AddressFamily::InterNetworkV6) {
            EXPECT_TRUE(NetworkInterfaces::SupportsIPv6()) << a.address;
        }
    }
}

}  // namespace
