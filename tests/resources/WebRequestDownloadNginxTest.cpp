// The resumable download against a real nginx on loopback: nginx's own
// answers to If-Modified-Since and Range, not our test server's.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/host/TestRuntime.h"
#include "resources/WebRequestDownload.h"
#include "support/LoopbackServer.h"
#include "support/RuntimeTest.h"
#include "support/Files.h"

// POSIX leaves it to the program to declare environ. It is handed to posix_spawn so that nginx
// inherits this process's environment.
extern char** environ;

using AssetBundleBrowser::WebRequestDownload;
using Code = WebRequestDownload::ErrorCodeEnum;
namespace fs = std::filesystem;

namespace {

// An absolute path, because posix_spawn does not search PATH. The same string is passed as
// argv[0].
constexpr const char* kNginx = "/usr/sbin/nginx";

using testfiles::ReadAll;

// Probes the port by connecting and closing again without sending a request. A refused connection
// is normal while nginx is starting. The probes must leave no line in the access log, which the
// test expects to hold exactly three.
bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// nginx in one process in the foreground, everything it writes in its
// own temporary prefix, listening on 127.0.0.1 only.
class Nginx {
public:
    // Tries up to five times to get a server that accepts connections. If posix_spawn fails it
    // gives up at once. On any failure pid_ stays 0 and nothing is thrown, so a caller has to
    // check running() before using the server.
    explicit Nginx(const std::string& limitRate) {
        prefix_ = engine::MakeTempFolder("velor-nginx");
        for (const char* d : {"logs", "www", "temp"}) fs::create_directories(prefix_ / d);
        for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
            // The port is written into the configuration, so a new attempt needs both a new port
            // and a new file. Another process can take the port between FreePort and nginx binding
            // it, which is why there is more than one attempt.
            port_ = loopback::FreePort();
            WriteConfig(limitRate);
            const std::string conf = (prefix_ / "nginx.conf").string();
            const std::string err = (prefix_ / "logs" / "error.log").string();
            const std::string p = prefix_.string() + "/";
            std::vector<std::string> args = {kNginx, "-p", p, "-c", conf, "-e", err};
            std::vector<char*> argv;
            // The pointers lead into the strings of args, so args must not change or go away
            // before the spawn. The list has to end with a null pointer.
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            pid_t pid = 0;
            if (::posix_spawn(&pid, kNginx, nullptr, nullptr, argv.data(), environ) != 0) return;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!Accepts(port_) && std::chrono::steady_clock::now() < end) {
                int status = 0;
                // With WNOHANG, waitpid returns 0 while the child lives and its pid once it has
                // exited. That call also reaps it, so pid is cleared: the number may be reused and
                // must not be signalled later.
                if (::waitpid(pid, &status, WNOHANG) == pid) {
                    pid = 0;  // it stopped (the port was taken meanwhile?)
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // The loop can also end by its ten-second limit, so the port is probed once more. A
            // child that lives but does not accept is stopped here, before the next attempt starts
            // another one.
            if (pid > 0 && Accepts(port_)) pid_ = pid;
            else if (pid > 0) Stop(pid);
        }
    }
    // Stop waits for the process to exit, so nginx no longer writes into the prefix when it is
    // removed. The error_code overload keeps a failed removal from throwing out of the destructor.
    ~Nginx() {
        if (pid_ > 0) Stop(pid_);
        std::error_code ec;
        fs::remove_all(prefix_, ec);
    }

    bool running() const { return pid_ > 0; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    fs::path www() const { return prefix_ / "www"; }
    std::string errorLog() const { return ReadAll(prefix_ / "logs" / "error.log"); }
    // "status bytes range" per request.
    std::vector<std::string> accessLog() const {
        // Reads the log afresh on each call, so the result holds the requests logged up to that
        // moment, oldest first.
        std::vector<std::string> lines;
        std::istringstream in(ReadAll(prefix_ / "logs" / "access.log"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

private:
    // With daemon and master_process off, the spawned pid is the server itself, so signalling and
    // reaping that one pid is enough. The stream closes when the method returns, which puts the
    // whole file on disk before nginx is started.
    void WriteConfig(const std::string& limitRate) {
        const std::string t = prefix_.string();
        std::ofstream c(prefix_ / "nginx.conf");
        c << "daemon off;\nmaster_process off;\nworker_processes 1;\n";
        // Run as root (CI), nginx would switch to an unprivileged user that
        // cannot read the temporary prefix; as anyone else it stays as it is.
        if (::geteuid() == 0) c << "user root;\n";
        // Logs, pid file and temporary folders are given as absolute paths below the prefix, so
        // nothing depends on nginx's built-in locations. An access line looks like 206 500
        // "bytes=1000-", and a request without a Range header shows "-" in the quotes.
        c << "pid " << t << "/nginx.pid;\nerror_log " << t << "/logs/error.log;\n"
          << "events { worker_connections 64; }\n"
          << "http {\n"
          << "  log_format dl '$status $body_bytes_sent \"$http_range\"';\n"
          << "  access_log " << t << "/logs/access.log dl;\n"
          << "  client_body_temp_path " << t << "/temp/body;\n"
          << "  proxy_temp_path " << t << "/temp/proxy;\n"
          << "  fastcgi_temp_path " << t << "/temp/fastcgi;\n"
          << "  uwsgi_temp_path " << t << "/temp/uwsgi;\n"
          << "  scgi_temp_path " << t << "/temp/scgi;\n"
          << "  default_type application/octet-stream;\n"
          << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << t << "/www;\n"
          << "    location / { limit_rate " << limitRate << "; }\n  }\n}\n";
    }
    // SIGTERM asks nginx for a fast shutdown, and the blocking waitpid then reaps it so that no
    // zombie is left. The pid is a parameter because the constructor also stops children that
    // never made it into pid_.
    static void Stop(pid_t pid) {
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }

    fs::path prefix_;
    int port_ = 0;
    // 0 means no server. It is set only after the port has accepted a connection.
    pid_t pid_ = 0;
};

// Repeatable pseudo-random bytes from a linear congruential generator; the unsigned arithmetic
// wraps by definition. The top byte of the state is taken because the low bits of such a generator
// repeat after a short period. Varied content matters: in a uniform body, a resume at the wrong
// offset would go unnoticed.
std::string Bytes(std::size_t n) {
    std::string s(n, '\0');
    std::uint32_t x = 99;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

// Polls in real time. The condition is tested before the deadline, so it is evaluated at least
// once, and the result is true as soon as it holds.
bool WaitFor(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

using WebRequestDownloadNginxTest = RuntimeTest;

// Cancels an 8388608-byte transfer at 4194304 bytes or a little later, then starts the same object
// again. The access log shows whether the second run asked just for the missing bytes.
TEST_F(WebRequestDownloadNginxTest, ADownloadCancelledHalfwayResumesWithTheRestOnly) {
    ASSERT_TRUE(fs::exists(kNginx)) << kNginx << " is missing: scripts/install-deps.sh installs nginx-light";
    Nginx nginx("4m");  // bytes per second per connection: the run takes about two seconds
    ASSERT_TRUE(nginx.running()) << "nginx did not start:\n" << nginx.errorLog();
    const std::string body = Bytes(8 << 20);
    {
        std::ofstream out(nginx.www() / "pack.bin", std::ios::binary);
        out << body;
    }
    const fs::path folder = rt().dataPath() / "packs";
    auto d = std::make_shared<WebRequestDownload>(nginx.Url("/"));

    // Cancelled from its own notify once half has arrived.
    std::atomic<bool> cancelled{false};
    // More notifies may arrive after the half is passed; the exchange makes sure that Cancel is
    // called once.
    d->Start(folder.string(), "pack.bin", 0, [&](WebRequestDownload& self, std::int64_t, float, float progress) {
        if (progress >= 0.5f && !cancelled.exchange(true)) self.Cancel();
    }, nullptr, 0);
    ASSERT_TRUE(WaitFor([&] { return d->isDone(); }, 60));
    ASSERT_EQ(AssetBundleBrowser::ErrorCodeName(d->errorCode()), "Cancel");
    // The partial file is the received bytes followed by a 32-digit trailer, so the trailer's
    // length comes off the file size.
    const std::int64_t kept = static_cast<std::int64_t>(fs::file_size(folder / "pack.bin.download")) - 32;
    ASSERT_GE(kept, static_cast<std::int64_t>(body.size() / 2));
    ASSERT_LT(kept, static_cast<std::int64_t>(body.size()));

    d->Start(folder.string(), "pack.bin", 0, nullptr, nullptr, 0);
    ASSERT_TRUE(WaitFor([&] { return d->isDone(); }, 60));
    EXPECT_EQ(AssetBundleBrowser::ErrorCodeName(d->errorCode()), "None");
    // completedSize counts the bytes of the current run, not those kept from the earlier one.
    EXPECT_EQ(d->completedSize(), static_cast<std::int64_t>(body.size()) - kept);
    // Compared inside EXPECT_TRUE so that a failure does not print two 8 MiB strings.
    EXPECT_TRUE(ReadAll(folder / "pack.bin") == body) << "the resumed file differs";
    EXPECT_FALSE(fs::exists(folder / "pack.bin.download"));

    // nginx saw: the first answer, a 304 to the trailer's date, then the rest.
    const auto log = nginx.accessLog();
    ASSERT_EQ(log.size(), 3u) << nginx.errorLog();
    // Only the status is checked here, as the number of bytes nginx had sent when the cancel came
    // varies from run to run. The other two lines are exact: with 4200000 bytes kept, the last one
    // would read 206 4188608 "bytes=4200000-".
    EXPECT_EQ(log[0].substr(0, 4), "200 ");
    EXPECT_EQ(log[1], "304 0 \"-\"");
    EXPECT_EQ(log[2], "206 " + std::to_string(body.size() - kept) + " \"bytes=" + std::to_string(kept) + "-\"");
}

}  // namespace
