#pragma once
// Scenes: the built-in scene list, loading (single or additive, now or over
// frames), unloading, the active scene and the persistent scene that holds
// DontDestroyOnLoad objects.
//
// A load asked for during a frame happens at that frame's end, with the
// destruction of the objects it replaces; an asynchronous load reports 0.9
// progress until it may activate, then completes at a frame's end.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Coroutine.h"
#include "engine/core/EnumNames.h"
#include "engine/core/Event.h"

namespace engine {

class GameObject;
class Transform;
struct SceneData;

enum class LoadSceneMode { Single = 0, Additive = 1 };
VELOR_ENUM_NAMES(LoadSceneMode, "LoadSceneMode", {"Single", LoadSceneMode::Single},
                 {"Additive", LoadSceneMode::Additive})

// A value that names a scene; stays safe to use after the scene is gone
// (IsValid turns false).
class Scene {
public:
    Scene() = default;
    bool IsValid() const;
    int handle() const { return handle_; }
    std::string name() const;
    std::string path() const;
    int buildIndex() const;
    bool isLoaded() const;
    int rootCount() const;
    std::vector<GameObject*> GetRootGameObjects() const;
    friend bool operator==(const Scene& a, const Scene& b) { return a.handle_ == b.handle_; }

    SceneData* data() const;
    static Scene Of(const SceneData* data);

private:
    explicit Scene(int handle) : handle_(handle) {}
    int handle_ = 0;
};

struct SceneData {
    int handle = 0;
    std::string name;
    std::string path;
    int buildIndex = -1;
    bool isLoaded = false;
    bool persistent = false;  // the DontDestroyOnLoad scene
    std::vector<Transform*> roots;
};

// Builds a scene's objects into the given (already active when single) scene.
using SceneBuilder = std::function<void(Scene)>;

// A source of scenes beyond the built-in list (asset bundles add theirs).
struct SceneSource {
    // Returns a builder for a scene name or path, or null when unknown.
    std::function<SceneBuilder(std::string_view nameOrPath, std::string& resolvedPath)> find;
};

class SceneManager {
public:
    static int sceneCount();
    static int sceneCountInBuildSettings();
    static Scene GetActiveScene();
    static bool SetActiveScene(Scene scene);
    static Scene GetSceneAt(int index);
    static Scene GetSceneByName(std::string_view name);
    static Scene GetSceneByPath(std::string_view path);
    static Scene GetSceneByBuildIndex(int buildIndex);
    // Creates an empty loaded scene (for code-built content and tests).
    static Scene CreateScene(std::string name);

    // Loads at the end of the current frame.
    static void LoadScene(std::string_view nameOrPath, LoadSceneMode mode = LoadSceneMode::Single);
    static void LoadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
    // Null (with an error log) when the scene is unknown.
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view nameOrPath,
                                                          LoadSceneMode mode = LoadSceneMode::Single);
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
    static std::shared_ptr<AsyncOperation> UnloadSceneAsync(Scene scene);
    static std::shared_ptr<AsyncOperation> UnloadSceneAsync(std::string_view name);
    static void MoveGameObjectToScene(GameObject* go, Scene scene);

    // The built-in scene list: path ("Scenes/Menu.json") and a builder.
    static void AddBuildScene(std::string path, SceneBuilder builder);
    static void AddSceneSource(std::string id, SceneSource source);
    static void RemoveSceneSource(std::string_view id);

    static Event<Scene, LoadSceneMode>& sceneLoaded();
    static Event<Scene>& sceneUnloaded();
    static Event<Scene, Scene>& activeSceneChanged();
};

}  // namespace engine
