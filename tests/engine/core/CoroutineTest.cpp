#include <gtest/gtest.h>

#include "engine/core/Coroutine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "support/Recorder.h"
#include "support/RuntimeTest.h"

using namespace engine;
using Lines = std::vector<std::string>;

namespace {

class Host : public Behaviour {
public:
    void Update() override { Journal::Add("Update " + std::to_string(Time::frameCount())); }
    void LateUpdate() override { Journal::Add("LateUpdate " + std::to_string(Time::frameCount())); }
    void FixedUpdate() override { Journal::Add("FixedUpdate " + std::to_string(Time::frameCount())); }
};

void Note(const std::string& what) { Journal::Add(what + " " + std::to_string(Time::frameCount())); }

class CoroutineTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        Journal::Clear();
        go = GameObject::Create("Host");
        host = go->AddComponent<Plain>();
        Journal::Clear();
    }
    GameObject* go = nullptr;
    Behaviour* host = nullptr;
};

Routine Frames(int n) {
    for (int i = 0; i < n; ++i) {
        Note("step");
        co_yield nullptr;
    }
    Note("end");
}

TEST_F(CoroutineTest, RunsSynchronouslyToTheFirstWaitThenOncePerFrame) {
    host->StartCoroutine(Frames(2));
    EXPECT_EQ(Journal::lines(), (Lines{"step 0"}));
    Step(3);
    EXPECT_EQ(Journal::lines(), (Lines{"step 0", "step 1", "end 2"}));
}

TEST_F(CoroutineTest, ResumesAfterUpdateAndBeforeLateUpdate) {
    go->AddComponent<Host>();
    Step();
    Journal::Clear();
    host->StartCoroutine(Frames(1));
    Step();
    EXPECT_EQ(Journal::lines(), (Lines{"step 1", "FixedUpdate 2", "Update 2", "end 2", "LateUpdate 2"}));
}

Routine Seconds() {
    co_yield WaitForSeconds(0.1f);
    Note("scaled");
    co_await WaitForSecondsRealtime(0.1f);
    Note("real");
}

TEST_F(CoroutineTest, ScaledAndRealtimeSeconds) {
    host->StartCoroutine(Seconds());
    rt().StepSeconds(0.09);
    EXPECT_TRUE(Journal::lines().empty());
    Step(2);
    ASSERT_EQ(Journal::Of("scaled").size(), 1u);
    // With time stopped, real-time waits still end.
    Time::set_timeScale(0);
    rt().StepSeconds(0.12);
    EXPECT_EQ(Journal::Of("real").size(), 1u);
}

TEST_F(CoroutineTest, ScaledWaitFollowsTimeScale) {
    Time::set_timeScale(0.5f);
    host->StartCoroutine(Seconds());
    rt().StepSeconds(0.15);
    EXPECT_TRUE(Journal::Of("scaled").empty());
    rt().StepSeconds(0.1);
    EXPECT_EQ(Journal::Of("scaled").size(), 1u);
}

Routine UntilWhile(const bool* flag) {
    co_yield WaitUntil([flag] { return *flag; });
    Note("until");
    co_yield WaitWhile([flag] { return *flag; });
    Note("while");
}

TEST_F(CoroutineTest, WaitUntilAndWhile) {
    bool flag = false;
    host->StartCoroutine(UntilWhile(&flag));
    Step(3);
    EXPECT_TRUE(Journal::lines().empty());
    flag = true;
    Step(3);
    EXPECT_EQ(Journal::lines(), (Lines{"until 4"}));
    flag = false;
    Step();
    EXPECT_EQ(Journal::lines(), (Lines{"until 4", "while 7"}));
}

Routine EndOfFrameAndFixed() {
    co_yield WaitForEndOfFrame();
    Note("eof");
    co_yield WaitForFixedUpdate();
    Note("fixed");
}

TEST_F(CoroutineTest, EndOfFrameAndFixedUpdate) {
    go->AddComponent<Host>();
    host->StartCoroutine(EndOfFrameAndFixed());
    Step();  // frame 1: no fixed step yet (1/60 < 0.02)
    Step();
    EXPECT_EQ(Journal::lines(),
              (Lines{"Update 1", "LateUpdate 1", "eof 1", "FixedUpdate 2", "fixed 2", "Update 2", "LateUpdate 2"}));
}

Routine Child(int id) {
    Note("child " + std::to_string(id));
    co_yield nullptr;
    Note("child end " + std::to_string(id));
}

Routine Parent() {
    Note("parent");
    co_await Child(1);
    Note("parent after 1");
    co_yield Child(2);
    Note("parent end");
}

TEST_F(CoroutineTest, NestedRoutinesRunInlineAndContinueTheSameFrame) {
    host->StartCoroutine(Parent());
    Step(2);
    EXPECT_EQ(Journal::lines(), (Lines{"parent 0", "child 1 0", "child end 1 1", "parent after 1 1", "child 2 1",
                                       "child end 2 2", "parent end 2"}));
}

Routine WaitFor(Coroutine* other) {
    co_yield other;
    Note("other done");
}

TEST_F(CoroutineTest, WaitingForAStartedRoutine) {
    Coroutine* worker = host->StartCoroutine(Frames(2));
    host->StartCoroutine(WaitFor(worker));
    Step(3);
    // The waiter goes on in the frame the other routine ends.
    EXPECT_EQ(Journal::lines(), (Lines{"step 0", "step 1", "end 2", "other done 2"}));
}

Routine WaitAsync(std::shared_ptr<AsyncOperation> op) {
    co_yield op;
    Note("async");
}

class Countdown : public CustomYieldInstruction {
public:
    explicit Countdown(int n) : n_(n) {}
    bool keepWaiting() override { return --n_ > 0; }

private:
    int n_;
};

Routine WaitCustom() {
    co_yield std::make_shared<Countdown>(3);
    Note("custom");
}

TEST_F(CoroutineTest, AsyncOperationAndCustomWait) {
    auto op = std::make_shared<AsyncOperation>();
    int completed = 0;
    op->OnCompleted([&](AsyncOperation& o) { completed += o.isDone(); });
    host->StartCoroutine(WaitAsync(op));
    host->StartCoroutine(WaitCustom());
    Step(2);
    EXPECT_TRUE(Journal::lines().empty());
    op->Complete();
    EXPECT_EQ(completed, 1);
    EXPECT_FLOAT_EQ(op->progress(), 1.0f);
    Step();
    EXPECT_EQ(Journal::lines(), (Lines{"async 3", "custom 3"}));
    op->OnCompleted([&](AsyncOperation&) { ++completed; });
    EXPECT_EQ(completed, 2) << "a late handler of a finished operation runs at once";
}

TEST_F(CoroutineTest, StopByHandleAndStopAll) {
    Coroutine* a = host->StartCoroutine(Frames(5));
    host->StartCoroutine(Frames(5));
    Step();
    host->StopCoroutine(a);
    Step();
    EXPECT_EQ(Journal::Of("step").size(), 5u);  // 2 at start, 2 in frame 1, 1 in frame 2
    host->StopAllCoroutines();
    Step(3);
    EXPECT_EQ(Journal::Of("step").size(), 5u);
}

TEST_F(CoroutineTest, DeactivatingTheObjectStopsItsRoutines) {
    host->StartCoroutine(Frames(5));
    go->SetActive(false);
    go->SetActive(true);
    Step(3);
    EXPECT_EQ(Journal::lines(), (Lines{"step 0"}));
    EXPECT_EQ(host->StartCoroutine(Frames(1)) != nullptr, true);
    go->SetActive(false);
    EXPECT_EQ(host->StartCoroutine(Frames(1)), nullptr);
    EXPECT_TRUE(log().Contains("inactive"));
}

TEST_F(CoroutineTest, DisablingTheBehaviourKeepsItsRoutines) {
    host->StartCoroutine(Frames(2));
    host->set_enabled(false);
    Step(3);
    EXPECT_EQ(Journal::Of("end").size(), 1u);
}

Routine DestroysOwnObject(GameObject* go) {
    Note("before");
    co_yield nullptr;
    Object::DestroyImmediate(go);
    co_yield nullptr;
    Note("never");
}

TEST_F(CoroutineTest, DestroyingTheOwnerFromInsideEndsTheRoutine) {
    host->StartCoroutine(DestroysOwnObject(go));
    Step(3);
    EXPECT_EQ(Journal::lines(), (Lines{"before 0"}));
}

Routine Throws() {
    co_yield nullptr;
    throw std::runtime_error("routine failed");
}

Routine CatchesNothing() {
    co_await Throws();
    Note("never");
}

TEST_F(CoroutineTest, AnExceptionEndsTheRoutineWithALog) {
    host->StartCoroutine(CatchesNothing());
    Step(2);
    EXPECT_TRUE(Journal::lines().empty());
    EXPECT_TRUE(log().Contains(LogType::Exception, "routine failed"));
}

Routine Made(int* counter) {
    ++*counter;
    co_yield nullptr;
    ++*counter;
}

TEST_F(CoroutineTest, RoutinesCanBeMadeNowAndStartedElsewhere) {
    int counter = 0;
    Routine r = Made(&counter);
    EXPECT_EQ(counter, 0) << "nothing runs before the routine is started";
    GameObject* other = GameObject::Create("Other");
    other->AddComponent<Plain>()->StartCoroutine(std::move(r));
    EXPECT_EQ(counter, 1);
    Step();
    EXPECT_EQ(counter, 2);
}

}  // namespace

namespace {

Routine Instant() { co_return; }

Routine WaitsForInstant(Behaviour* host) {
    co_yield host->StartCoroutine(Instant());  // ended before it is waited for
    Note("after instant");
}

TEST_F(CoroutineTest, PointersToEndedRoutinesAreSafe) {
    Coroutine* ended = host->StartCoroutine(Instant());
    host->StopCoroutine(ended);  // already gone: nothing happens
    host->StartCoroutine(WaitsForInstant(host));
    Step();
    EXPECT_EQ(Journal::lines(), (Lines{"after instant 1"}));
}

}  // namespace
