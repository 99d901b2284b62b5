/*
 * Builds a picture folder's path from a name and a fixed kind, once the name has passed as a
 * single path component.
 */
#include "resources/GamePath.h"

#include "engine/app/Application.h"
#include "engine/log/Debug.h"

namespace MainApp {

namespace {
std::string Folder(const std::string& name, const char* kind) {
    if (!GamePath::IsSafeName(name)) {
        engine::Debug::LogError("GamePath: refused the name '" + name + "' for a " + kind + " folder");
        return "";
    }
    return engine::Application::temporaryCachePath() + "/" + name + "/" + kind + "/";
}
}  // namespace

bool GamePath::IsSafeName(std::string_view name) {
    // Only these exact names are refused here: "..dino" passes, while "../dino" is stopped by the
    // separator test below.
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return true;
}

std::string GamePath::GetIconFolder(const std::string& gameName) { return Folder(gameName, "icon"); }
std::string GamePath::GetBannerFolder(const std::string& appName) { return Folder(appName, "banner"); }
std::string GamePath::GetAdPicFolder(const std::string& gameName) { return Folder(gameName, "imgs"); }

}  // namespace MainApp
