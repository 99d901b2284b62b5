#include "resources/AssetBundleDownloader.h"

#include "resources/WebRequestDownload.h"

namespace AssetBundleBrowser::AssetBundlePacker {

struct AssetBundleDownloader::Worker {
    std::shared_ptr<WebRequestDownload> download;
};

AssetBundleDownloader::AssetBundleDownloader(std::string url, int concurrence_download_number)
    : url_(std::move(url)), concurrence_(concurrence_download_number) {}
AssetBundleDownloader::~AssetBundleDownloader() = default;

bool AssetBundleDownloader::Start(const std::string&, const std::vector<std::string>&,
                                  std::shared_ptr<ResourcesManifest>) {
    return false;
}
bool AssetBundleDownloader::Start(const std::string& root, const std::string& assetbundlename,
                                  std::shared_ptr<ResourcesManifest> resources_manifest) {
    return Start(root, std::vector<std::string>{assetbundlename}, std::move(resources_manifest));
}
void AssetBundleDownloader::Abort() {}
void AssetBundleDownloader::Cancel() {}
std::string AssetBundleDownloader::Root() const { return {}; }
std::vector<std::string> AssetBundleDownloader::ImcompleteDownloads() const { return {}; }
std::vector<std::string> AssetBundleDownloader::CompleteDownloads() const { return {}; }
std::vector<std::string> AssetBundleDownloader::FailedDownloads() const { return {}; }
int AssetBundleDownloader::workerCount() const { return 0; }
void AssetBundleDownloader::set_answerTimeout(double) {}
void AssetBundleDownloader::set_bodyStallTimeout(double) {}
void AssetBundleDownloader::set_trustedCertificates(std::string) {}

}  // namespace AssetBundleBrowser::AssetBundlePacker
