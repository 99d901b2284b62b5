/*
 * Starts a scene load from a pack or from the engine's scene list and reports its end through a
 * callback. The two shorter overloads call the first, which tries the packs and then the engine,
 * as the pattern permits, and hands the started operation to Watch. LoadPattern is shared static
 * state, read once per call.
 */
#include "resources/SceneResourcesManager.h"

#include "app/CoroutineExecutor.h"
#include "engine/core/Runtime.h"
#include "engine/log/Debug.h"
#include "resources/AssetBundleManager.h"
#include "resources/AssetBundleSubGameManager.h"

namespace AssetBundleBrowser::AssetBundlePacker {

std::shared_ptr<ILoadPattern> SceneResourcesManager::LoadPattern = std::make_shared<DefaultLoadPattern>();

namespace {

// The comma expression gives the registration a bool value, so it runs during static
// initialisation. A reset drops an installed pattern, which must then be set again.
const bool kResetRegistered = (engine::Runtime::RegisterStaticReset([] {
                                   SceneResourcesManager::LoadPattern = std::make_shared<DefaultLoadPattern>();
                               }),
                               true);

void Watch(const std::shared_ptr<engine::AsyncOperation>& ao, const std::string& sceneName,
           const SceneResourcesManager::Callback& callback) {
    // The lambda holds copies of the callback and the name, because the load may end after the
    // caller has returned.
    CoroutineExecutor::Create(ao, [callback, sceneName] {
        if (callback) callback(sceneName);
    });
}

}  // namespace

bool SceneResourcesManager::LoadSceneAsync(std::shared_ptr<engine::AsyncOperation>& ao, const std::string& sceneName,
                                           Callback callback, engine::LoadSceneMode mode) {
    ao = nullptr;
    // No pattern at all counts as All.
    const LoadPatternEnum pattern = LoadPattern ? LoadPattern->SceneLoadPatternEnum() : LoadPatternEnum::All;
    if (pattern == LoadPatternEnum::AssetBundle || pattern == LoadPatternEnum::All) {
        // The prefix matches anywhere in the name: Level_MainApp_2 also goes to the main pack.
        if (sceneName.find(MAIN_APP_SCENE_PREFIX) != std::string::npos) {
            if (auto* main = AssetBundleManager::Instance()) ao = main->LoadSceneAsync(sceneName, mode);
        } else if (auto* sub = AssetBundleSubGameManager::Instance()) {
            ao = sub->LoadSceneAsync(sceneName, mode);
        }
        // With All, a null operation falls through to the engine's scene list; with AssetBundle
        // the call ends in false and the callback does not run.
        if (ao) {
            Watch(ao, sceneName, callback);
            return true;
        }
    }
    if (pattern == LoadPatternEnum::Original || pattern == LoadPatternEnum::All) {
        ao = engine::SceneManager::LoadSceneAsync(sceneName, mode);
        if (!ao) {
            engine::Debug::LogError("Editor Mode.Loading Scene Fail:" + sceneName +
                                    ".Please Add the scene in building setting");
            return false;
        }
        Watch(ao, sceneName, callback);
        return true;
    }
    return false;
}

bool SceneResourcesManager::LoadSceneAsync(const std::string& scene_name, Callback callback,
                                           engine::LoadSceneMode mode) {
    std::shared_ptr<engine::AsyncOperation> ao;
    return LoadSceneAsync(ao, scene_name, std::move(callback), mode);
}

std::shared_ptr<engine::AsyncOperation> SceneResourcesManager::LoadSceneAsync(const std::string& sceneName,
                                                                              engine::LoadSceneMode mode) {
    std::shared_ptr<engine::AsyncOperation> ao;
    LoadSceneAsync(ao, sceneName, Callback{}, mode);
    return ao;
}

}  // namespace AssetBundleBrowser::AssetBundlePacker
