#pragma once
// Extended resources: single files the catalogue describes (ExtendResInfo)
// that scripts download on request to a local path. The table is filled by
// scripts (id -> record); DownloadOne fetches one record's file.
//
// A record's localPath names a file inside the persistent data folder:
// either relative to it ("extend/pic.png") or an absolute path below it;
// anything else ("..", another folder) is refused. The address follows the
// hot-fix rule (https, or http to a loopback host). When the record has an
// MD5 the file must match it: the download goes to a temporary name and
// only a matching file replaces the one at localPath.
//
//   ExtendResManager::Instance()->ExtendResInfoDic["bg"] = record;
//   co_yield ExtendResManager::Instance()->DownloadOne("bg", nullptr);
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/MonoSingleton.h"
#include "engine/core/Coroutine.h"
#include "resources/SummaryModel.h"
#include "resources/WebRequestDownload.h"

namespace VESKO {

class ExtendResManager : public MonoSingleton<ExtendResManager> {
public:
    using Info = std::shared_ptr<MainApp::ExtendResInfo>;
    using Notify = AssetBundleBrowser::WebRequestDownload::NotifyCallback;

    // Id -> record; empty at creation.
    std::map<std::string, Info> ExtendResInfoDic;

    // Downloads the record's url + the file name of its localPath to that
    // path, calling notify with the download's progress (on the transfer's
    // threads). An unknown id, a refused path or address, a failed download
    // or a digest mismatch are logged at error level and leave any earlier
    // file in place.
    engine::Routine DownloadOne(std::string id, Notify notify);

    // The web records that need work against the local ones, matched by
    // localPath: those without a local record, with a newer version, with a
    // different MD5, or marked Delete. Nothing is changed.
    static std::vector<Info> MergeInfo(const std::vector<Info>& localInfos, const std::vector<Info>& webInfos);

    // The checked file path of a localPath (see above); "" when refused.
    static std::string ResolveLocalPath(const std::string& localPath);

    // Whether the last DownloadOne of the id ended with the file in place.
    bool IsDownloaded(const std::string& id) const;

private:
    std::map<std::string, bool> done_;
};

}  // namespace VESKO

using VESKO::ExtendResManager;
