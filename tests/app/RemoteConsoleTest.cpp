#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>

#include "app/BootTestSupport.h"
#include "app/GameLaunch.h"
#include "app/LuaManager.h"
#include "app/LuaManagerMain.h"
#include "app/RemoteConsole.h"
#include "engine/lua/LuaState.h"
#include "engine/net/NetworkInterfaces.h"
#include "engine/threads/MainThreadQueue.h"
#include "support/LoopbackServer.h"
#include "support/RuntimeTest.h"

using namespace engine;

namespace {

// connected stays false and status 0 when no reply came at all, so a refused connection can be
// told from an HTTP error such as 404.
struct Answer {
    bool connected = false;
    int status = 0;
    std::string body;
};

// Sends from another thread while the main thread keeps stepping frames,
// as a developer's tool would while the game runs.
template <typename Stepper>
Answer Send(int port, const std::string& method, const std::string& path, const std::string& body, Stepper step) {
    auto result = std::async(std::launch::async, [=] {
        httplib::Client client("127.0.0.1", port);
        client.set_keep_alive(false);
        auto res = method == "POST" ? client.Post(path.c_str(), body, "text/plain") : client.Get(path.c_str());
        Answer a;
        if (res) {
            a.connected = true;
            a.status = res->status;
            a.body = res->body;
        }
        return a;
    });
    // A zero wait polls without blocking, so frames go on until the reply is in. The cap ends the
    // loop after 100000 frames; get() below then blocks until the client gives up by itself.
    for (int frame = 0; frame < 100000; ++frame) {
        if (result.wait_for(std::chrono::seconds(0)) == std::future_status::ready) break;
        step();
    }
    return result.get();
}

// Whether the port is listened on, and on which IPv4 addresses, from the
// kernel's own table.
std::vector<std::string> ListeningAddresses(int port) {
    std::vector<std::string> found;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // header
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            const auto colon = local.rfind(':');
            // 0A is the kernel's code for a listening socket; connections in other states on the
            // same port are skipped.
            if (state != "0A" || colon == std::string::npos) continue;
            // Both halves are hexadecimal: "0100007F:1F90" has port 0x1F90 = 8080 and yields
            // "0100007F". The address is kept as the kernel prints it.
            if (std::stoi(local.substr(colon + 1), nullptr, 16) == port) found.push_back(local.substr(0, colon));
        }
    }
    return found;
}

// ---- through the boot's hidden switch ----------------------------------------

class RemoteConsoleSwitchTest : public BootTest {};

TEST_F(RemoteConsoleSwitchTest, AnswersLuaCommandsOnlyWhileSwitchedOn) {
    const int port = loopback::FreePort();
    Start({{"RemoteConsolePort", port}});
    ASSERT_TRUE(StepBoot());
    auto step = [this] { Step(); };

    // Before the switch: nothing listens.
    EXPECT_FALSE(Send(port, "POST", "/command", "LUA:before = 1", step).connected);

    TapSequence(GameLaunch::ConsoleSwitchSequence());
    ASSERT_TRUE(RemoteConsole::Instance().isRunning()) << log().Dump();
    EXPECT_EQ(RemoteConsole::Instance().port(), port);
    EXPECT_TRUE(Debug::logEnabled());

    const Answer a = Send(port, "POST", "/command", "LUA:answer = 40 + 2", step);
    ASSERT_TRUE(a.connected);
    EXPECT_EQ(a.status, 200);
    // Two runners share the key "LUA:", and the body joins their results with a newline after
    // each.
    EXPECT_EQ(a.body, "DONE\nDONE\n") << "one answer per environment";
    EXPECT_EQ(LuaManagerMain::Instance()->GetLuaEnv()->GetGlobal("answer").AsInteger(), 42);
    EXPECT_EQ(LuaManager::Instance()->GetLuaEnv()->GetGlobal("answer").AsInteger(), 42);

    // Off: stopped and refused again; on once more: each command still runs
    // once per environment.
    TapSequence(GameLaunch::ConsoleSwitchSequence());
    EXPECT_FALSE(RemoteConsole::Instance().isRunning());
    EXPECT_FALSE(Send(port, "POST", "/command", "LUA:after = 1", step).connected);
    TapSequence(GameLaunch::ConsoleSwitchSequence());
    ASSERT_TRUE(RemoteConsole::Instance().isRunning());
    // Switching on again must not add a second pair of runners, or this would be 4.
    EXPECT_EQ(RemoteConsole::Instance().runnerCount("LUA:"), 2u);
    // count starts as nil, so one run gives 1; a runner registered twice would leave 2.
    const Answer again = Send(port, "POST", "/command", "LUA:count = (count or 0) + 1", step);
    EXPECT_EQ(again.body, "DONE\nDONE\n");
    EXPECT_EQ(LuaManagerMain::Instance()->GetLuaEnv()->GetGlobal("count").AsInteger(), 1);
}

TEST_F(RemoteConsoleSwitchTest, ListensOnLoopbackOnly) {
    const int port = loopback::FreePort();
    Start({{"RemoteConsolePort", port}});
    ASSERT_TRUE(StepBoot());
    TapSequence(GameLaunch::ConsoleSwitchSequence());
    ASSERT_TRUE(RemoteConsole::Instance().isRunning());

    EXPECT_EQ(ListeningAddresses(port), std::vector<std::string>{"0100007F"}) << "127.0.0.1 and nothing else";

    std::string other;
    for (const auto& a : NetworkInterfaces::GetAll())
        if (a.family == AddressFamily::InterNetwork && !a.isLoopback && a.isUp) {
            other = a.address;
            break;
        }
    if (other.empty()) {
        std::printf("no non-loopback IPv4 address on this machine: the connection through one is not tried\n");
        return;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    ASSERT_EQ(::inet_pton(AF_INET, other.c_str(), &addr.sin_addr), 1);
    const int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::close(fd);
    EXPECT_NE(rc, 0) << "the console answered on " << other;
}

// ---- the console itself ------------------------------------------------------

class RemoteConsoleTest : public RuntimeTest {
protected:
    // The console does not belong to the fixture, so it is stopped before the runtime whose
    // main-thread queue it uses is torn down.
    void TearDown() override {
        RemoteConsole::Instance().Stop();
        RuntimeTest::TearDown();
    }
    RemoteConsole& Console() { return RemoteConsole::Instance(); }
};

TEST_F(RemoteConsoleTest, RoutesByFilterKeyOnTheMainThread) {
    RemoteConsole& console = Console();
    const std::thread::id mainThread = std::this_thread::get_id();
    bool onMain = false;
    // The runner gets the text without its key: "LUA:x=1" arrives as "x=1", and the reply is "ran
    // x=1" plus a newline. It writes onMain by reference, which is read after Send has returned.
    console.AddTextRunner("LUA:", [&](const std::string& text) {
        onMain = std::this_thread::get_id() == mainThread;
        return "ran " + text;
    });
    console.AddTextRunner("ECHO:", [](const std::string& text) { return text; });
    // Port 0 lets the system choose a free port, so port() has to be asked for the real one after
    // Start.
    ASSERT_TRUE(console.Start(0, false));
    auto step = [this] { Step(); };

    const Answer lua = Send(console.port(), "POST", "/command", "LUA:x=1", step);
    EXPECT_EQ(lua.status, 200);
    EXPECT_EQ(lua.body, "ran x=1\n");
    EXPECT_TRUE(onMain);
    EXPECT_EQ(Send(console.port(), "POST", "/command", "ECHO:hi", step).body, "hi\n");

    const Answer unknown = Send(console.port(), "POST", "/command", "SHELL:rm -rf /", step);
    EXPECT_EQ(unknown.status, 404);
    // Without forwarding there is no log to read.
    EXPECT_EQ(Send(console.port(), "GET", "/log", "", step).status, 404);
}

TEST_F(RemoteConsoleTest, ARunnerThatThrowsIsLoggedAndTheConsoleGoesOn) {
    RemoteConsole& console = Console();
    console.AddTextRunner("BAD:", [](const std::string&) -> std::string { throw std::runtime_error("runner broke"); });
    console.AddTextRunner("OK:", [](const std::string&) { return std::string("fine"); });
    ASSERT_TRUE(console.Start(0, false));
    auto step = [this] { Step(); };
    // The client still gets 200 when the runner throws; the failure shows in the log. The text
    // after the key is empty here, and the runner is called all the same.
    EXPECT_EQ(Send(console.port(), "POST", "/command", "BAD:", step).status, 200);
    EXPECT_TRUE(log().Contains("runner broke"));
    EXPECT_EQ(Send(console.port(), "POST", "/command", "OK:", step).body, "fine\n");
}

TEST_F(RemoteConsoleTest, ForwardsTheLogWhenAsked) {
    RemoteConsole& console = Console();
    ASSERT_TRUE(console.Start(0, true));
    Debug::LogWarning("first line");
    Debug::Log("second line");
    auto step = [this] { Step(); };
    const Answer all = Send(console.port(), "GET", "/log", "", step);
    EXPECT_EQ(all.status, 200);
    EXPECT_NE(all.body.find("[Warning] first line"), std::string::npos) << all.body;
    EXPECT_NE(all.body.find("[Log] second line"), std::string::npos) << all.body;
    // Numbered, so a tool asks for what it has not seen yet.
    const std::size_t secondAt = all.body.rfind('\n', all.body.find("second line")) + 1;
    // The number runs from the start of the line to its first tab. Were the line the first in the
    // body, rfind would give npos, and npos + 1 wraps to 0, the right start.
    const std::string secondNumber = all.body.substr(secondAt, all.body.find('\t', secondAt) - secondAt);
    // from is inclusive: asking with the second line's own number returns that line again and
    // leaves out the first.
    const Answer rest = Send(console.port(), "GET", "/log?from=" + secondNumber, "", step);
    EXPECT_EQ(rest.body.find("first line"), std::string::npos) << rest.body;
    EXPECT_NE(rest.body.find("second line"), std::string::npos) << rest.body;
    EXPECT_EQ(Send(console.port(), "GET", "/log?from=x", "", step).status, 400);
}

TEST_F(RemoteConsoleTest, StoppingAnswersACommandStillWaiting) {
    RemoteConsole& console = Console();
    int runs = 0;
    console.AddTextRunner("LUA:", [&](const std::string&) {
        ++runs;
        return std::string("DONE");
    });
    ASSERT_TRUE(console.Start(0, false));
    const int port = console.port();
    MainThreadQueue& queue = rt().runtime().mainThread();
    // The main thread does not step: the command waits in its queue until
    // the console stops.
    auto result = std::async(std::launch::async, [port] {
        httplib::Client client("127.0.0.1", port);
        auto res = client.Post("/command", "LUA:x=1", "text/plain");
        return res ? res->status : -1;
    });
    while (queue.pendingCount() == 0) std::this_thread::yield();
    // pendingCount has shown that the command is queued, so Stop meets a client that is still
    // waiting and has to answer it.
    console.Stop();
    EXPECT_EQ(result.get(), 503);
    // This frame gives a command left in the queue its chance to run; runs stays 0 if it was
    // dropped.
    Step();
    EXPECT_EQ(runs, 0) << "a command nobody waits for any more is dropped";
}

TEST_F(RemoteConsoleTest, TimesOutWhenTheMainThreadDoesNotTakeTheCommand) {
    RemoteConsole& console = Console();
    console.AddTextRunner("LUA:", [](const std::string&) { return std::string("DONE"); });
    console.set_requestTimeout(std::chrono::milliseconds(20));
    ASSERT_TRUE(console.Start(0, false));
    // The client blocks the main thread itself, so no frame can take the command and the 20 ms
    // limit runs out.
    httplib::Client client("127.0.0.1", console.port());
    auto res = client.Post("/command", "LUA:x=1", "text/plain");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503);
}

TEST_F(RemoteConsoleTest, APortInUseIsAnErrorNotACrash) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    // The socket was bound to port 0, so the port the kernel gave it has to be read back before
    // Start is tried on it.
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    EXPECT_FALSE(Console().Start(ntohs(addr.sin_port), false));
    EXPECT_FALSE(Console().isRunning());
    EXPECT_TRUE(log().Contains(LogType::Error, "RemoteConsole: cannot listen on 127.0.0.1"));
    ::close(fd);
}

}  // namespace
