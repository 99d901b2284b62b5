#pragma once
// Particle systems: a component that emits, ages and moves particles, with
// its settings grouped in modules (main, emission, shape, colour and size
// over lifetime).
//
// Modules are reached through value-returning accessors. A module value is a
// small handle onto its system: writing through a copy changes the system,
// so both `ps->main().set_duration(2)` and
//     auto emission = ps->emission();
//     emission.set_rateOverTime(20);
// work. A module whose system was destroyed throws MissingReferenceError.
//
// Timing: the system runs on the frame's scaled delta (or the unscaled one
// with main().useUnscaledTime) times main().simulationSpeed, integrated in
// double precision, so under a manual clock counts and deaths land on exact
// frames. Emission by rate is exact across frames: by cycle time t a rate r
// has emitted floor(r * t) particles. Particles born inside a frame are aged
// by the rest of the frame, and motion under gravity is integrated exactly,
// so one long step (Simulate) gives the same particles as many short ones.
//
// Randomness comes from a generator per system. With useAutoRandomSeed (the
// default) each Play seeds it from engine::Random; otherwise every Play
// seeds it with randomSeed, so a replay draws the same particles.
//
// Units: sizes and positions in world units, speeds in units per second,
// startRotation in radians, Particle::rotation in degrees (the unit scripts
// read and write a particle's turn in), shape angles and arcs in degrees.
//
// Settings are data fields: each module's settings are a record, so
// templates and scenes author them and Instantiate copies them
// (docs/formats.md lists them).
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/EnumNames.h"
#include "engine/math/Random.h"
#include "engine/math/Color.h"
#include "engine/math/Vector3.h"

namespace engine {

class ParticleSystem;

enum class ParticleSystemSimulationSpace { Local = 0, World = 1 };
VELOR_ENUM_NAMES(ParticleSystemSimulationSpace, "ParticleSystemSimulationSpace",
                 {"Local", ParticleSystemSimulationSpace::Local}, {"World", ParticleSystemSimulationSpace::World})

// EmittingOnly lets living particles finish their lives; EmittingAndClear
// removes them at once. StopEmittingAndClear and StopEmitting are other
// names of the same two values; scripts may use either.
enum class ParticleSystemStopBehavior {
    EmittingAndClear = 0,
    EmittingOnly = 1,
    StopEmittingAndClear = EmittingAndClear,
    StopEmitting = EmittingOnly,
};
VELOR_ENUM_NAMES(ParticleSystemStopBehavior, "ParticleSystemStopBehavior",
                 {"EmittingAndClear", ParticleSystemStopBehavior::EmittingAndClear},
                 {"EmittingOnly", ParticleSystemStopBehavior::EmittingOnly},
                 {"StopEmittingAndClear", ParticleSystemStopBehavior::StopEmittingAndClear},
                 {"StopEmitting", ParticleSystemStopBehavior::StopEmitting})

enum class ParticleSystemCurveMode { Constant = 0, TwoConstants = 3 };
VELOR_ENUM_NAMES(ParticleSystemCurveMode, "ParticleSystemCurveMode", {"Constant", ParticleSystemCurveMode::Constant},
                 {"TwoConstants", ParticleSystemCurveMode::TwoConstants})
enum class ParticleSystemGradientMode { Color = 0, TwoColors = 2 };
VELOR_ENUM_NAMES(ParticleSystemGradientMode, "ParticleSystemGradientMode", {"Color", ParticleSystemGradientMode::Color},
                 {"TwoColors", ParticleSystemGradientMode::TwoColors})

// Point emits from the system's origin along +Z (as a disabled shape does).
// Cone emits from a disc in the XY plane, opening towards +Z; Circle from a
// disc in the XY plane outwards; Sphere/Hemisphere outwards (Hemisphere: +Z).
enum class ParticleSystemShapeType { Sphere = 0, Hemisphere = 1, Cone = 4, Circle = 10, Point = 13 };
VELOR_ENUM_NAMES(ParticleSystemShapeType, "ParticleSystemShapeType", {"Sphere", ParticleSystemShapeType::Sphere},
                 {"Hemisphere", ParticleSystemShapeType::Hemisphere}, {"Cone", ParticleSystemShapeType::Cone},
                 {"Circle", ParticleSystemShapeType::Circle}, {"Point", ParticleSystemShapeType::Point})

// A value that is either a constant or drawn uniformly between two constants.
struct MinMaxCurve {
    ParticleSystemCurveMode mode = ParticleSystemCurveMode::Constant;
    float constant = 0.0f;
    float constantMin = 0.0f;
    float constantMax = 0.0f;

    constexpr MinMaxCurve() = default;
    constexpr MinMaxCurve(float value) : constant(value), constantMin(value), constantMax(value) {}
    constexpr MinMaxCurve(float min, float max)
        : mode(ParticleSystemCurveMode::TwoConstants), constant(max), constantMin(min), constantMax(max) {}

    // The value for a random factor in [0, 1]; the factor only matters with
    // TwoConstants.
    constexpr float Evaluate(float random) const {
        return mode == ParticleSystemCurveMode::Constant ? constant : constantMin + (constantMax - constantMin) * random;
    }
    // Draws from `random` only with TwoConstants.
    float Draw(RandomState& random) const {
        return mode == ParticleSystemCurveMode::Constant ? constant : Evaluate(random.value());
    }
    friend constexpr bool operator==(const MinMaxCurve&, const MinMaxCurve&) = default;
    static void DeclareFields(FieldTable<MinMaxCurve>& f);
};

// A colour that is either constant or drawn between two colours.
struct MinMaxGradient {
    ParticleSystemGradientMode mode = ParticleSystemGradientMode::Color;
    Color color = Color::white();
    Color colorMin = Color::white();
    Color colorMax = Color::white();

    constexpr MinMaxGradient() = default;
    constexpr MinMaxGradient(const Color& c) : color(c), colorMin(c), colorMax(c) {}
    constexpr MinMaxGradient(const Color& min, const Color& max)
        : mode(ParticleSystemGradientMode::TwoColors), color(max), colorMin(min), colorMax(max) {}

    Color Evaluate(float random) const {
        return mode == ParticleSystemGradientMode::Color ? color : Color::LerpUnclamped(colorMin, colorMax, random);
    }
    Color Draw(RandomState& random) const {
        return mode == ParticleSystemGradientMode::Color ? color : Evaluate(random.value());
    }
    friend constexpr bool operator==(const MinMaxGradient&, const MinMaxGradient&) = default;
    static void DeclareFields(FieldTable<MinMaxGradient>& f);
};

// One particle as scripts read and write it.
struct Particle {
    Vector3 position;  // the system's local space, or world (simulationSpace World)
    Vector3 velocity;  // same space as position, units per second
    float startLifetime = 1.0f;
    float remainingLifetime = 1.0f;  // 0 or less: removed on the next update
    float startSize = 1.0f;
    Color startColor = Color::white();
    float rotation = 0.0f;  // degrees about the view axis
    std::uint32_t randomSeed = 0;

    // Colour and size now, after the system's over-lifetime modules.
    Color GetCurrentColor(const ParticleSystem& system) const;
    float GetCurrentSize(const ParticleSystem& system) const;
};

class ParticleSystem : public Component {
public:
    static constexpr std::string_view kTypeName = "ParticleSystem";

    // A burst fires `count` particles at `time` in each cycle, then again
    // every repeatInterval, cycleCount times in all (0: for the rest of the
    // cycle). Bursts at or after the duration never fire.
    struct Burst {
        float time = 0.0f;
        MinMaxCurve count = 30.0f;
        int cycleCount = 1;
        float repeatInterval = 0.01f;
        float probability = 1.0f;  // chance of each firing

        Burst() = default;
        Burst(float time_, MinMaxCurve count_) : time(time_), count(count_) {}
        Burst(float time_, MinMaxCurve count_, int cycles, float interval)
            : time(time_), count(count_), cycleCount(cycles), repeatInterval(interval) {}
        friend bool operator==(const Burst&, const Burst&) = default;
        static void DeclareFields(FieldTable<Burst>& f);
    };

    // ---- settings as stored (records of the component's fields) ----------
    // The simulation reads values outside a setter's range (from documents)
    // as the setter would clamp them.
    struct MainData {
        float duration = 5.0f;
        bool loop = true;
        MinMaxCurve startDelay = 0.0f;  // drawn once per Play
        MinMaxCurve startLifetime = 5.0f;
        MinMaxCurve startSpeed = 5.0f;
        MinMaxCurve startSize = 1.0f;
        MinMaxGradient startColor;
        MinMaxCurve startRotation = 0.0f;  // radians
        float gravityModifier = 0.0f;      // times 9.81 units/s^2 down (world -Y)
        int maxParticles = 1000;
        ParticleSystemSimulationSpace simulationSpace = ParticleSystemSimulationSpace::Local;
        bool playOnAwake = true;
        float simulationSpeed = 1.0f;
        bool useUnscaledTime = false;
        friend bool operator==(const MainData&, const MainData&) = default;
        static void DeclareFields(FieldTable<MainData>& f);
    };
    struct EmissionData {
        bool enabled = true;
        MinMaxCurve rateOverTime = 10.0f;  // TwoConstants: one rate drawn per cycle
        std::vector<Burst> bursts;
        friend bool operator==(const EmissionData&, const EmissionData&) = default;
        static void DeclareFields(FieldTable<EmissionData>& f);
    };
    struct ShapeData {
        bool enabled = true;
        ParticleSystemShapeType shapeType = ParticleSystemShapeType::Cone;
        float radius = 1.0f;
        float radiusThickness = 1.0f;  // 1: the whole area/volume, 0: the rim only
        float angle = 25.0f;           // cone opening, 0..90
        float arc = 360.0f;            // Circle and Cone
        friend bool operator==(const ShapeData&, const ShapeData&) = default;
        static void DeclareFields(FieldTable<ShapeData>& f);
    };
    struct ColorOverLifetimeData {
        bool enabled = false;
        Color startColor = Color::white();  // multiplier at birth
        Color endColor = Color::white();    // multiplier at death
        friend bool operator==(const ColorOverLifetimeData&, const ColorOverLifetimeData&) = default;
        static void DeclareFields(FieldTable<ColorOverLifetimeData>& f);
    };
    struct SizeOverLifetimeData {
        bool enabled = false;
        float startSize = 1.0f;  // multiplier at birth
        float endSize = 1.0f;    // multiplier at death
        friend bool operator==(const SizeOverLifetimeData&, const SizeOverLifetimeData&) = default;
        static void DeclareFields(FieldTable<SizeOverLifetimeData>& f);
    };

    // ---- modules (handles onto the system) -------------------------------
    class MainModule {
    public:
        float duration() const { return d().duration; }
        void set_duration(float v);  // at least 0.05 s
        bool loop() const { return d().loop; }
        void set_loop(bool v) { d().loop = v; }
        MinMaxCurve startDelay() const { return d().startDelay; }
        void set_startDelay(const MinMaxCurve& v) { d().startDelay = v; }
        MinMaxCurve startLifetime() const { return d().startLifetime; }
        void set_startLifetime(const MinMaxCurve& v) { d().startLifetime = v; }
        MinMaxCurve startSpeed() const { return d().startSpeed; }
        void set_startSpeed(const MinMaxCurve& v) { d().startSpeed = v; }
        MinMaxCurve startSize() const { return d().startSize; }
        void set_startSize(const MinMaxCurve& v) { d().startSize = v; }
        MinMaxGradient startColor() const { return d().startColor; }
        void set_startColor(const MinMaxGradient& v) { d().startColor = v; }
        MinMaxCurve startRotation() const { return d().startRotation; }
        void set_startRotation(const MinMaxCurve& v) { d().startRotation = v; }
        float gravityModifier() const { return d().gravityModifier; }
        void set_gravityModifier(float v) { d().gravityModifier = v; }
        int maxParticles() const { return d().maxParticles; }
        void set_maxParticles(int v);  // negative: 0
        ParticleSystemSimulationSpace simulationSpace() const { return d().simulationSpace; }
        void set_simulationSpace(ParticleSystemSimulationSpace v);
        bool playOnAwake() const { return d().playOnAwake; }
        void set_playOnAwake(bool v) { d().playOnAwake = v; }
        float simulationSpeed() const { return d().simulationSpeed; }
        void set_simulationSpeed(float v);  // negative: 0
        bool useUnscaledTime() const { return d().useUnscaledTime; }
        void set_useUnscaledTime(bool v) { d().useUnscaledTime = v; }

    private:
        friend class ParticleSystem;
        explicit MainModule(ParticleSystem* s) : system_(s) {}
        MainData& d() const { return system_->main_; }
        Handle<ParticleSystem> system_;
    };

    class EmissionModule {
    public:
        bool enabled() const { return d().enabled; }
        void set_enabled(bool v) { d().enabled = v; }
        MinMaxCurve rateOverTime() const { return d().rateOverTime; }
        void set_rateOverTime(const MinMaxCurve& v) { d().rateOverTime = v; }
        int burstCount() const { return static_cast<int>(d().bursts.size()); }
        void set_burstCount(int n);
        std::vector<Burst> GetBursts() const { return d().bursts; }
        void SetBursts(const std::vector<Burst>& bursts);
        Burst GetBurst(int index) const;  // throws ArgumentError when out of range
        void SetBurst(int index, const Burst& burst);

    private:
        friend class ParticleSystem;
        explicit EmissionModule(ParticleSystem* s) : system_(s) {}
        EmissionData& d() const { return system_->emission_; }
        Handle<ParticleSystem> system_;
    };

    class ShapeModule {
    public:
        bool enabled() const { return d().enabled; }
        void set_enabled(bool v) { d().enabled = v; }
        ParticleSystemShapeType shapeType() const { return d().shapeType; }
        void set_shapeType(ParticleSystemShapeType v) { d().shapeType = v; }
        float radius() const { return d().radius; }
        void set_radius(float v);  // negative: 0
        float radiusThickness() const { return d().radiusThickness; }
        void set_radiusThickness(float v);  // clamped to 0..1
        float angle() const { return d().angle; }
        void set_angle(float v);  // clamped to 0..90
        float arc() const { return d().arc; }
        void set_arc(float v);  // clamped to 0..360

    private:
        friend class ParticleSystem;
        explicit ShapeModule(ParticleSystem* s) : system_(s) {}
        ShapeData& d() const { return system_->shape_; }
        Handle<ParticleSystem> system_;
    };

    // Colour multiplier lerped from startColor to endColor over each life.
    class ColorOverLifetimeModule {
    public:
        bool enabled() const { return d().enabled; }
        void set_enabled(bool v) { d().enabled = v; }
        Color startColor() const { return d().startColor; }
        void set_startColor(const Color& v) { d().startColor = v; }
        Color endColor() const { return d().endColor; }
        void set_endColor(const Color& v) { d().endColor = v; }

    private:
        friend class ParticleSystem;
        explicit ColorOverLifetimeModule(ParticleSystem* s) : system_(s) {}
        ColorOverLifetimeData& d() const { return system_->colorOverLifetime_; }
        Handle<ParticleSystem> system_;
    };

    // Size multiplier lerped from startSize to endSize over each life.
    class SizeOverLifetimeModule {
    public:
        bool enabled() const { return d().enabled; }
        void set_enabled(bool v) { d().enabled = v; }
        float startSize() const { return d().startSize; }
        void set_startSize(float v) { d().startSize = v; }
        float endSize() const { return d().endSize; }
        void set_endSize(float v) { d().endSize = v; }

    private:
        friend class ParticleSystem;
        explicit SizeOverLifetimeModule(ParticleSystem* s) : system_(s) {}
        SizeOverLifetimeData& d() const { return system_->sizeOverLifetime_; }
        Handle<ParticleSystem> system_;
    };

    MainModule main() { return MainModule(this); }
    EmissionModule emission() { return EmissionModule(this); }
    ShapeModule shape() { return ShapeModule(this); }
    ColorOverLifetimeModule colorOverLifetime() { return ColorOverLifetimeModule(this); }
    SizeOverLifetimeModule sizeOverLifetime() { return SizeOverLifetimeModule(this); }

    // Read-only views of the settings, for renderers and const code.
    const MainData& mainData() const { return main_; }
    const EmissionData& emissionData() const { return emission_; }
    const ShapeData& shapeData() const { return shape_; }
    const ColorOverLifetimeData& colorOverLifetimeData() const { return colorOverLifetime_; }
    const SizeOverLifetimeData& sizeOverLifetimeData() const { return sizeOverLifetime_; }

    // ---- playback ------------------------------------------------------
    // withChildren also drives every ParticleSystem below this object.
    //
    // Play starts from time 0 (after a new start delay) when stopped or no
    // longer emitting, and resumes when paused.
    void Play(bool withChildren = true);
    // EmittingOnly: stops emitting; the system is stopped once its last
    // particle dies. EmittingAndClear: removes the particles and stops now.
    void Stop(bool withChildren = true,
              ParticleSystemStopBehavior stopBehavior = ParticleSystemStopBehavior::EmittingOnly);
    // Freezes emission and particles until Play.
    void Pause(bool withChildren = true);
    // Removes every particle; playback state is kept.
    void Clear(bool withChildren = true);
    // Fast-forwards by t seconds (times simulationSpeed) and leaves the
    // system paused. restart: from time 0 without particles; otherwise from
    // where it is. fixedTimeStep: in steps of Time.fixedDeltaTime, else in one
    // step (both give the same particles up to float rounding).
    void Simulate(float t, bool withChildren = true, bool restart = true, bool fixedTimeStep = true);
    // Emits count particles now with the main module's start values, even
    // when emission is off or the system is stopped (then it plays until they
    // die, without emitting by itself). Capped by maxParticles; a count above
    // kMaxEmitCount throws ArgumentError (each one costs its random draws
    // even when the cap drops it).
    static constexpr int kMaxEmitCount = 10000;
    void Emit(int count);
    // Emitting, or any particle alive (in this system or, withChildren, below).
    bool IsAlive(bool withChildren = true) const;

    bool isPlaying() const { return state_ == State::Playing; }
    bool isPaused() const { return state_ == State::Paused; }
    bool isStopped() const { return state_ == State::Stopped; }
    // Playing or paused and still to emit (start delay included).
    bool isEmitting() const { return state_ != State::Stopped && emitting_; }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    // Playback position in the current cycle, 0..duration (0 during the
    // start delay).
    float time() const { return static_cast<float>(time_); }
    void set_time(float t);

    std::uint32_t randomSeed() const { return randomSeed_; }
    void set_randomSeed(std::uint32_t seed) { randomSeed_ = seed; }
    bool useAutoRandomSeed() const { return useAutoRandomSeed_; }
    void set_useAutoRandomSeed(bool v) { useAutoRandomSeed_ = v; }

    // ---- particles -------------------------------------------------------
    // Copies the living particles into `out` (resized); answers their count.
    int GetParticles(std::vector<Particle>& out) const;
    // Replaces the living particles with the first `size` of `particles`
    // (all when negative), at most maxParticles. A particle with no
    // remaining lifetime is removed on the next update.
    void SetParticles(const std::vector<Particle>& particles, int size = -1);
    // The living particles, without copying (valid until the next change).
    std::span<const Particle> particles() const { return particles_; }

    // ---- lifecycle -------------------------------------------------------
    // playOnAwake plays in Start (so settings made right after AddComponent
    // count) and again whenever the object is re-enabled while stopped.
    void Start() override;
    void OnEnable() override;
    void Update() override;

    // Data fields: documents, Instantiate and scripts (engine/core/FieldTable.h).
    // Scripts reach the module records through their live module views.
    // Playback state, particles and the generators are not fields: a copy
    // starts stopped and empty.
    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("main", &ParticleSystem::main_, kNoSetter, &ParticleSystem::main);
        f.Add("emission", &ParticleSystem::emission_, kNoSetter, &ParticleSystem::emission);
        f.Add("shape", &ParticleSystem::shape_, kNoSetter, &ParticleSystem::shape);
        f.Add("colorOverLifetime", &ParticleSystem::colorOverLifetime_, kNoSetter, &ParticleSystem::colorOverLifetime);
        f.Add("sizeOverLifetime", &ParticleSystem::sizeOverLifetime_, kNoSetter, &ParticleSystem::sizeOverLifetime);
        f.Add("randomSeed", &ParticleSystem::randomSeed_, &ParticleSystem::set_randomSeed);
        f.Add("useAutoRandomSeed", &ParticleSystem::useAutoRandomSeed_, &ParticleSystem::set_useAutoRandomSeed);
    }

private:
    enum class State { Stopped, Playing, Paused };
    struct Event {
        double at;  // seconds into the current step
        int count;  // rate events
        int burst;  // burst index, or -1 for a rate event
    };

    std::vector<ParticleSystem*> Family(bool withChildren) const;
    void PlaySelf();
    void StopSelf(ParticleSystemStopBehavior behavior);
    void ClearSelf();
    void SimulateSelf(double t, bool restart, bool fixedTimeStep);
    void Seed();
    void Restart();
    void BeginCycle();
    void Advance(double dt);
    void EmitDuring(double dt);
    void CollectEvents(double from, double length, double stepOffset);
    void Spawn(int count, double age);
    static void Move(Particle& p, const Vector3& g, double dt);
    void StopIfDone();
    Vector3 GravityInSimulationSpace() const;

    MainData main_;
    EmissionData emission_;
    ShapeData shape_;
    ColorOverLifetimeData colorOverLifetime_;
    SizeOverLifetimeData sizeOverLifetime_;
    std::uint32_t randomSeed_ = 0;
    bool useAutoRandomSeed_ = true;

    State state_ = State::Stopped;
    bool emitting_ = false;
    bool pendingRestart_ = false;  // Play was asked; the cycle starts on the next step
    bool seeded_ = false;
    bool started_ = false;
    bool controlled_ = false;  // played, stopped or paused by code before Start
    double time_ = 0;        // cycle time
    double delayLeft_ = 0;   // start delay still to wait
    double rateCarry_ = 0;   // fractional particles owed by rateOverTime
    float rateFactor_ = 0;   // this cycle's draw for a TwoConstants rate
    std::vector<int> burstFired_;  // firings of each burst in this cycle
    RandomState random_{0};       // particles' start values
    RandomState cycleRandom_{0};  // start delay and per-cycle rate
    std::vector<Particle> particles_;
    std::vector<double> ages_;  // seconds lived, exact, beside particles_
    std::vector<Event> events_;
};

}  // namespace engine
