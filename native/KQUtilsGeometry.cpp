// KQUtils: 2D geometry, table trigonometry, the fast square root, hues,
// the elastic clamp, hierarchy bounds, and layer, shader and collider
// changes over a hierarchy.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <functional>
#include <memory>

#include "engine/assets/Material.h"
#include "engine/assets/Shader.h"
#include "engine/core/LayerMask.h"
#include "engine/core/Transform.h"
#include "engine/log/Debug.h"
#include "engine/math/Mathf.h"
#include "engine/math/Matrix4x4.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/Renderer.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "native/KQUtils.h"

using engine::Bounds;
using engine::Color;
using engine::Debug;
using engine::GameObject;
using engine::Mathf;
using engine::Matrix4x4;
using engine::Vector2;
using engine::Vector3;

namespace {

// One sine per whole degree, rounded to five decimals. The rounding removes the noise of the
// double result: sin(180°) comes out near 1.2e-16 and is stored as 0, and sin(30°) is stored as
// 0.5.
std::array<float, 360> BuildSinTable() {
    std::array<float, 360> t{};
    for (int i = 0; i < 360; ++i) {
        const double s = std::sin(static_cast<double>(i) * 3.14159265358979323846 / 180.0);
        t[static_cast<std::size_t>(i)] = static_cast<float>(std::round(s * 100000.0) / 100000.0);
    }
    return t;
}

// Truncation towards zero that is defined for every float: NaN gives 0,
// values beyond the int range (infinities included) give its ends.
int TruncToInt(float v) {
    // NaN must go first: it fails both range comparisons below and would reach the cast, which is
    // undefined for it.
    if (std::isnan(v)) return 0;
    // Both bounds are exact as floats: [-2^31, 2^31).
    if (v >= 2147483648.0f) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// The world box of an active object and its active descendants.
Bounds WorldBoundsOf(GameObject* go) {
    // An object without a mesh keeps this zero box, so it still adds its own position as a single
    // point to the result.
    Bounds local(Vector3::zero(), Vector3::zero());
    if (auto* filter = go->GetComponent<engine::MeshFilter>(); filter && filter->sharedMesh()) {
        // This writes to the shared mesh, so other users of that mesh see the recalculated bounds
        // too.
        filter->sharedMesh()->RecalculateBounds();
        local = filter->sharedMesh()->bounds();
    } else if (auto* skinned = go->GetComponent<engine::SkinnedMeshRenderer>()) {
        // The skinned renderer draws its mesh under the object's own
        // transform (there are no root bones here), so its box is taken there.
        local = skinned->localBounds();
    }
    const Matrix4x4& m = go->transform()->localToWorldMatrix();
    // The limits start inside out, so the first corner sets both lo and hi.
    constexpr float kMax = std::numeric_limits<float>::max();
    Vector3 lo(kMax, kMax, kMax);
    Vector3 hi(-kMax, -kMax, -kMax);
    const Vector3 c = local.center, e = local.extents;
    for (int i = 0; i < 8; ++i) {
        // Each bit of i picks the sign on one axis: i = 5 is binary 101 and gives +x, -y, +z. All
        // eight corners are needed because a rotation can make any of them the outermost one.
        const Vector3 corner(c.x + ((i & 1) ? e.x : -e.x), c.y + ((i & 2) ? e.y : -e.y), c.z + ((i & 4) ? e.z : -e.z));
        const Vector3 w = m.MultiplyPoint3x4(corner);
        lo = Vector3::Min(lo, w);
        hi = Vector3::Max(hi, w);
    }
    Bounds box;
    box.SetMinMax(lo, hi);
    for (engine::Transform* child : go->transform()->children()) {
        GameObject* cg = child->gameObject();
        // An inactive child is left out together with everything below it, as the recursion never
        // enters it.
        if (cg->activeInHierarchy()) box.Encapsulate(WorldBoundsOf(cg));
    }
    return box;
}

// Visits the object before its children. There is no active test here, unlike in WorldBoundsOf, so
// inactive objects are visited too.
void Walk(GameObject* go, const std::function<void(GameObject*)>& visit) {
    visit(go);
    for (engine::Transform* child : go->transform()->children()) Walk(child->gameObject(), visit);
}

// One mesh into `out` under a matrix: positions as points, normals as
// directions; every sub-mesh's triangles go into the one sub-mesh.
struct MeshMerge {
    std::vector<Vector3> vertices, normals;
    std::vector<Vector2> uv;
    std::vector<int> triangles;
    // These stay true only while every added mesh has a full set. CombineMeshCollidersToTarget
    // reads them to decide whether the merged arrays may be used.
    bool allNormals = true, allUv = true;

    void Add(const engine::Mesh& mesh, const Matrix4x4& m) {
        // Must be read before this mesh's vertices are appended. It shifts the mesh's indices past
        // the earlier ones: after a first mesh of 24 vertices, index 0 of the second becomes 24.
        const int base = static_cast<int>(vertices.size());
        const auto& v = mesh.vertices();
        const bool hasNormals = mesh.normals().size() == v.size();
        const bool hasUv = mesh.uv().size() == v.size();
        allNormals = allNormals && hasNormals;
        allUv = allUv && hasUv;
        for (std::size_t i = 0; i < v.size(); ++i) {
            vertices.push_back(m.MultiplyPoint3x4(v[i]));
            // The zero placeholder keeps normals as long as vertices, so entries of later meshes
            // stay lined up. Normalizing takes out the scale that the matrix may carry.
            normals.push_back(hasNormals ? m.MultiplyVector(mesh.normals()[i]).normalized() : Vector3::zero());
            uv.push_back(hasUv ? mesh.uv()[i] : Vector2::zero());
        }
        for (int s = 0; s < mesh.subMeshCount(); ++s)
            for (int index : mesh.GetTriangles(s)) triangles.push_back(base + index);
    }
};

}  // namespace

// Filled during static initialization, so static initializers in other source files must not call
// the table functions: the order between files is not fixed.
const std::array<float, 360> KQUtils::s_sin_values = BuildSinTable();

// ---- 2D geometry ----------------------------------------------------------------

bool KQUtils::ClosestPointOnLine(const Vector2& linePt1, const Vector2& linePt2, const Vector2& point, Vector2& retPoint,
                                 float& d) {
    // A frame in which the segment runs from the origin along +x.
    const float a = CalcIncludedAngle(Vector2(1, 0), linePt2 - linePt1);
    // m leads from the segment's frame to the world: it turns +x by the signed angle a and moves
    // the origin to linePt1. Its scale is one, so lengths measured in the frame are true lengths.
    const Matrix4x4 m =
        Matrix4x4::TRS(Vector3(linePt1.x, linePt1.y, 0), engine::Quaternion::Euler(0, 0, a), Vector3::one());
    const Matrix4x4 inv = m.inverse();
    const Vector3 q3 = inv.MultiplyPoint3x4(Vector3(point.x, point.y, 0));
    const Vector3 e3 = inv.MultiplyPoint3x4(Vector3(linePt2.x, linePt2.y, 0));
    const Vector2 q(q3.x, q3.y), e(e3.x, e3.y);
    // Both tests agree exactly when the foot of the perpendicular falls outside the segment. With
    // e.x = 10, q.x = 12 makes both true and q.x = -3 makes both false, while q.x = 4 makes them
    // differ and goes on to the perpendicular case.
    if ((q.x > e.x) == (q.x > 0)) {
        const float toStart = q.magnitude(), toEnd = (q - e).magnitude();
        d = std::min(toStart, toEnd);
        // The nearer end is the answer here; on a tie it is linePt2.
        retPoint = toStart < toEnd ? linePt1 : linePt2;
        return false;
    }
    d = std::fabs(q.y);
    const Vector3 foot = m.MultiplyPoint3x4(Vector3(q.x, 0, 0));
    retPoint = Vector2(foot.x, foot.y);
    return true;
}

// The angle gets its sign from the cross product: positive when `to` lies counter-clockwise of
// `from`. Parallel and opposite vectors have z = 0 and take the negative branch, so opposite ones
// give -180.
float KQUtils::CalcIncludedAngle(const Vector2& from, const Vector2& to) {
    const float z = from.x * to.y - from.y * to.x;
    const float angle = Vector2::Angle(from, to);
    return z > 0 ? angle : -angle;
}

float KQUtils::CalcIncludedAngle(const Vector3& from, const Vector3& to) {
    // Works in the ground plane: z takes the place of y and the height is ignored. From (1,0,0) to
    // (0,0,1) is +90.
    return CalcIncludedAngle(Vector2(from.x, from.z), Vector2(to.x, to.z));
}

// Counts the edges crossed on the way from the point towards smaller x; an odd count means inside.
// In the square (0,0), (4,0), (4,4), (0,4) the point (1,1) crosses only the edge at x = 0. For an
// empty polygon the start value of j wraps around, but the loop body never runs.
bool KQUtils::IsPointInPoly(const Vector2& testPoint, const std::vector<Vector2>& poly) {
    bool inside = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Vector2& pi = poly[i];
        const Vector2& pj = poly[j];
        // The y test does two jobs: a corner level with the point is not counted twice, and pi.y
        // and pj.y are known to differ before the division.
        if ((testPoint.y < pj.y) != (testPoint.y < pi.y) &&
            pi.x + (pj.x - pi.x) * (pi.y - testPoint.y) / (pi.y - pj.y) < testPoint.x)
            inside = !inside;
    }
    return inside;
}

// Gives a signed number, not a yes or no: twice the area of the triangle p, start, end. It is 0
// anywhere on the infinite line and positive to the left of start towards end; p = (0,1) with
// (0,0) and (2,0) gives 2.
float KQUtils::IsPointOnLine(const Vector2& p, const Vector2& start, const Vector2& end) {
    return (start.x - p.x) * (end.y - p.y) - (start.y - p.y) * (end.x - p.x);
}

// Treats both pairs as infinite lines, so the result may lie outside the segments. Callers must
// pass lines that are not parallel, since a - b is the divisor. For (0,0)-(2,2) and (0,2)-(2,0), a
// = 4 and b = -4, which gives (1,1).
Vector2 KQUtils::CalcLineIntersection(const Vector2& p1, const Vector2& p2, const Vector2& p3, const Vector2& p4) {
    const float dx1 = p2.x - p1.x, dy1 = p2.y - p1.y, dx2 = p4.x - p3.x, dy2 = p4.y - p3.y;
    const float a = dy1 * dx2, b = dx1 * dy2;
    const float x = (a * p1.x + dx1 * (p3.y - p1.y) * dx2 - b * p3.x) / (a - b);
    const float y = (dx1 * p1.y * dy2 + dy1 * (p3.x - p1.x) * dy2 - dy1 * dx2 * p3.y) / (b - a);
    return {x, y};
}

void KQUtils::OptimizePolygon(const std::vector<Vector2>& inpoints, std::vector<Vector2>& outpoints,
                              float optimization) {
    // Cleared before the input is read, so inpoints and outpoints must be two different vectors.
    outpoints.clear();
    if (inpoints.empty()) return;
    // The ring.
    auto head = std::make_shared<Vector2Node>();
    head->point = inpoints.front();
    Vector2Node* last = head.get();
    for (std::size_t i = 1; i < inpoints.size(); ++i) {
        last->next = std::make_shared<Vector2Node>();
        last = last->next.get();
        last->point = inpoints[i];
    }
    last->next = head;

    // The walk.
    Vector2Node* current = head.get();
    for (;;) {
        // Held by a shared pointer on purpose: relinking current->next below can drop the last
        // other reference to m, which is still compared with head afterwards.
        const std::shared_ptr<Vector2Node> m = current->next;
        const Vector2Node* n = m->next.get();
        const Vector2 c = current->point, mp = m->point, np = n->point;
        // Twice the area of the triangle formed by the three neighbours, so the threshold is
        // compared with the doubled value: (0,0), (1,0.01), (2,0) gives 0.02.
        const float area = std::fabs((c.x - mp.x) * (np.y - mp.y) - (c.y - mp.y) * (np.x - mp.x));
        if (area < optimization) {
            // Drops m and keeps current in place, so the same point is tested again against its
            // new neighbours. Every round either removes a node or moves on, and reaching head
            // ends the walk after one turn.
            current->next = m->next;
            if (m == head) break;
            continue;
        }
        current = m.get();
        if (current == head.get()) break;
    }

    // The ring from where the walk ended; then the ring is cut so that its
    // nodes are freed.
    const Vector2Node* node = current;
    do {
        outpoints.push_back(node->point);
        node = node->next.get();
    } while (node != current);
    current->next.reset();
}

Bounds KQUtils::CalcGamaObjectBoundsInWorld(GameObject* go) {
    if (!go || !go->activeInHierarchy()) return Bounds(Vector3::zero(), Vector3::zero());
    return WorldBoundsOf(go);
}

// ---- math -----------------------------------------------------------------------

float KQUtils::Clamp(float value, float min, float max, float bufferFactor, float damping) {
    // The overshoot o is eased along a quarter sine and levels off at |bufferFactor| times the
    // range, once o reaches range times damping. Clamp(120, 0, 100, 0.2, 1) has o = 20 and gives
    // 100 + 20 * sin(0.2 * 90°), about 106.18.
    const float c = Mathf::Clamp(value, min, max);
    const float o = std::fabs(value - c);
    // Written as a negated test so that a NaN overshoot also leaves here.
    if (!(o > 0.001f)) return c;
    const float r = std::fabs(max - min);
    const float s = value > c ? 1.0f : -1.0f;
    return c + s * std::fabs(bufferFactor) * r * std::sin(std::min(1.0f, o / r / damping) * Mathf::PI * 0.5f);
}

float KQUtils::HighPerformanceSin(float angle) {
    // The fraction is cut off, so the result steps once per degree. The remainder keeps the sign
    // of the angle and lies in -359..359; negative values use sin(-x) = -sin(x), so -30.7 reads
    // entry 30 and gives -0.5.
    const int i = TruncToInt(angle) % 360;
    return i < 0 ? -s_sin_values[static_cast<std::size_t>(-i)] : s_sin_values[static_cast<std::size_t>(i)];
}

float KQUtils::HighPerformanceCos(float angle) { return HighPerformanceSin(angle + 90.0f); }

float KQUtils::Sqrt(float number) {
    if (number == 0.0f) return 0.0f;
    if (std::isnan(number)) return number;
    // Below zero there is no root; 0 keeps a rounding error below zero from
    // turning a distance into garbage.
    if (number < 0.0f) return 0.0f;
    // The refinement step below would turn infinity into negative infinity.
    if (std::isinf(number)) return number;
    const auto bits = std::bit_cast<std::int32_t>(number);
    // Halving and negating the bits gives a first guess of 1/sqrt(number). One Newton step brings
    // it to within about 0.2 percent, and multiplying by number turns it into the root. The shift
    // relies on number being positive, which the checks above ensure.
    float y = std::bit_cast<float>(0x5F375A86 - (bits >> 1));
    y = y * (1.5f - 0.5f * number * y * y);
    return y * number;
}

Color KQUtils::Hue2RGB(int hue, float alpha) {
    // In 64 bits: the absolute value of the smallest int does not fit an int.
    const int h = static_cast<int>(std::llabs(static_cast<long long>(hue)) % 360);
    // Each sector spans 60 degrees, in which one channel ramps by f while the others hold still.
    // Hue 90 is sector 1 with f = 0.5 and gives (0.5, 1, 0). h is at most 359, so the default case
    // is sector 5.
    const int sector = h / 60;
    const float f = static_cast<float>(h % 60) / 60.0f;
    switch (sector) {
        case 0: return {1, f, 0, alpha};
        case 1: return {1 - f, 1, 0, alpha};
        case 2: return {0, 1, f, alpha};
        case 3: return {0, 1 - f, 1, alpha};
        case 4: return {f, 0, 1, alpha};
        default: return {1, 0, 1 - f, alpha};
    }
}

float KQUtils::RGB2Hue(const Color& color) {
    const float r = color.r, g = color.g, b = color.b;
    const float max = std::max({r, g, b}), min = std::min({r, g, b});
    const float diff = max - min;
    // Greys end here, since all channels are equal, and get hue 0; the divisions further down
    // therefore never see a zero diff.
    if (r == max && g >= b) return diff == 0.0f ? 0.0f : 60.0f * (g - b) / diff;
    // With red on top and blue above green the quotient is negative, and 360 lifts it back into
    // range.
    if (r == max) return 60.0f * (g - b) / diff + 360.0f;
    if (g == max) return 60.0f * (b - r) / diff + 120.0f;
    if (b == max) return 60.0f * (r - g) / diff + 240.0f;
    // Reached only when max is NaN, which equals no channel.
    return 0.0f;
}

// ---- layers, shaders and colliders ---------------------------------------------

int KQUtils::CalcLayer(const std::vector<std::string>& layers) {
    std::uint32_t mask = 0;
    for (const std::string& name : layers) {
        const int layer = engine::LayerMask::NameToLayer(name);
        if (layer < 0) {
            Debug::LogWarning("KQUtils.CalcLayer: no layer is named \"" + name + "\"");
            continue;
        }
        // The shift is done on an unsigned value so that layer 31 is well defined. Layers 0 and 5
        // together give 33.
        mask |= 1u << (layer & 31);
    }
    return static_cast<int>(mask);
}

void KQUtils::SetAllRenderersLayer(GameObject* go, const std::string& layerName) {
    if (!go) return;
    const int layer = engine::LayerMask::NameToLayer(layerName);
    if (layer < 0) {
        Debug::LogWarning("KQUtils.SetAllRenderersLayer: no layer is named \"" + layerName + "\"");
        return;
    }
    // Only objects that carry a renderer change layer; the objects between them keep theirs.
    for (engine::Renderer* r : go->GetComponentsInChildren<engine::Renderer>(false)) r->gameObject()->set_layer(layer);
}

void KQUtils::SetShader(GameObject* go, engine::Shader* shader) {
    if (!go) return;
    if (!shader) {
        Debug::LogWarning("KQUtils.SetShader: no shader given");
        return;
    }
    Walk(go, [shader](GameObject* obj) {
        auto* r = obj->GetComponent<engine::Renderer>();
        // Checked through sharedMaterial() so that a renderer without a material is passed over
        // before any copy is asked for.
        if (!r || !r->sharedMaterial()) return;
        // material() makes this renderer's own copy once and answers it
        // from then on; the copy goes with the renderer.
        r->material()->set_shader(engine::Ref<engine::Shader>(shader));
    });
}

engine::MeshCollider* KQUtils::CombineMeshCollidersToTarget(GameObject* target, bool destroyRigidbody) {
    if (!target) return nullptr;
    const Matrix4x4 toTarget = target->transform()->worldToLocalMatrix();
    MeshMerge merge;
    for (engine::MeshCollider* collider : target->GetComponentsInChildren<engine::MeshCollider>(false)) {
        GameObject* owner = collider->gameObject();
        // The target's own colliders and body stay; a collider without a
        // mesh has nothing to give.
        if (owner == target || !collider->sharedMesh()) continue;
        // The right-hand matrix applies first: from the owner's space to the world, then into the
        // target's space, where the new collider lives. The merge copies the data, so it must come
        // before the collider is destroyed.
        merge.Add(*collider->sharedMesh(), toTarget * owner->transform()->localToWorldMatrix());
        engine::Object::Destroy(collider);
        if (destroyRigidbody)
            if (auto* body = owner->GetComponent<engine::Rigidbody>()) engine::Object::Destroy(body);
    }
    // Made even when no collider was merged; the target then gets a collider with an empty mesh,
    // not a null result.
    auto* mesh = engine::Asset::Create<engine::Mesh>("Combined Mesh");
    mesh->set_vertices(std::move(merge.vertices));
    // One source without normals is enough to leave them all out, as the merged array would hold
    // zero placeholders. The same goes for uv.
    if (merge.allNormals) mesh->set_normals(std::move(merge.normals));
    if (merge.allUv) mesh->set_uv(std::move(merge.uv));
    mesh->set_triangles(std::move(merge.triangles));
    auto* combined = target->AddComponent<engine::MeshCollider>();
    combined->set_sharedMesh(engine::Ref<engine::Mesh>(mesh));
    return combined;
}
