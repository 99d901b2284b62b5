/*
 * Lets Lua scripts take part in application events: the methods let a script invoke the handlers,
 * and the events of matching names let it subscribe with its own functions.
 */
#include "app/KQApplication.h"
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"

VELOR_LUA_BINDINGS(KQApplication) {
    using namespace engine::lua;
    using A = KQApplication;
    Class<KQApplication>("KQApplication")
        .Base<engine::Behaviour>()
        .StaticProperty("AppInstance", &A::AppInstance)
        .Method("Native_Callback", &A::Native_Callback)
        .Method("ApplicationDidEnterBackground", &A::ApplicationDidEnterBackground)
        .Method("ApplicationWillEnterForeground", &A::ApplicationWillEnterForeground)
        .Method("OnMoreGameEvent", &A::OnMoreGameEvent)
        .Event("onApplicationDidEnterBackground", &A::onApplicationDidEnterBackground)
        .Event("onApplicationWillEnterForeground", &A::onApplicationWillEnterForeground)
        .Event("onMoreGameEventCallback", &A::onMoreGameEventCallback);
    // The enum is nested in the class in C++, but it needs a registration of its own, as the chain
    // above covers only the class.
    Enum<KQApplication::MoreGameEvent>();
}
