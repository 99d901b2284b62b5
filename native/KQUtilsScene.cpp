// KQUtils: child lookups, template copies, hit tests, screen units, vector
// texts, date stamps, random integers and the click throttle.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "engine/app/Screen.h"
#include "engine/assets/Resources.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/log/Debug.h"
#include "engine/math/Random.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/time/Clock.h"
#include "engine/time/Time.h"
#include "native/KQUtils.h"

using engine::Camera;
using engine::GameObject;
using engine::RaycastHit;
using engine::Vector2;
using engine::Vector3;

using engine::Debug;

// Real time of the last accepted click for each key. A refused click leaves its entry alone, and
// entries stay until the runtime reset clears the map.
std::unordered_map<std::string, float> KQUtils::s_canClickLastTimeMap;
// Each runtime's real time starts at 0: the throttle starts empty with it.
const bool KQUtils::s_canClickResetRegistered =
    (engine::Runtime::RegisterStaticReset([] { s_canClickLastTimeMap.clear(); }), true);

namespace {

// ---- child lookup -------------------------------------------------------

GameObject* FindInSubtree(GameObject* parent, const std::string& name) {
    // Direct children are tried before any subtree, so a direct child beats a deeper match under
    // an earlier sibling. Below that the search goes depth first: a match deep under the first
    // child beats a shallower one under the second. The parent itself is never tested.
    if (GameObject* direct = KQUtils::FindGameObjectByName(parent, name)) return direct;
    for (engine::Transform* child : parent->transform()->children())
        if (GameObject* found = FindInSubtree(child->gameObject(), name)) return found;
    return nullptr;
}

// Logs a missing template and answers null, so the callers only have to pass the null on.
GameObject* LoadTemplate(const std::string& path) {
    GameObject* original = engine::Resources::Load<GameObject>(path);
    if (!original) Debug::LogError("KQUtils.InstantiatePrefab: no built-in template \"" + path + "\"");
    return original;
}

// ---- hit tests ------------------------------------------------------------

bool BelongsTo(const RaycastHit& hit, const GameObject* go) {
    const engine::Collider* c = hit.collider.get();
    // The collider must sit on go itself; a hit on a child of go does not count.
    return go && c && c->gameObject() == go;
}

// The two ways of testing a ray against one object (see the header).
bool RayHitsObject(const engine::Ray& ray, GameObject* go, RaycastHit& hitInfo, bool rayCastAll) {
    using engine::Physics;
    // With rayCastAll, objects in front of go do not matter. Without it, go has to be the first
    // thing the ray meets.
    if (rayCastAll) {
        // RaycastAll answers nearest first: the nearest hit on go wins.
        for (const RaycastHit& hit : Physics::RaycastAll(ray, Physics::kInfinity, Physics::kDefaultRaycastLayers)) {
            if (BelongsTo(hit, go)) {
                hitInfo = hit;
                return true;
            }
        }
        // hitInfo is not written on this path; the public callers have already emptied it.
        return false;
    }
    if (!Physics::Raycast(ray, hitInfo, Physics::kInfinity, Physics::kDefaultRaycastLayers)) {
        hitInfo = RaycastHit{};
        return false;
    }
    // When something else is in front, the answer is false but hitInfo still describes that other
    // object.
    return BelongsTo(hitInfo, go);
}

// ---- vector texts -----------------------------------------------------------

// A decimal number with a full stop, white space around it allowed; 0 for
// anything else.
float ReadNumber(std::string_view text) {
    // from_chars accepts neither leading white space nor a plus sign, so both are removed first.
    // It also ignores the locale, which keeps the full stop as the decimal mark everywhere.
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return 0.0f;
    float value = 0.0f;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "1.5x" gives 0, not 1.5. A value outside the float range
    // gives 0 as well.
    if (ec != std::errc() || end != text.data() + text.size()) return 0.0f;
    return value;
}

// The text from `from` up to, not including, `to`; empty when to <= from.
std::string_view Slice(std::string_view s, std::size_t from, std::size_t to) {
    // Also keeps substr from throwing, which it does for a start beyond the end.
    if (to <= from || from >= s.size()) return {};
    return s.substr(from, std::min(to, s.size()) - from);
}

void WarnNotAVector(const char* what, const std::string& str) {
    Debug::LogWarning(std::string("KQUtils.") + what + ": not a vector text: \"" + str + "\"");
}

}  // namespace

// ---- child lookup and templates ---------------------------------------------

GameObject* KQUtils::FindGameObjectByName(GameObject* parent, const std::string& name) {
    // Looks at direct children only and answers the first match in child order; inactive children
    // are not skipped.
    if (!parent) return nullptr;
    for (engine::Transform* child : parent->transform()->children())
        if (child->gameObject()->name() == name) return child->gameObject();
    return nullptr;
}

GameObject* KQUtils::FindGameObjectByNameInAllChildren(GameObject* parent, const std::string& name) {
    // The null test has to be here, since FindInSubtree uses its parent without checking it.
    return parent ? FindInSubtree(parent, name) : nullptr;
}

GameObject* KQUtils::InstantiatePrefab(const std::string& path) {
    GameObject* original = LoadTemplate(path);
    return original ? GameObject::Instantiate(original) : nullptr;
}

GameObject* KQUtils::InstantiatePrefab(const std::string& path, GameObject* parent) {
    // A null parent is an error in this overload, not a request for an object without a parent;
    // the overload taking only a path serves that. Nothing is loaded in this case.
    if (!parent) {
        Debug::LogError("KQUtils.InstantiatePrefab: the parent of \"" + path + "\" is null");
        return nullptr;
    }
    GameObject* original = LoadTemplate(path);
    return original ? GameObject::Instantiate(original, parent->transform()) : nullptr;
}

GameObject* KQUtils::InstantiatePrefab(const std::string& path, const Vector3& pos, const engine::Quaternion& rotation,
                                       GameObject* parent) {
    if (!parent) {
        Debug::LogError("KQUtils.InstantiatePrefab: the parent of \"" + path + "\" is null");
        return nullptr;
    }
    GameObject* original = LoadTemplate(path);
    return original ? GameObject::Instantiate(original, pos, rotation, parent->transform()) : nullptr;
}

GameObject* KQUtils::AddChild(GameObject* parent, GameObject* child, bool layerFollowParent) {
    if (!child) return nullptr;
    // Only the child itself takes the parent's layer; its own descendants keep theirs.
    if (layerFollowParent && parent) child->set_layer(parent->layer());
    engine::Transform* t = child->transform();
    // Parenting comes before the three resets because local values are relative to the parent. The
    // child thus ends exactly on the parent's origin, with no rotation and unit scale, whatever
    // its placement was before.
    t->SetParent(parent ? parent->transform() : nullptr, false);
    t->set_localScale(Vector3::one());
    t->set_localRotation(engine::Quaternion::identity());
    t->set_localPosition(Vector3::zero());
    return child;
}

// ---- hit tests ----------------------------------------------------------------

bool KQUtils::IsScreenPointHitGameObject(const Vector3& screenPt, GameObject* go, Camera* camera, RaycastHit& hitInfo,
                                         bool rayCastAll) {
    // Emptied first, so a missing camera or a miss cannot leave the caller with data from an
    // earlier test.
    hitInfo = RaycastHit{};
    if (!camera) return false;
    return RayHitsObject(camera->ScreenPointToRay(screenPt), go, hitInfo, rayCastAll);
}

bool KQUtils::IsScreenPointHitGameObject(const Vector3& screenPt, GameObject* go, Camera* camera) {
    RaycastHit hit;
    // Tests the first hit only, so anything in front of go makes the answer false.
    return IsScreenPointHitGameObject(screenPt, go, camera, hit, false);
}

bool KQUtils::IsScreenPointHitGameObject(const Vector3& screenPt, GameObject* go, Camera* camera, bool rayCastAll) {
    RaycastHit hit;
    return IsScreenPointHitGameObject(screenPt, go, camera, hit, rayCastAll);
}

bool KQUtils::IsScreenPointHitGameObject(const Vector3& screenPt, GameObject* go, bool rayCastAll) {
    RaycastHit hit;
    // Without a main camera this is false, through the null test in the full overload.
    return IsScreenPointHitGameObject(screenPt, go, Camera::main(), hit, rayCastAll);
}

bool KQUtils::IsScreenPointHitGameObject(const Vector3& screenPt, GameObject* go, RaycastHit& hitInfo,
                                         bool rayCastAll) {
    return IsScreenPointHitGameObject(screenPt, go, Camera::main(), hitInfo, rayCastAll);
}

bool KQUtils::IsWorldPointHitGameObject(const Vector3& worldPoint, GameObject* go, Camera* camera,
                                        RaycastHit& hitInfo, bool rayCastAll) {
    hitInfo = RaycastHit{};
    if (!camera) return false;
    // The ray starts at the camera and passes through the point without stopping there, so an
    // object behind worldPoint can be hit too.
    const Vector3 origin = camera->transform()->position();
    const Vector3 direction = worldPoint - origin;
    // A point at the camera itself gives no direction to cast along.
    if (direction.sqrMagnitude() == 0.0f) return false;
    return RayHitsObject(engine::Ray(origin, direction), go, hitInfo, rayCastAll);
}

bool KQUtils::IsWorldPointHitGameObject(const Vector3& worldPoint, GameObject* go, Camera* camera) {
    RaycastHit hit;
    return IsWorldPointHitGameObject(worldPoint, go, camera, hit, false);
}

bool KQUtils::IsWorldPointHitGameObject(const Vector3& worldPoint, GameObject* go, Camera* camera, bool rayCastAll) {
    RaycastHit hit;
    return IsWorldPointHitGameObject(worldPoint, go, camera, hit, rayCastAll);
}

bool KQUtils::IsWorldPointHitGameObject(const Vector3& worldPoint, GameObject* go, bool rayCastAll) {
    RaycastHit hit;
    return IsWorldPointHitGameObject(worldPoint, go, Camera::main(), hit, rayCastAll);
}

bool KQUtils::IsWorldPointHitGameObject(const Vector3& worldPoint, GameObject* go, RaycastHit& hitInfo,
                                        bool rayCastAll) {
    return IsWorldPointHitGameObject(worldPoint, go, Camera::main(), hitInfo, rayCastAll);
}

bool KQUtils::ScreenPointRaycastClosestPoint(const Vector3& screenPt, RaycastHit& hitInfo, int layerMask,
                                             float distance, Camera* camera) {
    hitInfo = RaycastHit{};
    // Unlike in the hit tests above, a null camera here means the main one.
    if (!camera) camera = Camera::main();
    if (!camera) return false;
    // Takes a hit on any object, limited by the caller's distance and layer mask.
    const auto hits = engine::Physics::RaycastAll(camera->ScreenPointToRay(screenPt), distance, layerMask);
    if (hits.empty()) return false;
    float best = std::numeric_limits<float>::max();
    // Starts on a real element, so the pointer is valid even if no distance beats the starting
    // value.
    const RaycastHit* nearest = &hits.front();
    for (const RaycastHit& hit : hits) {
        // The strict comparison keeps the first of several hits at equal distance.
        if (hit.distance < best) {
            best = hit.distance;
            nearest = &hit;
        }
    }
    // Copied out because nearest points into the local list, which ends with this call.
    hitInfo = *nearest;
    return true;
}

// ---- screen positions and units --------------------------------------------------

Vector3 KQUtils::QueryPositionInScreen(GameObject* go, Camera* camera) {
    // The main camera takes precedence; the camera passed in is used only when there is no main
    // one.
    Camera* view = Camera::main();
    if (!view) view = camera;
    if (!go || !view) {
        // Only a missing camera is reported; a null object quietly gives the zero vector.
        if (go) Debug::LogWarning("KQUtils.QueryPositionInScreen: no camera to look through");
        return Vector3::zero();
    }
    Vector3 p = view->WorldToScreenPoint(go->transform()->position());
    // The depth is dropped so that distances between two results are measured on the screen plane
    // alone.
    p.z = 0.0f;
    return p;
}

float KQUtils::QueryDistanceInScreen(GameObject* start, GameObject* end) {
    // A null object counts as screen position (0,0), so the result is then the other object's
    // distance from that corner.
    return Vector3::Distance(QueryPositionInScreen(start, nullptr), QueryPositionInScreen(end, nullptr));
}

float KQUtils::Dp2Pixel(float dp) {
    const float dpi = engine::Screen::dpi();
    // 160 dots per inch is the density at which one dp is one pixel: 48 dp at 320 dpi gives 96
    // pixels. A density of 0 carries no information, so the value passes unchanged.
    return dpi == 0.0f ? dp : dp * dpi / 160.0f;
}
Vector2 KQUtils::Dp2Pixel(const Vector2& dp) { return {Dp2Pixel(dp.x), Dp2Pixel(dp.y)}; }
Vector3 KQUtils::Dp2Pixel(const Vector3& dp) { return {Dp2Pixel(dp.x), Dp2Pixel(dp.y), Dp2Pixel(dp.z)}; }

float KQUtils::Pixel2Dp(float pixel) {
    const float dpi = engine::Screen::dpi();
    // The inverse of Dp2Pixel, with the same pass-through at density 0, so converting there and
    // back keeps the value apart from rounding.
    return dpi == 0.0f ? pixel : pixel * 160.0f / dpi;
}
Vector2 KQUtils::Pixel2Dp(const Vector2& pixel) { return {Pixel2Dp(pixel.x), Pixel2Dp(pixel.y)}; }
Vector3 KQUtils::Pixel2Dp(const Vector3& pixel) { return {Pixel2Dp(pixel.x), Pixel2Dp(pixel.y), Pixel2Dp(pixel.z)}; }

// ---- vector texts ---------------------------------------------------------------

Vector2 KQUtils::ParsePositionString(const std::string& str) {
    // Expects one character, x, a comma, y and one more character, as in "(3,4)". The outer
    // characters are skipped without being checked, so a bare "3,4" loses both numbers and gives
    // (0,0). No warning is logged for a bad text, unlike in the two parsers below.
    const std::string_view s(str);
    const std::size_t comma = s.find(',');
    if (comma == std::string_view::npos || comma == 0) return Vector2::zero();
    // y runs up to the last character; a comma at the very end leaves it empty.
    return {ReadNumber(Slice(s, 1, comma)), ReadNumber(Slice(s, comma + 1, s.size() - 1))};
}

Vector2 KQUtils::ParseVector2String(const std::string& str) {
    const std::string_view s(str);
    const std::size_t a = s.find(',');
    // x needs a comma after the opening character, y two characters after
    // the comma and before the closing one.
    if (a == std::string_view::npos || a == 0 || a + 2 > s.size() - 1) {
        WarnNotAVector("ParseVector2String", str);
        return Vector2::zero();
    }
    // The character after the comma is skipped unread, so the text needs the space there. In
    // "(1.5, 2.5)" the comma is at 4, x is taken from 1 to 4 and y from 6 to 9.
    return {ReadNumber(Slice(s, 1, a)), ReadNumber(Slice(s, a + 2, s.size() - 1))};
}

Vector3 KQUtils::ParseVector3String(const std::string& str) {
    const std::string_view s(str);
    const std::size_t a = s.find(',');
    // Without a first comma the search is skipped, as npos + 1 would wrap to 0 and start again at
    // the front.
    const std::size_t b = a == std::string_view::npos ? a : s.find(',', a + 1);
    if (a == std::string_view::npos || a == 0 || b == std::string_view::npos || a + 2 > b || b + 2 > s.size() - 1) {
        WarnNotAVector("ParseVector3String", str);
        return Vector3::zero();
    }
    // For "(1, 2, 3)" the commas are at 2 and 5, so the slices are 1 to 2, 4 to 5 and 7 to 8. A
    // part that is not a number becomes 0 without a warning.
    return {ReadNumber(Slice(s, 1, a)), ReadNumber(Slice(s, a + 2, b)), ReadNumber(Slice(s, b + 2, s.size() - 1))};
}

// ---- dates, random numbers and the throttle --------------------------------------------

std::string KQUtils::GetSystemYMDHMS() {
    // Local time with the largest unit first and no separators, so stamps compare as text in time
    // order as long as the local clock is not set back.
    return engine::FormatDateTime(engine::LocalNow(engine::Clock::Current()), "%Y%m%d%H%M%S");
}

std::string KQUtils::GetSystemYMD() {
    return engine::FormatDateTime(engine::LocalNow(engine::Clock::Current()), "%Y%m%d");
}

// A count of zero or less answers 0 without drawing a number, which leaves the random sequence
// untouched.
int KQUtils::RandomInt(int count) { return count <= 0 ? 0 : engine::Random::Range(0, count); }

bool KQUtils::CanClick(const std::string& key, float t) {
    const float now = engine::Time::realtimeSinceStartup();
    auto it = s_canClickLastTimeMap.find(key);
    // The first click for a key is accepted whatever t is.
    if (it == s_canClickLastTimeMap.end()) {
        s_canClickLastTimeMap.emplace(key, now);
        return true;
    }
    // The wait is counted from the last accepted click, and a gap of exactly t is still refused.
    // With t = 0.5, clicks at 1.0, 1.3 and 1.6 are accepted, refused and accepted, since 1.6 is
    // compared with 1.0.
    if (now - it->second > t) {
        it->second = now;
        return true;
    }
    return false;
}

// All callers of this overload share one key, so a click accepted in one place holds back the
// others. A caller that needs its own interval has to pass its own key.
bool KQUtils::CanClick(float t) { return CanClick("_default_", t); }
