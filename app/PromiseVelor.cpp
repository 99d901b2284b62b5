/*
 * Wraps script callbacks that deliver an engine object into a promise of a Variant, then chains
 * typed steps onto it. A step casts or looks up the object it needs, throws when there is none,
 * and otherwise calls the callback before returning the value for the next step. The texture and
 * game object adapters return the value they were given; the instantiate, transform and behaviour
 * adapters return what they made or found.
 */
#include "app/PromiseVelor.h"

#include <stdexcept>

#include "app/LuaBehaviour.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

using engine::Variant;

PromiseVelor::PromiseVelor(const Body& body)
    : engine::Promise<Variant>([&body](ResolveFn resolve, RejectFn reject) {
          // Capturing body by reference holds only because it runs while the constructor is still
          // executing. An empty body is skipped, as calling it would throw, and then nothing here
          // settles the promise.
          if (!body) return;
          // Resolve and reject are copied into the wrappers, so a script can keep them and answer
          // after the constructor has returned.
          body([resolve](engine::Object* o) { resolve(Variant(o)); },
               [reject](const std::string& error) { reject(std::make_exception_ptr(std::runtime_error(error))); });
      }) {}

namespace {

// Throwing inside a Then step is how an adapter rejects its chained promise. A null object adds no
// text, so the message ends right after "is ".
[[noreturn]] void Refuse(const Variant& v) {
    engine::Object* o = v.AsObject();
    throw std::runtime_error("vlaue is " + (o ? o->ToString() : std::string()));
}

// The value as a live scene object; a value that is none is refused as
// missing.
engine::GameObject* SceneObjectOf(const Variant& v) {
    auto* go = dynamic_cast<engine::GameObject*>(v.AsObject());
    if (!go) throw std::runtime_error("the promised value is not a scene object");
    return go;
}

}  // namespace

PromiseExtensions::Chained PromiseExtensions::ToTexture2D(const PromiseVelor& promise,
                                                          std::function<void(engine::Texture2D*)> callback) {
    return promise.Then([callback](const Variant& v) -> Variant {
        // A dynamic_cast of a null pointer is null, so a missing object and one of another type
        // take the same branch.
        auto* tex = dynamic_cast<engine::Texture2D*>(v.AsObject());
        if (!tex) Refuse(v);
        // The callback is optional: without one the value is still tested and passed along.
        if (callback) callback(tex);
        return v;
    });
}

PromiseExtensions::Chained PromiseExtensions::ToGameObject(const PromiseVelor& promise,
                                                           std::function<void(engine::GameObject*)> callback) {
    return promise.Then([callback](const Variant& v) -> Variant {
        auto* go = dynamic_cast<engine::GameObject*>(v.AsObject());
        if (!go) Refuse(v);
        if (callback) callback(go);
        return v;
    });
}

PromiseExtensions::Chained PromiseExtensions::ToGameObjectInstantiate(const PromiseVelor& promise,
                                                                      std::function<void(engine::GameObject*)> callback,
                                                                      engine::Transform* parent) {
    // The step may run long after this call, so the parent is kept in a Handle and fetched only
    // when the copy is made.
    engine::Handle<engine::Transform> under(parent);
    return promise.Then([callback, under](const Variant& v) -> Variant {
        auto* original = dynamic_cast<engine::GameObject*>(v.AsObject());
        if (!original) Refuse(v);
        engine::GameObject* copy = engine::GameObject::Instantiate(original, under.get());
        // Refuses with an empty Variant, not v, so the error does not carry the text of the
        // original, which passed its test.
        if (!copy) Refuse(Variant());
        if (callback) callback(copy);
        // Later steps receive the copy, not the original.
        return Variant(copy);
    });
}

PromiseExtensions::Chained PromiseExtensions::ToTransform(const PromiseVelor& promise,
                                                          std::function<void(engine::Transform*)> callback) {
    return promise.Then([callback](const Variant& v) -> Variant {
        engine::GameObject* go = SceneObjectOf(v);
        engine::Transform* t = go->transform();
        if (!t) Refuse(v);
        if (callback) callback(t);
        return Variant(t);
    });
}

PromiseExtensions::Chained PromiseExtensions::ToLuaBehaviour(const PromiseVelor& promise,
                                                             std::function<void(LuaBehaviour*)> callback) {
    return promise.Then([callback](const Variant& v) -> Variant {
        engine::GameObject* go = SceneObjectOf(v);
        auto* behaviour = go->GetComponent<LuaBehaviour>();
        // The behaviour is null here, so the message describes the object that was searched.
        if (!behaviour) Refuse(v);
        if (callback) callback(behaviour);
        return Variant(behaviour);
    });
}
