#pragma once
// Scene objects: a name, a tag, a layer, an active flag, a Transform and a
// list of components. Owned by their scene; refer to them with Handle<>.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace engine {

class Transform;
class FieldContext;
struct SceneData;
class Scene;

class GameObject final : public Object {
public:
    // Creates an active object at the root of the active scene.
    static GameObject* Create(std::string name = "New Game Object");
    // The same, holding a transform of the given kind from the start (a
    // RectTransform for UI objects), which saves replacing its Transform.
    // A type that is no transform kind is an error; the object gets a Transform.
    static GameObject* Create(std::string name, const ComponentType& transformType);
    template <typename T>
        requires std::is_base_of_v<Component, T>
    static GameObject* CreateWithTransform(std::string name = "New Game Object") {
        return Create(std::move(name), TypeOf<T>());
    }
    std::string_view GetTypeName() const override { return "GameObject"; }

    Transform* transform() const { return transform_; }
    GameObject* gameObject() { return this; }

    const std::string& tag() const { return tag_; }
    // Tags must be defined in the application's settings ("Untagged" always is).
    void set_tag(std::string tag);
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    void set_layer(int layer);

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    Scene scene() const;

    // ---- components -------------------------------------------------
    template <typename T>
    T* AddComponent() {
        static_assert(std::is_base_of_v<Component, T>);
        return static_cast<T*>(AddComponent(TypeOf<T>()));
    }
    // Creates a component by type (or registered type name); null with an
    // error log when the type is unknown or cannot be created.
    //
    // A transform kind (a RectTransform) replaces the object's plain
    // Transform in place: parent, sibling index, children, local pose, scene
    // and hasChanged carry over, and the old Transform is destroyed at once
    // (handles to it read as null; transform() answers the new one). An
    // object whose transform is not a plain Transform takes no other kind.
    Component* AddComponent(const ComponentType& type);
    Component* AddComponent(std::string_view typeName);

    template <typename T>
    T* GetComponent() const {
        for (Component* c : components_)
            if (auto* t = dynamic_cast<T*>(c); t && !c->destroying_) return t;
        return nullptr;
    }
    Component* GetComponent(std::string_view typeName) const;
    template <typename T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (Component* c : components_)
            if (auto* t = dynamic_cast<T*>(c); t && !c->destroying_) out.push_back(t);
        return out;
    }
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <typename T>
    T* GetComponentInParent(bool includeInactive = false) const;
    const std::vector<Component*>& components() const { return components_; }

    // Calls a notification (OnTransformChildrenChanged...) on each awake
    // component, each call Guarded; stops if a handler destroys the object.
    void NotifyComponents(void (Component::*method)());

    // ---- messages ---------------------------------------------------
    void SendMessage(std::string_view method, const Variant& arg = {},
                     SendMessageOptions options = SendMessageOptions::RequireReceiver);
    void SendMessageUpwards(std::string_view method, const Variant& arg = {},
                            SendMessageOptions options = SendMessageOptions::RequireReceiver);
    void BroadcastMessage(std::string_view method, const Variant& arg = {},
                          SendMessageOptions options = SendMessageOptions::RequireReceiver);
    // Whether any component's type answers by name: a sender that builds
    // an argument for each object (contact reports) skips the others.
    bool AnswersMessages() const;

    // ---- lookup -----------------------------------------------------
    // An active object by name, or by path ("Root/Child/Leaf", "/Root/Child").
    static GameObject* Find(std::string_view nameOrPath);
    static GameObject* FindWithTag(std::string_view tag);
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

    template <typename T>
    static T* FindObjectOfType(bool includeInactive = false);
    template <typename T>
    static std::vector<T*> FindObjectsOfType(bool includeInactive = false);

    // Walks every object of every loaded scene (persistent one included) in
    // hierarchy order.
    template <typename F>
    static void ForEachObject(F&& visit);

    // ---- cloning ----------------------------------------------------
    // Clones the tree of `original` under `parent` (null: scene root), keeping
    // its local pose or placing it at the given world pose.
    static GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr,
                                   bool instantiateInWorldSpace = false);
    static GameObject* Instantiate(const GameObject* original, const Vector3& position,
                                   const Quaternion& rotation, Transform* parent = nullptr);
    template <typename T>
        requires std::is_base_of_v<Component, T>
    static T* Instantiate(const T* original, Transform* parent = nullptr) {
        if (!original) return nullptr;
        GameObject* clone = Instantiate(original->gameObject(), parent);
        return clone ? clone->MatchingComponent(original) : nullptr;
    }

    bool destroying() const { return destroying_; }

private:
    friend class Object;
    friend class Component;
    friend class Transform;
    friend class Runtime;
    friend class SceneManager;
    friend struct DocumentAccess;

    GameObject(std::string name, SceneData* scene, const ComponentType* transformType = nullptr);
    ~GameObject() override;

    // An object under construction: it takes no lifecycle calls until
    // FinishConstruction.
    static GameObject* CreateConstructing(std::string name, SceneData* scene, Transform* parent,
                                          const ComponentType* transformType = nullptr);
    static void FinishConstruction(GameObject* root);
    void UpdateActiveInHierarchy(bool parentActive);
    void ActivateComponents();
    void DeactivateComponents();
    void AwakeComponents();
    void DestroyTreeNow();
    void RemoveComponentNow(Component* c);
    Component* ReplaceTransform(const ComponentType& type);
    static GameObject* InstantiatePlaced(const GameObject* original, Transform* parent,
                                         const std::function<void(Transform&)>& place);
    static GameObject* CloneTree(const GameObject* src, Transform* parent, SceneData* scene);
    // One object and its components, without fields or children.
    static GameObject* CloneObject(const GameObject* src, Transform* parent, SceneData* scene,
                                   FieldContext& context);
    template <typename T>
    T* MatchingComponent(const T* originalComponent) const;

    Transform* transform_ = nullptr;
    std::vector<Component*> components_;
    std::string tag_ = "Untagged";
    SceneData* scene_ = nullptr;  // the scene of the tree's root
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool destroying_ = false;
    bool constructing_ = false;  // components are added without lifecycle calls
};

}  // namespace engine

#include "engine/core/GameObject.inl"
