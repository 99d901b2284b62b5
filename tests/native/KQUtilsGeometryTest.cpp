// KQUtils' geometry, math and render helpers: the documented cases, the
// guards for not-a-number, infinities and negative input, and the
// hierarchy operations on real objects, materials and colliders.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/assets/Material.h"
#include "engine/assets/Resources.h"
#include "engine/assets/Shader.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/log/LogCapture.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "native/KQUtils.h"
#include "support/LuaScripts.h"
#include "support/RuntimeTest.h"

using namespace engine;

namespace {

// Not-a-number differs even from itself, so a result of this kind is checked with isnan and not
// with EXPECT_EQ.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Compares by component, so that a failure names the axis. A not-a-number component fails too,
// since its difference is not within the tolerance.
void ExpectVec2(const Vector2& actual, const Vector2& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}
void ExpectVec3(const Vector3& actual, const Vector3& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}
// Alpha is compared as well; expected colours written with three numbers rely on Color's default
// for it.
void ExpectColor(const Color& actual, const Color& expected) {
    EXPECT_NEAR(actual.r, expected.r, 1e-5f);
    EXPECT_NEAR(actual.g, expected.g, 1e-5f);
    EXPECT_NEAR(actual.b, expected.b, 1e-5f);
    EXPECT_NEAR(actual.a, expected.a, 1e-5f);
}

// ---- table trigonometry and the fast square root --------------------------------------

TEST(KQUtilsMath, TableSineAndCosineByWholeDegrees) {
    // The table holds values rounded to five decimals, 0.01745 and not 0.0174524. The float
    // comparison is tight enough to tell them apart, so a table filled by std::sin would fail
    // here.
    EXPECT_FLOAT_EQ(KQUtils::s_sin_values[1], 0.01745f);
    EXPECT_FLOAT_EQ(KQUtils::s_sin_values[90], 1.0f);
    EXPECT_FLOAT_EQ(KQUtils::s_sin_values[180], 0.0f);
    EXPECT_FLOAT_EQ(KQUtils::s_sin_values[270], -1.0f);
    // The fraction is cut towards zero before the lookup: 90.9 reads 90, -45.99 reads -45 and
    // -0.99 reads 0. Whole turns drop out, so 390 reads 30.
    const struct {
        float angle;
        float sin;
    } cases[] = {
        {90.9f, 1.0f},    {-30.0f, -0.5f},     {360.0f, 0.0f}, {45.99f, 0.70711f}, {-45.99f, -0.70711f},
        {720.5f, 0.0f},   {-360.5f, 0.0f},     {390.0f, 0.5f}, {0.99f, 0.0f},      {-0.99f, 0.0f},
        {270.0f, -1.0f},  {-270.0f, 1.0f},     {1.0f, 0.01745f},
        // Beyond whole-degree arithmetic: defined answers instead of an
        // undefined conversion. Not-a-number is 0 degrees; infinities and
        // angles of 2^31 or more are the int range's ends (2^31 - 1 is 127
        // degrees, -2^31 is -128).
        {kNaN, 0.0f},     {kInf, 0.79864f},    {-kInf, -0.78801f},
        {3e9f, 0.79864f}, {-3e9f, -0.78801f},  {2147483648.0f, 0.79864f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_FLOAT_EQ(KQUtils::HighPerformanceSin(c.angle), c.sin);
    }
    // The answers fit a cosine read as the sine of the angle plus 90: 60 becomes 150, whose sine
    // is 0.5, and -90 becomes 0.
    EXPECT_FLOAT_EQ(KQUtils::HighPerformanceCos(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(KQUtils::HighPerformanceCos(60.0f), 0.5f);
    EXPECT_FLOAT_EQ(KQUtils::HighPerformanceCos(-90.0f), 0.0f);
    EXPECT_FLOAT_EQ(KQUtils::HighPerformanceCos(180.0f), -1.0f);
    // Not-a-number stays so when 90 is added and then counts as 0 degrees of the sine. The answer
    // is therefore 0, not the 1 that a cosine of 0 would give.
    EXPECT_FLOAT_EQ(KQUtils::HighPerformanceCos(kNaN), 0.0f);
    EXPECT_FLOAT_EQ(KQUtils::HighPerformanceCos(kInf), 0.79864f);
}

TEST(KQUtilsMath, OneStepSquareRootAndItsGuards) {
    // The wanted values are those of the approximation, not the true roots: 1.99662 for 4 is about
    // 0.17 percent low. The tolerances are narrow enough that an exact root of 4, 100 or 2 would
    // fail.
    EXPECT_NEAR(KQUtils::Sqrt(4.0f), 1.99662f, 1e-4f);
    EXPECT_NEAR(KQUtils::Sqrt(100.0f), 9.98448f, 1e-3f);
    EXPECT_NEAR(KQUtils::Sqrt(2.0f), 1.41386f, 1e-4f);
    EXPECT_EQ(KQUtils::Sqrt(0.0f), 0.0f);
    // Negative zero equals zero in this comparison, so the sign of the result is left open.
    EXPECT_EQ(KQUtils::Sqrt(-0.0f), 0.0f);
    // No root below zero: 0, so that a rounding error under a distance
    // does not turn it into garbage.
    EXPECT_EQ(KQUtils::Sqrt(-4.0f), 0.0f);
    EXPECT_EQ(KQUtils::Sqrt(-1e-9f), 0.0f);
    EXPECT_EQ(KQUtils::Sqrt(-kInf), 0.0f);
    EXPECT_EQ(KQUtils::Sqrt(kInf), kInf);
    EXPECT_TRUE(std::isnan(KQUtils::Sqrt(kNaN)));
    // The largest floats stay finite and close.
    const float big = KQUtils::Sqrt(std::numeric_limits<float>::max());
    EXPECT_TRUE(std::isfinite(big));
    // Compared as a ratio, because near the largest floats an absolute tolerance would say
    // nothing. One percent leaves room for the error of the approximation.
    EXPECT_NEAR(big / std::sqrt(std::numeric_limits<float>::max()), 1.0f, 0.01f);
}

// ---- hues and the elastic clamp ----------------------------------------------------------

TEST(KQUtilsMath, HuesToColoursAndBack) {
    // Within each 60 degree sector one channel moves linearly: 30 gives green 30/60 = 0.5, and 210
    // gives green (240 - 210)/60 = 0.5. The sign of the hue is dropped rather than wrapped, so -30
    // is the colour of 30 and not of 330. Whole turns are removed, so 750 is 30 too.
    const struct {
        int hue;
        Color want;
    } cases[] = {
        {0, {1, 0, 0}},    {120, {0, 1, 0}},    {360, {1, 0, 0}}, {-120, {0, 1, 0}}, {30, {1, 0.5f, 0}},
        {90, {0.5f, 1, 0}}, {180, {0, 1, 1}},   {210, {0, 0.5f, 1}}, {240, {0, 0, 1}}, {300, {1, 0, 1}},
        {330, {1, 0, 0.5f}}, {-30, {1, 0.5f, 0}}, {750, {1, 0.5f, 0}},
        // |INT_MIN| does not fit an int: taken in 64 bits, 2^31 mod 360 = 128.
        {std::numeric_limits<int>::min(), {0, 1, 8.0f / 60.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hue);
        ExpectColor(KQUtils::Hue2RGB(c.hue), c.want);
    }
    EXPECT_FLOAT_EQ(KQUtils::Hue2RGB(120, 0.25f).a, 0.25f);

    // Grey has equal channels and so no hue; the answer is 0, without a division by the zero
    // spread.
    EXPECT_FLOAT_EQ(KQUtils::RGB2Hue({0.5f, 0.5f, 0.5f}), 0.0f);
    EXPECT_FLOAT_EQ(KQUtils::RGB2Hue({0, 0, 1}), 240.0f);
    // With red largest and blue above green the raw hue is -30, which is brought into the range by
    // adding 360.
    EXPECT_FLOAT_EQ(KQUtils::RGB2Hue({1, 0, 0.5f}), 330.0f);
    EXPECT_FLOAT_EQ(KQUtils::RGB2Hue({0.5f, 1, 0}), 90.0f);
    EXPECT_FLOAT_EQ(KQUtils::RGB2Hue({0, 0, 0, 0.3f}), 0.0f);
    // Stops short of 360, which has the same colour as 0 and would come back as 0.
    for (int h = 0; h < 360; h += 15) {
        SCOPED_TRACE(h);
        EXPECT_NEAR(KQUtils::RGB2Hue(KQUtils::Hue2RGB(h)), static_cast<float>(h), 1e-3f);
    }
}

TEST(KQUtilsMath, TheElasticClampCompressesOvershoot) {
    // The wanted values fit this rule: the overshoot is divided by range * damping, limited to 1,
    // and the sine of that share of 90 degrees scales range * buffer. For -5 the share is 5/20 =
    // 0.25, sin 22.5 is 0.38268, and times 2 that is 0.76537 below the minimum. For 15 with
    // damping 1 it is sin 45 * 2 = 1.41421 above the maximum.
    const struct {
        float value, min, max, buffer, damping, want;
    } cases[] = {
        {5, 0, 10, 0.2f, 2, 5},
        {30, 0, 10, 0.2f, 2, 12},        // overshoot = range * damping: the full buffer
        {100, 0, 10, 0.2f, 2, 12},       // never further
        {-5, 0, 10, 0.2f, 2, -0.76537f},
        {10.0005f, 0, 10, 0.2f, 2, 10},  // within 0.001 of the range
        {20, 0, 10, -0.2f, 1, 12},       // the buffer's sign does not matter
        {15, 0, 10, 0.2f, 1, 11.41421f},
        {3, 5, 5, 0.5f, 2, 5},           // an empty range gives its one value
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_NEAR(KQUtils::Clamp(c.value, c.min, c.max, c.buffer, c.damping), c.want, 1e-4f);
    }
    EXPECT_NEAR(KQUtils::Clamp(30, 0, 10, 0.2f), 12.0f, 1e-4f);  // damping 2 by default
}

// ---- 2D geometry ----------------------------------------------------------------------

TEST(KQUtilsGeometry, ClosestPointOnASegment) {
    // The flag says whether the foot of the perpendicular falls inside the segment, and the start
    // itself does not count. From (13, 4) the nearest point is the end (10, 0), at distance 5 by
    // the 3-4-5 triangle; from (1, 5) the foot on the diagonal is (3, 3), at distance sqrt 8.
    const struct {
        const char* name;
        Vector2 a, b, p;
        bool onSegment;
        Vector2 point;
        float d;
    } cases[] = {
        {"beside the middle", {0, 0}, {10, 0}, {5, 3}, true, {5, 0}, 3},
        {"below the middle", {0, 0}, {10, 0}, {4, -2}, true, {4, 0}, 2},
        {"beyond the end", {0, 0}, {10, 0}, {13, 4}, false, {10, 0}, 5},
        {"before the start", {0, 0}, {10, 0}, {-3, 4}, false, {0, 0}, 5},
        {"at the start", {0, 0}, {10, 0}, {0, 0}, false, {0, 0}, 0},
        {"a slanted segment", {1, 1}, {5, 5}, {1, 5}, true, {3, 3}, 2.828427f},
        {"a segment pointing down-left", {0, 0}, {-4, -4}, {-4, 0}, true, {-2, -2}, 2.828427f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vector2 ret;
        // A distance cannot be negative, so a call that leaves d unset fails the check below.
        // Point and distance are expected even where the flag is false.
        float d = -1;
        EXPECT_EQ(KQUtils::ClosestPointOnLine(c.a, c.b, c.p, ret, d), c.onSegment);
        ExpectVec2(ret, c.point, 1e-3f);
        EXPECT_NEAR(d, c.d, 1e-3f);
    }
}

TEST(KQUtilsGeometry, SignedAnglesSidesAndIntersections) {
    // Turning from the first vector to the second counterclockwise is positive, so swapping the
    // arguments flips the sign.
    EXPECT_NEAR(KQUtils::CalcIncludedAngle(Vector2(1, 0), Vector2(0, 1)), 90.0f, 1e-4f);
    EXPECT_NEAR(KQUtils::CalcIncludedAngle(Vector2(0, 1), Vector2(1, 0)), -90.0f, 1e-4f);
    // Opposite vectors have no turning side: their cross product is zero, and the answer takes the
    // negative sign, -180.
    EXPECT_NEAR(KQUtils::CalcIncludedAngle(Vector2(1, 0), Vector2(-1, 0)), -180.0f, 1e-4f);
    const float parallel = KQUtils::CalcIncludedAngle(Vector2(2, 0), Vector2(5, 0));
    EXPECT_EQ(parallel, 0.0f);
    // Parallel vectors take the same negative sign and give -0. EXPECT_EQ treats that as 0, so the
    // sign bit has to be looked at by itself.
    EXPECT_TRUE(std::signbit(parallel));
    EXPECT_EQ(KQUtils::CalcIncludedAngle(Vector2(0, 0), Vector2(1, 0)), 0.0f);
    // The 3D form reads x and z.
    EXPECT_NEAR(KQUtils::CalcIncludedAngle(Vector3(1, 5, 0), Vector3(0, -7, 1)), 90.0f, 1e-4f);

    // The result is a cross product and not a distance: for (0, 5) it is 10 * 5 - 10 * 0 = 50.
    // Zero means on the line, positive to its left and negative to its right, and the size grows
    // with the length of the line.
    EXPECT_EQ(KQUtils::IsPointOnLine({5, 5}, {0, 0}, {10, 10}), 0.0f);
    EXPECT_EQ(KQUtils::IsPointOnLine({0, 5}, {0, 0}, {10, 10}), 50.0f);
    EXPECT_EQ(KQUtils::IsPointOnLine({5, 0}, {0, 0}, {10, 10}), -50.0f);

    ExpectVec2(KQUtils::CalcLineIntersection({0, 0}, {10, 10}, {0, 10}, {10, 0}), {5, 5});
    // The arguments define endless lines: (3, 1) lies beyond the end of the first pair, at (1, 1),
    // and is still the answer.
    ExpectVec2(KQUtils::CalcLineIntersection({0, 1}, {1, 1}, {3, 0}, {3, 5}), {3, 1});
    // Parallel lines give no error but a point that is not finite, so a caller has to test the
    // result before using it.
    const Vector2 none = KQUtils::CalcLineIntersection({0, 0}, {1, 0}, {0, 1}, {1, 1});
    EXPECT_FALSE(std::isfinite(none.x) && std::isfinite(none.y));
}

TEST(KQUtilsGeometry, PointInPolygonByTheEvenOddRule) {
    const std::vector<Vector2> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // An L shape: the notch at the upper right is outside.
    const std::vector<Vector2> ell = {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};
    // A point is inside when a ray from it crosses an odd number of edges. To the left of (8, 8)
    // lie the edges at x 4 and x 0, two crossings, so the notch is outside; from (2, 8) there is
    // just the one at x 0.
    const struct {
        const std::vector<Vector2>* poly;
        Vector2 p;
        bool inside;
    } cases[] = {
        {&square, {5, 5}, true}, {&square, {15, 5}, false}, {&square, {5, -1}, false}, {&square, {-0.1f, 5}, false},
        {&ell, {2, 8}, true},    {&ell, {8, 2}, true},      {&ell, {8, 8}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
        EXPECT_EQ(KQUtils::IsPointInPoly(c.p, *c.poly), c.inside);
    }
    // No points or a single one enclose nothing, even at the very spot of that point.
    EXPECT_FALSE(KQUtils::IsPointInPoly({0, 0}, {}));
    EXPECT_FALSE(KQUtils::IsPointInPoly({0, 0}, {{0, 0}}));
}

TEST(KQUtilsGeometry, PolygonThinningDropsFlatPointsOfTheRing) {
    using Ring = std::vector<Vector2>;
    // A larger threshold removes more: the bump of 0.5 at (5, 0.5) survives 1 and goes at 20,
    // while a threshold of 0 keeps even an exactly straight point. The ring is closed, so on a
    // straight line the ends are flat as well and just the head is left.
    const struct {
        const char* name;
        Ring in;
        float optimization;
        Ring want;
    } cases[] = {
        {"a collinear point", {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, 1, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
        {"nothing flat enough", {{0, 0}, {5, 0.5f}, {10, 0}, {10, 10}}, 1, {{0, 0}, {5, 0.5f}, {10, 0}, {10, 10}}},
        {"a larger threshold", {{0, 0}, {5, 0.5f}, {10, 0}, {10, 10}}, 20, {{0, 0}, {10, 0}, {10, 10}}},
        {"no threshold keeps all", {{0, 0}, {5, 0}, {10, 0}}, 0, {{0, 0}, {5, 0}, {10, 0}}},
        {"a line collapses to its head", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 1, {{0, 0}}},
        {"one point", {{4, 2}}, 1, {{4, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ring out = {{99, 99}};  // replaced, not appended to
        KQUtils::OptimizePolygon(c.in, out, c.optimization);
        // Has to stop the test on a mismatch, or the loop below could read past the end of the
        // wanted ring. That loop also checks that order and starting point are kept.
        ASSERT_EQ(out.size(), c.want.size());
        for (std::size_t i = 0; i < out.size(); ++i) ExpectVec2(out[i], c.want[i]);
    }
    // Filled beforehand, so that an early return that leaves the output untouched on empty input
    // would be noticed.
    Ring out = {{1, 1}};
    KQUtils::OptimizePolygon({}, out);
    EXPECT_TRUE(out.empty());
}

// ---- hierarchy operations ------------------------------------------------------------------

Mesh* UnitCube() {
    // Made with eight shared corners and twelve triangles, one unit wide around the origin. The
    // caller has to hold the result in a Ref, as an unheld asset may be dropped when unused ones
    // are unloaded.
    auto* mesh = Asset::Create<Mesh>("Cube");
    std::vector<Vector3> v;
    // The three low bits of the index choose the signs of x, y and z: corner 5, binary 101, is
    // (0.5, -0.5, 0.5). The triangle list below depends on this numbering.
    for (int i = 0; i < 8; ++i) v.push_back({(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f});
    mesh->set_vertices(v);
    // Faces wound outwards.
    mesh->set_triangles({0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                         2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5});
    return mesh;
}

class KQUtilsHierarchy : public RuntimeLuaTest {};

TEST_F(KQUtilsHierarchy, WorldBoundsOfAnObjectAndItsActiveDescendants) {
    Ref<Mesh> cube = UnitCube();
    GameObject* root = GameObject::Create("Root");
    root->transform()->set_position({2, 0, 0});
    root->transform()->set_localScale({2, 2, 2});
    root->AddComponent<MeshFilter>()->set_sharedMesh(cube);

    // The cube of size 1 is scaled to 2 and centred at x 2, so it spans 1 to 3 there. The box has
    // to pass through the object's transform and not just be copied from the mesh.
    Bounds b = KQUtils::CalcGamaObjectBoundsInWorld(root);
    ExpectVec3(b.center, {2, 0, 0});
    ExpectVec3(b.size(), {2, 2, 2});

    // A child without a mesh adds its world position as a point.
    GameObject* marker = GameObject::Create("Marker");
    marker->transform()->SetParent(root->transform(), false);
    // The parent's scale applies to the offset: 2 + 4 * 2 = 10.
    marker->transform()->set_localPosition({4, 0, 0});  // world x = 10
    b = KQUtils::CalcGamaObjectBoundsInWorld(root);
    ExpectVec3(b.min(), {1, -1, -1});
    ExpectVec3(b.max(), {10, 1, 1});

    // An inactive child adds nothing; an inactive object is empty at the origin.
    GameObject* hidden = GameObject::Create("Hidden");
    // Placed far to the left with a mesh of its own, so that counting it by mistake would clearly
    // move the minimum.
    hidden->transform()->SetParent(root->transform(), false);
    hidden->transform()->set_localPosition({-50, 0, 0});
    hidden->AddComponent<MeshFilter>()->set_sharedMesh(cube);
    hidden->SetActive(false);
    const Bounds same = KQUtils::CalcGamaObjectBoundsInWorld(root);
    ExpectVec3(same.min(), b.min());
    ExpectVec3(same.max(), b.max());
    // Asked for directly, the inactive object gives an empty box at the origin, not at its own
    // position.
    const Bounds empty = KQUtils::CalcGamaObjectBoundsInWorld(hidden);
    ExpectVec3(empty.center, Vector3::zero());
    ExpectVec3(empty.size(), Vector3::zero());
    EXPECT_EQ(KQUtils::CalcGamaObjectBoundsInWorld(nullptr).size(), Vector3::zero());

    // A lone object without a mesh: its position, no size.
    GameObject* point = GameObject::Create("Point");
    point->transform()->set_position({-3, 4, 5});
    const Bounds p = KQUtils::CalcGamaObjectBoundsInWorld(point);
    ExpectVec3(p.center, {-3, 4, 5});
    ExpectVec3(p.size(), Vector3::zero());

    // A skinned renderer's box, under the object's own transform.
    GameObject* skin = GameObject::Create("Skin");
    skin->transform()->set_position({0, 10, 0});
    skin->AddComponent<SkinnedMeshRenderer>()->set_localBounds(Bounds({0, 1, 0}, {2, 2, 2}));
    const Bounds s = KQUtils::CalcGamaObjectBoundsInWorld(skin);
    ExpectVec3(s.center, {0, 11, 0});
    ExpectVec3(s.size(), {2, 2, 2});
}

TEST_F(KQUtilsHierarchy, LayerMasksAndRendererLayersByName) {
    // The names become bits: UI is layer 5 and Water layer 4, so the mask is 32 + 16 = 48.
    EXPECT_EQ(KQUtils::CalcLayer({"UI", "Water"}), (1 << 5) | (1 << 4));
    EXPECT_EQ(KQUtils::CalcLayer({"Default"}), 1);
    EXPECT_EQ(KQUtils::CalcLayer({}), 0);
    // Known names and an empty list must pass in silence; this is checked before the unknown name
    // below writes its warning.
    EXPECT_TRUE(log().empty()) << log().Dump();
    // A name that is no layer adds nothing (not bit 31) and says so.
    EXPECT_EQ(KQUtils::CalcLayer({"UI", "Nope"}), 1 << 5);
    EXPECT_TRUE(log().Contains(LogType::Warning, "no layer is named \"Nope\"")) << log().Dump();

    GameObject* root = GameObject::Create("Root");
    root->AddComponent<MeshRenderer>();
    GameObject* plain = GameObject::Create("Plain");
    plain->transform()->SetParent(root->transform(), false);
    GameObject* drawn = GameObject::Create("Drawn");
    drawn->transform()->SetParent(plain->transform(), false);
    drawn->AddComponent<MeshRenderer>();
    GameObject* off = GameObject::Create("Off");
    off->transform()->SetParent(root->transform(), false);
    off->AddComponent<MeshRenderer>();
    off->SetActive(false);

    // The walk takes in the root and goes on through Plain, which has no renderer and keeps its
    // layer, to reach Drawn below it.
    KQUtils::SetAllRenderersLayer(root, "Water");
    EXPECT_EQ(root->layer(), 4);
    EXPECT_EQ(drawn->layer(), 4);
    EXPECT_EQ(plain->layer(), 0);  // no renderer
    EXPECT_EQ(off->layer(), 0);    // not active
    // Cleared because CalcLayer has already logged the same text above, and the check below would
    // pass on that old entry.
    log().Clear();
    KQUtils::SetAllRenderersLayer(root, "Nope");
    EXPECT_EQ(root->layer(), 4);
    EXPECT_TRUE(log().Contains(LogType::Warning, "no layer is named \"Nope\"")) << log().Dump();
    // Nothing to compare: the call just has to return on a null root.
    KQUtils::SetAllRenderersLayer(nullptr, "UI");
}

TEST_F(KQUtilsHierarchy, SetShaderChangesEachRenderersOwnCopyOnceAndFreesItWithTheRenderer) {
    // Held, so that the unloads below keep them.
    Ref<Shader> originalRef = Shader::Find("VKShader/Color");
    Ref<Shader> replacementRef = Shader::Register("Test/Replacement");
    Shader* original = originalRef.get();
    Shader* replacement = replacementRef.get();
    // Stops here if the shader cannot be found, since the checks further down compare against this
    // pointer.
    ASSERT_NE(original, nullptr);
    Ref<Material> shared = Asset::Create<Material>(originalRef, "Shared");

    GameObject* root = GameObject::Create("Root");
    root->AddComponent<MeshRenderer>()->set_sharedMaterial(shared);
    GameObject* child = GameObject::Create("Child");
    child->transform()->SetParent(root->transform(), false);
    child->AddComponent<MeshRenderer>()->set_sharedMaterial(shared);
    child->SetActive(false);  // inactive objects count too
    GameObject* bare = GameObject::Create("Bare");
    bare->transform()->SetParent(root->transform(), false);
    bare->AddComponent<MeshRenderer>();  // no material: left alone

    // Unused assets are cleared away before the count, so that the later differences come from the
    // material copies alone.
    Resources::UnloadUnusedAssets();
    const std::size_t before = Asset::LiveCount();
    KQUtils::SetShader(root, replacement);
    EXPECT_EQ(Asset::LiveCount(), before + 2);  // one copy per renderer with a material
    // The renderers shared one material until now. Each must have left it for a copy, or the
    // change of shader would show on other users of that material.
    for (GameObject* go : {root, child}) {
        auto* r = go->GetComponent<MeshRenderer>();
        EXPECT_NE(r->sharedMaterial(), shared.get());
        EXPECT_EQ(r->sharedMaterial()->shader(), replacement);
    }
    EXPECT_EQ(shared->shader(), original);
    EXPECT_EQ(bare->GetComponent<MeshRenderer>()->sharedMaterial(), nullptr);

    // Again, and back: the same copies change, no new ones.
    Material* rootCopy = root->GetComponent<MeshRenderer>()->sharedMaterial();
    KQUtils::SetShader(root, original);
    KQUtils::SetShader(root, replacement);
    EXPECT_EQ(Asset::LiveCount(), before + 2);
    EXPECT_EQ(root->GetComponent<MeshRenderer>()->sharedMaterial(), rootCopy);
    KQUtils::SetShader(root, nullptr);  // ignored, with a warning
    EXPECT_EQ(rootCopy->shader(), replacement);
    EXPECT_TRUE(log().Contains(LogType::Warning, "no shader")) << log().Dump();

    // The copies go with their renderers.
    Object::DestroyImmediate(root);
    Resources::UnloadUnusedAssets();
    EXPECT_EQ(Asset::LiveCount(), before);
    EXPECT_EQ(shared->shader(), original);
}

// A target at x 1 with a collider of its own; below it A at local (3, 0, 0)
// with a body of its own, B at local (0, 3, 0) scaled twice, a collider
// without a mesh and an inactive one.
class CombineFixture : public KQUtilsHierarchy {
protected:
    // Call this first in a test; the object pointers are null until then. The flag decides whether
    // the target has a body before the merge.
    void Build(bool targetBody) {
        target = GameObject::Create("Target");
        target->transform()->set_position({1, 0, 0});
        ownCollider = target->AddComponent<MeshCollider>();
        ownCollider->set_sharedMesh(cube);
        if (targetBody) {
            ownBody = target->AddComponent<Rigidbody>();
            // Kinematic bodies are not moved by gravity, so the objects stay where they were put
            // while frames are stepped.
            ownBody->set_isKinematic(true);
        }
        a = Child("A", {3, 0, 0}, true);
        a->AddComponent<Rigidbody>()->set_isKinematic(true);
        b = Child("B", {0, 3, 0}, true);
        b->transform()->set_localScale({2, 2, 2});
        noMesh = Child("NoMesh", {0, -3, 0}, false);
        off = Child("Off", {0, 0, 3}, true);
        off->SetActive(false);
    }
    // Hangs a new object under the target, so the target has to exist already. The position is
    // local to it: A at (3, 0, 0) stands at world x 4. The collider is added either way and stays
    // empty without a mesh.
    GameObject* Child(const char* name, Vector3 local, bool withMesh) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetParent(target->transform(), false);
        go->transform()->set_localPosition(local);
        auto* c = go->AddComponent<MeshCollider>();
        if (withMesh) c->set_sharedMesh(cube);
        return go;
    }

    Ref<Mesh> cube = UnitCube();
    GameObject *target = nullptr, *a = nullptr, *b = nullptr, *noMesh = nullptr, *off = nullptr;
    MeshCollider* ownCollider = nullptr;
    Rigidbody* ownBody = nullptr;
};

TEST_F(CombineFixture, MeshCollidersOfTheDescendantsMergeIntoOneOnTheTarget) {
    Build(false);
    MeshCollider* merged = KQUtils::CombineMeshCollidersToTarget(target);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->gameObject(), target);
    // A frame runs before the removals are checked, so that destruction put off to the end of the
    // frame counts as well.
    Step();

    // The merged ones are gone with their bodies; the rest stay.
    EXPECT_EQ(a->GetComponent<MeshCollider>(), nullptr);
    EXPECT_EQ(a->GetComponent<Rigidbody>(), nullptr);
    EXPECT_EQ(b->GetComponent<MeshCollider>(), nullptr);
    // Colliders that gave nothing to the merge must survive it: one has no mesh, the other sits on
    // an inactive object.
    EXPECT_NE(noMesh->GetComponent<MeshCollider>(), nullptr);
    EXPECT_NE(off->GetComponent<MeshCollider>(), nullptr);

    // The new mesh holds A and B in the target's space.
    const Mesh* m = merged->sharedMesh();
    ASSERT_NE(m, nullptr);
    // Two cubes of 8 corners and 36 indices give 16 and 72. The target's own cube would have made
    // it 24 and 108.
    EXPECT_EQ(m->vertexCount(), 16);
    EXPECT_EQ(m->triangles().size(), 72u);
    // The bounds are recalculated on a copy, so that the mesh used by the collider is not changed
    // by the test.
    Mesh* copy = Mesh::Clone(*m);
    copy->RecalculateBounds();
    // In the target's space A spans 2.5 to 3.5 in x and B, twice as large, -1 to 1 in x and z and
    // 2 to 4 in y. The low y of -0.5 comes from A. The target's own world offset of 1 must not
    // show here.
    ExpectVec3(copy->bounds().min(), {-1, -0.5f, -1});
    ExpectVec3(copy->bounds().max(), {3.5f, 4, 1});
    Object::DestroyImmediate(copy);

    // Rays find the merged collider where A and B were.
    Physics::SyncTransforms();
    RaycastHit hit;
    // B stands at world (1, 3, 0) with a half depth of 1, so a ray from z -10 travels 9. A has a
    // half depth of 0.5, which makes the second ray 9.5.
    ASSERT_TRUE(Physics::Raycast(Vector3(1, 3, -10), Vector3(0, 0, 1), hit));
    EXPECT_EQ(hit.collider.get(), merged);
    EXPECT_NEAR(hit.distance, 9.0f, 1e-3f);
    ASSERT_TRUE(Physics::Raycast(Vector3(4, 0, -10), Vector3(0, 0, 1), hit));
    EXPECT_EQ(hit.collider.get(), merged);
    EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
}

TEST_F(CombineFixture, TheTargetKeepsItsOwnColliderAndBody) {
    Build(true);
    MeshCollider* merged = KQUtils::CombineMeshCollidersToTarget(target);
    Step();
    // The merged collider is added beside the target's own one and does not replace it.
    EXPECT_EQ(target->GetComponents<MeshCollider>().size(), 2u);
    // The target's body must stay although those of the merged descendants are removed; the kept
    // pointer shows it is still the same one.
    EXPECT_EQ(target->GetComponent<Rigidbody>(), ownBody);
    EXPECT_EQ(ownCollider->sharedMesh(), cube.get());
    EXPECT_EQ(merged->sharedMesh()->vertexCount(), 16);  // the target's own mesh is not in it
    EXPECT_EQ(a->GetComponent<Rigidbody>(), nullptr);
}

TEST_F(CombineFixture, BodiesCanStayAndATargetWithNothingToMergeGetsAnEmptyCollider) {
    Build(false);
    // The second argument false keeps the bodies of the merged objects; their colliders are
    // removed all the same.
    EXPECT_NE(KQUtils::CombineMeshCollidersToTarget(target, false), nullptr);
    Step();
    EXPECT_EQ(a->GetComponent<MeshCollider>(), nullptr);
    EXPECT_NE(a->GetComponent<Rigidbody>(), nullptr);
    EXPECT_EQ(KQUtils::CombineMeshCollidersToTarget(nullptr), nullptr);
    GameObject* lone = GameObject::Create("Lone");
    // With nothing to merge the result is still a collider, and its mesh exists with no vertices,
    // so callers may read sharedMesh without a null check here. A null target does give null.
    MeshCollider* empty = KQUtils::CombineMeshCollidersToTarget(lone);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->sharedMesh()->vertexCount(), 0);
    Step();
    RaycastHit hit;
    // Fails just when the ray hits this very collider; missing everything or hitting something
    // else is fine.
    EXPECT_FALSE(Physics::Raycast(Vector3(0, 0, -10), Vector3(0, 0, 1), hit) && hit.collider.get() == empty);
}

TEST_F(KQUtilsHierarchy, ScriptsReachTheGeometryHelpers) {
    // Shows how the calls look from Lua: output parameters come back as extra results, an empty
    // ring becomes nil, and indices count from 1, so s_sin_values[91] is the sine of 90 degrees.
    // Both vector kinds reach the matching form of CalcIncludedAngle, and the last lines combine
    // the same target twice, the second time keeping bodies.
    Script(R"lua(
        local ok, p, d = KQUtils.ClosestPointOnLine(Vector2(0, 0), Vector2(10, 0), Vector2(5, 3))
        assert(ok and p.x == 5 and math.abs(d - 3) < 1e-4, "closest point")
        assert(math.abs(KQUtils.CalcIncludedAngle(Vector2(1, 0), Vector2(0, 1)) - 90) < 1e-4)
        assert(math.abs(KQUtils.CalcIncludedAngle(Vector3(1, 0, 0), Vector3(0, 0, 1)) - 90) < 1e-4)
        assert(KQUtils.IsPointInPoly(Vector2(1, 1), {Vector2(0, 0), Vector2(2, 0), Vector2(2, 2), Vector2(0, 2)}))
        assert(not KQUtils.IsPointInPoly(Vector2(1, 1), {}))
        assert(KQUtils.IsPointOnLine(Vector2(1, 1), Vector2(0, 0), Vector2(2, 2)) == 0)
        assert(KQUtils.CalcLineIntersection(Vector2(0, 0), Vector2(2, 2), Vector2(0, 2), Vector2(2, 0)).x == 1)
        local ring = KQUtils.OptimizePolygon({Vector2(0, 0), Vector2(5, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10)})
        assert(#ring == 4 and ring[2].x == 10, "thinned ring")
        assert(KQUtils.OptimizePolygon({}) == nil)
        assert(#KQUtils.OptimizePolygon({Vector2(0, 0), Vector2(1, 0), Vector2(2, 0)}, 0) == 3)
        local node = KQUtils.Vector2Node()
        assert(node.point.x == 0 and node.next == nil)
        node.next = KQUtils.Vector2Node()
        node.next.point = Vector2(1, 2)
        assert(node.next.point.y == 2)

        assert(KQUtils.Clamp(30, 0, 10, 0.2) == 12)
        assert(KQUtils.HighPerformanceSin(90.9) == 1 and KQUtils.HighPerformanceCos(0) == 1)
        assert(KQUtils.HighPerformanceSin(0/0) == 0)
        assert(KQUtils.Sqrt(0) == 0 and KQUtils.Sqrt(-1) == 0)
        local g = KQUtils.Hue2RGB(120)
        assert(g.g == 1 and g.r == 0 and g.a == 1)
        assert(KQUtils.Hue2RGB(0, 0.5).a == 0.5)
        assert(KQUtils.RGB2Hue(Color(0, 0, 1, 1)) == 240)
        assert(#KQUtils.s_sin_values == 360 and KQUtils.s_sin_values[91] == 1)

        assert(KQUtils.CalcLayer({"UI"}) == 32)
        local root = GameObject.Create("Root")
        root:AddComponent(MeshRenderer)
        KQUtils.SetAllRenderersLayer(root, "UI")
        assert(root.layer == 5)
        KQUtils.SetShader(root, Shader.Find("VKShader/Color"))
        local b = KQUtils.CalcGamaObjectBoundsInWorld(root)
        assert(b.size.x == 0)
        local c = KQUtils.CombineMeshCollidersToTarget(root)
        assert(c.gameObject == root)
        assert(KQUtils.CombineMeshCollidersToTarget(root, false) ~= nil)
    )lua");
}

}  // namespace
