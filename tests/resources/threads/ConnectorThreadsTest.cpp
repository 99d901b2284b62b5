// The TCP client shared across threads, run under ThreadSanitizer: sends
// from several threads at once, and connectors torn down while their
// socket's completions run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "resources/Connector.h"
#include "support/LoopbackServer.h"
#include "support/NetTest.h"

using namespace VESKO;

namespace {

using Clock = std::chrono::steady_clock;

// Called on the socket thread (no runtime): everything it keeps is locked.
class SharedRecorder : public IMsgReciever {
public:
    // Guards stream and sent. The two counters are atomics because callbacks raise them before
    // taking the lock, and OnConnected and OnBroken take no lock at all.
    std::mutex mutex;
    std::string stream;
    std::vector<int> sent;
    std::atomic<int> connected{0};
    std::atomic<int> calls{0};

    void OnConnected(Connector*, bool result) override {
        ++calls;
        if (result) ++connected;
    }
    void OnMsgReaded(Connector*, Bytes data) override {
        ++calls;
        std::lock_guard<std::mutex> lock(mutex);
        stream.append(data.begin(), data.end());
    }
    void OnSended(Connector*, int bytesSent) override {
        ++calls;
        std::lock_guard<std::mutex> lock(mutex);
        sent.push_back(bytesSent);
    }
    void OnBroken(Connector*, std::string) override { ++calls; }

    std::size_t StreamSize() {
        std::lock_guard<std::mutex> lock(mutex);
        return stream.size();
    }
};

// The condition is tested before the clock, so one that already holds passes without a sleep;
// false means that it stayed unmet past the deadline.
bool WaitFor(const std::function<bool()>& done, int seconds = 30) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Four threads each make one Send with its own letter and its own length, so both the echoed
// stream and the reported counts show which send they belong to. The echo returns bytes in the
// order they arrive, so a mixed stream means mixed sends.
TEST(ConnectorThreads, SendsFromManyThreadsGoOutWholeAndReportTheirOwnCounts) {
    loopback::TcpEchoServer echo;
    auto recorder = std::make_shared<SharedRecorder>();
    Connector connector;
    connector.Initialize(recorder);
    connector.Connect("127.0.0.1", echo.port());
    ASSERT_TRUE(WaitFor([&] { return connector.connected(); }));

    constexpr int kThreads = 4;
    constexpr int kSize = 300000;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([&connector, t] { connector.Send(Bytes(kSize + t, static_cast<std::uint8_t>('a' + t))); });
    for (auto& s : senders) s.join();
    // 4 * 300000 + 6 = 1200006 bytes, the extra six because thread t sends kSize + t.
    const std::size_t total = kThreads * kSize + (0 + 1 + 2 + 3);
    ASSERT_TRUE(WaitFor([&] { return recorder->StreamSize() == total; }));
    // The counts are waited for on their own, since the echoed bytes may be complete before the
    // last OnSended has been recorded.
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(recorder->mutex);
        return recorder->sent.size() == kThreads;
    }));
    // Held to the end of the test. Being declared after the connector, it is released first, so
    // the connector's destructor does not run under it.
    std::lock_guard<std::mutex> lock(recorder->mutex);
    std::vector<int> sent = recorder->sent;
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<int>{kSize, kSize + 1, kSize + 2, kSize + 3}));
    // Each send is one unbroken run of its letter.
    int runs = 1;
    // Each change of letter starts a run, so four whole sends give three changes and runs ends at
    // 4.
    for (std::size_t i = 1; i < recorder->stream.size(); ++i)
        if (recorder->stream[i] != recorder->stream[i - 1]) ++runs;
    EXPECT_EQ(runs, kThreads) << "sends were interleaved";
}

TEST(ConnectorThreads, NoCallbackRunsOnceAConnectorIsGone) {
    loopback::TcpEchoServer echo;
    for (int round = 0; round < 20; ++round) {
        auto recorder = std::make_shared<SharedRecorder>();
        auto connector = std::make_unique<Connector>();
        connector->Initialize(recorder);
        connector->Connect("127.0.0.1", echo.port());
        ASSERT_TRUE(WaitFor([&] { return connector->connected(); }));
        // Data keeps flowing back while the connector goes, from another
        // thread than the one that made it.
        for (int i = 0; i < 20; ++i) connector->Send(Bytes(4096, 'x'));
        std::thread destroyer([&] { connector.reset(); });
        destroyer.join();
        // The join means the destructor has returned, so this count has to be final; the pause
        // gives a late callback time to show up as a difference.
        const int calls = recorder->calls.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(recorder->calls.load(), calls) << "round " << round;
    }
}

TEST(ConnectorThreads, ReconnectingFromOneThreadWhileAnotherSends) {
    loopback::TcpEchoServer echo;
    auto recorder = std::make_shared<SharedRecorder>();
    Connector connector;
    connector.Initialize(recorder);
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        while (!stop.load()) {
            // The main thread may call Connect between this check and the Send; that overlap is
            // what the test exercises.
            if (connector.connected()) connector.Send(Bytes(64, 'y'));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int i = 0; i < 10; ++i) {
        connector.Connect("127.0.0.1", echo.port());
        ASSERT_TRUE(WaitFor([&] { return connector.connected(); }));
    }
    stop.store(true);
    sender.join();
    // One session per Connect: ten rounds end at id 10.
    EXPECT_EQ(connector.sessionId(), 10);
    EXPECT_GE(recorder->connected.load(), 1);
}

TEST(ConnectorThreads, ReceiversHearOnTheMainThreadOfTheirRuntime) {
    engine::TestRuntime rt;
    loopback::TcpEchoServer echo;
    // The fields are plain because the callbacks are expected on one thread. main is taken when
    // the recorder is made, on the thread that later steps the runtime.
    struct MainRecorder : IMsgReciever {
        std::thread::id main = std::this_thread::get_id();
        bool elsewhere = false;
        std::string stream;  // main thread only: no lock
        int connects = 0;
        // Latches: one call from another thread keeps elsewhere true to the end.
        void Note() { elsewhere = elsewhere || std::this_thread::get_id() != main; }
        void OnConnected(Connector*, bool) override { Note(), ++connects; }
        void OnMsgReaded(Connector*, Bytes d) override { Note(), stream.append(d.begin(), d.end()); }
        void OnSended(Connector*, int) override { Note(); }
        void OnBroken(Connector*, std::string) override { Note(); }
    };
    auto recorder = std::make_shared<MainRecorder>();
    auto connector = std::make_shared<Connector>();
    connector->Initialize(recorder);
    connector->Connect("127.0.0.1", echo.port());
    ASSERT_TRUE(nettest::StepUntil(rt, [&] { return recorder->connects == 1; }));
    // Sending from another thread checks that the callbacks follow the runtime's main thread and
    // not the caller.
    std::thread other([&] { connector->Send(Bytes(100000, 'z')); });
    other.join();
    ASSERT_TRUE(nettest::StepUntil(rt, [&] { return recorder->stream.size() == 100000; }, 30));
    EXPECT_FALSE(recorder->elsewhere);
    connector.reset();
}

}  // namespace
