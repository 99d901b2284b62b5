/*
 * Checks the 4x4 matrix type from storage layout up to projections. A shared table of position,
 * Euler angles and scale drives the composition, inversion and decomposition tests, which compare
 * TRS with results worked out from its parts. The projection tests push view-space points through
 * a matrix and compare them with known clip-cube positions. Tests share no mutable state, so they
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/MathTestSupport.h"

namespace engine {
namespace {

using math_test::Near;
using math_test::SameRotation;

// Inputs for one TRS matrix; euler is in degrees and is turned into a quaternion inside the tests.
struct TrsCase {
    Vector3 position;
    Vector3 euler;
    Vector3 scale;
};

// Scales must be non-zero because InverseRoundTrips inverts these matrices. The matrix alone
// cannot tell which axis was mirrored, so a mirrored row needs its minus sign on the axis where
// lossyScale() reports it, here x.
const TrsCase kTrsCases[] = {
    {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
    {{1, 2, 3}, {0, 90, 0}, {1, 1, 1}},
    {{-5, 0.5f, 12}, {30, -45, 10}, {2, 3, 0.5f}},
    {{100, -200, 3}, {-80, 170, 45}, {0.01f, 5, 1}},
    {{0, 1, 0}, {15, 25, 35}, {-1, 2, 2}},  // mirrored
};

TEST(MathMatrix, FieldsAreRowColumnNamedAndStoredByColumn) {
    const Matrix4x4 t = Matrix4x4::Translate({1, 2, 3});
    EXPECT_EQ(t.m03, 1.0f);
    EXPECT_EQ(t.m13, 2.0f);
    EXPECT_EQ(t.m23, 3.0f);
    EXPECT_EQ(t(0, 3), 1.0f);
    // The flat index is column * 4 + row, so the translation sits at 12, 13 and 14.
    EXPECT_EQ(t[12], 1.0f);  // column 3, row 0
    EXPECT_EQ(t[13], 2.0f);
    EXPECT_EQ(t.GetColumn(3), Vector4(1, 2, 3, 1));
    EXPECT_EQ(t.GetRow(0), Vector4(1, 0, 0, 1));
    EXPECT_EQ(t.GetPosition(), Vector3(1, 2, 3));

    Matrix4x4 m;
    m(2, 1) = 7.0f;
    EXPECT_EQ(m.m21, 7.0f);
    EXPECT_EQ(m[1 * 4 + 2], 7.0f);
    m.SetRow(3, {1, 2, 3, 4});
    EXPECT_EQ(m.m30, 1.0f);
    EXPECT_EQ(m.m33, 4.0f);
    // Column 0 crosses row 3 at m30, so this overwrites the 1 set by SetRow with 6 and leaves 2,
    // 3, 4 alone.
    m.SetColumn(0, {9, 8, 7, 6});
    EXPECT_EQ(m.GetColumn(0), Vector4(9, 8, 7, 6));
    EXPECT_EQ(m.GetRow(3), Vector4(6, 2, 3, 4));

    // A default matrix is all zeros, not identity, so a chain of products must not start from one.
    EXPECT_EQ(Matrix4x4(), Matrix4x4::zero());
    EXPECT_TRUE(Matrix4x4::identity().isIdentity());
    Matrix4x4 almost = Matrix4x4::identity();
    almost.m12 = 1e-3f;
    EXPECT_FALSE(almost.isIdentity());
}

TEST(MathMatrix, TrsMatchesComposedPartsAndPointsVsVectors) {
    for (const auto& c : kTrsCases) {
        SCOPED_TRACE(testing::PrintToString(c.euler));
        const Quaternion q = Quaternion::Euler(c.euler);
        const Matrix4x4 m = Matrix4x4::TRS(c.position, q, c.scale);
        // The rightmost factor acts first: scale, then rotate, then translate.
        EXPECT_TRUE(Near(m, Matrix4x4::Translate(c.position) * Matrix4x4::Rotate(q) * Matrix4x4::Scale(c.scale)));

        const Vector3 p(0.5f, -1, 2);
        // Worked out without a matrix, so an error in the matrix product cannot hide in the
        // expected value.
        const Vector3 expected = c.position + q * Vector3::Scale(c.scale, p);
        EXPECT_TRUE(Near(m.MultiplyPoint3x4(p), expected, 1e-3f));
        // Agrees with MultiplyPoint3x4 because an affine matrix gives w = 1, so the divide changes
        // nothing.
        EXPECT_TRUE(Near(m.MultiplyPoint(p), expected, 1e-3f));
        // Directions ignore the translation.
        EXPECT_TRUE(Near(m.MultiplyVector(p), q * Vector3::Scale(c.scale, p), 1e-3f));
        // w = 1 picks up the translation column, while w = 0 below cancels it.
        EXPECT_TRUE(Near(static_cast<Vector3>(m * Vector4(p, 1.0f)), expected, 1e-3f));
        EXPECT_TRUE(Near(static_cast<Vector3>(m * Vector4(p, 0.0f)), m.MultiplyVector(p), 1e-3f));
        EXPECT_TRUE(m.ValidTRS());
    }
}

TEST(MathMatrix, InverseRoundTrips) {
    for (const auto& c : kTrsCases) {
        SCOPED_TRACE(testing::PrintToString(c.euler));
        const Matrix4x4 m = Matrix4x4::TRS(c.position, Quaternion::Euler(c.euler), c.scale);
        const Matrix4x4 inv = m.inverse();
        EXPECT_TRUE(Near(inv * m, Matrix4x4::identity(), 1e-3f));
        EXPECT_TRUE(Near(m * inv, Matrix4x4::identity(), 1e-3f));
        const Vector3 p(3, -7, 0.25f);
        // Looser tolerance because the 0.01 scale row shrinks x = 3 to 0.03 next to an offset of
        // 100, and the inverse then magnifies the rounding error a hundredfold.
        EXPECT_TRUE(Near(inv.MultiplyPoint(m.MultiplyPoint(p)), p, 1e-2f));
        // Rotation contributes 1 and translation nothing, so the product of the scales remains;
        // the mirrored row gives -1 * 2 * 2 = -4.
        EXPECT_NEAR(m.determinant(), c.scale.x * c.scale.y * c.scale.z, 1e-3f);
    }
    // A projection matrix inverts too (general 4x4, not just affine).
    const Matrix4x4 proj = Matrix4x4::Perspective(60, 1.5f, 0.3f, 1000);
    EXPECT_TRUE(Near(proj.inverse() * proj, Matrix4x4::identity(), 1e-3f));
}

// A matrix without an inverse yields the zero matrix, not NaN or infinity, and callers can test
// for that exactly.
TEST(MathMatrix, SingularMatricesInvertToZero) {
    const Matrix4x4 singular[] = {
        Matrix4x4::Scale({1, 0, 1}),
        Matrix4x4::zero(),
        Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(10, 20, 30), {0, 0, 0}),
    };
    for (const auto& m : singular) {
        EXPECT_EQ(m.determinant(), 0.0f);
        EXPECT_EQ(m.inverse(), Matrix4x4::zero());
    }
    EXPECT_FLOAT_EQ(Matrix4x4::Scale({2, 3, 4}).determinant(), 24.0f);
    // The determinant here is only 1e-9 yet the matrix is invertible, so a coarse "close to zero"
    // cutoff in inverse() would fail this line.
    EXPECT_TRUE(Near(Matrix4x4::Scale({1e-3f, 1e-3f, 1e-3f}).inverse(), Matrix4x4::Scale({1e3f, 1e3f, 1e3f}), 1e-1f));
}

TEST(MathMatrix, TransposeAndProduct) {
    Matrix4x4 m;
    // Sixteen distinct values, so a misplaced element cannot go unnoticed.
    for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i + 1);
    const Matrix4x4 t = m.transpose();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(t(r, c), m(c, r));
    EXPECT_EQ(t.transpose(), m);
    EXPECT_EQ(Matrix4x4::Translate({1, 2, 3}) * Matrix4x4::Translate({-4, 1, 0}), Matrix4x4::Translate({-3, 3, 3}));
    // Order matters: scale then translate differs from translate then scale.
    const Vector3 p(1, 1, 1);
    // Scaling gives (2, 2, 2), then the shift adds 1 to x. In the next check the shift gives (2,
    // 1, 1) first and doubling makes it (4, 2, 2).
    EXPECT_EQ((Matrix4x4::Translate({1, 0, 0}) * Matrix4x4::Scale({2, 2, 2})).MultiplyPoint(p), Vector3(3, 2, 2));
    EXPECT_EQ((Matrix4x4::Scale({2, 2, 2}) * Matrix4x4::Translate({1, 0, 0})).MultiplyPoint(p), Vector3(4, 2, 2));
    EXPECT_EQ(m * Matrix4x4::identity(), m);
}

TEST(MathMatrix, DecomposesRotationAndScale) {
    for (const auto& c : kTrsCases) {
        SCOPED_TRACE(testing::PrintToString(c.euler));
        const Quaternion q = Quaternion::Euler(c.euler);
        const Matrix4x4 m = Matrix4x4::TRS(c.position, q, c.scale);
        EXPECT_TRUE(Near(m.GetPosition(), c.position));
        EXPECT_TRUE(Near(m.lossyScale(), c.scale, 1e-4f));
        EXPECT_TRUE(SameRotation(m.rotation(), q, 5e-2f));
        // Accepts any consistent split into rotation and scale, whereas the two checks above pin
        // down the particular one.
        EXPECT_TRUE(Near(Matrix4x4::TRS(m.GetPosition(), m.rotation(), m.lossyScale()), m, 1e-3f));
    }
    Matrix4x4 sheared = Matrix4x4::identity();
    // Columns 0 and 1 become (1, 0, 0) and (0.5, 1, 0), which are no longer perpendicular, so no
    // rotation and scale can produce them.
    sheared.m01 = 0.5f;
    EXPECT_FALSE(sheared.ValidTRS());
}

TEST(MathMatrix, OrthoMapsTheBoxToClipCube) {
    const Matrix4x4 m = Matrix4x4::Ortho(-2, 2, -1, 1, 0.1f, 100);
    struct Case {
        Vector3 view, clip;
    };
    // View space looks down -z: the near plane at z = -0.1 maps to -1 and the far plane at z =
    // -100 to +1.
    const Case cases[] = {
        {{2, 1, -0.1f}, {1, 1, -1}},      // right-top on the near plane
        {{-2, -1, -100}, {-1, -1, 1}},    // left-bottom on the far plane
        {{0, 0, -50.05f}, {0, 0, 0}},     // midway
        {{1, -0.5f, -0.1f}, {0.5f, -0.5f, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.view));
        EXPECT_TRUE(Near(m.MultiplyPoint(c.view), c.clip, 1e-4f));
    }
    const Matrix4x4 offCentre = Matrix4x4::Ortho(0, 10, 0, 5, -1, 1);
    // The box centre is (5, 2.5, 0), so its right-top edge at mid depth lands on (1, 1, 0).
    EXPECT_TRUE(Near(offCentre.MultiplyPoint({10, 5, 0}), {1, 1, 0}));
}

TEST(MathMatrix, PerspectiveMapsTheFrustumToClipCube) {
    const Matrix4x4 m = Matrix4x4::Perspective(90, 2, 1, 100);
    struct Case {
        Vector3 view, ndc;
    };
    // Depth is not linear after the divide: z = -10 gives (1010 - 200) / 99 / 10 = 0.818, already
    // close to the far end. In the same row x = 1 is halved by the aspect and divided by 10,
    // giving 0.05.
    const Case cases[] = {
        {{0, 0, -1}, {0, 0, -1}},
        {{0, 0, -100}, {0, 0, 1}},
        {{2, 1, -1}, {1, 1, -1}},        // near corner: tan(45) = 1, aspect 2
        {{-200, 100, -100}, {-1, 1, 1}},  // far corner
        {{1, 0, -10}, {0.05f, 0, 0.8181818f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.view));
        EXPECT_TRUE(Near(m.MultiplyPoint(c.view), c.ndc, 1e-4f));
    }
    // Clip-space w carries the view depth; only MultiplyPoint divides by it.
    const Vector4 clip = m * Vector4(2, 1, -10, 1);
    EXPECT_FLOAT_EQ(clip.w, 10.0f);
    EXPECT_EQ(m.m32, -1.0f);
    EXPECT_EQ(m.m33, 0.0f);
    // For this point x is 1 before the divide and 0.1 after it.
    EXPECT_FALSE(Near(m.MultiplyPoint3x4({2, 1, -10}), m.MultiplyPoint({2, 1, -10})));

    // A symmetric Frustum equals the Perspective with the same extent.
    EXPECT_TRUE(Near(Matrix4x4::Frustum(-2, 2, -1, 1, 1, 100), m, 1e-5f));
}

// LookAt yields a local-to-world transform with +z aimed at the target, not a world-to-view
// matrix.
TEST(MathMatrix, LookAtPlacesAndOrientsLikeATransform) {
    const Matrix4x4 a = Matrix4x4::LookAt({1, 2, 3}, {1, 2, 10}, Vector3::up());
    EXPECT_TRUE(Near(a, Matrix4x4::Translate({1, 2, 3})));

    const Vector3 from(0, 5, 0), to(10, 5, 0);
    const Matrix4x4 b = Matrix4x4::LookAt(from, to, Vector3::up());
    // Ten units along local +z from (0, 5, 0) must reach the target.
    EXPECT_TRUE(Near(b.MultiplyPoint({0, 0, 10}), to));
    EXPECT_TRUE(Near(b.MultiplyVector(Vector3::forward()), Vector3::right()));
    EXPECT_TRUE(Near(b.MultiplyVector(Vector3::up()), Vector3::up()));
}

}  // namespace
}  // namespace engine
