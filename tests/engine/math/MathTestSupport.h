/*
 * Gives the math tests readable failure text and tolerance checks. The printers sit in the same
 * namespace as the value types because gtest finds PrintTo by argument-dependent lookup; elsewhere
 * they would not be picked up. The checks return an AssertionResult, so EXPECT_TRUE reports both
 * operands, which they format through those same printers. Functions are inline so that several
 * test sources can include the header.
 */
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "engine/math/Math.h"

// Readable gtest output and tolerance checks for the math value types.
namespace engine {

// Streams show six significant digits by default, so two values that differ by less can look
// identical in a failure message.
inline void PrintTo(const Vector2& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ")"; }
inline void PrintTo(const Vector3& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ", " << v.z << ")"; }
inline void PrintTo(const Vector4& v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}
inline void PrintTo(const Vector2Int& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ")"; }
inline void PrintTo(const Vector3Int& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ", " << v.z << ")"; }
inline void PrintTo(const Quaternion& q, std::ostream* os) {
    *os << "Q(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}
inline void PrintTo(const Color& c, std::ostream* os) {
    *os << "RGBA(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
// Cast to int because byte-sized channels would otherwise be streamed as characters.
inline void PrintTo(const Color32& c, std::ostream* os) {
    *os << "RGBA32(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "Rect(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
// Prints row by row on a single line, with semicolons between rows, using (row, column) access so
// the text does not depend on storage order.
inline void PrintTo(const Matrix4x4& m, std::ostream* os) {
    for (int r = 0; r < 4; ++r) {
        *os << (r == 0 ? "[" : " ");
        for (int c = 0; c < 4; ++c) *os << m(r, c) << (c < 3 ? ", " : "");
        *os << (r == 3 ? "]" : ";");
    }
}

}  // namespace engine

namespace math_test {

inline bool HasNaN(const engine::Vector3& v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z); }

// The tolerance is absolute, inclusive and applied to each component, not to the distance between
// the points. A NaN component makes the comparison false and so fails the check.
inline testing::AssertionResult Near(const engine::Vector2& a, const engine::Vector2& b, float tol = 1e-4f) {
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol) return testing::AssertionSuccess();
    return testing::AssertionFailure() << testing::PrintToString(a) << " vs " << testing::PrintToString(b);
}
inline testing::AssertionResult Near(const engine::Vector3& a, const engine::Vector3& b, float tol = 1e-4f) {
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << testing::PrintToString(a) << " vs " << testing::PrintToString(b);
}
// Alpha counts too, so colours that differ only in opacity are not near.
inline testing::AssertionResult Near(const engine::Color& a, const engine::Color& b, float tol = 1e-4f) {
    if (std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol &&
        std::fabs(a.a - b.a) <= tol)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << testing::PrintToString(a) << " vs " << testing::PrintToString(b);
}
inline testing::AssertionResult Near(const engine::Matrix4x4& a, const engine::Matrix4x4& b, float tol = 1e-4f) {
    // The flat index visits all 16 elements whatever their order. The negated "<=" is deliberate:
    // NaN fails it and is reported, whereas "> tol" would let NaN pass.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tol))
            return testing::AssertionFailure() << testing::PrintToString(a) << " vs " << testing::PrintToString(b);
    return testing::AssertionSuccess();
}
// Same rotation, whichever sign the quaternions carry.
inline testing::AssertionResult SameRotation(const engine::Quaternion& a, const engine::Quaternion& b,
                                             float tolDeg = 1e-2f) {
    // q and -q describe the same rotation, so comparing components would reject equal rotations;
    // the angle between them, in degrees, does not.
    const float angle = engine::Quaternion::Angle(a, b);
    if (angle <= tolDeg) return testing::AssertionSuccess();
    return testing::AssertionFailure() << testing::PrintToString(a) << " vs " << testing::PrintToString(b)
                                       << " differ by " << angle << " degrees";
}
inline bool IsUnit(const engine::Quaternion& q, float tol = 1e-5f) {
    // Dot(q, q) is the squared length, which avoids a square root. The tolerance applies to the
    // square, so the length itself may be off by only about half of it.
    return std::fabs(engine::Quaternion::Dot(q, q) - 1.0f) <= tol;
}

}  // namespace math_test
