/*
 * Builds transform and projection matrices, and takes them apart again. Determinant and inverse
 * share one set of 2x2 minors computed in double, narrowing to float only at the end. Scale
 * extraction comes before rotation extraction, because the rotation is read from columns already
 * divided by their signed scale. The projection builders rely on a new matrix being all zeros and
 * write only the remaining elements.
 */
#include "engine/math/Matrix4x4.h"

namespace engine {

// Expands q into a rotation matrix and multiplies each column by its axis scale, which makes scale
// act first. q must have unit length, otherwise the columns are not a pure rotation. For 90
// degrees about z, zz and wz are both 1, so column 0 becomes (0, 1, 0) times scale.x: the x axis
// turns onto y.
Matrix4x4 Matrix4x4::TRS(const Vector3& position, const Quaternion& q, const Vector3& scale) {
    const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;

    Matrix4x4 m;
    m.m00 = (1.0f - (yy + zz)) * scale.x;
    m.m10 = (xy + wz) * scale.x;
    m.m20 = (xz - wy) * scale.x;
    m.m01 = (xy - wz) * scale.y;
    m.m11 = (1.0f - (xx + zz)) * scale.y;
    m.m21 = (yz + wx) * scale.y;
    m.m02 = (xz + wy) * scale.z;
    m.m12 = (yz - wx) * scale.z;
    m.m22 = (1.0f - (xx + yy)) * scale.z;
    m.m03 = position.x;
    m.m13 = position.y;
    m.m23 = position.z;
    m.m33 = 1.0f;
    return m;
}

namespace {

// 2x2 minors of the top and bottom row pairs, shared by determinant and inverse.
struct Minors {
    // Indices 0 to 5 stand for the column pairs 01, 02, 03, 12, 13, 23, in both rows of fields.
    double s0, s1, s2, s3, s4, s5;  // from rows 0 and 1
    double c0, c1, c2, c3, c4, c5;  // from rows 2 and 3
};

// Also fills a with the elements widened to double, which inverse needs again for its cofactors.
Minors ComputeMinors(const Matrix4x4& m, double a[4][4]) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) a[r][c] = m(r, c);
    Minors n;
    n.s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    n.s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    n.s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    n.s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    n.s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    n.s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    n.c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    n.c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    n.c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    n.c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    n.c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    n.c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    return n;
}

// Laplace expansion over row pairs: each top minor meets the bottom minor of the two other
// columns, such as s0 (columns 0, 1) with c5 (columns 2, 3). The signs belong to that pairing and
// must change with it.
double DeterminantOf(const Minors& n) {
    return n.s0 * n.c5 - n.s1 * n.c4 + n.s2 * n.c3 + n.s3 * n.c2 - n.s4 * n.c1 + n.s5 * n.c0;
}

}  // namespace

float Matrix4x4::determinant() const {
    double a[4][4];
    return static_cast<float>(DeterminantOf(ComputeMinors(*this, a)));
}

Matrix4x4 Matrix4x4::inverse() const {
    double a[4][4];
    const Minors n = ComputeMinors(*this, a);
    const double det = DeterminantOf(n);
    // Only an exactly zero or non-finite determinant counts as singular; a tiny one is still
    // inverted and can give very large elements.
    if (det == 0.0 || !std::isfinite(det)) return zero();
    const double inv = 1.0 / det;

    double b[4][4];
    // Transposed cofactors over the determinant. Result columns 0 and 1 use the bottom minors,
    // columns 2 and 3 the top ones. For Scale(2, 4, 5) the determinant is 40 and c5 is 5, so
    // b[0][0] = 4 * 5 / 40 = 0.5.
    b[0][0] = (a[1][1] * n.c5 - a[1][2] * n.c4 + a[1][3] * n.c3) * inv;
    b[0][1] = (-a[0][1] * n.c5 + a[0][2] * n.c4 - a[0][3] * n.c3) * inv;
    b[0][2] = (a[3][1] * n.s5 - a[3][2] * n.s4 + a[3][3] * n.s3) * inv;
    b[0][3] = (-a[2][1] * n.s5 + a[2][2] * n.s4 - a[2][3] * n.s3) * inv;
    b[1][0] = (-a[1][0] * n.c5 + a[1][2] * n.c2 - a[1][3] * n.c1) * inv;
    b[1][1] = (a[0][0] * n.c5 - a[0][2] * n.c2 + a[0][3] * n.c1) * inv;
    b[1][2] = (-a[3][0] * n.s5 + a[3][2] * n.s2 - a[3][3] * n.s1) * inv;
    b[1][3] = (a[2][0] * n.s5 - a[2][2] * n.s2 + a[2][3] * n.s1) * inv;
    b[2][0] = (a[1][0] * n.c4 - a[1][1] * n.c2 + a[1][3] * n.c0) * inv;
    b[2][1] = (-a[0][0] * n.c4 + a[0][1] * n.c2 - a[0][3] * n.c0) * inv;
    b[2][2] = (a[3][0] * n.s4 - a[3][1] * n.s2 + a[3][3] * n.s0) * inv;
    b[2][3] = (-a[2][0] * n.s4 + a[2][1] * n.s2 - a[2][3] * n.s0) * inv;
    b[3][0] = (-a[1][0] * n.c3 + a[1][1] * n.c1 - a[1][2] * n.c0) * inv;
    b[3][1] = (a[0][0] * n.c3 - a[0][1] * n.c1 + a[0][2] * n.c0) * inv;
    b[3][2] = (-a[3][0] * n.s3 + a[3][1] * n.s1 - a[3][2] * n.s0) * inv;
    b[3][3] = (a[2][0] * n.s3 - a[2][1] * n.s1 + a[2][2] * n.s0) * inv;

    Matrix4x4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) r(row, col) = static_cast<float>(b[row][col]);
    return r;
}

Vector3 Matrix4x4::lossyScale() const {
    const Vector3 c0(m00, m10, m20), c1(m01, m11, m21), c2(m02, m12, m22);
    Vector3 s(c0.magnitude(), c1.magnitude(), c2.magnitude());
    // A negative triple product means the axes are mirrored. Which axis was flipped cannot be
    // recovered, so a scale of (1, -2, 1) reads back as (-1, 2, 1).
    if (Vector3::Dot(Vector3::Cross(c0, c1), c2) < 0.0f) s.x = -s.x;
    return s;
}

Quaternion Matrix4x4::rotation() const {
    const Vector3 s = lossyScale();
    const Vector3 c0(m00, m10, m20), c1(m01, m11, m21), c2(m02, m12, m22);
    // With the mirror folded into x, the remaining columns describe a proper rotation.
    const Vector3 up = s.y != 0.0f ? c1 / s.y : Vector3::zero();
    // A z column flattened to zero is rebuilt as x cross y, provided both of those axes survive.
    Vector3 forward = s.z != 0.0f ? c2 / s.z : Vector3::zero();
    if (forward == Vector3::zero() && s.x != 0.0f && up != Vector3::zero())
        forward = Vector3::Cross(c0 / s.x, up);
    return Quaternion::LookRotation(forward, up);
}

bool Matrix4x4::ValidTRS() const {
    if (m30 != 0.0f || m31 != 0.0f || m32 != 0.0f || m33 != 1.0f) return false;
    const Vector3 c[3] = {{m00, m10, m20}, {m01, m11, m21}, {m02, m12, m22}};
    for (int i = 0; i < 3; ++i) {
        for (int j = i + 1; j < 3; ++j) {
            // Scaling the limit by both lengths makes this a test of the angle, |cos| <= 1e-4,
            // whatever the scale. A zero column passes, since 0 > 0 is false.
            const float limit = 1e-4f * c[i].magnitude() * c[j].magnitude();
            if (Mathf::Abs(Vector3::Dot(c[i], c[j])) > limit) return false;
        }
    }
    return true;
}

// Opposite planes must differ, or the divisions break down. With zNear 1 and zFar 3, m22 is -1 and
// m23 is -2, so z = -1 maps to -1 and z = -3 to +1.
Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    Matrix4x4 m;
    m.m00 = 2.0f / (right - left);
    m.m11 = 2.0f / (top - bottom);
    m.m22 = -2.0f / (zFar - zNear);
    m.m03 = -(right + left) / (right - left);
    m.m13 = -(top + bottom) / (top - bottom);
    m.m23 = -(zFar + zNear) / (zFar - zNear);
    m.m33 = 1.0f;
    return m;
}

// The side bounds are measured on the near plane; m02 and m12 shift an off-centre window and
// vanish for a symmetric one.
Matrix4x4 Matrix4x4::Frustum(float left, float right, float bottom, float top, float zNear, float zFar) {
    Matrix4x4 m;
    m.m00 = 2.0f * zNear / (right - left);
    m.m02 = (right + left) / (right - left);
    m.m11 = 2.0f * zNear / (top - bottom);
    m.m12 = (top + bottom) / (top - bottom);
    m.m22 = -(zFar + zNear) / (zFar - zNear);
    m.m23 = -2.0f * zFar * zNear / (zFar - zNear);
    // Makes the resulting w equal to -z, so the later divide shrinks distant points; m33 must stay
    // 0 for this.
    m.m32 = -1.0f;
    return m;
}

// fovDeg is the full vertical angle, and aspect is width over height: 90 degrees with aspect 2
// gives m11 = 1 and m00 = 0.5. The depth terms equal those of Frustum, with the sign moved into
// the denominator.
Matrix4x4 Matrix4x4::Perspective(float fovDeg, float aspect, float zNear, float zFar) {
    const float cot = 1.0f / std::tan(fovDeg * Mathf::Deg2Rad * 0.5f);
    Matrix4x4 m;
    m.m00 = cot / aspect;
    m.m11 = cot;
    m.m22 = (zFar + zNear) / (zNear - zFar);
    m.m23 = 2.0f * zFar * zNear / (zNear - zFar);
    m.m32 = -1.0f;
    return m;
}

// Places an object in the world at unit scale; it is not a world-to-view matrix.
Matrix4x4 Matrix4x4::LookAt(const Vector3& from, const Vector3& to, const Vector3& up) {
    return TRS(from, Quaternion::LookRotation(to - from, up), Vector3::one());
}

}  // namespace engine
