/*
 * Lets HTTP handler threads run text commands on the main thread and read back a numbered log. A
 * command handler registers a Pending, posts a closure to the main-thread queue and sleeps on the
 * condition variable; the closure runs the matching runners, stores the answer and wakes it.
 * Handlers and closures hold Shared weakly, so a closure still queued after the console is gone
 * finds no runners. Stop cancels the waiting requests before it joins the server's threads, since
 * the main thread cannot serve the queue while joining.
 */
#include "app/RemoteConsole.h"

#include <httplib.h>

#include <condition_variable>
#include <map>
#include <mutex>

#include "engine/core/Runtime.h"
#include "engine/log/Debug.h"
#include "engine/threads/MainThreadQueue.h"

// Owned jointly by the handler and the queued closure, so either may finish first. Once both can
// see it, its fields are read and written under its mutex.
struct RemoteConsole::Pending {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;       // the main thread answered
    bool cancelled = false;  // the console stopped first
    // Meaningful only once done is set; it tells a 404 from an answer that happens to be empty.
    bool found = false;
    std::string answer;
};

struct RemoteConsole::Shared {
    // Main thread only.
    std::vector<std::pair<std::string, TextRunner>> runners;

    // Between the threads, under `mutex`.
    std::mutex mutex;
    // Set by Stop and cleared by Start; a request that sees it gets 503 and queues nothing.
    bool stopping = false;
    std::vector<std::weak_ptr<Pending>> pending;
    std::deque<std::pair<std::uint64_t, std::string>> log;
    // Keeps counting when old lines are dropped and across Stop and Start, so a client can ask for
    // the last number it saw plus one.
    std::uint64_t nextLine = 0;
};

namespace {

std::unique_ptr<RemoteConsole>& Current() {
    static std::unique_ptr<RemoteConsole> console;
    return console;
}

}  // namespace

// The first registered key that is a prefix wins, not the longest, and then the runners with
// exactly that key run.
bool RemoteConsole::RunCommand(const std::vector<std::pair<std::string, TextRunner>>& registered,
                               const std::string& command, std::string& answer) {
    answer.clear();
    // A copy: a runner may add or clear runners.
    const auto runners = registered;
    const std::string* key = nullptr;
    for (const auto& [k, r] : runners)
        if (command.compare(0, k.size(), k) == 0) {
            // Points into the local copy, so it stays valid even if a runner changes the
            // registered list.
            key = &k;
            break;
        }
    if (!key) return false;
    // With key "LUA:" (4 characters), "LUA:print(1)" leaves "print(1)".
    const std::string text = command.substr(key->size());
    bool first = true;
    for (const auto& [k, runner] : runners) {
        // An empty runner adds no line, but its key still counts as found.
        if (k != *key || !runner) continue;
        std::string one;
        engine::Runtime::Guard(nullptr, [&] { one = runner(text); });
        // A flag instead of a test for an empty answer, so empty answers keep their line: "" and
        // "DONE" give "\nDONE".
        if (!first) answer += "\n";
        answer += one;
        first = false;
    }
    return true;
}

RemoteConsole& RemoteConsole::Instance() {
    static bool resetRegistered = false;
    if (!resetRegistered) {
        // The flag outlives the console, so the reset hook is registered once; after a reset the
        // next call makes a fresh console.
        resetRegistered = true;
        engine::Runtime::RegisterStaticReset([] { Current().reset(); });
    }
    auto& console = Current();
    if (!console) console = std::make_unique<RemoteConsole>();
    return *console;
}

RemoteConsole::RemoteConsole() : shared_(std::make_shared<Shared>()) {}

// Destroying a thread that is still joinable terminates the program, so the listener has to be
// joined first.
RemoteConsole::~RemoteConsole() { Stop(); }

bool RemoteConsole::Start(int port, bool forwardLogs) {
    Stop();
    engine::Runtime* runtime = engine::Runtime::Current();
    if (!runtime) {
        engine::Debug::LogError("RemoteConsole: no runtime to run commands on");
        return false;
    }
    queue_ = &runtime->mainThread();
    {
        std::lock_guard lock(shared_->mutex);
        // Stop leaves this flag set; without clearing it, every command after a restart would be
        // answered 503.
        shared_->stopping = false;
    }

    auto server = std::make_unique<httplib::Server>();
    // Few developers at a time; one request per connection, so that stopping
    // never waits for an idle keep-alive connection.
    server->new_task_queue = [] { return new httplib::ThreadPool(2); };
    server->set_keep_alive_max_count(1);
    // A command is a line of Lua, not a file: larger bodies are refused (413).
    server->set_payload_max_length(1 << 20);

    std::weak_ptr<Shared> weak = shared_;
    engine::MainThreadQueue* queue = queue_;
    // Copied into the handler, so a new request timeout takes effect at the next Start.
    const auto timeout = requestTimeout_;

    server->Post("/command", [weak, queue, timeout](const httplib::Request& req, httplib::Response& res) {
        auto pending = std::make_shared<Pending>();
        bool registered = false;
        if (auto shared = weak.lock()) {
            std::lock_guard lock(shared->mutex);
            if (!shared->stopping) {
                // Finished requests leave expired entries behind; clearing them here keeps the
                // list from growing.
                std::erase_if(shared->pending, [](const std::weak_ptr<Pending>& p) { return p.expired(); });
                // The stopping test and this insertion share one lock, so Stop either finds the
                // request in the list or the request sees the flag.
                shared->pending.push_back(pending);
                registered = true;
            }
        }
        if (!registered) {
            res.status = 503;
            res.set_content("console stopped\n", "text/plain");
            return;
        }
        // The handler may time out and return before this runs, so the closure owns a copy of the
        // body and a share of pending.
        queue->Post([weak, pending, command = req.body] {
            std::string answer;
            bool found = false;
            {
                // The lock is released before the command runs, so a handler can time out during a
                // slow one and a runner may itself call Stop. A command already started runs to
                // its end even if its request is cancelled.
                std::lock_guard lock(pending->mutex);
                if (pending->cancelled) return;  // nobody waits for it any more
            }
            if (auto shared = weak.lock()) found = RunCommand(shared->runners, command, answer);
            std::lock_guard lock(pending->mutex);
            pending->found = found;
            pending->answer = std::move(answer);
            pending->done = true;
            pending->cv.notify_all();
        });
        std::unique_lock lock(pending->mutex);
        // The predicate covers spurious wake-ups and an answer that came before the wait began.
        pending->cv.wait_for(lock, timeout, [&] { return pending->done || pending->cancelled; });
        // Tests done, not the outcome of the wait, so an answer that arrives just at the timeout
        // is still sent.
        if (!pending->done) {
            // Timed out or stopped: the command is dropped if the main
            // thread has not taken it yet.
            pending->cancelled = true;
            res.status = 503;
            res.set_content("no answer from the main thread\n", "text/plain");
        } else if (!pending->found) {
            res.status = 404;
            res.set_content("no runner for this command\n", "text/plain");
        } else {
            res.set_content(pending->answer + "\n", "text/plain");
        }
    });

    if (forwardLogs) {
        server->Get("/log", [weak](const httplib::Request& req, httplib::Response& res) {
            std::uint64_t from = 0;
            if (req.has_param("from")) {
                try {
                    // Text with no leading number and a number out of range both throw, and both
                    // answer 400.
                    from = std::stoull(req.get_param_value("from"));
                } catch (const std::exception&) {
                    res.status = 400;
                    res.set_content("bad 'from'\n", "text/plain");
                    return;
                }
            }
            std::string body;
            if (auto s = weak.lock()) {
                std::lock_guard lock(s->mutex);
                for (const auto& [n, line] : s->log)
                    if (n >= from) body += std::to_string(n) + "\t" + line + "\n";
            }
            res.set_content(body, "text/plain");
        });
        std::weak_ptr<Shared> logTarget = shared_;
        logToken_ = engine::Debug::logger().logMessageReceived.Add(
            [logTarget](const std::string& condition, const std::string&, engine::LogType type) {
                auto s = logTarget.lock();
                if (!s) return;
                std::lock_guard lock(s->mutex);
                s->log.emplace_back(s->nextLine++, std::string("[") + engine::LogTypeName(type) + "] " + condition);
                while (s->log.size() > kMaxLogLines) s->log.pop_front();
            });
    }

    int bound = 0;
    if (port == 0) {
        bound = server->bind_to_any_port(kListenAddress);
    } else if (server->bind_to_port(kListenAddress, port)) {
        bound = port;
    }
    // A failed fixed port leaves 0 and a failed free-port bind gives a negative number, so one
    // test covers both.
    if (bound <= 0) {
        // The log handler was added before binding. It must go here, because server_ is still
        // empty and a later Stop would return at once.
        if (logToken_) engine::Debug::logger().logMessageReceived.Remove(logToken_);
        logToken_ = 0;
        engine::Debug::LogError("RemoteConsole: cannot listen on " + std::string(kListenAddress) + ":" +
                                std::to_string(port));
        return false;
    }
    port_ = bound;
    forwardLogs_ = forwardLogs;
    server_ = std::move(server);
    // The thread uses a raw pointer to the server, so Stop must join it before releasing server_.
    listener_ = std::thread([s = server_.get()] { s->listen_after_bind(); });
    engine::Debug::Log("RemoteConsole: listening on " + std::string(kListenAddress) + ":" + std::to_string(port_));
    return true;
}

void RemoteConsole::Stop() {
    if (!server_) return;
    {
        // Waiting requests are answered now: the handlers' threads are
        // joined below, and the main thread (this one) will not run their
        // commands while it waits here.
        std::lock_guard lock(shared_->mutex);
        // Set before the list is walked, so no request can join after it. This is the only place
        // that holds both locks, Shared's first and then a Pending's.
        shared_->stopping = true;
        for (auto& weak : shared_->pending) {
            if (auto p = weak.lock()) {
                std::lock_guard plock(p->mutex);
                p->cancelled = true;
                p->cv.notify_all();
            }
        }
        shared_->pending.clear();
    }
    // Stopping makes the listen call return, which lets the join finish; only then may the server
    // be destroyed.
    server_->stop();
    if (listener_.joinable()) listener_.join();
    server_.reset();
    if (logToken_) engine::Debug::logger().logMessageReceived.Remove(logToken_);
    logToken_ = 0;
    port_ = 0;
    forwardLogs_ = false;
}

void RemoteConsole::AddTextRunner(const std::string& filterKey, TextRunner runner) {
    shared_->runners.emplace_back(filterKey, std::move(runner));
}

// A command in progress still finishes its runners, as it works on a copy of the list.
void RemoteConsole::ClearTextRunners() { shared_->runners.clear(); }

std::size_t RemoteConsole::runnerCount(const std::string& filterKey) const {
    std::size_t n = 0;
    for (const auto& [key, runner] : shared_->runners)
        if (key == filterKey) ++n;
    return n;
}

// Runs the command directly, without the queue or a Pending, so the runners have finished when it
// returns.
bool RemoteConsole::Execute(const std::string& command, std::string& answer) {
    return RunCommand(shared_->runners, command, answer);
}
