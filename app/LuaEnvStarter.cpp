#include "app/LuaEnvStarter.h"

#include "engine/core/GameObject.h"
#include "engine/log/Debug.h"
#include "engine/lua/LuaConvert.h"

VELOR_COMPONENT(LuaEnvStarter)

void LuaEnvStarter::Awake() {
    // The generated classes register at static initialisation; a build
    // without them has no GameObject class for scripts.
    installed = engine::lua::FindClass(typeid(engine::GameObject)) != nullptr;
    if (!installed) engine::Debug::LogError("Lua bindings are missing: the program's classes are not registered");
}

void LuaEnvStarter::Update() { engine::Object::Destroy(gameObject()); }
