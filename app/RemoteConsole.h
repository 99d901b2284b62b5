#pragma once
// The developer remote console: a small HTTP service on 127.0.0.1 through
// which a developer's machine (over a forwarded port) sends commands to the
// running program and reads its log. It is off until switched on (the
// hidden console switch starts it) and never listens on another interface.
//
//   POST /command   body "LUA:print(1)": the text after the filter key goes
//                   to every runner registered under that key, on the main
//                   thread; the answer is their answers, one per line
//                   ("DONE\nDONE"). 404 when no key matches; 503 when the
//                   main thread did not take the command within the
//                   request timeout, or the console stopped meanwhile.
//   GET /log?from=N forwarded log lines from number N on (when forwarding is
//                   on), one "<N>\t[Type] message" line each; 404 when off.
//
// Requests arrive on the server's threads; they are handed to the runtime's
// main-thread queue (Lua is single-threaded) and the HTTP answer waits for
// the result. Runners and the forwarded log are touched on the main thread
// only; the handoff between the threads goes through Pending (its lock).
//
// One console per runtime (Instance), stopped when the runtime ends.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/Event.h"

namespace engine {
class MainThreadQueue;
}
namespace httplib {
class Server;
}

class RemoteConsole {
public:
    // Runs the text that followed the filter key; answers what the console
    // sends back for it.
    using TextRunner = std::function<std::string(const std::string& text)>;

    static constexpr int kDefaultPort = 55055;
    static constexpr const char* kListenAddress = "127.0.0.1";

    // This runtime's console (made on first use, on the main thread).
    static RemoteConsole& Instance();

    RemoteConsole();
    ~RemoteConsole();
    RemoteConsole(const RemoteConsole&) = delete;
    RemoteConsole& operator=(const RemoteConsole&) = delete;

    // Starts listening on 127.0.0.1:port (0: any free port, for tests) and,
    // with forwardLogs, keeps the log for GET /log. A running console is
    // stopped first. False, with an error logged, when the port cannot be
    // bound. Main thread.
    bool Start(int port, bool forwardLogs);
    // Stops listening; commands still waiting are answered 503. Main thread.
    void Stop();
    bool isRunning() const { return server_ != nullptr; }
    // The bound port while running, else 0.
    int port() const { return port_; }
    bool forwardLogs() const { return forwardLogs_; }

    // Adds a runner under a filter key ("LUA:"); several may share a key and
    // run in the order added. Main thread.
    void AddTextRunner(const std::string& filterKey, TextRunner runner);
    void ClearTextRunners();
    std::size_t runnerCount(const std::string& filterKey) const;

    // Runs a command as a request would (main thread): `answer` gets the
    // answers of the runners of the first key the text starts with, one per
    // line; false when no key matches.
    bool Execute(const std::string& command, std::string& answer);

    // How long a request waits for the main thread.
    std::chrono::milliseconds requestTimeout() const { return requestTimeout_; }
    void set_requestTimeout(std::chrono::milliseconds timeout) { requestTimeout_ = timeout; }

    // Forwarded log lines kept at most (the oldest go first).
    static constexpr std::size_t kMaxLogLines = 2000;

private:
    struct Shared;   // what a queued command reaches on the main thread
    struct Pending;  // one request waiting for its answer
    static bool RunCommand(const std::vector<std::pair<std::string, TextRunner>>& runners,
                           const std::string& command, std::string& answer);

    std::shared_ptr<Shared> shared_;
    std::unique_ptr<httplib::Server> server_;
    std::thread listener_;
    engine::MainThreadQueue* queue_ = nullptr;
    engine::EventToken logToken_ = 0;
    int port_ = 0;
    bool forwardLogs_ = false;
    std::chrono::milliseconds requestTimeout_{10000};
};
