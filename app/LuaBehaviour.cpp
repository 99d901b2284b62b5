/*
 * Binds a Lua script to a component: the script's chunk returns a class table, New makes one
 * instance of it, and engine callbacks become calls on that instance. StartScript does the binding
 * and caches the functions the script defines in routes_ and in named members. Lifecycle calls,
 * messages and script calls by name then meet in CallWithInstance, while UI events take their own
 * path through HandleEvent. Contacts arrive through forwarder components that SetMessager adds as
 * needed. The Lua environment may be disposed before the component is, so each path checks for it
 * before touching Lua.
 */
#include "app/LuaBehaviour.h"

#include <lua.hpp>

#include <exception>
#include <memory>

#include "app/LuaManager.h"
#include "app/LuaManagerMain.h"
#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/log/Debug.h"
#include "engine/lua/Binder.h"
#include "engine/ui/events/EventData.h"
#include "resources/AssetBundleSubGameManager.h"
#include "resources/ResourcesManager.h"

VELOR_COMPONENT(SceneInjections)
VELOR_COMPONENT(LuaBehaviourBase)
VELOR_COMPONENT(LuaBehaviour)
VELOR_COMPONENT(LuaBehaviourMain)
VELOR_COMPONENT(LuaTriggerBehaviour2D)
VELOR_COMPONENT(LuaTriggerBehaviour)
VELOR_COMPONENT(LuaCollisionBehaviour2D)
VELOR_COMPONENT(LuaCollisionBehaviour)
VELOR_COMPONENT(LuaCollisionStayBehaviour)
VELOR_COMPONENT(LuaCollisionStayBehaviour2D)

using AssetBundleBrowser::AssetBundlePacker::AssetBundleSubGameManager;
using AssetBundleBrowser::AssetBundlePacker::LoadPatternEnum;
using AssetBundleBrowser::AssetBundlePacker::ResourcesManager;
using engine::LuaFunction;
using engine::LuaRef;
using engine::LuaState;
using engine::Variant;

// ---- injected objects as fields -------------------------------------------

void InjectedObject::set(engine::Object* o) {
    // Both members are cleared first so that at most one is set afterwards. A null argument fails
    // the cast and leaves both empty.
    handle = nullptr;
    asset = nullptr;
    if (auto* a = dynamic_cast<engine::Asset*>(o)) asset = a;
    else handle = o;
}

namespace engine {
template <>
struct FieldCodec<InjectedObject> {
    // The shape of the JSON picks the member: null leaves both empty, an object with a "ref" key
    // is read as an object handle, and anything else is read as an asset.
    static void Read(InjectedObject& out, const Json& v, FieldContext& ctx) {
        out = {};
        if (v.is_null()) return;
        if (v.is_object() && v.contains("ref")) {
            FieldCodec<Handle<Object>>::Read(out.handle, v, ctx);
            return;
        }
        FieldCodec<Ref<Asset>>::Read(out.asset, v, ctx);
    }
    // The handle goes through its own codec with the context, while the asset reference is simply
    // shared with the source.
    static void Copy(InjectedObject& out, const InjectedObject& in, FieldContext& ctx) {
        FieldCodec<Handle<Object>>::Copy(out.handle, in.handle, ctx);
        out.asset = in.asset;
    }
    // The asset is tested first; with neither member set, the handle's codec writes the empty
    // value.
    static Json Write(const InjectedObject& v) {
        if (v.asset) return FieldCodec<Ref<Asset>>::Write(v.asset);
        return FieldCodec<Handle<Object>>::Write(v.handle);
    }
    static std::string TypeName() { return "object reference or asset"; }
};
}  // namespace engine

void Injection::DeclareFields(engine::FieldTable<Injection>& f) {
    f.Add("remark", &Injection::remark);
    f.Add("name", &Injection::name);
    f.Add("valueType", &Injection::valueType);
    f.Add("objValue", &Injection::objValue);
    f.Add("listObjValue", &Injection::listObjValue);
    f.Add("strValue", &Injection::strValue);
    f.Add("intValue", &Injection::intValue);
    f.Add("floatValue", &Injection::floatValue);
    f.Add("vec2Value", &Injection::vec2Value);
    f.Add("vec3Value", &Injection::vec3Value);
    f.Add("listStrValue", &Injection::listStrValue);
    f.Add("atlasValue", &Injection::atlasValue);
    f.Add("aniCurve", &Injection::aniCurve);
}

void SceneInjections::DeclareFields(engine::FieldTable<engine::Component>& f) {
    f.Add("variables", &SceneInjections::variables);
}

void LuaBehaviourBase::DeclareFields(engine::FieldTable<engine::Component>& f) {
    f.Add("luaScript", &LuaBehaviourBase::luaScript);
    f.Add("sceneInjections", &LuaBehaviourBase::sceneInjections);
    f.Add("injections", &LuaBehaviourBase::injections);
}

// ---- the routing table ----------------------------------------------------

namespace {

// The order matters: MakeRoutes splits this list at index 6. OnTriggerExit at 5 is the last entry
// described as taking the other collider, and OnCollisionEnter2D at 6 is the first described as
// taking the collision record. A new trigger name must go before the split and the loop bounds
// must follow.
constexpr const char* kContactNames[] = {
    "OnTriggerEnter2D",   "OnTriggerStay2D",   "OnTriggerExit2D",   "OnTriggerEnter",   "OnTriggerStay",
    "OnTriggerExit",      "OnCollisionEnter2D", "OnCollisionStay2D", "OnCollisionExit2D", "OnCollisionEnter",
    "OnCollisionStay",    "OnCollisionExit"};

// Builds 46 routes: 13 listed here, 17 UI events, 12 contacts and 4 others. ReadFunctions asks for
// the names in this order and matches the answers by position, so the order may change freely but
// has to stay the same during a run.
std::vector<LuaRoute> MakeRoutes() {
    using K = LuaRouteKind;
    std::vector<LuaRoute> r = {
        {"Awake", K::Lifecycle, ""},
        {"OnEnable", K::Lifecycle, ""},
        {"Start", K::Lifecycle, ""},
        {"OnDisable", K::Lifecycle, ""},
        {"Delete", K::Lifecycle, ""},
        {"OnDestroy", K::Lifecycle, ""},
        {"Update", K::FramePhase, ""},
        {"LateUpdate", K::FramePhase, ""},
        {"FixedUpdate", K::FramePhase, ""},
        {"OnApplicationFocus", K::Application, "focused (boolean)"},
        {"OnApplicationPause", K::Application, "paused (boolean)"},
        {"ApplicationDidEnterBackground", K::Application, ""},
        {"ApplicationWillEnterForeground", K::Application, ""},
    };
    static const char* kUi[] = {"OnPointerEnter", "OnPointerExit", "OnPointerDown",   "OnPointerUp",
                                "OnPointerClick", "OnDrag",        "OnDrop",          "OnScroll",
                                "OnUpdateSelected", "OnSelect",    "OnDeselect",      "OnMove",
                                "OnInitializePotentialDrag",       "OnBeginDrag",     "OnEndDrag",
                                "OnSubmit",       "OnCancel"};
    for (const char* n : kUi) r.push_back({n, K::UiEvent, "event data"});
    for (int i = 0; i < 6; ++i) r.push_back({kContactNames[i], K::Contact, "the other collider"});
    for (int i = 6; i < 12; ++i) r.push_back({kContactNames[i], K::Contact, "the collision record"});
    r.push_back({"OnJointBreak2D", K::Message, "the joint"});
    r.push_back({"OnPreRender", K::Camera, ""});
    r.push_back({"OnPostRender", K::Camera, ""});
    r.push_back({"OnWillRenderObject", K::Camera, ""});
    return r;
}

bool IsContact(std::string_view name) {
    for (const char* n : kContactNames)
        if (name == n) return true;
    return false;
}

// obj, name1..nameN -> obj[name1]..obj[nameN], through metatables. Plain C:
// no C++ object lives in this frame, so a Lua error may leave it.
int GetFields(lua_State* L) {
    // Everything above the object is a name, so with 46 names the stack holds 47 values on entry.
    // Each lua_gettable replaces the pushed copy of a name with its value, leaving the results in
    // the order of the names.
    const int n = lua_gettop(L) - 1;
    luaL_checkstack(L, n, "reading script functions");
    for (int i = 0; i < n; ++i) {
        lua_pushvalue(L, 2 + i);
        lua_gettable(L, 1);
    }
    return n;
}

// classTable -> classTable.New().
int NewInstance(lua_State* L) {
    // A New that is not a function is still accepted when its metatable has __call.
    lua_getfield(L, 1, "New");
    if (!lua_isfunction(L, -1) && !luaL_getmetafield(L, -1, "__call"))
        return luaL_error(L, "the script's class table has no function 'New'");
    // Cuts the stack back to the class table and New, dropping the __call value that
    // luaL_getmetafield may have pushed. New is then called without arguments, so it does not
    // receive the class table.
    lua_settop(L, 2);
    lua_call(L, 0, 1);
    if (!lua_istable(L, -1)) return luaL_error(L, "'New' did not return a table");
    return 1;
}

std::string ObjectName(const engine::Component* c) { return c->gameObject() ? c->gameObject()->name() : "?"; }

// Pushes a message argument; false (logged) when it cannot cross.
bool PushArgument(lua_State* L, const Variant& v) {
    // A failed conversion is reported as false instead of letting the exception travel on;
    // CallWithInstance then pushes nil in the argument's place.
    try {
        engine::lua::Stack<Variant>::Push(L, v);
        return true;
    } catch (const std::exception& e) {
        engine::Debug::LogError(std::string("a message argument cannot reach Lua: ") + e.what());
        return false;
    }
}

}  // namespace

const std::vector<LuaRoute>& LuaRoutes() {
    // Built on first use, and the same vector is handed out from then on.
    static const std::vector<LuaRoute> routes = MakeRoutes();
    return routes;
}

// ---- LuaBehaviourBase -----------------------------------------------------

LuaBehaviourBase::~LuaBehaviourBase() = default;

// Gives null when there is no manager or its environment is disposed; StartScript then logs a
// warning and gives up.
LuaState* LuaBehaviourBase::GetLuaEnv() {
    LuaManager* manager = LuaManager::Instance();
    return manager ? manager->GetLuaEnv() : nullptr;
}

engine::Ref<engine::TextAsset> LuaBehaviourBase::LoadLuaScript(const std::string& assetName) {
    engine::Ref<engine::Asset> a = ResourcesManager::Load("TextAsset", ResourcesManager::SUBGAME_RESOURCES_DIRECTORY + assetName);
    // An asset of another type gives an empty reference, which SetScript reports as a bad path.
    return engine::Ref<engine::TextAsset>(dynamic_cast<engine::TextAsset*>(a.get()));
}

void LuaBehaviourBase::Awake() {
    // No frame phase is wanted until the script's functions are known. NarrowPhases raises the
    // mask at the end of a successful start; a component without a script stays at zero.
    set_phases(0);
    if (luaScript && !isManualSetScript) StartScript();
}

// Runs the chunk in an environment table of its own, makes the instance, then caches its
// functions. Each failure after the environment check logs or relies on ProtectedCall, puts the
// Lua stack back to its starting height and returns before Awake is called.
void LuaBehaviourBase::StartScript() {
    LuaState* env = GetLuaEnv();
    if (!env) {
        engine::Debug::LogWarning("LuaBehaviour on " + ObjectName(this) +
                                      " has no Lua environment (it is being rebuilt): the script does not start",
                                  this);
        return;
    }
    lua_State* L = env->raw();
    luaEnvGeneration_ = env->generation();
    const int top = lua_gettop(L);

    // The component's environment table: globals fall through to _G.
    lua_newtable(L);
    // The second table is the metatable of the first. Reads of unknown names reach _G through
    // __index, while globals the script assigns stay in the component's table, so two components
    // running the same script do not overwrite each other's.
    lua_newtable(L);
    lua_pushglobaltable(L);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    scriptEnv = LuaRef(L, -1);
    // Used twice, on the environment table and later on the instance, so a script can reach the
    // same injections as globals or as fields of self. Scene injections are written last: if both
    // lists hold a "speed", the scene's one wins. Each entry is pushed as a copy, so Lua cannot
    // alter the component's own list through it. An exception ends the filling early, but the
    // script still starts.
    auto inject = [&](int table) {
        try {
            engine::lua::Push(L, static_cast<engine::Behaviour*>(this));
            lua_setfield(L, table, "this");
            auto put = [&](const Injection& i) {
                engine::lua::Push(L, std::make_shared<Injection>(i));
                lua_setfield(L, table, i.name.c_str());
            };
            for (const Injection& i : injections) put(i);
            if (SceneInjections* scene = sceneInjections.get())
                for (const Injection& i : scene->variables) put(i);
        } catch (const std::exception& e) {
            engine::Debug::LogError(std::string("LuaBehaviour injections: ") + e.what(), this);
        }
    };
    // The table is passed by absolute index, because the values pushed while filling it would
    // shift a relative one.
    inject(lua_gettop(L));
    lua_settop(L, top);

    CheckAssetBundleManager();

    const std::string_view text = luaScript->text();
    const std::string chunkName = "@" + luaScript->name();
    // Mode "t" accepts source text and refuses precompiled chunks. The "@" in front of the name
    // makes Lua show it as a file name in messages.
    if (luaL_loadbufferx(L, text.data(), text.size(), chunkName.c_str(), "t") != LUA_OK) {
        engine::Debug::LogError(std::string("LUA ERROR: ") + lua_tostring(L, -1), this);
        lua_settop(L, top);
        return;
    }
    scriptEnv.PushTo(L);
    // The first upvalue of a loaded chunk is _ENV, so this swaps its globals for the component's
    // table. On failure lua_setupvalue pops nothing, hence the explicit pop.
    if (!lua_setupvalue(L, -2, 1)) lua_pop(L, 1);
    // With LUA_MULTRET the number of results is read from the stack height. If top is 4 and the
    // chunk returns three values, they sit at 5, 6 and 7; a height still at 4 means it returned
    // nothing.
    if (!env->ProtectedCall(0, LUA_MULTRET)) {
        lua_settop(L, top);
        return;
    }
    if (lua_gettop(L) == top) {
        engine::Debug::LogError("Not table returned! :" + ObjectName(this) + "  ->  " + luaScript->name(), this);
        return;
    }
    if (!lua_istable(L, top + 1)) {
        engine::Debug::LogError("The script did not return a class table: " + ObjectName(this) + "  ->  " +
                                    luaScript->name(),
                                this);
        lua_settop(L, top);
        return;
    }
    // Keeps the first result and drops any extra ones.
    lua_settop(L, top + 1);
    lua_pushcfunction(L, NewInstance);
    // Moves the function below the class table, giving the function-then-argument order a call
    // needs.
    lua_insert(L, -2);
    if (!env->ProtectedCall(1, 1, false)) {
        engine::Debug::LogError("LuaBehaviour " + ObjectName(this) + "  ->  " + luaScript->name() + ": " +
                                    env->lastError().message,
                                this);
        lua_settop(L, top);
        return;
    }
    // From here on this refers to the instance that New made, not to the class table; it is the
    // first argument of each script call.
    returnScriptEnv = LuaRef(L, -1);
    inject(lua_gettop(L));
    lua_settop(L, top);

    // The order counts. ReadFunctions fills the members that NarrowPhases tests, and Awake comes
    // last so that the script runs with its forwarders and phases in place. An Update that the
    // script first assigns to its instance inside Awake is therefore too late to be cached.
    ReadFunctions();
    SetMessager();
    NarrowPhases();
    CallWithInstance(luaAwake, nullptr, "Awake");
}

// Fetches all the routed names in one protected call, since a lookup may run an __index metamethod
// that raises an error. If that happens, routes_ and the named members keep what they held.
void LuaBehaviourBase::ReadFunctions() {
    LuaState* env = luaEnv();
    if (!env || returnScriptEnv.empty()) return;
    lua_State* L = env->raw();
    const auto& routes = LuaRoutes();
    const int top = lua_gettop(L);
    lua_pushcfunction(L, GetFields);
    returnScriptEnv.PushTo(L);
    // With 46 routes this reserves 50 slots, more than the 20 that Lua guarantees by default.
    luaL_checkstack(L, static_cast<int>(routes.size()) + 4, "reading script functions");
    for (const LuaRoute& r : routes) lua_pushstring(L, r.function);
    if (!env->ProtectedCall(static_cast<int>(routes.size()) + 1, static_cast<int>(routes.size()), false)) {
        engine::Debug::LogError("LuaBehaviour " + ObjectName(this) + ": " + env->lastError().message, this);
        lua_settop(L, top);
        return;
    }
    routes_.clear();
    for (std::size_t i = 0; i < routes.size(); ++i) {
        // Result i lies at top + 1 + i: with top at 0, "Awake" (route 0) is at 1 and "Update"
        // (route 6) at 7.
        LuaFunction fn(L, top + 1 + static_cast<int>(i));
        // Names the script does not define are left out, so finding a name in routes_ means the
        // script handles it. HandlesEvent relies on that.
        if (!fn.empty()) routes_.emplace(routes[i].function, std::move(fn));
    }
    lua_settop(L, top);
    // Gives an empty function for an absent name; CallWithInstance treats that as nothing to do.
    auto take = [&](const char* name) {
        auto it = routes_.find(name);
        return it == routes_.end() ? LuaFunction() : it->second;
    };
    luaAwake = take("Awake");
    luaStart = take("Start");
    luaOnDestroy = take("OnDestroy");
    luaEnterBackground = take("ApplicationDidEnterBackground");
    luaEnterForeground = take("ApplicationWillEnterForeground");
    luaApplicationFoucs = take("OnApplicationFocus");
    luaOnEnable = take("OnEnable");
    luaOnDisable = take("OnDisable");
    luaUpdate_ = take("Update");
    luaLateUpdate_ = take("LateUpdate");
    luaFixedUpdate_ = take("FixedUpdate");
    luaPause_ = take("OnApplicationPause");
}

// Asks the engine for just the phases the script has functions for. A script with Update and
// LateUpdate gets those two bits, and FixedUpdate costs it nothing.
void LuaBehaviourBase::NarrowPhases() {
    std::uint32_t p = 0;
    // A script set by hand has its Start called directly by SetScript, so the phase is left out to
    // avoid a second call.
    if (!luaStart.empty() && !isManualSetScript) p |= engine::kPhaseStart;
    if (!luaUpdate_.empty()) p |= engine::kPhaseUpdate;
    if (!luaLateUpdate_.empty()) p |= engine::kPhaseLateUpdate;
    if (!luaFixedUpdate_.empty()) p |= engine::kPhaseFixedUpdate;
    if (!luaApplicationFoucs.empty()) p |= engine::kPhaseApplicationFocus;
    if (!luaPause_.empty()) p |= engine::kPhaseApplicationPause;
    set_phases(p);
}

// Looks the name up on the live instance, so it also finds functions outside the routing table or
// assigned after the start. A missing environment, a missing instance or a lookup that raises an
// error all give an empty function, without a log line.
LuaFunction LuaBehaviourBase::ScriptFunction(std::string_view name) const {
    LuaState* env = luaEnv();
    if (!env || returnScriptEnv.empty()) return {};
    lua_State* L = env->raw();
    const int top = lua_gettop(L);
    lua_pushcfunction(L, GetFields);
    returnScriptEnv.PushTo(L);
    lua_pushlstring(L, name.data(), name.size());
    if (!env->ProtectedCall(2, 1, false)) {
        lua_settop(L, top);
        return {};
    }
    LuaFunction fn(L, -1);
    lua_settop(L, top);
    return fn;
}

// True when a started script has lost its environment. SkipGone returns true in every case and
// runs here for its effects: it clears the cached functions and the phases.
bool LuaBehaviourBase::EnvGone(std::string_view what) {
    return scriptStarted() && !luaEnv() && SkipGone(what);
}

bool LuaBehaviourBase::SkipGone(std::string_view what) {
    // Logged once per component, so that a run of skipped calls does not fill the log.
    if (!goneLogged_) {
        goneLogged_ = true;
        engine::Debug::Log("LuaBehaviour on " + ObjectName(this) +
                               ": its Lua environment was disposed; " + std::string(what) + " is skipped",
                           this);
    }
    Release();
    // With the mask at zero the component asks for no further frame calls.
    set_phases(0);
    return true;
}

// Calls fn(instance) or, when arg is not null, fn(instance, arg). The result is true only if the
// call ran without an error; a script error is logged with its traceback and does not reach the
// caller.
bool LuaBehaviourBase::CallWithInstance(const LuaFunction& fn, const Variant* arg, std::string_view what) {
    if (fn.empty()) return false;
    LuaState* env = luaEnv();
    if (env == nullptr) {
        // SkipGone empties the cached functions, and fn may refer to one of them, so fn must not
        // be used after this call.
        if (scriptStarted()) SkipGone(what);
        return false;
    }
    lua_State* L = env->raw();
    const int top = lua_gettop(L);
    if (!fn.PushInto(*env) || !returnScriptEnv.PushInto(*env)) {
        lua_settop(L, top);
        return false;
    }
    int nargs = 1;
    if (arg) {
        // An argument that cannot be converted becomes nil, so the function still runs and still
        // gets two arguments.
        if (!PushArgument(L, *arg)) lua_pushnil(L);
        ++nargs;
    }
    if (!env->ProtectedCall(nargs, 0, false)) {
        engine::Debug::LogError("LuaBehaviour " + std::string(what) + " on " + ObjectName(this) + ": " +
                                    env->lastError().message + "\n" + env->lastError().traceback,
                                this);
        return false;
    }
    return true;
}

bool LuaBehaviourBase::CallScript(std::string_view name, const Variant& arg, bool withArg) {
    auto it = routes_.find(name);
    // Works on a copy, because CallWithInstance can end in Release, which clears the map that
    // holds the entry. Names outside the cache are looked up on the instance.
    LuaFunction fn = it != routes_.end() ? it->second : ScriptFunction(name);
    return CallWithInstance(fn, withArg ? &arg : nullptr, name);
}

void LuaBehaviourBase::OnEnable() { CallWithInstance(luaOnEnable, nullptr, "OnEnable"); }

void LuaBehaviourBase::Start() {
    // For a script set by hand, SetScript has made this call already.
    if (!isManualSetScript) CallWithInstance(luaStart, nullptr, "Start");
}

void LuaBehaviourBase::Update() { CallWithInstance(luaUpdate_, nullptr, "Update"); }
void LuaBehaviourBase::LateUpdate() { CallWithInstance(luaLateUpdate_, nullptr, "LateUpdate"); }
void LuaBehaviourBase::FixedUpdate() { CallWithInstance(luaFixedUpdate_, nullptr, "FixedUpdate"); }
void LuaBehaviourBase::OnDisable() { CallWithInstance(luaOnDisable, nullptr, "OnDisable"); }

void LuaBehaviourBase::OnApplicationFocus(bool focused) {
    const Variant v(focused);
    CallWithInstance(luaApplicationFoucs, &v, "OnApplicationFocus");
}

void LuaBehaviourBase::OnApplicationPause(bool paused) {
    const Variant v(paused);
    CallWithInstance(luaPause_, &v, "OnApplicationPause");
}

void LuaBehaviourBase::OnDestroy() {
    if (scriptStarted() && !luaEnv()) {
        // Always its own line: the calls that end the instance are skipped.
        engine::Debug::Log("LuaBehaviour on " + ObjectName(this) +
                               ": its Lua environment was disposed; Delete and OnDestroy are skipped",
                           this);
    } else if (scriptStarted()) {
        if (!returnScriptEnv.empty()) {
            // A missing Delete is a no-op.
            LuaFunction del = ScriptFunction("Delete");
            CallWithInstance(del, nullptr, "Delete");
        }
        CallWithInstance(luaOnDestroy, nullptr, "OnDestroy");
    }
    // Comes after the last script calls, which need the cached functions.
    Release();
    injections.clear();
}

// Drops the cached functions and the environment table's reference, so they no longer keep Lua
// values alive. It may run more than once, from SkipGone and again from OnDestroy. The instance
// reference is not touched here.
void LuaBehaviourBase::Release() {
    luaOnDestroy = {};
    luaStart = {};
    luaAwake = {};
    luaOnEnable = {};
    luaOnDisable = {};
    luaEnterForeground = {};
    luaEnterBackground = {};
    luaApplicationFoucs = {};
    luaUpdate_ = {};
    luaLateUpdate_ = {};
    luaFixedUpdate_ = {};
    luaPause_ = {};
    routes_.clear();
    scriptEnv.Reset();
}

void LuaBehaviourBase::SetScript(const std::string& assetname) {
    luaScript = LoadLuaScript(assetname);
    if (luaScript && !scriptStarted()) {
        // Set before StartScript, because NarrowPhases reads it there. Awake and Start of the
        // script both run before SetScript returns; if the start fails, luaStart is empty and the
        // next call does nothing.
        isManualSetScript = true;
        StartScript();
        CallWithInstance(luaStart, nullptr, "Start");
        return;
    }
    if (!luaScript && !scriptStarted()) {
        engine::Debug::LogError("your script path is error!please check filepath : " + assetname, this);
        return;
    }
    engine::Debug::LogError("the script was setup!Don't set again", this);
}

void LuaBehaviourBase::AnimationCallback(const std::string& luaMethod) {
    // A name the script does not have gives an empty function, and the callback is ignored without
    // a log line.
    LuaFunction fn = ScriptFunction(luaMethod);
    CallWithInstance(fn, nullptr, luaMethod);
}

void LuaBehaviourBase::ApplicationDidEnterBackground() {
    CallWithInstance(luaEnterBackground, nullptr, "ApplicationDidEnterBackground");
}
void LuaBehaviourBase::ApplicationWillEnterForeground() {
    CallWithInstance(luaEnterForeground, nullptr, "ApplicationWillEnterForeground");
}

// Host names are matched first, then the messages the component declares, and the script comes
// last. A script function that shares a name with an earlier match is therefore not reached by the
// script lookup at the end. The result tells the sender whether the message found a receiver.
bool LuaBehaviourBase::ReceiveMessage(std::string_view method, const Variant& arg) {
    if (method == "ApplicationDidEnterBackground") {
        ApplicationDidEnterBackground();
        return true;
    }
    if (method == "ApplicationWillEnterForeground") {
        ApplicationWillEnterForeground();
        return true;
    }
    if (method == "AnimationCallback") {
        AnimationCallback(arg.AsString());
        return true;
    }
    if (method == "SetScript") {
        SetScript(arg.AsString());
        return true;
    }
    if (Component::ReceiveMessage(method, arg)) return true;
    // Contacts reach the script through the forwarders only.
    if (returnScriptEnv.empty() || IsContact(method)) return false;
    // Has to come before the lookup: when the environment is gone it clears routes_, which would
    // invalidate an iterator already taken.
    if (EnvGone(method)) return false;
    auto it = routes_.find(method);
    LuaFunction fn;
    if (it != routes_.end()) fn = it->second;
    else fn = ScriptFunction(method);
    if (fn.empty()) return false;
    // A nil argument is left out, so the function gets the instance alone. The message counts as
    // received even if the script then raises an error.
    CallWithInstance(fn, arg.IsNil() ? nullptr : &arg, method);
    return true;
}

bool LuaBehaviourBase::HandlesEvent(engine::EventTriggerType kind) const {
    // Checks the cache alone, so an event function has to exist on the instance when ReadFunctions
    // runs; one added later is not noticed.
    return routes_.find(engine::EventMethodName(kind)) != routes_.end();
}

void LuaBehaviourBase::HandleEvent(engine::EventTriggerType kind, engine::BaseEventData& eventData) {
    auto it = routes_.find(engine::EventMethodName(kind));
    // EnvGone is asked before the environment pointer is used below.
    if (it == routes_.end() || EnvGone(engine::EventMethodName(kind))) return;
    LuaFunction fn = it->second;
    LuaState* env = luaEnv();
    lua_State* L = env->raw();
    const int top = lua_gettop(L);
    if (!fn.PushTo(L) || !returnScriptEnv.PushTo(L)) {
        lua_settop(L, top);
        return;
    }
    try {
        // Pushes the event under its derived type so that Lua sees the pointer or axis fields;
        // other events go as the base type.
        if (auto* p = dynamic_cast<engine::PointerEventData*>(&eventData)) engine::lua::Push(L, p);
        else if (auto* a = dynamic_cast<engine::AxisEventData*>(&eventData)) engine::lua::Push(L, a);
        else engine::lua::Push(L, &eventData);
    } catch (const std::exception& e) {
        // Removes the function and the instance already pushed, since no call will consume them.
        lua_settop(L, top);
        engine::Debug::LogError(std::string("event data cannot reach Lua: ") + e.what(), this);
        return;
    }
    if (!env->ProtectedCall(2, 0, false))
        engine::Debug::LogError("LuaBehaviour " + std::string(engine::EventMethodName(kind)) + " on " +
                                    ObjectName(this) + ": " + env->lastError().message + "\n" +
                                    env->lastError().traceback,
                                this);
}

// ---- LuaBehaviour and LuaBehaviourMain -------------------------------------

void LuaBehaviour::CheckAssetBundleManager() {
    // The check applies when resources come from asset bundles alone. It only reports: StartScript
    // goes on even if the sub-game's manager is not ready.
    const bool bundlesOnly = ResourcesManager::LoadPattern &&
                             ResourcesManager::LoadPattern->ResourcesLoadPatternEnum() == LoadPatternEnum::AssetBundle;
    if (!bundlesOnly) return;
    AssetBundleSubGameManager* sub = AssetBundleSubGameManager::Instance();
    if (!sub || !sub->IsReady())
        engine::Debug::LogError(
            "Error script started, as subapp's AssetBundle manager is not ready : " + ObjectName(this), this);
}

namespace {
// Adds one component of type F if the script defines at least one of the names, so an object whose
// script ignores contacts carries no forwarder. Setup must follow, since it gives the forwarder
// its functions.
template <typename F>
void AddForwarder(LuaBehaviour* self, std::initializer_list<const char*> names) {
    bool any = false;
    for (const char* n : names) any = any || !self->ScriptFunction(n).empty();
    if (!any) return;
    F* f = self->gameObject()->AddComponent<F>();
    if (f) f->Setup(self);
}
}  // namespace

// Needs the instance in place, because the names are looked up on it. Collision stay has
// components of its own, apart from enter and exit: a script with OnCollisionEnter and
// OnCollisionStay gets two forwarders, while OnTriggerStay shares one with its enter and exit.
void LuaBehaviour::SetMessager() {
    AddForwarder<LuaTriggerBehaviour2D>(this, {"OnTriggerEnter2D", "OnTriggerStay2D", "OnTriggerExit2D"});
    AddForwarder<LuaTriggerBehaviour>(this, {"OnTriggerEnter", "OnTriggerStay", "OnTriggerExit"});
    AddForwarder<LuaCollisionBehaviour2D>(this, {"OnCollisionEnter2D", "OnCollisionExit2D"});
    AddForwarder<LuaCollisionBehaviour>(this, {"OnCollisionEnter", "OnCollisionExit"});
    AddForwarder<LuaCollisionStayBehaviour>(this, {"OnCollisionStay"});
    AddForwarder<LuaCollisionStayBehaviour2D>(this, {"OnCollisionStay2D"});
}

// Takes the environment from the main application's manager where the base class asks LuaManager;
// the result may be null in the same way.
LuaState* LuaBehaviourMain::GetLuaEnv() {
    LuaManagerMain* manager = LuaManagerMain::Instance();
    return manager ? manager->GetLuaEnv() : nullptr;
}

engine::Ref<engine::TextAsset> LuaBehaviourMain::LoadLuaScript(const std::string& assetName) {
    // The name is passed as it is, without the sub-game directory that the base class puts in
    // front.
    engine::Ref<engine::Asset> a = ResourcesManager::LoadMainAppResource("TextAsset", assetName);
    return engine::Ref<engine::TextAsset>(dynamic_cast<engine::TextAsset*>(a.get()));
}

void LuaBehaviourMain::DeclareMessages(engine::MessageTable& t) {
    t.Add("Native_Callback", &LuaBehaviourMain::Native_Callback);
}

// ---- forwarders -----------------------------------------------------------

void LuaBehaviourMessageBase::ForwardTo(const LuaFunction& fn, const Variant& arg, std::string_view what) {
    if (fn.empty()) return;
    // The message is dropped once the behaviour is gone. The argument is passed even when it is
    // nil, unlike in ReceiveMessage, so a contact function is called with two arguments.
    if (LuaBehaviour* b = mLuaBehaviour.get()) b->CallWithInstance(fn, &arg, what);
}

namespace {
// Registers a receiver that reads the function from the component when a message arrives. The
// registration knows the member but not the object, and Setup fills that member later for each
// object. The name is kept as a bare pointer, so it must outlive the table; string literals do.
template <typename Type>
void Add(engine::MessageTable& t, const char* name, LuaFunction Type::*member) {
    t.Add(name, engine::MessageTable::Receiver([name, member](engine::Component& c, const Variant& v) {
        auto& self = static_cast<Type&>(c);
        self.ForwardTo(self.*member, v, name);
    }));
}
}  // namespace
void LuaTriggerBehaviour2D::Setup(LuaBehaviour* b) {
    // The base part runs first and is given the behaviour that ForwardTo will call through.
    LuaBehaviourMessageBase::Setup(b);
    // Fetched once: a function the script swaps later is not picked up here. A name it lacks stays
    // empty, and ForwardTo ignores messages for it.
    luaOnTriggerEnter2D = b->ScriptFunction("OnTriggerEnter2D");
    luaOnTriggerStay2D = b->ScriptFunction("OnTriggerStay2D");
    luaOnTriggerExit2D = b->ScriptFunction("OnTriggerExit2D");
}
void LuaTriggerBehaviour2D::DeclareMessages(engine::MessageTable& t) {
    using T = LuaTriggerBehaviour2D;
    // The name given here is both the message matched and the label used in error logs.
    Add<T>(t, "OnTriggerEnter2D", &T::luaOnTriggerEnter2D);
    Add<T>(t, "OnTriggerStay2D", &T::luaOnTriggerStay2D);
    Add<T>(t, "OnTriggerExit2D", &T::luaOnTriggerExit2D);
}

void LuaTriggerBehaviour::Setup(LuaBehaviour* b) {
    LuaBehaviourMessageBase::Setup(b);
    luaOnTriggerEnter = b->ScriptFunction("OnTriggerEnter");
    luaOnTriggerStay = b->ScriptFunction("OnTriggerStay");
    luaOnTriggerExit = b->ScriptFunction("OnTriggerExit");
}
void LuaTriggerBehaviour::DeclareMessages(engine::MessageTable& t) {
    using T = LuaTriggerBehaviour;
    Add<T>(t, "OnTriggerEnter", &T::luaOnTriggerEnter);
    Add<T>(t, "OnTriggerStay", &T::luaOnTriggerStay);
    Add<T>(t, "OnTriggerExit", &T::luaOnTriggerExit);
}

void LuaCollisionBehaviour2D::Setup(LuaBehaviour* b) {
    LuaBehaviourMessageBase::Setup(b);
    // There is no stay function here; LuaCollisionStayBehaviour2D carries it.
    luaOnCollisionEnter2D = b->ScriptFunction("OnCollisionEnter2D");
    luaOnCollisionExit2D = b->ScriptFunction("OnCollisionExit2D");
}
void LuaCollisionBehaviour2D::DeclareMessages(engine::MessageTable& t) {
    using T = LuaCollisionBehaviour2D;
    Add<T>(t, "OnCollisionEnter2D", &T::luaOnCollisionEnter2D);
    Add<T>(t, "OnCollisionExit2D", &T::luaOnCollisionExit2D);
}

void LuaCollisionBehaviour::Setup(LuaBehaviour* b) {
    LuaBehaviourMessageBase::Setup(b);
    luaOnCollisionEnter = b->ScriptFunction("OnCollisionEnter");
    luaOnCollisionExit = b->ScriptFunction("OnCollisionExit");
}
void LuaCollisionBehaviour::DeclareMessages(engine::MessageTable& t) {
    using T = LuaCollisionBehaviour;
    Add<T>(t, "OnCollisionEnter", &T::luaOnCollisionEnter);
    Add<T>(t, "OnCollisionExit", &T::luaOnCollisionExit);
}

void LuaCollisionStayBehaviour::Setup(LuaBehaviour* b) {
    LuaBehaviourMessageBase::Setup(b);
    // Added for scripts that define OnCollisionStay, so the function is normally present.
    luaOnCollisionStay = b->ScriptFunction("OnCollisionStay");
}
void LuaCollisionStayBehaviour::DeclareMessages(engine::MessageTable& t) {
    using T = LuaCollisionStayBehaviour;
    Add<T>(t, "OnCollisionStay", &T::luaOnCollisionStay);
}

void LuaCollisionStayBehaviour2D::Setup(LuaBehaviour* b) {
    LuaBehaviourMessageBase::Setup(b);
    luaOnCollisionStay2D = b->ScriptFunction("OnCollisionStay2D");
}
void LuaCollisionStayBehaviour2D::DeclareMessages(engine::MessageTable& t) {
    using T = LuaCollisionStayBehaviour2D;
    Add<T>(t, "OnCollisionStay2D", &T::luaOnCollisionStay2D);
}
