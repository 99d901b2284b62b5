#pragma once
// A streaming HTTP client for resumable downloads: one request per client,
// the caller's headers sent as given (Range, If-Modified-Since with any date
// text, Accept-Encoding, Connection...), the response head reported when it
// arrives, and the body pulled chunk by chunk.
//
// Pulling: the caller asks for the next chunk with ReadNext(callback). Each
// ReadNext answers once: a chunk of bytes, or the end (`end` set; `error`
// set when the body did not arrive whole, bytes that arrived before a
// failure come first). One read at a time. A read takes everything
// gathered so far; the client gathers at most kMaxChunkBytes per request
// and then pauses the transfer, so no chunk is larger and a slow writer
// holds the server back instead of filling memory.
//
//   client.Start(options, onHead, onDone);
//   onHead: [&](const HttpResponseHead& head) { ...; client.ReadNext(onChunk); }
//   onChunk: [&](HttpChunk c) { if (!c.end) { Write(c.bytes); client.ReadNext(onChunk); } }
//
// Threads: callbacks run on the client's pool threads, one at a time per
// client and in order (head, chunks, done), never with a client lock held,
// so a callback may call ReadNext or Abort. Start, ReadNext and Abort may be
// called from any thread. Abort never waits for a chunk: it returns at once;
// an outstanding read answers the end with error "aborted", then onDone
// runs (a read asked for after that answers the end at once). Destroying the client cancels: no callback starts afterwards (one
// already running finishes on its own, so a callback keeps what it uses
// alive itself).
//
// Timeouts (real time, 0: none): answerTimeout until the response head,
// stallTimeout for a body that sends nothing while a read waits for it.
// Certificates follow the web request rules (WebRequest.h): always
// verified, extra trust from a PEM file.
//
// Connections per host (scheme, host and port) are limited process-wide
// (SetMaxConnectionsPerHost); requests beyond the limit queue in start order.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

struct HttpResponseHead {
    long status = 0;
    std::string reason;
    std::int64_t contentLength = -1;  // -1: not given (chunked, or until close)
    std::string lastModified;         // "" when absent
    std::string contentRange;         // "" when absent
    std::vector<std::pair<std::string, std::string>> headers;
    // Case-insensitive; nullopt when absent.
    std::optional<std::string> Header(std::string_view name) const;
};

struct HttpChunk {
    std::vector<std::uint8_t> bytes;
    bool end = false;
    std::string error;  // with end: why the body stopped ("" when whole)
};

struct HttpRequestOptions {
    std::string url;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    double answerTimeout = 0;
    double stallTimeout = 0;
    int redirectLimit = 0;            // redirects followed; 0: a 3xx is the answer
    std::string trustedCertificates;  // a PEM file; empty: the process-wide setting
};

class HttpClient {
public:
    using HeadCallback = std::function<void(const HttpResponseHead&)>;
    using ChunkCallback = std::function<void(HttpChunk)>;
    // "" when the body arrived whole; the failure otherwise ("aborted",
    // "timed out waiting for the answer", "the body stalled", curl's message).
    using DoneCallback = std::function<void(const std::string& error)>;

    static constexpr std::size_t kMaxChunkBytes = 1024 * 1024;

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Once per client (std::logic_error after).
    void Start(HttpRequestOptions options, HeadCallback onHead, DoneCallback onDone);
    // std::logic_error while another read is outstanding or before Start.
    void ReadNext(ChunkCallback onChunk);
    void Abort();
    // Started and not yet done.
    bool isRunning() const;

    // 0: no limit (the default is 4). Requests already running keep going.
    static void SetMaxConnectionsPerHost(int n);
    static int maxConnectionsPerHost();

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace engine
