/*
 * Gives Lua scripts GameObject and its component queries. The detail functions take a bound class
 * token instead of a C++ template argument: they fetch components as plain Component pointers and
 * keep those that ComponentIs accepts. Creation goes the other way, with ComponentTypeOf turning
 * the token into a ComponentType that GameObject can build. The binding block registers these
 * functions as overloads next to the plain GameObject members, and a module step then makes the
 * class table callable, so GameObject(name, types) creates an object with its components. The
 * global GameObject table and its metatable must exist by the time that step runs.
 */
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/core/detail/LuaComponents.h"
#include "engine/lua/Binder.h"

namespace engine {
namespace detail {

namespace {

// The bound class of an object: its C++ type, else its registered type name
// (scripted components carry their script's class name).
const lua::ClassInfo* BoundClassOf(const Object* o) {
    // typeid on the dereferenced pointer gives the dynamic type, so a derived object held as
    // Object* finds its own class first. The pointer must not be null. The result can still be
    // null when neither lookup knows the object.
    if (const lua::ClassInfo* c = lua::FindClass(typeid(*o))) return c;
    return lua::FindClassByName(o->GetTypeName());
}

// Exact type equality: a class derived from the given type does not match here. ComponentIs relies
// on this to pick out the few engine bases before it looks at inheritance.
bool Is(const lua::ClassInfo* cls, const std::type_info& type) { return cls->type == std::type_index(type); }

template <typename F>
Component* FirstOf(const std::vector<Component*>& list, const lua::ClassInfo* cls, F&& extra) {
    // List order decides: the first component that passes both tests wins, and null means that
    // none did.
    for (Component* c : list)
        if (extra(c) && ComponentIs(c, cls)) return c;
    return nullptr;
}

std::vector<Component*> Filter(std::vector<Component*> list, const lua::ClassInfo* cls) {
    // The list was taken by value, so erasing works on this function's own copy and the remaining
    // components keep their order.
    std::erase_if(list, [cls](Component* c) { return !ComponentIs(c, cls); });
    return list;
}

}  // namespace

// The single matching rule behind the queries below. A null component or class matches nothing, so
// a lookup with a null class comes back empty instead of failing.
bool ComponentIs(const Component* c, const lua::ClassInfo* cls) {
    if (c == nullptr || cls == nullptr) return false;
    // The engine's own bases by C++ type, so a component whose class has no
    // binding still answers to them.
    if (Is(cls, typeid(Object)) || Is(cls, typeid(Component))) return true;
    // The dynamic_cast also accepts types derived from Behaviour that have no bound class of their
    // own, which the IsA test further down would turn away. The Transform line works the same way.
    if (Is(cls, typeid(Behaviour))) return dynamic_cast<const Behaviour*>(c) != nullptr;
    if (Is(cls, typeid(Transform))) return dynamic_cast<const Transform*>(c) != nullptr;
    const lua::ClassInfo* own = BoundClassOf(c);
    // The remaining classes go by the bound class chain: asking for a base class also finds
    // components whose bound class descends from it.
    return own != nullptr && own->IsA(cls);
}

// Maps a class token to something that can be created. Transform is answered directly, then the
// full bound name is tried, then its short form. Null means that no component type is registered
// under either name.
const ComponentType* ComponentTypeOf(const lua::ClassInfo* cls) {
    if (cls == nullptr) return nullptr;
    if (Is(cls, typeid(Transform))) return &TypeOf<Transform>();
    if (const ComponentType* t = ComponentType::Find(cls->name)) return t;
    return ComponentType::Find(ShortTypeName(cls->name));
}

Component* GetComponentOf(const GameObject* go, const lua::ClassInfo* cls) {
    return FirstOf(go->GetComponents<Component>(), cls, [](Component*) { return true; });
}

std::vector<Component*> GetComponentsOf(const GameObject* go, const lua::ClassInfo* cls) {
    return Filter(go->GetComponents<Component>(), cls);
}

// Works like GetComponentOf but over the list gathered from the tree. includeInactive is applied
// while that list is gathered, so the match itself only has to look at the class.
Component* GetComponentInChildrenOf(const GameObject* go, const lua::ClassInfo* cls, bool includeInactive) {
    return FirstOf(go->GetComponentsInChildren<Component>(includeInactive), cls, [](Component*) { return true; });
}

std::vector<Component*> GetComponentsInChildrenOf(const GameObject* go, const lua::ClassInfo* cls,
                                                  bool includeInactive) {
    return Filter(go->GetComponentsInChildren<Component>(includeInactive), cls);
}

// The walk starts at the object itself, not at its parent, and goes up to the root, so the nearest
// match wins.
Component* GetComponentInParentOf(const GameObject* go, const lua::ClassInfo* cls, bool includeInactive) {
    for (Transform* t = go->transform(); t != nullptr; t = t->parent()) {
        const GameObject* up = t->gameObject();
        // An inactive object is stepped over, but the loop still moves on to its parent. If A
        // holds B and only B is inactive, a search from B skips B's components and can still
        // answer with one on A.
        if (!includeInactive && !up->activeInHierarchy()) continue;
        if (Component* c = GetComponentOf(up, cls)) return c;
    }
    return nullptr;
}

// A token without a component type falls through to the overload that takes a name, so the caller
// gets that overload's result and its log entry.
Component* AddComponentOf(GameObject* go, const lua::ClassInfo* cls) {
    if (const ComponentType* type = ComponentTypeOf(cls)) return go->AddComponent(*type);
    return go->AddComponent(std::string_view(cls->name));  // logs the unknown type
}

// GameObject is not a component, so it needs its own walk over the objects; other classes are
// filtered out of the component list. The class must not be null, because Is reads it at once.
std::vector<Object*> FindObjectsOfClass(const lua::ClassInfo* cls, bool includeInactive) {
    std::vector<Object*> out;
    if (Is(cls, typeid(GameObject))) {
        GameObject::ForEachObject([&](GameObject* go) {
            if (includeInactive || go->activeInHierarchy()) out.push_back(go);
        });
        return out;
    }
    for (Component* c : GameObject::FindObjectsOfType<Component>(includeInactive))
        if (ComponentIs(c, cls)) out.push_back(c);
    return out;
}

Object* FindObjectOfClass(const lua::ClassInfo* cls, bool includeInactive) {
    if (Is(cls, typeid(GameObject))) {
        // For GameObject the whole list is built and its first entry taken, so both functions
        // agree on the order. The component search below stops at the first match instead.
        auto all = FindObjectsOfClass(cls, includeInactive);
        return all.empty() ? nullptr : all.front();
    }
    for (Component* c : GameObject::FindObjectsOfType<Component>(includeInactive))
        if (ComponentIs(c, cls)) return c;
    return nullptr;
}

}  // namespace detail

namespace {

// A component by registered component name, else by bound class name.
Component* ComponentByName(const GameObject& go, std::string_view name) {
    // The registered name goes first, and the class lookup is the fallback. Because the fallback
    // uses GetComponentOf, the name of a bound base class also finds a component of a derived
    // class.
    if (Component* c = go.GetComponent(name)) return c;
    const lua::ClassInfo* cls = lua::FindClassByName(name);
    return cls ? detail::GetComponentOf(&go, cls) : nullptr;
}

// GameObject(name, Type...): Create plus AddComponent of each type token.
int NewGameObject(lua_State* L) {
    // A __call handler receives the called table as argument 1. Removing it shifts the rest down:
    // GameObject("A", T) arrives as table, "A", T and leaves the name at 1 and the types from 2.
    lua_remove(L, 1);  // the class table
    return lua::RunBound(L, "GameObject", [](lua_State* L) -> int {
        const int n = lua_gettop(L);
        std::string name = "New Game Object";
        // A missing or nil name keeps the default, so a script can pass nil and still list types
        // after it.
        if (n >= 1 && !lua_isnil(L, 1)) name = std::string(lua::CheckStringView(L, 1));
        std::vector<const lua::ClassInfo*> types;
        for (int i = 2; i <= n; ++i) {
            const lua::ClassInfo* cls = lua::ClassOf(L, i);
            // The types are checked before anything is created, so a wrong argument raises its
            // error without leaving a half-built object in the scene.
            if (cls == nullptr) lua::ThrowExpected(L, i, "class");
            types.push_back(cls);
        }
        // A transform kind among the types (a RectTransform) is the object's
        // transform from the start instead of replacing its Transform.
        const ComponentType* kind = nullptr;
        // The first transform kind in the list wins. Plain Transform is left out because it needs
        // no special Create call.
        for (const lua::ClassInfo* cls : types)
            if (const ComponentType* t = detail::ComponentTypeOf(cls);
                t && t->transformKind && t != &TypeOf<Transform>() && !kind)
                kind = t;
        GameObject* go = kind ? GameObject::Create(std::move(name), *kind) : GameObject::Create(std::move(name));
        // Entries that resolve to the chosen kind are skipped, repeats included, since Create has
        // already supplied it. With GameObject("A", RectTransform, T), the object is created with
        // a RectTransform and only T is added here.
        for (const lua::ClassInfo* cls : types)
            if (!kind || detail::ComponentTypeOf(cls) != kind) detail::AddComponentOf(go, cls);
        lua::Push(L, go);
        return 1;
    });
}

}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(GameObject) {
    using namespace engine::lua;
    using engine::Component;
    using engine::GameObject;
    using engine::SendMessageOptions;
    using engine::Variant;
    namespace d = engine::detail;
    // One set of defaults shared by the three message methods: an empty value, and a receiver is
    // required unless the script passes other options.
    const auto message = Defaults(Variant(), SendMessageOptions::RequireReceiver);

    // GetComponent and AddComponent are each registered twice, once for a class token and once for
    // a name, so scripts can write GetComponent(T) or GetComponent("T").
    Class<GameObject>("GameObject")
        .Base<engine::Object>()
        .Static("Create", static_cast<GameObject* (*)(std::string)>(&GameObject::Create),
                Defaults(std::string("New Game Object")))
        .Static("Find", &GameObject::Find)
        .Static("FindWithTag", &GameObject::FindWithTag)
        .Static("FindGameObjectWithTag", &GameObject::FindWithTag)
        .Static("FindGameObjectsWithTag", &GameObject::FindGameObjectsWithTag)
        .Property("transform", &GameObject::transform)
        .Property("gameObject", &GameObject::gameObject)
        .Property("tag", &GameObject::tag, &GameObject::set_tag)
        .Property("layer", &GameObject::layer, &GameObject::set_layer)
        .Property("activeSelf", &GameObject::activeSelf)
        .Property("activeInHierarchy", &GameObject::activeInHierarchy)
        .Property("scene", &GameObject::scene)
        .Method("SetActive", &GameObject::SetActive)
        .Method("CompareTag", &GameObject::CompareTag)
        .Method("GetComponent", [](const GameObject& go, const ClassInfo* cls) { return d::GetComponentOf(&go, cls); })
        .Method("GetComponent", &engine::ComponentByName)
        .Method("GetComponents", [](const GameObject& go, const ClassInfo* cls) { return d::GetComponentsOf(&go, cls); })
        .Method("GetComponentInChildren",
                [](const GameObject& go, const ClassInfo* cls, bool includeInactive) {
                    return d::GetComponentInChildrenOf(&go, cls, includeInactive);
                },
                Defaults(false))
        .Method("GetComponentsInChildren",
                [](const GameObject& go, const ClassInfo* cls, bool includeInactive) {
                    return d::GetComponentsInChildrenOf(&go, cls, includeInactive);
                },
                Defaults(false))
        .Method("GetComponentInParent",
                [](const GameObject& go, const ClassInfo* cls, bool includeInactive) {
                    return d::GetComponentInParentOf(&go, cls, includeInactive);
                },
                Defaults(false))
        .Method("AddComponent", [](GameObject& go, const ClassInfo* cls) { return d::AddComponentOf(&go, cls); })
        .Method("AddComponent",
                [](GameObject& go, std::string_view name) -> Component* { return go.AddComponent(name); })
        .Method("SendMessage", &GameObject::SendMessage, message)
        .Method("SendMessageUpwards", &GameObject::SendMessageUpwards, message)
        .Method("BroadcastMessage", &GameObject::BroadcastMessage, message);

    RegisterModule([](lua_State* L) {
        // lua_getglobal pushes one value whatever its type, while lua_getmetatable pushes nothing
        // when there is no metatable. That is why the metatable is popped inside the branch and
        // the global outside it; moving either pop would unbalance the stack.
        if (lua_getglobal(L, "GameObject") == LUA_TTABLE && lua_getmetatable(L, -1)) {
            lua_pushcfunction(L, &engine::NewGameObject);
            // Lua looks for __call in the metatable of the called value, so the function goes
            // there and not into the class table itself.
            lua_setfield(L, -2, "__call");
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    });
}
