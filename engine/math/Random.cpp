/*
 * Implements a xorshift128 generator and the process-wide choice of which one is in use. Every
 * draw goes through NextUInt, which advances the four state words; value and both Range overloads
 * map its bits to a range, and the shape samplers build on the float Range. Random::instance picks
 * the installed generator, or creates the default on first need.
 */
#include "engine/math/Random.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>

namespace engine {

namespace {

// Not owned: nothing here deletes it, so an installed generator must outlive its use.
std::atomic<RandomState*> g_installed{nullptr};

RandomState& DefaultState() {
    static RandomState state;
    return state;
}

int OsSeed() {
    std::random_device device;
    return static_cast<int>(device());
}

}  // namespace

RandomState::RandomState() { InitState(OsSeed()); }

RandomState::RandomState(int seed) { InitState(seed); }

void RandomState::InitState(int seed) {
    // Spread one 32-bit seed over the four words with the Mersenne Twister
    // initialisation multiplier; never all zero, since s1 = s0 * k + 1.
    constexpr std::uint32_t k = 1812433253u;
    // Unsigned arithmetic wraps, so any seed works, negatives included. Seed 0 gives s0 = 0, s1 =
    // 1, s2 = 1812433254.
    state_.s0 = static_cast<std::uint32_t>(seed);
    state_.s1 = state_.s0 * k + 1;
    state_.s2 = state_.s1 * k + 1;
    state_.s3 = state_.s2 * k + 1;
}

void RandomState::set_state(const State& state) {
    if (state == State{})
        InitState(0);
    else
        state_ = state;
}

std::uint32_t RandomState::NextUInt() {
    // t must be taken from the old s0 before the words shift down, and s3 is rewritten last
    // because s2 needs its old value.
    std::uint32_t t = state_.s0 ^ (state_.s0 << 11);
    state_.s0 = state_.s1;
    state_.s1 = state_.s2;
    state_.s2 = state_.s3;
    state_.s3 = state_.s3 ^ (state_.s3 >> 19) ^ t ^ (t >> 8);
    return state_.s3;
}

int RandomState::Range(int min, int max) {
    // An empty range returns without a draw, leaving the sequence where it was.
    if (max <= min) return min;
    // Widened first because the span can reach 2^32 - 1, which overflows int. For Range(0, 10) a
    // draw of 0x80000000 gives offset 5.
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
    // Multiply-shift maps 32 random bits onto the span without a division.
    const std::uint64_t offset = (static_cast<std::uint64_t>(NextUInt()) * span) >> 32;
    return static_cast<int>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(offset));
}

float RandomState::value() {
    constexpr std::uint32_t kMask = 0x7FFFFF;
    // 23 bits fit a float exactly, so 0 maps to 0 and the full mask to exactly 1.
    return static_cast<float>(NextUInt() & kMask) / static_cast<float>(kMask);
}

float RandomState::Range(float min, float max) {
    const float t = value();
    const float r = min + (max - min) * t;
    // Rounding must not step outside the bounds the caller gave.
    return std::clamp(r, std::min(min, max), std::max(min, max));
}

Vector2 RandomState::insideUnitCircle() {
    for (;;) {
        // Separate declarations fix the order of the draws; as constructor arguments it would be
        // unspecified. Rejected tries consume draws too, so the number used varies.
        const float x = Range(-1.0f, 1.0f), y = Range(-1.0f, 1.0f);
        if (x * x + y * y <= 1.0f) return Vector2(x, y);
    }
}

Vector3 RandomState::insideUnitSphere() {
    for (;;) {
        const float x = Range(-1.0f, 1.0f), y = Range(-1.0f, 1.0f), z = Range(-1.0f, 1.0f);
        if (x * x + y * y + z * z <= 1.0f) return Vector3(x, y, z);
    }
}

Vector3 RandomState::onUnitSphere() {
    for (;;) {
        const float x = Range(-1.0f, 1.0f), y = Range(-1.0f, 1.0f), z = Range(-1.0f, 1.0f);
        const float sq = x * x + y * y + z * z;
        // Points near the centre would magnify rounding when normalised.
        if (sq <= 1.0f && sq > 1e-4f) {
            // Only points inside the ball are projected; keeping the cube's corners would crowd
            // directions towards them.
            const float inv = 1.0f / std::sqrt(sq);
            return Vector3(x * inv, y * inv, z * inv);
        }
    }
}

RandomState& Random::instance() {
    RandomState* s = g_installed.load(std::memory_order_acquire);
    return s ? *s : DefaultState();
}

// The release store pairs with the acquire load in instance(), so a thread that sees the pointer
// also sees the state written before it.
void Random::Install(RandomState* state) { g_installed.store(state, std::memory_order_release); }

}  // namespace engine
