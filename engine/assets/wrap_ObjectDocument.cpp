#include "engine/assets/ObjectDocument.h"
#include "engine/core/GameObject.h"
#include "engine/lua/Binder.h"

// Script-facing loads hand out a prefab's root object, not its template.
// The class is bound anyway so that a template reaching Lua some other way
// is seen as what it is: it answers the type name "GameObject", which would
// otherwise give it GameObject's class.
VELOR_LUA_BINDINGS(GameObjectTemplate) {
    using namespace engine::lua;
    using engine::GameObjectTemplate;
    Class<GameObjectTemplate>("GameObjectTemplate")
        .Base<engine::Asset>()
        .Property("root", &GameObjectTemplate::root)
        .Method("Instantiate", &GameObjectTemplate::Instantiate, Defaults(static_cast<engine::Transform*>(nullptr)));
}
