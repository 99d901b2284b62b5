// The network types shared across threads, run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/HttpClient.h"
#include "engine/net/TcpSocket.h"
#include "engine/net/WebRequest.h"
#include "engine/threads/WaitHandle.h"
#include "support/NetTest.h"

using namespace engine;

namespace {

TEST(NetThreads, ManyRequestsFinishAbortAndDropAtOnce) {
    engine::TestRuntime rt;
    loopback::LoopbackServer server;
    server.WriteFile("a.bin", std::string(100000, 'a'));
    server.WriteFile("s.bin", std::string(100000, 's'));
    // Holds each s.bin download at 500 of its 100000 bytes, so these requests cannot finish before
    // the test aborts them.
    server.SetFault("/s.bin", {.stallAfterBytes = 500});
    std::vector<std::shared_ptr<WebRequest>> whole, stalled;
    for (int i = 0; i < 8; ++i) {
        whole.push_back(WebRequest::Get(server.Url("/a.bin")));
        whole.back()->SendWebRequest();
        auto s = WebRequest::Get(server.Url("/s.bin"));
        s->SendWebRequest();
        stalled.push_back(s);
    }
    WebRequest::Get(server.Url("/s.bin"))->SendWebRequest();  // dropped at once
    // Once every stalled request has its 500 bytes, the aborts below hit running downloads and not
    // ones still connecting.
    ASSERT_TRUE(nettest::StepUntil(rt, [&] {
        for (auto& r : stalled)
            if (r->downloadedBytes() < 500) return false;
        return true;
    }));
    for (auto& r : stalled) r->Abort();
    ASSERT_TRUE(nettest::StepUntil(rt, [&] {
        for (auto& r : whole)
            if (!r->isDone()) return false;
        return true;
    }));
    // Aborting the neighbours must not cost the other requests any data.
    for (auto& r : whole) EXPECT_EQ(r->downloadHandler()->data().size(), 100000u);
    for (auto& r : stalled) EXPECT_EQ(r->error(), "Request aborted");
    server.ReleaseStalls();
}

TEST(NetThreads, HttpClientAbortedFromAnotherThreadWhileReading) {
    loopback::LoopbackServer server;
    server.WriteFile("big.bin", std::string(4 << 20, 'b'));
    // 4 MiB at 8 MiB per second takes about half a second, which leaves time to abort in the
    // middle of the body.
    server.SetFault("/big.bin", {.bytesPerSecond = 8 << 20});
    HttpClient client;
    std::atomic<std::int64_t> bytes{0};
    auto done = std::make_shared<WaitHandle>();
    // Each chunk asks for the next until the end. The type is spelled out because the lambda names
    // itself, which auto would not allow.
    std::function<void(HttpChunk)> onChunk = [&](HttpChunk c) {
        bytes += static_cast<std::int64_t>(c.bytes.size());
        if (!c.end) client.ReadNext(onChunk);
    };
    HttpRequestOptions o;
    o.url = server.Url("/big.bin");
    client.Start(o, [&](const HttpResponseHead&) { client.ReadNext(onChunk); },
                 [done](const std::string&) { done->Set(); });
    while (bytes.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The loop above has seen the first bytes, so Abort meets a transfer that is under way.
    std::thread aborter([&] { client.Abort(); });
    aborter.join();
    ASSERT_TRUE(done->WaitOne(std::chrono::seconds(10)));
    // A count below the full 4194304 bytes shows that the abort cut the body short.
    EXPECT_LT(bytes.load(), 4 << 20);
}

TEST(NetThreads, SocketClosedFromAnotherThreadWithOperationsPending) {
    loopback::TcpEchoServer echo;
    auto socket = std::make_unique<TcpSocket>();
    auto connected = std::make_shared<WaitHandle>();
    socket->ConnectAsync("127.0.0.1", echo.port(), [connected](const std::string&) { connected->Set(); });
    ASSERT_TRUE(connected->WaitOne(std::chrono::seconds(10)));
    // Shared with the callbacks, so one that answers after the deadline below still has a counter
    // to increment.
    auto answers = std::make_shared<std::atomic<int>>(0);
    // Nothing has been sent yet, so these receives have no data to return and are still waiting
    // when the close comes.
    for (int i = 0; i < 4; ++i)
        socket->ReceiveAsync(16, [answers](std::vector<std::uint8_t>, const std::string&) { ++*answers; });
    std::thread closer([&] { socket->Close(); });
    // Races with Close on purpose: the send may succeed or fail, but it must answer either way,
    // giving 4 receives + 1 send = 5.
    socket->SendAsync(std::vector<std::uint8_t>(1000, 7), [answers](std::int64_t, const std::string&) { ++*answers; });
    closer.join();
    // Only after the join, since the closer thread uses the socket by reference. Answers may still
    // be on their way, hence the wait below.
    socket.reset();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (answers->load() < 5 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(answers->load(), 5) << "every operation answers once";
}

}  // namespace
