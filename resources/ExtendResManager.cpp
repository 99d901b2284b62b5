/*
 * Downloads single files described by the records in ExtendResInfoDic and puts them in place under
 * the persistent data folder. DownloadOne checks the record, path and address first, suspends
 * while the transfer writes to a temporary folder, then checks the digest and renames the file
 * onto its target. done_ becomes true only after that rename, and IsDownloaded reads it. MergeInfo
 * stands apart from this flow: it compares two lists of records and starts no download.
 */
#include "resources/ExtendResManager.h"

#include <filesystem>
#include <system_error>

#include "engine/app/Application.h"
#include "engine/log/Debug.h"
#include "resources/BackgroundResManager.h"
#include "resources/Common.h"
#include "resources/CryptUtils.h"

VELOR_COMPONENT(VESKO::ExtendResManager)

namespace fs = std::filesystem;

namespace VESKO {

namespace {

using AssetBundleBrowser::WebRequestDownload;
using AssetBundleBrowser::AssetBundlePacker::Common;

constexpr const char* kLogPrefix = "ExtendResManager: ";
constexpr const char* kTempFolder = ".extend";

// The cast to unsigned char is required because toupper is undefined for negative char values.
// Digests are compared through this function, so "ab12" equals "AB12".
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::string ExtendResManager::ResolveLocalPath(const std::string& localPath) {
    const std::string root = engine::Application::persistentDataPath();
    std::string relative = localPath;
    // With the root "/data", "/data/extend/pic.png" becomes "extend/pic.png". The added slash
    // keeps "/data2/pic.png" from matching; it stays absolute and goes to the name check as it is.
    if (!root.empty() && localPath.starts_with(root + "/")) relative = localPath.substr(root.size() + 1);
    if (!Common::IsSafeRelativeName(relative)) return {};
    return root + "/" + relative;
}

bool ExtendResManager::IsDownloaded(const std::string& id) const {
    auto it = done_.find(id);
    return it != done_.end() && it->second;
}

engine::Routine ExtendResManager::DownloadOne(std::string id, Notify notify) {
    // Cleared before any check, so each early exit below leaves the id reported as not downloaded,
    // even if an earlier attempt succeeded.
    done_[id] = false;
    auto found = ExtendResInfoDic.find(id);
    if (found == ExtendResInfoDic.end() || !found->second) {
        engine::Debug::LogError(std::string(kLogPrefix) + "no extended resource with the id " + id);
        co_return;
    }
    // This copy of the shared pointer keeps the record alive across the suspension, even if the
    // table entry is replaced meanwhile.
    const Info info = found->second;
    const std::string path = ResolveLocalPath(info->localPath);
    if (path.empty()) {
        engine::Debug::LogError(std::string(kLogPrefix) + "refused the local path " + info->localPath + " of " + id);
        co_return;
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = path.substr(0, slash);
    // The last part of the local path is also the remote file name; the folders of localPath do
    // not appear in the address.
    const std::string name = path.substr(slash + 1);
    std::string base = info->url;
    if (!base.empty() && base.back() != '/') base += '/';
    if (!BackgroundResManager::IsAcceptedAddress(base + name)) {
        engine::Debug::LogError(std::string(kLogPrefix) + "refused the address " + base + name + " of " + id);
        co_return;
    }

    // The file arrives in a folder of its own beside the path: the one at
    // the path is replaced only by a complete and matching one.
    const std::string tempFolder = folder + "/" + kTempFolder;
    const std::string tempPath = tempFolder + "/" + name;
    auto download = std::make_shared<WebRequestDownload>(base);
    co_yield download->StartYield(tempFolder, name, 0, std::move(notify), nullptr, 0);
    std::error_code ec;
    // The destructor runs at each exit below, after the temporary file has been renamed or
    // removed, so the folder is normally empty by then.
    struct Tidy {
        std::string folder;
        ~Tidy() {
            std::error_code e;
            fs::remove(folder, e);  // only when empty: a broken transfer's file stays for the next try
        }
    } tidy{tempFolder};
    if (download->errorCode() != WebRequestDownload::ErrorCodeEnum::None) {
        engine::Debug::LogError(std::string(kLogPrefix) + "download of " + base + name + " failed: " +
                                AssetBundleBrowser::ErrorCodeName(download->errorCode()));
        co_return;
    }
    if (!info->md5.empty()) {
        // Stays empty when hashing throws. As the expected digest is not empty here, the
        // comparison then fails and the file is discarded.
        std::string digest;
        try {
            digest = CryptUtils::Md5FromFile(tempPath);
        } catch (const std::exception& e) {
            engine::Debug::LogError(std::string(kLogPrefix) + e.what());
        }
        if (digest != Upper(info->md5)) {
            fs::remove(tempPath, ec);
            engine::Debug::LogError(std::string(kLogPrefix) + base + name + " does not match its digest " + info->md5);
            co_return;
        }
    }
    // The temporary folder lies below the target's folder, so this is normally a rename within one
    // file system that replaces the earlier file in one step.
    fs::rename(tempPath, path, ec);
    if (ec) {
        fs::remove(tempPath, ec);
        engine::Debug::LogError(std::string(kLogPrefix) + "cannot put " + path + " in place: " + ec.message());
        co_return;
    }
    done_[id] = true;
}

std::vector<ExtendResManager::Info> ExtendResManager::MergeInfo(const std::vector<Info>& localInfos,
                                                                const std::vector<Info>& webInfos) {
    std::vector<Info> due;
    for (const Info& web : webInfos) {
        if (!web) continue;
        Info local;
        // There is no break, so the last local record with the same path wins.
        for (const Info& l : localInfos)
            if (l && l->localPath == web->localPath) local = l;
        // The null test comes first because the later terms dereference local. Web version 3
        // against local 2 is due; equal versions are due only for a differing, non-empty web
        // digest or a Delete mark.
        const bool changed = !local || web->version > local->version ||
                             (!web->md5.empty() && Upper(web->md5) != Upper(local->md5)) ||
                             web->updateType == MainApp::ExtendResInfo::UpdateType::Delete;
        if (changed) due.push_back(web);
    }
    return due;
}

}  // namespace VESKO
