/*
 * Checks when components get their callbacks as objects are created, enabled, disabled, stepped
 * and destroyed. Recorder components add lines such as "A.Update" to the shared Journal, and each
 * test compares those lines with the exact order it expects, often clearing the Journal first so
 * that only the next action counts. Time moves only through Step or StepFrame, so the number of
 * fixed steps in a frame is predictable. Hook runs test code from inside an Update, for changes
 * made while the pass is under way.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "support/Recorder.h"
#include "support/RuntimeTest.h"

using namespace engine;
using Lines = std::vector<std::string>;

namespace {

class LifecycleTest : public RuntimeTest {
protected:
    // The Journal is shared by all tests, so lines from an earlier one must go before the test
    // body runs.
    void SetUp() override {
        RuntimeTest::SetUp();
        Journal::Clear();
    }
};

// Runs a callback from its Update, once.
class Hook : public Behaviour {
public:
    std::function<void(Hook&)> onUpdate;
    void Update() override {
        // onUpdate is emptied before the call, which makes it run once and lets the callback set a
        // new one for a later Update. The local f keeps the callable alive while it runs.
        if (auto f = std::exchange(onUpdate, nullptr)) f(*this);
    }
};

// AddComponent on an active object runs Awake and OnEnable before it returns; Start waits for the
// first frame.
TEST_F(LifecycleTest, FullOrderOverTwoFrames) {
    GameObject* go = GameObject::Create("A");
    go->AddComponent<Recorder>();
    EXPECT_EQ(Journal::lines(), (Lines{"A.Awake", "A.OnEnable"}));
    Journal::Clear();

    Step();
    // 1/60 s is below the 0.02 s fixed step: no FixedUpdate in frame 1.
    EXPECT_EQ(Journal::lines(), (Lines{"A.Start", "A.Update", "A.LateUpdate"}));
    Journal::Clear();

    Object::Destroy(go);
    EXPECT_TRUE(Journal::lines().empty()) << "Destroy waits for the end of the frame";
    Step();
    // After two frames 2/60 = 0.033 s have passed, enough for one fixed step of 0.02 s. Disabling
    // and destroying come after the frame's last pass.
    EXPECT_EQ(Journal::lines(), (Lines{"A.FixedUpdate", "A.Update", "A.LateUpdate", "A.OnDisable", "A.OnDestroy"}));
}

// Frames that pass while the object is inactive call nothing. SetActive(true) then runs the
// delayed Awake and OnEnable at once, without waiting for a frame.
TEST_F(LifecycleTest, InactiveObjectDefersAwakeUntilActivated) {
    GameObject* go = GameObject::Create("A");
    go->SetActive(false);
    auto* r = go->AddComponent<Recorder>();
    Step();
    EXPECT_TRUE(Journal::lines().empty());
    EXPECT_FALSE(r->isActiveAndEnabled());

    go->SetActive(true);
    EXPECT_EQ(Journal::lines(), (Lines{"A.Awake", "A.OnEnable"}));
    EXPECT_TRUE(r->isActiveAndEnabled());
}

// OnDestroy is the counterpart of Awake, so a component that never awoke gets neither OnDisable
// nor OnDestroy.
TEST_F(LifecycleTest, NeverAwokenComponentGetsNoOnDestroy) {
    GameObject* go = GameObject::Create("A");
    go->SetActive(false);
    go->AddComponent<Recorder>();
    Object::DestroyImmediate(go);
    EXPECT_TRUE(Journal::lines().empty());
}

TEST_F(LifecycleTest, ComponentAddedDuringUpdateStartsNextFrame) {
    GameObject* host = GameObject::Create("Host");
    auto* hook = host->AddComponent<Hook>();
    // The label is set after AddComponent returns, so the lines from Awake and OnEnable still
    // carry the object's name, and only later ones say "Late".
    hook->onUpdate = [](Hook& h) { h.gameObject()->AddComponent<Recorder>()->label = "Late"; };
    Step();
    // Awake/OnEnable run inside AddComponent; Update waits for Start.
    EXPECT_EQ(Journal::lines(), (Lines{"Host.Awake", "Host.OnEnable"}));
    Journal::Clear();
    Step();
    // The new component missed the rest of the frame it was added in, LateUpdate included. It then
    // starts before the fixed step of the next frame.
    EXPECT_EQ(Journal::lines(), (Lines{"Late.Start", "Late.FixedUpdate", "Late.Update", "Late.LateUpdate"}));
}

TEST_F(LifecycleTest, DestroyDuringUpdateStopsLaterPassesAfterFrameEnd) {
    GameObject* a = GameObject::Create("A");
    a->AddComponent<Recorder>();
    GameObject* b = GameObject::Create("B");
    auto* hook = b->AddComponent<Hook>();
    Step();
    Journal::Clear();

    // Destroy is called in the middle of the Update pass, yet A still gets its LateUpdate before
    // OnDisable and OnDestroy.
    hook->onUpdate = [a](Hook&) { Object::Destroy(a); };
    Step();
    // The deferred destroy lets A finish the frame.
    EXPECT_EQ(Journal::Of("A."), (Lines{"A.FixedUpdate", "A.Update", "A.LateUpdate", "A.OnDisable", "A.OnDestroy"}));
    Journal::Clear();
    Step();
    EXPECT_TRUE(Journal::Of("A.").empty());
}

TEST_F(LifecycleTest, DestroyImmediateDuringUpdateSkipsTheRestOfThePass) {
    // B is created before A so that its Update, and with it the hook, runs before A's. In the
    // other order A would already have had its Update.
    GameObject* b = GameObject::Create("B");
    auto* hook = b->AddComponent<Hook>();
    GameObject* a = GameObject::Create("A");
    a->AddComponent<Recorder>();
    Step();
    Journal::Clear();
    hook->onUpdate = [a](Hook&) { Object::DestroyImmediate(a); };
    Step();
    // The fixed step ran before the Update pass, so its line is there. A's own Update and
    // LateUpdate are missing because it was gone when its turn came.
    EXPECT_EQ(Journal::Of("A."), (Lines{"A.FixedUpdate", "A.OnDisable", "A.OnDestroy"}));
}

TEST_F(LifecycleTest, DisableAndEnable) {
    GameObject* go = GameObject::Create("A");
    auto* r = go->AddComponent<Recorder>();
    Step();
    Journal::Clear();
    r->set_enabled(false);
    Step();
    EXPECT_EQ(Journal::lines(), (Lines{"A.OnDisable"}));
    Journal::Clear();
    r->set_enabled(true);
    Step(2);
    // Frames 3 and 4 end at 0.05 s and 0.067 s, crossing the fixed steps at 0.04 and 0.06, so each
    // has exactly one FixedUpdate.
    EXPECT_EQ(Journal::lines(), (Lines{"A.OnEnable", "A.FixedUpdate", "A.Update", "A.LateUpdate", "A.FixedUpdate",
                                       "A.Update", "A.LateUpdate"}))
        << "Start runs once only";
}

// Awake and OnEnable have already run inside AddComponent when the component is disabled. Only
// Start is still owed, and it stays owed through the idle frames until the component is enabled
// again.
TEST_F(LifecycleTest, DisabledBeforeFirstFrameStartsWhenEnabled) {
    GameObject* go = GameObject::Create("A");
    auto* r = go->AddComponent<Recorder>();
    r->set_enabled(false);
    Step(3);
    EXPECT_EQ(Journal::lines(), (Lines{"A.Awake", "A.OnEnable", "A.OnDisable"}));
    Journal::Clear();
    r->set_enabled(true);
    Step();
    // Start comes before the frame's fixed step, then Update.
    EXPECT_EQ(Journal::lines(), (Lines{"A.OnEnable", "A.Start", "A.FixedUpdate", "A.Update", "A.LateUpdate"}));
}

// activeSelf is the object's own switch, while activeInHierarchy also needs its parents to be
// active. Components are called only when the combined state changes.
TEST_F(LifecycleTest, DeactivatingAParentDisablesTheSubtree) {
    GameObject* parent = GameObject::Create("P");
    GameObject* child = GameObject::Create("C");
    child->transform()->SetParent(parent->transform());
    child->AddComponent<Recorder>();
    Journal::Clear();
    parent->SetActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());
    EXPECT_EQ(Journal::lines(), (Lines{"C.OnDisable"}));
    Journal::Clear();
    // The child is already inactive through its parent, so switching it off adds no line. It does
    // keep the child off when the parent comes back.
    child->SetActive(false);
    parent->SetActive(true);
    EXPECT_TRUE(Journal::lines().empty()) << "the child stays inactive by itself";
    child->SetActive(true);
    EXPECT_EQ(Journal::lines(), (Lines{"C.OnEnable"}));
}

// Two walks over the tree, each with the parent first: the whole subtree is disabled before the
// first OnDestroy runs.
TEST_F(LifecycleTest, DestroyingATreeDisablesAllThenDestroysAll) {
    GameObject* parent = GameObject::Create("P");
    parent->AddComponent<Recorder>();
    GameObject* child = GameObject::Create("C");
    child->transform()->SetParent(parent->transform());
    child->AddComponent<Recorder>();
    Journal::Clear();
    Object::DestroyImmediate(parent);
    EXPECT_EQ(Journal::lines(), (Lines{"P.OnDisable", "C.OnDisable", "P.OnDestroy", "C.OnDestroy"}));
    EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), 0);
}

// PhasesOf gives a bit mask of the phases a type takes part in, and a type that overrides none
// gets 0. The mask for Recorder is cut to four bits, so other phases it may have do not matter
// here.
TEST_F(LifecycleTest, OnlyOverridingComponentsJoinPhases) {
    for (int i = 0; i < 3; ++i) GameObject::Create("P" + std::to_string(i))->AddComponent<Plain>();
    EXPECT_EQ(PhasesOf<Plain>(), 0u);
    EXPECT_EQ(PhasesOf<Recorder>() & (kPhaseUpdate | kPhaseLateUpdate | kPhaseFixedUpdate | kPhaseStart),
              kPhaseUpdate | kPhaseLateUpdate | kPhaseFixedUpdate | kPhaseStart);
    EXPECT_EQ(PhasesOf<Transform>(), 0u);
}

// Phase methods inherited and overridden again: each component's passes reach
// its own class's method, wherever in the hierarchy it is defined.
class BaseTicker : public Behaviour {
public:
    void Update() override { Journal::Add(gameObject()->name() + ".Base.Update"); }
    void LateUpdate() override { Journal::Add(gameObject()->name() + ".Base.LateUpdate"); }
};
class Inherits : public BaseTicker {};
class Overrides : public BaseTicker {
public:
    void Update() override { Journal::Add(gameObject()->name() + ".Own.Update"); }
};

// A pass covers all components before the next one begins, so the three Update lines come before
// the LateUpdate lines. Overrides replaces only Update, so its LateUpdate still comes from the
// base.
TEST_F(LifecycleTest, PassesCallTheComponentsOwnOverride) {
    GameObject::Create("B")->AddComponent<BaseTicker>();
    GameObject::Create("I")->AddComponent<Inherits>();
    GameObject::Create("O")->AddComponent<Overrides>();
    Journal::Clear();
    Step();
    EXPECT_EQ(Journal::lines(), (Lines{"B.Base.Update", "I.Base.Update", "O.Own.Update", "B.Base.LateUpdate",
                                       "I.Base.LateUpdate", "O.Base.LateUpdate"}));
}

// Throws fails in both frames, giving two logged exceptions: a failure does not disable the
// component. The Recorder created after it still gets both of its updates.
TEST_F(LifecycleTest, ExceptionInUpdateIsLoggedAndTheLoopGoesOn) {
    struct Throws : Behaviour {
        void Update() override { throw std::runtime_error("boom"); }
    };
    GameObject::Create("T")->AddComponent<Throws>();
    GameObject::Create("A")->AddComponent<Recorder>();
    Step(2);
    EXPECT_EQ(log().Count(LogType::Exception), 2);
    EXPECT_TRUE(log().Contains("boom"));
    EXPECT_EQ(Journal::Of("A.Update").size(), 2u);
}

TEST_F(LifecycleTest, FixedUpdateRunsPerFixedStep) {
    GameObject::Create("A")->AddComponent<Recorder>();
    Journal::Clear();
    rt().StepFrame(0.1);  // five 0.02 s steps
    EXPECT_EQ(Journal::Of("A.FixedUpdate").size(), 5u);
    Journal::Clear();
    rt().StepFrame(1.0);  // capped by the maximum delta of 1/3 s
    // 1/3 s holds 16 whole steps of 0.02 s (16.67). Without the cap, 1.0 s would give 50.
    EXPECT_EQ(Journal::Of("A.FixedUpdate").size(), 16u);
}

// Pause and focus are reported when the state changes, with the new value. Shutdown makes the quit
// call itself, so no frame has to be stepped.
TEST_F(LifecycleTest, ApplicationCallbacks) {
    struct AppAware : Behaviour {
        void OnApplicationPause(bool p) override { Journal::Add(std::string("pause ") + (p ? "1" : "0")); }
        void OnApplicationFocus(bool f) override { Journal::Add(std::string("focus ") + (f ? "1" : "0")); }
        void OnApplicationQuit() override { Journal::Add("quit"); }
    };
    GameObject::Create("A")->AddComponent<AppAware>();
    rt().runtime().SetPaused(true);
    rt().runtime().SetPaused(true);  // no change, no call
    rt().runtime().SetPaused(false);
    rt().runtime().SetFocused(false);
    rt().runtime().Shutdown();
    EXPECT_EQ(Journal::lines(), (Lines{"pause 1", "pause 0", "focus 0", "quit"}));
}

}  // namespace
