/*
 * Fetches hot-fix archives, unpacks them and moves their files over the live pack, one persisted
 * state at a time. AddTask checks and queues a task, RunYield drives queued tasks up to
 * ToBeCopied, and CheckTaskFinished takes staged ones through the file moves and the Lua command.
 * Both go through the task's Run, which picks the step for the current state; a failed step leaves
 * a state from which work can resume, or Failed. Two shared flags keep each routine single. Load
 * replaces the whole list, so it belongs before the first AddTask.
 */
#include "resources/BackgroundResManager.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "app/Extensions.h"
#include "app/G.h"
#include "engine/app/Application.h"
#include "engine/core/Runtime.h"
#include "engine/log/Debug.h"
#include "engine/time/Clock.h"
#include "resources/Common.h"
#include "resources/CryptUtils.h"
#include "resources/SimpleJsonReader.h"
#include "resources/SummaryModel.h"
#include "resources/WebRequestDownload.h"
#include "resources/ZipHelper.h"

VELOR_COMPONENT(VESKO::BackgroundResManager)

namespace fs = std::filesystem;

namespace VESKO {

namespace {

// The executor is static and outlives the singleton, so a registered reset drops it. The comma
// expression only serves to run the registration during static initialisation.
const bool kResetRegistered =
    (engine::Runtime::RegisterStaticReset([] { BackgroundResManager::SetLuaExecutor(nullptr); }), true);

using TaskState = BackgroundResManager::TaskState;
using AssetBundleBrowser::SimpleJsonReader;
using AssetBundleBrowser::SimpleJsonWriter;
using AssetBundleBrowser::WebRequestDownload;
using AssetBundleBrowser::AssetBundlePacker::Common;

constexpr const char* kLogPrefix = "BackgroundResManager: ";

std::string StateName(TaskState s) {
    return std::string(engine::EnumNamesOf<TaskState>().NameOf(static_cast<std::int64_t>(s)));
}

std::string Now() { return ContainerCoreMain::Extensions::GetVeskoDateString(engine::LocalNow(engine::Clock::Current())); }

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool IsHexDigest(std::string_view s) {
    // An MD5 has 16 bytes, written as two digits each, hence 32. Either letter case passes here;
    // AddTask converts to upper case afterwards.
    return s.size() == 32 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// The archive's own name: one plain file name, nothing a file system or a
// URL would read otherwise.
bool IsPlainFileName(std::string_view name) {
    if (!Common::IsSafePackName(name)) return false;
    // Control characters are refused, and so is a colon, which on Windows can introduce a drive or
    // a file stream.
    return std::none_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f || c == ':'; });
}

// Clears a flag when the routine holding it ends or is destroyed.
struct FlagGuard {
    // Shared with the manager, so the flag still exists if the manager is destroyed while the
    // routine is suspended.
    std::shared_ptr<bool> flag;
    ~FlagGuard() {
        if (flag) *flag = false;
    }
};

void RemoveAll(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// Every regular file below root, as sorted relative paths with '/'. False
// when the tree holds anything else (a link, a device): it is not deployed.
bool ListFiles(const fs::path& root, std::vector<std::string>& out) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
        // The status of the entry itself is read, without following links, so a link to a regular
        // file is still recognised as a link and rejected below.
        const fs::file_status st = it->symlink_status(ec);
        if (ec) return false;
        // Folders are not listed themselves, so an empty folder in an archive is never deployed.
        if (fs::is_directory(st)) continue;
        if (!fs::is_regular_file(st)) return false;
        out.push_back(fs::relative(it->path(), root, ec).generic_string());
        if (ec) return false;
    }
    // A failed increment turns the iterator into the end iterator, which looks like a normal
    // finish; only ec tells a partial listing from a complete one.
    if (ec) return false;
    std::sort(out.begin(), out.end());
    return true;
}

}  // namespace

// ------------------------------------------------------------------ task

BackgroundResManager::BackgroundDownloadTask::BackgroundDownloadTask(const std::string& address) {
    const std::size_t slash = address.rfind('/');
    // Without a slash url stays empty. AddTask refuses such a task afterwards, because
    // IsAcceptedAddress requires a scheme and a slash after the host.
    if (slash == std::string::npos) {
        fileName = address;
    } else {
        url = address.substr(0, slash + 1);
        fileName = address.substr(slash + 1);
    }
}

void BackgroundResManager::BackgroundDownloadTask::set_state(TaskState next) {
    engine::Debug::Log(StateName(_state) + " -> " + StateName(next));
    _state = next;
}

// The key covers url only, not fileName: two archives in the same remote folder would share their
// local folders. AddTask keeps this from happening by refusing a second task with an equal url.
std::string BackgroundResManager::BackgroundDownloadTask::TaskKey() const { return CryptUtils::Md5(url); }

std::string BackgroundResManager::BackgroundDownloadTask::FileFullName() const {
    return BG_RES_ROOT() + TaskKey() + "/" + fileName;
}

std::string BackgroundResManager::BackgroundDownloadTask::StagingFolder() const {
    return STAGING_ROOT() + TaskKey() + "/";
}

std::string BackgroundResManager::BackgroundDownloadTask::BackupFolder() const {
    return BG_RES_ROOT() + "backup/" + TaskKey() + "/";
}

engine::Routine BackgroundResManager::BackgroundDownloadTask::Run(TaskState stopAt, bool skipError) {
    // Holds the task alive while the routine is suspended, even if the list drops it meanwhile.
    // The steps below do the same for themselves.
    auto self = weak_from_this().lock();
    if (driving_) co_return;
    driving_ = true;
    // Clears driving_ on every way out, including destruction of a suspended routine. It is
    // declared after self, so it is destroyed first, while the task still exists.
    struct Release {
        bool& flag;
        ~Release() { flag = false; }
    } release{driving_};
    for (;;) {
        // Relies on the numeric order of the states. Failed is 5, above both stop states in use
        // (ToBeCopied is 2, Finished is 4), so a task that was given up ends here as well.
        if (_state >= stopAt) co_return;
        // A failed step usually leaves a state below stopAt, so without skipError the loop would
        // try again at once. Callers clear isErrorExist before each Run, or an old failure would
        // end it here.
        if (isErrorExist && skipError) co_return;
        switch (_state) {
            case TaskState::ToBeDownloaded: co_yield Download(); break;
            case TaskState::ToBeUncompressed: co_yield Uncompress(); break;
            case TaskState::ToBeCopied: co_yield CopyToDest(); break;
            case TaskState::ToBeExecuted: co_yield ExecuteCommand(); break;
            default: co_return;
        }
    }
}

bool BackgroundResManager::BackgroundDownloadTask::CheckFileStateRight() {
    const std::string file = FileFullName();
    std::error_code ec;
    // An empty md5 counts as a failed check: there is nothing to prove the archive intact, so it
    // is fetched again.
    if (fs::is_regular_file(file, ec) && !md5.empty()) {
        try {
            // The comparison is exact, including letter case. If the file cannot be read, the
            // exception is logged and handled like a mismatch.
            if (CryptUtils::Md5FromFile(file) == md5) return true;
        } catch (const std::exception& e) {
            engine::Debug::LogWarning(std::string(kLogPrefix) + e.what());
        }
    }
    set_state(TaskState::ToBeDownloaded);
    fs::remove(file, ec);
    return false;
}

engine::Routine BackgroundResManager::BackgroundDownloadTask::Download() {
    auto self = weak_from_this().lock();
    const std::string address = url + fileName;
    // A list read from disk is checked again: only what AddTask accepts is fetched.
    if (!IsAcceptedAddress(address) || !IsPlainFileName(fileName) || (!md5.empty() && !IsHexDigest(md5))) {
        engine::Debug::LogError(std::string(kLogPrefix) + "refused the task of " + address);
        set_state(TaskState::Failed);
        co_return;
    }
    const std::string folder = BG_RES_ROOT() + TaskKey() + "/";
    auto download = std::make_shared<WebRequestDownload>(url);
    co_yield download->StartYield(folder, fileName, 0, nullptr, nullptr, G::SPEED_LIMITATION);
    // The state stays ToBeDownloaded, so the next pass of RunYield tries again; network failures
    // are not counted towards giving up.
    if (download->errorCode() != WebRequestDownload::ErrorCodeEnum::None) {
        engine::Debug::LogWarning(std::string(kLogPrefix) + "download of " + address +
                                  " failed: " + AssetBundleBrowser::ErrorCodeName(download->errorCode()));
        isErrorExist = true;
        co_return;
    }
    std::string digest;
    try {
        digest = CryptUtils::Md5FromFile(FileFullName());
    } catch (const std::exception& e) {
        engine::Debug::LogWarning(std::string(kLogPrefix) + e.what());
        isErrorExist = true;
        co_return;
    }
    if (!md5.empty() && digest != md5) {
        std::error_code ec;
        // The mismatching file is deleted so that no later step can take it for the right archive.
        fs::remove(FileFullName(), ec);
        isErrorExist = true;
        // With the limit at 3, the first and second mismatch leave the task in ToBeDownloaded for
        // another pass, and the third sets Failed. The counter is not persisted, so a restart
        // begins again at 0.
        if (++digestMismatches_ >= kMaxDigestMismatches) {
            engine::Debug::LogError(std::string(kLogPrefix) + address + " does not match its digest " + md5 +
                                    " (got " + digest + "); the task is given up");
            set_state(TaskState::Failed);
        } else {
            engine::Debug::LogError(std::string(kLogPrefix) + address + " does not match its digest " + md5 +
                                    " (got " + digest + "); deleted");
        }
        co_return;
    }
    // For a task queued without a digest this records the one just computed. Uncompress needs it,
    // since CheckFileStateRight rejects an empty md5.
    md5 = digest;
    downloadedTime = Now();
    set_state(TaskState::ToBeUncompressed);
}

engine::Routine BackgroundResManager::BackgroundDownloadTask::Uncompress() {
    auto self = weak_from_this().lock();
    // On a mismatch the check has already deleted the archive and set ToBeDownloaded. The error
    // flag ends this run, and the next pass downloads again.
    if (!CheckFileStateRight()) {
        isErrorExist = true;
        co_return;
    }
    const std::string staging = StagingFolder();
    // What an earlier attempt left is never deployed.
    RemoveAll(staging);
    std::string failure;
    try {
        ZipHelper::UnzipFile(FileFullName(), staging);
        std::error_code ec;
        // The queue's own folder lies below the pack root: an archive must
        // not write into it.
        if (fs::exists(fs::path(staging) / "background", ec)) failure = "it writes into the queue's own folder";
        std::vector<std::string> files;
        // The tree is listed here only to reject links and other special entries before
        // deployment; CopyToDest builds its own list from disk.
        if (failure.empty() && !ListFiles(staging, files)) failure = "it holds something other than files";
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (failure.empty()) {
        set_state(TaskState::ToBeCopied);
    } else {
        RemoveAll(staging);
        isErrorExist = true;
        // A changed archive is fetched again; an intact one that cannot be
        // unpacked never will be.
        if (CheckFileStateRight()) {
            engine::Debug::LogError(std::string(kLogPrefix) + FileFullName() + " cannot be unpacked (" + failure +
                                    "); the task is given up");
            set_state(TaskState::Failed);
            std::error_code ec;
            // The archive is of no further use. The task itself stays in the list as Failed, which
            // stops AddTask from queueing the same url again.
            fs::remove_all(BG_RES_ROOT() + TaskKey(), ec);
        }
    }
    co_yield nullptr;
}

engine::Routine BackgroundResManager::BackgroundDownloadTask::CopyToDest() {
    auto self = weak_from_this().lock();
    const fs::path staging = StagingFolder();
    std::error_code ec;
    // The staging tree can be gone although the saved state says ToBeCopied. The task steps back
    // to ToBeUncompressed, the background run stages it again, and a later CheckTaskFinished
    // deploys it.
    if (!fs::is_directory(staging, ec)) {
        set_state(TaskState::ToBeUncompressed);
        isErrorExist = true;
        co_yield nullptr;
        co_return;
    }
    const fs::path target = DEPLOY_ROOT();
    const fs::path backup = BackupFolder();
    fs::remove_all(backup, ec);

    // Each file replaces its namesake; whatever it replaced waits in the
    // backup folder until every file is in place, so a failure puts the
    // pack back as it was and leaves the staging tree whole for the next
    // start.
    struct Moved {
        std::string relative;
        bool replaced;
    };
    std::vector<Moved> moved;
    std::vector<fs::path> madeFolders;
    std::string failure;
    std::vector<std::string> files;
    if (!ListFiles(staging, files)) failure = "the staged tree cannot be listed";
    for (const std::string& rel : files) {
        if (!failure.empty()) break;
        const fs::path from = staging / rel;
        const fs::path to = target / rel;
        // Folders missing on the way to the file, outermost first.
        std::vector<fs::path> missing;
        // Climbs from the file's folder until it meets one that exists, so the result runs from
        // the innermost folder outwards. For "a/b/f.bin" with neither folder present, missing
        // holds a/b, then a.
        for (fs::path p = to.parent_path(); !p.empty() && p != target && !fs::exists(p, ec); p = p.parent_path())
            missing.push_back(p);
        fs::create_directories(to.parent_path(), ec);
        if (ec) {
            failure = to.parent_path().string() + ": " + ec.message();
            break;
        }
        // Reversed on insertion, so madeFolders holds a before a/b, and the undo, walking
        // backwards, removes a/b first.
        madeFolders.insert(madeFolders.end(), missing.rbegin(), missing.rend());
        // Read without following links: a link at the destination counts as existing but not as a
        // regular file, so the deployment stops instead of moving it.
        const fs::file_status st = fs::symlink_status(to, ec);
        bool replaced = false;
        if (fs::exists(st)) {
            if (!fs::is_regular_file(st)) {
                failure = to.string() + " is not a file";
                break;
            }
            fs::create_directories((backup / rel).parent_path(), ec);
            // The old file is moved away before the new one arrives, so it can be brought back
            // unchanged if any later file fails.
            if (!ec) fs::rename(to, backup / rel, ec);
            if (ec) {
                failure = to.string() + ": " + ec.message();
                break;
            }
            replaced = true;
        }
        fs::rename(from, to, ec);
        if (ec) {
            failure = to.string() + ": " + ec.message();
            // This file is not in moved yet, so the undo loop below would miss it; its old version
            // has to return here.
            if (replaced) fs::rename(backup / rel, to, ec);
            break;
        }
        moved.push_back({rel, replaced});
    }

    if (failure.empty()) {
        // The caller saves the list only after Run returns. If the process stops before that, the
        // saved state is still ToBeCopied; the next start finds no staging folder and steps back
        // to ToBeUncompressed, and from there to ToBeDownloaded if the archive is gone too.
        fs::remove_all(staging, ec);
        fs::remove_all(backup, ec);
        set_state(TaskState::ToBeExecuted);
        deployedTime = Now();
        fs::remove_all(BG_RES_ROOT() + TaskKey(), ec);  // the archive
    } else {
        // Undoes the moves from last to first. The new file goes back to staging before the old
        // one returns, since both use the same target path and the staging tree must be complete
        // for the next attempt.
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
            fs::create_directories((staging / it->relative).parent_path(), ec);
            fs::rename(target / it->relative, staging / it->relative, ec);
            if (it->replaced) fs::rename(backup / it->relative, target / it->relative, ec);
        }
        for (auto it = madeFolders.rbegin(); it != madeFolders.rend(); ++it) fs::remove(*it, ec);  // only when empty
        fs::remove_all(backup, ec);
        engine::Debug::LogError(std::string(kLogPrefix) + "deploying " + url + fileName + " failed, nothing changed: " +
                                failure);
        isErrorExist = true;
    }
    co_yield nullptr;
}

engine::Routine BackgroundResManager::BackgroundDownloadTask::ExecuteCommand() {
    auto self = weak_from_this().lock();
    bool failed = false;
    // A task without a command has nothing to run and goes straight to Finished.
    if (!luaCmd.empty()) {
        if (!executor_) {
            engine::Debug::LogError(std::string(kLogPrefix) + "no Lua executor for the command of " + url + fileName);
            failed = true;
        } else {
            try {
                executor_(luaCmd);
            } catch (const std::exception& e) {
                engine::Debug::LogError(std::string(kLogPrefix) + "the command of " + url + fileName + " failed: " + e.what());
                failed = true;
            }
        }
    }
    // The state stays ToBeExecuted, so the next start runs the command again without deploying the
    // files again. A command may therefore run more than once and has to tolerate that.
    if (failed) isErrorExist = true;
    else set_state(TaskState::Finished);
    co_yield nullptr;
}

// ------------------------------------------------------------------ list

void BackgroundResManager::BGDTasks::Insert(int index, TaskPtr task) {
    // An index equal to the size is valid here and appends; RemoveAt refuses it, because no
    // element stands there.
    if (index < 0 || static_cast<std::size_t>(index) > tasks.size()) throw std::out_of_range("BGDTasks.Insert");
    tasks.insert(tasks.begin() + index, std::move(task));
}

bool BackgroundResManager::BGDTasks::Remove(const TaskPtr& task) {
    const int i = IndexOf(task);
    if (i < 0) return false;
    tasks.erase(tasks.begin() + i);
    return true;
}

void BackgroundResManager::BGDTasks::RemoveAt(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= tasks.size()) throw std::out_of_range("BGDTasks.RemoveAt");
    tasks.erase(tasks.begin() + index);
}

int BackgroundResManager::BGDTasks::IndexOf(const TaskPtr& task) const {
    // Compares pointers, not contents: another task object with the same url is not found.
    auto it = std::find(tasks.begin(), tasks.end(), task);
    return it == tasks.end() ? -1 : static_cast<int>(it - tasks.begin());
}

std::string BackgroundResManager::BGDTasks::ToJson() const {
    // The ordered variant keeps the members in the order written below; the plain json type would
    // sort them by name.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const TaskPtr& t : tasks) {
        if (!t) continue;
        list.push_back({{"url", t->url},
                        {"md5", t->md5},
                        {"luaCmd", t->luaCmd},
                        {"fileName", t->fileName},
                        {"downloadedTime", t->downloadedTime},
                        {"deployedTime", t->deployedTime},
                        {"_state", static_cast<int>(t->_state)}});
    }
    return nlohmann::ordered_json{{"tasks", list}}.dump();
}

bool BackgroundResManager::BGDTasks::FromJson(const std::string& text) {
    // With exceptions switched off, malformed text gives a discarded value instead of throwing.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return false;
    auto list = doc.find("tasks");
    if (list == doc.end() || !list->is_array()) return false;
    // Tasks are collected apart and take the list's place only at the end, so a bad entry anywhere
    // leaves the current list untouched.
    std::vector<TaskPtr> read;
    for (const nlohmann::json& item : *list) {
        if (!item.is_object()) return false;
        auto task = std::make_shared<BackgroundDownloadTask>();
        for (auto [member, field] : {std::pair{"url", &task->url},
                                     {"md5", &task->md5},
                                     {"luaCmd", &task->luaCmd},
                                     {"fileName", &task->fileName},
                                     {"downloadedTime", &task->downloadedTime},
                                     {"deployedTime", &task->deployedTime}}) {
            auto it = item.find(member);
            // A missing or null text member keeps its empty default, while a value of another type
            // rejects the whole text.
            if (it == item.end() || it->is_null()) continue;
            if (!it->is_string()) return false;
            *field = it->get<std::string>();
        }
        auto state = item.find("_state");
        if (state == item.end() || !state->is_number_integer()) return false;
        const auto n = state->get<std::int64_t>();
        // Accepts 0 to 5. A value such as 6 would match no step in Run, so the text is rejected,
        // and Load then turns to the backup.
        if (n < 0 || n > static_cast<std::int64_t>(TaskState::Failed)) return false;
        // Assigned directly, since set_state would log a transition that never took place.
        task->_state = static_cast<TaskState>(n);
        read.push_back(std::move(task));
    }
    tasks = std::move(read);
    return true;
}

// --------------------------------------------------------------- manager

std::string BackgroundResManager::BG_RES_ROOT() { return engine::Application::persistentDataPath() + "/AssetBundle/background/"; }
std::string BackgroundResManager::TASK_INFO_FILE() { return BG_RES_ROOT() + "task_info.json"; }
std::string BackgroundResManager::TASK_INFO_BACKUP_FILE() { return TASK_INFO_FILE() + ".bak"; }
std::string BackgroundResManager::STAGING_ROOT() { return BG_RES_ROOT() + "unzipped/"; }
std::string BackgroundResManager::DEPLOY_ROOT() { return engine::Application::persistentDataPath() + "/AssetBundle/"; }

void BackgroundResManager::SetLuaExecutor(LuaExecutor executor) { executor_ = std::move(executor); }

const BackgroundResManager::LuaExecutor& BackgroundResManager::luaExecutor() { return executor_; }

bool BackgroundResManager::IsAcceptedAddress(std::string_view address) {
    // The bound 0x20 takes in the space as well as the control characters. '?' and '#' are refused
    // because the text after the last slash is used as a local file name.
    if (std::any_of(address.begin(), address.end(), [](unsigned char c) {
            return c <= 0x20 || c == 0x7f || c == '\\' || c == '?' || c == '#';
        }))
        return false;
    const std::string lower = Lower(address);
    bool https = lower.starts_with("https://");
    if (!https && !lower.starts_with("http://")) return false;
    const std::size_t hostStart = https ? 8 : 7;
    const std::size_t hostEnd = lower.find('/', hostStart);
    // A slash has to follow the host, so an address made of scheme and host alone is refused.
    if (hostEnd == std::string::npos) return false;
    std::string authority = lower.substr(hostStart, hostEnd - hostStart);
    // With user information before an '@', the text up to the first colon need not be the host,
    // which would mislead the comparison below.
    if (authority.empty() || authority.find('@') != std::string::npos) return false;
    if (https) return true;
    // Plain http only to this machine.
    std::string host = authority;
    // An IPv6 host contains colons itself, so it is cut at its closing bracket: "[::1]:8080" gives
    // "[::1]". Other hosts are cut at the first colon: "localhost:8080" gives "localhost".
    if (host.starts_with("[")) {
        const std::size_t close = host.find(']');
        if (close == std::string::npos) return false;
        host = host.substr(0, close + 1);
    } else if (const std::size_t colon = host.find(':'); colon != std::string::npos) {
        host = host.substr(0, colon);
    }
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

void BackgroundResManager::AddTask(const MainApp::HotfixInfo* record) {
    if (!record || record->url.empty()) return;
    // What the catalogue queues is always checked against its digest.
    if (record->md5.empty()) {
        engine::Debug::LogError(std::string(kLogPrefix) + "refused the hot-fix address " + record->url +
                                ": the catalogue gives no digest for it");
        return;
    }
    AddTask(record->url, record->luaCmd, record->md5);
}

void BackgroundResManager::AddTask(const std::string& address, const std::string& infoLuaCmd, const std::string& md5) {
    if (address.empty() || address.back() == '/') return;
    auto task = std::make_shared<BackgroundDownloadTask>(address);
    if (!IsAcceptedAddress(address) || !IsPlainFileName(task->fileName)) {
        engine::Debug::LogError(std::string(kLogPrefix) + "refused the hot-fix address " + address +
                                " (https only, no query, a plain file name)");
        return;
    }
    if (!md5.empty() && !IsHexDigest(md5)) {
        engine::Debug::LogError(std::string(kLogPrefix) + "refused the hot-fix address " + address +
                                ": its digest is not 32 hexadecimal digits");
        return;
    }
    BackgroundResManager* m = Instance();
    if (!m) return;
    // Finished and Failed tasks stay in the list and count too, so an address that was handled
    // once is not queued again. A changed archive needs a different remote folder, not just a new
    // file name.
    for (const TaskPtr& t : m->tasks_)
        if (t && t->url == task->url) return;
    task->luaCmd = infoLuaCmd;
    // Stored in upper case because the later digest comparisons are exact.
    task->md5 = Upper(md5);
    m->tasks_.Add(std::move(task));
}

void BackgroundResManager::Run() {
    BackgroundResManager* m = Instance();
    // Saves starting a routine that would end at once. RunYield tests the flag again, since it can
    // also be started directly.
    if (!m || *m->running_) return;
    m->StartCoroutine(RunYield());
}

engine::Routine BackgroundResManager::RunYield() {
    BackgroundResManager* m = Instance();
    if (!m) co_return;
    // A copy of the pointer, not of the value: the guard can then clear the flag after the manager
    // is gone.
    std::shared_ptr<bool> running = m->running_;
    if (*running) co_return;
    *running = true;
    FlagGuard guard{running};
    // The flag running is already set while this waits, so a second run started during a
    // deployment ends at once instead of queueing up behind it.
    const std::shared_ptr<bool> deploying = m->deploying_;
    while (*deploying) co_yield nullptr;
    for (;;) {
        // The singleton may have been destroyed during a wait, so it is fetched again after each
        // one rather than kept from before.
        m = Instance();
        if (!m || m->tasks_.Count() == 0 || !m->HasTaskToRun()) co_return;
        // Goes by index and reads the size anew each time, because AddTask may append while a task
        // is being driven, which would invalidate iterators. Tasks added during the pass are
        // reached in the same pass.
        for (std::size_t i = 0;; ++i) {
            m = Instance();
            if (!m || i >= m->tasks_.tasks.size()) break;
            // This copy keeps the task alive during the yield, whatever happens to the list.
            TaskPtr task = m->tasks_.tasks[i];
            if (task && task->state() < TaskState::ToBeCopied) {
                task->isErrorExist = false;
                co_yield task->Run(TaskState::ToBeCopied, true);
            }
            if ((m = Instance())) m->Save();
        }
        // The pause spaces out retries, since a task whose download failed is still in
        // ToBeDownloaded and keeps the outer loop going.
        co_yield G::FiveSeconds;
    }
}

engine::Routine BackgroundResManager::CheckTaskFinished() {
    BackgroundResManager* m = Instance();
    if (!m) co_return;
    const std::shared_ptr<bool> deploying = m->deploying_;
    if (*deploying) co_return;
    *deploying = true;
    FlagGuard guard{deploying};
    // Only what is staged (or deployed with its command still due) when
    // the deployment starts: a background run never drives these states.
    std::vector<TaskPtr> due;
    for (const TaskPtr& t : m->tasks_)
        if (t && (t->state() == TaskState::ToBeCopied || t->state() == TaskState::ToBeExecuted)) due.push_back(t);
    for (const TaskPtr& task : due) {
        task->isErrorExist = false;
        // Covers the file moves and the command in one call: a task in ToBeCopied passes through
        // ToBeExecuted to Finished unless a step fails. A failure ends only this task, and the
        // loop goes on with the next.
        co_yield task->Run(TaskState::Finished, true);
        if ((m = Instance())) m->Save();
    }
    co_yield nullptr;
}

void BackgroundResManager::Init() { Load(); }

bool BackgroundResManager::HasTaskToRun() const {
    return std::any_of(tasks_.begin(), tasks_.end(), [](const TaskPtr& t) {
        // ToBeCopied and ToBeExecuted do not count: they wait for CheckTaskFinished, and counting
        // them would keep RunYield looping over tasks it never drives.
        return t && (t->state() == TaskState::ToBeDownloaded || t->state() == TaskState::ToBeUncompressed);
    });
}

bool BackgroundResManager::Save() {
    const std::string text = tasks_.ToJson();
    try {
        std::error_code ec;
        fs::create_directories(BG_RES_ROOT(), ec);
        // The two files are written one after the other, so while one is being replaced the other
        // still holds a complete list.
        SimpleJsonWriter::WriteTextAtomically(TASK_INFO_FILE(), text);
        SimpleJsonWriter::WriteTextAtomically(TASK_INFO_BACKUP_FILE(), text);
        return true;
    } catch (const std::exception& e) {
        engine::Debug::LogError(std::string(kLogPrefix) + "cannot save the task list: " + e.what());
        return false;
    }
}

bool BackgroundResManager::Load() {
    tasks_.Clear();
    const std::optional<std::string> main = SimpleJsonReader::ReadText(TASK_INFO_FILE());
    if (main && tasks_.FromJson(*main)) return true;
    const std::optional<std::string> backup = SimpleJsonReader::ReadText(TASK_INFO_BACKUP_FILE());
    // With neither file present, as before the first save, the list is simply empty and nothing is
    // logged as damaged.
    if (!main && !backup) return false;
    // Also reached when the main file is missing and only the backup exists. The main file is not
    // repaired here; the next Save rewrites both.
    if (backup && tasks_.FromJson(*backup)) {
        engine::Debug::LogWarning(std::string(kLogPrefix) + TASK_INFO_FILE() + " is damaged; read its backup");
        return true;
    }
    engine::Debug::LogError(std::string(kLogPrefix) + TASK_INFO_FILE() + " and its backup are damaged; the list starts empty");
    return false;
}

}  // namespace VESKO
