#pragma once
// Actions for the native ad class.
#include <string>

namespace VESKO {

class KQAdUtils {
public:
    static constexpr const char* kNativeClass = "com.vesko.jni.AdUtils";
    static constexpr const char* kMethodVoid = "android_call_action_void";

    static constexpr int ACTION_VOID_SHOW_CHARTBOOST = 2000;
    static constexpr int ACTION_VOID_SET_AD_SWITCH = 2100;

    // The moment of an interstitial, as the ad class names it.
    enum class ChartboostLevel {
        LEVEL_START_UP = 0,
        LEVEL_CLICK_PLAY_BUTTON = 1,
        LEVEL_RESUME = 2,
        LEVEL_PICTURE = 3,
        LEVEL_LOADING_IN_GAME = 4,
        LEVEL_LOADING_OUT_GAME = 5,
    };

    // Scripts may read and set it; nothing in the program reads it.
    static inline bool IOSInGameEnabled = false;

    // Sends to the ad class; nothing is logged.
    static void CallAction_Void(int actiontype, const std::string& param);
    // Sends 2000 with the location's number.
    static void ShowChartboost(ChartboostLevel location);
    // Sends 2100 with the tag.
    static void SetAdSwitch(const std::string& switchTag);
};

}  // namespace VESKO
