/*
 * Registers VESKO.KQAdUtils for Lua as a purely static class, with no base and no constructor
 * named here. Its action constants can only be read, while the IOSInGameEnabled flag can also be
 * written and takes effect for the whole class.
 */
#include "native/KQAdUtils.h"
#include "engine/lua/Binder.h"

VELOR_LUA_BINDINGS(KQAdUtils) {
    using namespace engine::lua;
    using K = VESKO::KQAdUtils;
    Class<K>("VESKO.KQAdUtils")
        .StaticProperty("ACTION_VOID_SHOW_CHARTBOOST", [] { return K::ACTION_VOID_SHOW_CHARTBOOST; })
        .StaticProperty("ACTION_VOID_SET_AD_SWITCH", [] { return K::ACTION_VOID_SET_AD_SWITCH; })
        .StaticProperty("IOSInGameEnabled", [] { return K::IOSInGameEnabled; }, [](bool v) { K::IOSInGameEnabled = v; })
        .Static("CallAction_Void", &K::CallAction_Void)
        .Static("ShowChartboost", &K::ShowChartboost)
        .Static("SetAdSwitch", &K::SetAdSwitch);
    using L = K::ChartboostLevel;
    // The dotted name places the enum under the class in the scripts' naming. The strings are what
    // scripts use, so renaming a C++ enumerator leaves them unchanged.
    Enum<L>("VESKO.KQAdUtils.ChartboostLevel", {{"LEVEL_START_UP", L::LEVEL_START_UP},
                                                {"LEVEL_CLICK_PLAY_BUTTON", L::LEVEL_CLICK_PLAY_BUTTON},
                                                {"LEVEL_RESUME", L::LEVEL_RESUME},
                                                {"LEVEL_PICTURE", L::LEVEL_PICTURE},
                                                {"LEVEL_LOADING_IN_GAME", L::LEVEL_LOADING_IN_GAME},
                                                {"LEVEL_LOADING_OUT_GAME", L::LEVEL_LOADING_OUT_GAME}});
}
