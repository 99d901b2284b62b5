/*
 * Makes two sets of plain records and the objects that own them available to Lua. SummaryModel
 * gathers the records about apps, banners, hotfix and extra resources, and is filled through Load
 * or HandleJson. LocalGameStateInfo keeps the state held on the device, with a GameStateInfo per
 * game, and offers texture lookups, downloads and Save. Both are reached through a static Instance
 * property, and a script can listen to the events to learn about state changes and finished
 * downloads. GamePath adds the folder names for icons, banners and ad pictures.
 */
#include "engine/assets/Texture2D.h"
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "resources/GamePath.h"
#include "resources/LocalGameStateInfo.h"
#include "resources/SummaryModel.h"

VELOR_LUA_BINDINGS(SummaryModel) {
    using namespace engine::lua;
    using namespace MainApp;
    // The constructor lets scripts create a record themselves, and the same holds for the other
    // records in this block. Property names match the C++ members letter for letter, so renaming a
    // member means changing the scripts as well.
    Class<IconInfo>("MainApp.IconInfo")
        .Constructor<>()
        .Property("filename", &IconInfo::filename)
        .Property("version", &IconInfo::version);
    Class<AdPicInfo>("MainApp.AdPicInfo")
        .Constructor<>()
        .Property("type", &AdPicInfo::type)
        .Property("filename", &AdPicInfo::filename)
        .Property("version", &AdPicInfo::version)
        .Property("subtype", &AdPicInfo::subtype);
    // Carries its own url_prefix next to the file name and version, which icon and ad picture
    // records do not have.
    Class<BannerInfo>("MainApp.BannerInfo")
        .Constructor<>()
        .Property("app", &BannerInfo::app)
        .Property("url_prefix", &BannerInfo::url_prefix)
        .Property("filename", &BannerInfo::filename)
        .Property("version", &BannerInfo::version);
    // Close to MainAppResInfo but not interchangeable with it: the minimum version is called
    // minMainVersion here and minVersion there, and icon, adPic and showName exist only on this
    // one. Code that handles both has to pick the names by type.
    Class<AppResInfo>("MainApp.AppResInfo")
        .Constructor<>()
        .Property("version", &AppResInfo::version)
        .Property("minMainVersion", &AppResInfo::minMainVersion)
        .Property("md5_AssetBundle", &AppResInfo::md5_AssetBundle)
        .Property("md5_ResourcesManifest_cfg", &AppResInfo::md5_ResourcesManifest_cfg)
        .Property("icon", &AppResInfo::icon)
        .Property("adPic", &AppResInfo::adPic)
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
    Class<HotfixInfo>("MainApp.HotfixInfo")
        .Constructor<>()
        .Property("url", &HotfixInfo::url)
        .Property("luaCmd", &HotfixInfo::luaCmd)
        .Property("md5", &HotfixInfo::md5);
    // The nested enum is registered separately because binding the class does not bring its nested
    // types along.
    Enum<ExtendResInfo::UpdateType>();
    Class<ExtendResInfo>("MainApp.ExtendResInfo")
        .Constructor<>()
        .Property("url", &ExtendResInfo::url)
        .Property("localPath", &ExtendResInfo::localPath)
        .Property("version", &ExtendResInfo::version)
        .Property("md5", &ExtendResInfo::md5)
        .Property("updateType", &ExtendResInfo::updateType);
    // Instance can be replaced from a script. The setter moves the new shared_ptr in, so code that
    // still holds the previous model keeps that older object alive and does not see the new one.
    // isLoadFinish is given a getter only, so scripts can poll it but not set it. HandleJson goes
    // through a lambda with a single parameter, which fixes the script call to the text alone.
    Class<SummaryModel>("MainApp.SummaryModel")
        .Constructor<>()
        .StaticProperty("Instance", [] { return SummaryModel::Instance; },
                        [](std::shared_ptr<SummaryModel> m) { SummaryModel::Instance = std::move(m); })
        .StaticProperty("isLoadFinish", [] { return SummaryModel::isLoadFinish; })
        .Static("Load", &SummaryModel::Load)
        .Static("HandleJson", [](const std::string& text) { return SummaryModel::HandleJson(text); })
        .Method("DisabledThisInReview", &SummaryModel::DisabledThisInReview)
        .Property("banner", &SummaryModel::banner)
        .Property("gamelist", &SummaryModel::gamelist)
        .Property("appver", &SummaryModel::appver)
        .Property("forceUpdate", &SummaryModel::forceUpdate)
        .Property("disableInReview", &SummaryModel::disableInReview)
        .Property("upurl", &SummaryModel::upurl)
        .Property("img_prefix", &SummaryModel::img_prefix)
        .Property("mainapp", &SummaryModel::mainapp)
        .Property("gameconfig", &SummaryModel::gameconfig)
        .Property("hotfixInfo", &SummaryModel::hotfixInfo)
        .Property("extendResInfo", &SummaryModel::extendResInfo)
        .Property("otherinfo", &SummaryModel::otherinfo)
        .Property("infoVersion", &SummaryModel::infoVersion);
    // Holds just the two version fields, under the same names as in MainAppResInfo, so a script
    // can compare the local and the published state field by field.
    Class<MainAppStateInfo>("MainApp.MainAppStateInfo")
        .Constructor<>()
        .Property("minVersion", &MainAppStateInfo::minVersion)
        .Property("version", &MainAppStateInfo::version);
    // The state can be reached both as the gameState property and through GetGameState and
    // SetGameState. Three separate events cover state, icon and ad picture, so a script waiting
    // for one kind of change has to subscribe to the matching one.
    Class<GameStateInfo>("MainApp.GameStateInfo")
        .Constructor<>()
        .Property("gameName", &GameStateInfo::gameName)
        .Property("gameState", &GameStateInfo::gameState)
        .Property("isNewGame", &GameStateInfo::isNewGame)
        .Property("showName", &GameStateInfo::showName)
        .Property("version", &GameStateInfo::version)
        .Property("iconInfo", &GameStateInfo::iconInfo)
        .Property("adPic", &GameStateInfo::adPic)
        .Event("OnGameStateChangeCallback", &GameStateInfo::OnGameStateChangeCallback)
        .Event("OnIconDownloadCallback", &GameStateInfo::OnIconDownloadCallback)
        .Event("OnAdPicDownloadCallback", &GameStateInfo::OnAdPicDownloadCallback)
        .Method("GetGameState", &GameStateInfo::GetGameState)
        .Method("SetGameState", &GameStateInfo::SetGameState)
        .Method("GetIcon", &GameStateInfo::GetIcon)
        .Method("DownloadIcon", &GameStateInfo::DownloadIcon)
        .Method("DownloadAdPic", &GameStateInfo::DownloadAdPic);
    // Instance has no setter here, in contrast to SummaryModel. GetAdPicTexture is overloaded in
    // C++, so each static_cast names the exact signature to bind; without it the address would be
    // ambiguous. Scripts choose by the second argument: GetAdPicTexture("a", 1) returns one
    // texture, while GetAdPicTexture("a", "b") returns a list or no value, so the caller has to
    // test the result before looping over it.
    Class<LocalGameStateInfo>("MainApp.LocalGameStateInfo")
        .Constructor<>()
        .StaticProperty("Instance", &LocalGameStateInfo::Instance)
        .Static("Load", &LocalGameStateInfo::Load)
        .Property("mLocalGameStateInfo", &LocalGameStateInfo::mLocalGameStateInfo)
        .Property("mLocalBannerInfoDic", &LocalGameStateInfo::mLocalBannerInfoDic)
        .Property("mLocalMainAppStateInfo", &LocalGameStateInfo::mLocalMainAppStateInfo)
        .Property("MainResourcesManifest", &LocalGameStateInfo::MainResourcesManifest)
        .Property("SugGameResourcesManifest", &LocalGameStateInfo::SugGameResourcesManifest)
        .Property("ResAssetBundleInfo", &LocalGameStateInfo::ResAssetBundleInfo)
        .Event("OnBannerDownloadCallback", &LocalGameStateInfo::OnBannerDownloadCallback)
        .Method("Save", &LocalGameStateInfo::Save)
        .Method("GetGameStateInfo", &LocalGameStateInfo::GetGameStateInfo)
        .Method("GetGameList", &LocalGameStateInfo::GetGameList)
        .Method("GetBannerInfo", &LocalGameStateInfo::GetBannerInfo)
        .Method("GetBannerTexture", &LocalGameStateInfo::GetBannerTexture)
        .Method("GetAdPicTexture",
                static_cast<engine::Texture2D* (LocalGameStateInfo::*)(const std::string&, int)>(
                    &LocalGameStateInfo::GetAdPicTexture))
        .Method("GetAdPicTexture",
                static_cast<std::optional<std::vector<engine::Texture2D*>> (LocalGameStateInfo::*)(
                    const std::string&, const std::string&)>(&LocalGameStateInfo::GetAdPicTexture))
        .Method("DownloadBanner", &LocalGameStateInfo::DownloadBanner);
    // Holds static functions only, so scripts ask the class for a folder and need no object.
    Class<GamePath>("MainApp.GamePath")
        .Static("GetIconFolder", &GamePath::GetIconFolder)
        .Static("GetBannerFolder", &GamePath::GetBannerFolder)
        .Static("GetAdPicFolder", &GamePath::GetAdPicFolder);
    Enum<GameState>();
}
