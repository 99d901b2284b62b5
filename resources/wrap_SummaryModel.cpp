#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "resources/LocalGameStateInfo.h"
#include "resources/SummaryModel.h"

VELOR_LUA_BINDINGS(SummaryModel) {
    using namespace engine::lua;
    using namespace MainApp;
    Class<AppResInfo>("MainApp.AppResInfo")
        .Constructor<>()
        .Property("version", &AppResInfo::version)
        .Property("minMainVersion", &AppResInfo::minMainVersion)
        .Property("md5_AssetBundle", &AppResInfo::md5_AssetBundle)
        .Property("md5_ResourcesManifest_cfg", &AppResInfo::md5_ResourcesManifest_cfg)
        .Property("url_prefix", &AppResInfo::url_prefix)
        .Property("ab_urlprefix", &AppResInfo::ab_urlprefix)
        .Property("showName", &AppResInfo::showName);
    Class<MainAppResInfo>("MainApp.MainAppResInfo")
        .Constructor<>()
        .Property("minVersion", &MainAppResInfo::minVersion)
        .Property("version", &MainAppResInfo::version)
        .Property("md5_AssetBundle", &MainAppResInfo::md5_AssetBundle)
        .Property("md5_ResourcesManifest_cfg", &MainAppResInfo::md5_ResourcesManifest_cfg)
        .Property("url_prefix", &MainAppResInfo::url_prefix)
        .Property("ab_urlprefix", &MainAppResInfo::ab_urlprefix);
    Class<SummaryModel>("MainApp.SummaryModel")
        .Constructor<>()
        .StaticProperty("Instance", [] { return SummaryModel::Instance; },
                        [](std::shared_ptr<SummaryModel> m) { SummaryModel::Instance = std::move(m); })
        .StaticProperty("isLoadFinish", [] { return SummaryModel::isLoadFinish; })
        .Property("mainapp", &SummaryModel::mainapp)
        .Property("gameconfig", &SummaryModel::gameconfig);
    Class<GameStateInfo>("MainApp.GameStateInfo")
        .Constructor<>()
        .Property("gameName", &GameStateInfo::gameName)
        .Property("gameState", &GameStateInfo::gameState)
        .Property("isNewGame", &GameStateInfo::isNewGame)
        .Property("showName", &GameStateInfo::showName)
        .Property("version", &GameStateInfo::version);
    Class<LocalGameStateInfo>("MainApp.LocalGameStateInfo")
        .Constructor<>()
        .Property("mLocalGameStateInfo", &LocalGameStateInfo::mLocalGameStateInfo)
        .Method("GetGameStateInfo", &LocalGameStateInfo::GetGameStateInfo)
        .Method("GetGameList", &LocalGameStateInfo::GetGameList);
    Enum<GameState>();
}
