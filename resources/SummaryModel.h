#pragma once
// The catalogue: the server's description of the games on offer and of the
// main application. Instance is the current one (null until a load
// succeeds); its records are plain shared values that scripts read.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace MainApp {

// The catalogue's record of one game.
class AppResInfo {
public:
    std::int64_t version = 0;  // the pack's current version
    std::string minMainVersion;
    std::string md5_AssetBundle;
    std::string md5_ResourcesManifest_cfg;
    std::string url_prefix;
    std::string ab_urlprefix;
    std::string showName;
};

// The catalogue's record of the main application.
class MainAppResInfo {
public:
    std::string minVersion;
    std::int64_t version = 0;
    std::string md5_AssetBundle;
    std::string md5_ResourcesManifest_cfg;
    std::string url_prefix;
    std::string ab_urlprefix;
};

class SummaryModel {
public:
    std::shared_ptr<MainAppResInfo> mainapp;
    // Game folder name -> its record.
    std::map<std::string, std::shared_ptr<AppResInfo>> gameconfig;

    static std::shared_ptr<SummaryModel> Instance;
    static bool isLoadFinish;
};

}  // namespace MainApp
