/*
 * Drives a LiteSM by hand through requests, Update calls and typed parameters, then compares what
 * its states report with the expected order. The shared fixture holds one machine and one log:
 * recorded states append a line per callback, and TakeLog hands the lines over and empties the
 * log, so a check covers just what happened since the last take. Naming a state in set_NextState
 * only records a request, so the tests pair it with an Update that carries it out. The object
 * parameter test builds on the runtime fixture instead, because it has to create and destroy game
 * objects.
 */
#include "app/LiteSM.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "support/RuntimeTest.h"

namespace VESKO {
namespace {

// Registers states whose callbacks write "enter:A", "update:A", "exit:A".
class LiteSMTest : public ::testing::Test {
protected:
    // The callbacks take the name from the state they are handed, so a line in the log also proves
    // which state the machine passed. The returned pointer is not owning: the machine keeps the
    // state.
    LiteState* AddRecorded(const std::string& name) {
        return sm.Add(
            name, [this](LiteState* s) { log.push_back("enter:" + s->Name); },
            [this](LiteState* s) { log.push_back("update:" + s->Name); },
            [this](LiteState* s) { log.push_back("exit:" + s->Name); });
    }
    // The exchange returns the old lines and leaves an empty log behind. Tests also call it as a
    // bare statement to throw away the lines their setup produced.
    std::vector<std::string> TakeLog() { return std::exchange(log, {}); }
    using Log = std::vector<std::string>;

    LiteSM sm;
    Log log;
};

using LiteSMTransitionTest = LiteSMTest;
using LiteSMParamTest = LiteSMTest;

TEST_F(LiteSMTransitionTest, RequestIsCarriedOutByTheNextUpdateAndUpdatesFollow) {
    LiteState* a = AddRecorded("A");
    EXPECT_EQ(sm.CurState(), nullptr);
    EXPECT_EQ(sm.NextState(), "None");

    sm.set_NextState("A");
    EXPECT_EQ(sm.CurState(), nullptr);  // not before the update
    EXPECT_EQ(sm.NextState(), "A");

    // The time given to the entering update is not counted: 0.5 goes in and TickTime stays 0. The
    // two updates after it add 0.25 and 0.5, giving 0.75 and two loops.
    sm.Update(0.5f);  // enters only: no update in the same call
    EXPECT_EQ(sm.CurState(), a);
    EXPECT_EQ(sm.NextState(), "None");
    EXPECT_EQ(a->LastState, "None");
    EXPECT_EQ(a->LoopTimes, 0);
    EXPECT_FLOAT_EQ(a->TickTime, 0.0f);
    EXPECT_EQ(TakeLog(), Log{"enter:A"});

    sm.Update(0.25f);
    EXPECT_EQ(a->LoopTimes, 1);
    EXPECT_FLOAT_EQ(a->TickTime, 0.25f);
    sm.Update(0.5f);
    EXPECT_EQ(a->LoopTimes, 2);
    EXPECT_FLOAT_EQ(a->TickTime, 0.75f);
    // The outer parentheses are needed because the comma inside the braces would otherwise split
    // the macro's arguments.
    EXPECT_EQ(TakeLog(), (Log{"update:A", "update:A"}));
}

TEST_F(LiteSMTransitionTest, MovingOnExitsBeforeEnteringAndRestartsTheCounters) {
    LiteState* a = AddRecorded("A");
    LiteState* b = AddRecorded("B");
    // B runs first so that it has counters to lose: one update enters it and two more bring
    // LoopTimes to 2 before A takes over. Without this the zero checked after the second entry
    // would prove nothing.
    sm.set_NextState("B");
    sm.Update(0.1f);
    sm.Update(0.1f);
    sm.Update(0.1f);
    sm.set_NextState("A");
    sm.Update(0.1f);
    TakeLog();
    ASSERT_EQ(b->LoopTimes, 2);

    sm.set_NextState("B");
    sm.Update(0.3f);
    EXPECT_EQ(TakeLog(), (Log{"exit:A", "enter:B"}));
    EXPECT_EQ(sm.CurState(), b);
    EXPECT_EQ(b->LastState, "A");
    EXPECT_EQ(b->LoopTimes, 0);
    EXPECT_FLOAT_EQ(b->TickTime, 0.0f);
    // A was entered from B during the setup, and leaving A does not touch the name it recorded
    // then.
    EXPECT_EQ(a->LastState, "B");
}

TEST_F(LiteSMTransitionTest, AskingForTheCurrentStateCancelsAPendingMove) {
    LiteState* a = AddRecorded("A");
    AddRecorded("B");
    sm.set_NextState("A");
    sm.Update(0.1f);
    TakeLog();

    // A is current, so the second request puts the pending name back to "None" rather than
    // queueing a re-entry. The next update is then an ordinary one for A, with neither an exit nor
    // an enter in the log.
    sm.set_NextState("B");
    sm.set_NextState("A");
    EXPECT_EQ(sm.NextState(), "None");
    sm.Update(0.1f);
    EXPECT_EQ(sm.CurState(), a);
    EXPECT_EQ(TakeLog(), Log{"update:A"});
}

TEST_F(LiteSMTransitionTest, RequestingNoneLeavesAtOnce) {
    AddRecorded("A");
    sm.set_NextState("None");  // nothing current: nothing to leave
    EXPECT_EQ(TakeLog(), Log{});

    sm.set_NextState("A");
    sm.Update(0.1f);
    TakeLog();
    // Unlike a request for a named state, this one runs the exit callback inside the setter, so
    // the log is checked before any Update. The update that follows finds no current state and
    // calls nothing.
    sm.set_NextState("None");
    EXPECT_EQ(TakeLog(), Log{"exit:A"});
    EXPECT_EQ(sm.CurState(), nullptr);
    sm.Update(0.1f);
    EXPECT_EQ(TakeLog(), Log{});
}

TEST_F(LiteSMTransitionTest, LockIgnoresNewRequestsButKeepsThePendingOne) {
    AddRecorded("A");
    LiteState* b = AddRecorded("B");
    sm.set_StateLocked(true);
    EXPECT_TRUE(sm.StateLocked());
    // The lock acts when the request is made: the name is dropped here, not held back until the
    // lock is released.
    sm.set_NextState("A");
    EXPECT_EQ(sm.NextState(), "None");

    sm.set_StateLocked(false);
    sm.set_NextState("B");
    // B was requested before the lock, so Update still enters it. The later request for A is
    // refused and does not overwrite the pending name.
    sm.set_StateLocked(true);
    sm.set_NextState("A");
    sm.Update(0.1f);
    EXPECT_EQ(sm.CurState(), b);

    sm.set_NextState("None");  // locked: no exit either
    EXPECT_EQ(sm.CurState(), b);
    EXPECT_EQ(TakeLog(), Log{"enter:B"});
}

TEST_F(LiteSMTransitionTest, UnknownStateThrowsEveryUpdateUntilReplaced) {
    LiteState* a = AddRecorded("A");
    AddRecorded("B");
    sm.set_NextState("A");
    sm.Update(0.1f);
    TakeLog();

    // The lookup has to fail before anything else changes: A is neither exited nor updated, and
    // the request stays pending. That is why the second Update throws in the same way, until a
    // request for a known state replaces the name.
    sm.set_NextState("Missing");
    EXPECT_THROW(sm.Update(0.1f), engine::KeyNotFoundError);
    EXPECT_THROW(sm.Update(0.1f), engine::KeyNotFoundError);
    EXPECT_EQ(sm.CurState(), a);
    EXPECT_EQ(sm.NextState(), "Missing");
    EXPECT_EQ(a->LoopTimes, 0);
    EXPECT_EQ(TakeLog(), Log{});

    sm.set_NextState("B");
    sm.Update(0.1f);
    EXPECT_EQ(TakeLog(), (Log{"exit:A", "enter:B"}));
}

TEST_F(LiteSMTransitionTest, RequestFromAnEnterCallbackIsKept) {
    AddRecorded("B");
    // The callback asks for B while the request for A is still being carried out. If the machine
    // reset its pending name after calling enter, B would be lost, so the reset has to come first.
    sm.Add("A", [this](LiteState*) { sm.set_NextState("B"); }, nullptr, nullptr);
    sm.set_NextState("A");
    sm.Update(0.1f);
    EXPECT_EQ(sm.NextState(), "B");
    sm.Update(0.1f);
    EXPECT_EQ(sm.CurState()->Name, "B");
    EXPECT_EQ(sm.CurState()->LastState, "A");
}

TEST_F(LiteSMTransitionTest, ClearDropsStatesWithoutExitAndKeepsTheRest) {
    AddRecorded("A");
    AddRecorded("B");
    sm.SetIntParam("hp", 5);
    sm.set_NextState("A");
    sm.Update(0.1f);
    sm.set_NextState("B");
    TakeLog();

    // Clear removes the states and the current one but leaves parameters and the pending name
    // alone. The kept request for B therefore throws until a state of that name is added again,
    // after which the next Update enters it.
    sm.Clear();
    EXPECT_EQ(TakeLog(), Log{});
    EXPECT_EQ(sm.CurState(), nullptr);
    EXPECT_EQ(sm.NextState(), "B");
    EXPECT_EQ(sm.GetIntParam("hp", 0), 5);
    EXPECT_THROW(sm.Update(0.1f), engine::KeyNotFoundError);  // B went with the rest
    AddRecorded("B");
    sm.Update(0.1f);
    EXPECT_EQ(TakeLog(), Log{"enter:B"});
}

TEST_F(LiteSMTransitionTest, ClearFromInsideACallbackIsSafe) {
    int updates = 0;
    // The callback removes the very state that is running it, so the machine must keep that state
    // alive until the call returns. Of the three updates below, the first enters A, the second
    // runs this callback and the third finds no state, hence a count of 1.
    sm.Add("A", nullptr, [&](LiteState* s) {
        ++updates;
        sm.Clear();
        EXPECT_EQ(s->Name, "A");  // still alive while its callback runs
    }, nullptr);
    sm.set_NextState("A");
    sm.Update(0.1f);
    sm.Update(0.1f);
    sm.Update(0.1f);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(sm.CurState(), nullptr);
}

// Counts notifications in a subclass. Enter and update pass the call on to the base class, whose
// update keeps LoopTimes; an override that left that call out would stop the counter.
class CountingState : public LiteState {
public:
    int enters = 0, updates = 0, exits = 0;
    void OnNotifyEnter() override {
        ++enters;
        LiteState::OnNotifyEnter();
    }
    void OnNotifyUpdate() override {
        ++updates;
        LiteState::OnNotifyUpdate();
    }
    void OnNotifyExit() override { ++exits; }
};

TEST_F(LiteSMTest, AddNamesAndOwnsTheStateAndSubclassesSeeTheNotifications) {
    auto owned = std::make_unique<CountingState>();
    // The plain pointer is taken before the move, because the unique_ptr is null afterwards.
    CountingState* raw = owned.get();
    CountingState* added = sm.Add("Walk", std::move(owned));
    EXPECT_EQ(added, raw);
    EXPECT_EQ(raw->Name, "Walk");
    EXPECT_EQ(raw->Performer, &sm);

    sm.set_NextState("Walk");
    sm.Update(0.1f);
    sm.Update(0.1f);
    sm.set_NextState("None");
    EXPECT_EQ(raw->enters, 1);
    EXPECT_EQ(raw->updates, 1);
    EXPECT_EQ(raw->LoopTimes, 1);  // the base part still ran
    EXPECT_EQ(raw->exits, 1);

    LiteState* shared = sm.Add("Run", std::make_shared<LiteState>());
    EXPECT_EQ(shared->Name, "Run");
    // The null has to be a typed shared_ptr to select this overload, which rejects it with an
    // argument error.
    EXPECT_THROW(sm.Add("Null", std::shared_ptr<LiteState>()), engine::ArgumentError);
}

TEST_F(LiteSMTest, DuplicateNameThrowsAndKeepsTheFirst) {
    LiteState* first = AddRecorded("A");
    EXPECT_THROW(sm.Add("A", std::make_unique<LiteState>()), engine::DuplicateKeyError);
    // Both ways of adding a state refuse a taken name, and the state registered first stays in
    // place and can still be entered.
    EXPECT_THROW(sm.Add("A", nullptr, nullptr, nullptr), engine::DuplicateKeyError);
    sm.set_NextState("A");
    sm.Update(0.1f);
    EXPECT_EQ(sm.CurState(), first);
    EXPECT_EQ(TakeLog(), Log{"enter:A"});
}

TEST_F(LiteSMParamTest, EachTypeHasItsOwnMapWithDefaults) {
    EXPECT_EQ(sm.GetIntParam("x", -1), -1);
    EXPECT_EQ(sm.SetIntParam("x", 3), 3);
    EXPECT_EQ(sm.GetIntParam("x", -1), 3);
    // The int stored under "x" is invisible to the other types, so each of them still returns its
    // own default.
    EXPECT_EQ(sm.GetStringParam("x", "none"), "none");
    EXPECT_FLOAT_EQ(sm.GetFloatParam("x", 1.5f), 1.5f);
    EXPECT_EQ(sm.GetLongParam("x", 7), 7);
    EXPECT_TRUE(sm.GetBoolParam("x", true));

    EXPECT_EQ(sm.SetIntParam("x", 4), 4);  // replaces
    EXPECT_EQ(sm.GetIntParam("x", -1), 4);
    EXPECT_EQ(sm.SetStringParam("x", "hello"), "hello");
    EXPECT_EQ(sm.GetStringParam("x", "none"), "hello");
    EXPECT_FLOAT_EQ(sm.SetFloatParam("x", 2.25f), 2.25f);
    EXPECT_FLOAT_EQ(sm.GetFloatParam("x", 0.0f), 2.25f);
    // 2 to the power of 40 does not fit in 32 bits and would be cut to 0, so this catches a long
    // stored as an int.
    EXPECT_EQ(sm.SetLongParam("x", 1LL << 40), 1LL << 40);
    EXPECT_EQ(sm.GetLongParam("x", 0), 1LL << 40);
    EXPECT_FALSE(sm.SetBoolParam("x", false));
    EXPECT_FALSE(sm.GetBoolParam("x", true));
    EXPECT_EQ(sm.GetIntParam("x", -1), 4);

    const engine::Vector3 fallback{1, 2, 3};
    EXPECT_EQ(sm.GetVec3Param("v").x, 0.0f);
    // The key is still unset after the read above, so that read did not store the zero vector it
    // returned.
    EXPECT_EQ(sm.GetVec3Param("v", fallback).z, 3.0f);
    sm.SetVec3Param("v", {4, 5, 6});
    const engine::Vector3 stored = sm.GetVec3Param("v");
    EXPECT_EQ(stored.x, 4.0f);
    EXPECT_EQ(stored.y, 5.0f);
    EXPECT_EQ(stored.z, 6.0f);
    EXPECT_EQ(sm.GetVec3Param("v", fallback).x, 4.0f);
}

class LiteSMGameObjectTest : public RuntimeTest {};

TEST_F(LiteSMGameObjectTest, ObjectParamsReadNullOnceTheObjectIsGone) {
    LiteSM sm;
    engine::GameObject* fallback = engine::GameObject::Create("fallback");
    EXPECT_EQ(sm.GetGameObjParam("target"), nullptr);
    EXPECT_EQ(sm.GetGameObjParam("target", fallback), fallback);

    engine::GameObject* go = engine::GameObject::Create("target");
    EXPECT_EQ(sm.SetGameObjParam("target", go), go);
    EXPECT_EQ(sm.GetGameObjParam("target"), go);
    EXPECT_EQ(sm.GetGameObjParam("target", fallback), go);

    // The entry for "target" outlives the object. A fallback applies only to a key with no entry,
    // so both reads give null from here on.
    engine::Object::DestroyImmediate(go);
    EXPECT_EQ(sm.GetGameObjParam("target"), nullptr);
    EXPECT_EQ(sm.GetGameObjParam("target", fallback), nullptr);  // stored, though gone
}

}  // namespace
}  // namespace VESKO
