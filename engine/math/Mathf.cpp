/*
 * Implements a damped spring step and 2D gradient noise. The spring keeps nothing between calls
 * except the velocity, which the caller owns and hands back on the next step. The noise depends on
 * its inputs alone: coordinates split into a lattice cell and an offset, the cell is hashed to
 * pick a gradient per corner, and the four contributions are blended.
 */
#include "engine/math/Mathf.h"

namespace engine {

float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                        float deltaTime) {
    // The negated test also catches a NaN deltaTime, which `deltaTime <= 0` would let through.
    if (!(deltaTime > 0.0f)) return current;
    smoothTime = Max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    // Cheap approximation of exp(-omega * dt), accurate enough for the spring.
    const float x = omega * deltaTime;
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);

    const float originalTarget = target;
    // Caps the distance the spring reacts to; an infinite maxSpeed leaves it uncapped.
    const float maxChange = maxSpeed * smoothTime;
    const float change = Clamp(current - target, -maxChange, maxChange);
    // Pulls the working target to match the clamped change; the real goal stays in originalTarget
    // for the overshoot test.
    target = current - change;

    // From rest at 0 towards 10 with smoothTime 1, deltaTime 0.5 and no speed cap: omega 2, decay
    // about 0.368, change -10, temp -10, so velocity becomes about 7.37 and output about 2.63.
    const float temp = (currentVelocity + omega * change) * deltaTime;
    currentVelocity = (currentVelocity - omega * temp) * decay;
    float output = target + (change + temp) * decay;

    // Never overshoot: the spring may land past the target on large steps.
    if ((originalTarget - current > 0.0f) == (output > originalTarget)) {
        output = originalTarget;
        currentVelocity = 0.0f;
    }
    return output;
}

namespace {

// Ken Perlin's reference permutation, so the noise field is fixed across builds and platforms.
constexpr std::uint8_t kPermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

int Perm(int i) { return kPermutation[i & 255]; }

// Slope and curvature are zero at t = 0 and t = 1, so neighbouring cells join without visible
// creases.
double Fade(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

// Diagonal gradients of length sqrt(2): the interpolated value then stays within [-1, 1].
double Grad(int hash, double x, double y) {
    switch (hash & 3) {
        case 0: return x + y;
        case 1: return -x + y;
        case 2: return x - y;
        default: return -x - y;
    }
}

// Lattice index modulo 256, computed in double so huge inputs do not overflow an int.
int LatticeIndex(double floored) { return static_cast<int>(floored - 256.0 * std::floor(floored / 256.0)) & 255; }

}  // namespace

float Mathf::PerlinNoise(float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return 0.5f;
    // Floor rather than truncation keeps offsets non-negative: x = -0.25 gives cell -1, offset
    // 0.75 and lattice index 255.
    const double fx = std::floor(static_cast<double>(x));
    const double fy = std::floor(static_cast<double>(y));
    const double rx = static_cast<double>(x) - fx;
    const double ry = static_cast<double>(y) - fy;
    const int ix = LatticeIndex(fx);
    const int iy = LatticeIndex(fy);

    const double u = Fade(rx);
    const double v = Fade(ry);
    // First letter is the x side of the cell, second the y side. Perm wraps ix + 1 = 256 back to
    // 0, so the pattern repeats every 256 units without a seam.
    const int aa = Perm(Perm(ix) + iy);
    const int ab = Perm(Perm(ix) + iy + 1);
    const int ba = Perm(Perm(ix + 1) + iy);
    const int bb = Perm(Perm(ix + 1) + iy + 1);

    const double x1 = Grad(aa, rx, ry) + u * (Grad(ba, rx - 1.0, ry) - Grad(aa, rx, ry));
    const double x2 = Grad(ab, rx, ry - 1.0) + u * (Grad(bb, rx - 1.0, ry - 1.0) - Grad(ab, rx, ry - 1.0));
    const double n = x1 + v * (x2 - x1);
    // Maps [-1, 1] to [0, 1], so n = -0.5 gives 0.25; the clamp absorbs rounding.
    return Clamp01(static_cast<float>((n + 1.0) * 0.5));
}

}  // namespace engine
