#pragma once
// The background hot-fix queue: the catalogue names one archive (a zip on
// the content server) and a line of Lua text. While the application runs
// a background run downloads each queued archive into a folder of its own
// below "/AssetBundle/background/" and unpacks it into a staging folder of
// its own; at the next start the boot moves the staged files over the live
// pack root and runs the task's Lua text through the executor it installed.
// The list survives restarts in "task_info.json" (with an identical backup
// copy beside it), so every step resumes where it stopped.
//
// What is accepted: only the catalogue queues tasks (scripts cannot), only
// over https (plain http only to a loopback host, for tests and
// development), an address without query or fragment whose last segment is
// a plain file name. When the catalogue supplies the archive's MD5 the
// download must match it; in any case the digest taken after download is
// checked again before unpacking. An archive that cannot be unpacked, that
// would write into the queue's own folder or that keeps failing its digest
// ends in the state Failed and is not tried again. Deployment moves all the
// staged files or none: a move that fails midway puts back what it replaced.
//
//   BackgroundResManager::AddTask("https://cdn.example/patch/v7/fix.zip", "Patch.Apply()", digest);
//   BackgroundResManager::Run();                     // one run at a time
//   co_yield BackgroundResManager::CheckTaskFinished();   // at boot
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/MonoSingleton.h"
#include "engine/core/Coroutine.h"
#include "engine/core/EnumNames.h"

namespace MainApp {
class HotfixInfo;
}

namespace VESKO {

class BackgroundResManager : public MonoSingleton<BackgroundResManager> {
public:
    using LuaExecutor = std::function<void(const std::string&)>;

    // One archive task. Its persisted fields are the public members in order.
    class BackgroundDownloadTask : public std::enable_shared_from_this<BackgroundDownloadTask> {
    public:
        // Stored as its number. Failed: given up for good (see above).
        enum class TaskState { ToBeDownloaded = 0, ToBeUncompressed = 1, ToBeCopied = 2, ToBeExecuted = 3, Finished = 4, Failed = 5 };

        BackgroundDownloadTask() = default;
        // From the archive's full address: url is the address up to and
        // including its last "/", fileName the rest.
        explicit BackgroundDownloadTask(const std::string& address);

        std::string url;
        // The archive's MD5 (32 upper-case hexadecimal digits): the
        // catalogue's when it supplied one, else taken after download.
        std::string md5;
        std::string luaCmd;
        std::string fileName;
        std::string downloadedTime;  // "yyyyMMddHHmmss" of the completed download
        std::string deployedTime;
        TaskState _state = TaskState::ToBeDownloaded;

        // A step failed in this run (not persisted).
        bool isErrorExist = false;

        TaskState state() const { return _state; }
        // Logs "old -> new" with the state names.
        void set_state(TaskState next);

        // Where the archive is kept, staged and (while deploying) backed up:
        // folders named after the task's address, so tasks never share them.
        std::string TaskKey() const;
        std::string FileFullName() const;
        std::string StagingFolder() const;
        std::string BackupFolder() const;

        // Drives the task until its state reaches stopAt (or a later one);
        // with skipError a failed step ends it. A task already being driven
        // is not driven a second time: the second call ends at once.
        engine::Routine Run(TaskState stopAt, bool skipError);
        engine::Routine Download();
        engine::Routine Uncompress();
        engine::Routine CopyToDest();
        engine::Routine ExecuteCommand();
        // True when the archive exists and its MD5 equals md5; otherwise
        // the archive is deleted, the state is ToBeDownloaded, and false.
        bool CheckFileStateRight();

        // Digest mismatches right after download allowed in one run before
        // the task is given up.
        static constexpr int kMaxDigestMismatches = 3;
        bool driving() const { return driving_; }

    private:
        bool driving_ = false;
        int digestMismatches_ = 0;
    };
    using TaskState = BackgroundDownloadTask::TaskState;
    using TaskPtr = std::shared_ptr<BackgroundDownloadTask>;

    // The persisted list, in the order added.
    class BGDTasks {
    public:
        std::vector<TaskPtr> tasks;

        int Count() const { return static_cast<int>(tasks.size()); }
        TaskPtr operator[](int index) const { return tasks.at(static_cast<std::size_t>(index)); }
        void Add(TaskPtr task) { tasks.push_back(std::move(task)); }
        void Insert(int index, TaskPtr task);
        bool Remove(const TaskPtr& task);
        void RemoveAt(int index);
        void Clear() { tasks.clear(); }
        bool Contains(const TaskPtr& task) const { return IndexOf(task) >= 0; }
        int IndexOf(const TaskPtr& task) const;
        void SetData(std::vector<TaskPtr> data) { tasks = std::move(data); }
        bool IsReadOnly = false;
        auto begin() const { return tasks.begin(); }
        auto end() const { return tasks.end(); }

        // "task_info.json": {"tasks":[{"url":..,"md5":..,"luaCmd":..,"fileName":..,
        // "downloadedTime":..,"deployedTime":..,"_state":0..5}]}, compact.
        std::string ToJson() const;
        // False (list untouched) when the text is not such a list.
        bool FromJson(const std::string& text);
    };

    // The queue's folders and files (persistent data folder + ...).
    static std::string BG_RES_ROOT();     // "/AssetBundle/background/"
    static std::string TASK_INFO_FILE();  // BG_RES_ROOT + "task_info.json"
    static std::string TASK_INFO_BACKUP_FILE();  // TASK_INFO_FILE + ".bak"
    static std::string STAGING_ROOT();    // BG_RES_ROOT + "unzipped/"
    static std::string DEPLOY_ROOT();     // the live pack root, "/AssetBundle/"

    // Runs the script commands of deployed tasks.
    static void SetLuaExecutor(LuaExecutor executor);
    static const LuaExecutor& luaExecutor();

    // Queues the catalogue's hot-fix archive (null or no address: nothing);
    // a record without a digest is refused.
    static void AddTask(const MainApp::HotfixInfo* record);
    // Queues the archive at `address` with its script command and, when
    // known, its MD5 (any case). Refused with an error line: an address that
    // is not https (or http to a loopback host), has a query or fragment,
    // or whose last segment is not a plain file name; a malformed digest.
    // Nothing for an empty address or one ending in "/"; nothing either when
    // a task with the same base address is in the list, whatever its state.
    // The list is saved by the background run.
    static void AddTask(const std::string& address, const std::string& infoLuaCmd, const std::string& md5 = "");
    // Starts a background run on the singleton unless one is going on.
    static void Run();
    // The start-up deployment: deploys every task staged by an earlier run
    // (ToBeCopied) and runs the commands still due (ToBeExecuted), saving
    // the list after each; then waits one frame.
    static engine::Routine CheckTaskFinished();
    // The background run: while some task is below ToBeCopied, drives each
    // such task up to ToBeCopied, saves the list and waits 5 s (game time).
    // A second run while one is going on ends at once.
    static engine::Routine RunYield();

    // Whether the given address may carry a hot-fix archive (see AddTask).
    static bool IsAcceptedAddress(std::string_view address);

    void Init() override;
    // Some task is ToBeDownloaded or ToBeUncompressed.
    bool HasTaskToRun() const;
    // Writes the list to "task_info.json" and its backup (each replaced
    // atomically); false, logged, when it cannot.
    bool Save();
    // Reads the list, from the backup when the file is damaged; false when
    // neither holds a list (the list is then empty).
    bool Load();

    const BGDTasks& tasks() const { return tasks_; }
    bool isRunning() const { return *running_; }
    bool isDeploying() const { return *deploying_; }

private:
    BGDTasks tasks_;
    std::shared_ptr<bool> running_ = std::make_shared<bool>(false);
    std::shared_ptr<bool> deploying_ = std::make_shared<bool>(false);
    static inline LuaExecutor executor_;
};

VELOR_ENUM_NAMES(BackgroundResManager::BackgroundDownloadTask::TaskState,
                 "VESKO.BackgroundResManager.BackgroundDownloadTask.TaskState",
                 {"ToBeDownloaded", BackgroundResManager::TaskState::ToBeDownloaded},
                 {"ToBeUncompressed", BackgroundResManager::TaskState::ToBeUncompressed},
                 {"ToBeCopied", BackgroundResManager::TaskState::ToBeCopied},
                 {"ToBeExecuted", BackgroundResManager::TaskState::ToBeExecuted},
                 {"Finished", BackgroundResManager::TaskState::Finished},
                 {"Failed", BackgroundResManager::TaskState::Failed})

}  // namespace VESKO

using VESKO::BackgroundResManager;
