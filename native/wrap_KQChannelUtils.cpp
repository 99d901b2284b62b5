/*
 * Registers VESKO.KQChannelUtils for Lua with static members only, so scripts use it through the
 * class and need no instance. The action values are exposed as properties without setters, next to
 * the two general CallAction functions and a set of named queries such as IsAllowInfo and
 * GetNotchWidth.
 */
#include "native/KQChannelUtils.h"
#include "engine/lua/Binder.h"

VELOR_LUA_BINDINGS(KQChannelUtils) {
    using namespace engine::lua;
    using K = VESKO::KQChannelUtils;
    // The functions are bound by plain address, which works only while each name has a single
    // overload in KQChannelUtils. Adding a second overload makes the address ambiguous, and the
    // binding then needs a static_cast to the wanted signature. The quoted names are what scripts
    // look up, so a renamed C++ member keeps its script name unless the string is changed too.
    // Each getter lambda returns by value, so scripts receive the constant and no way to alter it.
    Class<K>("VESKO.KQChannelUtils")
        .StaticProperty("ACTION_RETURN_STR_IS_ALLOW_INFO", [] { return K::ACTION_RETURN_STR_IS_ALLOW_INFO; })
        .StaticProperty("ACTION_RETURN_STR_IS_ALLOW_LIKEUS", [] { return K::ACTION_RETURN_STR_IS_ALLOW_LIKEUS; })
        .StaticProperty("ACTION_RETURN_STR_IS_ALLOW_CONTACTUS", [] { return K::ACTION_RETURN_STR_IS_ALLOW_CONTACTUS; })
        .StaticProperty("ACTION_RETURN_STR_IS_ALLOW_RATEUS", [] { return K::ACTION_RETURN_STR_IS_ALLOW_RATEUS; })
        .StaticProperty("ACTION_RETURN_STR_IS_ALLOW_READ_BTN", [] { return K::ACTION_RETURN_STR_IS_ALLOW_READ_BTN; })
        .StaticProperty("ACTION_RETURN_STR_IS_ALLOW_MOREGAME", [] { return K::ACTION_RETURN_STR_IS_ALLOW_MOREGAME; })
        .StaticProperty("ACTION_RETURN_STR_IS_ALLOW_FORPARENT", [] { return K::ACTION_RETURN_STR_IS_ALLOW_FORPARENT; })
        .StaticProperty("ACTION_RETURN_STR_IS_ALL_ITEM_CAN_GETFREE_UNLOCK",
                        [] { return K::ACTION_RETURN_STR_IS_ALL_ITEM_CAN_GETFREE_UNLOCK; })
        .StaticProperty("ACTION_RETURN_STR_IS_ENABLE_GETFREE_UNLOCK_GAME",
                        [] { return K::ACTION_RETURN_STR_IS_ENABLE_GETFREE_UNLOCK_GAME; })
        .StaticProperty("ACTION_RETURN_STR_IS_FORCE_GETFREE_ITEM", [] { return K::ACTION_RETURN_STR_IS_FORCE_GETFREE_ITEM; })
        .StaticProperty("ACTION_RETURN_STR_GET_SYSTEM_LANGUAGE", [] { return K::ACTION_RETURN_STR_GET_SYSTEM_LANGUAGE; })
        .StaticProperty("ACTION_RETURN_STR_IS_NOTCHSCREEN", [] { return K::ACTION_RETURN_STR_IS_NOTCHSCREEN; })
        .StaticProperty("ACTION_RETURN_STR_GET_NOTCH_WIDTH", [] { return K::ACTION_RETURN_STR_GET_NOTCH_WIDTH; })
        .Static("CallAction_RetStr", &K::CallAction_RetStr)
        .Static("CallAction_RetBool", &K::CallAction_RetBool)
        .Static("IsAllowInfo", &K::IsAllowInfo)
        .Static("IsAllowLikeUs", &K::IsAllowLikeUs)
        .Static("IsAllowContactUs", &K::IsAllowContactUs)
        .Static("IsAllowRateUs", &K::IsAllowRateUs)
        .Static("IsAllowReadBtn", &K::IsAllowReadBtn)
        .Static("IsAllowMoreGame", &K::IsAllowMoreGame)
        .Static("IsAllowForParent", &K::IsAllowForParent)
        .Static("IsAllItemCanGetFreeUnlock", &K::IsAllItemCanGetFreeUnlock)
        .Static("IsEnableGetFreeUnlockGame", &K::IsEnableGetFreeUnlockGame)
        .Static("IsForceGetFreeItem", &K::IsForceGetFreeItem)
        .Static("IsNotchScreen", &K::IsNotchScreen)
        .Static("GetNotchWidth", &K::GetNotchWidth)
        .Static("GetLanguageByChannel", &K::GetLanguageByChannel);
}
