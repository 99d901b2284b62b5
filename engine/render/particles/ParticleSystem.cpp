/*
 * Turns emission settings into particles, step by step. Update and SimulateSelf feed seconds to
 * Advance, which runs a pending restart, ages and moves the living, then lets EmitDuring gather
 * timed events and Spawn the newborn, already aged to the end of the step. Playback calls mostly
 * set flags; the restart itself waits for the next Advance. Two parallel arrays, particles_ and
 * ages_, must change size together. Start values and burst draws share one random stream while
 * start delays and cycle rates use another, so the order of draws decides what a replay shows.
 */
#include "engine/render/particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Errors.h"
#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/math/Mathf.h"

namespace engine {

VELOR_COMPONENT(ParticleSystem)

namespace {

// Settings are floats; times within this of a boundary count as reached, so
// a lifetime of 0.5 ends on the frame that reaches 0.5 s, not one later.
constexpr double kTimeEpsilon = 1e-5;
// Same idea for particles owed by a rate (in particles).
constexpr double kCountEpsilon = 1e-6;
// Also bounds the loop in EmitDuring: each full cycle uses up at least this much of the step, so a
// long step crosses a finite number of cycles.
constexpr float kMinDuration = 0.05f;
// A burst with cycleCount 0 repeats until the cycle ends; with an interval of 0 its firing time
// would never advance and the loops in set_time and CollectEvents would not finish.
constexpr float kMinRepeatInterval = 0.0001f;
constexpr float kGravity = 9.81f;

// The cycle length, as set_duration keeps it.
double CycleLength(const ParticleSystem::MainData& m) { return std::max(kMinDuration, m.duration); }

// A birth place and unit direction in the system's own frame. Spawn multiplies the direction by
// the start speed and converts both to world space when needed.
struct ShapeSample {
    Vector3 position;
    Vector3 direction;
};

// Every shape draws the same number of values, so switching shapes never
// shifts the random sequence of the other start values.
ShapeSample SampleShape(const ParticleSystem::ShapeData& s, RandomState& r) {
    // Drawn before the early return, so a Point or disabled shape uses up the same values.
    // Separate declarators are evaluated left to right, which fixes which draw becomes which
    // value.
    const float u0 = r.value(), u1 = r.value(), u2 = r.value();
    const Vector3 sphereDir = r.onUnitSphere();
    if (!s.enabled || s.shapeType == ParticleSystemShapeType::Point) return {Vector3::zero(), Vector3::forward()};
    // The fields can hold values that never went through the setters, so the ranges are applied
    // again here.
    const float thickness = Mathf::Clamp01(s.radiusThickness);
    const float radius = std::max(0.0f, s.radius);
    const float arc = Mathf::Clamp(s.arc, 0.0f, 360.0f);
    switch (s.shapeType) {
        case ParticleSystemShapeType::Sphere:
        case ParticleSystemShapeType::Hemisphere: {
            Vector3 dir = sphereDir;
            // Folding the lower half onto the upper keeps the spread of directions even without
            // another draw.
            if (s.shapeType == ParticleSystemShapeType::Hemisphere) dir.z = std::fabs(dir.z);
            // Volume grows with the cube of the radius, so u0 is spread over the cubes and the
            // cube root turns it back into a distance. With thickness 0.5, inner is 0.125: u0 = 0
            // gives half the radius and u0 = 1 the full radius, evenly filled between.
            const float inner = std::pow(1.0f - thickness, 3.0f);
            const float dist = radius * std::cbrt(inner + (1.0f - inner) * u0);
            return {dir * dist, dir};
        }
        case ParticleSystemShapeType::Circle: {
            const float phi = u1 * arc * Mathf::Deg2Rad;
            // As for the sphere, but area grows with the square: thickness 0.5 gives inner 0.25,
            // and its square root puts the nearest particle at half the radius.
            const float inner = std::pow(1.0f - thickness, 2.0f);
            const float dist = radius * std::sqrt(inner + (1.0f - inner) * u0);
            const Vector3 dir(std::cos(phi), std::sin(phi), 0.0f);
            return {dir * dist, dir};
        }
        case ParticleSystemShapeType::Cone: {
            const float phi = u1 * arc * Mathf::Deg2Rad;
            const float inner = std::pow(1.0f - thickness, 2.0f);
            const float dist = radius * std::sqrt(inner + (1.0f - inner) * u0);
            // The cone opens linearly with the distance from its axis; a cone
            // without a base spreads at random within its angle.
            const float spread = radius > 0.0f ? dist / radius : u2;
            // With an angle of 25 degrees and radius 1, a particle born 0.5 from the axis leans
            // out 12.5 degrees, and one on the rim the full 25.
            const float tilt = Mathf::Clamp(s.angle, 0.0f, 90.0f) * Mathf::Deg2Rad * spread;
            const Vector3 radial(std::cos(phi), std::sin(phi), 0.0f);
            // The sine and cosine of the same tilt keep this at length 1, so the start speed is
            // not altered by the cone's angle.
            const Vector3 dir(radial.x * std::sin(tilt), radial.y * std::sin(tilt), std::cos(tilt));
            return {radial * dist, dir};
        }
        default:
            return {Vector3::zero(), Vector3::forward()};
    }
}

}  // namespace

// ---- Particle ---------------------------------------------------------------

namespace {
// Runs from 0 at birth to 1 at death: a lifetime of 2 with 0.5 remaining gives 0.75. A lifetime of
// 0 or less counts as finished, which also avoids dividing by zero.
float LifeFraction(const Particle& p) {
    if (p.startLifetime <= 0.0f) return 1.0f;
    return Mathf::Clamp01(1.0f - p.remainingLifetime / p.startLifetime);
}
}  // namespace

// Computed on each call from the module's present settings and never stored, so a change to the
// module shows on living particles at once.
Color Particle::GetCurrentColor(const ParticleSystem& system) const {
    const auto& col = system.colorOverLifetimeData();
    if (!col.enabled) return startColor;
    return startColor * Color::LerpUnclamped(col.startColor, col.endColor, LifeFraction(*this));
}

float Particle::GetCurrentSize(const ParticleSystem& system) const {
    const auto& sol = system.sizeOverLifetimeData();
    if (!sol.enabled) return startSize;
    const float t = LifeFraction(*this);
    // With startSize 2 and multipliers going from 1 to 0, a particle three quarters through its
    // life has size 0.5.
    return startSize * (sol.startSize + (sol.endSize - sol.startSize) * t);
}

// ---- fields -----------------------------------------------------------------

void MinMaxCurve::DeclareFields(FieldTable<MinMaxCurve>& f) {
    f.Add("mode", &MinMaxCurve::mode);
    f.Add("constant", &MinMaxCurve::constant);
    f.Add("constantMin", &MinMaxCurve::constantMin);
    f.Add("constantMax", &MinMaxCurve::constantMax);
}

void MinMaxGradient::DeclareFields(FieldTable<MinMaxGradient>& f) {
    f.Add("mode", &MinMaxGradient::mode);
    f.Add("color", &MinMaxGradient::color);
    f.Add("colorMin", &MinMaxGradient::colorMin);
    f.Add("colorMax", &MinMaxGradient::colorMax);
}

void ParticleSystem::Burst::DeclareFields(FieldTable<Burst>& f) {
    f.Add("time", &Burst::time);
    f.Add("count", &Burst::count);
    f.Add("cycleCount", &Burst::cycleCount);
    f.Add("repeatInterval", &Burst::repeatInterval);
    f.Add("probability", &Burst::probability);
}

// These entries name the bare members, not the module setters, so limits such as the minimum
// duration must be applied again where the simulation reads the values, as CycleLength does.
void ParticleSystem::MainData::DeclareFields(FieldTable<MainData>& f) {
    f.Add("duration", &MainData::duration);
    f.Add("loop", &MainData::loop);
    f.Add("startDelay", &MainData::startDelay);
    f.Add("startLifetime", &MainData::startLifetime);
    f.Add("startSpeed", &MainData::startSpeed);
    f.Add("startSize", &MainData::startSize);
    f.Add("startColor", &MainData::startColor);
    f.Add("startRotation", &MainData::startRotation);
    f.Add("gravityModifier", &MainData::gravityModifier);
    f.Add("maxParticles", &MainData::maxParticles);
    f.Add("simulationSpace", &MainData::simulationSpace);
    f.Add("playOnAwake", &MainData::playOnAwake);
    f.Add("simulationSpeed", &MainData::simulationSpeed);
    f.Add("useUnscaledTime", &MainData::useUnscaledTime);
}

void ParticleSystem::EmissionData::DeclareFields(FieldTable<EmissionData>& f) {
    f.Add("enabled", &EmissionData::enabled);
    f.Add("rateOverTime", &EmissionData::rateOverTime);
    f.Add("bursts", &EmissionData::bursts);
}

void ParticleSystem::ShapeData::DeclareFields(FieldTable<ShapeData>& f) {
    f.Add("enabled", &ShapeData::enabled);
    f.Add("shapeType", &ShapeData::shapeType);
    f.Add("radius", &ShapeData::radius);
    f.Add("radiusThickness", &ShapeData::radiusThickness);
    f.Add("angle", &ShapeData::angle);
    f.Add("arc", &ShapeData::arc);
}

void ParticleSystem::ColorOverLifetimeData::DeclareFields(FieldTable<ColorOverLifetimeData>& f) {
    f.Add("enabled", &ColorOverLifetimeData::enabled);
    f.Add("startColor", &ColorOverLifetimeData::startColor);
    f.Add("endColor", &ColorOverLifetimeData::endColor);
}

void ParticleSystem::SizeOverLifetimeData::DeclareFields(FieldTable<SizeOverLifetimeData>& f) {
    f.Add("enabled", &SizeOverLifetimeData::enabled);
    f.Add("startSize", &SizeOverLifetimeData::startSize);
    f.Add("endSize", &SizeOverLifetimeData::endSize);
}

// ---- modules ----------------------------------------------------------------

void ParticleSystem::MainModule::set_duration(float v) { d().duration = std::max(kMinDuration, v); }
// Lowering the cap removes no living particles; Spawn only compares against it when adding new
// ones.
void ParticleSystem::MainModule::set_maxParticles(int v) { d().maxParticles = std::max(0, v); }
// At speed 0 Update still calls Advance with a step of 0, so a pending restart and bursts at time
// 0 still happen while everything else stands still.
void ParticleSystem::MainModule::set_simulationSpeed(float v) { d().simulationSpeed = std::max(0.0f, v); }

void ParticleSystem::MainModule::set_simulationSpace(ParticleSystemSimulationSpace v) {
    ParticleSystem& ps = *system_;
    // Needed for more than speed: converting particles that are already in the requested space
    // would move them.
    if (ps.main_.simulationSpace == v) return;
    // Living particles keep their world place when the space changes.
    if (Transform* t = ps.transform()) {
        // Going to World applies this matrix and going to Local its inverse. Without a transform
        // only the setting changes, since Spawn and GravityInSimulationSpace then work in local
        // space anyway.
        const Matrix4x4 toWorld = t->localToWorldMatrix();
        const Matrix4x4 m = v == ParticleSystemSimulationSpace::World ? toWorld : toWorld.inverse();
        for (Particle& p : ps.particles_) {
            p.position = m.MultiplyPoint3x4(p.position);
            p.velocity = m.MultiplyVector(p.velocity);
        }
    }
    ps.main_.simulationSpace = v;
}

// Shrinking drops bursts from the end; growing adds default ones, which fire 30 particles once at
// time 0. CollectEvents later brings burstFired_ to the same size.
void ParticleSystem::EmissionModule::set_burstCount(int n) { d().bursts.resize(static_cast<std::size_t>(std::max(0, n))); }
void ParticleSystem::EmissionModule::SetBursts(const std::vector<Burst>& bursts) { d().bursts = bursts; }

// Returns a copy, so edits to it reach the system only through SetBurst.
ParticleSystem::Burst ParticleSystem::EmissionModule::GetBurst(int index) const {
    if (index < 0 || index >= burstCount())
        throw ArgumentError("burst index " + std::to_string(index) + " is out of range");
    return d().bursts[static_cast<std::size_t>(index)];
}

void ParticleSystem::EmissionModule::SetBurst(int index, const Burst& burst) {
    if (index < 0 || index >= burstCount())
        throw ArgumentError("burst index " + std::to_string(index) + " is out of range");
    d().bursts[static_cast<std::size_t>(index)] = burst;
}

void ParticleSystem::ShapeModule::set_radius(float v) { d().radius = std::max(0.0f, v); }
void ParticleSystem::ShapeModule::set_radiusThickness(float v) { d().radiusThickness = Mathf::Clamp01(v); }
void ParticleSystem::ShapeModule::set_angle(float v) { d().angle = Mathf::Clamp(v, 0.0f, 90.0f); }
void ParticleSystem::ShapeModule::set_arc(float v) { d().arc = Mathf::Clamp(v, 0.0f, 360.0f); }

// ---- playback -----------------------------------------------------------------

std::vector<ParticleSystem*> ParticleSystem::Family(bool withChildren) const {
    // The const cast lets the const query IsAlive share this list with the calls that change
    // playback.
    auto* self = const_cast<ParticleSystem*>(this);
    if (!withChildren || !gameObject()) return {self};
    std::vector<ParticleSystem*> all = gameObject()->GetComponentsInChildren<ParticleSystem>(true);
    // Makes sure the system itself is driven even if the search did not return it.
    if (std::find(all.begin(), all.end(), self) == all.end()) all.insert(all.begin(), self);
    return all;
}

void ParticleSystem::Play(bool withChildren) {
    for (ParticleSystem* ps : Family(withChildren)) ps->PlaySelf();
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior stopBehavior) {
    for (ParticleSystem* ps : Family(withChildren)) ps->StopSelf(stopBehavior);
}

void ParticleSystem::Pause(bool withChildren) {
    for (ParticleSystem* ps : Family(withChildren)) {
        // Set even when nothing is playing, so a Pause before Start keeps playOnAwake from
        // starting the system.
        ps->controlled_ = true;
        if (ps->state_ == State::Playing) ps->state_ = State::Paused;
    }
}

void ParticleSystem::Clear(bool withChildren) {
    for (ParticleSystem* ps : Family(withChildren)) ps->ClearSelf();
}

void ParticleSystem::Simulate(float t, bool withChildren, bool restart, bool fixedTimeStep) {
    for (ParticleSystem* ps : Family(withChildren)) ps->SimulateSelf(std::max(0.0f, t), restart, fixedTimeStep);
}

bool ParticleSystem::IsAlive(bool withChildren) const {
    for (const ParticleSystem* ps : Family(withChildren))
        if (ps->isEmitting() || !ps->particles_.empty()) return true;
    return false;
}

void ParticleSystem::PlaySelf() {
    controlled_ = true;
    // Resuming must come before the restart path below: it leaves the time, the seed and emitting_
    // as they were, so a system paused while dying out goes on dying out.
    if (state_ == State::Paused) {
        state_ = State::Playing;
        return;
    }
    if (state_ == State::Playing && emitting_) return;
    state_ = State::Playing;
    emitting_ = true;
    // The restart is left to the next Advance, so settings and seeds changed after Play but before
    // that step still count. Particles left from an earlier run are kept.
    pendingRestart_ = true;
}

void ParticleSystem::StopSelf(ParticleSystemStopBehavior behavior) {
    controlled_ = true;
    emitting_ = false;
    // Without this, a Play followed by Stop before the next step would still run Restart later if
    // old particles kept the system playing.
    pendingRestart_ = false;
    if (behavior == ParticleSystemStopBehavior::EmittingAndClear) {
        particles_.clear();
        ages_.clear();
    }
    StopIfDone();
}

void ParticleSystem::ClearSelf() {
    particles_.clear();
    ages_.clear();
    // If the system had already stopped emitting, clearing its last particles also ends playback.
    StopIfDone();
}

void ParticleSystem::SimulateSelf(double t, bool restart, bool fixedTimeStep) {
    controlled_ = true;
    if (restart) {
        particles_.clear();
        ages_.clear();
        emitting_ = true;
        pendingRestart_ = true;
    } else if (state_ == State::Stopped) {
        emitting_ = true;
        pendingRestart_ = true;
    }
    // Advance does nothing unless the state is Playing, so a paused or stopped system has to be
    // set running for the duration of this call.
    state_ = State::Playing;
    double left = t * main_.simulationSpeed;
    if (fixedTimeStep) {
        const Runtime* rt = Runtime::Current();
        const double step = rt ? const_cast<Runtime*>(rt)->time().fixedDeltaTime : 0.02;
        // Runs the pending restart and fires bursts due at time 0 even when t is 0. Those firings
        // are counted, so the first real step does not repeat them.
        Advance(0);
        // Steps of 0.02 over 0.05 s run as 0.02, 0.02 and 0.01. The tiny threshold ignores what
        // rounding leaves after repeated subtraction.
        while (left > kTimeEpsilon * 0.01) {
            const double s = std::min(step, left);
            Advance(s);
            left -= s;
        }
    } else {
        Advance(left);
    }
    // Advance may already have stopped a system that ran out of particles; that one stays Stopped.
    if (state_ == State::Playing) state_ = State::Paused;
}

void ParticleSystem::Emit(int count) {
    if (count <= 0) return;
    if (count > kMaxEmitCount)
        throw ArgumentError("ParticleSystem.Emit: " + std::to_string(count) + " particles is more than the limit of " +
                            std::to_string(kMaxEmitCount) + " per call");
    // A system that was never played has no seeded generator yet. Later calls continue the same
    // sequence until Restart seeds it again.
    if (!seeded_) Seed();
    // Playing lets Update age these particles, while emitting_ stays false so that StopIfDone ends
    // playback after the last one dies. If the cap drops them all, the next Advance stops the
    // system.
    if (state_ == State::Stopped) {
        state_ = State::Playing;
        emitting_ = false;
    }
    Spawn(count, 0.0);
}

void ParticleSystem::set_time(float t) {
    time_ = std::clamp(static_cast<double>(t), 0.0, CycleLength(main_));
    // Bursts already behind the new time count as fired.
    burstFired_.assign(emission_.bursts.size(), 0);
    for (std::size_t i = 0; i < emission_.bursts.size(); ++i) {
        const Burst& b = emission_.bursts[i];
        const double interval = std::max(b.repeatInterval, kMinRepeatInterval);
        // For a burst at 1 s repeating four times every 0.5 s, set_time(2) counts the firings at 1
        // and 1.5 as done; the one at 2 is still due.
        int n = 0;
        while ((b.cycleCount <= 0 || n < b.cycleCount) && b.time + n * interval < time_ - kTimeEpsilon) ++n;
        burstFired_[i] = n;
    }
}

// The one place that sets the state back to Stopped, so each path that can remove the last
// particle or end emission calls it. It applies to paused systems too.
void ParticleSystem::StopIfDone() {
    if (state_ != State::Stopped && !emitting_ && particles_.empty()) {
        state_ = State::Stopped;
        time_ = 0;
        delayLeft_ = 0;
    }
}

// ---- simulation -------------------------------------------------------------------

void ParticleSystem::Seed() {
    // The automatic seed takes one value from the shared generator, so each such restart advances
    // that generator's sequence.
    const int seed = useAutoRandomSeed_ ? static_cast<int>(Random::instance().NextUInt()) : static_cast<int>(randomSeed_);
    random_.InitState(seed);
    // Per-cycle draws come from their own stream, so they never shift the
    // particles' sequence, however the time is cut into steps.
    cycleRandom_.InitState(seed ^ 0x5bd1e995);
    seeded_ = true;
}

// Seeding must come first, because the delay and then the rate factor are drawn from cycleRandom_
// in that fixed order. Living particles are not touched.
void ParticleSystem::Restart() {
    Seed();
    time_ = 0;
    rateCarry_ = 0;
    delayLeft_ = std::max(0.0f, main_.startDelay.Draw(cycleRandom_));
    BeginCycle();
    pendingRestart_ = false;
}

void ParticleSystem::BeginCycle() {
    burstFired_.assign(emission_.bursts.size(), 0);
    // Drawn even when the rate is constant, so changing the rate's mode does not shift the draws
    // of later cycles. CollectEvents uses the one factor for the whole cycle.
    rateFactor_ = cycleRandom_.value();
}

Vector3 ParticleSystem::GravityInSimulationSpace() const {
    const Vector3 g(0.0f, -kGravity * main_.gravityModifier, 0.0f);
    if (main_.simulationSpace == ParticleSystemSimulationSpace::World || !transform()) return g;
    // Local particles turn with the object, so world-down gravity is converted into the object's
    // frame on each step to keep them falling down in the world.
    return transform()->InverseTransformVector(g);
}

void ParticleSystem::Advance(double dt) {
    if (state_ != State::Playing) return;
    if (pendingRestart_) Restart();
    dt = std::max(0.0, dt);

    // Age the living first, so this step's deaths make room for its births.
    const Vector3 g = GravityInSimulationSpace();
    // Survivors are packed towards the front in their old order. kept never passes i, so no unread
    // particle is overwritten.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < particles_.size(); ++i) {
        const double age = ages_[i] + dt;
        // The first test removes particles that scripts gave no remaining lifetime; the second
        // uses the exact age in double precision.
        if (particles_[i].remainingLifetime <= 0.0f || age >= particles_[i].startLifetime - kTimeEpsilon) continue;
        particles_[kept] = particles_[i];
        ages_[kept] = age;
        Move(particles_[kept], g, dt);
        // Derived from the age rather than counted down, so float rounding does not build up over
        // many frames.
        particles_[kept].remainingLifetime = static_cast<float>(particles_[kept].startLifetime - age);
        ++kept;
    }
    particles_.resize(kept);
    ages_.resize(kept);

    // Must follow the ageing loop: Spawn already ages newborns to the end of this step, and the
    // loop would age them a second time.
    if (emitting_) EmitDuring(dt);
    StopIfDone();
}

void ParticleSystem::Move(Particle& p, const Vector3& g, double dt) {
    // Exact for constant acceleration, so the step size never changes paths.
    const float t = static_cast<float>(dt);
    // Uses the velocity from the start of the step, so it must run before the velocity changes.
    // From rest under 9.81, one step of 1 s falls 4.905 units, and two steps of 0.5 s fall 1.22625
    // and then 3.67875, the same total.
    p.position += p.velocity * t + g * (0.5f * t * t);
    p.velocity += g * t;
}

// Works in two passes: first it walks the step through the delay and the cycles, collecting events
// with their times, then it spawns them in time order.
void ParticleSystem::EmitDuring(double dt) {
    double offset = 0;  // seconds of this step used so far
    if (delayLeft_ > 0) {
        // With 0.3 s of delay left and a step of 0.5 s, emission starts at offset 0.3 and has 0.2
        // s of the step to fill.
        const double wait = std::min(delayLeft_, dt);
        delayLeft_ -= wait;
        offset = wait;
        if (delayLeft_ > kTimeEpsilon) return;
        delayLeft_ = 0;
    }
    events_.clear();
    double left = std::max(0.0, dt - offset);
    const double duration = CycleLength(main_);
    for (;;) {
        // In a looping 1 s cycle at time 0.9, a step of 0.3 s splits into 0.1 s to the end and 0.2
        // s of the next cycle. The inner max covers a duration that was shortened below the
        // current time.
        const double seg = std::min(std::max(duration - time_, 0.0), left);
        CollectEvents(time_, seg, offset);
        time_ += seg;
        left -= seg;
        offset += seg;
        if (time_ < duration - kTimeEpsilon) break;  // the step ended inside the cycle
        if (!main_.loop) {
            time_ = duration;
            emitting_ = false;
            break;
        }
        // A new cycle; a zero-length rest still fires its bursts at 0.
        time_ = 0;
        BeginCycle();
    }
    // Spawning draws random values, so events must run in time order for one long step to match
    // several short ones. A stable sort keeps ties as CollectEvents added them.
    std::stable_sort(events_.begin(), events_.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
    for (const Event& e : events_) {
        int count = e.count;
        if (e.burst >= 0) {
            if (static_cast<std::size_t>(e.burst) >= emission_.bursts.size()) continue;
            const Burst& b = emission_.bursts[static_cast<std::size_t>(e.burst)];
            if (b.probability < 1.0f && random_.value() > b.probability) continue;
            // Rounds to the nearest whole number, so a drawn 2.5 gives 3 particles; negative
            // counts become 0.
            count = std::max(0, static_cast<int>(std::lround(b.count.Draw(random_))));
        }
        Spawn(count, std::max(0.0, dt - e.at));
    }
}

void ParticleSystem::CollectEvents(double from, double length, double stepOffset) {
    if (!emission_.enabled) return;
    const double rate = std::max(0.0f, emission_.rateOverTime.Evaluate(rateFactor_));
    if (rate > 0 && length > 0) {
        // At a rate of 10 with 0.5 owed, a stretch of 0.18 s brings the carry to 2.3: two
        // particles, due 0.05 s and 0.15 s in, with 0.3 carried on. The carry also runs on from
        // one cycle to the next.
        const double before = rateCarry_;
        rateCarry_ += rate * length;
        const auto n = static_cast<long long>(std::floor(rateCarry_ + kCountEpsilon));
        for (long long k = 1; k <= n; ++k) {
            // The k-th owed particle is due when the carry reaches k.
            const double at = stepOffset + std::clamp((static_cast<double>(k) - before) / rate, 0.0, length);
            events_.push_back({at, 1, -1});
        }
        rateCarry_ -= static_cast<double>(n);
    }
    // Firing counts are matched to bursts by index; entries added here start with no firings.
    if (burstFired_.size() != emission_.bursts.size()) burstFired_.resize(emission_.bursts.size(), 0);
    // A burst due exactly at the end of the step fires now; its count stops the next step from
    // firing it again.
    const double until = from + length + kTimeEpsilon;
    for (std::size_t i = 0; i < emission_.bursts.size(); ++i) {
        const Burst& b = emission_.bursts[i];
        const double interval = std::max(b.repeatInterval, kMinRepeatInterval);
        int& fired = burstFired_[i];
        for (;;) {
            if (b.cycleCount > 0 && fired >= b.cycleCount) break;
            const double when = b.time + fired * interval;
            // With a 1 s duration, a burst from 0 repeating every 0.5 s fires at 0 and 0.5; the
            // moment 1.0 belongs to the next cycle's start.
            if (when >= CycleLength(main_) - kTimeEpsilon || when > until) break;
            ++fired;
            // The count stays 0 here because EmitDuring draws it later, in time order. A burst
            // whose time has already passed is clamped to the start of this stretch.
            events_.push_back({stepOffset + std::clamp(when - from, 0.0, length), 0, static_cast<int>(i)});
        }
    }
}

// Here age is the time from birth to the end of the current step, 0 for Emit.
void ParticleSystem::Spawn(int count, double age) {
    if (count <= 0) return;
    Transform* t = transform();
    const bool world = main_.simulationSpace == ParticleSystemSimulationSpace::World && t;
    const Vector3 g = GravityInSimulationSpace();
    for (int c = 0; c < count; ++c) {
        // Every value is drawn even for a particle that is dropped, so the
        // sequence does not depend on the cap or on how time is stepped.
        Particle p;
        p.startLifetime = main_.startLifetime.Draw(random_);
        const float speed = main_.startSpeed.Draw(random_);
        p.startSize = main_.startSize.Draw(random_);
        p.startColor = main_.startColor.Draw(random_);
        p.rotation = main_.startRotation.Draw(random_) * Mathf::Rad2Deg;
        const ShapeSample s = SampleShape(shape_, random_);
        p.randomSeed = random_.NextUInt();

        // Continues rather than leaving the loop, so the remaining particles still use up their
        // draws.
        if (static_cast<int>(particles_.size()) >= main_.maxParticles) continue;
        // A particle whose whole life fits inside the rest of the step is never added: a lifetime
        // of 0.5 with age 0.6 is already over.
        if (p.startLifetime <= 0.0f || age >= p.startLifetime - kTimeEpsilon) continue;
        p.position = s.position;
        p.velocity = s.direction * speed;
        if (world) {
            p.position = t->TransformPoint(p.position);
            p.velocity = t->TransformDirection(p.velocity);
        }
        Move(p, g, age);
        p.remainingLifetime = static_cast<float>(p.startLifetime - age);
        particles_.push_back(p);
        ages_.push_back(age);
    }
}

// ---- particles ---------------------------------------------------------------------

int ParticleSystem::GetParticles(std::vector<Particle>& out) const {
    // The caller gets copies; changes to them take effect only when passed to SetParticles.
    out.assign(particles_.begin(), particles_.end());
    return static_cast<int>(out.size());
}

void ParticleSystem::SetParticles(const std::vector<Particle>& particles, int size) {
    std::size_t n = size < 0 ? particles.size() : std::min(particles.size(), static_cast<std::size_t>(size));
    // A negative cap must become 0 before the cast, or it would turn into a huge unsigned number
    // and lift the limit.
    n = std::min(n, static_cast<std::size_t>(std::max(0, main_.maxParticles)));
    particles_.assign(particles.begin(), particles.begin() + static_cast<std::ptrdiff_t>(n));
    ages_.resize(n);
    // The ages are rebuilt from the lifetimes: 5 with 2 remaining gives age 3. If more remains
    // than the start lifetime the age is negative, and the particle still lives for its remaining
    // time.
    for (std::size_t i = 0; i < n; ++i)
        ages_[i] = static_cast<double>(particles_[i].startLifetime) - particles_[i].remainingLifetime;
    if (n > 0 && state_ == State::Stopped) {
        // Particles given to a stopped system live out their lives.
        state_ = State::Playing;
        emitting_ = false;
    }
    // Handing an empty list to a system that no longer emits ends its playback.
    StopIfDone();
}

// ---- lifecycle -------------------------------------------------------------------

void ParticleSystem::Start() {
    // Until this is set OnEnable does nothing, which leaves the first automatic play to Start,
    // after code has had a chance to change settings or control playback.
    started_ = true;
    if (main_.playOnAwake && !controlled_) PlaySelf();
}

void ParticleSystem::OnEnable() {
    if (started_ && main_.playOnAwake && state_ == State::Stopped) PlaySelf();
}

void ParticleSystem::Update() {
    if (state_ != State::Playing) return;
    const TimeState& ts = Runtime::Get().time();
    const double dt = main_.useUnscaledTime ? ts.unscaledDeltaTime : ts.deltaTime;
    // Scales time once here; Advance expects seconds that already include simulationSpeed, as
    // SimulateSelf also provides, and treats a negative step as 0.
    Advance(dt * main_.simulationSpeed);
}

}  // namespace engine
