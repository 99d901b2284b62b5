/*
 * Lets Lua start a scene change through Load and steer the loading screen, including its ads and
 * garbage collection steps. The scene names, the wait and the two flags are static, so they belong
 * to no single component and scripts can use them without an instance.
 */
#include "app/LoadingSceneScript.h"
#include "engine/lua/Binder.h"
#include "engine/ui/Slider.h"

VELOR_LUA_BINDINGS(LoadingSceneScript) {
    using namespace engine::lua;
    using L = LoadingSceneScript;
    // Each static property has a lambda pair: the getter returns a copy, and the setter stores the
    // given value and does nothing more. Setting TargetSceneName, for example, does not itself
    // call Load.
    Class<L>("LoadingSceneScript")
        .Base<engine::Behaviour>()
        .Fields()
        .StaticProperty("TargetSceneName", [] { return L::TargetSceneName; },
                        [](const std::string& v) { L::TargetSceneName = v; })
        .StaticProperty("CurrentSceneName", [] { return L::CurrentSceneName; },
                        [](const std::string& v) { L::CurrentSceneName = v; })
        .StaticProperty("LoadingSceneName", [] { return L::LoadingSceneName; },
                        [](const std::string& v) { L::LoadingSceneName = v; })
        .StaticProperty("LoadingWait", [] { return L::LoadingWait; }, [](float v) { L::LoadingWait = v; })
        .StaticProperty("IsLoading", [] { return L::IsLoading; }, [](bool v) { L::IsLoading = v; })
        .StaticProperty("IsAdPlaying", [] { return L::IsAdPlaying; }, [](bool v) { L::IsAdPlaying = v; })
        .Static("Load", &L::Load)
        .Method("DoGarbageCollection", &L::DoGarbageCollection)
        .Method("DoLuaGarbageCollection", &L::DoLuaGarbageCollection)
        .Method("OnGetFreeRewardVideoClose", &L::OnGetFreeRewardVideoClose)
        .Method("ProgressTo", &L::ProgressTo)
        .Method("PlayAds", &L::PlayAds)
        .Method("CheckShouldShowAds", &L::CheckShouldShowAds);
}
