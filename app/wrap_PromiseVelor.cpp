/*
 * Lets Lua make promises and chain adapters that turn their results into textures, game objects,
 * transforms or Lua behaviours. Two small helper classes for texture arrays and null checks are
 * bound beside them.
 */
#include "app/LuaBehaviour.h"
#include "app/LuaExtensions.h"
#include "app/PromiseVelor.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/lua/Binder.h"

// The adapters are static functions whose first argument is the promise, which is how they can
// also serve as methods. Reading promise builds a Promise of Variant from the object each time.
VELOR_LUA_BINDINGS(PromiseVelor) {
    using namespace engine::lua;
    using X = PromiseExtensions;
    // The adapters are methods of the promise; each answers the chained
    // promise.
    Class<PromiseVelor>("PromiseVelor")
        .Constructor<PromiseVelor::Body>()
        .Method("ToTexture2D", &X::ToTexture2D)
        .Method("ToGameObject", &X::ToGameObject)
        .Method("ToGameObjectInstantiate", &X::ToGameObjectInstantiate)
        .Method("ToTransform", &X::ToTransform)
        .Method("ToLuaBehaviour", &X::ToLuaBehaviour)
        .Property("promise", +[](const PromiseVelor& p) { return engine::Promise<engine::Variant>(p); });
    // The same functions under their static names: PromiseExtensions.ToTransform(p) and
    // p:ToTransform() run the same code.
    Class<PromiseExtensions>("PromiseExtensions")
        .Static("ToTexture2D", &X::ToTexture2D)
        .Static("ToGameObject", &X::ToGameObject)
        .Static("ToGameObjectInstantiate", &X::ToGameObjectInstantiate)
        .Static("ToTransform", &X::ToTransform)
        .Static("ToLuaBehaviour", &X::ToLuaBehaviour);
    Class<LuaExtensions>("LuaExtensions").Static("ToTextureArray", &LuaExtensions::ToTextureArray);
    Class<ObjectExtention>("ObjectExtention").Static("IsNull", &ObjectExtention::IsNull);
}
