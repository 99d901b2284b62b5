/*
 * Runs a scene change as one coroutine on an object that outlives the scenes it replaces. The
 * static Load stores the request in static fields and brings in the loading scene; Start then
 * launches Switch, which reads those fields back. IsLoading guards the whole switch across
 * objects, while switching_ records whether this object still owes the release of that guard. Each
 * way out of Switch therefore has to clear both.
 */
#include "app/LoadingSceneScript.h"

#include "engine/assets/Resources.h"
#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneManager.h"
#include "engine/log/Debug.h"
#include "engine/tween/Tween.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Slider.h"
#include "native/KQUtils.h"

VELOR_COMPONENT(LoadingSceneScript)

using engine::Routine;
using engine::SceneManager;

namespace {

// The comma operator drops the call's result and yields true, so the registration can run as the
// initialiser of a constant.
const bool kResetRegistered = (engine::Runtime::RegisterStaticReset([] { LoadingSceneScript::ResetStatics(); }), true);

constexpr float kFadeSeconds = 0.2f;

}  // namespace

void LoadingSceneScript::ResetStatics() {
    TargetSceneName.clear();
    CurrentSceneName.clear();
    LoadingSceneName.clear();
    LoadingWait = 0;
    IsLoading = false;
    IsAdPlaying = false;
}

void LoadingSceneScript::Load(const std::string& sceneName, const std::string& loadingSceneName, float loadingWait) {
    if (IsLoading) return;
    IsLoading = true;
    TargetSceneName = sceneName;
    LoadingSceneName = loadingSceneName;
    LoadingWait = loadingWait;
    // Read before the loading scene is requested, so that the name kept for unloading is that of
    // the scene being left.
    CurrentSceneName = SceneManager::GetActiveScene().name();
    if (!SceneManager::LoadSceneAsync(loadingSceneName, engine::LoadSceneMode::Additive)) {
        // Nothing will run the switch: the next Load must work.
        engine::Debug::LogError("LoadingSceneScript: cannot load the loading scene \"" + loadingSceneName + "\"");
        IsLoading = false;
    }
}

void LoadingSceneScript::DoGarbageCollection() {
    engine::Resources::UnloadUnusedAssets();
    DoLuaGarbageCollection();
}

void LoadingSceneScript::ProgressTo(float p) {
    if (engine::Slider* bar = ProgressBar.get()) engine::Tween::Value(bar, p, 0.3f);
}

void LoadingSceneScript::Start() { StartCoroutine(Switch()); }

Routine LoadingSceneScript::Switch() {
    // The single-mode load below removes the scene this object came from; without this the
    // coroutine would end there and the fade-out would not run.
    engine::Object::DontDestroyOnLoad(gameObject());
    engine::Handle<LoadingSceneScript> self(this);
    // The callback holds a handle and tests it, so a close event that finds the component gone
    // does nothing.
    closeToken_ = KQUtils::OnGetFreeRewardVideoClose.Add([self](const std::string& key, int rewarded) {
        if (LoadingSceneScript* me = self.get()) me->OnGetFreeRewardVideoClose(key, rewarded);
    });
    subscribed_ = true;
    switching_ = true;

    engine::CanvasGroup* group = GetComponentInChildren<engine::CanvasGroup>(true);
    if (group) {
        group->set_alpha(0);
        co_yield engine::Tween::Fade(group, 1, kFadeSeconds).WaitForCompletion();
    }

    if (CheckShouldShowAds()) PlayAds();
    if (!CurrentSceneName.empty() && SceneManager::GetSceneByName(CurrentSceneName).IsValid())
        SceneManager::UnloadSceneAsync(CurrentSceneName);
    DoGarbageCollection();
    co_yield engine::WaitForSeconds(LoadingWait);

    // With a LoadingWait of 2 and a flag that clears after 5 seconds, the target load starts after
    // about 5.
    co_yield engine::WaitWhile([] { return IsAdPlaying; });

    auto load = SceneManager::LoadSceneAsync(TargetSceneName, engine::LoadSceneMode::Single);
    if (!load) {
        Fail("cannot load the scene \"" + TargetSceneName + "\"");
        co_return;
    }
    co_yield load;

    // Looked up again because the earlier pointer has been held across several yields and a scene
    // load.
    group = GetComponentInChildren<engine::CanvasGroup>(true);
    if (group) co_yield engine::Tween::Fade(group, 0, kFadeSeconds).WaitForCompletion();

    // A single load has taken the loading scene away already, unless the
    // loading scene was kept some other way.
    if (SceneManager::GetSceneByName(LoadingSceneName).IsValid())
        if (auto unload = SceneManager::UnloadSceneAsync(LoadingSceneName)) co_yield unload;

    IsLoading = false;
    // Cleared before Destroy, so that OnDestroy leaves IsLoading alone if a new Load has set it by
    // then.
    switching_ = false;
    engine::Object::Destroy(gameObject());
}

void LoadingSceneScript::Fail(const std::string& why) {
    engine::Debug::LogError("LoadingSceneScript: " + why + "; the switch ends here");
    if (SceneManager::GetSceneByName(LoadingSceneName).IsValid()) SceneManager::UnloadSceneAsync(LoadingSceneName);
    IsLoading = false;
    switching_ = false;
    engine::Object::Destroy(gameObject());
}

void LoadingSceneScript::OnDestroy() {
    if (subscribed_) KQUtils::OnGetFreeRewardVideoClose.Remove(closeToken_);
    subscribed_ = false;
    // A switch whose object goes before its end (its scene unloaded under
    // it, say) must not block every later one.
    if (switching_) IsLoading = false;
    switching_ = false;
}
