#pragma once
// The main bridge to the phone's native layer: an integer action code and
// one text parameter sent to a static method of a native class, optionally
// answered by a text.
//
// On the desktop the native layer is a stand-in: a reply hook answers the
// reply-type calls (tests set it to script the native side); without one,
// every action answers "" except the package name, which answers the
// application's identifier.
#include <functional>
#include <optional>
#include <string>

#include "engine/core/Event.h"
#include "native/KQUtilsSceneTypes.h"

class KQUtils {
public:
    // The main native class and its reply-type method.
    static constexpr const char* kNativeClass = "kq.utils.VKLibraryAndroidVelor";
    static constexpr const char* kMethodRetString = "android_callaction_retstring";

    static constexpr int _ACTION_RETSTR_GET_ANDROID_PACKAGENAME = 73;
    static constexpr int _ACTION_RETSTR_GET_VESKO_CHANNEL_NAME = 126;

    // Sends the action to the main native class and returns its reply
    // unchanged ("" when the native layer gives none).
    static std::string CallAction_Retstr(int actiontype, const std::string& param);

    // The distribution channel name: asked once per run and kept; "unknown"
    // when the native layer answers "". An absent reply is not kept, so the
    // next call asks again.
    static std::string GetChannelName();
    // The application's package id, asked on every call.
    static std::string GetAppBundleID();

    static constexpr int _ACTION_VOID_CALLBACK_INTERSTITIAL_START = 119;
    static constexpr int _ACTION_VOID_CALLBACK_INTERSTITIAL_STOP = 120;
    static constexpr int _ACTION_VOID_CALLBACK_INTERSTITIAL_FAIL = 121;
    static constexpr int _ACTION_VOID_CALLBACK_BANNER_START = 153;
    static constexpr int _ACTION_VOID_CALLBACK_BANNER_STOP = 154;
    static constexpr int _ACTION_VOID_CALLBACK_MOREGAME_SHOW = 68;
    static constexpr int _ACTION_VOID_CALLBACK_MOREGAME_CLOSE = 69;
    static constexpr int _ACTION_VOID_CALLBACK_MOREGAME_SELECTED = 70;

    // One returning message of the native layer, "tag#$#value#$#action"
    // (empty numbers read 0); anything but three fields is ignored. Known
    // actions go to the dispatcher; the rest to the pending request
    // callback, when one is stored.
    static void Native_Callback(const std::string& param);
    // The dispatcher; true when it consumed the action.
    static bool HandleActionCallback(int tag, const std::string& value, int action);

    // The one pending request callback (tag, value).
    using OnActionCallbackDelegate = std::function<void(int callbackTag, const std::string& callbackValue)>;
    static void SetActionCallback(OnActionCallbackDelegate callback);

    // Raises OnMoreGameShow when isShow, else OnMoreGameHide.
    static void InvokeMoreGameEvent(bool isShow);

    // The application root's late-frame step (work left for the end of a
    // frame, such as a pending screenshot watermark).
    static void LateUpdate();

    // Events of the native ad layer, raised by the dispatcher.
    static inline engine::Event<> OnInterstitialStart;
    static inline engine::Event<> OnInterstitialStop;
    static inline engine::Event<> OnInterstitialFail;
    static inline engine::Event<> OnBannerShow;
    static inline engine::Event<> OnBannerHide;
    static inline engine::Event<> OnMoreGameShow;
    static inline engine::Event<> OnMoreGameHide;
    // What the last interstitial callback named as its source.
    static inline std::string interstitialSource;

    // The native layer's answer to (class, method, action, param); nullopt
    // for no answer at all.
    using NativeReply = std::function<std::optional<std::string>(
        const std::string& nativeClass, const std::string& method, int action, const std::string& param)>;
    // Replaces the desktop stand-in's answers; null restores them. Reset
    // with every runtime.
    static void SetNativeReply(NativeReply reply);
    // One synchronous reply-type call into the native layer.
    static std::optional<std::string> CallNativeReply(const std::string& nativeClass, const std::string& method,
                                                      int action, const std::string& param);

private:
    static inline OnActionCallbackDelegate sActionCallback;
    static NativeReply sNativeReply;
    static std::optional<std::string> sChannelName;

    // ---- scene graph, hit tests, geometry and render helpers ----------
    // (definitions in KQUtilsScene.cpp and KQUtilsGeometry.cpp; Lua in
    // wrap_KQUtilsScene.cpp). Main thread only.
public:
    // Child lookup by exact (case-sensitive) name. The parent itself is
    // never an answer; a null parent answers null.
    // One level: the first direct child in child order.
    static engine::GameObject* FindGameObjectByName(engine::GameObject* parent, const std::string& name);
    // The whole subtree: every level's direct children are compared before
    // the search goes down, and it goes down depth-first in child order.
    static engine::GameObject* FindGameObjectByNameInAllChildren(engine::GameObject* parent, const std::string& name);
    template <typename T>
    static T* FindComponent(engine::GameObject* go, const std::string& name) {
        engine::GameObject* found = FindGameObjectByNameInAllChildren(go, name);
        return found ? found->GetComponent<T>() : nullptr;
    }

    // Copies of built-in resource templates (Resources, path without
    // extension). A path that names no template logs an error and creates
    // nothing; so does a null parent for the overloads that take one.
    static engine::GameObject* InstantiatePrefab(const std::string& path);
    // Under parent, keeping the template's own local pose.
    static engine::GameObject* InstantiatePrefab(const std::string& path, engine::GameObject* parent);
    // Under parent, at a world position and rotation.
    static engine::GameObject* InstantiatePrefab(const std::string& path, const engine::Vector3& pos,
                                                 const engine::Quaternion& rotation, engine::GameObject* parent);
    // Puts child under parent (the scene root for null) with its local
    // position, rotation and scale reset; with layerFollowParent the child
    // object (not its descendants) takes parent's layer. Answers child.
    static engine::GameObject* AddChild(engine::GameObject* parent, engine::GameObject* child, bool layerFollowParent);

    // Hit tests through the 3D physics ray casts (default raycast layers,
    // endless ray). A hit belongs to go when its collider's object is go.
    // hitInfo is cleared first. Without rayCastAll the nearest hit decides
    // (something in front of go makes the answer false; hitInfo still holds
    // that nearest hit); with it, the nearest hit on go, if any, counts.
    // A null camera answers false.
    static bool IsScreenPointHitGameObject(const engine::Vector3& screenPt, engine::GameObject* go,
                                           engine::Camera* camera, engine::RaycastHit& hitInfo, bool rayCastAll);
    static bool IsScreenPointHitGameObject(const engine::Vector3& screenPt, engine::GameObject* go,
                                           engine::Camera* camera);
    static bool IsScreenPointHitGameObject(const engine::Vector3& screenPt, engine::GameObject* go,
                                           engine::Camera* camera, bool rayCastAll);
    // These two use the main camera.
    static bool IsScreenPointHitGameObject(const engine::Vector3& screenPt, engine::GameObject* go, bool rayCastAll);
    static bool IsScreenPointHitGameObject(const engine::Vector3& screenPt, engine::GameObject* go,
                                           engine::RaycastHit& hitInfo, bool rayCastAll);
    // The same along the ray from the camera's position towards worldPoint.
    static bool IsWorldPointHitGameObject(const engine::Vector3& worldPoint, engine::GameObject* go,
                                          engine::Camera* camera, engine::RaycastHit& hitInfo, bool rayCastAll);
    static bool IsWorldPointHitGameObject(const engine::Vector3& worldPoint, engine::GameObject* go,
                                          engine::Camera* camera);
    static bool IsWorldPointHitGameObject(const engine::Vector3& worldPoint, engine::GameObject* go,
                                          engine::Camera* camera, bool rayCastAll);
    static bool IsWorldPointHitGameObject(const engine::Vector3& worldPoint, engine::GameObject* go, bool rayCastAll);
    static bool IsWorldPointHitGameObject(const engine::Vector3& worldPoint, engine::GameObject* go,
                                          engine::RaycastHit& hitInfo, bool rayCastAll);
    // The nearest hit under a screen point, up to distance, on layerMask's
    // layers (the first of equal distances wins). A null camera means the
    // main camera; with neither, false.
    static bool ScreenPointRaycastClosestPoint(const engine::Vector3& screenPt, engine::RaycastHit& hitInfo,
                                               int layerMask, float distance, engine::Camera* camera);

    // The object's world position in screen pixels of the main camera, z 0.
    // The camera argument is the fallback when there is no main camera;
    // with neither (or no object) the answer is zero.
    static engine::Vector3 QueryPositionInScreen(engine::GameObject* go, engine::Camera* camera);
    static float QueryDistanceInScreen(engine::GameObject* start, engine::GameObject* end);
    // Density-independent units (160 per inch) and pixels, by the screen's
    // reported density; a density of 0 leaves values unchanged.
    static float Dp2Pixel(float dp);
    static engine::Vector2 Dp2Pixel(const engine::Vector2& dp);
    static engine::Vector3 Dp2Pixel(const engine::Vector3& dp);
    static float Pixel2Dp(float pixel);
    static engine::Vector2 Pixel2Dp(const engine::Vector2& pixel);
    static engine::Vector3 Pixel2Dp(const engine::Vector3& pixel);

    // Vector texts. Numbers are decimal with a full stop, white space around
    // them allowed; a part that does not read gives 0.
    // The native size form "(320,50)": (0, 0) without a comma after the
    // first character.
    static engine::Vector2 ParsePositionString(const std::string& str);
    // The engine's form "(1.5, 2)" / "(1, 2, 3)": after each comma one
    // character (the space) is skipped. A text too short for the commas it
    // needs logs a warning and reads as zero.
    static engine::Vector2 ParseVector2String(const std::string& str);
    static engine::Vector3 ParseVector3String(const std::string& str);

    // The runtime clock's local date and time, "yyyyMMddHHmmss" / "yyyyMMdd".
    static std::string GetSystemYMDHMS();
    static std::string GetSystemYMD();
    // Uniform in 0..count-1 from the engine's generator; 0 when count <= 0.
    static int RandomInt(int count);
    // Per-key click throttle on real time since start-up: true (and the
    // time kept) for a key's first call and whenever more than t seconds
    // have passed since the last accepted one; refusals keep the old time.
    static bool CanClick(const std::string& key, float t);
    static bool CanClick(float t);  // key "_default_"

    // ---- 2D geometry --------------------------------------------------
    using Vector2Node = KQUtilsVector2Node;
    // The point of the segment nearest to point (retPoint) and its distance
    // (d); true when the perpendicular foot lies on the segment, false when
    // the nearer end point is the answer.
    static bool ClosestPointOnLine(const engine::Vector2& linePt1, const engine::Vector2& linePt2,
                                   const engine::Vector2& point, engine::Vector2& retPoint, float& d);
    // Signed angle in degrees from `from` to `to` (counter-clockwise
    // positive; parallel and opposite vectors give -0 and -180). The 3D
    // form uses the x and z components.
    static float CalcIncludedAngle(const engine::Vector2& from, const engine::Vector2& to);
    static float CalcIncludedAngle(const engine::Vector3& from, const engine::Vector3& to);
    // Even-odd rule; an empty polygon holds nothing.
    static bool IsPointInPoly(const engine::Vector2& testPoint, const std::vector<engine::Vector2>& poly);
    // 0 on the line through start and end; the sign tells the side.
    static float IsPointOnLine(const engine::Vector2& p, const engine::Vector2& start, const engine::Vector2& end);
    // Intersection of the infinite lines p1-p2 and p3-p4; parallel lines
    // give non-finite coordinates.
    static engine::Vector2 CalcLineIntersection(const engine::Vector2& p1, const engine::Vector2& p2,
                                                const engine::Vector2& p3, const engine::Vector2& p4);
    // Drops ring points whose triangle with their neighbours has less than
    // `optimization` twice-area; empty input, empty output.
    static void OptimizePolygon(const std::vector<engine::Vector2>& inpoints, std::vector<engine::Vector2>& outpoints,
                                float optimization = 1.0f);
    // World box of the object and its active descendants (meshes, or the
    // object's position as a point); empty at the origin when go is inactive.
    static engine::Bounds CalcGamaObjectBoundsInWorld(engine::GameObject* go);

    // ---- math -----------------------------------------------------------
    // Elastic clamp: an overshoot is compressed to at most
    // |bufferFactor| * range, reached at an overshoot of range * damping.
    static float Clamp(float value, float min, float max, float bufferFactor, float damping = 2.0f);
    // Table sine and cosine by whole degrees (fractions dropped). NaN reads
    // as 0 degrees, angles beyond the int range as its ends.
    static float HighPerformanceSin(float angle);
    static float HighPerformanceCos(float angle);
    // One-step approximate square root. 0 gives 0, a negative number 0,
    // infinity infinity, NaN NaN.
    static float Sqrt(float number);
    static engine::Color Hue2RGB(int hue, float alpha = 1.0f);
    static float RGB2Hue(const engine::Color& color);
    // sin of each whole degree 0..359, rounded to 5 decimals.
    static const std::array<float, 360> s_sin_values;

    // ---- layers, shaders and colliders over a hierarchy ---------------
    // Mask of the named layers; a name that is no layer logs a warning and
    // adds nothing.
    static int CalcLayer(const std::vector<std::string>& layers);
    // Moves the object of every renderer in go's active tree to the layer;
    // an unknown name logs a warning and changes nothing.
    static void SetAllRenderersLayer(engine::GameObject* go, const std::string& layerName);
    // Each object of the tree (active or not) whose renderer has a material
    // gets the shader on that renderer's own copy of it, made once per
    // renderer and reused by later calls; shared materials stay as they are.
    static void SetShader(engine::GameObject* go, engine::Shader* shader);
    // Merges the mesh colliders of target's active descendants into one new
    // mesh collider on target (meshes in target's local space) and destroys
    // them (with the rigid bodies on their objects when destroyRigidbody).
    // Colliders without a mesh are left alone, and target keeps its own
    // components. Answers the new collider.
    static engine::MeshCollider* CombineMeshCollidersToTarget(engine::GameObject* target, bool destroyRigidbody = true);

private:
    static std::unordered_map<std::string, float> s_canClickLastTimeMap;
    static const bool s_canClickResetRegistered;
};
