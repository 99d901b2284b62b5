/*
 * Builds, activates, messages, finds, clones and destroys the objects of a scene tree; an object
 * owns its components, and the first entry of that list is its transform. State flows down through
 * UpdateActiveInHierarchy, which combines an object's own flag with its parent's state and then
 * wakes, refreshes or stops the components. Cloned trees and those from CreateConstructing carry
 * constructing_, which holds them inactive until FinishConstruction clears the flag and runs that
 * same pass. Destruction marks a whole tree before OnDestroy is called on its components.
 * Component callbacks may change the tree in the middle of a loop, hence the loops by index, the
 * copied lists and the handles.
 */
#include "engine/core/GameObject.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "engine/log/Debug.h"
#include "engine/core/Errors.h"
#include "engine/core/FieldTable.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/core/detail/Scenes.h"

namespace engine {

namespace detail {
// Does nothing when there is no current runtime. The persistent scene comes last, and a visit has
// no way to stop the loop, so a search must remember its own hit. The visit must not add or remove
// loaded scenes, because the list is iterated in place.
void ForEachLoadedScene(const std::function<void(SceneData&)>& visit) {
    Runtime* rt = Runtime::Current();
    if (!rt) return;
    auto& scenes = rt->scenes();
    for (auto& s : scenes.loaded) visit(*s);
    if (scenes.persistent) visit(*scenes.persistent);
}
}  // namespace detail

// Leaves the object outside the tree: callers still have to attach the transform and run the
// activation pass. A null transformType means a plain Transform.
GameObject::GameObject(std::string name, SceneData* scene, const ComponentType* transformType)
    : Object(std::move(name)), scene_(scene) {
    if (!transformType) transformType = &TypeOf<Transform>();
    transform_ = static_cast<Transform*>(transformType->create());
    transform_->gameObject_ = this;
    transform_->type_ = transformType;
    transform_->phases_ = transform_->type_->phases;
    // Counts as awoken from the start, so the activation passes do not call Awake on a transform.
    // DestroyTreeNow has to exclude the transform from OnDestroy for the same reason.
    transform_->awoken_ = true;
    components_.push_back(transform_);
}

GameObject::~GameObject() {
    // Last added goes first, so the transform at index 0 outlives the other components while their
    // destructors run.
    for (auto it = components_.rbegin(); it != components_.rend(); ++it) delete *it;
}

GameObject* GameObject::Create(std::string name) { return Create(std::move(name), TypeOf<Transform>()); }

GameObject* GameObject::Create(std::string name, const ComponentType& transformType) {
    const ComponentType* kind = &transformType;
    // A type that is no transform or cannot be created is reported, but the caller still gets an
    // object, with a plain Transform.
    if (!kind->transformKind || !kind->create) {
        Debug::LogError("GameObject.Create: '" + kind->name + "' is not a kind of Transform");
        kind = &TypeOf<Transform>();
    }
    SceneData* scene = Runtime::Get().scenes().ActiveOrDefault();
    auto* go = new GameObject(std::move(name), scene, kind);
    go->transform_->AttachTo(nullptr, -1);
    // A new object has no parent here, so the state above it counts as active.
    go->UpdateActiveInHierarchy(true);
    return go;
}

Scene GameObject::scene() const { return Scene::Of(scene_); }

void GameObject::set_tag(std::string tag) {
    const auto& tags = Runtime::Get().tags();
    // An undefined tag is refused and the object keeps the tag it had.
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) {
        Debug::LogError("Tag: " + tag + " is not defined.", this);
        return;
    }
    tag_ = std::move(tag);
}

void GameObject::set_layer(int layer) {
    if (layer < 0 || layer > 31) {
        Debug::LogError("A game object can only be in one layer. The layer needs to be in the range [0...31]", this);
        return;
    }
    layer_ = layer;
}

// ---- activation -------------------------------------------------------------

void GameObject::SetActive(bool active) {
    // An object being destroyed ignores the call, so a callback during destruction cannot wake it
    // again.
    if (activeSelf_ == active || destroying_) return;
    activeSelf_ = active;
    Transform* p = transform_->parent();
    // Under an inactive parent only activeSelf_ changes: SetActive(true) gives false && true =
    // false, which equals the current state, so no callback runs. The stored flag takes effect
    // when the parent becomes active.
    UpdateActiveInHierarchy(p ? p->gameObject()->activeInHierarchy_ : true);
}

void GameObject::UpdateActiveInHierarchy(bool parentActive) {
    // Depth first with a stack of its own rather than recursion (trees may
    // be deep). Children may be added or removed by the callbacks: each
    // object walks a copy of its list, skips those that left, and hands each
    // child its own state at that moment.
    struct Frame {
        GameObject* go;
        std::vector<Transform*> children;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    auto update = [&stack](GameObject* go, bool aboveActive) {
        // constructing_ forces the result to false, so attaching or activating around a half-built
        // tree starts no lifecycle in it.
        const bool now = aboveActive && go->activeSelf_ && !go->constructing_;
        // An unchanged state ends the descent here, since the children depend on nothing else
        // above them. An active object still wakes its late components.
        if (now == go->activeInHierarchy_) {
            if (now) go->AwakeComponents();  // components added while inactive
            return;
        }
        // Must be set before the components are told: ActivateComponents does not enter its loop
        // while activeInHierarchy_ is false.
        go->activeInHierarchy_ = now;
        if (now) go->ActivateComponents();
        else go->DeactivateComponents();
        // The child list is copied after the callbacks above, so children they added are walked
        // too.
        stack.push_back({go, go->transform_->children_});
    };
    update(this, parentActive);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.children.size()) {
            stack.pop_back();
            continue;
        }
        // go and child are read out of the frame before update runs, because update may push onto
        // the stack and move its frames, leaving top dangling.
        GameObject* go = top.go;
        Transform* child = top.children[top.next++];
        if (child->parent_ == go->transform_) update(child->gameObject(), go->activeInHierarchy_);
    }
}

void GameObject::AwakeComponents() {
    // Goes by index because Awake may add components and so reallocate the list. A component added
    // that way to an active object was already woken by AddComponent and is skipped.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i];
        if (c->awoken_ || c->destroying_) continue;
        // Set before the call, so a nested pass started from inside Awake does not wake the same
        // component twice.
        c->awoken_ = true;
        Runtime::Guard(c, [&] { c->Awake(); });
        // Components further on stay unwoken and get their Awake at the next activation.
        if (!activeInHierarchy_) return;  // Awake deactivated its object
        c->RefreshLive();
    }
}

// Runs on the change from inactive to active, so unlike AwakeComponents it also refreshes
// components that woke earlier and went quiet with the object. The loop condition is tested again
// each round because a callback may deactivate the object.
void GameObject::ActivateComponents() {
    // Awake then OnEnable, one component after the other.
    for (std::size_t i = 0; i < components_.size() && activeInHierarchy_; ++i) {
        Component* c = components_[i];
        if (c->destroying_) continue;
        if (!c->awoken_) {
            c->awoken_ = true;
            Runtime::Guard(c, [&] { c->Awake(); });
            if (!activeInHierarchy_) return;
        }
        c->RefreshLive();
    }
}

// Expects activeInHierarchy_ to be false already. Coroutines end with deactivation, but pending
// invokes are kept; those are cancelled only when the component or its object is destroyed.
void GameObject::DeactivateComponents() {
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i];
        c->RefreshLive();
        if (auto* b = dynamic_cast<Behaviour*>(c)) Runtime::Get().StopCoroutines(b);
    }
}

// ---- components ---------------------------------------------------------------

Component* GameObject::AddComponent(const ComponentType& type) {
    if (destroying_) return nullptr;
    if (!type.create) {
        Debug::LogError("AddComponent: type '" + type.name + "' cannot be created", this);
        return nullptr;
    }
    if (type.transformKind) {
        // The one allowed case is giving an object with a plain Transform another transform kind.
        // Asking for a plain Transform, or for any kind when the plain one has already been
        // replaced, is refused with null.
        if (&type == &TypeOf<Transform>() || transform_->type_ != &TypeOf<Transform>()) {
            Debug::LogError("AddComponent: an object has exactly one Transform (it has a " +
                                transform_->type_->name + ")",
                            this);
            return nullptr;
        }
        return ReplaceTransform(type);
    }
    Component* c = type.create();
    c->gameObject_ = this;
    c->type_ = &type;
    c->phases_ = type.phases;
    components_.push_back(c);
    // On an inactive object, or one still under construction, the component just waits in the
    // list; the next activation pass wakes it.
    if (activeInHierarchy_) {
        c->awoken_ = true;
        Runtime::Guard(c, [&] { c->Awake(); });
        c->RefreshLive();
    }
    return c;
}

// Swaps the transform in place, without Awake or OnDestroy for either one. TakeOver has to run
// while the old transform still exists, and OnTookOver runs once it is gone. Pointers to the old
// transform are invalid afterwards.
Component* GameObject::ReplaceTransform(const ComponentType& type) {
    Transform* old = transform_;
    auto* t = static_cast<Transform*>(type.create());
    t->gameObject_ = this;
    t->type_ = &type;
    t->phases_ = type.phases;
    t->awoken_ = true;
    t->TakeOver(*old);
    // The new transform takes index 0, which CloneObject relies on when it starts copying
    // components at index 1.
    components_.front() = t;
    transform_ = t;
    // The old one leaves like a removed component (its handles die with it),
    // the new one arrives live when the object is active.
    old->destroying_ = true;
    old->RefreshLive();
    delete old;
    t->OnTookOver();
    t->RefreshLive();
    return t;
}

Component* GameObject::AddComponent(std::string_view typeName) {
    const ComponentType* type = ComponentType::Find(typeName);
    if (!type) {
        Debug::LogError("AddComponent: unknown component type '" + std::string(typeName) + "'", this);
        return nullptr;
    }
    return AddComponent(*type);
}

// Matches the exact type, so apart from the Transform case below, a component of a derived type is
// not found under its base's name. The first match in the order of adding wins, components being
// destroyed are passed over, and an unknown name gives null without a log entry.
Component* GameObject::GetComponent(std::string_view typeName) const {
    const ComponentType* type = ComponentType::Find(typeName);
    if (!type) return nullptr;
    if (type == &TypeOf<Transform>()) return transform_;  // whatever its kind
    for (Component* c : components_)
        if (c->type_ == type && !c->destroying_) return c;
    return nullptr;
}

// The caller must pass a component of this object other than its transform, since transform_ is
// not updated here. The component goes quiet first, then gets OnDestroy, and leaves the list only
// after that, so during the callback it is still attached to its object.
void GameObject::RemoveComponentNow(Component* c) {
    // Stops a second removal started from one of the component's own callbacks, which would
    // otherwise delete it twice.
    if (c->destroying_) return;
    c->destroying_ = true;
    c->RefreshLive();
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
        Runtime::Get().StopCoroutines(b);
        Runtime::Get().CancelInvokes(b, {});
    }
    // A component that never had Awake gets no OnDestroy either.
    if (c->awoken_) Runtime::Guard(c, [&] { c->OnDestroy(); });
    std::erase(components_, c);
    delete c;
}

void GameObject::NotifyComponents(void (Component::*method)()) {
    // A callback may destroy this object. The handle is tested after each call, before the loop
    // reads components_ again.
    Handle<GameObject> alive(this);
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i];
        if (!c->awoken_ || c->destroying_) continue;
        Runtime::Guard(c, [&] { (c->*method)(); });
        if (!alive) return;
    }
}

// ---- messages -------------------------------------------------------------------

namespace {
// Returns whether a component took the message. An inactive object receives nothing, and its
// components are not asked.
bool Deliver(GameObject* go, std::string_view method, const Variant& arg) {
    if (!go->activeInHierarchy()) return false;
    // Only components whose type answers by name are asked; an object
    // without any costs a loop over its components.
    const auto& components = go->components();
    std::size_t asked = 0;
    for (const Component* c : components) asked += c->type().answersByName() ? 1 : 0;
    if (asked == 0) return false;
    // Receivers may add or remove components: the ones asked are fixed now.
    std::vector<Handle<Component>> handles;
    handles.reserve(asked);
    for (Component* c : components)
        if (c->type().answersByName()) handles.emplace_back(c);
    bool found = false;
    // Every receiver still alive is called, even after one has answered. go is not touched from
    // here on, as a receiver may have destroyed it; one that merely deactivates the object does
    // not stop delivery to the rest.
    for (auto& h : handles)
        if (Component* c = h.get()) found |= c->ReceiveMessage(method, arg);
    return found;
}
void NoReceiver(std::string_view method, const GameObject* go, SendMessageOptions options) {
    if (options == SendMessageOptions::RequireReceiver)
        Debug::LogError("SendMessage " + std::string(method) + " has no receiver!", go);
}
}  // namespace

// Looks at component types only, so it can be true for an inactive object to which Deliver would
// hand nothing.
bool GameObject::AnswersMessages() const {
    for (const Component* c : components_)
        if (c->type().answersByName()) return true;
    return false;
}

void GameObject::SendMessage(std::string_view method, const Variant& arg, SendMessageOptions options) {
    if (!Deliver(this, method, arg)) NoReceiver(method, this, options);
}

void GameObject::SendMessageUpwards(std::string_view method, const Variant& arg, SendMessageOptions options) {
    bool found = false;
    // The object and its ancestors are fixed before the first delivery, so a receiver that moves
    // or destroys part of the chain does not change who is asked. Inactive links are passed over
    // by Deliver, and a missing receiver is reported once for the whole chain.
    std::vector<Handle<GameObject>> chain;
    for (Transform* t = transform_; t; t = t->parent()) chain.emplace_back(t->gameObject());
    for (auto& h : chain)
        if (GameObject* go = h.get()) found |= Deliver(go, method, arg);
    if (!found) NoReceiver(method, this, options);
}

void GameObject::BroadcastMessage(std::string_view method, const Variant& arg, SendMessageOptions options) {
    std::vector<Handle<GameObject>> all;
    // Returning true keeps the walk going. Objects are collected first and called later, so
    // receivers cannot disturb the walk.
    auto collect = [&](GameObject* go) {
        all.emplace_back(go);
        return true;
    };
    detail::WalkTree(transform_, false, collect);
    bool found = false;
    for (auto& h : all)
        if (GameObject* go = h.get()) found |= Deliver(go, method, arg);
    if (!found) NoReceiver(method, this, options);
}

// ---- lookup ---------------------------------------------------------------------

GameObject* GameObject::Find(std::string_view path) {
    // A leading slash ties the first name to scene roots; without it the first name may match
    // further down. "/A/B/C" becomes first "A" and rest "B/C". For "A" there is no slash, so rest
    // is empty and the object itself is the hit; "A/" ends up the same way.
    if (path.empty()) return nullptr;
    const bool fromRoot = path.front() == '/';
    if (fromRoot) path.remove_prefix(1);
    const std::size_t slash = path.find('/');
    const std::string_view first = path.substr(0, slash);
    const std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);

    GameObject* found = nullptr;
    detail::ForEachLoadedScene([&](SceneData& scene) {
        // Later scenes are still visited after a hit, so they return at once.
        if (found) return;
        auto visit = [&](GameObject* go) {
            if (go->name() != first) return true;
            GameObject* hit = go;
            // A matching first name whose remaining path leads nowhere, or to an inactive object,
            // does not end the search: with two objects named "A", the second is tried for "A/B"
            // if the first has no "B".
            if (!rest.empty()) {
                Transform* t = go->transform()->Find(rest);
                hit = t && t->gameObject()->activeInHierarchy() ? t->gameObject() : nullptr;
            }
            if (hit) found = hit;
            return found == nullptr;
        };
        for (Transform* r : scene.roots) {
            // For a rooted path only the roots themselves are compared with the first name, and
            // inactive roots are passed over.
            if (fromRoot) {
                if (r->gameObject()->activeInHierarchy() && !visit(r->gameObject())) break;
            } else if (!detail::WalkTree(r, false, visit)) {
                break;
            }
        }
    });
    return found;
}

// Gives the first hit by scene, then by root, or null. found is tested in the visit to end the
// current walk and again per root to skip the remaining ones.
GameObject* GameObject::FindWithTag(std::string_view tag) {
    GameObject* found = nullptr;
    detail::ForEachLoadedScene([&](SceneData& scene) {
        auto visit = [&](GameObject* go) {
            if (go->CompareTag(tag)) found = go;
            return found == nullptr;
        };
        for (Transform* r : scene.roots)
            if (!found) detail::WalkTree(r, false, visit);
    });
    return found;
}

// The visit always returns true, so matches from all scenes are gathered. The result holds plain
// pointers, which do not survive the destruction of their objects.
std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
    std::vector<GameObject*> out;
    detail::ForEachLoadedScene([&](SceneData& scene) {
        auto visit = [&](GameObject* go) {
            if (go->CompareTag(tag)) out.push_back(go);
            return true;
        };
        for (Transform* r : scene.roots) detail::WalkTree(r, false, visit);
    });
    return out;
}

// ---- cloning --------------------------------------------------------------------

namespace {
// Maps the objects and components of an original tree to their copies.
class CloneContext final : public FieldContext {
public:
    std::unordered_map<const Object*, Object*> copies;
    // Pairs waiting for their field copy. Transforms are not listed, as CloneObject copies them
    // directly.
    std::vector<std::pair<const Component*, Component*>> components;
    // A reference to something outside the cloned tree comes back unchanged, so the copy shares it
    // with the original; null also stays null.
    Object* Remap(Object* original) override {
        auto it = copies.find(original);
        return it == copies.end() ? original : it->second;
    }
};
}  // namespace

// src must not be null. The returned tree is attached but still marked as constructing, so the
// caller has to finish it with FinishConstruction.
GameObject* GameObject::CloneTree(const GameObject* src, Transform* parent, SceneData* scene) {
    // The source tree is listed (preorder, each entry with its parent's
    // index) before anything is created: the copy may be made inside the
    // original (Instantiate(x, x.transform)), and must not copy itself. A
    // list and a stack instead of recursion keep deep trees off the thread's
    // stack.
    constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);
    std::vector<std::pair<const GameObject*, std::size_t>> tree;
    std::vector<std::pair<const GameObject*, std::size_t>> stack{{src, kNoParent}};
    while (!stack.empty()) {
        const auto entry = stack.back();
        stack.pop_back();
        const std::size_t index = tree.size();
        tree.push_back(entry);
        const auto& children = entry.first->transform_->children_;
        // Pushed in reverse so that the first child is popped first. For R with children A and B,
        // and C under A, the list becomes R (no parent), A (0), C (1), B (0).
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.emplace_back((*it)->gameObject(), index);
    }
    CloneContext ctx;
    std::vector<GameObject*> copies;
    copies.reserve(tree.size());
    // copies grows in step with tree, and a parent precedes its children there, so copies[p]
    // already exists when a child needs it.
    for (const auto& [original, p] : tree)
        copies.push_back(CloneObject(original, p == kNoParent ? parent : copies[p]->transform_, scene, ctx));
    GameObject* root = copies.front();
    // Fields go once every copy exists, so references inside the tree can
    // be re-pointed to the copies.
    for (const auto& pair : ctx.components) {
        const Component* original = pair.first;
        Component* copy = pair.second;
        Runtime::Guard(copy, [&] {
            for (const FieldInfo& f : original->type_->fields().fields) f.copy(copy, original, ctx);
            copy->CopyFrom(*original);
        });
    }
    return root;
}

GameObject* GameObject::CloneObject(const GameObject* src, Transform* parent, SceneData* scene,
                                    FieldContext& context) {
    // The context must be the CloneContext made by CloneTree; the cast is not checked.
    auto& ctx = static_cast<CloneContext&>(context);
    auto* go = new GameObject(src->name(), scene, src->transform_->type_);
    go->constructing_ = true;
    go->tag_ = src->tag_;
    go->layer_ = src->layer_;
    // An original that was switched off gives a copy that stays inactive after construction ends.
    go->activeSelf_ = src->activeSelf_;
    ctx.copies[src] = go;
    ctx.copies[src->transform_] = go->transform_;
    go->transform_->CopyFrom(*src->transform_);
    // Starts at 1 because the constructor has already made the transform at index 0.
    for (std::size_t i = 1; i < src->components_.size(); ++i) {
        const Component* original = src->components_[i];
        // Components left out here get no entry in the map, so a copied reference to one still
        // points at the original.
        if (original->destroying_ || !original->type_->create) continue;
        Component* c = original->type_->create();
        c->gameObject_ = go;
        c->type_ = original->type_;
        c->phases_ = original->phases_;
        // Written straight to the field, so the copy has the right setting before its Awake and no
        // callback runs while the tree is incomplete.
        if (auto* b = dynamic_cast<Behaviour*>(c)) b->enabled_ = static_cast<const Behaviour*>(original)->enabled_;
        go->components_.push_back(c);
        ctx.copies[original] = c;
        ctx.components.emplace_back(original, c);
    }
    go->transform_->AttachTo(parent, -1);
    return go;
}

namespace {
// The tree in preorder, without recursion (trees may be deep).
void CollectTree(GameObject* root, std::vector<GameObject*>& out) {
    // Each object is listed before its descendants; DestroyTreeNow depends on this when it deletes
    // the list backwards.
    std::vector<GameObject*> stack{root};
    while (!stack.empty()) {
        GameObject* go = stack.back();
        stack.pop_back();
        out.push_back(go);
        const auto& children = go->transform()->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back((*it)->gameObject());
    }
}
}  // namespace

GameObject* GameObject::CreateConstructing(std::string name, SceneData* scene, Transform* parent,
                                           const ComponentType* transformType) {
    // With a parent given, the parent's scene wins and the scene argument is ignored.
    auto* go = new GameObject(std::move(name), parent ? parent->gameObject()->scene_ : scene, transformType);
    go->constructing_ = true;
    go->transform_->AttachTo(parent, -1);
    return go;
}

void GameObject::FinishConstruction(GameObject* root) {
    std::vector<GameObject*> tree;
    CollectTree(root, tree);
    // The flag is cleared on the whole tree before any callback. A child still marked when the
    // pass reached it would come out inactive and miss its Awake.
    for (GameObject* go : tree) go->constructing_ = false;
    Transform* p = root->transform_->parent();
    // The pass below runs callbacks that may destroy the parent or the new tree, so the parent is
    // reached through a handle afterwards and root is not used again.
    Handle<Transform> parent(p);
    root->UpdateActiveInHierarchy(p ? p->gameObject()->activeInHierarchy_ : true);
    if (Transform* q = parent.get()) q->gameObject()->NotifyComponents(&Component::OnTransformChildrenChanged);
}

GameObject* GameObject::InstantiatePlaced(const GameObject* original, Transform* parent,
                                          const std::function<void(Transform&)>& place) {
    if (!original) {
        Debug::LogError("Instantiate: the object to instantiate is null");
        return nullptr;
    }
    // A clone under a parent joins that parent's scene, which need not be the active one.
    SceneData* scene = parent ? parent->gameObject()->scene_ : Runtime::Get().scenes().ActiveOrDefault();
    GameObject* clone = CloneTree(original, parent, scene);
    // Only the top object is renamed, "Crate" to "Crate(Clone)"; its descendants keep their names.
    clone->set_name(original->name() + "(Clone)");
    if (place) place(*clone->transform_);
    // The lifecycle starts once the copy is placed.
    FinishConstruction(clone);
    return clone;
}

GameObject* GameObject::Instantiate(const GameObject* original, Transform* parent, bool instantiateInWorldSpace) {
    // A null original is passed on too, so that the error is logged in one place. The null
    // placement leaves the transform as cloned.
    if (!instantiateInWorldSpace || !parent || !original) return InstantiatePlaced(original, parent, nullptr);
    // Keeps the original's position and rotation under the new parent; scale is not adjusted. The
    // lambda may capture both by reference because it runs before this function returns.
    const Vector3 position = original->transform_->position();
    const Quaternion rotation = original->transform_->rotation();
    return InstantiatePlaced(original, parent, [&](Transform& t) { t.SetPositionAndRotation(position, rotation); });
}

GameObject* GameObject::Instantiate(const GameObject* original, const Vector3& position, const Quaternion& rotation,
                                    Transform* parent) {
    return InstantiatePlaced(original, parent, [&](Transform& t) { t.SetPositionAndRotation(position, rotation); });
}

// ---- destruction ----------------------------------------------------------------

void GameObject::DestroyTreeNow() {
    // A callback that destroys the same tree again returns here.
    if (destroying_) return;
    // Disable the whole tree first, then tell every component it goes.
    std::vector<GameObject*> tree;
    CollectTree(this, tree);
    // Marked before any callback, so AddComponent and SetActive already refuse on the entire tree.
    for (GameObject* go : tree) go->destroying_ = true;
    for (GameObject* go : tree) {
        go->activeInHierarchy_ = false;
        for (Component* c : go->components_) {
            // Also makes RemoveComponentNow return at once, so OnDestroy callbacks cannot delete a
            // component that the loops below still visit.
            c->destroying_ = true;
            c->RefreshLive();
            if (auto* b = dynamic_cast<Behaviour*>(c)) {
                Runtime::Get().StopCoroutines(b);
                Runtime::Get().CancelInvokes(b, {});
            }
        }
    }
    // OnDestroy starts only when the whole tree has gone quiet, and skips components that never
    // woke.
    for (GameObject* go : tree)
        for (std::size_t i = 0; i < go->components_.size(); ++i) {
            Component* c = go->components_[i];
            if (c->awoken_ && c != go->transform_) Runtime::Guard(c, [&] { c->OnDestroy(); });
        }
    // Taken before Detach, after which the transform no longer leads to its old parent.
    Handle<Transform> parent(transform_->parent());
    transform_->Detach();
    // Children first, so that each object leaves its parent's list intact.
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) delete *it;
    // A parent that is being destroyed itself is not told about the lost child.
    if (Transform* p = parent.get(); p && !p->gameObject()->destroying())
        p->gameObject()->NotifyComponents(&Component::OnTransformChildrenChanged);
}

}  // namespace engine
