#pragma once
// Lua-scripted components.
//
// A scripted component holds a script file (a text asset). Starting it runs
// the file as one chunk in an environment table of its own (globals fall
// through to the Lua environment's global table; "this" is the component,
// each injection is visible under its name, a scene-wide injection
// replacing a component one of the same name), takes the returned class
// table and makes the instance with class.New(). The engine then drives the
// instance by name: every function receives the instance first. Which
// engine call reaches which script function is one table (kLuaRoutes in
// LuaBehaviour.cpp, "Scripted components" in docs/lua-api.md).
//
// The environment a script started in stays the component's. References
// into it carry its generation: once a sub-game switch disposed it, every
// call (Delete and OnDestroy included) is skipped with a log line. A
// component created while there is no environment (during RestartGame)
// stays inert. Script errors are caught at each callback and logged.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/assets/AnimationCurve.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Component.h"
#include "engine/core/EnumNames.h"
#include "engine/lua/LuaState.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/ui/events/EventInterfaces.h"

namespace engine {
template <typename H>
class FieldTable;
}

// An engine object as an injected value: a scene object of the same
// document ({"ref": id}) or an asset ({"asset": path}).
struct InjectedObject {
    engine::Handle<engine::Object> handle;
    engine::Ref<engine::Asset> asset;
    engine::Object* get() const { return asset ? static_cast<engine::Object*>(asset.get()) : handle.get(); }
    void set(engine::Object* o);
};

enum class ValueType {
    FloatValue = 0,
    IntValue = 1,
    StringValue = 2,
    Vector2Value = 3,
    Vector3Value = 4,
    AtlasValue = 5,
    AniCurveValue = 6,
    ObjectValue = 7,
    ListObjectValue = 8,
};
VELOR_ENUM_NAMES(ValueType, "ValueType", {"FloatValue", ValueType::FloatValue}, {"IntValue", ValueType::IntValue},
                 {"StringValue", ValueType::StringValue}, {"Vector2Value", ValueType::Vector2Value},
                 {"Vector3Value", ValueType::Vector3Value}, {"AtlasValue", ValueType::AtlasValue},
                 {"AniCurveValue", ValueType::AniCurveValue}, {"ObjectValue", ValueType::ObjectValue},
                 {"ListObjectValue", ValueType::ListObjectValue})

// A named value set in the scene editor; the script receives the whole
// record and reads the field its kind names.
struct Injection {
    std::string remark;
    std::string name;
    ValueType valueType = ValueType::FloatValue;
    InjectedObject objValue;
    std::vector<InjectedObject> listObjValue;
    std::string strValue;
    int intValue = 0;
    float floatValue = 0.0f;
    engine::Vector2 vec2Value;
    engine::Vector3 vec3Value;
    std::vector<std::string> listStrValue;
    InjectedObject atlasValue;
    engine::AnimationCurve aniCurve;

    static void DeclareFields(engine::FieldTable<Injection>& f);
};

// A scene-wide list of injections.
class SceneInjections : public engine::Behaviour {
public:
    std::vector<Injection> variables;
    static void DeclareFields(engine::FieldTable<engine::Component>& f);
};

class LuaBehaviourBase : public engine::Behaviour, public engine::INamedEventHandler {
public:
    ~LuaBehaviourBase() override;

    engine::Ref<engine::TextAsset> luaScript;
    engine::Handle<SceneInjections> sceneInjections;
    std::vector<Injection> injections;

    engine::LuaFunction luaAwake, luaStart, luaOnDestroy, luaOnEnable, luaOnDisable, luaEnterForeground,
        luaEnterBackground;
    engine::LuaFunction luaApplicationFoucs;
    engine::LuaRef scriptEnv;
    engine::LuaRef returnScriptEnv;
    bool isManualSetScript = false;

    // The environment scripts of this kind run in (none during a rebuild).
    virtual engine::LuaState* GetLuaEnv();
    virtual void CheckAssetBundleManager() {}
    virtual void SetMessager() {}
    virtual engine::Ref<engine::TextAsset> LoadLuaScript(const std::string& assetName);

    // The environment the script started in, while it lives; null before
    // the start, after disposal and for an inert component.
    engine::LuaState* luaEnv() const { return engine::LuaState::FindLive(luaEnvGeneration_); }
    std::uint64_t luaEnvGeneration() const { return luaEnvGeneration_; }
    bool scriptStarted() const { return luaEnvGeneration_ != 0; }

    // The script instance.
    engine::LuaRef GetTable() const { return returnScriptEnv; }
    // Loads and starts a script on a component that has none running;
    // "Awake" and "Start" run at once.
    void SetScript(const std::string& assetname);
    // Animation events: the instance's function of that name, when it has one.
    void AnimationCallback(const std::string& luaMethod);
    void ApplicationDidEnterBackground();
    void ApplicationWillEnterForeground();

    // Calls the instance's function `name` with (instance, args...): false
    // when there is no such function or the call failed (logged).
    bool CallScript(std::string_view name, const engine::Variant& arg = {}, bool withArg = false);
    // The instance's function of that name (through its class), or empty.
    engine::LuaFunction ScriptFunction(std::string_view name) const;

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnApplicationFocus(bool focused) override;
    void OnApplicationPause(bool paused) override;

    // Named messages (SendMessage, Invoke, UI handler calls, camera hooks):
    // the instance's function of that name with (instance, arg).
    bool ReceiveMessage(std::string_view method, const engine::Variant& arg) override;
    bool HandlesEvent(engine::EventTriggerType kind) const override;
    void HandleEvent(engine::EventTriggerType kind, engine::BaseEventData& eventData) override;

    static void DeclareFields(engine::FieldTable<engine::Component>& f);

    // Calls fn(instance[, *arg]) with an error logged against this
    // component; skipped (logged once) when the environment is gone.
    bool CallWithInstance(const engine::LuaFunction& fn, const engine::Variant* arg, std::string_view what);

protected:
    void StartScript();
    // A disposed environment: logs once and drops the references.
    bool EnvGone(std::string_view what);

private:
    void ReadFunctions();
    void NarrowPhases();
    void Release();
    // Logs the skip once, drops the references; true.
    bool SkipGone(std::string_view what);

    std::uint64_t luaEnvGeneration_ = 0;
    bool goneLogged_ = false;
    // Script functions for the engine's named calls, read once at start.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, engine::LuaFunction, NameHash, std::equal_to<>> routes_;
    engine::LuaFunction luaUpdate_, luaLateUpdate_, luaFixedUpdate_, luaPause_;
};

class LuaBehaviour : public LuaBehaviourBase {
public:
    void CheckAssetBundleManager() override;
    void SetMessager() override;
};

class LuaBehaviourMain : public LuaBehaviour {
public:
    engine::LuaState* GetLuaEnv() override;
    engine::Ref<engine::TextAsset> LoadLuaScript(const std::string& assetName) override;
    // Accepts the native callback message; nothing to do.
    void Native_Callback(const std::string& param) { (void)param; }
    static void DeclareMessages(engine::MessageTable& t);
};

// Base of the contact forwarders: they pass physics messages to the script
// of the LuaBehaviour they serve.
class LuaBehaviourMessageBase : public engine::Behaviour {
public:
    engine::Handle<LuaBehaviour> mLuaBehaviour;
    virtual void Setup(LuaBehaviour* behaviour) { mLuaBehaviour = behaviour; }

    // fn(instance, arg) when fn was bound at Setup.
    void ForwardTo(const engine::LuaFunction& fn, const engine::Variant& arg, std::string_view what);
};

#define VELOR_LUA_FORWARDER_BODY(Type)                                        \
public:                                                                       \
    void Setup(LuaBehaviour* behaviour) override;                             \
    static void DeclareMessages(engine::MessageTable& t);

class LuaTriggerBehaviour2D : public LuaBehaviourMessageBase {
    VELOR_LUA_FORWARDER_BODY(LuaTriggerBehaviour2D)
    engine::LuaFunction luaOnTriggerEnter2D, luaOnTriggerStay2D, luaOnTriggerExit2D;
};
class LuaTriggerBehaviour : public LuaBehaviourMessageBase {
    VELOR_LUA_FORWARDER_BODY(LuaTriggerBehaviour)
    engine::LuaFunction luaOnTriggerEnter, luaOnTriggerStay, luaOnTriggerExit;
};
class LuaCollisionBehaviour2D : public LuaBehaviourMessageBase {
    VELOR_LUA_FORWARDER_BODY(LuaCollisionBehaviour2D)
    engine::LuaFunction luaOnCollisionEnter2D, luaOnCollisionExit2D;
};
class LuaCollisionBehaviour : public LuaBehaviourMessageBase {
    VELOR_LUA_FORWARDER_BODY(LuaCollisionBehaviour)
    engine::LuaFunction luaOnCollisionEnter, luaOnCollisionExit;
};
class LuaCollisionStayBehaviour : public LuaBehaviourMessageBase {
    VELOR_LUA_FORWARDER_BODY(LuaCollisionStayBehaviour)
    engine::LuaFunction luaOnCollisionStay;
};
class LuaCollisionStayBehaviour2D : public LuaBehaviourMessageBase {
    VELOR_LUA_FORWARDER_BODY(LuaCollisionStayBehaviour2D)
    engine::LuaFunction luaOnCollisionStay2D;
};
#undef VELOR_LUA_FORWARDER_BODY

// How an engine call reaches a scripted component's function.
enum class LuaRouteKind { Lifecycle, FramePhase, Application, Message, UiEvent, Contact, Camera };
struct LuaRoute {
    const char* function;  // the script function's name
    LuaRouteKind kind;
    const char* argument;  // what follows the instance ("" for nothing)
};
// Every engine call a scripted component can receive, in one table.
const std::vector<LuaRoute>& LuaRoutes();
