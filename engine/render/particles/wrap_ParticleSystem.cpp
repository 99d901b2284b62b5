/*
 * Registers the particle system, its modules and its small value types with Lua, so that scripts
 * can play a system, configure it and exchange particles with it. The enums come first, then the
 * component, then the values passed in and out (curves, gradients, bursts, particles), and last
 * the modules. Modules are bound through getter and setter pairs, while the plain values name a
 * single member for each property. The strings are the names scripts use, so changing one breaks
 * scripts without any C++ error.
 */
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/render/particles/ParticleSystem.h"

// Modules are value types holding a checked handle onto their system, so
// `ps.main.duration = 2` writes through the temporary module, as in C++.
VELOR_LUA_BINDINGS(ParticleSystem) {
    using namespace engine::lua;
    using engine::MinMaxCurve;
    using engine::MinMaxGradient;
    using engine::Particle;
    using engine::ParticleSystem;
    using PS = engine::ParticleSystem;
    using Space = engine::ParticleSystemSimulationSpace;
    using Stop = engine::ParticleSystemStopBehavior;
    using Curve = engine::ParticleSystemCurveMode;
    using Gradient = engine::ParticleSystemGradientMode;
    using Shape = engine::ParticleSystemShapeType;

    // Enum types used by the members bound below; Stop also supplies the default argument of the
    // Stop method.
    Enum<Space>();
    Enum<Stop>();
    Enum<Curve>();
    Enum<Gradient>();
    Enum<Shape>();

    // The state queries and particleCount are given a getter only, so scripts change them through
    // Play, Stop, Pause, Clear and Emit, whereas time has a setter as well. A member function
    // pointer carries no default arguments, so Defaults spells them out here, and they have to be
    // kept in step by hand with those in the C++ declarations. Emit and GetParticles list none, so
    // scripts pass every argument.
    Class<ParticleSystem>("ParticleSystem")
        .Base<engine::Component>()
        .Fields()
        .Property("isPlaying", &PS::isPlaying)
        .Property("isPaused", &PS::isPaused)
        .Property("isStopped", &PS::isStopped)
        .Property("isEmitting", &PS::isEmitting)
        .Property("particleCount", &PS::particleCount)
        .Property("time", &PS::time, &PS::set_time)
        .Method("Play", &PS::Play, Defaults(true))
        .Method("Stop", &PS::Stop, Defaults(true, Stop::EmittingOnly))
        .Method("Pause", &PS::Pause, Defaults(true))
        .Method("Clear", &PS::Clear, Defaults(true))
        .Method("Simulate", &PS::Simulate, Defaults(true, true, true))
        .Method("Emit", &PS::Emit)
        .Method("IsAlive", &PS::IsAlive, Defaults(true))
        .Method("GetParticles", &PS::GetParticles)
        .Method("SetParticles", &PS::SetParticles, Defaults(-1));

    // The C++ type sits directly in the engine namespace; only its script name is nested under
    // ParticleSystem. The three constructors take one, two or no arguments, so the count alone
    // tells them apart.
    Class<MinMaxCurve>("ParticleSystem.MinMaxCurve")
        .ValueType()
        .Constructor<float>()
        .Constructor<float, float>()
        .Constructor<>()
        .Property("mode", &MinMaxCurve::mode)
        .Property("constant", &MinMaxCurve::constant)
        .Property("constantMin", &MinMaxCurve::constantMin)
        .Property("constantMax", &MinMaxCurve::constantMax)
        .Method("Evaluate", &MinMaxCurve::Evaluate);

    // Built like MinMaxCurve, with colours in place of numbers, and again the constructors differ
    // by argument count.
    Class<MinMaxGradient>("ParticleSystem.MinMaxGradient")
        .ValueType()
        .Constructor<engine::Color>()
        .Constructor<engine::Color, engine::Color>()
        .Constructor<>()
        .Property("mode", &MinMaxGradient::mode)
        .Property("color", &MinMaxGradient::color)
        .Property("colorMin", &MinMaxGradient::colorMin)
        .Property("colorMax", &MinMaxGradient::colorMax)
        .Method("Evaluate", &MinMaxGradient::Evaluate);

    // There are five properties but the longest constructor takes four arguments, so a script that
    // wants to choose all five has to assign at least one after construction.
    Class<PS::Burst>("ParticleSystem.Burst")
        .ValueType()
        .Constructor<float, float>()
        .Constructor<float, float, int, float>()
        .Constructor<>()
        .Property("time", &PS::Burst::time)
        .Property("count", &PS::Burst::count)
        .Property("cycleCount", &PS::Burst::cycleCount)
        .Property("repeatInterval", &PS::Burst::repeatInterval)
        .Property("probability", &PS::Burst::probability);

    // GetCurrentColor and GetCurrentSize take the owning system as their argument, because a
    // particle by itself does not hold the lifetime settings they depend on. They are the same
    // calls the renderer makes for each quad. rotation is in degrees; the renderer converts it to
    // radians.
    Class<Particle>("ParticleSystem.Particle")
        .ValueType()
        .Constructor<>()
        .Property("position", &Particle::position)
        .Property("velocity", &Particle::velocity)
        .Property("startLifetime", &Particle::startLifetime)
        .Property("remainingLifetime", &Particle::remainingLifetime)
        .Property("startSize", &Particle::startSize)
        .Property("startColor", &Particle::startColor)
        .Property("rotation", &Particle::rotation)
        .Property("randomSeed", &Particle::randomSeed)
        .Method("GetCurrentColor", &Particle::GetCurrentColor)
        .Method("GetCurrentSize", &Particle::GetCurrentSize);

    using Main = PS::MainModule;
    // No constructor is bound for this or the other modules, since a module means nothing without
    // its system. Each property needs its setter here, or a script could read the value but not
    // change it. simulationSpace also matters to drawing: under Local the renderer puts particle
    // positions through the object's matrix, otherwise it takes them as world positions.
    Class<Main>("ParticleSystem.MainModule")
        .ValueType()
        .Property("duration", &Main::duration, &Main::set_duration)
        .Property("loop", &Main::loop, &Main::set_loop)
        .Property("startDelay", &Main::startDelay, &Main::set_startDelay)
        .Property("startLifetime", &Main::startLifetime, &Main::set_startLifetime)
        .Property("startSpeed", &Main::startSpeed, &Main::set_startSpeed)
        .Property("startSize", &Main::startSize, &Main::set_startSize)
        .Property("startColor", &Main::startColor, &Main::set_startColor)
        .Property("startRotation", &Main::startRotation, &Main::set_startRotation)
        .Property("gravityModifier", &Main::gravityModifier, &Main::set_gravityModifier)
        .Property("maxParticles", &Main::maxParticles, &Main::set_maxParticles)
        .Property("simulationSpace", &Main::simulationSpace, &Main::set_simulationSpace)
        .Property("playOnAwake", &Main::playOnAwake, &Main::set_playOnAwake)
        .Property("simulationSpeed", &Main::simulationSpeed, &Main::set_simulationSpeed)
        .Property("useUnscaledTime", &Main::useUnscaledTime, &Main::set_useUnscaledTime);

    using Emission = PS::EmissionModule;
    // Bursts can be exchanged together or singly, as values of the Burst type bound above.
    // burstCount has a setter too, so it is more than a size to read.
    Class<Emission>("ParticleSystem.EmissionModule")
        .ValueType()
        .Property("enabled", &Emission::enabled, &Emission::set_enabled)
        .Property("rateOverTime", &Emission::rateOverTime, &Emission::set_rateOverTime)
        .Property("burstCount", &Emission::burstCount, &Emission::set_burstCount)
        .Method("GetBursts", &Emission::GetBursts)
        .Method("SetBursts", &Emission::SetBursts)
        .Method("GetBurst", &Emission::GetBurst)
        .Method("SetBurst", &Emission::SetBurst);

    using ShapeModule = PS::ShapeModule;
    // The alias is ShapeModule because Shape already names the shape type enum in this function;
    // shapeType takes values of that enum.
    Class<ShapeModule>("ParticleSystem.ShapeModule")
        .ValueType()
        .Property("enabled", &ShapeModule::enabled, &ShapeModule::set_enabled)
        .Property("shapeType", &ShapeModule::shapeType, &ShapeModule::set_shapeType)
        .Property("radius", &ShapeModule::radius, &ShapeModule::set_radius)
        .Property("radiusThickness", &ShapeModule::radiusThickness, &ShapeModule::set_radiusThickness)
        .Property("angle", &ShapeModule::angle, &ShapeModule::set_angle)
        .Property("arc", &ShapeModule::arc, &ShapeModule::set_arc);

    using ColorModule = PS::ColorOverLifetimeModule;
    // startColor here is separate from the startColor of MainModule and of Particle, though all
    // three share the name.
    Class<ColorModule>("ParticleSystem.ColorOverLifetimeModule")
        .ValueType()
        .Property("enabled", &ColorModule::enabled, &ColorModule::set_enabled)
        .Property("startColor", &ColorModule::startColor, &ColorModule::set_startColor)
        .Property("endColor", &ColorModule::endColor, &ColorModule::set_endColor);

    using SizeModule = PS::SizeOverLifetimeModule;
    // startSize likewise exists on three types. What this module does to the current size shows in
    // both the drawn quads and the renderer's bounds, as both go by GetCurrentSize.
    Class<SizeModule>("ParticleSystem.SizeOverLifetimeModule")
        .ValueType()
        .Property("enabled", &SizeModule::enabled, &SizeModule::set_enabled)
        .Property("startSize", &SizeModule::startSize, &SizeModule::set_startSize)
        .Property("endSize", &SizeModule::endSize, &SizeModule::set_endSize);
}
