// `velor run --native FILE`: a package's scripts see the desktop native
// stand-in configured from the file, messages and all.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/host/TestRuntime.h"
#include "tools/run/RunCommand.h"

namespace fs = std::filesystem;

namespace {

class RunNativeTest : public ::testing::Test {
protected:
    void SetUp() override { root_ = engine::MakeTempFolder("velor-run-native"); }
    void TearDown() override { fs::remove_all(root_); }

    // A package whose scene holds the application root and a script
    // (RunTest.LuaScript) that fails the strict run unless the stand-in
    // answers as configured and plays a rewarded video to its end.
    fs::path Package() {
        // RunTest.LuaScript is the component defined in RunCommandTest.cpp, so that file has to be
        // linked into the same test program.
        const fs::path package = root_ / "pkg";
        fs::create_directories(package / "Scenes");
        std::ofstream(package / "app.json") << R"({"scenes": ["Scenes/Main.scene"]})";
        // The top-level code runs once from the component's Start. The close handler is added
        // before the video is played so that its event can't be missed, and OnDestroy checks
        // `closed` last, when the scene goes. A failed assert or error() is logged as an error,
        // which --strict turns into exit code 1.
        const std::string lua = R"lua(
            KQUtils.OnGetFreeRewardVideoClose:Add(function(key) closed = KQUtils.IsGetFreeUnlocked(key) end)
            assert(KQUtils.GetChannelName() == "HUAWEI", "channel " .. KQUtils.GetChannelName())
            assert(KQUtils.GetGDPRAdsConsent() == KQUtils.GDPRConsentStatus.HAS_USER_CONSENT, "consent")
            KQUtils.PlayGetFreeRewardVideo("claimCoinKey", true)
            function Update() end
            function OnDestroy() if not closed then error("the video never closed with its reward") end end
        )lua";
        nlohmann::json doc = {
            {"objects",
             {{{"name", "_VKLibraryVelor_"}, {"components", {{{"type", "KQApplication"}}}}},
              {{"name", "Script"}, {"components", {{{"type", "RunTest.LuaScript"}, {"fields", {{"code", lua}}}}}}}}}};
        std::ofstream(package / "Scenes" / "Main.scene") << doc.dump(2);
        return package;
    }
    std::vector<std::string> Args(std::vector<std::string> extra) {
        // The ten frames bound the headless run and are also all the time the video has to close.
        // Calling Package() here writes the package anew for each run, and the data and cache
        // folders stay inside the temporary root.
        std::vector<std::string> args{Package().string(), "--headless", "--frames", "10", "--strict",
                                      "--data", (root_ / "data").string(), "--cache", (root_ / "cache").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    fs::path root_;
};

TEST_F(RunNativeTest, TheConfigurationReachesTheScripts) {
    const fs::path config = root_ / "native.json";
    std::ofstream(config) << R"({"channel": "HUAWEI", "consent": "11", "rewardAmount": 3})";
    // Exit code 0 means that both asserts held and the video closed with its reward.
    EXPECT_EQ(velor::RunCommand(Args({"--native", config.string()})), 0);
}

TEST_F(RunNativeTest, WithoutItTheDefaultsAnswer) {
    // The script expects HUAWEI, so its first assert already fails and the strict run ends with 1,
    // not with the 2 of a bad command line.
    EXPECT_EQ(velor::RunCommand(Args({})), 1) << "channel \"unknown\", no consent: the script fails";
}

TEST_F(RunNativeTest, AMissingConfigurationIsBadUsage) {
    // The file is named but never created. Exit code 2 tells this apart from a script that failed.
    EXPECT_EQ(velor::RunCommand(Args({"--native", (root_ / "missing.json").string()})), 2);
}

}  // namespace
