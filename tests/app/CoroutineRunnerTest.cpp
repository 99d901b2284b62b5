/*
 * Checks in which order and in which frame queued, immediate and coroutine actions run, by
 * stepping a runtime frame by frame. Actions write lines to a shared journal, many of them ending
 * in the frame number, so that one comparison covers both order and timing. The first tests drive
 * a runner component directly. Later ones go through the manager, which owns a runner that
 * outlives scene loads, and through the executor, which waits for an operation or a routine, calls
 * back and then removes itself.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/CoroutineExecutor.h"
#include "app/CoroutineManager.h"
#include "app/CoroutineRunner.h"
#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "support/Recorder.h"
#include "support/RuntimeTest.h"

using namespace engine;
using Lines = std::vector<std::string>;

namespace {

class CoroutineRunnerTest : public RuntimeTest {
protected:
    // The journal is shared by all tests, so it is emptied before a new runner can write to it.
    void SetUp() override {
        RuntimeTest::SetUp();
        Journal::Clear();
        runner = GameObject::Create("Runner")->AddComponent<CoroutineRunner>();
    }
    // The frame number is read when the action runs, not when it is made: Say("b2") run in frame 2
    // writes "b2 2". The text is captured by value, so the action can outlive the caller's string.
    static CoroutineRunner::Action Say(std::string s) {
        return [s] { Journal::Add(s + " " + std::to_string(Time::frameCount())); };
    }
    CoroutineRunner* runner = nullptr;
};

TEST_F(CoroutineRunnerTest, NamedQueuesAdvanceOneActionPerFrameInFirstUseOrder) {
    // Queue b is used first and must therefore run first in each frame, which a container sorted
    // by name would get wrong. The fourth step shows that nothing runs twice.
    for (int i = 1; i <= 3; ++i) {
        runner->AddActionToQueue("b", Say("b" + std::to_string(i)));
        runner->AddActionToQueue("a", Say("a" + std::to_string(i)));
    }
    Step(4);
    EXPECT_EQ(Journal::lines(), (Lines{"b1 1", "a1 1", "b2 2", "a2 2", "b3 3", "a3 3"}));
}

TEST_F(CoroutineRunnerTest, ImmediateDrainsFirstAndReQueuedActionsWaitAFrame) {
    runner->AddActionToQueue("q", Say("q1"));
    runner->AddActionToQueue("q", Say("q2"));
    std::function<void()> again;
    int reposts = 0;
    // The action captures its own variable by reference in order to post itself again, so that
    // variable has to live until the last step.
    again = [&] {
        Journal::Add("again " + std::to_string(Time::frameCount()));
        // A repost made during the pass has to wait for the next frame. If the same pass took it,
        // an action that always reposts itself would never let the frame end. Here it runs in
        // frames 1, 2 and 3, each time ahead of the named queue.
        if (++reposts < 3) runner->AddActionToImmediate(again);  // must not hang the frame
    };
    runner->AddActionToImmediate(Say("i1"));
    runner->AddActionToImmediate(again);
    Step(3);
    EXPECT_EQ(Journal::lines(), (Lines{"i1 1", "again 1", "q1 1", "again 2", "q2 2", "again 3"}));
}

TEST_F(CoroutineRunnerTest, ClearQueueAndNullActions) {
    runner->AddActionToQueue("q", Say("q1"));
    // A null action takes its turn like any other: it uses up frame 2, so q3 runs in frame 3. It
    // also counts as queued.
    runner->AddActionToQueue("q", nullptr);
    runner->AddActionToQueue("q", Say("q3"));
    // Clearing an empty or unknown name must leave the other queues as they are.
    runner->ClearQueue("");
    runner->ClearQueue("unknown");
    EXPECT_EQ(runner->QueuedCount("q"), 3u);
    Step(3);
    EXPECT_EQ(Journal::lines(), (Lines{"q1 1", "q3 3"}));
    runner->AddActionToQueue("q", Say("gone"));
    runner->ClearQueue("q");
    Step();
    EXPECT_EQ(Journal::lines().size(), 2u);
}

TEST_F(CoroutineRunnerTest, AQueueThatNeverEmptiesKeepsItsRoomBoundedAndItsOrder) {
    // One or two actions pending at every moment, for many frames.
    std::vector<int> ran;
    int next = 0;
    auto post = [&] {
        // Each action carries its own number, so the list of numbers run shows an action that was
        // lost, repeated or moved.
        const int n = next++;
        runner->AddActionToQueue("q", [&ran, n] { ran.push_back(n); });
    };
    // This extra action means one is still waiting after each frame. The queue never becomes empty
    // during the loop, so it cannot rely on an empty moment to give back the room of actions
    // already run.
    post();
    const std::size_t startRoom = runner->QueueCapacity("q");
    std::size_t mostRoom = 0;
    for (int frame = 0; frame < 1000; ++frame) {
        post();
        ASSERT_EQ(runner->QueuedCount("q"), 2u);
        Step();
        ASSERT_EQ(runner->QueuedCount("q"), 1u);
        mostRoom = std::max(mostRoom, runner->QueueCapacity("q"));
    }
    EXPECT_EQ(mostRoom, startRoom) << "room follows what is pending, not what has run";
    Step();
    ASSERT_EQ(runner->QueuedCount("q"), 0u);
    std::vector<int> expected(static_cast<std::size_t>(next));
    for (int i = 0; i < next; ++i) expected[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(ran, expected) << "actions keep their order across the queue's tidying";
    EXPECT_EQ(runner->QueueCapacity("unknown"), 0u);
}

TEST_F(CoroutineRunnerTest, AThrowingActionEndsTheFramesPass) {
    // The throwing action ends the pass before queue b has its turn, and the error is logged
    // instead of leaving the step. The action must already be off its queue by then: if it stayed,
    // it would throw again in frame 2 and b would never run.
    runner->AddActionToQueue("a", [] { throw std::runtime_error("bad action"); });
    runner->AddActionToQueue("b", Say("b"));
    Step();
    EXPECT_TRUE(Journal::lines().empty());
    EXPECT_TRUE(log().Contains("bad action"));
    Step();
    EXPECT_EQ(Journal::lines(), (Lines{"b 2"}));
}

TEST_F(CoroutineRunnerTest, ListAndDelayRoutines) {
    // A coroutine runs up to its first wait inside StartCoroutine, so x and "before" are written
    // in frame 0. The empty list ends without writing anything. The delay of 0.04 seconds is over
    // in frame 3.
    runner->StartCoroutine(CoroutineRunner::ActionOneByOne({Say("x"), Say("y")}));
    runner->StartCoroutine(CoroutineRunner::ActionOneByOne({}));
    runner->StartCoroutine(CoroutineRunner::DelayBetweenActions(Say("before"), 0.04f, Say("after")));
    runner->StartCoroutine(CoroutineRunner::ActionAfterDelay<int>(
        [](int v) { Journal::Add("para " + std::to_string(v)); }, 0.01f, 42));
    Step(4);
    EXPECT_EQ(Journal::lines(), (Lines{"x 0", "before 0", "y 1", "para 42", "after 3"}));
}

TEST_F(CoroutineRunnerTest, RepeatWhileTrueLoops) {
    int calls = 0;
    // Returning true asks for another round and false ends the routine. Both routines wait before
    // their first call, so nothing is written in frame 0. The interval action returns true in
    // frame 2 and false in frame 4, and the last two steps show that it has stopped.
    runner->StartCoroutine(CoroutineRunner::InfiniteDoOneAction(
        [&] {
            Journal::Add("interval " + std::to_string(Time::frameCount()));
            return ++calls < 2;
        },
        0.03f));
    runner->StartCoroutine(CoroutineRunner::EveryFrameDoOneAction([] {
        Journal::Add("frame " + std::to_string(Time::frameCount()));
        return false;  // runs once, on the next frame
    }));
    Step(6);
    EXPECT_EQ(Journal::lines(), (Lines{"frame 1", "interval 2", "interval 4"}));
}

TEST_F(CoroutineRunnerTest, ManagerRunnerSurvivesSceneLoadsAndDisposeBreaksIt) {
    CoroutineManager* m = CoroutineManager::Instance();
    EXPECT_EQ(CoroutineManager::Instance(), m);
    ASSERT_NE(m->runner(), nullptr);
    EXPECT_EQ(m->runner()->gameObject()->name(), "CoroutineRunner");
    // The list starts at once, in frame 0. The other two wait for the next frame, where the
    // immediate action overtakes the queued one although it was added later.
    m->QueueAction("t", Say("queued"));
    m->ImmediateAction(Say("now"));
    m->DoAction(std::vector<CoroutineRunner::Action>{Say("list")});

    SceneManager::AddBuildScene("Scenes/Other.json", [](Scene) {});
    SceneManager::LoadScene("Other");
    Step();
    EXPECT_EQ(Journal::lines(), (Lines{"list 0", "now 1", "queued 1"}));
    EXPECT_NE(m->runner(), nullptr) << "the runner survives the scene load";

    // Kept from before Dispose, as the manager's runner is gone afterwards. Using the manager then
    // throws an error that can be caught.
    GameObject* runnerObject = m->runner()->gameObject();
    m->Dispose();
    Step();
    EXPECT_NE(Handle<GameObject>(runnerObject).get(), nullptr) << "only the component goes";
    EXPECT_THROW(m->QueueAction("t", Say("x")), MissingReferenceError);

    // Releasing drops the shared manager, so the next Instance call builds a new one with its own
    // runner object.
    CoroutineManager::Release();
    CoroutineManager* fresh = CoroutineManager::Instance();
    ASSERT_NE(fresh->runner(), nullptr);
    EXPECT_NE(fresh->runner()->gameObject(), runnerObject);
}

TEST_F(CoroutineRunnerTest, MissingRoutineIsAnError) {
    CoroutineManager::Instance()->DoAction(Routine{});
    EXPECT_TRUE(log().Contains(LogType::Error, "StartCoroutine"));
}

TEST_F(CoroutineRunnerTest, ExecutorWaitsCallsBackAndRemovesItself) {
    auto op = std::make_shared<AsyncOperation>();
    int called = 0;
    // The handle becomes null when the executor destroys itself, so it can still be asked after
    // the callback, where a plain pointer would dangle.
    Handle<CoroutineExecutor> ex = CoroutineExecutor::Create(op, [&] { ++called; });
    EXPECT_EQ(ex->gameObject()->name(), "");
    Step(2);
    EXPECT_EQ(called, 0);
    EXPECT_EQ(ex->gameObject()->scene().name(), "DontDestroyOnLoad") << "survives from its first frame";
    op->Complete();
    Step();
    EXPECT_EQ(called, 1);
    EXPECT_TRUE(ex.IsNull());
}

// Counts 1 at its start and 2 after one wait. The counter belongs to the caller and must outlive
// the routine.
engine::Routine TwoFrames(int* steps) {
    ++*steps;
    co_yield nullptr;
    ++*steps;
}

TEST_F(CoroutineRunnerTest, ExecutorRunsARoutineToItsEnd) {
    int steps = 0;
    int called = 0;
    // The callback stores how far the routine had come: 2 proves that it ran after the end, where
    // a call at the first wait would store 1.
    Handle<CoroutineExecutor> ex = CoroutineExecutor::Create(TwoFrames(&steps), [&] { called = steps; });
    Step();
    EXPECT_EQ(called, 2);
    EXPECT_TRUE(ex.IsNull());
    // With nothing to wait for, the callback runs inside Create, before any frame is stepped.
    CoroutineExecutor::Create(Routine{}, [&] { called = -1; });
    EXPECT_EQ(called, -1) << "a missing routine is not waited for";
}

}  // namespace
