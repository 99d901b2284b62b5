/*
 * Steps a runtime frame by frame and checks what tweens leave behind: property values, the order
 * of callbacks, and what a handle answers. Tests make their tweens on fresh transforms, on the
 * fixture's float or on local variables, advance the clock with Frame, then read the result. Many
 * are tables of cases run by one loop, so a case has to end, kill or rewind its tween before the
 * next one reads the same state. Most frame lengths are binary fractions such as 0.25 or 0.125,
 * which add up exactly and land on step and loop boundaries.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "TweenTestSupport.h"
#include "engine/assets/AnimationCurve.h"
#include "engine/assets/Material.h"
#include "engine/assets/Shader.h"
#include "engine/core/Component.h"
#include "engine/core/Coroutine.h"
#include "engine/math/Mathf.h"
#include "engine/math/Random.h"
#include "engine/render/SpriteRenderer.h"

namespace engine::tweentest {
namespace {

using Strings = std::vector<std::string>;

// gtest builds a new fixture for each TEST_F, so value and calls start empty in every test. They
// do not reset between the cases of a table, which is why some loops clear them by hand.
class TweenTest : public TweenFixture {};

// The expected numbers are 4 times the eased time. At a quarter of the way Linear gives 4·0.25 =
// 1, OutQuad 4·(1 - 0.75²) = 1.75 and InQuad 4·0.25² = 0.25.
TEST_F(TweenTest, AMoveFollowsItsEaseFromTheFrameItIsMade) {
    struct Case {
        const char* name;
        std::optional<Ease> ease;
        float x[4];  // after each 0.25 s frame
    };
    const Case cases[] = {
        {"Linear", Ease::Linear, {1, 2, 3, 4}},
        {"no ease set: OutQuad", std::nullopt, {1.75f, 3, 3.75f, 4}},
        {"InQuad", Ease::InQuad, {0.25f, 1, 2.25f, 4}},
    };
    for (const Case& c : cases) {
        // A fresh transform at the origin for each case, since the tween starts from the position
        // it finds there.
        Transform* t = Make();
        int completed = 0, killed = 0;
        Tween tw = Tween::Move(t, {4, 0, 0}, 1).OnComplete([&] { ++completed; }).OnKill([&] { ++killed; });
        // With no ease in the case SetEase is not called at all, so the tween keeps the default it
        // took when it was made.
        if (c.ease) tw.SetEase(*c.ease);
        for (float x : c.x) {
            Frame(0.25);
            EXPECT_FLOAT_EQ(t->position().x, x) << c.name;
        }
        EXPECT_FALSE(tw.IsActive()) << c.name << ": completed tweens are killed";
        // One frame past the end: the counts below must still be 1, so neither callback may run
        // again.
        Frame(0.25);
        EXPECT_EQ(completed, 1) << c.name;
        EXPECT_EQ(killed, 1) << c.name;
    }
    EXPECT_EQ(tweens().HeldCount(), 0u) << "killed tweens are dropped after the step";

    // A curve stands for the tween's time over its own span (here 0..2 s of
    // curve for 1 s of tween): at half time it reads the curve at 1.
    Transform* t = Make();
    // The curve rises from 0 at time 0 to 0.5 at time 2. Half of the tween reads it at time 1,
    // which gives 0.25, and 0.25 of the way to 4 is x = 1.
    Tween::Move(t, {4, 0, 0}, 1).SetEase(AnimationCurve::Linear(0, 0, 2, 0.5f));
    Frame(0.5);
    EXPECT_FLOAT_EQ(t->position().x, 1);
}

TEST_F(TweenTest, TheDefaultEaseIsPerRuntimeAndReadWhenATweenIsMade) {
    EXPECT_EQ(Tween::defaultEaseType(), Ease::OutQuad);
    // An ease set on the tween itself must survive the change of default on the next line: half
    // way it still reads 0.5, where InQuad would give 0.25.
    Tween before = Value(1, 1);  // Linear set explicitly
    Tween::set_defaultEaseType(Ease::InQuad);
    Transform* t = Make();
    // No SetEase here, so the new default applies: InQuad at half time is 0.25, and 0.25·4 = 1.
    Tween::Move(t, {4, 0, 0}, 1);
    Frame(0.5);
    EXPECT_FLOAT_EQ(t->position().x, 1.0f);
    EXPECT_FLOAT_EQ(value, 0.5f);
    // The pointers and handles made above are not used after this. Only the default ease is read,
    // to see that the InQuad set earlier has not carried over.
    Restart();
    EXPECT_EQ(Tween::defaultEaseType(), Ease::OutQuad);
}

// The whole run lasts 1.25 s: a delay of 0.25 s and two loops of 0.5 s. The frames are cut so that
// one ends exactly on the end of the delay and another exactly on the border between the loops.
TEST_F(TweenTest, CallbacksComeInOrderFrameByFrame) {
    Value(1, 0.5f)
        .SetDelay(0.25f)
        .SetLoops(2)
        .OnStart(Note("start"))
        .OnPlay(Note("play"))
        .OnUpdate(Note("update"))
        .OnStepComplete(Note("step"))
        .OnComplete(Note("complete"))
        .OnKill(Note("kill"));
    // The place of "update" differs on purpose. On the border between loops "step" comes before
    // it, while in the last frame "update" comes first and "step", "complete" and "kill" follow.
    const struct {
        double dt;
        Strings calls;
    } frames[] = {
        {0.125, {}},                                    // in the delay
        {0.125, {"start", "play", "update"}},           // the delay is over: loop 1 at 0
        {0.25, {"update"}},                             // half of loop 1
        {0.25, {"step", "update"}},                     // loop 2 begins
        {0.5, {"update", "step", "complete", "kill"}},  // the end
        {0.5, {}},
    };
    for (const auto& f : frames) {
        // Emptied before each frame, so the comparison covers the callbacks of this frame alone
        // and an extra call cannot hide among earlier ones.
        calls.clear();
        Frame(f.dt);
        EXPECT_EQ(calls, f.calls) << "at " << rt().runtime().time().time;
    }
}

// A frame that ends exactly on a loop border already shows the next loop: a restarting tween reads
// 0 there, not 10. Only the last loop stays on its end value. Yoyo reads the same from either
// side, and Incremental goes on from 10 towards 20.
TEST_F(TweenTest, LoopsRepeatByTheirType) {
    // The largest 32-bit count is treated as endless just as -1 is, yet Loops() must still answer
    // the number that was given.
    constexpr int kMax = std::numeric_limits<std::int32_t>::max();
    struct Case {
        const char* name;
        int loops;
        LoopType type;
        std::vector<float> values;  // 0 -> 10 in 1 s, after each 0.5 s frame
        bool endsActive;
        // Counted at the end of the listed frames: eleven frames of 0.5 s are 5.5 s, so five loops
        // are complete, and nine frames are 4.5 s, so four are. It is compared only when the tween
        // is still active.
        int completedLoops;
    };
    const Case cases[] = {
        {"restart twice", 2, LoopType::Restart, {5, 0, 5, 10}, false, 2},
        {"yoyo twice", 2, LoopType::Yoyo, {5, 10, 5, 0}, false, 2},
        {"yoyo three times", 3, LoopType::Yoyo, {5, 10, 5, 0, 5, 10}, false, 3},
        {"incremental three times", 3, LoopType::Incremental, {5, 10, 15, 20, 25, 30}, false, 3},
        {"zero loops play once", 0, LoopType::Restart, {5, 10}, false, 1},
        {"endless restart", -1, LoopType::Restart, {5, 0, 5, 0, 5, 0, 5, 0, 5, 0, 5}, true, 5},
        {"int32 max yoyo is endless", kMax, LoopType::Yoyo, {5, 10, 5, 0, 5, 10, 5, 0, 5}, true, 4},
    };
    for (const Case& c : cases) {
        // The tween takes its start from value, and the case before may have left 10 or 30 there.
        value = 0;
        Tween t = Value(10, 1).SetLoops(c.loops, c.type);
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            Frame(0.5);
            EXPECT_FLOAT_EQ(value, c.values[i]) << c.name << ", frame " << i + 1;
        }
        EXPECT_EQ(t.IsActive(), c.endsActive) << c.name;
        if (c.endsActive) {
            EXPECT_EQ(t.CompletedLoops(), c.completedLoops) << c.name;
            EXPECT_EQ(t.Loops(), c.loops) << c.name;
            // Duration(true) counts all loops, so it is infinite for an endless tween, while
            // Duration(false) is the length of one loop.
            EXPECT_EQ(t.Duration(true), std::numeric_limits<float>::infinity()) << c.name;
            EXPECT_FLOAT_EQ(t.Duration(false), 1.0f) << c.name;
            // An endless tween would keep writing value during the frames of the next case.
            t.Kill();
        }
    }
}

TEST_F(TweenTest, TheDelayComesOnceBeforeAllLoops) {
    int starts = 0;
    // Auto-kill is off so that the handle still answers IsComplete and Elapsed after the end and
    // can be restarted.
    Tween t = Value(10, 1).SetDelay(0.5f).SetLoops(2).SetAutoKill(false).OnStart([&] { ++starts; });
    // The first frame only uses up the delay and leaves 0. The third ends on the loop border, so
    // it shows the start of loop 2. The fifth, 2.5 s after the tween was made, rests on the end.
    const float expected[] = {0, 5, 0, 5, 10};  // every 0.5 s
    for (float v : expected) {
        Frame(0.5);
        EXPECT_FLOAT_EQ(value, v);
    }
    EXPECT_TRUE(t.IsComplete());
    EXPECT_FLOAT_EQ(t.Elapsed(), 2.0f) << "the delay is not play time";
    EXPECT_EQ(starts, 1);

    t.Restart();  // waits the delay again
    Frame(0.5);
    EXPECT_FLOAT_EQ(value, 0.0f);
    Frame(0.5);
    EXPECT_FLOAT_EQ(value, 5.0f);
    // Passing false skips the delay, so a single frame of 0.5 s already reaches 5. After the plain
    // Restart above it took two.
    t.Restart(false);
    Frame(0.5);
    EXPECT_FLOAT_EQ(value, 5.0f);
    EXPECT_EQ(starts, 1) << "OnStart is the first start only";
}

// Relative adds the given end to the start, 1 + 4 = 5. From swaps the direction, so the object
// jumps to the far end and travels back to where it was; with a value, it starts at that value and
// still ends at 4.
TEST_F(TweenTest, FromAndRelativeChooseTheEnds) {
    struct Case {
        const char* name;
        std::function<void(const Tween&)> options;
        float atOnce, half, end;  // x right after the call, after 0.5 s, at the end
    };
    // The object sits at x = 1; the tween's end value is x = 4.
    const Case cases[] = {
        {"plain", [](const Tween&) {}, 1, 2.5f, 4},
        {"relative", [](const Tween& t) { t.SetRelative(); }, 1, 3, 5},
        {"from the end", [](const Tween& t) { t.From(); }, 4, 2.5f, 1},
        {"from a value", [](const Tween& t) { t.From(Vector3(10, 0, 0)); }, 10, 7, 4},
        {"relative from the end", [](const Tween& t) { t.SetRelative().From(); }, 5, 3, 1},
    };
    for (const Case& c : cases) {
        Transform* t = Make();
        t->set_position({1, 0, 0});
        Tween tw = Tween::Move(t, {4, 0, 0}, 1).SetEase(Ease::Linear);
        // The options are applied before any frame has run, so the check that follows sees only
        // what the calls themselves did. From has to move the object at once and not wait for the
        // first step.
        c.options(tw);
        EXPECT_FLOAT_EQ(t->position().x, c.atOnce) << c.name;
        Frame(0.5);
        EXPECT_FLOAT_EQ(t->position().x, c.half) << c.name;
        Frame(0.5);
        EXPECT_FLOAT_EQ(t->position().x, c.end) << c.name;
    }
    // From checks the type of its argument against the tween's own when it is called and throws on
    // a mismatch, so no frame is needed here.
    EXPECT_THROW(Value(1, 1).From(Vector3(1, 2, 3)), std::invalid_argument) << "a float tween has no Vector3 start";
}

// The quarter values follow from each path. Fast takes 10 to 350 as -20 degrees, so 10 - 5 = 5.
// Beyond 360 it is +340, so 10 + 85 = 95. Relative gives 270/4 = 67.5, and the axis add gives 30 +
// 120/4 = 60.
TEST_F(TweenTest, RotationsTakeTheirModesPath) {
    struct Case {
        const char* name;
        float startZ;
        Vector3 end;
        RotateMode mode;
        bool relative;
        float quarterZ;  // the z angle a quarter of the way, -180..180
    };
    const Case cases[] = {
        {"fast goes the short way across 0", 10, {0, 0, 350}, RotateMode::Fast, false, 5},
        {"beyond 360 goes the long way", 10, {0, 0, 350}, RotateMode::FastBeyond360, false, 95},
        {"relative adds the angle as written", 0, {0, 0, 270}, RotateMode::Fast, true, 67.5f},
        {"local axis add turns about z", 30, {0, 0, 120}, RotateMode::LocalAxisAdd, false, 60},
    };
    for (const Case& c : cases) {
        Transform* t = Make();
        t->set_localEulerAngles({0, 0, c.startZ});
        Tween tw = Tween::LocalRotate(t, c.end, 1, c.mode).SetEase(Ease::Linear);
        if (c.relative) tw.SetRelative();
        Frame(0.25);
        // DeltaAngle from 0 folds the angle into -180..180, so the check does not depend on
        // whether the transform reports -10 or 350.
        EXPECT_NEAR(Mathf::DeltaAngle(0, t->localEulerAngles().z), c.quarterZ, 1e-3) << c.name;
        Frame(0.75);
        // In the relative and the additive case the written angle is a distance from the start, 30
        // + 120 = 150 for the last one. In the others it is the final angle itself.
        const float endZ = c.relative || c.mode == RotateMode::LocalAxisAdd ? c.startZ + c.end.z : c.end.z;
        // Measured as the difference from endZ, so angles a full turn apart count as equal.
        EXPECT_NEAR(Mathf::DeltaAngle(endZ, t->localEulerAngles().z), 0, 1e-3) << c.name;
    }

    // Ten turns really pass through every angle: 450 degrees is a quarter turn.
    Transform* spin = Make();
    // 3600 degrees in 10 s is 360 a second, so 1.25 s is 450 degrees, which reads as 90. A path
    // that took the shortest way would not turn at all, as 3600 is the same angle as 0.
    Tween::LocalRotate(spin, {0, 0, 3600}, 10, RotateMode::FastBeyond360).SetEase(Ease::Linear);
    Frame(1.25);
    EXPECT_NEAR(spin->localEulerAngles().z, 90, 1e-3);

    // Zero-length additive rotations add up, each within its first frame.
    Transform* finger = Make();
    // With a duration of 0 the length of the frame does not matter: the one below is 0.01 s and
    // still applies all 30 degrees. The second tween then starts from 30 and ends at 60.
    Tween::LocalRotate(finger, {0, 0, 30}, 0, RotateMode::LocalAxisAdd);
    Frame(0.01);
    Tween::LocalRotate(finger, {0, 0, 30}, 0, RotateMode::LocalAxisAdd);
    Frame(0.01);
    EXPECT_NEAR(finger->localEulerAngles().z, 60, 1e-3);
}

// One row for each shortcut, run in turn on the same few objects. Every row makes a 1 s tween that
// is read at half time, so the expected value is the midpoint of start and end.
TEST_F(TweenTest, ShortcutsReachTheirProperties) {
    Transform* parent = Make("parent");
    // The parent's offset keeps world and local apart: the child is at local (1, 2, 3) and world
    // (11, 2, 3). Move to x = 12 is therefore half done at 11.5, and LocalMove to x = 3 at 2.
    parent->set_position({10, 0, 0});
    Transform* t = Make();
    t->SetParent(parent, false);
    t->set_localPosition({1, 2, 3});
    auto* sprite = GameObject::Create("sprite")->AddComponent<SpriteRenderer>();
    sprite->set_color({1, 0.5f, 0.25f, 1});
    Material* mat = Asset::Create<Material>(Shader::Register("Sprites/Default"), "mat");
    // Both colours start white, so a tween that wrote to the wrong property would show in the one
    // that should have stayed white.
    mat->SetColor("_Color", Color::white());
    mat->SetColor("_TintColor", Color::white());
    mat->SetFloat("_Silder", 1000);
    Vector2 v2;
    Vector3 v3;
    Color col;
    int whole = 0;
    // Virtual has no getter and takes both ends as arguments. The -1 lies outside 10..20, so a
    // setter that was never called would be noticed.
    float virt = -1;

    struct Case {
        const char* name;
        std::function<Tween()> make;
        std::function<void()> check;  // after 0.5 s of a 1 s linear tween
    };
    const Case cases[] = {
        {"Move", [&] { return Tween::Move(t, {12, 4, 5}, 1); }, [&] { ExpectNear(t->position(), {11.5f, 3, 4}); }},
        {"MoveX", [&] { return Tween::MoveX(t, 13, 1); }, [&] { ExpectNear(t->position(), {12, 2, 3}); }},
        {"MoveY", [&] { return Tween::MoveY(t, 4, 1); }, [&] { ExpectNear(t->position(), {11, 3, 3}); }},
        {"MoveZ", [&] { return Tween::MoveZ(t, 5, 1); }, [&] { ExpectNear(t->position(), {11, 2, 4}); }},
        {"LocalMove", [&] { return Tween::LocalMove(t, {3, 4, 5}, 1); }, [&] { ExpectNear(t->localPosition(), {2, 3, 4}); }},
        {"LocalMoveX", [&] { return Tween::LocalMoveX(t, 3, 1); }, [&] { ExpectNear(t->localPosition(), {2, 2, 3}); }},
        {"LocalMoveY", [&] { return Tween::LocalMoveY(t, 4, 1); }, [&] { ExpectNear(t->localPosition(), {1, 3, 3}); }},
        {"LocalMoveZ", [&] { return Tween::LocalMoveZ(t, 5, 1); }, [&] { ExpectNear(t->localPosition(), {1, 2, 4}); }},
        {"Rotate", [&] { return Tween::Rotate(t, {0, 0, 90}, 1); }, [&] { EXPECT_NEAR(t->eulerAngles().z, 45, 1e-3); }},
        {"Scale", [&] { return Tween::Scale(t, {3, 5, 7}, 1); }, [&] { ExpectNear(t->localScale(), {2, 3, 4}); }},
        {"Scale uniform", [&] { return Tween::Scale(t, 3.0f, 1); }, [&] { ExpectNear(t->localScale(), {2, 2, 2}); }},
        {"ScaleX", [&] { return Tween::ScaleX(t, 3, 1); }, [&] { ExpectNear(t->localScale(), {2, 1, 1}); }},
        {"ScaleY", [&] { return Tween::ScaleY(t, 3, 1); }, [&] { ExpectNear(t->localScale(), {1, 2, 1}); }},
        {"ScaleZ", [&] { return Tween::ScaleZ(t, 3, 1); }, [&] { ExpectNear(t->localScale(), {1, 1, 2}); }},
        {"sprite Color", [&] { return Tween::Color(sprite, {0, 0.5f, 0.75f, 0}, 1); },
         [&] { EXPECT_EQ(sprite->color(), Color(0.5f, 0.5f, 0.5f, 0.5f)); }},
        {"sprite Fade keeps the colour", [&] { return Tween::Fade(sprite, 0, 1); },
         [&] { EXPECT_EQ(sprite->color(), Color(1, 0.5f, 0.25f, 0.5f)); }},
        {"material Color, _Color by default", [&] { return Tween::Color(mat, Color::black(), 1); },
         [&] {
             EXPECT_EQ(mat->GetColor("_Color"), Color(0.5f, 0.5f, 0.5f, 1));
             EXPECT_EQ(mat->GetColor("_TintColor"), Color::white());
         }},
        {"material Color by name", [&] { return Tween::Color(mat, Color::black(), 1, "_TintColor"); },
         [&] { EXPECT_EQ(mat->GetColor("_TintColor"), Color(0.5f, 0.5f, 0.5f, 1)); }},
        {"material Float", [&] { return Tween::Float(mat, 0, "_Silder", 1); },
         [&] { EXPECT_FLOAT_EQ(mat->GetFloat("_Silder"), 500); }},
        {"To Vector2", [&] { return Tween::To([&] { return v2; }, [&](Vector2 v) { v2 = v; }, Vector2(2, 4), 1); },
         [&] { EXPECT_EQ(v2, Vector2(1, 2)); }},
        {"To Vector3", [&] { return Tween::To([&] { return v3; }, [&](Vector3 v) { v3 = v; }, Vector3(2, 4, 6), 1); },
         [&] { ExpectNear(v3, {1, 2, 3}); }},
        {"To Color", [&] { return Tween::To([&] { return col; }, [&](Color c) { col = c; }, Color(1, 1, 1, 1), 1); },
         [&] { EXPECT_EQ(col, Color(0.5f, 0.5f, 0.5f, 0.5f)); }},
        {"To int rounds", [&] { return Tween::ToInt([&] { return whole; }, [&](int v) { whole = v; }, 3, 1); },
         [&] { EXPECT_EQ(whole, 2); }},  // 1.5 rounds away from zero
        {"Virtual", [&] { return Tween::Virtual(10, 20, 1, [&](float v) { virt = v; }); },
         [&] { EXPECT_FLOAT_EQ(virt, 15); }},
    };
    for (const Case& c : cases) {
        // The checks run inside the lambdas, which do not know their case. The trace adds its name
        // to any failure there.
        SCOPED_TRACE(c.name);
        // Auto-kill is off so that the handle can still be rewound below.
        Tween tw = c.make().SetEase(Ease::Linear).SetAutoKill(false);
        Frame(0.5);
        c.check();
        // Puts the property back to its start, since the next row expects it there: MoveX counts
        // on y = 2 after Move has taken it to 3. A rewound tween is also paused, so it does not
        // write again while later rows run.
        tw.Rewind();
    }
}

// One tween from 0 to 8 in 1 s goes through all the controls, so each frame of 0.25 s adds 2 while
// it plays. Each step relies on the state the one before left.
TEST_F(TweenTest, ControlsMoveAndStopATween) {
    int completes = 0, plays = 0;
    Tween t = Value(8, 1).SetAutoKill(false).OnComplete([&] { ++completes; }).OnPlay([&] { ++plays; });
    Frame(0.25);
    EXPECT_FLOAT_EQ(value, 2);
    EXPECT_EQ(plays, 1);

    t.Pause();
    Frame(0.25);
    EXPECT_FLOAT_EQ(value, 2);
    EXPECT_FALSE(t.IsPlaying());
    // A paused tween is still active but is not counted as playing.
    EXPECT_EQ(Tweens::TotalPlayingTweens(), 0);

    // OnPlay runs inside this call: the count is checked before the next frame.
    t.TogglePause();
    EXPECT_EQ(plays, 2) << "resuming is a play";
    Frame(0.25);
    EXPECT_FLOAT_EQ(value, 4);

    // Goto writes the value at once, 0.75·8 = 6, with no frame in between.
    t.Goto(0.75f);
    EXPECT_FLOAT_EQ(value, 6);
    EXPECT_FALSE(t.IsPlaying()) << "Goto pauses unless asked to play";
    EXPECT_FLOAT_EQ(t.Elapsed(), 0.75f);
    EXPECT_FLOAT_EQ(t.ElapsedPercentage(), 0.75f);

    t.Play();
    Frame(0.25);
    EXPECT_FLOAT_EQ(value, 8);
    EXPECT_TRUE(t.IsComplete());
    EXPECT_TRUE(t.IsActive()) << "auto-kill is off";
    EXPECT_EQ(completes, 1);
    // The tween is complete but still held. Play must neither start it over nor run OnComplete
    // again, which the count of 2 further down confirms.
    t.Play();
    Frame(0.25);
    EXPECT_TRUE(t.IsComplete()) << "Play does not replay a completed tween";

    t.Rewind();
    EXPECT_FLOAT_EQ(value, 0);
    EXPECT_FALSE(t.IsPlaying());
    t.Restart();
    Frame(0.25);
    EXPECT_FLOAT_EQ(value, 2);
    // Jumps from 2 to the end within the call and runs OnComplete, the second time for this tween
    // because Restart made it run anew.
    t.Complete();
    EXPECT_FLOAT_EQ(value, 8);
    EXPECT_EQ(completes, 2);

    t.Kill();
    EXPECT_FALSE(t.IsActive());
    // A dead handle does nothing and answers zeros.
    t.SetEase(Ease::InBack).SetLoops(3).Play();
    t.Restart();
    // Neither the kill nor the calls on the dead handle may move the value, so it stays where
    // Complete left it.
    EXPECT_FLOAT_EQ(value, 8);
    EXPECT_EQ(t.Duration(), 0);
    EXPECT_EQ(t.Loops(), 0);
    // Two empty handles are equal, but a handle whose tween is dead does not equal one to a live
    // tween.
    EXPECT_EQ(Tween(), Tween());
    EXPECT_FALSE(t == Value(1, 1));
}

TEST_F(TweenTest, UnscaledTweensRunWhileTimeStands) {
    float scaled = 0, unscaled = 0;
    Tween::To([&] { return scaled; }, [&](float v) { scaled = v; }, 1.0f, 1).SetEase(Ease::Linear);
    // SetUpdate(true) makes this tween follow unscaled time. The two are otherwise alike, so any
    // difference comes from the time scale.
    Tween::To([&] { return unscaled; }, [&](float v) { unscaled = v; }, 1.0f, 1).SetEase(Ease::Linear).SetUpdate(true);
    Time::set_timeScale(0);
    Frame(0.25);
    EXPECT_EQ(scaled, 0);
    EXPECT_FLOAT_EQ(unscaled, 0.25f);
    // Both now read 0.5 by different ways: the scaled tween did 0 and then 0.25·2, the unscaled
    // one 0.25 twice.
    Time::set_timeScale(2);
    Frame(0.25);
    EXPECT_FLOAT_EQ(scaled, 0.5f);
    EXPECT_FLOAT_EQ(unscaled, 0.5f);
}

// Each row kills the same kind of tween a quarter of the way, at x = 1. A plain kill leaves the
// object there. A completing kill moves it to 4 and runs OnComplete once.
TEST_F(TweenTest, KillsByIdTargetOrHandleStopOrComplete) {
    struct Case {
        const char* name;
        // The kills by handle answer no count, so those rows use the comma operator to give -1 in
        // its place.
        std::function<int(Transform*, const Tween&)> kill;
        float x;  // where the object stays
        int completes;
        int count;  // what the kill answered (-1: nothing)
    };
    const Case cases[] = {
        {"by id", [](Transform*, const Tween&) { return Tweens::Kill("move"); }, 1, 0, 1},
        {"by id, completing", [](Transform*, const Tween&) { return Tweens::Kill("move", true); }, 4, 1, 1},
        {"by target", [](Transform* t, const Tween&) { return Tweens::KillTarget(t); }, 1, 0, 1},
        {"by target, completing", [](Transform* t, const Tween&) { return Tweens::KillTarget(t, true); }, 4, 1, 1},
        {"by handle", [](Transform*, const Tween& h) { return h.Kill(), -1; }, 1, 0, -1},
        {"by handle, completing", [](Transform*, const Tween& h) { return h.Kill(true), -1; }, 4, 1, -1},
        {"all", [](Transform*, const Tween&) { return Tweens::KillAll(); }, 1, 0, 1},
    };
    for (const Case& c : cases) {
        Transform* t = Make();
        int completes = 0, kills = 0;
        Tween h = Tween::Move(t, {4, 0, 0}, 1).SetEase(Ease::Linear).SetId("move").OnComplete([&] { ++completes; })
                      .OnKill([&] { ++kills; });
        Frame(0.25);
        // The count of 1 also shows that no tween of an earlier row is left, since all rows share
        // the id "move" and KillAll counts whatever is alive.
        EXPECT_EQ(c.kill(t, h), c.count) << c.name;
        EXPECT_FALSE(h.IsActive()) << c.name;
        EXPECT_EQ(kills, 1) << c.name << ": OnKill runs before the kill returns";
        // Another frame after the kill: position and counts must not change any more.
        Frame(0.25);
        EXPECT_FLOAT_EQ(t->position().x, c.x) << c.name;
        EXPECT_EQ(completes, c.completes) << c.name;
        EXPECT_EQ(kills, 1) << c.name;
        EXPECT_FALSE(Tweens::IsTweeningTarget(t)) << c.name;
    }
}

TEST_F(TweenTest, NumberAndStringIdsAreDifferentIds) {
    Tween number = Value(1, 1).SetId(5);
    Tween text = Value(1, 1).SetId("5");
    Tween other = Value(1, 1).SetId("five");
    EXPECT_TRUE(Tweens::IsTweening(5));
    // Matches only the text id. The tween with the number 5 goes on playing.
    EXPECT_EQ(Tweens::Pause("5"), 1);
    EXPECT_FALSE(text.IsPlaying());
    EXPECT_TRUE(number.IsPlaying());
    EXPECT_EQ(Tweens::Kill(5), 1);
    EXPECT_FALSE(number.IsActive());
    EXPECT_TRUE(text.IsActive());
    EXPECT_TRUE(Tweens::IsTweening("5"));
    EXPECT_FALSE(Tweens::IsTweening(5));
    // An id set from a literal is found with a std::string, so text ids compare by content.
    EXPECT_EQ(Tweens::Kill(std::string("five")), 1);
    EXPECT_EQ(Tweens::Kill("nothing"), 0);
    // One tween is paused and the other two are killed, so none is playing even though one is
    // still held.
    EXPECT_EQ(Tweens::PlayingTweens().size(), 0u);
    EXPECT_EQ(Tweens::Play("5"), 1);
    ASSERT_EQ(Tweens::PlayingTweens().size(), 1u);
    EXPECT_EQ(Tweens::PlayingTweens()[0], text);
}

// Covers the ways a tween can depend on a target: directly while endless, directly while paused,
// and through one child of a sequence. The sequence dies as a whole although its other child moves
// a living object.
TEST_F(TweenTest, ATweenDiesWithItsTargetWithoutTouchingIt) {
    GameObject* go = GameObject::Create("doomed");
    Transform* t = go->transform();
    Transform* other = Make("other");
    Tween endless = Tween::Move(t, {1, 0, 0}, 0.5f).SetLoops(-1, LoopType::Yoyo).OnKill(Note("endless killed"));
    Tween paused = Tween::Scale(t, 2.0f, 1).OnKill(Note("paused killed"));
    paused.Pause();
    Tween seq = Tween::Sequence()
                    .Append(Tween::Move(other, {3, 0, 0}, 0.5f))
                    .Append(Tween::Scale(t, 3.0f, 0.5f))
                    .SetLoops(-1)
                    .OnKill(Note("sequence killed"));
    Tween bystander = Tween::Move(other, {0, 5, 0}, 10).OnKill(Note("bystander killed"));
    Frame(0.25);
    // Called between frames, yet the object lasts through the next one. The tweens are killed in
    // the frame after that, so calls is still empty at the first check.
    Object::Destroy(go);
    Frame(0.25);  // the object goes at the end of this frame
    EXPECT_TRUE(calls.empty());
    Frame(0.25);
    // The callbacks run in the order in which the tweens were made.
    EXPECT_EQ(calls, (Strings{"endless killed", "paused killed", "sequence killed"}));
    EXPECT_FALSE(endless.IsActive());
    EXPECT_FALSE(seq.IsActive());
    EXPECT_TRUE(bystander.IsActive());
    EXPECT_EQ(tweens().HeldCount(), 1u);
}

TEST_F(TweenTest, CallbacksMayKillAndReuseTheirId) {
    Transform* t = Make();
    Tween second;
    Tween first = Tween::Move(t, {1, 0, 0}, 0.25f).SetId("x").SetEase(Ease::Linear).OnKill(Note("first killed"));
    // Runs while the step is still going over the tweens. The completed tween is not dead yet, so
    // the kill by id finds it and answers 1. The automatic kill after completion must not run
    // OnKill a second time.
    first.OnComplete([&] {
        // The kill callback of a motion puts things back; the new one takes over.
        EXPECT_EQ(Tweens::Kill("x"), 1);
        second = Tween::Move(t, {5, 0, 0}, 0.5f).SetId("x").SetEase(Ease::Linear).OnKill(Note("second killed"));
    });
    Frame(0.25);
    EXPECT_EQ(calls, Strings{"first killed"});
    EXPECT_FLOAT_EQ(t->position().x, 1) << "a tween made during the step starts with the next one";
    EXPECT_TRUE(second.IsActive());
    EXPECT_TRUE(Tweens::IsTweening("x"));
    // The second tween goes from 1 to 5 in 0.5 s, so this first step of its own brings it to 3.
    Frame(0.25);
    EXPECT_FLOAT_EQ(t->position().x, 3);
    Frame(0.25);
    EXPECT_FLOAT_EQ(t->position().x, 5);
    EXPECT_EQ(calls, (Strings{"first killed", "second killed"}));

    // A kill callback that starts the same motion again: the kill by id that
    // ran it leaves the new one alone.
    Tween again;
    second = Tween::Move(t, {0, 0, 0}, 1).SetId("x").OnKill([&] { again = Tween::Move(t, {9, 0, 0}, 1).SetId("x"); });
    EXPECT_EQ(Tweens::Kill("x"), 1);
    EXPECT_TRUE(again.IsActive());
    // Cleared away so that it does not keep moving t during the frames below.
    again.Kill();

    // A tween killing itself from OnUpdate stays where it was, uncompleted.
    int completes = 0;
    Tween self = Value(10, 1);
    // Set on the finished handle because the lambda uses self. At 2.5 per frame the limit of 5 is
    // met in the second frame, and the two frames after it must change nothing.
    self.OnUpdate([&] {
            if (value >= 5) self.Kill();
        })
        .OnComplete([&] { ++completes; });
    for (int i = 0; i < 4; ++i) Frame(0.25);
    EXPECT_FLOAT_EQ(value, 5);
    EXPECT_EQ(completes, 0);

    // Killing a later tween from an earlier one's callback: it takes no step.
    value = 0;
    float later = 0;
    // Made first, so it is stepped first: its callback kills the other tween in the same step,
    // before that one has written anything.
    Value(1, 1).OnUpdate([] { Tweens::Kill("later"); });
    Tween::To([&] { return later; }, [&](float v) { later = v; }, 1.0f, 1).SetId("later");
    Frame(0.25);
    EXPECT_EQ(later, 0);
}

TEST_F(TweenTest, ShakesAreDeterministicAndEndAtTheStart) {
    // Frames of 1/8 s keep the clock exact; vibrato 8 over 1 s makes eight steps.
    auto path = [&](int seed) {
        // Seeded before the tween is made, so two runs with the same seed draw the same numbers.
        rt().runtime().random().InitState(seed);
        Transform* t = Make();
        t->set_localPosition({1, 2, 3});
        Tween::ShakePosition(t, 1, 2, 8);
        std::vector<Vector3> points;
        for (int i = 0; i < 8; ++i) {
            Frame(0.125);
            points.push_back(t->localPosition());
        }
        return points;
    };
    const auto a = path(7);
    const auto b = path(7);
    const auto c = path(8);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].x, b[i].x) << i;
        EXPECT_EQ(a[i].y, b[i].y) << i;
        EXPECT_EQ(a[i].z, 3.0f) << "a float strength shakes in the screen plane";
    }
    // Compares only the first step, where the shake is at full size.
    EXPECT_NE(a[0].x, c[0].x) << "another seed, another path";
    EXPECT_EQ(a.back().x, 1.0f);
    EXPECT_EQ(a.back().y, 2.0f);
    // The size falls evenly by step, from 2 at k = 0 to 2·2/8 = 0.5 at k = 6. The eighth point is
    // left out because the last step is the exact return to the start, checked above.
    for (int k = 0; k < 7; ++k) {
        const Vector2 offset(a[static_cast<std::size_t>(k)].x - 1, a[static_cast<std::size_t>(k)].y - 2);
        EXPECT_NEAR(offset.magnitude(), 2.0f * static_cast<float>(8 - k) / 8.0f, 1e-4) << "fading, step " << k;
    }

    // Without randomness a two-axis shake goes back and forth on one line.
    Transform* button = Make();
    // 0.25 s at 8 steps a second makes two. The first has the full size of 1.1 and the last always
    // goes home.
    Tween::ShakeScale(button, 0.25f, 1.1f, 8, 0);  // two steps: out and back
    Frame(0.125);
    const Vector3 out = button->localScale() - Vector3::one();
    EXPECT_NEAR(Vector2(out.x, out.y).magnitude(), 1.1f, 1e-4);
    EXPECT_EQ(out.z, 0);
    Frame(0.125);
    EXPECT_EQ(button->localScale(), Vector3::one());

    // One axis: the sign flips each step while the size fades.
    Transform* dial = Make();
    // 0.625·8 = 5 steps with sizes 30, 24, 18 and 12, then rest.
    Tween::ShakeRotation(dial, 0.625f, 30, 8);  // five steps
    float previous = 0;
    for (int k = 0; k < 4; ++k) {
        Frame(0.125);
        const float z = Mathf::DeltaAngle(0, dial->localEulerAngles().z);
        EXPECT_NEAR(std::abs(z), 30.0f * static_cast<float>(5 - k) / 5.0f, 1e-3) << k;
        // The first step has nothing to compare with. After it, a negative product means that the
        // two angles lie on opposite sides of zero.
        if (k > 0) {
            EXPECT_LT(z * previous, 0) << k;
        }
        previous = z;
    }
    Frame(0.125);
    EXPECT_EQ(dial->localRotation(), Quaternion::identity());
}

TEST_F(TweenTest, PunchesSwingBackSmallerEachTime) {
    Transform* t = Make();
    Tween::PunchPosition(t, {2, 0, 0}, 1, 4, 0.5f);  // four steps
    const float expected[] = {2, -0.75f, 1, 0};   // 2·4/4, -2·0.5·3/4, 2·2/4, rest
    for (float x : expected) {
        // One frame is as long as one step, 1 s / 4, so each sample falls on the end of a swing.
        Frame(0.25);
        EXPECT_NEAR(t->localPosition().x, x, 1e-5);
    }
    Transform* s = Make();
    Tween::PunchScale(s, {1, 1, 0}, 0.5f, 4, 0);  // two steps; elasticity 0 never dips below
    Frame(0.25);
    ExpectNear(s->localScale(), {2, 2, 1});
    Frame(0.25);
    EXPECT_EQ(s->localScale(), Vector3::one());
}

// Adds nothing to Behaviour. It only gives the routines a component to run on.
class Host : public Behaviour {};

// The handle is taken by value because the routine outlives the call, and one caller passes a
// temporary. What resumedAt points to has to live until the routine has resumed.
Routine AwaitTween(Tween t, int* resumedAt) {
    co_yield t.WaitForCompletion();
    *resumedAt = Time::frameCount();
}

TEST_F(TweenTest, RoutinesWaitForCompletionOrKill) {
    auto* host = GameObject::Create("host")->AddComponent<Host>();
    struct Case {
        const char* name;
        int killAtFrame;  // 0: never
        int resumedAt;
    };
    const Case cases[] = {
        {"completes in its 4th frame; the routine goes on in the next", 0, 5},
        {"killed in the 2nd frame", 2, 3},
    };
    for (const Case& c : cases) {
        // The frame count runs on across the cases, so the results are taken relative to it.
        const int base = Time::frameCount();
        int resumed = -1;
        Tween t = Value(1, 1);
        host->StartCoroutine(AwaitTween(t, &resumed));
        for (int f = 1; f <= 6; ++f) {
            Frame(0.25);
            // The kill comes after frame f has been stepped, so the routine can resume in frame f
            // + 1 at the earliest: 2 becomes 3.
            if (f == c.killAtFrame) t.Kill();
        }
        EXPECT_EQ(resumed - base, c.resumedAt) << c.name;
    }
    int resumed = -1;
    host->StartCoroutine(AwaitTween(Tween(), &resumed));
    Frame(0.25);
    EXPECT_NE(resumed, -1) << "a dead tween is done";
}

// The promise answers true for a completed tween and false for a killed one. Killing b settles its
// promise within the call, as the result is checked before another frame runs.
TEST_F(TweenTest, PromisesResolveWithWhetherTheTweenCompleted) {
    Strings got;
    Tween a = Value(1, 0.5f).SetId("a");
    Tween b = Value(1, 0.5f);
    a.ToPromise().Then([&](const bool& done) { got.push_back(done ? "a completed" : "a killed"); });
    b.ToPromise().Then([&](const bool& done) { got.push_back(done ? "b completed" : "b killed"); });
    Frame(0.25);
    b.Kill();
    EXPECT_EQ(got, Strings{"b killed"});
    Frame(0.25);
    EXPECT_EQ(got, (Strings{"b killed", "a completed"}));
    // Tween a did complete, but its handle is dead by now. A promise asked for this late is
    // resolved at once with false, so it has to be taken while the tween is alive to learn how it
    // ended.
    auto dead = a.ToPromise();
    EXPECT_TRUE(dead.isResolved());
    EXPECT_FALSE(dead.value());
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
}

}  // namespace
}  // namespace engine::tweentest
