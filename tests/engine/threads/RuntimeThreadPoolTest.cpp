/*
 * Checks that two threads asking a runtime for its thread pool at the same moment get one and the
 * same pool, as does a later caller.
 */
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "engine/host/TestRuntime.h"
#include "engine/threads/ThreadPool.h"

namespace engine {
namespace {

TEST(RuntimeThreadPool, ThreadsAskingFirstAtOnceGetTheSamePool) {
    TestRuntime rt;
    Runtime& runtime = rt.runtime();
    std::latch start(2);
    ThreadPool* seen[2] = {};
    auto ask = [&](int i) {
        // Neither thread goes on until both are here, so their first calls overlap closely.
        start.arrive_and_wait();
        seen[i] = &runtime.threadPool();
    };
    std::thread a(ask, 0);
    std::thread b(ask, 1);
    a.join();
    b.join();
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], &runtime.threadPool());
    EXPECT_GT(seen[0]->workerCount(), 0u);
}

}  // namespace
}  // namespace engine
