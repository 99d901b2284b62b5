// Scripts driving particle systems through their bindings.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/GameObject.h"
#include "engine/lua/LuaState.h"
#include "engine/render/particles/ParticleSystem.h"
#include "support/LuaScripts.h"
#include "support/RuntimeTest.h"

namespace engine {
namespace {

// Adds nothing of its own; it joins the frame stepping of RuntimeTest with the script running of
// LuaScripts.
class ParticleLua : public RuntimeTest, public LuaScripts {};

// Two scripts run with one frame between them. The first sets the system up before it plays; the
// second needs it playing. They share the system through the global ps, while go is local and gone
// after the first script.
TEST_F(ParticleLua, ModulesPlaybackAndParticles) {
    // Burst indices count from 0 as in C++, so GetBurst(1) is the second burst, with count 10.
    Script(R"lua(
        local go = GameObject.Create("Sparks")
        ps = go:AddComponent(ParticleSystem)
        assert(ps ~= nil and ps.isStopped)
        ps.useAutoRandomSeed = false
        ps.randomSeed = 3

        -- writing through a temporary module reaches the system
        ps.main.duration = 2
        ps.main.loop = false
        ps.main.startLifetime = ParticleSystem.MinMaxCurve(0.5)
        ps.main.startSpeed = ParticleSystem.MinMaxCurve(1, 2)
        ps.main.simulationSpace = ParticleSystemSimulationSpace.World
        assert(ps.main.duration == 2 and not ps.main.loop)
        assert(ps.main.startSpeed.mode == ParticleSystemCurveMode.TwoConstants)
        local main = ps.main
        main.maxParticles = 5
        assert(ps.main.maxParticles == 5)

        local emission = ps.emission
        emission.rateOverTime = ParticleSystem.MinMaxCurve(0)
        emission:SetBursts({ ParticleSystem.Burst(0, 3), ParticleSystem.Burst(0.5, 10, 2, 0.1) })
        assert(ps.emission.burstCount == 2)
        assert(ps.emission:GetBurst(1).count.constant == 10)
        ps.shape.shapeType = ParticleSystemShapeType.Sphere
        ps.shape.radius = 0.5
        assert(ps.shape.shapeType == ParticleSystemShapeType.Sphere)
        ps.colorOverLifetime.enabled = true
        ps.sizeOverLifetime.endSize = 0
    )lua");
    auto* ps = GameObject::Find("Sparks")->GetComponent<ParticleSystem>();
    ASSERT_NE(ps, nullptr);
    // Read back on the C++ side, which shows that the script wrote to the component and not to a
    // copy held by Lua.
    EXPECT_EQ(ps->main().duration(), 2.0f);
    EXPECT_EQ(ps->main().maxParticles(), 5);
    EXPECT_EQ(ps->shape().shapeType(), ParticleSystemShapeType::Sphere);
    EXPECT_TRUE(ps->colorOverLifetime().enabled());
    EXPECT_EQ(ps->sizeOverLifetime().endSize(), 0.0f);

    Step();
    // The frame before this started the system and fired the burst of 3 at time 0; the rate is 0,
    // so 3 is the whole count. Simulate(0.25) restarts, so that burst fires again, while the one
    // at 0.5 is not yet due and the 0.5 s lifetimes have not run out. The particle list is a Lua
    // table and counts from 1.
    Script(R"lua(
        assert(ps.isPlaying and ps.isEmitting, "played on its first frame")
        assert(ps.particleCount == 3, ps.particleCount)
        local n, list = ps:GetParticles()
        assert(n == 3 and #list == 3)
        assert(list[1].startLifetime == 0.5)
        list[1].remainingLifetime = 0
        ps:SetParticles(list)
        ps:Pause()
        assert(ps.isPaused)
        ps:Play()
        ps:Stop(true, ParticleSystemStopBehavior.StopEmittingAndClear)
        assert(ps.isStopped and ps.particleCount == 0)
        ps:Simulate(0.25)
        assert(ps.isPaused and ps.particleCount == 3)
        ps:Clear()
        assert(ps.particleCount == 0)
        ps:Emit(2)
        assert(ps.particleCount == 2 and ps:IsAlive())
    )lua");
}

}  // namespace
}  // namespace engine
