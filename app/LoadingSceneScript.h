#pragma once
// The loading scene shown between two scenes. Load(target, loadingScene,
// wait) loads the loading scene additively; its LoadingSceneScript then
// fades its canvas group in, unloads the previous scene, collects garbage,
// waits, loads the target as the single scene, fades out, unloads the
// loading scene and removes itself.
//
// One switch runs at a time: Load is ignored while IsLoading. IsLoading is
// cleared at the end of a switch, and also when a switch cannot go on (an
// unknown loading or target scene): the failure is logged, the loading
// object removed, and the next Load works.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Delegate.h"
#include "engine/core/Object.h"

namespace engine {
class CanvasGroup;
class Slider;
}  // namespace engine

class LoadingSceneScript : public engine::Behaviour {
public:
    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("ProgressBar", &LoadingSceneScript::ProgressBar);
    }

    static inline std::string TargetSceneName;
    static inline std::string CurrentSceneName;
    static inline std::string LoadingSceneName;
    static inline float LoadingWait = 0;
    static inline bool IsLoading = false;
    // The switch waits while it is true; scripts set it.
    static inline bool IsAdPlaying = false;

    // Optional, set in the scene.
    engine::Handle<engine::Slider> ProgressBar;

    static void Load(const std::string& sceneName, const std::string& loadingSceneName, float loadingWait);

    virtual void DoGarbageCollection();
    virtual void DoLuaGarbageCollection() {}
    virtual void OnGetFreeRewardVideoClose(const std::string& getFreeLockKey, int rewarded) {
        (void)getFreeLockKey, (void)rewarded;
    }
    virtual void ProgressTo(float p);
    virtual void PlayAds() {}
    virtual bool CheckShouldShowAds() { return false; }

    void Start() override;
    void OnDestroy() override;

    // Program statics start fresh with each runtime.
    static void ResetStatics();

private:
    engine::Routine Switch();
    // Ends a switch that cannot go on.
    void Fail(const std::string& why);

    engine::Delegate<void(const std::string&, int)>::Token closeToken_ = 0;
    bool subscribed_ = false;
    bool switching_ = false;  // this object's switch has begun and not ended
};
