#pragma once
// Shared by the network tests: a runtime with a loopback server, and frame
// stepping until a request is done.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/net/WebRequest.h"
#include "support/LoopbackServer.h"
#include "support/RuntimeTest.h"

namespace nettest {

// Steps frames (a millisecond of real time apart, for the worker) until
// `done` holds; false after `seconds` of real time.
inline bool StepUntil(engine::TestRuntime& rt, const std::function<bool()>& done, double seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        rt.StepFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Sends the request and steps frames until it is done.
inline void Run(engine::TestRuntime& rt, const std::shared_ptr<engine::WebRequest>& request, double seconds = 10) {
    request->SendWebRequest();
    ASSERT_TRUE(StepUntil(rt, [&] { return request->isDone(); }, seconds)) << request->url() << " never finished";
}

inline std::string ResultName(engine::WebRequestResult r) {
    return std::string(engine::EnumNamesOf<engine::WebRequestResult>().NameOf(static_cast<std::int64_t>(r)));
}

}  // namespace nettest

class NetTest : public RuntimeTest {
protected:
    void Run(const std::shared_ptr<engine::WebRequest>& request, double seconds = 10) {
        nettest::Run(rt(), request, seconds);
    }
    bool StepUntil(const std::function<bool()>& done, double seconds = 10) {
        return nettest::StepUntil(rt(), done, seconds);
    }
    loopback::LoopbackServer server;
};
