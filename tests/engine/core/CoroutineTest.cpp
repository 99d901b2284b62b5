/*
 * Drives routines through a test runtime one frame at a time and checks in which frame, and at
 * which point of it, a body goes on. Bodies and phase methods write to one shared journal, and
 * their lines end in the frame number, so comparing lines checks both order and timing. The
 * fixture clears that journal and makes a new host object before each test. Later tests stop,
 * destroy or start routines from inside a running frame.
 */
#include <gtest/gtest.h>

#include <functional>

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

// The number is the frame in which the line is written, not a loop index.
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

// Makes n waits, so the end comes n frames after the start: Frames(2) started in frame 0 writes
// step 0, step 1 and end 2.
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
    // The routine starts between frames, while the count is still 1, hence step 1. Two frames of
    // 1/60 s make about 0.033 s, past the 0.02 s fixed step, so FixedUpdate runs in frame 2.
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
    // Two frames of 1/60 s take the total from 0.09 to about 0.12 s, past the 0.1 s wait. The
    // real-time wait begins only then.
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
    // At half speed 0.15 s counts as 0.075 s, short of the 0.1 s wait; the next 0.1 s brings it to
    // 0.125 s.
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
    // Set after frame 3, so the first wait ends in frame 4. WaitWhile then holds through frames 5
    // and 6 and ends in frame 7, once the flag is cleared.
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
    // The end-of-frame wait ends after LateUpdate 1. The fixed wait begun there ends between
    // FixedUpdate 2 and Update 2, earlier in the frame than a plain one-frame wait, which resumes
    // after Update.
    EXPECT_EQ(Journal::lines(),
              (Lines{"Update 1", "LateUpdate 1", "eof 1", "FixedUpdate 2", "fixed 2", "Update 2", "LateUpdate 2"}));
}

Routine Child(int id) {
    Note("child " + std::to_string(id));
    co_yield nullptr;
    Note("child end " + std::to_string(id));
}

// A child can be waited for with co_await or co_yield. No frame is lost when it ends: child 1 ends
// in frame 1, where the parent goes on and starts child 2 at once.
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

// Each check lowers the count, so with 3 the checks leave 2, 1 and 0, and the third ends the wait.
// The line "custom 3" shows one check per frame, with none at the start.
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
    // The handler runs inside Complete, while the waiting routine resumes only in the next frame,
    // 3.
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
    // Activating the object again does not bring the stopped routine back: nothing follows step 0.
    go->SetActive(true);
    Step(3);
    EXPECT_EQ(Journal::lines(), (Lines{"step 0"}));
    EXPECT_EQ(host->StartCoroutine(Frames(1)) != nullptr, true);
    go->SetActive(false);
    // On an inactive object the start is refused with a null result and a log message, so a caller
    // that keeps the pointer has to expect null.
    EXPECT_EQ(host->StartCoroutine(Frames(1)), nullptr);
    EXPECT_TRUE(log().Contains("inactive"));
}

// Unlike deactivating the object, clearing the behaviour's enabled flag leaves its routines
// running to their end.
TEST_F(CoroutineTest, DisablingTheBehaviourKeepsItsRoutines) {
    host->StartCoroutine(Frames(2));
    host->set_enabled(false);
    Step(3);
    EXPECT_EQ(Journal::Of("end").size(), 1u);
}

Routine DestroysOwnObject(GameObject* go) {
    Note("before");
    co_yield nullptr;
    // Destroys the owner while this body is running. The body carries on to its next co_yield and
    // is not resumed after it.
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

// The exception passes through the co_await into this outer routine and ends it too. The runtime
// then logs it, and it does not escape from Step.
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
    // Calling the function only creates the routine; its body first runs inside StartCoroutine,
    // which takes it by move. The host can thus be chosen later.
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
    // Waiting for a routine that has already ended still takes until the next frame, so the line
    // reads 1, not 0.
    EXPECT_EQ(Journal::lines(), (Lines{"after instant 1"}));
}

}  // namespace

namespace {

// Runs a callback from one of its frame phases, once.
class PhaseHook : public Behaviour {
public:
    std::function<void()> onFixed, onUpdate, onLate;
    void FixedUpdate() override { Run(onFixed); }
    void Update() override { Run(onUpdate); }
    void LateUpdate() override { Run(onLate); }

private:
    static void Run(std::function<void()>& f) {
        // Empties the slot before the call, so a callback runs once even if a frame has several
        // fixed steps, and it may fill the slot again. An empty slot is skipped.
        if (auto once = std::exchange(f, nullptr)) once();
    }
};

Routine NextFrame(std::function<void()> f) {
    co_yield nullptr;
    f();
}

Routine AtEndOfFrame(std::function<void()> f) {
    co_yield WaitForEndOfFrame();
    f();
}

Routine ZeroSeconds() {
    co_yield WaitForSeconds(0);
    Note("seconds");
}

// Wherever in frame N a routine starts, its first wait ends in frame N+1,
// never later in the frame that started it.
TEST_F(CoroutineTest, AWaitMadeInAFrameEndsInTheNextOneWhereverTheRoutineStarted) {
    auto* hook = go->AddComponent<PhaseHook>();
    struct Case {
        const char* where;
        std::function<void(std::function<void()>)> arrange;
    };
    const Case cases[] = {
        {"FixedUpdate", [&](std::function<void()> start) { hook->onFixed = std::move(start); }},
        {"Update", [&](std::function<void()> start) { hook->onUpdate = std::move(start); }},
        {"LateUpdate", [&](std::function<void()> start) { hook->onLate = std::move(start); }},
        {"a routine", [&](std::function<void()> start) { host->StartCoroutine(NextFrame(std::move(start))); }},
        {"an end-of-frame routine",
         [&](std::function<void()> start) { host->StartCoroutine(AtEndOfFrame(std::move(start))); }},
    };
    Step();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // Arranged between frames; the callback runs inside the next frame, at the point the case
        // names, and starts both routines there.
        c.arrange([&] {
            host->StartCoroutine(Frames(1));
            host->StartCoroutine(ZeroSeconds());
        });
        Journal::Clear();
        const int n = Time::frameCount() + 1;
        rt().StepFrame(0.025);  // long enough for a fixed step in every frame
        // In the first case n is 2, as one frame has run: step 2 now, then end 3 and seconds 3
        // after the second frame. A wait that ended too early would show here.
        EXPECT_EQ(Journal::lines(), (Lines{"step " + std::to_string(n)}));
        rt().StepFrame(0.025);
        EXPECT_EQ(Journal::lines(), (Lines{"step " + std::to_string(n), "end " + std::to_string(n + 1),
                                           "seconds " + std::to_string(n + 1)}));
    }
}

}  // namespace

namespace {

Routine Stepper(std::string name) {
    for (;;) {
        Note(name);
        co_yield nullptr;
    }
}

Routine ActsNextFrame(std::function<void()> act) {
    co_yield nullptr;
    act();
    co_yield nullptr;
}

// A routine stopped by one stepped before it in the same pass does not run
// that pass, however it was stopped.
TEST_F(CoroutineTest, ARoutineStoppedEarlierInThePassDoesNotRunInIt) {
    struct Case {
        const char* how;
        std::function<void(GameObject*, Behaviour*, Coroutine*)> stop;
    };
    const Case cases[] = {
        {"deactivated", [](GameObject* o, Behaviour*, Coroutine*) { o->SetActive(false); }},
        {"stop all", [](GameObject*, Behaviour* b, Coroutine*) { b->StopAllCoroutines(); }},
        {"by handle", [](GameObject*, Behaviour* b, Coroutine* co) { b->StopCoroutine(co); }},
        {"destroyed", [](GameObject* o, Behaviour*, Coroutine*) { Object::DestroyImmediate(o); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        GameObject* other = GameObject::Create("Other");
        Handle<GameObject> alive(other);
        Behaviour* b = other->AddComponent<Plain>();
        Coroutine* victim = nullptr;
        // Started before the victim so that it is stepped first. It captures victim by reference
        // because the handle is assigned on the next line, before any frame runs.
        host->StartCoroutine(ActsNextFrame([&] { c.stop(other, b, victim); }));
        victim = b->StartCoroutine(Stepper("victim"));
        Journal::Clear();
        Step(3);
        EXPECT_TRUE(Journal::lines().empty());
        // The case that destroys the object leaves this handle empty; in the others the object is
        // still there and is removed before the next round.
        if (GameObject* left = alive.get()) Object::DestroyImmediate(left);
    }
}

Routine WaitsOn(std::function<bool()> predicate) {
    co_yield WaitUntil(std::move(predicate));
    Note("after");
}

// A wait check that stops its own routine ends it there, whatever it answers.
TEST_F(CoroutineTest, AWaitCheckThatStopsItsOwnRoutineEndsIt) {
    for (bool answer : {true, false}) {
        SCOPED_TRACE(answer);
        GameObject* other = GameObject::Create("Other");
        Behaviour* b = other->AddComponent<Plain>();
        b->StartCoroutine(WaitsOn([other, answer] {
            // Ends the routine while its own predicate is being evaluated; an answer of true must
            // not resume it afterwards.
            other->SetActive(false);
            return answer;
        }));
        Step(2);
        EXPECT_TRUE(Journal::Of("after").empty());
        // Active again, the object would let a merely paused routine go on, so this shows that it
        // was ended.
        other->SetActive(true);
        Step();
        EXPECT_TRUE(Journal::Of("after").empty());
        Object::DestroyImmediate(other);
    }
}

// Runs on without end after the wait, so a release seen by the test comes from the end of the
// wait, not of the routine.
Routine WaitsThenSteps(Routine wait) {
    co_await std::move(wait);
    for (;;) co_yield nullptr;
}

// When a wait ends, the routine lets go of what the wait held, though the
// routine itself goes on.
TEST_F(CoroutineTest, AnEndedWaitReleasesWhatItHeld) {
    struct Case {
        const char* wait;
        std::function<Routine(std::shared_ptr<AsyncOperation>)> make;
    };
    const Case cases[] = {
        {"async", [](std::shared_ptr<AsyncOperation> op) -> Routine { co_yield std::move(op); }},
        // The waits are built before co_yield: g++ 12 destroys a lambda that
        // owns captures twice when it is a temporary of a co_yield.
        {"until",
         [](std::shared_ptr<AsyncOperation> op) -> Routine {
             WaitUntil wait([op = std::move(op)] { return op->isDone(); });
             co_yield std::move(wait);
         }},
        {"while",
         [](std::shared_ptr<AsyncOperation> op) -> Routine {
             WaitWhile wait([op = std::move(op)] { return !op->isDone(); });
             co_yield std::move(wait);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        auto op = std::make_shared<AsyncOperation>();
        std::weak_ptr<AsyncOperation> held = op;
        host->StartCoroutine(WaitsThenSteps(c.make(op)));
        // Completed before any step, so the wait can end at its first check. After the reset, the
        // waiting routine holds the only owner, and the weak pointer tells when that goes.
        op->Complete();
        op.reset();
        EXPECT_FALSE(held.expired()) << "the wait still holds it";
        Step(2);
        EXPECT_TRUE(held.expired());
        host->StopAllCoroutines();
    }

    class Once : public CustomYieldInstruction {
    public:
        bool keepWaiting() override { return false; }
    };
    auto custom = std::make_shared<Once>();
    std::weak_ptr<Once> heldCustom = custom;
    // The lambda is a temporary, gone after this statement while its routine runs on. It therefore
    // captures nothing and takes the wait as a parameter, which lives in the routine's own frame.
    host->StartCoroutine(WaitsThenSteps([](std::shared_ptr<CustomYieldInstruction> w) -> Routine {
        co_yield std::move(w);
    }(std::move(custom))));
    Step(2);
    EXPECT_TRUE(heldCustom.expired());
}

}  // namespace
