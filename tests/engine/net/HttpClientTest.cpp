/*
 * Drives HttpClient against a loopback server whose faults are scripted per path, and checks what
 * the caller sees: heads, chunks, errors and their order. Download starts a request as it is
 * constructed, records the callbacks under a mutex and wakes the test thread, which waits on a
 * condition with a time limit. A body moves only as it is asked for: each read yields one chunk,
 * and the chunk's callback asks for the next until the end marker. The completion callback then
 * reports an error text, empty on success.
 */
#include "engine/net/HttpClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackServer.h"

using namespace engine;

namespace {

// The content depends only on the position, so a test can compare a received body with it byte for
// byte. The i / 13 term keeps the pattern from repeating every 256 bytes, which would hide a lost
// or swapped block of that size.
std::string Bytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 13) & 0xff);
    return s;
}

// Runs one request and reads its body to the end, recording what came.
class Download {
public:
    explicit Download(HttpRequestOptions options) {
        client.Start(
            std::move(options),
            [this](const HttpResponseHead& h) {
                {
                    // The lock covers only the recording. It is released before Read, whose
                    // callback takes the same mutex and would deadlock if it ever ran within the
                    // call.
                    std::lock_guard<std::mutex> lock(mutex);
                    head = h;
                    headSeen = true;
                    order += "head;";
                }
                cv.notify_all();
                if (readBody) Read();
            },
            [this](const std::string& e) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    error = e;
                    done = true;
                    order += "done;";
                }
                cv.notify_all();
            });
    }
    // One call fetches one chunk, and the callback calls Read again, so at most one read of the
    // chain is outstanding. The chain stops at the end marker, which adds no bytes to the body and
    // carries the error text, or when readBody is off.
    void Read() {
        client.ReadNext([this](HttpChunk c) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (c.end) {
                    endError = c.error;
                    order += "end;";
                } else {
                    body.append(c.bytes.begin(), c.bytes.end());
                    ++chunks;
                    maxChunk = std::max(maxChunk, c.bytes.size());
                }
            }
            cv.notify_all();
            // The pause comes after the lock is released, so the test thread can still check its
            // conditions, and before the next read, so the client sees a reader that is late in
            // asking.
            if (readDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(readDelayMs));
            if (!c.end && readBody) Read();
        });
    }
    // The condition runs with the mutex held, so it may read the recorded fields directly but must
    // not lock the mutex again. A timeout returns false, so a lost callback fails the test instead
    // of hanging it.
    template <typename P>
    bool WaitFor(P p, int seconds = 10) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(seconds), p);
    }
    bool WaitDone() {
        return WaitFor([&] { return done; });
    }

    bool readBody = true;
    int readDelayMs = 0;  // a slow writer: the pause after each chunk
    HttpClient client;
    std::mutex mutex;
    std::condition_variable cv;
    HttpResponseHead head;
    bool headSeen = false, done = false;
    // error comes from the completion callback and endError from the last chunk; they are kept
    // apart so that tests can check that both report the same thing. order logs the callbacks as
    // they come, for example "head;end;done;".
    std::string body, error, endError, order;
    int chunks = 0;
    std::size_t maxChunk = 0;
};

class HttpClients : public ::testing::Test {
protected:
    // The limit is static and outlives a test, so a test that lowers it would slow or stall the
    // ones after it if it were not put back.
    void TearDown() override { HttpClient::SetMaxConnectionsPerHost(4); }
    loopback::LoopbackServer server;
};

TEST_F(HttpClients, HeadsOfWholeRangedConditionalAndChunkedAnswers) {
    const std::string file = Bytes(1000);
    // The fixed file time makes the Last-Modified text predictable, and the conditional cases
    // below can pick dates on either side of it.
    server.WriteFile("f.bin", file, 1'600'000'000);
    server.WriteFile("c.bin", file);
    server.SetFault("/c.bin", {.chunked = true, .omitLastModified = true});
    const std::string date = loopback::HttpDate(1'600'000'000);
    const struct {
        const char* what;
        std::string path;
        std::vector<std::pair<std::string, std::string>> headers;
        long status;
        // -1 stands for an unknown length, which is what a chunked answer gives because it carries
        // no Content-Length.
        std::int64_t length;
        std::string contentRange, lastModified, body;
    } cases[] = {
        {"whole", "/f.bin", {}, 200, 1000, "", date, file},
        {"range", "/f.bin", {{"Range", "bytes=10-19"}}, 206, 10, "bytes 10-19/1000", date, file.substr(10, 10)},
        {"open range", "/f.bin", {{"Range", "bytes=990-"}}, 206, 10, "bytes 990-999/1000", date, file.substr(990)},
        {"not modified", "/f.bin", {{"If-Modified-Since", date}}, 304, 0, "", date, ""},
        {"modified since", "/f.bin", {{"If-Modified-Since", loopback::HttpDate(1'500'000'000)}}, 200, 1000, "", date, file},
        {"any date text", "/f.bin", {{"If-Modified-Since", "not a date"}}, 200, 1000, "", date, file},
        {"chunked", "/c.bin", {{"Accept-Encoding", "identity"}, {"Connection", "close"}}, 200, -1, "", "", file},
    };
    for (const auto& c : cases) {
        HttpRequestOptions o;
        o.url = server.Url(c.path);
        o.headers = c.headers;
        Download d(o);
        ASSERT_TRUE(d.WaitDone()) << c.what;
        EXPECT_EQ(d.error, "") << c.what;
        EXPECT_EQ(d.head.status, c.status) << c.what;
        EXPECT_EQ(d.head.contentLength, c.length) << c.what;
        EXPECT_EQ(d.head.contentRange, c.contentRange) << c.what;
        EXPECT_EQ(d.head.lastModified, c.lastModified) << c.what;
        EXPECT_EQ(d.body, c.body) << c.what;
        // The number of chunks is open, so only the two ends of the log are fixed: the head comes
        // first, and the end of the body is reported before the completion.
        EXPECT_EQ(d.order.substr(0, 5), "head;") << c.what;
        EXPECT_EQ(d.order.substr(d.order.size() - 9), "end;done;") << c.what << ": " << d.order;
    }
    const httplib::Headers sent = server.lastHeaders("/c.bin");
    EXPECT_EQ(sent.find("Accept-Encoding")->second, "identity") << "the caller's headers go out as given";
}

// Only a broken transfer counts as a failure. A 403 is a complete answer with its own 13-byte body
// and leaves the error empty, while a connection dropped after 5000 bytes delivers those bytes and
// then an error.
TEST_F(HttpClients, FaultsTheServerInjectsShowInHeadsAndEnds) {
    server.WriteFile("f.bin", Bytes(200000));
    const struct {
        const char* what;
        loopback::Fault fault;
        std::vector<std::pair<std::string, std::string>> headers;
        long status;
        std::size_t bodyBytes;
        bool failed;
    } cases[] = {
        {"dropped", {.dropAfterBytes = 5000}, {}, 200, 5000, true},
        {"range ignored", {.ignoreRange = true}, {{"Range", "bytes=0-9"}}, 200, 200000, false},
        {"date ignored", {.ignoreIfModifiedSince = true}, {{"If-Modified-Since", loopback::HttpDate(2'000'000'000)}}, 200, 200000, false},
        {"forbidden", {.status = 403}, {}, 403, 13, false},
        {"not modified by script", {.status = 304}, {}, 304, 0, false},
        {"slow", {.bytesPerSecond = 2'000'000}, {}, 200, 200000, false},
    };
    for (const auto& c : cases) {
        server.SetFault("/f.bin", c.fault);
        HttpRequestOptions o;
        o.url = server.Url("/f.bin");
        o.headers = c.headers;
        Download d(o);
        ASSERT_TRUE(d.WaitDone()) << c.what;
        EXPECT_EQ(d.head.status, c.status) << c.what;
        EXPECT_EQ(d.body.size(), c.bodyBytes) << c.what << " (bytes before a failure come first)";
        EXPECT_EQ(!d.error.empty(), c.failed) << c.what << ": " << d.error;
        // The last chunk and the completion must tell the same story: the same error text, or
        // nothing in both.
        EXPECT_EQ(d.endError, d.error) << c.what;
    }
}

TEST_F(HttpClients, AFileReplacedBetweenRequestsIsSeenByTheNext) {
    // The first version gets an old file time, so the replacement's Last-Modified text differs
    // although HTTP dates only resolve whole seconds.
    server.WriteFile("v.txt", "version one", 1'600'000'000);
    server.SetFault("/v.txt", {.replaceAfterServe = std::string("version two")});
    std::vector<std::string> bodies, dates;
    // Each round needs a new Download, because a client serves a single request.
    for (int i = 0; i < 2; ++i) {
        HttpRequestOptions o;
        o.url = server.Url("/v.txt");
        Download d(o);
        ASSERT_TRUE(d.WaitDone());
        bodies.push_back(d.body);
        dates.push_back(d.head.lastModified);
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{"version one", "version two"}));
    EXPECT_NE(dates[0], dates[1]) << "a newer file time";
    EXPECT_EQ(server.requests("/v.txt"), 2);
}

// The answer timeout covers the wait for the head and the stall timeout covers gaps in the body.
// The late answer takes 3 seconds under a stall limit of 0.3 and still succeeds, so the stall
// clock must not run before the head. A pause of 0.4 seconds passes a limit of 3 and fails one of
// 0.1.
TEST_F(HttpClients, AnswerAndStallTimeoutsAreSeparate) {
    server.WriteFile("late.bin", Bytes(1000));
    server.WriteFile("stall.bin", Bytes(100000));
    server.SetFault("/late.bin", {.delayHeadersMs = 3000});
    server.WriteFile("pause.bin", Bytes(100000));
    server.SetFault("/stall.bin", {.stallAfterBytes = 2000});
    server.SetFault("/pause.bin", {.stallAfterBytes = 2000, .stallMs = 400});  // resumes by itself
    const struct {
        const char* what;
        std::string path;
        double answer, stall;
        const char* error;
        bool head;
    } cases[] = {
        {"no answer in time", "/late.bin", 0.3, 0, "timed out waiting for the answer", false},
        {"late answer, patient stall", "/late.bin", 0, 0.3, "", true},
        {"stalled body", "/stall.bin", 5, 0.3, "the body stalled", true},
        {"short pause, patient", "/pause.bin", 0, 3, "", true},
        {"short pause, impatient", "/pause.bin", 0, 0.1, "the body stalled", true},
    };
    for (const auto& c : cases) {
        HttpRequestOptions o;
        o.url = server.Url(c.path);
        o.answerTimeout = c.answer;
        o.stallTimeout = c.stall;
        Download d(o);
        ASSERT_TRUE(d.WaitDone()) << c.what;
        EXPECT_EQ(d.error, c.error) << c.what;
        EXPECT_EQ(d.headSeen, c.head) << c.what;
    }
    // The endless stall still holds the server's side of a request whose client has already given
    // up; this lets it go.
    server.ReleaseStalls();
}

TEST_F(HttpClients, AbortDuringAStalledBodyAnswersTheWaitingRead) {
    server.WriteFile("stall.bin", Bytes(100000));
    server.SetFault("/stall.bin", {.stallAfterBytes = 3000});
    HttpRequestOptions o;
    o.url = server.Url("/stall.bin");
    Download d(o);
    // Waiting for exactly the 3000 bytes sent before the stall puts the abort in the middle of the
    // body, with nothing more on its way.
    ASSERT_TRUE(d.WaitFor([&] { return d.body.size() == 3000; }));
    EXPECT_TRUE(d.client.isRunning());
    d.client.Abort();  // the stall is endless: only the abort can end it
    // The read the last chunk's callback asks for may come just after the abort.
    ASSERT_TRUE(d.WaitFor([&] { return d.done && !d.endError.empty(); }));
    EXPECT_EQ(d.endError, "aborted");
    EXPECT_EQ(d.error, "aborted");
    EXPECT_FALSE(d.client.isRunning());
    // An aborted client cannot be used again: Start throws before its null callbacks could matter.
    EXPECT_THROW(d.client.Start(o, nullptr, nullptr), std::logic_error);
    server.ReleaseStalls();
}

TEST_F(HttpClients, AnUnreadBodyHoldsTheServerBack) {
    const std::size_t size = 32u << 20;
    server.WriteFile("big.bin", Bytes(size));
    HttpRequestOptions o;
    o.url = server.Url("/big.bin");
    Download d(o);
    d.readBody = false;  // nobody reads yet
    ASSERT_TRUE(d.WaitFor([&] { return d.headSeen; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The bound is generous because socket buffers and the client's own gathering take in some
    // data before the server is held up. Without any holding back, far more of the 32 MiB could
    // have gone out during the pause.
    EXPECT_LT(server.bytesSent("/big.bin"), static_cast<std::int64_t>(size / 2))
        << "the transfer waits for the reader";
    // The flag must be on before Read, because the chunk callback checks it before asking for
    // more; otherwise the chain would end after one chunk.
    d.readBody = true;
    d.Read();
    ASSERT_TRUE(d.WaitDone());
    EXPECT_EQ(d.body.size(), size);
    EXPECT_GT(d.chunks, 1);
}

TEST_F(HttpClients, ASlowReaderGetsBoundedChunksAndTheWholeBody) {
    // The client gathers while the reader is busy, but never more than its
    // cap: a slow writer must not pull the whole file into memory.
    const std::size_t size = 24u << 20;
    const std::string file = Bytes(size);
    server.WriteFile("slow.bin", file);
    HttpRequestOptions o;
    o.url = server.Url("/slow.bin");
    Download d(o);
    d.readDelayMs = 5;
    // The reader pauses 5 ms after each chunk, so the total time grows with the number of chunks
    // and needs more than the usual 10 seconds of patience.
    ASSERT_TRUE(d.WaitFor([&] { return d.done; }, 60));
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(d.endError, "");
    EXPECT_EQ(d.order, "head;end;done;");
    // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of 24 MiB.
    EXPECT_TRUE(d.body == file) << "the body arrived whole and in order";
    EXPECT_GT(d.chunks, 1);
    EXPECT_LE(d.maxChunk, HttpClient::kMaxChunkBytes);
}

TEST_F(HttpClients, ConnectionsPerHostAreLimitedAndTheRestQueue) {
    HttpClient::SetMaxConnectionsPerHost(2);
    EXPECT_EQ(HttpClient::maxConnectionsPerHost(), 2);
    server.WriteFile("s.bin", Bytes(10000));
    // The stall applies to every request, so each connection stays occupied until the test
    // releases it and the queue behind it can be observed.
    server.SetGlobalFault({.stallAfterBytes = 100});
    std::vector<std::unique_ptr<Download>> all;
    for (int i = 0; i < 5; ++i) {
        HttpRequestOptions o;
        o.url = server.Url("/s.bin");
        all.push_back(std::make_unique<Download>(o));
    }
    // Waves of two: each stalls until released.
    const int waves[] = {2, 4, 5};
    // The numbers are running totals of requests that reached the server: two, two more, then the
    // last one. Releasing the stalls lets the current pair finish and hands their places to queued
    // requests, which stall in their turn.
    for (int seen : waves) {
        ASSERT_TRUE(server.requests("/s.bin") <= seen);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (server.requests("/s.bin") < seen && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Reaching the expected count is not enough; the extra wait gives a request beyond the
        // limit time to show up.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(server.requests("/s.bin"), seen) << "no more than the limit at once";
        EXPECT_LE(server.currentConnections(), 2);
        if (seen == 2) {
            EXPECT_EQ(server.peakConnections(), 2);
        }
        server.ReleaseStalls();
    }
    for (auto& d : all) {
        ASSERT_TRUE(d->WaitDone());
        EXPECT_EQ(d->body.size(), 10000u);
    }
}

TEST_F(HttpClients, DestroyingTheClientMidRequestStopsItsCallbacks) {
    server.WriteFile("s.bin", Bytes(100000));
    server.SetFault("/s.bin", {.stallAfterBytes = 1000});
    // The counters are shared and captured by value, so a callback that came too late would still
    // find them alive and be counted.
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto gone = std::make_shared<std::atomic<bool>>(false);
    auto late = std::make_shared<std::atomic<int>>(0);
    auto client = std::make_unique<HttpClient>();
    HttpClient* raw = client.get();
    HttpRequestOptions o;
    o.url = server.Url("/s.bin");
    client->Start(
        o, [=](const HttpResponseHead&) {
            ++*calls;
            // Only one read is ever asked for, so two calls, one for the head and one for the
            // first chunk, mean that the transfer is parked in mid-body.
            raw->ReadNext([=](HttpChunk) {
                ++*calls;
                if (gone->load()) ++*late;
            });
        },
        [=](const std::string&) {
            if (gone->load()) ++*late;
        });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (calls->load() < 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(calls->load(), 2);
    // Set before the client is destroyed, so that a callback made during the destruction itself
    // also counts as late.
    gone->store(true);
    client.reset();  // while the body stalls
    server.ReleaseStalls();
    // The deadline is the one set before the first wait, so both waits share the same 10 seconds.
    while (server.currentConnections() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(server.currentConnections(), 0) << "the transfer ended with its owner";
    EXPECT_EQ(late->load(), 0);
}

TEST_F(HttpClients, CertificatesFollowTheWebRequestRules) {
    loopback::LoopbackServer secure({.scheme = loopback::LoopbackServer::Scheme::Https});
    secure.WriteFile("s.txt", "secret");
    const struct {
        const char* what;
        std::string trust;
        std::string body;
    } cases[] = {{"refused", "", ""}, {"trusted", secure.certificateFile().string(), "secret"}};
    for (const auto& c : cases) {
        HttpRequestOptions o;
        o.url = secure.Url("/s.txt");
        o.trustedCertificates = c.trust;
        Download d(o);
        ASSERT_TRUE(d.WaitDone());
        EXPECT_EQ(d.body, c.body) << c.what;
        EXPECT_EQ(d.error.empty(), !c.body.empty()) << c.what << ": " << d.error;
        EXPECT_EQ(d.headSeen, !c.body.empty()) << c.what;
    }
}

}  // namespace
