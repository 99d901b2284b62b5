#include <stdexcept>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/core/detail/LuaComponents.h"
#include "engine/lua/Binder.h"

namespace engine {
namespace {

// Clones a scene object's tree, or a component's object answering the
// clone's matching component (same position in the component list).
template <typename Clone>
Object* CloneOf(Object* original, Clone&& clone) {
    if (original == nullptr) throw std::invalid_argument("The Object you want to instantiate is null.");
    if (auto* go = dynamic_cast<GameObject*>(original)) return clone(go);
    if (auto* c = dynamic_cast<Component*>(original)) {
        GameObject* src = c->gameObject();
        GameObject* copy = clone(src);
        if (copy == nullptr) return nullptr;
        const auto& from = src->components();
        const auto& to = copy->components();
        for (std::size_t i = 0; i < from.size() && i < to.size(); ++i)
            if (from[i] == c) return to[i];
        return nullptr;
    }
    throw std::invalid_argument("Instantiate: '" + DescribeObject(original) +
                                "' is not a scene object or component");
}

Object* InstantiateUnder(Object* original, Transform* parent, bool instantiateInWorldSpace) {
    return CloneOf(original, [&](GameObject* go) { return GameObject::Instantiate(go, parent, instantiateInWorldSpace); });
}

Object* InstantiateAt(Object* original, const Vector3& position, const Quaternion& rotation, Transform* parent) {
    return CloneOf(original, [&](GameObject* go) { return GameObject::Instantiate(go, position, rotation, parent); });
}

}  // namespace
}  // namespace engine

// Object's instance members (name, GetInstanceID, ToString) are registered
// by engine/lua/Binder.cpp; these are its class-level functions.
VELOR_LUA_BINDINGS(ObjectStatics) {
    using namespace engine::lua;
    using engine::Object;
    using engine::Transform;
    Transform* const noParent = nullptr;

    Class<Object>("Object")
        .Static("Destroy", &Object::Destroy, Defaults(0.0f))
        .Static("DestroyImmediate", &Object::DestroyImmediate)
        .Static("DontDestroyOnLoad", &Object::DontDestroyOnLoad)
        // The placed form first: its Vector3 second argument tells the two apart.
        .Static("Instantiate", &engine::InstantiateAt, Defaults(noParent))
        .Static("Instantiate", &engine::InstantiateUnder, Defaults(noParent, false))
        .Static("FindObjectOfType", &engine::detail::FindObjectOfClass, Defaults(false))
        .Static("FindObjectsOfType", &engine::detail::FindObjectsOfClass, Defaults(false));

    Class<engine::Asset>("Asset").Base<Object>();
}
