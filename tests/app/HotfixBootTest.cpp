// The hot-fix cycle through the real boot: the catalogue's record is queued
// and staged in one run of the program; the next run's boot deploys it
// over the live pack and runs its command in the main Lua environment,
// before the main application's template; later runs leave it alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/BootPackage.h"
#include "app/LuaManagerMain.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/host/TestRuntime.h"
#include "engine/lua/LuaState.h"
#include "engine/log/LogCapture.h"
#include "resources/BackgroundResManager.h"
#include "resources/CryptUtils.h"
#include "resources/SummaryModel.h"
#include "resources/ZipHelper.h"
#include "support/LoopbackServer.h"
#include "support/NetTest.h"

using namespace engine;
namespace fs = std::filesystem;
using State = BackgroundResManager::TaskState;

namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class HotfixBootTest : public ::testing::Test {
protected:
    void TearDown() override {
        log_.reset();
        rt_.reset();
        package_.reset();
    }
    void Start() {
        package_ = std::make_unique<BootPackage>(nlohmann::json{{"IsLogEnabled", true}});
        rt_ = std::make_unique<TestRuntime>(package_->root());
        log_ = std::make_unique<LogCapture>();
        SceneManager::LoadScene(0);
    }
    // A second run of the program over the same folders, booted again.
    void Restart() {
        log_.reset();
        rt_->Restart();
        log_ = std::make_unique<LogCapture>();
        SceneManager::LoadScene(0);
    }
    bool StepBoot() {
        for (int i = 0; i < 120; ++i) {
            rt_->StepFrame();
            if (GameObject::Find("ConsoleSwitcher")) return true;
        }
        return false;
    }
    // A global of the main Lua environment, or "<none>".
    static std::string MainGlobal(const char* name) {
        LuaManagerMain* main = LuaManagerMain::Instance();
        LuaState* env = main ? main->GetLuaEnv() : nullptr;
        if (!env) return "<no environment>";
        env->DoString(std::string("__probe = tostring(") + name + ")", "probe");
        return env->GetGlobal("__probe").AsString().value_or("<none>");
    }
    static BackgroundResManager::TaskPtr OnlyTask() {
        const auto& tasks = BackgroundResManager::Instance()->tasks().tasks;
        return tasks.size() == 1 ? tasks[0] : nullptr;
    }
    fs::path PackRoot() { return rt_->dataPath() / "AssetBundle"; }

    std::unique_ptr<BootPackage> package_;
    std::unique_ptr<TestRuntime> rt_;
    std::unique_ptr<LogCapture> log_;
    loopback::LoopbackServer server;
};

TEST_F(HotfixBootTest, StagedInOneRunDeployedAndRunOnceAtTheNextBoot) {
    // The archive, packed by our zip tool.
    const fs::path work = MakeTempFolder("velor-hotfix-boot");
    fs::create_directories(work / "in/mainapp");
    std::ofstream(work / "in/mainapp/hotfix.txt") << "patched";
    ZipHelper::CreateZip((work / "in").string(), (work / "fix.zip").string());
    const std::string zip = ReadFile(work / "fix.zip");
    fs::remove_all(work);
    server.WriteFile("patch/v7/fix.zip", zip);

    Start();
    ASSERT_TRUE(StepBoot()) << log_->Dump();
    MainApp::HotfixInfo record;
    record.url = server.Url("/patch/v7/fix.zip");
    record.luaCmd =
        "hotfixRuns = (hotfixRuns or 0) + 1 "
        "hotfixBeforeMainTemplate = GameObject.Find('MainAppRoot(Clone)') == nil";
    record.md5 = VESKO::CryptUtils::Md5(std::string_view(zip));
    BackgroundResManager::AddTask(&record);
    BackgroundResManager::Run();
    ASSERT_TRUE(nettest::StepUntil(*rt_, [] { return !BackgroundResManager::Instance()->isRunning(); }, 20));
    ASSERT_NE(OnlyTask(), nullptr);
    EXPECT_EQ(OnlyTask()->state(), State::ToBeCopied) << log_->Dump();
    EXPECT_FALSE(fs::exists(PackRoot() / "mainapp/hotfix.txt"));
    EXPECT_EQ(MainGlobal("hotfixRuns"), "nil");

    Restart();
    ASSERT_TRUE(StepBoot()) << log_->Dump();
    EXPECT_EQ(ReadFile(PackRoot() / "mainapp/hotfix.txt"), "patched");
    EXPECT_EQ(MainGlobal("hotfixRuns"), "1");
    EXPECT_EQ(MainGlobal("hotfixBeforeMainTemplate"), "true");
    ASSERT_NE(OnlyTask(), nullptr);
    EXPECT_EQ(OnlyTask()->state(), State::Finished);
    EXPECT_NE(GameObject::Find("MainAppRoot(Clone)"), nullptr) << "the boot went on";

    // The third run: the same catalogue again, nothing runs again.
    Restart();
    ASSERT_TRUE(StepBoot());
    BackgroundResManager::AddTask(&record);
    BackgroundResManager::Run();
    rt_->StepFrames(3);
    EXPECT_FALSE(BackgroundResManager::Instance()->isRunning());
    EXPECT_EQ(MainGlobal("hotfixRuns"), "nil");
    EXPECT_EQ(server.requests("/patch/v7/fix.zip"), 1);
}

}  // namespace
