/*
 * Builds sequences of tweens, intervals and callbacks, steps the engine by fixed frame times and
 * compares values and callback order with a timeline worked out by hand. Callbacks made with Note
 * leave their text in the fixture's shared list of calls, so one list shows both which ran and in
 * what order. Later tests cover loops, easing, nesting, a kill from inside a callback, and the
 * rule that a tween placed in a sequence is controlled through that sequence alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TweenTestSupport.h"
#include "engine/math/Mathf.h"

namespace engine::tweentest {
namespace {

using Strings = std::vector<std::string>;

class SequenceTest : public TweenFixture {
protected:
    // A linear tween of `v` from 0 to 1.
    Tween Of(float& v, float duration) {
        // Both lambdas hold v by reference, so the float must outlive the tween. The ease is set
        // explicitly so that the expected values do not depend on the default one.
        return Tween::To([&v] { return v; }, [&v](float x) { v = x; }, 1.0f, duration).SetEase(Ease::Linear);
    }
    // Gives the signed angle from 0, so that a rotation of -10 degrees reads as -10 even if the
    // Euler angle is reported as 350.
    float ZOf(Transform* t) { return Mathf::DeltaAngle(0, t->localEulerAngles().z); }
};

TEST_F(SequenceTest, ItemsPlayAtTheirPlaces) {
    float a = 0, b = 0, c = 0, d = 0;
    Tween s = Tween::Sequence()
                  .Append(Of(a, 1))              // 0 .. 1
                  .Join(Of(b, 0.5f))             // 0 .. 0.5
                  .AppendInterval(0.5f)          // to 1.5
                  .AppendCallback(Note("1.5"))   // at 1.5
                  .Append(Of(c, 1))              // 1.5 .. 2.5
                  .Insert(0.25f, Of(d, 0.5f))    // 0.25 .. 0.75
                  .InsertCallback(2, Note("2"))  // at 2
                  .OnComplete(Note("complete"));
    // Append and AppendInterval extend the end: 1 + 0.5 + 1 = 2.5. Join and Insert place their
    // tweens inside that span and add nothing.
    EXPECT_FLOAT_EQ(s.Duration(), 2.5f);
    const struct {
        float a, b, c, d;
        Strings calls;
    } frames[] = {
        // every 0.25 s
        {0.25f, 0.5f, 0, 0, {}},
        {0.5f, 1, 0, 0.5f, {}},
        {0.75f, 1, 0, 1, {}},
        {1, 1, 0, 1, {}},
        {1, 1, 0, 1, {}},
        {1, 1, 0, 1, {"1.5"}},
        {1, 1, 0.25f, 1, {"1.5"}},
        {1, 1, 0.5f, 1, {"1.5", "2"}},
        {1, 1, 0.75f, 1, {"1.5", "2"}},
        {1, 1, 1, 1, {"1.5", "2", "complete"}},
    };
    int n = 0;
    for (const auto& f : frames) {
        // The sixth frame ends at 1.5 s: its callback has run, but c, which starts at that moment,
        // is still 0. The tenth ends at 2.5 s, where c finishes and OnComplete runs.
        Frame(0.25);
        ++n;
        EXPECT_FLOAT_EQ(a, f.a) << "frame " << n;
        EXPECT_FLOAT_EQ(b, f.b) << "frame " << n;
        EXPECT_FLOAT_EQ(c, f.c) << "frame " << n;
        EXPECT_FLOAT_EQ(d, f.d) << "frame " << n;
        EXPECT_EQ(calls, f.calls) << "frame " << n;
    }
    // A sequence that has completed is no longer active, though the handle is still held.
    EXPECT_FALSE(s.IsActive());
}

TEST_F(SequenceTest, PrependMovesEverythingLater) {
    float a = 0, b = 0, c = 0;
    Tween s = Tween::Sequence()
                  .Append(Of(a, 1))        // ends up at 0.75 .. 1.75
                  .PrependInterval(0.5f)   // 0.5 .. 1.5 so far
                  .Prepend(Of(b, 0.25f))   // 0 .. 0.25
                  .Join(Of(c, 0.25f));     // with the prepended one
    // Each prepend shifts what is already there: a starts at 0.5, then at 0.5 + 0.25 = 0.75, and
    // ends at 1.75. Join follows the latest tween added, so c starts at 0 with b, not with a.
    EXPECT_FLOAT_EQ(s.Duration(), 1.75f);
    Frame(0.25);
    EXPECT_FLOAT_EQ(b, 1);
    EXPECT_FLOAT_EQ(c, 1);
    EXPECT_FLOAT_EQ(a, 0);
    Frame(1);
    // At 1.25 s, a is 0.5 s into its run from 0.75 to 1.75.
    EXPECT_FLOAT_EQ(a, 0.5f);
}

TEST_F(SequenceTest, ASwingStartsEachStepWhereTheLastEndedAndLoops) {
    // Up 10 degrees, down to -10, back: a quarter, a half and a quarter of
    // one second, twice.
    Transform* t = Make();
    t->set_localEulerAngles({0, 0, 0});
    int steps = 0;
    Tween::Sequence()
        .Append(Tween::LocalRotate(t, {0, 0, 10}, 0.25f).SetEase(Ease::Linear))
        .Append(Tween::LocalRotate(t, {0, 0, -10}, 0.5f).SetEase(Ease::Linear))
        .Append(Tween::LocalRotate(t, {0, 0, 0}, 0.25f).SetEase(Ease::Linear))
        .SetLoops(2)
        .OnStepComplete([&] { ++steps; });
    // The middle step takes its start from the 10 degrees the first one reached, so it covers 20
    // degrees in 0.5 s, or 5 per frame. The second loop must repeat the same angles.
    const float z[] = {5, 10, 5, 0, -5, -10, -5, 0};  // every 1/8 s
    for (int loop = 0; loop < 2; ++loop)
        for (float expected : z) {
            Frame(0.125);
            EXPECT_NEAR(ZOf(t), expected, 1e-3) << "loop " << loop;
        }
    // OnStepComplete counts loops of the sequence, not the six tween runs inside it.
    EXPECT_EQ(steps, 2);
}

TEST_F(SequenceTest, SequenceLoopsByTheirType) {
    struct Case {
        const char* name;
        LoopType type;
        std::vector<float> x;  // every 0.25 s; one loop moves x from 0 to 1 in 0.5 s
        Strings calls;         // from the callbacks at 0 and at the end
    };
    // At 0.5 s a restarting sequence already shows the start of its second loop, x = 0, while its
    // last frame stays at the end, x = 1. Incremental carries the first loop's distance on, so the
    // second runs from 1 to 2.
    const Case cases[] = {
        {"restart", LoopType::Restart, {0.5f, 0, 0.5f, 1}, {"start", "end", "start", "end"}},
        {"yoyo: callbacks forward only", LoopType::Yoyo, {0.5f, 1, 0.5f, 0}, {"start", "end"}},
        {"incremental", LoopType::Incremental, {0.5f, 1, 1.5f, 2}, {"start", "end", "start", "end"}},
    };
    for (const Case& c : cases) {
        // The list of calls is shared by all cases, so it has to be emptied for each one; a new
        // transform likewise keeps the last case's position out.
        calls.clear();
        Transform* t = Make();
        Tween::Sequence()
            .InsertCallback(0, Note("start"))
            .Append(Tween::LocalMoveX(t, 1, 0.5f).SetEase(Ease::Linear))
            .AppendCallback(Note("end"))
            .SetLoops(2, c.type);
        for (std::size_t i = 0; i < c.x.size(); ++i) {
            Frame(0.25);
            EXPECT_FLOAT_EQ(t->localPosition().x, c.x[i]) << c.name << ", frame " << i + 1;
        }
        EXPECT_EQ(calls, c.calls) << c.name;
    }
}

TEST_F(SequenceTest, ASequenceEaseShapesItsTimeline) {
    float a = 0, b = 0;
    // The ease bends the time of the whole sequence: at 0.75 s the timeline stands at 0.75² =
    // 0.5625 s, which is 0.0625 s into b, or 0.125 of its 0.5 s.
    Tween::Sequence().Append(Of(a, 0.5f)).Append(Of(b, 0.5f)).SetEase(Ease::InQuad);
    Frame(0.5);  // the timeline is at 0.25 of 1 s
    EXPECT_FLOAT_EQ(a, 0.5f);
    EXPECT_FLOAT_EQ(b, 0);
    Frame(0.25);  // 0.5625
    EXPECT_FLOAT_EQ(a, 1);
    EXPECT_FLOAT_EQ(b, 0.125f);
}

TEST_F(SequenceTest, DelayAndNestingAndCompleteJump) {
    float a = 0, b = 0;
    Tween inner = Tween::Sequence().Append(Of(a, 0.5f)).AppendCallback(Note("inner callback"));
    Tween outer = Tween::Sequence()
                      .Append(inner)
                      .Append(Of(b, 0.5f))
                      .AppendInterval(1)
                      .SetDelay(0.5f)
                      .SetLoops(2)
                      .OnComplete(Note("complete"));
    // One loop is 0.5 for the inner sequence, 0.5 for b and 1 for the interval; two loops make 4.
    EXPECT_FLOAT_EQ(outer.Duration(false), 2);
    EXPECT_FLOAT_EQ(outer.Duration(), 4) << "the delay is not part of the duration";
    Frame(0.75);  // 0.25 into the first loop
    EXPECT_FLOAT_EQ(a, 0.5f);
    // 2.75 s have passed; less the single delay of 0.5 that is 2.25, or 0.25 into the second loop.
    // This one frame crosses the inner callback at 0.5 and the loop's end, so the callback has run
    // once and b is back at 0.
    Frame(2.0);  // 0.25 into the second loop: no second delay
    EXPECT_FLOAT_EQ(a, 0.5f);
    EXPECT_FLOAT_EQ(b, 0);
    EXPECT_EQ(calls, Strings{"inner callback"});
    outer.Complete();
    EXPECT_FLOAT_EQ(a, 1);
    EXPECT_FLOAT_EQ(b, 1);
    EXPECT_EQ(calls, (Strings{"inner callback", "complete"})) << "a jump runs no callbacks inside";
    EXPECT_FALSE(outer.IsActive());
    EXPECT_FALSE(inner.IsActive()) << "the tweens inside die with their sequence";
}

TEST_F(SequenceTest, ACallbackMayKillItsSequenceAndStartANewOne) {
    Transform* t = Make();
    Tween next;
    Tween first = Tween::Sequence()
                      .Append(Tween::LocalMoveX(t, 1, 0.25f).SetEase(Ease::Linear))
                      .AppendCallback([&] {
                          // The kill must come before the new sequence is made, because both use
                          // the id "pulse" and a later kill would take the new one too.
                          Tweens::Kill("pulse");
                          next = Tween::Sequence()
                                     .Append(Tween::LocalMoveX(t, 3, 0.5f).SetEase(Ease::Linear))
                                     .SetId("pulse")
                                     .SetLoops(-1);
                      })
                      .Append(Tween::LocalMoveX(t, -5, 0.25f))
                      .SetId("pulse")
                      .OnKill(Note("first killed"));
    Frame(0.25);
    EXPECT_FALSE(first.IsActive());
    EXPECT_EQ(calls, Strings{"first killed"});
    EXPECT_FLOAT_EQ(t->localPosition().x, 1) << "nothing after the callback ran";
    Frame(0.25);
    // The new sequence starts from x = 1, where the first one stopped, and is half way to 3 after
    // 0.25 of its 0.5 s.
    EXPECT_FLOAT_EQ(t->localPosition().x, 2);
    EXPECT_TRUE(next.IsActive());
    EXPECT_EQ(tweens().ActiveCount(), 1u);
}

TEST_F(SequenceTest, TweensInsideASequenceBelongToIt) {
    Transform* t = Make();
    Tween inner = Tween::Move(t, {1, 0, 0}, 1).SetId("inner");
    Tween s = Tween::Sequence().Append(inner);
    EXPECT_TRUE(inner.IsInSequence());
    EXPECT_EQ(Tweens::Kill("inner"), 0) << "ids do not reach into sequences";
    EXPECT_EQ(Tweens::KillTarget(t), 0);
    // Kill and Pause on a tween inside a sequence only log a warning, one each, and leave it
    // active.
    inner.Kill();
    inner.Pause();
    EXPECT_TRUE(inner.IsActive());
    EXPECT_EQ(log().CountContaining("control the sequence instead"), 2);
    inner.SetLoops(3);
    EXPECT_TRUE(log().Contains("its timing is fixed"));

    struct Refusal {
        const char* name;
        std::function<void()> add;
        const char* message;
    };
    Tween started = Tween::Move(Make(), {1, 0, 0}, 1);
    // This frame starts both the loose tween and s, which two of the refusals below rely on. The
    // sequences fresh and other are made after it, so they still accept tweens.
    Frame(0.25);
    Tween fresh = Tween::Sequence();
    Tween other = Tween::Sequence();
    // The actions run in this order on shared sequences. The last one first puts other into fresh,
    // which is allowed, and only then is its AppendInterval refused.
    const Refusal refusals[] = {
        {"a started tween", [&] { fresh.Append(started); }, "the tween has started"},
        {"a tween of another sequence", [&] { fresh.Append(inner); }, "in a sequence already"},
        {"itself", [&] { fresh.Append(fresh); }, "cannot hold itself"},
        {"into a started sequence", [&] { s.Append(Tween::Move(t, {0, 0, 0}, 1)); }, "the sequence has started"},
        {"into a sequence inside another", [&] { fresh.Append(other); other.AppendInterval(1); },
         "inside another sequence"},
    };
    for (const Refusal& r : refusals) {
        // Clearing first makes sure the warning found comes from this case.
        log().Clear();
        r.add();
        EXPECT_TRUE(log().Contains(LogType::Warning, r.message)) << r.name << "\n" << log().Dump();
    }
    // A duration of 0 also shows that none of the refused tweens was added.
    EXPECT_FLOAT_EQ(fresh.Duration(), 0) << "the sequence inside is empty";

    Tween endless = Tween::Move(Make(), {1, 0, 0}, 0.5f).SetLoops(-1);
    fresh = Tween::Sequence().Append(endless);
    EXPECT_FLOAT_EQ(fresh.Duration(), 0.5f) << "endless loops play once in a sequence";
    // Appending to a plain tween throws, unlike the refusals above, which log a warning and go on.
    EXPECT_THROW(started.Append(endless), std::invalid_argument) << "only sequences take tweens";
}

}  // namespace
}  // namespace engine::tweentest
