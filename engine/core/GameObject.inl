#pragma once
// Template members of GameObject and Component that walk the hierarchy.
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"

namespace engine {

namespace detail {
template <typename F>
bool WalkTree(Transform* t, bool includeInactive, F& visit) {
    GameObject* go = t->gameObject();
    if (go->destroying() || (!includeInactive && !go->activeInHierarchy())) return true;
    if (!visit(go)) return false;
    for (std::size_t i = 0; i < t->children().size(); ++i)
        if (!WalkTree(t->children()[i], includeInactive, visit)) return false;
    return true;
}
void ForEachLoadedScene(const std::function<void(SceneData&)>& visit);
}  // namespace detail

template <typename T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    T* found = nullptr;
    auto visit = [&](GameObject* go) {
        found = go->GetComponent<T>();
        return found == nullptr;
    };
    // The object itself is searched even when inactive only if asked to.
    detail::WalkTree(transform_, includeInactive, visit);
    return found;
}

template <typename T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    auto visit = [&](GameObject* go) {
        for (T* c : go->GetComponents<T>()) out.push_back(c);
        return true;
    };
    detail::WalkTree(transform_, includeInactive, visit);
    return out;
}

template <typename T>
T* GameObject::GetComponentInParent(bool includeInactive) const {
    for (Transform* t = transform_; t; t = t->parent()) {
        GameObject* go = t->gameObject();
        if (!includeInactive && !go->activeInHierarchy()) continue;
        if (T* c = go->GetComponent<T>()) return c;
    }
    return nullptr;
}

template <typename F>
void GameObject::ForEachObject(F&& visit) {
    detail::ForEachLoadedScene([&](SceneData& scene) {
        auto roots = scene.roots;  // visit may change the hierarchy
        auto each = [&](GameObject* go) {
            visit(go);
            return true;
        };
        for (Transform* r : roots) detail::WalkTree(r, true, each);
    });
}

template <typename T>
T* GameObject::FindObjectOfType(bool includeInactive) {
    T* found = nullptr;
    detail::ForEachLoadedScene([&](SceneData& scene) {
        if (found) return;
        auto visit = [&](GameObject* go) {
            found = go->GetComponent<T>();
            return found == nullptr;
        };
        for (Transform* r : scene.roots)
            if (!detail::WalkTree(r, includeInactive, visit)) break;
    });
    return found;
}

template <typename T>
std::vector<T*> GameObject::FindObjectsOfType(bool includeInactive) {
    std::vector<T*> out;
    detail::ForEachLoadedScene([&](SceneData& scene) {
        auto visit = [&](GameObject* go) {
            for (T* c : go->GetComponents<T>()) out.push_back(c);
            return true;
        };
        for (Transform* r : scene.roots) detail::WalkTree(r, includeInactive, visit);
    });
    return out;
}

template <typename T>
T* GameObject::MatchingComponent(const T* originalComponent) const {
    // The clone's components mirror the original's order.
    const GameObject* src = originalComponent->gameObject();
    for (std::size_t i = 0; i < src->components_.size() && i < components_.size(); ++i)
        if (src->components_[i] == originalComponent) return dynamic_cast<T*>(components_[i]);
    return nullptr;
}

template <typename T>
T* Component::GetComponent() const {
    return gameObject_->GetComponent<T>();
}
template <typename T>
std::vector<T*> Component::GetComponents() const {
    return gameObject_->GetComponents<T>();
}
template <typename T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return gameObject_->GetComponentInChildren<T>(includeInactive);
}
template <typename T>
T* Component::GetComponentInParent(bool includeInactive) const {
    return gameObject_->GetComponentInParent<T>(includeInactive);
}

}  // namespace engine
