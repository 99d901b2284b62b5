/*
 * Sends interstitial and ad-switch requests to the native ad class, both through one static call
 * that takes an action number and a text parameter.
 */
#include "native/KQAdUtils.h"

#include "engine/core/Runtime.h"
#include "engine/device/DeviceModule.h"

namespace VESKO {

namespace {
const bool kResetRegistered = (engine::Runtime::RegisterStaticReset([] { KQAdUtils::IOSInGameEnabled = false; }), true);
}  // namespace

void KQAdUtils::CallAction_Void(int actiontype, const std::string& param) {
    engine::DeviceModule::Get().registry().CallStatic(kNativeClass, kMethodVoid, actiontype, param);
}

void KQAdUtils::ShowChartboost(ChartboostLevel location) {
    // The parameter is text, so the enum travels as its digits: LEVEL_PICTURE goes out as "3".
    CallAction_Void(ACTION_VOID_SHOW_CHARTBOOST, std::to_string(static_cast<int>(location)));
}

void KQAdUtils::SetAdSwitch(const std::string& switchTag) { CallAction_Void(ACTION_VOID_SET_AD_SWITCH, switchTag); }

}  // namespace VESKO
