/*
 * Binds the scene, geometry, math and text helpers of KQUtils to Lua. The small wrappers in the
 * unnamed namespace stand between Lua and those helpers whose results need reshaping: they turn a
 * raycast record into an optional one, fill in the main camera, or keep an absent polygon apart
 * from an empty one. The binding block then registers these wrappers and the remaining KQUtils
 * functions under their Lua names, where several C++ overloads may share one name. No state is
 * kept here, so a call depends only on its arguments, the current main camera and KQUtils itself.
 */
#include <optional>
#include <vector>

#include "engine/assets/Shader.h"
#include "engine/lua/Binder.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "native/KQUtils.h"

namespace {

using engine::Camera;
using engine::GameObject;
using engine::RaycastHit;
using engine::Vector2;
using engine::Vector3;
using Hit = std::optional<RaycastHit>;

// The hit tests answer (true, hit) or (false, hit or nil): the hit record
// whenever one was found (the nearest hit of a plain test that was not on
// the object included), as Physics.Raycast does.
Hit Found(const RaycastHit& h) { return h.collider.get() ? Hit(h) : std::nullopt; }

// The boolean and the record are separate answers. With all false and another object in front of
// go, ok can be false while hit still holds that other object, so a caller must not read a filled
// hit as success.
bool ScreenHit(const Vector3& pt, GameObject* go, Camera* cam, Hit& hit, bool all) {
    RaycastHit h;
    const bool ok = KQUtils::IsScreenPointHitGameObject(pt, go, cam, h, all);
    // Found looks at the collider and not at ok, so a record that was never filled leaves as an
    // empty optional instead of a blank hit.
    hit = Found(h);
    return ok;
}
bool ScreenHitNearest(const Vector3& pt, GameObject* go, Camera* cam, Hit& hit) { return ScreenHit(pt, go, cam, hit, false); }
// The main camera is looked up on every call, so a change of main camera counts from the next call
// on. In Lua this form and the nearest form both take three inputs, and only the type of the
// third, boolean or camera, tells them apart.
bool ScreenHitMain(const Vector3& pt, GameObject* go, Hit& hit, bool all) {
    return ScreenHit(pt, go, Camera::main(), hit, all);
}

// Follows the same contract as ScreenHit, but pt is handed to the world-point test; keep the two
// families alike, since Lua registers them with matching forms.
bool WorldHit(const Vector3& pt, GameObject* go, Camera* cam, Hit& hit, bool all) {
    RaycastHit h;
    const bool ok = KQUtils::IsWorldPointHitGameObject(pt, go, cam, h, all);
    hit = Found(h);
    return ok;
}
bool WorldHitNearest(const Vector3& pt, GameObject* go, Camera* cam, Hit& hit) { return WorldHit(pt, go, cam, hit, false); }
bool WorldHitMain(const Vector3& pt, GameObject* go, Hit& hit, bool all) {
    return WorldHit(pt, go, Camera::main(), hit, all);
}

// Unlike the main-camera forms above, this one passes cam on as it is, so a camera left out in Lua
// reaches KQUtils as null.
bool ClosestPoint(const Vector3& pt, Hit& hit, int layerMask, float distance, Camera* cam) {
    RaycastHit h;
    const bool ok = KQUtils::ScreenPointRaycastClosestPoint(pt, h, layerMask, distance, cam);
    hit = Found(h);
    return ok;
}

// An empty input gives nil, as the operation gives no ring at all.
void OptimizePolygon(const std::vector<Vector2>& in, std::optional<std::vector<Vector2>>& out, float optimization) {
    if (in.empty()) return;
    // The result is built in a local list and moved out at the end. If the operation leaves no
    // points for a non-empty input, out holds an empty list, which differs from the unset value an
    // empty input gives.
    std::vector<Vector2> points;
    KQUtils::OptimizePolygon(in, points, optimization);
    out = std::move(points);
}

}  // namespace

VELOR_LUA_BINDINGS(KQUtilsScene) {
    using namespace engine::lua;
    using K = KQUtils;
    namespace e = engine;

    // The dotted name places the node type inside the KQUtils table, next to the functions added
    // below.
    Class<KQUtils::Vector2Node>("KQUtils.Vector2Node")
        .Constructor<>()
        .Property("point", &KQUtils::Vector2Node::point)
        .Property("next", &KQUtils::Vector2Node::next);

    // Each static_cast picks one C++ overload, because the bare name of an overloaded function has
    // no single address; Dp2Pixel is registered three times this way, for float, Vector2 and
    // Vector3. Default arguments are not part of a function pointer's type, so Defaults must
    // supply them again here, as with the 1.0f for OptimizePolygon. The s_sin_values getter builds
    // a new vector whenever it runs, so reading it once and keeping the result is cheaper than
    // reading it in a loop.
    Extend<KQUtils>([](Class<KQUtils>& c) {
        // Child lookup and templates.
        c.Static("FindGameObjectByName", &K::FindGameObjectByName)
            .Static("FindGameObjectByNameInAllChildren", &K::FindGameObjectByNameInAllChildren)
            .Static("InstantiatePrefab", static_cast<GameObject* (*)(const std::string&)>(&K::InstantiatePrefab))
            .Static("InstantiatePrefab",
                    static_cast<GameObject* (*)(const std::string&, GameObject*)>(&K::InstantiatePrefab))
            .Static("InstantiatePrefab",
                    static_cast<GameObject* (*)(const std::string&, const Vector3&, const e::Quaternion&, GameObject*)>(
                        &K::InstantiatePrefab))
            .Static("AddChild", &K::AddChild);

        // Hit tests: (point, go, camera[, rayCastAll]) and (point, go, rayCastAll)
        // with the main camera; every form answers ok, hit.
        c.Static("IsScreenPointHitGameObject", &ScreenHit)
            .Static("IsScreenPointHitGameObject", &ScreenHitNearest)
            .Static("IsScreenPointHitGameObject", &ScreenHitMain)
            .Static("IsWorldPointHitGameObject", &WorldHit)
            .Static("IsWorldPointHitGameObject", &WorldHitNearest)
            .Static("IsWorldPointHitGameObject", &WorldHitMain)
            .Static("ScreenPointRaycastClosestPoint", &ClosestPoint, Defaults(static_cast<Camera*>(nullptr)));

        // Screen positions and units.
        c.Static("QueryPositionInScreen", &K::QueryPositionInScreen, Defaults(static_cast<Camera*>(nullptr)))
            .Static("QueryDistanceInScreen", &K::QueryDistanceInScreen)
            .Static("Dp2Pixel", static_cast<float (*)(float)>(&K::Dp2Pixel))
            .Static("Dp2Pixel", static_cast<Vector2 (*)(const Vector2&)>(&K::Dp2Pixel))
            .Static("Dp2Pixel", static_cast<Vector3 (*)(const Vector3&)>(&K::Dp2Pixel))
            .Static("Pixel2Dp", static_cast<float (*)(float)>(&K::Pixel2Dp))
            .Static("Pixel2Dp", static_cast<Vector2 (*)(const Vector2&)>(&K::Pixel2Dp))
            .Static("Pixel2Dp", static_cast<Vector3 (*)(const Vector3&)>(&K::Pixel2Dp));

        // Texts, dates, random numbers and the throttle.
        c.Static("ParsePositionString", &K::ParsePositionString)
            .Static("ParseVector2String", &K::ParseVector2String)
            .Static("ParseVector3String", &K::ParseVector3String)
            .Static("GetSystemYMDHMS", &K::GetSystemYMDHMS)
            .Static("GetSystemYMD", &K::GetSystemYMD)
            .Static("RandomInt", &K::RandomInt)
            .Static("CanClick", static_cast<bool (*)(const std::string&, float)>(&K::CanClick))
            .Static("CanClick", static_cast<bool (*)(float)>(&K::CanClick));

        // 2D geometry: out-parameters come back as extra results.
        c.Static("ClosestPointOnLine", &K::ClosestPointOnLine)
            .Static("CalcIncludedAngle", static_cast<float (*)(const Vector2&, const Vector2&)>(&K::CalcIncludedAngle))
            .Static("CalcIncludedAngle", static_cast<float (*)(const Vector3&, const Vector3&)>(&K::CalcIncludedAngle))
            .Static("IsPointInPoly", &K::IsPointInPoly)
            .Static("IsPointOnLine", &K::IsPointOnLine)
            .Static("CalcLineIntersection", &K::CalcLineIntersection)
            .Static("OptimizePolygon", &OptimizePolygon, Defaults(1.0f))
            .Static("CalcGamaObjectBoundsInWorld", &K::CalcGamaObjectBoundsInWorld);

        // Math.
        c.Static("Clamp", &K::Clamp, Defaults(2.0f))
            .Static("HighPerformanceSin", &K::HighPerformanceSin)
            .Static("HighPerformanceCos", &K::HighPerformanceCos)
            .Static("Sqrt", &K::Sqrt)
            .Static("Hue2RGB", &K::Hue2RGB, Defaults(1.0f))
            .Static("RGB2Hue", &K::RGB2Hue)
            .StaticProperty("s_sin_values", [] { return std::vector<float>(K::s_sin_values.begin(), K::s_sin_values.end()); });

        // Layers, shaders and colliders over a hierarchy.
        c.Static("CalcLayer", &K::CalcLayer)
            .Static("SetAllRenderersLayer", &K::SetAllRenderersLayer)
            .Static("SetShader", &K::SetShader)
            .Static("CombineMeshCollidersToTarget", &K::CombineMeshCollidersToTarget, Defaults(true));
    });
}
