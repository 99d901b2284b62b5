/*
 * Checks a queue that takes jobs from any thread and runs them on the thread that calls
 * RunPending. The tests cover the order kept for each poster, work posted during a run, jobs that
 * throw, and Clear. They read RunPending's result as the number of jobs it took, including those
 * that threw.
 */
#include "engine/threads/MainThreadQueue.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/log/LogCapture.h"
#include "support/InstalledLogger.h"

namespace engine {
namespace {

class MainThreadQueueTest : public ::testing::Test {
protected:
    // Stays first: logger binds to its member, and members are built top down and destroyed in
    // reverse, so the logger outlives the queue.
    InstalledLogger installed;
    Logger& logger = installed.logger;
    MainThreadQueue queue;
};

TEST_F(MainThreadQueueTest, RunsJobsFromManyThreadsOnTheCallingThreadInOrder) {
    constexpr int kThreads = 4, kPerThread = 100;
    // One vector per poster, because only the order within a thread is fixed, not how the threads
    // interleave. No lock is needed, as the jobs run in RunPending on this thread.
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) queue.Post([&, t, i] { seen[t].push_back(i); });
        });
    for (auto& p : posters) p.join();
    EXPECT_EQ(queue.pendingCount(), static_cast<std::size_t>(kThreads * kPerThread));

    const auto mainId = std::this_thread::get_id();
    queue.Post([&] { EXPECT_EQ(std::this_thread::get_id(), mainId); });
    EXPECT_EQ(queue.RunPending(), static_cast<std::size_t>(kThreads * kPerThread + 1));
    for (const auto& s : seen) {
        ASSERT_EQ(s.size(), static_cast<std::size_t>(kPerThread));
        for (int i = 0; i < kPerThread; ++i) EXPECT_EQ(s[i], i);
    }
    EXPECT_EQ(queue.RunPending(), 0u);
}

TEST_F(MainThreadQueueTest, WorkPostedDuringARunWaitsForTheNextRun) {
    std::vector<std::string> order;
    queue.Post([&] {
        order.push_back("first");
        // Posted while RunPending is at work, so it misses that batch: the first run returns 2 and
        // the next returns 1.
        queue.Post([&] { order.push_back("posted by first"); });
    });
    queue.Post([&] { order.push_back("second"); });
    EXPECT_EQ(queue.RunPending(), 2u);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(queue.RunPending(), 1u);
    EXPECT_EQ(order.back(), "posted by first");
}

TEST_F(MainThreadQueueTest, ThrowingJobIsLoggedAndTheRestStillRun) {
    LogCapture capture;
    int ran = 0;
    queue.Post([&] { ++ran; });
    queue.Post([] { throw std::logic_error("bad job"); });
    // Not a std::exception, so a handler for that type alone would miss it. Both throwing jobs
    // still count towards the 4 and log one exception each.
    queue.Post([] { throw 7; });
    queue.Post([&] { ++ran; });
    EXPECT_EQ(queue.RunPending(), 4u);
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(capture.Count(LogType::Exception), 2) << capture.Dump();
    EXPECT_TRUE(capture.Contains(LogType::Exception, "bad job"));
}

TEST_F(MainThreadQueueTest, ClearDropsWithoutRunningAndEmptyJobsAreIgnored) {
    int ran = 0;
    queue.Post(nullptr);
    queue.Post([&] { ++ran; });
    queue.Clear();
    EXPECT_EQ(queue.RunPending(), 0u);
    EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace engine
