/*
 * Builds rotations from angles, axes and directions, converts them back to angles, and blends and
 * measures them. Trigonometry runs in double and is narrowed to float at the end. LookRotation
 * assembles a matrix for FromRotationMatrix, or hands over to FromToRotation, which in turn uses
 * AngleAxis for opposite directions. RotateTowards measures the gap with Angle and then steps with
 * SlerpUnclamped. The functions share no mutable state.
 */
#include "engine/math/Quaternion.h"

namespace engine {

namespace {

constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// Brings an angle in degrees into [0, 360); rounding can land exactly on 360, which folds to 0.
float WrapDegrees(double deg) {
    // fmod keeps the sign of its first argument, so -30 stays -30 here and the next line lifts it
    // to 330. An input of -1e-9 becomes 359.999999999, which rounds to 360.0f as a float and then
    // folds to 0.
    double r = std::fmod(deg, 360.0);
    if (r < 0.0) r += 360.0;
    float f = static_cast<float>(r);
    if (f >= 360.0f) f = 0.0f;
    return f;
}

// Only narrows the components; it does not normalise, so callers pass unit values or normalise the
// result.
Quaternion FromDoubles(double x, double y, double z, double w) {
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), static_cast<float>(w)};
}

// Rotation matrix (row, column) to quaternion, picking the numerically largest pivot.
Quaternion FromRotationMatrix(double m00, double m01, double m02, double m10, double m11, double m12, double m20,
                              double m21, double m22) {
    // For a rotation the trace equals 4*w*w - 1, so a positive trace means |w| > 0.5 and s = 4w is
    // above 2. The other branches pivot on the largest diagonal element instead, which keeps the
    // divisor s well away from zero.
    const double trace = m00 + m11 + m22;
    double x, y, z, w;
    if (trace > 0.0) {
        const double s = std::sqrt(trace + 1.0) * 2.0;
        w = 0.25 * s;
        x = (m21 - m12) / s;
        y = (m02 - m20) / s;
        z = (m10 - m01) / s;
    } else if (m00 > m11 && m00 > m22) {
        const double s = std::sqrt(1.0 + m00 - m11 - m22) * 2.0;
        w = (m21 - m12) / s;
        x = 0.25 * s;
        y = (m01 + m10) / s;
        z = (m02 + m20) / s;
    } else if (m11 > m22) {
        // A half turn about Y has the diagonal (-1, 1, -1): the trace is -1, m11 wins, s = 4, and
        // the result is y = 1, w = 0.
        const double s = std::sqrt(1.0 + m11 - m00 - m22) * 2.0;
        w = (m02 - m20) / s;
        x = (m01 + m10) / s;
        y = 0.25 * s;
        z = (m12 + m21) / s;
    } else {
        const double s = std::sqrt(1.0 + m22 - m00 - m11) * 2.0;
        w = (m10 - m01) / s;
        x = (m02 + m20) / s;
        y = (m12 + m21) / s;
        z = 0.25 * s;
    }
    return Quaternion::Normalize(FromDoubles(x, y, z, w));
}

// Expects a unit n. With |n.x| >= 0.9 the y component is at most about 0.44, so up cannot be
// parallel to n and the cross product stays clear of zero.
Vector3 AnyPerpendicular(const Vector3& n) {
    return Vector3::Cross(n, Mathf::Abs(n.x) < 0.9f ? Vector3::right() : Vector3::up()).normalized();
}

}  // namespace

Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
    // A quaternion stores the sine and cosine of half the angle: Euler(90, 0, 0) has hx at 45
    // degrees and yields x = w = 0.7071.
    const double hx = xDeg * kDegToRad * 0.5, hy = yDeg * kDegToRad * 0.5, hz = zDeg * kDegToRad * 0.5;
    const double sx = std::sin(hx), cx = std::cos(hx);
    const double sy = std::sin(hy), cy = std::cos(hy);
    const double sz = std::sin(hz), cz = std::cos(hz);
    // Expanded qy * qx * qz.
    return FromDoubles(cy * sx * cz + sy * cx * sz, sy * cx * cz - cy * sx * sz, cy * cx * sz - sy * sx * cz,
                       cy * cx * cz + sy * sx * sz);
}

Vector3 Quaternion::eulerAngles() const {
    const Quaternion q = normalized();
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    // Matrix elements of R = Ry * Rx * Rz; m12 == -sin(pitch).
    const double m12 = 2.0 * (y * z - w * x);
    // Rounding can push the value slightly past 1, where asin returns NaN. The 0.999999 test below
    // catches pitches within about 0.08 degrees of straight up or down.
    const double sinX = std::clamp(-m12, -1.0, 1.0);
    double ex, ey, ez;
    if (std::fabs(sinX) > 0.999999) {
        // Gimbal lock: yaw and roll share one axis, so fold everything into yaw.
        ex = sinX > 0.0 ? 90.0 : -90.0;
        // With roll fixed at 0 the matrix is Ry * Rx, whose m00 is cos(yaw) and m20 is -sin(yaw).
        const double m00 = 1.0 - 2.0 * (y * y + z * z);
        const double m20 = 2.0 * (x * z - w * y);
        ey = std::atan2(-m20, m00) * kRadToDeg;
        ez = 0.0;
    } else {
        ex = std::asin(sinX) * kRadToDeg;
        const double m02 = 2.0 * (x * z + w * y);
        const double m22 = 1.0 - 2.0 * (x * x + y * y);
        const double m10 = 2.0 * (x * y + w * z);
        const double m11 = 1.0 - 2.0 * (x * x + z * z);
        // Both arguments carry the same factor cos(pitch), which is positive in this branch, so it
        // cancels inside atan2. The same holds for roll below.
        ey = std::atan2(m02, m22) * kRadToDeg;
        ez = std::atan2(m10, m11) * kRadToDeg;
    }
    return {WrapDegrees(ex), WrapDegrees(ey), WrapDegrees(ez)};
}

Quaternion Quaternion::AngleAxis(float angleDeg, const Vector3& axis) {
    const double len = std::sqrt(static_cast<double>(axis.x) * axis.x + static_cast<double>(axis.y) * axis.y +
                                 static_cast<double>(axis.z) * axis.z);
    if (len < 1e-12) return identity();
    const double half = angleDeg * kDegToRad * 0.5;
    // Dividing by len here normalises the axis as part of the scale: 90 degrees about (0, 2, 0)
    // gives s = 0.3536 and y = 0.7071.
    const double s = std::sin(half) / len;
    return FromDoubles(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
}

void Quaternion::ToAngleAxis(float& angleDeg, Vector3& axis) const {
    const Quaternion q = normalized();
    const double w = std::clamp(static_cast<double>(q.w), -1.0, 1.0);
    // The sign of w is kept, so w = -0.7071 reports 270 degrees about the stored axis, not 90
    // about the opposite one.
    angleDeg = static_cast<float>(2.0 * std::acos(w) * kRadToDeg);
    // This is sin(half angle), the length of the vector part; near zero it leaves no usable axis
    // to divide out.
    const double s = std::sqrt(1.0 - w * w);
    if (s < 1e-6) {
        axis = Vector3::right();
        return;
    }
    axis = Vector3(static_cast<float>(q.x / s), static_cast<float>(q.y / s), static_cast<float>(q.z / s));
}

Quaternion Quaternion::LookRotation(const Vector3& forward, const Vector3& up) {
    const Vector3 f = forward.normalized();
    if (f == Vector3::zero()) return identity();
    // The order of operands matters: up x forward gives +X for the default axes, and swapping them
    // would mirror the basis.
    const Vector3 r = Vector3::Cross(up, f).normalized();
    if (r == Vector3::zero()) return FromToRotation(Vector3::forward(), f);
    // f and r are unit length and perpendicular, so u needs no normalising. It replaces the
    // caller's up, which may lean towards forward.
    const Vector3 u = Vector3::Cross(f, r);
    // Columns are the rotated right, up and forward axes.
    return FromRotationMatrix(r.x, u.x, f.x, r.y, u.y, f.y, r.z, u.z, f.z);
}

Quaternion Quaternion::FromToRotation(const Vector3& from, const Vector3& to) {
    const Vector3 f = from.normalized();
    const Vector3 t = to.normalized();
    if (f == Vector3::zero() || t == Vector3::zero()) return identity();
    const double d = static_cast<double>(f.x) * t.x + static_cast<double>(f.y) * t.y + static_cast<double>(f.z) * t.z;
    // This and the next test must precede the cross product, which vanishes for parallel and
    // opposite directions and leaves no axis.
    if (d >= 1.0 - 1e-7) return identity();
    // Opposite directions: any perpendicular axis gives a valid half turn.
    if (d <= -1.0 + 1e-7) return AngleAxis(180.0f, AnyPerpendicular(f));
    const double cx = static_cast<double>(f.y) * t.z - static_cast<double>(f.z) * t.y;
    const double cy = static_cast<double>(f.z) * t.x - static_cast<double>(f.x) * t.z;
    const double cz = static_cast<double>(f.x) * t.y - static_cast<double>(f.y) * t.x;
    // (axis * sin(theta), 1 + cos(theta)) is the half-angle quaternion once normalised.
    const double w = 1.0 + d;
    // For a 90 degree turn the cross product has length 1 and w is 1, so n = 1.4142 and w / n =
    // 0.7071 = cos(45).
    const double n = std::sqrt(cx * cx + cy * cy + cz * cz + w * w);
    return FromDoubles(cx / n, cy / n, cz / n, w / n);
}

Quaternion Quaternion::SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
    double ax = a.x, ay = a.y, az = a.z, aw = a.w;
    double bx = b.x, by = b.y, bz = b.z, bw = b.w;
    double dot = ax * bx + ay * by + az * bz + aw * bw;
    // Take the shorter arc.
    if (dot < 0.0) {
        // q and -q are the same rotation, so negating b changes the path but not the end point. At
        // t = 1 the result can therefore be -b.
        dot = -dot;
        bx = -bx;
        by = -by;
        bz = -bz;
        bw = -bw;
    }
    double wa, wb;
    if (dot > 0.9999) {
        // Nearly parallel: sin(theta) is too small to divide by, a straight blend is exact enough.
        wa = 1.0 - t;
        wb = t;
    } else {
        // theta is at most 90 degrees after the sign flip and the near-parallel case is handled
        // above, so sinTheta is never close to zero.
        const double theta = std::acos(std::min(dot, 1.0));
        const double sinTheta = std::sin(theta);
        wa = std::sin((1.0 - t) * theta) / sinTheta;
        wb = std::sin(t * theta) / sinTheta;
    }
    return Normalize(FromDoubles(ax * wa + bx * wb, ay * wa + by * wb, az * wa + bz * wb, aw * wa + bw * wb));
}

Quaternion Quaternion::LerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
    // Negating only b's weight selects the shorter arc without copying b.
    const float sign = Dot(a, b) < 0.0f ? -1.0f : 1.0f;
    const float wa = 1.0f - t, wb = t * sign;
    return Normalize({a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

Quaternion Quaternion::RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta) {
    const float angle = Angle(from, to);
    // Avoids dividing by a zero angle below.
    if (angle == 0.0f) return to;
    // The cap at 1 prevents overshoot: 30 degrees of a 90 degree gap gives t = 1/3, 120 gives 1. A
    // negative delta gives a negative t, which SlerpUnclamped extrapolates backwards.
    return SlerpUnclamped(from, to, Mathf::Min(1.0f, maxDegreesDelta / angle));
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
    // Angle of the relative rotation via atan2, which stays accurate for tiny angles where acos(dot) does not.
    const Quaternion r = Inverse(a.normalized()) * b.normalized();
    // v is sin(half angle) and |w| its cosine; taking the absolute value makes q and -q measure
    // alike and caps the result at 180.
    const double v = std::sqrt(static_cast<double>(r.x) * r.x + static_cast<double>(r.y) * r.y +
                               static_cast<double>(r.z) * r.z);
    return static_cast<float>(2.0 * std::atan2(v, std::fabs(static_cast<double>(r.w))) * kRadToDeg);
}

Quaternion Quaternion::Inverse(const Quaternion& q) {
    // Squared length, since the conjugate divided by it inverts a quaternion of other than unit
    // length too.
    const float n = Dot(q, q);
    // Unit quaternions (the normal case) invert by conjugation; the division only matters for drifted ones.
    if (n < 1e-20f) return {-q.x, -q.y, -q.z, q.w};
    return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

Quaternion Quaternion::Normalize(const Quaternion& q) {
    const float mag = std::sqrt(Dot(q, q));
    // Written as a negated comparison so that a NaN magnitude also yields identity.
    if (!(mag > 1e-12f)) return identity();
    return {q.x / mag, q.y / mag, q.z / mag, q.w / mag};
}

}  // namespace engine
