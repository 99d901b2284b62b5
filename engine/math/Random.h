#pragma once
// Seeded pseudo-random numbers (xorshift128). A RandomState is one generator;
// the Random facade draws from the installed one, or from a process default
// seeded from the OS. Same seed, same sequence, on every platform.
// Not thread-safe: give each worker thread its own RandomState.
#include <cstdint>

#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {

class RandomState {
public:
    // Opaque snapshot of the generator; restore it to replay a sequence.
    struct State {
        std::uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        friend bool operator==(const State&, const State&) = default;
    };

    RandomState();  // seeded from std::random_device
    explicit RandomState(int seed);

    void InitState(int seed);
    State state() const { return state_; }
    // An all-zero state would only ever produce zeros; it is reseeded with 0.
    void set_state(const State& state);

    std::uint32_t NextUInt();
    // [min, max); min when max <= min.
    int Range(int min, int max);
    // [min, max], either order.
    float Range(float min, float max);
    // [0, 1], both ends included.
    float value();
    Vector2 insideUnitCircle();
    Vector3 insideUnitSphere();
    Vector3 onUnitSphere();

private:
    State state_;
};

class Random {
public:
    using State = RandomState::State;

    static RandomState& instance();
    static void Install(RandomState* state);  // nullptr: back to the default

    static void InitState(int seed) { instance().InitState(seed); }
    static State state() { return instance().state(); }
    static void set_state(const State& s) { instance().set_state(s); }
    static int Range(int min, int max) { return instance().Range(min, max); }
    static float Range(float min, float max) { return instance().Range(min, max); }
    static float value() { return instance().value(); }
    static Vector2 insideUnitCircle() { return instance().insideUnitCircle(); }
    static Vector3 insideUnitSphere() { return instance().insideUnitSphere(); }
    static Vector3 onUnitSphere() { return instance().onUnitSphere(); }
};

}  // namespace engine
