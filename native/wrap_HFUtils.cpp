// Scripts' play-time accounting (HFUtils.Instance).
#include "engine/lua/Binder.h"
#include "native/HFUtils.h"

VELOR_LUA_BINDINGS(HFUtils) {
    using namespace engine::lua;
    using U = HFUtils;
    // Instance has only a getter, which calls U::Instance() on each read, so scripts reach the
    // component through it but cannot replace it. HFInterstitialSource belongs to the class and
    // can be written, while the play times, names and page are bound as instance members: a script
    // reads HFUtils.Instance.playtime, not HFUtils.playtime.
    Class<U>("HFUtils")
        .Base<engine::Behaviour>()
        .StaticProperty("Instance", [] { return U::Instance(); })
        .StaticProperty("HFInterstitialSource", [] { return U::HFInterstitialSource; },
                        [](int v) { U::HFInterstitialSource = v; })
        .Property("mainappPlaytime", &U::mainappPlaytime)
        .Method("StartGame", &U::StartGame)
        .Method("EndGame", &U::EndGame)
        .Method("StartMiniGame", &U::StartMiniGame)
        .Method("EndMiniGame", &U::EndMiniGame)
        .Method("EnterPage", &U::EnterPage)
        .Method("GetPagePlayTimeDictString", &U::GetPagePlayTimeDictString)
        .Method("SettlePlayTime", &U::SettlePlayTime)
        .Property("playtime", &U::playtime)
        .Property("playminigametime", &U::playminigametime)
        .Property("gameName", &U::gameName)
        .Property("minigameName", &U::minigameName)
        .Property("currentPage", &U::currentPage)
        .Property("clocksStopped", &U::clocksStopped)
        .Method("setStartGameSource", &U::setStartGameSource)
        .Method("getStartGameSource", &U::getStartGameSource);
}
