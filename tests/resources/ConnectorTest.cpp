// The TCP client against the loopback echo server, inside a runtime: the
// receiver hears on the main thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "resources/Connector.h"
#include "support/NetTest.h"

using namespace engine;
using namespace VESKO;

namespace {

// Keeps what the connector reports so that tests can compare it. Connects and breaks go into one
// list, which preserves their order, while received blocks are joined into one stream because
// their sizes are not fixed.
class Recorder : public IMsgReciever {
public:
    std::vector<std::string> events;
    std::string stream;
    std::vector<int> sent;
    // Once set it stays set, so a single call on another thread is enough to fail the check at the
    // end.
    bool offMainThread = false;
    // Taken on the thread that constructs the recorder, which is the one running the test.
    std::thread::id main = std::this_thread::get_id();

    void Check() {
        if (std::this_thread::get_id() != main) offMainThread = true;
    }
    void OnConnected(Connector* c, bool result) override {
        Check();
        // The bool is written as a number, so a success with the first session reads "connected 1
        // sid 1".
        events.push_back("connected " + std::to_string(result) + " sid " + std::to_string(c->sessionId()));
    }
    void OnMsgReaded(Connector*, Bytes data) override {
        Check();
        stream.append(data.begin(), data.end());
    }
    void OnSended(Connector*, int bytesSent) override {
        Check();
        sent.push_back(bytesSent);
    }
    void OnBroken(Connector*, std::string error) override {
        Check();
        events.push_back("broken " + error);
    }
};

class ConnectorTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        connector = std::make_shared<Connector>();
        // The test keeps its own shared pointer to the recorder, so it can still read the events
        // after the connector is reset.
        recorder = std::make_shared<Recorder>();
        connector->Initialize(recorder);
    }
    void TearDown() override {
        // The connector is released before the base class takes down the runtime it reports in.
        connector.reset();
        NetTest::TearDown();
    }
    // Must be the test's first connect, with no events recorded yet, because it waits for the
    // first event and expects session 1. A failed ASSERT returns from this helper only.
    void ConnectToEcho() {
        connector->Connect("127.0.0.1", echo.port());
        ASSERT_TRUE(StepUntil([&] { return !recorder->events.empty(); }));
        ASSERT_EQ(recorder->events[0], "connected 1 sid 1");
        ASSERT_TRUE(connector->connected());
    }
    static Bytes B(const std::string& s) { return {s.begin(), s.end()}; }

    loopback::TcpEchoServer echo;
    std::shared_ptr<Connector> connector;
    std::shared_ptr<Recorder> recorder;
};

TEST_F(ConnectorTest, SendsBytesAsTheyAreAndHandsBackWhatArrives) {
    ConnectToEcho();
    // Three messages of ten bytes: the stream keeps no boundaries, so the
    // receiver sees the bytes in order, in however many blocks.
    for (const char* m : {"message-01", "message-02", "message-03"}) connector->Send(B(m));
    ASSERT_TRUE(StepUntil([&] { return recorder->stream.size() == 30; }));
    EXPECT_EQ(recorder->stream, "message-01message-02message-03");
    // Waited for separately, because the echo of the bytes may be heard before all three sends are
    // reported. One entry per Send is expected, each with its own count.
    ASSERT_TRUE(StepUntil([&] { return recorder->sent.size() == 3; }));
    EXPECT_EQ(recorder->sent, (std::vector<int>{10, 10, 10}));
    EXPECT_FALSE(recorder->offMainThread);
    EXPECT_EQ(echo.bytesEchoed(), 30);
}

TEST_F(ConnectorTest, ALargeSendReportsEveryByteItSent) {
    ConnectToEcho();
    Bytes big(8 << 20);
    // The term i / 251 moves the pattern on by one every 251 bytes, so it does not simply repeat
    // every 256. Byte 251 is 1757 + 1 = 1758, which is 222 as one byte. A block that is lost or
    // swapped therefore shows up as a mismatch.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    connector->Send(big);
    ASSERT_TRUE(StepUntil([&] { return recorder->sent.size() == 1 && recorder->stream.size() == big.size(); }, 60));
    EXPECT_EQ(recorder->sent[0], 8 << 20) << "the count of the whole send, not of its last part";
    // Finds the first differing position, which says more on failure than a plain comparison. The
    // cast matters because char may be signed: byte 200 would otherwise compare as -56.
    const auto mismatch = std::mismatch(big.begin(), big.end(), recorder->stream.begin(),
                                        [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
    EXPECT_EQ(mismatch.first - big.begin(), static_cast<std::ptrdiff_t>(big.size())) << "bytes in order";
}

TEST_F(ConnectorTest, ARefusedConnectIsReportedThenFailsTheConnect) {
    connector->Connect("127.0.0.1", loopback::FreePort());
    ASSERT_TRUE(StepUntil([&] { return recorder->events.size() == 2; }));
    // Both reports must come, and in this order: first the reason for the failure, then the result
    // of the connect.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{
                                    "broken [Socket]  [SessionID:1] ---- OnConnected Error : ConnectionRefused",
                                    "connected 0 sid 1"}));
    log().Flush();
    EXPECT_TRUE(log().Contains(LogType::Error, "OnConnected Error : ConnectionRefused")) << log().Dump();
    EXPECT_FALSE(connector->connected());
}

TEST_F(ConnectorTest, AnAddressThatIsNotIPv4FailsTheConnect) {
    // The echo server does listen on this port, so the refusal can only come from the address
    // being a name and not a numeric one.
    connector->Connect("localhost", echo.port());
    ASSERT_TRUE(StepUntil([&] { return recorder->events.size() == 2; }));
    // Calling rfind with position 0 matches only at the start. The system's own error text that
    // follows is left open and is printed on failure.
    EXPECT_EQ(recorder->events[0].rfind("broken [Socket]  [SessionID:1] ---- OnConnected Error : ", 0), 0u)
        << recorder->events[0];
    EXPECT_EQ(recorder->events[1], "connected 0 sid 1");
    EXPECT_EQ(echo.connectionsAccepted(), 0);
}

TEST_F(ConnectorTest, SendingWhileNotConnectedOrNothingIsRefused) {
    connector->Send(B("early"));
    ConnectToEcho();
    connector->Send({});
    Step(5);
    log().Flush();
    // The two refused calls are the Send before the connect and the empty Send after it; both log
    // the same message. The early bytes are not queued either, as the echo count stays at 0.
    EXPECT_EQ(log().CountContaining(Connector::kNotConnectedMessage), 2) << log().Dump();
    EXPECT_TRUE(recorder->sent.empty());
    EXPECT_EQ(echo.bytesEchoed(), 0);
}

TEST_F(ConnectorTest, ThePeerClosingIsAnErrorReportAndTheSocketCloses) {
    ConnectToEcho();
    echo.CloseClients();
    ASSERT_TRUE(StepUntil([&] { return recorder->events.size() == 2; }));
    // An orderly close by the peer carries no socket error, so the text ends in "Success" although
    // it is reported as a break.
    EXPECT_EQ(recorder->events[1], "broken [Socket]  [SessionID:1] ---- OnReceived Error : Success");
    EXPECT_FALSE(connector->connected());
    Step(10);
    EXPECT_EQ(recorder->events.size(), 2u) << "one report: the close it makes is not news";
    // After the break, sending is refused in the same way as before any connect.
    connector->Send(B("after"));
    log().Flush();
    EXPECT_TRUE(log().Contains(LogType::Error, Connector::kNotConnectedMessage));
}

TEST_F(ConnectorTest, ASecondConnectLeavesNothingOfTheFirstReachingTheReceiver) {
    connector->Connect("127.0.0.1", echo.port());
    // No frame runs between the two calls, so the first connection is replaced before anything
    // about it could be delivered.
    connector->Connect("127.0.0.1", echo.port());
    EXPECT_EQ(connector->sessionId(), 2);
    ASSERT_TRUE(StepUntil([&] { return !recorder->events.empty(); }));
    connector->Send(B("second"));
    ASSERT_TRUE(StepUntil([&] { return recorder->stream == "second"; }));
    Step(10);
    // The list must hold session 2 alone: neither a result nor a break of session 1 may appear,
    // even after ten more frames.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"connected 1 sid 2"}));
}

TEST_F(ConnectorTest, NewsOfADisconnectedConnectionIsDropped) {
    ConnectToEcho();
    connector->Send(B("unheard"));
    // Disconnecting in the same frame as the Send means that neither the sent report nor the echo
    // has been delivered yet. The one event that remains is the connect.
    connector->Disconnect();
    Step(10);
    EXPECT_EQ(recorder->events.size(), 1u);
    EXPECT_TRUE(recorder->stream.empty());
    EXPECT_FALSE(connector->connected());
}

}  // namespace
