/*
 * Registers each engine object in a slot table for as long as it lives, and routes requests to
 * destroy one by its kind. Construction takes a slot and Unregister gives it back, raising the
 * slot's generation. Destroy queues objects and components with the Runtime, while
 * DestroyImmediate removes them during the call; both refuse transforms.
 */
#include "engine/core/Object.h"

#include <cxxabi.h>

#include <memory>

#include "engine/core/Asset.h"
#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/core/detail/Scenes.h"
#include "engine/log/Debug.h"

namespace engine {

// Free slots form a list through nextFree, headed by freeHead_; 0 ends the list, so it cannot
// stand for a free slot.
std::uint32_t ObjectRegistry::Add(Object* object) {
    std::uint32_t slot;
    if (freeHead_ != 0) {
        slot = freeHead_;
        freeHead_ = slots_[slot].nextFree;
    } else {
        slot = static_cast<std::uint32_t>(slots_.size());
        slots_.push_back(Slot{});
    }
    slots_[slot].object = object;
    slots_[slot].nextFree = 0;
    ++live_;
    return slot;
}

void ObjectRegistry::Remove(std::uint32_t slot) {
    if (slot == 0 || slot >= slots_.size() || !slots_[slot].object) return;
    Slot& s = slots_[slot];
    s.object = nullptr;
    // The raised generation tells a later tenant of this slot from the object just removed; on
    // wrapping it skips 0.
    ++s.generation;
    if (s.generation == 0) s.generation = 1;
    // Last freed, first reused: after removing slots 5 and then 8, Add gives 8, then 5.
    s.nextFree = freeHead_;
    freeHead_ = slot;
    --live_;
}

Object::Object() : Object(std::string{}) {}

Object::Object(std::string name)
    : name_(std::move(name)), instanceId_(++nextInstanceId_), slot_(ObjectRegistry::Add(this)) {}

Object::~Object() { Unregister(); }

void Object::Unregister() {
    if (slot_ == 0) return;
    ObjectRegistry::Remove(slot_);
    // Makes the destructor's call do nothing after an earlier one, which could otherwise free a
    // slot already given to another object.
    slot_ = 0;
}

std::string Object::ToString() const { return name_ + " (" + std::string(GetTypeName()) + ")"; }

std::string DescribeObject(const Object* object) { return object ? object->ToString() : "null"; }

void ThrowMissingReference(std::string_view typeName) {
    std::string name(typeName);
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free; if it fails, the raw name
    // stays in the message.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), std::free);
    if (status == 0 && demangled) name = demangled.get();
    throw MissingReferenceError("The object of type '" + name +
                                "' has been destroyed but you are still trying to access it.");
}

// ---- destruction ---------------------------------------------------------

void Object::Destroy(Object* object, float delay) {
    if (!object) return;
    if (auto* asset = dynamic_cast<Asset*>(object)) {
        // Assets go at once, whatever the delay.
        asset->DestroyNow();
        return;
    }
    if (auto* t = dynamic_cast<Transform*>(object)) {
        Debug::LogError("Destroying the transform component is not allowed: destroy the object instead", t);
        return;
    }
    Runtime::Get().QueueDestroy(object, delay);
}

void Object::DestroyImmediate(Object* object) {
    if (!object) return;
    if (auto* go = dynamic_cast<GameObject*>(object)) {
        go->DestroyTreeNow();
    } else if (auto* t = dynamic_cast<Transform*>(object)) {
        // Tested before Component, whose branch would otherwise remove the transform from its
        // object.
        Debug::LogError("Destroying the transform component is not allowed: destroy the object instead", t);
    } else if (auto* c = dynamic_cast<Component*>(object)) {
        c->gameObject()->RemoveComponentNow(c);
    } else if (auto* asset = dynamic_cast<Asset*>(object)) {
        asset->DestroyNow();
    }
}

void Object::DontDestroyOnLoad(Object* object) {
    GameObject* go = dynamic_cast<GameObject*>(object);
    if (!go)
        if (auto* c = dynamic_cast<Component*>(object)) go = c->gameObject();
    // Null, assets and objects already being destroyed are ignored.
    if (!go || go->destroying()) return;
    // The whole tree moves with its root.
    Transform* root = go->transform()->root();
    SceneManager::MoveGameObjectToScene(root->gameObject(), Scene::Of(Runtime::Get().scenes().Persistent()));
}

}  // namespace engine
