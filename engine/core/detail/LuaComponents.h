#pragma once
// Component queries by Lua type token (a class table), shared by the Lua
// bindings of GameObject, Component and Object. Implemented in
// engine/core/wrap_GameObject.cpp. Internal to engine/core.
#include <vector>

namespace engine {

class Component;
class GameObject;
class Object;
struct ComponentType;

namespace lua {
struct ClassInfo;
}

namespace detail {

// Whether c is of the class or one of its bound subclasses.
bool ComponentIs(const Component* c, const lua::ClassInfo* cls);
// The component type a class token creates: the registered component type
// of the class's name (full, then last segment); null when none.
const ComponentType* ComponentTypeOf(const lua::ClassInfo* cls);

Component* GetComponentOf(const GameObject* go, const lua::ClassInfo* cls);
std::vector<Component*> GetComponentsOf(const GameObject* go, const lua::ClassInfo* cls);
Component* GetComponentInChildrenOf(const GameObject* go, const lua::ClassInfo* cls, bool includeInactive);
std::vector<Component*> GetComponentsInChildrenOf(const GameObject* go, const lua::ClassInfo* cls,
                                                  bool includeInactive);
Component* GetComponentInParentOf(const GameObject* go, const lua::ClassInfo* cls, bool includeInactive);
// Null with an error log when the class names no creatable component type.
Component* AddComponentOf(GameObject* go, const lua::ClassInfo* cls);

// Scene objects of every loaded scene: components of the class, or game
// objects for GameObject itself.
Object* FindObjectOfClass(const lua::ClassInfo* cls, bool includeInactive);
std::vector<Object*> FindObjectsOfClass(const lua::ClassInfo* cls, bool includeInactive);

}  // namespace detail
}  // namespace engine
