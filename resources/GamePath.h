#pragma once
// The temporary-cache folders of a game's pictures, T being the temporary
// cache folder (every folder ends with "/"):
//
//   GamePath::GetIconFolder("dino")      // T + "/dino/icon/"
//   GamePath::GetBannerFolder("dino")    // T + "/dino/banner/"
//   GamePath::GetAdPicFolder("dino")     // T + "/dino/imgs/"
//
// The names come from the catalogue server: a name that is not one plain
// folder name (empty, "." or "..", a separator) gives "" with an error
// line, so nothing outside the cache folder is touched.
#include <string>
#include <string_view>

namespace MainApp {

class GamePath {
public:
    static std::string GetIconFolder(const std::string& gameName);
    static std::string GetBannerFolder(const std::string& appName);
    static std::string GetAdPicFolder(const std::string& gameName);

    // A name from the server used as one folder or file name: not empty,
    // not "." or "..", no "/" or "\\", no NUL.
    static bool IsSafeName(std::string_view name);
};

}  // namespace MainApp
