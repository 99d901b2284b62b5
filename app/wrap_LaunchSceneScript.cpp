/*
 * Opens the launch screen's progress bar and loading text to Lua, with the values kept beside
 * them, so a script can read that state as well as call ProgressTo and UpdateText on the same
 * component.
 */
#include "app/LaunchSceneScript.h"
#include "engine/lua/Binder.h"
#include "engine/skeleton/SkeletonGraphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

VELOR_LUA_BINDINGS(LaunchSceneScript) {
    using namespace engine::lua;
    using L = LaunchSceneScript;
    Class<L>("LaunchSceneScript")
        .Base<engine::Behaviour>()
        .Fields()
        // Set at start.
        .Property("ProgressBar", &L::ProgressBar)
        .Property("Loading", &L::Loading)
        .Property("LoadingText", &L::LoadingText)
        .Property("sourcePos", &L::sourcePos)
        .Property("progressBarWidth", &L::progressBarWidth)
        .Property("loadingStr", &L::loadingStr)
        .Property("loadingStrLength", &L::loadingStrLength)
        .Property("updateCount", &L::updateCount)
        .Method("ProgressTo", &L::ProgressTo)
        .Method("UpdateText", &L::UpdateText);
}
