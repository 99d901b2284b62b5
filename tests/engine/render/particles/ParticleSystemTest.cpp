/*
 * Runs particle systems in fixed frames and compares counts, states and positions with values
 * worked out by hand. Make builds a seeded system whose particles outlive the test unless it says
 * otherwise, so a count is normally the number emitted so far. Many numbers rest on the default
 * rate of ten particles a second. Settings are mostly made before the first Step, because a system
 * that plays on awake starts in that frame. Tests that loop over cases call Restart, so each case
 * begins in a fresh runtime.
 */
#include "engine/render/particles/ParticleSystem.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "engine/time/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/particles/ParticleSystemRenderer.h"
#include "support/RuntimeTest.h"

namespace engine {
namespace {

using Burst = ParticleSystem::Burst;

// Frames are 1/60 s: after n frames a system that played from the first
// frame has run n/60 s.
class ParticleSystemTest : public RuntimeTest {
protected:
    // A seeded system with long-lived particles unless configured otherwise.
    ParticleSystem* Make(const std::function<void(ParticleSystem&)>& configure = {}, const char* name = "Particles",
                         Transform* parent = nullptr) {
        GameObject* go = GameObject::Create(name);
        // With false the child keeps its local values and so sits at its parent's origin, which
        // the test that moves a root object relies on.
        if (parent) go->transform()->SetParent(parent, false);
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->set_useAutoRandomSeed(false);
        ps->set_randomSeed(7);
        ps->main().set_startLifetime(100.0f);
        // Runs last, so a test can replace the seed and the lifetime set above.
        if (configure) configure(*ps);
        return ps;
    }

    // The tolerance is for positions, which build up rounding when time is cut into different
    // steps. Size and seed are fixed at birth and must match exactly. A differing count ends the
    // helper before anything is indexed.
    static void ExpectSameParticles(const ParticleSystem& a, const ParticleSystem& b, float tolerance) {
        ASSERT_EQ(a.particleCount(), b.particleCount());
        for (int i = 0; i < a.particleCount(); ++i) {
            const Particle& p = a.particles()[static_cast<std::size_t>(i)];
            const Particle& q = b.particles()[static_cast<std::size_t>(i)];
            EXPECT_NEAR(p.position.x, q.position.x, tolerance) << "particle " << i;
            EXPECT_NEAR(p.position.y, q.position.y, tolerance) << "particle " << i;
            EXPECT_NEAR(p.position.z, q.position.z, tolerance) << "particle " << i;
            EXPECT_NEAR(p.remainingLifetime, q.remainingLifetime, 1e-4f) << "particle " << i;
            EXPECT_EQ(p.startSize, q.startSize) << "particle " << i;
            EXPECT_EQ(p.randomSeed, q.randomSeed) << "particle " << i;
        }
    }
};

// ---- emission counts --------------------------------------------------------

struct EmissionCase {
    std::string name;
    std::function<void(ParticleSystem&)> configure;
    int frames;
    int expected;
    // Has a default so that rows at normal speed can leave it out.
    float timeScale = 1.0f;
};

TEST_F(ParticleSystemTest, EmissionCountsOverTime) {
    auto rate = [](float r) { return [r](ParticleSystem& ps) { ps.emission().set_rateOverTime(r); }; };
    auto bursts = [](std::vector<Burst> b, float duration = 5.0f, bool loop = true) {
        // Captures by value, because the returned function is called after the parameters of the
        // outer one are gone. The rate is set to 0 so that the count comes from bursts alone.
        return [=](ParticleSystem& ps) {
            ps.emission().set_rateOverTime(0.0f);
            ps.emission().SetBursts(b);
            ps.main().set_duration(duration);
            ps.main().set_loop(loop);
        };
    };
    // Each row runs a number of frames and states the total. Rate 7.5 for 120 frames owes 15,
    // which is reached only if fractions carry over. Burst(0.5, 3, 3, 0.25) fires at 0.5, 0.75 and
    // 1.0, that is on frames 30, 45 and 60. A cycle count of 0 repeats without end, but a firing
    // at the duration itself is excluded: with duration 1 it fires at 0, 0.25, 0.5 and 0.75, so 4.
    const std::vector<EmissionCase> cases = {
        {"rate 10 for exactly one second", rate(10), 60, 10},
        {"rate 10 one frame short of the tenth", rate(10), 59, 9},
        {"fractional rate carries across frames", rate(7.5f), 120, 15},
        {"rate 100 in one frame owes 1.67", rate(100), 1, 1},
        {"burst at 0 fires on the first frame", bursts({Burst(0.0f, 5)}), 1, 5},
        {"burst fires once per cycle only", bursts({Burst(0.0f, 5)}), 120, 5},
        {"burst waits for its time", bursts({Burst(0.5f, 3)}), 29, 0},
        {"burst at its time", bursts({Burst(0.5f, 3)}), 30, 3},
        {"burst cycles: second at 0.75", bursts({Burst(0.5f, 3, 3, 0.25f)}), 45, 6},
        {"burst cycles: not before", bursts({Burst(0.5f, 3, 3, 0.25f)}), 44, 3},
        {"burst cycles: third at 1.0", bursts({Burst(0.5f, 3, 3, 0.25f)}), 60, 9},
        {"burst cycles: no fourth", bursts({Burst(0.5f, 3, 3, 0.25f)}), 200, 9},
        {"endless burst cycles stop at the duration", bursts({Burst(0.0f, 1, 0, 0.25f)}, 1.0f, false), 120, 4},
        {"looping burst fires again each cycle", bursts({Burst(0.0f, 2)}, 1.0f), 59, 2},
        {"looping burst: second cycle starts at 1.0", bursts({Burst(0.0f, 2)}, 1.0f), 60, 4},
        {"looping burst: four cycles by 3.0", bursts({Burst(0.0f, 2)}, 1.0f), 180, 8},
        {"burst at the duration never fires", bursts({Burst(1.0f, 2)}, 1.0f, false), 120, 0},
        {"start delay holds emission",
         [](ParticleSystem& ps) { ps.main().set_startDelay(0.5f); }, 30, 0},
        {"start delay then rate",
         [](ParticleSystem& ps) { ps.main().set_startDelay(0.5f); }, 36, 1},
        {"start delay shifts the whole second",
         [](ParticleSystem& ps) { ps.main().set_startDelay(0.5f); }, 90, 10},
        {"maxParticles caps bursts",
         [](ParticleSystem& ps) {
             // The cap covers all sources: the burst of ten fills it, and the steady rate then
             // adds nothing.
             ps.main().set_maxParticles(3);
             ps.emission().SetBursts({Burst(0.0f, 10)});
         },
         10, 3},
        {"one-shot stops emitting at its duration",
         [](ParticleSystem& ps) {
             // Twice as many frames as the duration needs; the second half must add nothing to the
             // ten.
             ps.main().set_duration(1.0f);
             ps.main().set_loop(false);
         },
         120, 10},
        {"emission off emits nothing",
         [](ParticleSystem& ps) {
             // The switch holds back the steady rate and the bursts alike.
             ps.emission().set_enabled(false);
             ps.emission().SetBursts({Burst(0.0f, 10)});
         },
         60, 0},
        {"simulationSpeed doubles time", [](ParticleSystem& ps) { ps.main().set_simulationSpeed(2.0f); }, 30, 10},
        {"scaled time slows the system", rate(10), 120, 10, 0.5f},
        {"unscaled time ignores the time scale",
         [](ParticleSystem& ps) { ps.main().set_useUnscaledTime(true); }, 60, 10, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        // Set for every row, so a 0.5 from one row cannot leak into the next. At 0.5, 120 frames
        // make one second of scaled time and ten particles; the unscaled row reaches ten in 60
        // frames.
        Time::set_timeScale(c.timeScale);
        ParticleSystem* ps = Make(c.configure);
        Step(c.frames);
        EXPECT_EQ(ps->particleCount(), c.expected);
    }
}

// The count is drawn anew between 2 and 4 at each firing. Nothing dies during the run, so the
// total is the sum of the firings.
TEST_F(ParticleSystemTest, RandomBurstCountStaysInRange) {
    ParticleSystem* ps = Make([](ParticleSystem& s) {
        s.emission().set_rateOverTime(0.0f);
        s.emission().SetBursts({Burst(0.0f, MinMaxCurve(2.0f, 4.0f), 0, 0.1f)});
    });
    Step(60);  // ten firings
    EXPECT_GE(ps->particleCount(), 20);
    EXPECT_LE(ps->particleCount(), 40);
}

// ---- lifetimes --------------------------------------------------------------

TEST_F(ParticleSystemTest, ParticlesDieExactlyAfterTheirLifetime) {
    // These lifetimes are whole numbers of frames, from 15 to 120, so the frame of death can be
    // named exactly.
    for (float lifetime : {0.25f, 0.5f, 1.0f, 2.0f}) {
        SCOPED_TRACE("lifetime " + std::to_string(lifetime));
        Restart();
        ParticleSystem* ps = Make([lifetime](ParticleSystem& s) {
            s.main().set_startLifetime(lifetime);
            s.emission().set_rateOverTime(0.0f);
            s.emission().SetBursts({Burst(0.0f, 1)});
        });
        // Adding a half rounds to the nearest frame instead of cutting off.
        const int deathFrame = static_cast<int>(lifetime * 60.0f + 0.5f);
        Step(deathFrame / 2);
        ASSERT_EQ(ps->particleCount(), 1);
        // The burst belongs to time 0 and not to the end of the first frame, so the age is the
        // full number of frames run. For 0.25 s that is 7 of 15 frames, leaving 8/60 s.
        EXPECT_NEAR(ps->particles()[0].remainingLifetime, lifetime - (deathFrame / 2) / 60.0f, 1e-5f);
        EXPECT_EQ(ps->particles()[0].startLifetime, lifetime);
        // Brings the total to one frame before death: for 15 frames, 7 + 7 = 14.
        Step(deathFrame - deathFrame / 2 - 1);
        EXPECT_EQ(ps->particleCount(), 1) << "one frame before death";
        Step();
        EXPECT_EQ(ps->particleCount(), 0) << "at its lifetime";
    }
}

TEST_F(ParticleSystemTest, SteadyRateKeepsRateTimesLifetimeAlive) {
    ParticleSystem* ps = Make([](ParticleSystem& s) {
        s.main().set_startLifetime(0.5f);
        s.emission().set_rateOverTime(10.0f);
    });
    Step(60);
    // Born at 0.6 .. 1.0; the one born at 0.5 died at 1.0.
    EXPECT_EQ(ps->particleCount(), 5);
    for (int f = 0; f < 60; ++f) {
        Step();
        // A birth and a death are due at the same moment every tenth of a second, and rounding may
        // put them a frame apart, so 4 is accepted as well as 5.
        EXPECT_GE(ps->particleCount(), 4);
        EXPECT_LE(ps->particleCount(), 5);
    }
}

// The lifetime and the size are each drawn between their two constants, and every one of the fifty
// particles must stay in range.
TEST_F(ParticleSystemTest, RandomLifetimesStayBetweenTheirConstants) {
    ParticleSystem* ps = Make([](ParticleSystem& s) {
        s.main().set_startLifetime(MinMaxCurve(1.0f, 2.0f));
        s.main().set_startSize(MinMaxCurve(0.5f, 0.75f));
        s.emission().SetBursts({Burst(0.0f, 50)});
    });
    Step();
    // The default rate is still on, but after one frame it owes just 1/6 of a particle, so the
    // burst is everything.
    ASSERT_EQ(ps->particleCount(), 50 + 0);
    // Both start outside the range on the far side, so the first particle replaces them.
    float lo = 10, hi = 0;
    for (const Particle& p : ps->particles()) {
        lo = std::min(lo, p.startLifetime);
        hi = std::max(hi, p.startLifetime);
        EXPECT_GE(p.startSize, 0.5f);
        EXPECT_LE(p.startSize, 0.75f);
    }
    EXPECT_GE(lo, 1.0f);
    EXPECT_LE(hi, 2.0f);
    // Shows that the values really vary; one constant for all would pass the range checks above.
    EXPECT_LT(lo, hi);
}

// ---- playback states ----------------------------------------------------------

TEST_F(ParticleSystemTest, OneShotStopsAfterItsLastParticleDies) {
    // Walks through one full run: stopped, playing and emitting, playing without emitting, and
    // stopped again. The system counts as playing while particles remain, even after emission has
    // ended.
    ParticleSystem* ps = Make([](ParticleSystem& s) {
        s.main().set_duration(1.0f);
        s.main().set_loop(false);
        s.main().set_startLifetime(0.5f);
    });
    EXPECT_TRUE(ps->isStopped()) << "plays from Start, on the first frame";
    Step();
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_TRUE(ps->isEmitting());
    Step(59);
    EXPECT_FALSE(ps->isEmitting()) << "emission ends at the duration";
    EXPECT_TRUE(ps->isPlaying());
    // Without looping the clock stays at the duration instead of wrapping to 0.
    EXPECT_FLOAT_EQ(ps->time(), 1.0f);
    Step(29);  // the last particle was born at 1.0 and lives to 1.5
    EXPECT_EQ(ps->particleCount(), 1);
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_TRUE(ps->IsAlive());
    Step();
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_TRUE(ps->isStopped());
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_FALSE(ps->IsAlive());
    // Once it has ended by itself, playing on awake does not start it a second time.
    Step(60);
    EXPECT_EQ(ps->particleCount(), 0);

    ps->Play();  // plays again from the start
    Step(60);
    // Ten were emitted again in one second, and those born up to 0.5 have died, which leaves five.
    // This needs the clock to have gone back to 0.
    EXPECT_EQ(ps->particleCount(), 5);
    EXPECT_FALSE(ps->isEmitting());
}

// Ten cycles in 600 frames. The steady rate runs on across the cycle ends, so the five particles
// of a 0.5 s lifetime are there as in any other second.
TEST_F(ParticleSystemTest, LoopingSystemKeepsPlaying) {
    ParticleSystem* ps = Make([](ParticleSystem& s) {
        s.main().set_duration(1.0f);
        s.main().set_startLifetime(0.5f);
    });
    Step(600);
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_TRUE(ps->isEmitting());
    EXPECT_EQ(ps->particleCount(), 5);
    EXPECT_NEAR(ps->time(), 0.0f, 1e-4f) << "ten whole cycles";
}

// Stops after one second with ten particles born at 0.1, 0.2 and so on up to 1.0. They die in that
// order, and the system turns to stopped only with the last of them.
TEST_F(ParticleSystemTest, StopEmittingOnlyLetsParticlesLiveOut) {
    ParticleSystem* ps = Make([](ParticleSystem& s) { s.main().set_startLifetime(1.0f); });
    Step(60);
    ASSERT_EQ(ps->particleCount(), 10);
    ps->Stop(true, ParticleSystemStopBehavior::EmittingOnly);
    EXPECT_FALSE(ps->isEmitting());
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_EQ(ps->particleCount(), 10);
    Step(6);  // 1.1: the first, born at 0.1, is gone and nothing new came
    EXPECT_EQ(ps->particleCount(), 9);
    // Now 59 frames after the stop: only the particle born at 1.0 is left, and it dies in the next
    // frame.
    Step(53);
    EXPECT_EQ(ps->particleCount(), 1);
    EXPECT_TRUE(ps->isPlaying());
    Step();
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_TRUE(ps->isStopped());
}

// This way of stopping skips the living out: particles, state and clock are reset in the call
// itself, before another frame runs.
TEST_F(ParticleSystemTest, StopEmittingAndClearStopsAtOnce) {
    ParticleSystem* ps = Make();
    Step(60);
    ps->Stop(true, ParticleSystemStopBehavior::EmittingAndClear);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_TRUE(ps->isStopped());
    EXPECT_EQ(ps->time(), 0.0f);
    Step(60);
    EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(ParticleSystemTest, PauseFreezesAndPlayResumes) {
    // Runs on through the pause, to show how far an unpaused system gets in the same frames.
    ParticleSystem* reference = Make();
    ParticleSystem* ps = Make([](ParticleSystem& s) { s.main().set_gravityModifier(1.0f); });
    reference->main().set_gravityModifier(1.0f);
    Step(30);
    std::vector<Particle> before;
    // A copy, since particles() shows the live state and could not serve as the earlier picture.
    ps->GetParticles(before);
    const float time = ps->time();
    ps->Pause();
    EXPECT_TRUE(ps->isPaused());
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_FALSE(ps->isStopped());
    Step(30);
    EXPECT_EQ(ps->time(), time);
    ASSERT_EQ(ps->particleCount(), static_cast<int>(before.size()));
    for (std::size_t i = 0; i < before.size(); ++i) {
        // Exact, because a paused system must not touch its particles at all.
        EXPECT_EQ(ps->particles()[i].position, before[i].position);
        EXPECT_EQ(ps->particles()[i].remainingLifetime, before[i].remainingLifetime);
    }
    ps->Play();
    EXPECT_TRUE(ps->isPlaying());
    Step(30);
    // Resumed 30 frames behind the reference: it matches the reference as
    // it was 30 frames ago.
    EXPECT_EQ(ps->particleCount(), 10);
    // The reference ran all 90 frames, 1.5 s, and has 15; the paused one ran 60 and has 10.
    EXPECT_EQ(reference->particleCount(), 15);
}

// Clearing leaves the clock and the emission alone, so the next half second brings five new
// particles.
TEST_F(ParticleSystemTest, ClearRemovesParticlesButKeepsPlaying) {
    ParticleSystem* ps = Make();
    Step(30);
    ps->Clear();
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_TRUE(ps->isEmitting());
    Step(30);
    EXPECT_EQ(ps->particleCount(), 5);
}

TEST_F(ParticleSystemTest, PlayOnAwakeDecidesWhetherItStartsItself) {
    ParticleSystem* on = Make();
    ParticleSystem* off = Make([](ParticleSystem& s) { s.main().set_playOnAwake(false); });
    Step(60);
    EXPECT_TRUE(on->isPlaying());
    EXPECT_EQ(on->particleCount(), 10);
    EXPECT_TRUE(off->isStopped());
    EXPECT_EQ(off->particleCount(), 0);
    // Started late, the system counts its time from here and not from the first frame, so it too
    // has ten after one second.
    off->Play();
    EXPECT_TRUE(off->isPlaying());
    Step(60);
    EXPECT_EQ(off->particleCount(), 10);
}

// The automatic start comes in the first frame; a Stop before that must cancel it, not merely be
// overwritten by it.
TEST_F(ParticleSystemTest, StopBeforeStartWinsOverPlayOnAwake) {
    ParticleSystem* ps = Make();
    ps->Stop();
    Step(30);
    EXPECT_TRUE(ps->isStopped());
}

TEST_F(ParticleSystemTest, EmitWorksWhenStoppedAndHonoursTheCap) {
    ParticleSystem* ps = Make([](ParticleSystem& s) {
        s.main().set_playOnAwake(false);
        s.main().set_startLifetime(0.5f);
        s.main().set_maxParticles(4);
    });
    Step();
    // Emit adds its particles at once, without a frame and without starting the emission. The
    // system then counts as playing because it has living particles.
    ps->Emit(3);
    EXPECT_EQ(ps->particleCount(), 3);
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_FALSE(ps->isEmitting());
    ps->Emit(3);
    // Room is left for just one of the three; the rest are dropped without an error.
    EXPECT_EQ(ps->particleCount(), 4);
    Step(29);
    EXPECT_EQ(ps->particleCount(), 4);
    // The 30th frame after Emit completes the 0.5 s lifetime. With no particle left the system
    // returns to stopped.
    Step();
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_TRUE(ps->isStopped());
}

// ---- Simulate -----------------------------------------------------------------

TEST_F(ParticleSystemTest, SimulateEqualsSteppingTheSameTime) {
    // Brings together what could go differently in one big step: random draws, a start delay,
    // gravity, repeated bursts and a cycle that ends within the 1.5 s.
    auto configure = [](ParticleSystem& s) {
        s.main().set_startLifetime(MinMaxCurve(0.4f, 1.2f));
        s.main().set_startSpeed(MinMaxCurve(1.0f, 3.0f));
        s.main().set_startSize(MinMaxCurve(0.1f, 0.3f));
        s.main().set_startDelay(0.1f);
        s.main().set_gravityModifier(0.5f);
        s.main().set_duration(1.0f);
        s.emission().set_rateOverTime(25.0f);
        s.emission().SetBursts({Burst(0.3f, 4, 2, 0.2f)});
        s.shape().set_shapeType(ParticleSystemShapeType::Cone);
    };
    ParticleSystem* stepped = Make(configure);
    auto quiet = [&](ParticleSystem& s) {
        configure(s);
        // Keeps the two simulated systems still while the first one is stepped, so Simulate alone
        // moves them.
        s.main().set_playOnAwake(false);
    };
    ParticleSystem* oneStep = Make(quiet);
    ParticleSystem* fixedSteps = Make(quiet);
    Step(90);
    // The arguments are the time, whether children take part, whether to restart, and whether to
    // divide the time into fixed steps. Ninety frames are the same 1.5 s.
    oneStep->Simulate(1.5f, true, true, false);
    fixedSteps->Simulate(1.5f, true, true, true);
    ASSERT_GT(stepped->particleCount(), 10);
    // One large step and ninety small ones round differently, so positions are compared with a
    // small tolerance.
    ExpectSameParticles(*stepped, *oneStep, 2e-4f);
    ExpectSameParticles(*stepped, *fixedSteps, 2e-4f);
    EXPECT_TRUE(oneStep->isPaused());
    EXPECT_NEAR(oneStep->time(), stepped->time(), 1e-4f);

    // Simulate without restart continues from where it is.
    oneStep->Simulate(0.5f, true, false, false);
    Step(30);
    ExpectSameParticles(*stepped, *oneStep, 2e-4f);
}

TEST_F(ParticleSystemTest, SameSeedSameParticlesOtherSeedOthers) {
    ParticleSystem* a = Make([](ParticleSystem& s) { s.main().set_startSpeed(MinMaxCurve(1.0f, 5.0f)); });
    ParticleSystem* b = Make([](ParticleSystem& s) { s.main().set_startSpeed(MinMaxCurve(1.0f, 5.0f)); });
    ParticleSystem* c = Make([](ParticleSystem& s) {
        s.main().set_startSpeed(MinMaxCurve(1.0f, 5.0f));
        // Overrides the 7 that Make has set, as this function runs after it.
        s.set_randomSeed(8);
    });
    Step(60);
    ExpectSameParticles(*a, *b, 0.0f);
    // The seed changes what the particles look like, not how many there are.
    ASSERT_EQ(a->particleCount(), c->particleCount());
    EXPECT_NE(a->particles()[0].randomSeed, c->particles()[0].randomSeed);

    // A replay with a fixed seed draws the same particles again.
    std::vector<Particle> first;
    a->GetParticles(first);
    // Clears the particles and resets the clock, so Play begins the run anew. The seed is fixed,
    // so the draws repeat from the first one.
    a->Stop(true, ParticleSystemStopBehavior::EmittingAndClear);
    a->Play();
    Step(60);
    ASSERT_EQ(a->particleCount(), static_cast<int>(first.size()));
    EXPECT_EQ(a->particles()[3].randomSeed, first[3].randomSeed);
    EXPECT_EQ(a->particles()[3].position, first[3].position);
}

// ---- children ---------------------------------------------------------------------

TEST_F(ParticleSystemTest, WithChildrenReachesChildSystems) {
    auto quiet = [](ParticleSystem& s) { s.main().set_playOnAwake(false); };
    ParticleSystem* parent = Make(quiet, "Parent");
    ParticleSystem* child = Make(quiet, "Child", parent->transform());
    ParticleSystem* grandchild = Make(quiet, "Grandchild", child->transform());
    Step();

    parent->Play(false);
    // With false just this system starts; the child stays as it was.
    EXPECT_TRUE(parent->isPlaying());
    EXPECT_TRUE(child->isStopped());
    parent->Play();
    EXPECT_TRUE(child->isPlaying());
    EXPECT_TRUE(grandchild->isPlaying());
    Step(30);
    EXPECT_EQ(grandchild->particleCount(), 5);

    parent->Pause();
    EXPECT_TRUE(grandchild->isPaused());
    parent->Play();
    EXPECT_TRUE(grandchild->isPlaying());

    parent->Clear(false);
    EXPECT_EQ(parent->particleCount(), 0);
    // The child still has its five from the half second before; a call that reaches children
    // removes them next.
    EXPECT_EQ(child->particleCount(), 5);
    parent->Clear();
    EXPECT_EQ(child->particleCount(), 0);

    // All three are empty by now, so even the gentle way of stopping ends in the stopped state at
    // once.
    parent->Stop(true, ParticleSystemStopBehavior::EmittingOnly);
    EXPECT_FALSE(grandchild->isEmitting());
    EXPECT_TRUE(grandchild->isStopped()) << "nothing left to live out";

    // Simulates the child alone. It gets particles while its parent and its own child stay empty,
    // so the next checks can tell the family's state from the parent's own.
    child->Simulate(1.0f, false);
    EXPECT_TRUE(parent->IsAlive()) << "a child's particles keep the family alive";
    EXPECT_FALSE(parent->IsAlive(false));
    EXPECT_EQ(grandchild->particleCount(), 0);
    // By default this takes the children along and restarts, so each system ends with one second's
    // ten particles.
    parent->Simulate(1.0f);
    EXPECT_EQ(parent->particleCount(), 10);
    EXPECT_EQ(grandchild->particleCount(), 10);
    EXPECT_TRUE(grandchild->isPaused());
}

// ---- motion and simulation space -------------------------------------------------

TEST_F(ParticleSystemTest, MotionIntegratesSpeedAndGravityExactly) {
    ParticleSystem* ps = Make([](ParticleSystem& s) {
        s.main().set_startSpeed(2.0f);
        s.main().set_gravityModifier(1.0f);
        // Sends the particle from the origin along +z, so speed shows in z alone and gravity in y
        // alone.
        s.shape().set_shapeType(ParticleSystemShapeType::Point);
        s.emission().set_rateOverTime(0.0f);
        s.emission().SetBursts({Burst(0.0f, 1)});
    });
    Step(30);
    ASSERT_EQ(ps->particleCount(), 1);
    const Particle& p = ps->particles()[0];
    EXPECT_NEAR(p.position.z, 1.0f, 1e-5f);
    // After 0.5 s the fall is 9.81 * 0.25 / 2 = 1.226. Updating the speed and then the position
    // once a frame would give 1.267 after 30 frames, far outside the tolerance.
    EXPECT_NEAR(p.position.y, -0.5f * 9.81f * 0.25f, 1e-4f);
    EXPECT_NEAR(p.velocity.y, -9.81f * 0.5f, 1e-4f);
}

// The farthest a particle may start from the origin for a shape of radius 2; a point has no
// extent, so 0.
struct ShapeCase {
    ParticleSystemShapeType type;
    float maxDistance;  // from the origin at birth
};

TEST_F(ParticleSystemTest, ShapesEmitFromTheirArea) {
    const std::vector<ShapeCase> cases = {
        {ParticleSystemShapeType::Point, 0.0f},
        {ParticleSystemShapeType::Sphere, 2.0f},
        {ParticleSystemShapeType::Hemisphere, 2.0f},
        {ParticleSystemShapeType::Circle, 2.0f},
        {ParticleSystemShapeType::Cone, 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        Restart();
        ParticleSystem* ps = Make([&](ParticleSystem& s) {
            s.main().set_startSpeed(1.0f);
            s.shape().set_shapeType(c.type);
            s.shape().set_radius(2.0f);
            // Leaves Emit as the only source of particles.
            s.emission().set_enabled(false);
            s.main().set_playOnAwake(false);
        });
        // No frame is stepped, so positions and velocities are read as they were at birth.
        ps->Emit(40);
        for (const Particle& p : ps->particles()) {
            EXPECT_LE(p.position.magnitude(), c.maxDistance + 1e-4f);
            EXPECT_NEAR(p.velocity.magnitude(), 1.0f, 1e-4f);
            if (c.type == ParticleSystemShapeType::Circle) {
                // A circle sends its particles outwards within its own plane.
                EXPECT_NEAR(p.velocity.z, 0.0f, 1e-6f);
            }
            if (c.type == ParticleSystemShapeType::Cone) {
                // The cone emits from its base, which lies in the plane z = 0.
                EXPECT_NEAR(p.position.z, 0.0f, 1e-6f);
                // Within the 25 degree opening.
                EXPECT_GE(p.velocity.z, std::cos(25.0f * Mathf::Deg2Rad) - 1e-4f);
            }
            if (c.type == ParticleSystemShapeType::Hemisphere) {
                EXPECT_GE(p.velocity.z, 0.0f);
            }
            if (c.type == ParticleSystemShapeType::Point) {
                EXPECT_EQ(p.velocity, Vector3::forward());
            }
        }
    }
}

// Where the particle should be seen after its root has moved from x = 2 to x = 7.
struct SpaceCase {
    ParticleSystemSimulationSpace space;
    Vector3 worldAfterMove;
};

TEST_F(ParticleSystemTest, LocalParticlesFollowTheObjectWorldOnesStay) {
    const std::vector<SpaceCase> cases = {
        {ParticleSystemSimulationSpace::Local, {7, 0, 0}},
        {ParticleSystemSimulationSpace::World, {2, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.space));
        Restart();
        // The move is made on the parent and not on the system's own object, so the position has
        // to come through the hierarchy.
        GameObject* root = GameObject::Create("Root");
        root->transform()->set_position({2, 0, 0});
        ParticleSystem* ps = Make(
            [&](ParticleSystem& s) {
                s.main().set_simulationSpace(c.space);
                s.main().set_startSpeed(0.0f);
                // With no shape and no speed the particle stays where the object was at its birth.
                s.shape().set_enabled(false);
                s.emission().set_rateOverTime(0.0f);
                s.emission().SetBursts({Burst(0.0f, 1)});
            },
            "Particles", root->transform());
        auto* renderer = ps->gameObject()->AddComponent<ParticleSystemRenderer>();
        // The particle must be born before the move; otherwise both spaces would show it at x = 7.
        Step();
        root->transform()->set_position({7, 0, 0});
        Step();
        ASSERT_EQ(ps->particleCount(), 1);
        EXPECT_EQ(renderer->bounds().center, c.worldAfterMove);
        const Vector3 stored = ps->particles()[0].position;
        // Particles are stored in the simulation space: local ones as an offset of zero from the
        // object, world ones at the place of birth.
        EXPECT_EQ(stored, c.space == ParticleSystemSimulationSpace::Local ? Vector3::zero() : Vector3(2, 0, 0));
    }
}

TEST_F(ParticleSystemTest, ChangingTheSpaceKeepsParticlesInPlace) {
    ParticleSystem* ps = Make([](ParticleSystem& s) {
        s.main().set_startSpeed(0.0f);
        s.shape().set_enabled(false);
        s.emission().SetBursts({Burst(0.0f, 1)});
        s.emission().set_rateOverTime(0.0f);
    });
    ps->transform()->set_position({3, 1, 0});
    Step();
    // The switch converts the stored position from (0, 0, 0) in local space to (3, 1, 0) in world
    // space straight away, with no frame between.
    ps->main().set_simulationSpace(ParticleSystemSimulationSpace::World);
    EXPECT_EQ(ps->particles()[0].position, Vector3(3, 1, 0));
}

// ---- particles in and out ----------------------------------------------------------

TEST_F(ParticleSystemTest, SetParticlesReplacesAndEndedOnesGo) {
    ParticleSystem* ps = Make([](ParticleSystem& s) {
        s.emission().SetBursts({Burst(0.0f, 3)});
        s.emission().set_rateOverTime(0.0f);
        s.main().set_startSpeed(0.0f);
    });
    Step();
    std::vector<Particle> all;
    ASSERT_EQ(ps->GetParticles(all), 3);
    all[0].position = {1, 2, 3};
    // An ended particle may be handed in. It stays in the list until the next frame removes it.
    all[1].remainingLifetime = 0.0f;
    all[2].remainingLifetime = 0.25f;
    all[2].startLifetime = 0.5f;
    ps->SetParticles(all);
    EXPECT_EQ(ps->particles()[0].position, Vector3(1, 2, 3));
    Step();
    ASSERT_EQ(ps->particleCount(), 2) << "the ended one was removed";
    // With the frame before, 15 frames or 0.25 s. The remaining lifetime decides when a particle
    // dies, not the 0.5 s it started with.
    Step(14);
    EXPECT_EQ(ps->particleCount(), 1) << "the other lived its remaining 0.25 s";

    // The second argument limits how many entries are taken: one of the three, replacing what was
    // there.
    ps->SetParticles(all, 1);
    EXPECT_EQ(ps->particleCount(), 1);
}

// Handing particles to a stopped system sets it playing without starting emission, and it stops
// again when they are gone, here after 30 frames.
TEST_F(ParticleSystemTest, ParticlesGivenToAStoppedSystemLiveOut) {
    ParticleSystem* ps = Make([](ParticleSystem& s) { s.main().set_playOnAwake(false); });
    Particle p;
    p.startLifetime = 1.0f;
    p.remainingLifetime = 0.5f;
    ps->SetParticles({p});
    EXPECT_TRUE(ps->isPlaying());
    Step(29);
    EXPECT_EQ(ps->particleCount(), 1);
    Step();
    EXPECT_TRUE(ps->isStopped());
}

TEST_F(ParticleSystemTest, OverLifetimeModulesLerpColourAndSize) {
    ParticleSystem* ps = Make([](ParticleSystem& s) {
        s.main().set_startLifetime(1.0f);
        s.main().set_startSize(2.0f);
        s.main().set_startColor(Color(1, 1, 1, 1));
        s.emission().SetBursts({Burst(0.0f, 1)});
        s.emission().set_rateOverTime(0.0f);
        auto col = s.colorOverLifetime();
        col.set_enabled(true);
        col.set_startColor(Color(1, 0, 0, 1));
        col.set_endColor(Color(0, 0, 1, 0));
        auto sol = s.sizeOverLifetime();
        sol.set_enabled(true);
        sol.set_startSize(1.0f);
        sol.set_endSize(0.0f);
    });
    // A quarter of the one-second life. The size factor has gone from 1 to 0.75, and 2 * 0.75 =
    // 1.5. Red and alpha have dropped to 0.75 and blue has risen to 0.25.
    Step(15);
    const Particle& p = ps->particles()[0];
    EXPECT_NEAR(p.GetCurrentSize(*ps), 1.5f, 1e-4f);
    const Color c = p.GetCurrentColor(*ps);
    EXPECT_NEAR(c.r, 0.75f, 1e-4f);
    EXPECT_NEAR(c.b, 0.25f, 1e-4f);
    EXPECT_NEAR(c.a, 0.75f, 1e-4f);
    // The modules are applied when the value is asked for, not stored in the particle, so
    // switching one off shows at once, without a frame.
    ps->sizeOverLifetime().set_enabled(false);
    EXPECT_EQ(p.GetCurrentSize(*ps), 2.0f);
}

// ---- modules ---------------------------------------------------------------------

TEST_F(ParticleSystemTest, ModuleCopiesWriteThroughToTheSystem) {
    ParticleSystem* ps = Make();
    auto main = ps->main();
    main.set_duration(2.0f);
    // A second handle sees what was written through the first, as both refer to the same system.
    auto again = ps->main();
    EXPECT_EQ(again.duration(), 2.0f);
    auto emission = ps->emission();
    // Makes room for two bursts, so index 1 can be set. An index outside 0 to 1 throws instead of
    // growing the list.
    emission.set_burstCount(2);
    emission.SetBurst(1, Burst(0.5f, 7));
    EXPECT_EQ(ps->emission().GetBurst(1).count.constant, 7.0f);
    EXPECT_THROW(emission.GetBurst(2), ArgumentError);
    EXPECT_THROW(emission.SetBurst(-1, Burst()), ArgumentError);

    Object::DestroyImmediate(ps);
    // The handle outlives the component, and using it then has to throw.
    EXPECT_THROW(main.duration(), MissingReferenceError);
}

TEST_F(ParticleSystemTest, InstantiateCopiesSettingsNotParticles) {
    ParticleSystem* ps = Make([](ParticleSystem& s) {
        s.main().set_duration(3.0f);
        s.emission().SetBursts({Burst(0.0f, 4)});
    });
    Step(10);
    // The source has living particles by now; the copy must take over the settings and the seed
    // but start out empty.
    ParticleSystem* copy = GameObject::Instantiate(ps);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->main().duration(), 3.0f);
    EXPECT_EQ(copy->emission().burstCount(), 1);
    EXPECT_EQ(copy->particleCount(), 0);
    EXPECT_EQ(copy->randomSeed(), 7u);
    Step();
    // The copy plays from its own first frame, so its burst at time 0 fires then, however long the
    // source has been running.
    EXPECT_EQ(copy->particleCount(), 4);
}

}  // namespace
}  // namespace engine
