/*
 * Binds the components that tie Lua scripts to game objects, along with the injection records that
 * hand them values from C++. Records and object lists are rebuilt as fresh vectors at every read,
 * so scripts work on snapshots of the lists. The message components hold a link to a LuaBehaviour,
 * which Setup and mLuaBehaviour expose.
 */
#include <memory>
#include <vector>

#include "app/LuaBehaviour.h"
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"

namespace {

// Unwraps each entry with get() and keeps order and length: if the second of three entries answers
// null, the result still has three places, with null in the second.
std::vector<engine::Object*> ObjectsOf(const std::vector<InjectedObject>& list) {
    std::vector<engine::Object*> out;
    out.reserve(list.size());
    for (const InjectedObject& o : list) out.push_back(o.get());
    return out;
}

// Scripts get the component's records as shared copies, like every record
// C++ keeps in a container.
std::vector<std::shared_ptr<Injection>> Shared(const std::vector<Injection>& list) {
    // Each call copies every record anew, so a script that sets intValue on one changes its own
    // copy; the component's record stays as it was, and the next read shows the old value.
    std::vector<std::shared_ptr<Injection>> out;
    out.reserve(list.size());
    for (const Injection& i : list) out.push_back(std::make_shared<Injection>(i));
    return out;
}

}  // namespace

VELOR_LUA_BINDINGS(LuaBehaviour) {
    using namespace engine::lua;
    Enum<ValueType>();
    // objValue and atlasValue sit in wrappers, so they are bound through get() and set(), and
    // scripts see the plain object. listObjValue has only a getter, and adding to the list it
    // returns leaves the record unchanged. The unary plus turns a captureless lambda into a plain
    // function pointer.
    Class<Injection>("Injection")
        .Constructor<>()
        .Property("remark", &Injection::remark)
        .Property("name", &Injection::name)
        .Property("valueType", &Injection::valueType)
        .Property("objValue", +[](const Injection& i) { return i.objValue.get(); },
                  +[](Injection& i, engine::Object* o) { i.objValue.set(o); })
        .Property("listObjValue", +[](const Injection& i) { return ObjectsOf(i.listObjValue); })
        .Property("strValue", &Injection::strValue)
        .Property("intValue", &Injection::intValue)
        .Property("floatValue", &Injection::floatValue)
        .Property("vec2Value", &Injection::vec2Value)
        .Property("vec3Value", &Injection::vec3Value)
        .Property("listStrValue", &Injection::listStrValue)
        .Property("atlasValue", +[](const Injection& i) { return i.atlasValue.get(); },
                  +[](Injection& i, engine::Object* o) { i.atlasValue.set(o); })
        // The curve's value at a time (scripts have no curve class).
        .Method("EvaluateCurve", [](const Injection& i, float time) { return i.aniCurve.Evaluate(time); });

    // Read-only, and copied through Shared() just like the injections of LuaBehaviourBase.
    Class<SceneInjections>("SceneInjections")
        .Base<engine::Behaviour>()
        .Property("variables", +[](const SceneInjections& s) { return Shared(s.variables); });

    // The properties here have getters only; to give a component another script, Lua calls
    // SetScript instead of assigning luaScript.
    Class<LuaBehaviourBase>("LuaBehaviourBase")
        .Base<engine::Behaviour>()
        .Property("luaScript", +[](const LuaBehaviourBase& b) { return b.luaScript.get(); })
        .Property("sceneInjections", +[](const LuaBehaviourBase& b) { return b.sceneInjections.get(); })
        .Property("injections", +[](const LuaBehaviourBase& b) { return Shared(b.injections); })
        .Property("scriptEnv", +[](const LuaBehaviourBase& b) { return b.scriptEnv; })
        .Property("returnScriptEnv", +[](const LuaBehaviourBase& b) { return b.returnScriptEnv; })
        .Method("GetTable", &LuaBehaviourBase::GetTable)
        .Method("SetScript", &LuaBehaviourBase::SetScript)
        .Method("AnimationCallback", &LuaBehaviourBase::AnimationCallback)
        .Method("ApplicationDidEnterBackground", &LuaBehaviourBase::ApplicationDidEnterBackground)
        .Method("ApplicationWillEnterForeground", &LuaBehaviourBase::ApplicationWillEnterForeground);
    // Adds nothing of its own. The chain is registered from the base down, so keep
    // LuaBehaviourBase, LuaBehaviour and LuaBehaviourMain in this order.
    Class<LuaBehaviour>("LuaBehaviour").Base<LuaBehaviourBase>();
    Class<LuaBehaviourMain>("LuaBehaviourMain")
        .Base<LuaBehaviour>()
        .Method("Native_Callback", &LuaBehaviourMain::Native_Callback);

    Class<LuaBehaviourMessageBase>("LuaBehaviourMessageBase")
        .Base<engine::Behaviour>()
        .Property("mLuaBehaviour", +[](const LuaBehaviourMessageBase& m) { return m.mLuaBehaviour.get(); })
        .Method("Setup", &LuaBehaviourMessageBase::Setup);
    // This class and the five after it differ only in their C++ side; for Lua they offer what the
    // message base binds.
    Class<LuaTriggerBehaviour2D>("LuaTriggerBehaviour2D").Base<LuaBehaviourMessageBase>();
    Class<LuaTriggerBehaviour>("LuaTriggerBehaviour").Base<LuaBehaviourMessageBase>();
    Class<LuaCollisionBehaviour2D>("LuaCollisionBehaviour2D").Base<LuaBehaviourMessageBase>();
    Class<LuaCollisionBehaviour>("LuaCollisionBehaviour").Base<LuaBehaviourMessageBase>();
    Class<LuaCollisionStayBehaviour>("LuaCollisionStayBehaviour").Base<LuaBehaviourMessageBase>();
    Class<LuaCollisionStayBehaviour2D>("LuaCollisionStayBehaviour2D").Base<LuaBehaviourMessageBase>();
}
