#pragma once
// A promise whose value is an engine object, made by scripts around their
// own asynchronous work, and the adapters that turn one into a typed
// callback.
//
// Each adapter chains one step: when the promise resolves with v and v
// passes the adapter's test, the callback gets the typed result; otherwise
// the callback is not called and the chained promise (the adapter's
// result) is rejected with "vlaue is " + v's text ("" for a missing or
// destroyed value). A rejected promise calls no callback. Main thread only.
#include <functional>
#include <string>

#include "engine/core/Variant.h"
#include "engine/promise/Promise.h"

namespace engine {
class GameObject;
class Texture2D;
class Transform;
}  // namespace engine
class LuaBehaviour;

class PromiseVelor : public engine::Promise<engine::Variant> {
public:
    using ResolveObject = std::function<void(engine::Object*)>;
    using RejectError = std::function<void(const std::string&)>;
    using Body = std::function<void(ResolveObject, RejectError)>;

    // Runs body(resolve, reject) at once.
    explicit PromiseVelor(const Body& body);
};

class PromiseExtensions {
public:
    using Chained = engine::Promise<engine::Variant>;
    static Chained ToTexture2D(const PromiseVelor& promise, std::function<void(engine::Texture2D*)> callback);
    static Chained ToGameObject(const PromiseVelor& promise, std::function<void(engine::GameObject*)> callback);
    // A new copy of the value under `parent`, made once per resolution.
    static Chained ToGameObjectInstantiate(const PromiseVelor& promise,
                                           std::function<void(engine::GameObject*)> callback,
                                           engine::Transform* parent);
    static Chained ToTransform(const PromiseVelor& promise, std::function<void(engine::Transform*)> callback);
    static Chained ToLuaBehaviour(const PromiseVelor& promise, std::function<void(LuaBehaviour*)> callback);
};
