#include "resources/Common.h"

#include <algorithm>
#include <cctype>

#include "engine/app/Application.h"
#include "engine/core/Runtime.h"

namespace AssetBundleBrowser::AssetBundlePacker {

Common::DownloadUrlFunc Common::GetAssetBundleDownloadURLBySubGameFunc;

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The hook belongs to one run: a fresh runtime starts without it.
const bool kResetRegistered = (engine::Runtime::RegisterStaticReset(
                                   [] { Common::GetAssetBundleDownloadURLBySubGameFunc = nullptr; }),
                               true);

}  // namespace

std::string Common::PATH() {
    return engine::Application::persistentDataPath() + "/" + ROOT_FOLDER_NAME;
}

std::string Common::INITIAL_PATH() { return engine::Application::streamingAssetsPath() + "/" + ROOT_FOLDER_NAME; }

std::string Common::CACHE_PATH() { return PATH() + "/Cache"; }

std::string Common::GetFileFullName(const std::string& name, const std::string& pack) {
    return PATH() + "/" + Lower(pack) + "/" + name;
}

std::string Common::GetInitialFileFullName(const std::string& name, const std::string& pack) {
    return INITIAL_PATH() + "/" + Lower(pack) + "/" + name;
}

bool Common::IsSafeRelativeName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace AssetBundleBrowser::AssetBundlePacker
