/*
 * Implements a float 3D vector with arithmetic, interpolation, projection and turning of one
 * direction toward another. The turning functions split a vector into direction and length, work
 * on the two separately and join them again. Inputs too short to have a direction take a fallback
 * path instead of being divided by a near-zero length. The static functions return their results,
 * apart from OrthoNormalize, which writes through its reference parameters, and SmoothDamp, which
 * does both. Angle results are in degrees, while RotateTowards takes radians.
 */
#pragma once

#include <cassert>

#include "engine/math/Mathf.h"
#include "engine/math/detail/SmoothDamp.h"
#include "engine/math/Vector2.h"

namespace engine {

// Left-handed, Y up: forward is +Z, right is +X.
struct Vector3 {
    // Vectors shorter than this normalise to zero instead of blowing up.
    static constexpr float kNormalizeEpsilon = 1e-5f;

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_ = 0.0f) : x(x_), y(y_), z(z_) {}
    constexpr explicit Vector3(Vector2 v, float z_ = 0.0f) : x(v.x), y(v.y), z(z_) {}
    // Drops z.
    constexpr explicit operator Vector2() const { return {x, y}; }

    static constexpr Vector3 zero() { return {0.0f, 0.0f, 0.0f}; }
    static constexpr Vector3 one() { return {1.0f, 1.0f, 1.0f}; }
    static constexpr Vector3 up() { return {0.0f, 1.0f, 0.0f}; }
    static constexpr Vector3 down() { return {0.0f, -1.0f, 0.0f}; }
    static constexpr Vector3 left() { return {-1.0f, 0.0f, 0.0f}; }
    static constexpr Vector3 right() { return {1.0f, 0.0f, 0.0f}; }
    static constexpr Vector3 forward() { return {0.0f, 0.0f, 1.0f}; }
    static constexpr Vector3 back() { return {0.0f, 0.0f, -1.0f}; }
    static constexpr Vector3 positiveInfinity() { return {Mathf::Infinity, Mathf::Infinity, Mathf::Infinity}; }
    static constexpr Vector3 negativeInfinity() {
        return {Mathf::NegativeInfinity, Mathf::NegativeInfinity, Mathf::NegativeInfinity};
    }

    constexpr float& operator[](int i) {
        assert(i >= 0 && i < 3);
        return i == 0 ? x : (i == 1 ? y : z);
    }
    constexpr float operator[](int i) const {
        assert(i >= 0 && i < 3);
        return i == 0 ? x : (i == 1 ? y : z);
    }

    constexpr void Set(float x_, float y_, float z_) {
        x = x_;
        y = y_;
        z = z_;
    }

    constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    // The test is false for a NaN length too, so that case also gives zero. OrthoNormalize
    // compares the result with zero() to detect a vector without a direction.
    Vector3 normalized() const {
        const float mag = magnitude();
        return mag > kNormalizeEpsilon ? Vector3(x / mag, y / mag, z / mag) : zero();
    }
    void Normalize() { *this = normalized(); }

    constexpr Vector3& operator+=(const Vector3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    constexpr Vector3& operator-=(const Vector3& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    constexpr Vector3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    constexpr Vector3& operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }

    friend constexpr Vector3 operator+(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Vector3 operator-(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Vector3 operator-(const Vector3& a) { return {-a.x, -a.y, -a.z}; }
    friend constexpr Vector3 operator*(const Vector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr Vector3 operator*(float s, const Vector3& a) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr Vector3 operator/(const Vector3& a, float s) { return {a.x / s, a.y / s, a.z / s}; }
    // Approximate: equal when closer than 1e-5.
    friend constexpr bool operator==(const Vector3& a, const Vector3& b) { return (a - b).sqrMagnitude() < 1e-10f; }
    friend constexpr bool operator!=(const Vector3& a, const Vector3& b) { return !(a == b); }

    static constexpr float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // Plain determinant formula; with the left-handed axes Cross(up, forward) == right.
    static constexpr Vector3 Cross(const Vector3& a, const Vector3& b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static float Distance(const Vector3& a, const Vector3& b) { return (a - b).magnitude(); }
    static constexpr Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
        return LerpUnclamped(a, b, Mathf::Clamp01(t));
    }
    static constexpr Vector3 LerpUnclamped(const Vector3& a, const Vector3& b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
    // Steps along the straight line and lands exactly on target once it is within reach. From zero
    // to (3, 4, 0) with a step of 2, the distance is 5 and the result (1.2, 1.6, 0).
    static Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDistanceDelta) {
        const Vector3 delta = target - current;
        const float sqrDist = delta.sqrMagnitude();
        // The sign test has to go with the squared comparison, as squaring would make a step of -2
        // look like a reach of 2; a negative step moves away from target. Zero distance returns
        // here because delta then has no direction.
        if (sqrDist == 0.0f || (maxDistanceDelta >= 0.0f && sqrDist <= maxDistanceDelta * maxDistanceDelta))
            return target;
        return current + delta / std::sqrt(sqrDist) * maxDistanceDelta;
    }
    // Unsigned angle in degrees, 0..180.
    static float Angle(const Vector3& from, const Vector3& to) {
        const float denom = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
        if (denom < 1e-15f) return 0.0f;
        // Rounding can push the quotient slightly past 1, where acos returns NaN, hence the clamp.
        return std::acos(Mathf::Clamp(Dot(from, to) / denom, -1.0f, 1.0f)) * Mathf::Rad2Deg;
    }
    // Sign follows the rotation direction around `axis` (clockwise when looking along it).
    static float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
        // From forward to right about up, the cross product is (0, 1, 0), its dot with up is 1 and
        // the angle is +90; swapping from and to gives -90. The direction of axis matters, its
        // length does not.
        return Angle(from, to) * Mathf::Sign(Dot(axis, Cross(from, to)));
    }
    // Dividing by the squared length means onNormal need not be unit: (3, 4, 0) onto (2, 0, 0)
    // gives a factor of 6 / 4 = 1.5 and the result (3, 0, 0).
    static Vector3 Project(const Vector3& v, const Vector3& onNormal) {
        const float sqrMag = Dot(onNormal, onNormal);
        if (sqrMag < Mathf::Epsilon) return zero();
        return onNormal * (Dot(v, onNormal) / sqrMag);
    }
    static Vector3 ProjectOnPlane(const Vector3& v, const Vector3& planeNormal) {
        return v - Project(v, planeNormal);
    }
    // inNormal must have unit length, since nothing divides by it. (1, -1, 0) off (0, 1, 0) has a
    // dot of -1, so (0, 2, 0) is added and the result is (1, 1, 0).
    static constexpr Vector3 Reflect(const Vector3& inDirection, const Vector3& inNormal) {
        return inNormal * (-2.0f * Dot(inNormal, inDirection)) + inDirection;
    }
    static constexpr Vector3 Scale(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    constexpr void Scale(const Vector3& s) {
        x *= s.x;
        y *= s.y;
        z *= s.z;
    }
    static constexpr Vector3 Min(const Vector3& a, const Vector3& b) {
        return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)};
    }
    static constexpr Vector3 Max(const Vector3& a, const Vector3& b) {
        return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)};
    }
    static Vector3 ClampMagnitude(const Vector3& v, float maxLength) {
        const float sqrMag = v.sqrMagnitude();
        if (sqrMag > maxLength * maxLength) return v / std::sqrt(sqrMag) * maxLength;
        return v;
    }
    // See Mathf::SmoothDamp; the speed limit applies to the vector's length, not per axis.
    static Vector3 SmoothDamp(const Vector3& current, Vector3 target, Vector3& currentVelocity, float smoothTime,
                              float maxSpeed, float deltaTime) {
        // currentVelocity is both read and updated, so the caller keeps the same variable from one
        // step to the next. A deltaTime that is not positive returns current and leaves the
        // velocity alone.
        return detail::SmoothDampVector(current, target, currentVelocity, smoothTime, maxSpeed, deltaTime);
    }
    static Vector3 SmoothDamp(const Vector3& current, const Vector3& target, Vector3& currentVelocity,
                              float smoothTime, float deltaTime) {
        // An infinite maxSpeed makes the limit on the change infinite, so the length test in the
        // helper does not clamp.
        return SmoothDamp(current, target, currentVelocity, smoothTime, Mathf::Infinity, deltaTime);
    }
    // Makes normal unit length and tangent unit length and perpendicular to it (Gram-Schmidt).
    static void OrthoNormalize(Vector3& normal, Vector3& tangent) {
        // normal is settled first because tangent is adjusted to it. A tangent that is zero or
        // parallel to normal projects to zero and is replaced by some perpendicular.
        normal.Normalize();
        if (normal == zero()) normal = forward();
        tangent = ProjectOnPlane(tangent, normal).normalized();
        if (tangent == zero()) tangent = AnyPerpendicular(normal);
    }
    // Turns a toward b along the great circle between their directions and
    // blends their lengths linearly; t is clamped to 0..1. Opposite
    // directions turn about some perpendicular axis; a zero vector falls
    // back to Lerp.
    static Vector3 Slerp(const Vector3& a, const Vector3& b, float t) { return SlerpUnclamped(a, b, Mathf::Clamp01(t)); }
    // For a = (1, 0, 0), b = (0, 3, 0) and t = 0.5, dot is 0, side is (0, 1, 0) and theta is 45
    // degrees; the length is 1 + 2 * 0.5 = 2, so the result is about (1.41, 1.41, 0).
    static Vector3 SlerpUnclamped(const Vector3& a, const Vector3& b, float t) {
        const float la = a.magnitude();
        const float lb = b.magnitude();
        if (la <= kNormalizeEpsilon || lb <= kNormalizeEpsilon) return LerpUnclamped(a, b, t);
        const Vector3 da = a / la;
        const Vector3 db = b / lb;
        const float dot = Mathf::Clamp(Dot(da, db), -1.0f, 1.0f);
        Vector3 side = db - da * dot;
        // side is the part of db perpendicular to da, and directions almost on one line leave
        // hardly any of it. If they point the same way, a straight blend is close enough; if
        // opposite, an arbitrary axis is picked.
        if (side.sqrMagnitude() < 1e-12f) {
            if (dot > 0) return LerpUnclamped(a, b, t);
            side = AnyPerpendicular(da);
        }
        side = side.normalized();
        const float theta = std::acos(dot) * t;
        return (da * std::cos(theta) + side * std::sin(theta)) * (la + (lb - la) * t);
    }
    // Turns current toward target by at most maxRadiansDelta and changes its
    // length by at most maxMagnitudeDelta; never overshoots the target.
    static Vector3 RotateTowards(const Vector3& current, const Vector3& target, float maxRadiansDelta,
                                 float maxMagnitudeDelta) {
        const float lc = current.magnitude();
        const float lt = target.magnitude();
        if (lc <= kNormalizeEpsilon || lt <= kNormalizeEpsilon) return MoveTowards(current, target, maxMagnitudeDelta);
        const Vector3 dc = current / lc;
        const Vector3 dt = target / lt;
        const float angle = std::acos(Mathf::Clamp(Dot(dc, dt), -1.0f, 1.0f));
        const float length = Mathf::MoveTowards(lc, lt, maxMagnitudeDelta);
        // Keeps a near-zero angle out of the division below.
        if (angle <= 1e-6f) return dt * length;
        // Fraction of the full angle to turn, capped at 1 so the turn stops at target: a limit of
        // 0.5 against an angle of 2 gives 0.25.
        const float step = Mathf::Min(1.0f, maxRadiansDelta / angle);
        // The slerp falls back to a straight blend for close directions, which can shorten the
        // vector slightly, so it is normalised before the length is applied.
        return SlerpUnclamped(dc, dt, step).normalized() * length;
    }

    // Removes from binormal its parts along the finished normal and tangent, so the two-vector
    // overload must run first. The side binormal points to is kept; Cross decides it just when
    // nothing is left over.
    static void OrthoNormalize(Vector3& normal, Vector3& tangent, Vector3& binormal) {
        OrthoNormalize(normal, tangent);
        binormal = (binormal - Project(binormal, normal) - Project(binormal, tangent)).normalized();
        if (binormal == zero()) binormal = Cross(normal, tangent);
    }

private:
    // Some unit vector perpendicular to a unit vector n.
    static Vector3 AnyPerpendicular(const Vector3& n) {
        // Crossing with a nearly parallel axis would give almost zero, so right is used unless n.x
        // is 0.9 or more in size. n = (1, 0, 0) takes up and yields (0, 0, 1).
        const Vector3 c = Cross(n, Mathf::Abs(n.x) < 0.9f ? right() : up());
        return c.normalized();
    }
};

}  // namespace engine
