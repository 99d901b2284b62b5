#pragma once
// In-process servers on 127.0.0.1 for tests and benchmarks.
//
// LoopbackServer: HTTP or HTTPS (cpp-httplib) on an ephemeral port. It
// serves a folder (its own temporary one unless told otherwise) with Range,
// If-Modified-Since and Last-Modified from the file time, and scripted
// handlers by method and exact path. Faults can be set per path or for
// every path; counters tell what the clients did. HTTPS uses a self-signed
// certificate made at start into the server's temporary folder: a client
// trusts it only by being given certificateFile().
//
//   LoopbackServer server;                        // or LoopbackServer({.scheme = Https})
//   server.WriteFile("a.bin", bytes);
//   server.SetFault("/a.bin", {.stallAfterBytes = 1000});
//   ... WebRequest::Get(server.Url("/a.bin")) ...
//   server.ReleaseStalls();
//   EXPECT_EQ(server.requests("/a.bin"), 1);
//
// TcpEchoServer: a plain TCP server that sends back what it receives.
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/net/HttpDates.h"

namespace loopback {

// What a path (or every path) does wrong. Body faults apply to files of the
// folder and to the bodies scripted handlers set.
struct Fault {
    int delayHeadersMs = 0;             // wait this long before answering
    std::int64_t dropAfterBytes = -1;   // close the connection after this many body bytes
    std::int64_t stallAfterBytes = -1;  // stop sending after this many body bytes ...
    int stallMs = -1;                   // ... for this long; -1: until ReleaseStalls
    int status = 0;                     // answer this status instead (304 without a body)
    bool chunked = false;               // no Content-Length: a chunked body
    bool omitLastModified = false;
    bool ignoreRange = false;            // answer 200 with the whole file
    bool ignoreIfModifiedSince = false;  // never 304
    // Answer a range starting this many bytes after the one asked for (the
    // Content-Range tells the bytes actually sent).
    std::int64_t misplaceRangeBy = 0;
    std::int64_t bytesPerSecond = 0;     // 0: no limit
    // Once a request of the path was answered, the file holds this instead
    // (with a file time one minute later).
    std::optional<std::string> replaceAfterServe{};
};

using engine::net::HttpDate;
using engine::net::ParseHttpDate;

// A 127.0.0.1 port nothing listens on now (the system's next free one):
// for servers a test starts itself, and for connections that must be refused.
int FreePort();

class LoopbackServer {
public:
    enum class Scheme { Http, Https };
    struct Options {
        Scheme scheme = Scheme::Http;
        // The certificate's subjectAltName entries.
        std::vector<std::string> certificateNames = {"IP:127.0.0.1"};
    };
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    LoopbackServer() : LoopbackServer(Options{}) {}
    explicit LoopbackServer(Options options);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    std::string origin() const;                  // "http://127.0.0.1:<port>"
    std::string Url(std::string_view path) const;  // origin() + path ("/a.bin")
    const std::filesystem::path& certificateFile() const { return certificate_; }

    const std::filesystem::path& folder() const { return folder_; }
    void ServeFolder(std::filesystem::path root);
    // Writes a file of the served folder (made with its parent folders),
    // with a file time when given.
    void WriteFile(const std::string& relative, std::string_view bytes, std::optional<std::time_t> mtime = {});

    // A scripted answer for one method and exact path ("GET" also answers HEAD).
    void Handle(const std::string& method, const std::string& path, Handler handler);

    void SetFault(const std::string& path, Fault fault);
    void SetGlobalFault(Fault fault);
    void ClearFaults();
    // Lets every body stalled now go on; a stall that starts later waits
    // for the next release (or its stallMs).
    void ReleaseStalls();
    // Bodies waiting in a stall now: a test that releases them waits for
    // its stalls to have begun.
    int stalledBodies() const;

    std::int64_t requests(const std::string& path) const;
    std::int64_t bytesSent(const std::string& path) const;
    // The headers of the last request of a path.
    httplib::Headers lastHeaders(const std::string& path) const;
    // The headers of every request of a path, oldest first.
    std::vector<httplib::Headers> headersLog(const std::string& path) const;
    int currentConnections() const { return connections_->current.load(); }
    int peakConnections() const { return connections_->peak.load(); }
    void ResetCounters();

    struct Connections {
        std::atomic<int> current{0};
        std::atomic<int> peak{0};
    };

private:
    struct Body;
    void Route(const httplib::Request& req, httplib::Response& res);
    void ServeFile(const httplib::Request& req, httplib::Response& res, const Fault& fault);
    void SendBody(const httplib::Request& req, httplib::Response& res, std::shared_ptr<Body> body, const Fault& fault);
    Fault FaultFor(const std::string& path) const;
    void AfterServe(const std::string& path, const Fault& fault);
    // Sleeps up to ms; false once the server stops.
    bool Sleep(int ms);

    Options options_;
    std::filesystem::path root_;  // temporary: the certificate and the default folder
    std::filesystem::path folder_;
    std::filesystem::path certificate_;
    std::unique_ptr<httplib::Server> server_;
    std::thread listener_;
    int port_ = 0;
    std::shared_ptr<Connections> connections_ = std::make_shared<Connections>();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::uint64_t releases_ = 0;
    int stalledNow_ = 0;
    std::map<std::string, Fault> faults_;
    std::optional<Fault> globalFault_;
    std::map<std::pair<std::string, std::string>, Handler> handlers_;
    std::map<std::string, std::int64_t> requests_;
    std::map<std::string, std::shared_ptr<std::atomic<std::int64_t>>> bytes_;
    std::map<std::string, httplib::Headers> lastHeaders_;
    std::map<std::string, std::vector<httplib::Headers>> headersLog_;
};

class TcpEchoServer {
public:
    TcpEchoServer();
    ~TcpEchoServer();
    TcpEchoServer(const TcpEchoServer&) = delete;
    TcpEchoServer& operator=(const TcpEchoServer&) = delete;

    int port() const { return port_; }
    int connectionsAccepted() const { return accepted_.load(); }
    std::int64_t bytesEchoed() const { return echoed_.load(); }
    // Ends every open connection from the server's side (the clients read
    // the end of the stream).
    void CloseClients();

private:
    void Accept();
    void Serve(int fd);

    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> accepted_{0};
    std::atomic<std::int64_t> echoed_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<int> clients_;
    std::vector<std::thread> workers_;
};

}  // namespace loopback
