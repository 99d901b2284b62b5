/*
 * Exposes scenes, scene loading and the scene events to Lua. Scene is bound as a value type, while
 * SceneManager is a set of static functions, properties and runtime events. The asynchronous loads
 * and unloads hand back a shared AsyncOperation, to which a script can attach a completion handler
 * through the wrapper defined first.
 */
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Coroutine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"

namespace engine {
namespace {

// Completion handlers get the operation itself; a weak reference, so the
// operation does not keep itself alive through its own handler.
void OnCompleted(std::shared_ptr<AsyncOperation> op, std::function<void(std::shared_ptr<AsyncOperation>)> handler) {
    // An empty handler is dropped here; calling an empty std::function on completion would throw.
    if (!handler) return;
    // The operation stores the lambda, so capturing op itself would form a cycle of shared
    // ownership that keeps both alive.
    std::weak_ptr<AsyncOperation> weak = op;
    // lock() turns the weak reference back into a shared one for the script. The handler receives
    // a null operation if no shared owner is left by the time it runs.
    op->OnCompleted([weak, handler = std::move(handler)](AsyncOperation&) { handler(weak.lock()); });
}

}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(SceneManager) {
    using namespace engine::lua;
    using engine::AsyncOperation;
    using engine::LoadSceneMode;
    using engine::Scene;
    using engine::SceneManager;
    using SM = SceneManager;

    Enum<LoadSceneMode>();

    // AsyncOperation's fields are bound by engine/core/wrap_Coroutine.cpp;
    // scene loads add the completion handler.
    Class<AsyncOperation>("AsyncOperation").Method("OnCompleted", &engine::OnCompleted);

    Class<Scene>("Scene")
        .ValueType()
        .Constructor<>()
        .Property("handle", &Scene::handle)
        .Property("name", &Scene::name)
        .Property("path", &Scene::path)
        .Property("buildIndex", &Scene::buildIndex)
        .Property("isLoaded", &Scene::isLoaded)
        .Property("rootCount", &Scene::rootCount)
        .Method("IsValid", &Scene::IsValid)
        .Method("GetRootGameObjects", &Scene::GetRootGameObjects);

    // Shared by the four load overloads, so LoadScene and LoadSceneAsync called with just an index
    // or a name use Single mode.
    const auto single = Defaults(LoadSceneMode::Single);
    // Loading is registered once for an int and once for a string, so the type of the first
    // argument selects build index or name. The static_casts are needed because the address of an
    // overloaded function is ambiguous without an exact signature.
    Class<SceneManager>("SceneManager")
        // The scene events live with the runtime: a state's handlers go
        // when it closes, and never touch a runtime that has ended.
        .RuntimeEvent("sceneLoaded", &SM::sceneLoaded)
        .RuntimeEvent("sceneUnloaded", &SM::sceneUnloaded)
        .RuntimeEvent("activeSceneChanged", &SM::activeSceneChanged)
        .StaticProperty("sceneCount", &SM::sceneCount)
        .StaticProperty("sceneCountInBuildSettings", &SM::sceneCountInBuildSettings)
        .Static("GetActiveScene", &SM::GetActiveScene)
        .Static("SetActiveScene", &SM::SetActiveScene)
        .Static("GetSceneAt", &SM::GetSceneAt)
        .Static("GetSceneByName", &SM::GetSceneByName)
        .Static("GetSceneByPath", &SM::GetSceneByPath)
        .Static("GetSceneByBuildIndex", &SM::GetSceneByBuildIndex)
        .Static("CreateScene", &SM::CreateScene)
        .Static("LoadScene", static_cast<void (*)(int, LoadSceneMode)>(&SM::LoadScene), single)
        .Static("LoadScene", static_cast<void (*)(std::string_view, LoadSceneMode)>(&SM::LoadScene), single)
        .Static("LoadSceneAsync",
                static_cast<std::shared_ptr<AsyncOperation> (*)(int, LoadSceneMode)>(&SM::LoadSceneAsync), single)
        .Static("LoadSceneAsync",
                static_cast<std::shared_ptr<AsyncOperation> (*)(std::string_view, LoadSceneMode)>(&SM::LoadSceneAsync),
                single)
        .Static("UnloadSceneAsync", static_cast<std::shared_ptr<AsyncOperation> (*)(Scene)>(&SM::UnloadSceneAsync))
        .Static("UnloadSceneAsync",
                static_cast<std::shared_ptr<AsyncOperation> (*)(std::string_view)>(&SM::UnloadSceneAsync))
        .Static("MoveGameObjectToScene", &SM::MoveGameObjectToScene);
}
