#pragma once
// SceneManager's state, owned by the runtime. Internal to engine/core.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Runtime.h"
#include "engine/core/SceneManager.h"

namespace engine {

struct Runtime::Scenes {
    struct BuildScene {
        std::string path;
        std::string name;
        SceneBuilder builder;
    };
    struct PendingOp {
        enum class Kind { Load, Unload } kind;
        std::string path;
        std::string name;
        int buildIndex;
        SceneBuilder builder;
        LoadSceneMode mode;
        int sceneHandle;  // unload target
        std::shared_ptr<AsyncOperation> op;  // null for a synchronous load
        int requestedFrame;
    };

    std::vector<std::unique_ptr<SceneData>> loaded;  // in load order; [0] may be the persistent one
    std::unique_ptr<SceneData> persistent;
    std::unique_ptr<SceneData> hidden;  // template trees: in no scene list
    int activeHandle = 0;
    int nextHandle = 0;
    std::vector<BuildScene> build;
    std::vector<std::pair<std::string, SceneSource>> sources;
    std::vector<PendingOp> pending;
    Event<Scene, LoadSceneMode> sceneLoaded;
    Event<Scene> sceneUnloaded;
    Event<Scene, Scene> activeSceneChanged;

    SceneData* Find(int handle) const;
    SceneData* Active() const { return Find(activeHandle); }
    // The active scene, creating an empty "Untitled" one when nothing is loaded.
    SceneData* ActiveOrDefault();
    SceneData* Persistent();
    SceneData* Hidden();
    SceneData* Create(std::string name, std::string path, int buildIndex);
    // Destroys every object of the scene and forgets it.
    void Unload(SceneData* scene);
    // Runs scene operations whose time has come (end of frame).
    void Process(int frame);
    void DestroyAll();
};

}  // namespace engine
