#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "resources/BackgroundResManager.h"

// Scripts see the queue and may start a run; they cannot queue archives or
// replace the executor: only the catalogue queues downloaded code, and only
// the boot decides where it runs.
namespace {

using VESKO::BackgroundResManager;
using Task = BackgroundResManager::BackgroundDownloadTask;
using TaskPtr = BackgroundResManager::TaskPtr;

// Copies of the tasks' records: a script reads them, it does not drive them.
std::vector<TaskPtr> Tasks(const BackgroundResManager* m) {
    std::vector<TaskPtr> out;
    for (const TaskPtr& t : m->tasks()) out.push_back(std::make_shared<Task>(*t));
    return out;
}

std::string Get_url(const Task* t) { return t->url; }
std::string Get_md5(const Task* t) { return t->md5; }
std::string Get_luaCmd(const Task* t) { return t->luaCmd; }
std::string Get_fileName(const Task* t) { return t->fileName; }
std::string Get_downloadedTime(const Task* t) { return t->downloadedTime; }
std::string Get_deployedTime(const Task* t) { return t->deployedTime; }
bool IsAcceptedAddress(const std::string& address) { return BackgroundResManager::IsAcceptedAddress(address); }
bool Get_isErrorExist(const Task* t) { return t->isErrorExist; }

}  // namespace

VELOR_LUA_BINDINGS(BackgroundResManager) {
    using namespace engine::lua;
    using M = BackgroundResManager;

    Enum<Task::TaskState>();
    Class<Task>("VESKO.BackgroundResManager.BackgroundDownloadTask")
        .Property("url", &Get_url)
        .Property("md5", &Get_md5)
        .Property("luaCmd", &Get_luaCmd)
        .Property("fileName", &Get_fileName)
        .Property("downloadedTime", &Get_downloadedTime)
        .Property("deployedTime", &Get_deployedTime)
        .Property("state", &Task::state)
        .Property("isErrorExist", &Get_isErrorExist)
        .Property("FileFullName", &Task::FileFullName);

    Class<M>("VESKO.BackgroundResManager")
        .Base<engine::Behaviour>()
        .StaticProperty("Instance", [] { return M::Instance(); })
        .StaticProperty("BG_RES_ROOT", &M::BG_RES_ROOT)
        .StaticProperty("TASK_INFO_FILE", &M::TASK_INFO_FILE)
        .Static("Run", &M::Run)
        .Static("IsAcceptedAddress", &IsAcceptedAddress)
        .Method("HasTaskToRun", &M::HasTaskToRun)
        .Method("Save", &M::Save)
        .Property("tasks", &Tasks)
        .Property("isRunning", &M::isRunning)
        .Property("isDeploying", &M::isDeploying);
}
