/*
 * Checks the services around the object model: the clock and its scaling, fixed steps, work and
 * log messages handed over from other threads, saved preferences, paths, layers and the settings
 * read from app.json. Fixture tests drive a ready runtime with Step(), which moves the test clock
 * by 1/60 s per frame. The package tests instead write a settings file first and then construct
 * their own TestRuntime on that folder, because the settings are read during startup.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <thread>

#include "engine/app/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/LayerMask.h"
#include "engine/threads/MainThreadQueue.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/time/Time.h"
#include "support/RuntimeTest.h"

using namespace engine;

namespace {

class RuntimeServicesTest : public RuntimeTest {};

TEST_F(RuntimeServicesTest, TimeAdvancesFromTheClock) {
    Step(3);
    EXPECT_EQ(Time::frameCount(), 3);
    EXPECT_NEAR(Time::time(), 3.0 / 60, 1e-6);
    EXPECT_NEAR(Time::deltaTime(), 1.0 / 60, 1e-6);
    EXPECT_NEAR(Time::realtimeSinceStartup(), 3.0 / 60, 1e-6);

    Time::set_timeScale(0.5f);
    // At half scale the frame's delta is 0.5/60, while the unscaled clock goes on by a full 1/60
    // and reaches 4/60.
    Step();
    EXPECT_NEAR(Time::deltaTime(), 0.5 / 60, 1e-6);
    EXPECT_NEAR(Time::unscaledDeltaTime(), 1.0 / 60, 1e-6);
    EXPECT_NEAR(Time::unscaledTime(), 4.0 / 60, 1e-6);

    // Time cannot run backwards: a negative scale is stored as 0, which is a standstill.
    Time::set_timeScale(-1);
    EXPECT_EQ(Time::timeScale(), 0.0f);

    // A long stall is capped by the maximum delta, in scaled time only.
    Time::set_timeScale(1);
    // The next frame sees about 10 s go by. Scaled time moves on by just 1/3 s, whereas real time
    // keeps the whole stall: 10 s plus five frames of 1/60.
    rt().clock().Advance(10);
    const float before = Time::time();
    Step();
    EXPECT_NEAR(Time::time() - before, 1.0 / 3, 1e-4);
    EXPECT_NEAR(Time::realtimeSinceStartup(), 10 + 5.0 / 60, 1e-4);
}

TEST_F(RuntimeServicesTest, DeltaTimeInsideFixedUpdateIsTheFixedStep) {
    // Stores what Time reports during FixedUpdate, as the values differ once the call has
    // returned.
    struct Probe : Behaviour {
        float seen = 0;
        bool fixed = false;
        void FixedUpdate() override {
            seen = Time::deltaTime();
            fixed = Time::inFixedTimeStep();
        }
    };
    auto* p = GameObject::Create("P")->AddComponent<Probe>();
    // Three frames make 0.05 s, enough for a 0.02 s fixed step to run and fill the probe.
    Step(3);
    // 0.02 is the fixed step; the frame's own delta would be about 0.0167.
    EXPECT_FLOAT_EQ(p->seen, 0.02f);
    EXPECT_TRUE(p->fixed);
    EXPECT_FALSE(Time::inFixedTimeStep());
}

TEST_F(RuntimeServicesTest, TimeScaleIsClampedToItsRange) {
    struct Case {
        float set;
        float reads;
    };
    // The range is 0 to 100. Infinity goes to the upper end, while not-a-number, which fails
    // ordinary comparisons, has to end up at 0.
    for (const Case& c : {Case{0.5f, 0.5f}, Case{100, 100}, Case{-3, 0}, Case{1e30f, 100},
                          Case{std::numeric_limits<float>::infinity(), 100},
                          Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        Time::set_timeScale(c.set);
        EXPECT_EQ(Time::timeScale(), c.reads) << c.set;
    }
}

TEST_F(RuntimeServicesTest, AFrameRunsABoundedNumberOfFixedSteps) {
    struct Counter : Behaviour {
        int steps = 0;
        void FixedUpdate() override { ++steps; }
    };
    auto* counter = GameObject::Create("C")->AddComponent<Counter>();
    struct Case {
        float timeScale, fixedDeltaTime, maximumDeltaTime;
        int most;  // fixed steps in one frame of 1/60 s
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The bound is the maximum delta divided by the fixed step, rounded up, and held between 1 and
    // 100. 1/3 by 0.02 is 16.7, giving 17; 1/3 by 0.0001 is over 3333, giving 100; 0.1 by 0.5 is
    // 0.2, giving 1.
    for (const Case& c : {
             Case{1e30f, 0.02f, 1.0f / 3, 17},    // 1/3 s of 0.02 s steps, rounded up
             Case{100, 0.0001f, 1.0f / 3, 100},   // never more than 100
             Case{1, 0.0001f, inf, 100},
             Case{100, 0.02f, nan, 17},           // not-a-number leaves maximumDeltaTime as it was
             Case{100, 0.5f, 0.1f, 1},            // at least one
         }) {
        SCOPED_TRACE(c.most);
        Time::set_fixedDeltaTime(c.fixedDeltaTime);
        // Set to a known value first, so that the not-a-number case, which is ignored, falls back
        // to 1/3 and not to the infinity left by the case before it.
        Time::set_maximumDeltaTime(1.0f / 3);
        Time::set_maximumDeltaTime(c.maximumDeltaTime);
        Time::set_timeScale(c.timeScale);
        for (int frame = 0; frame < 3; ++frame) {
            // Reset per frame, since the bound applies to one frame and not to the sum.
            counter->steps = 0;
            Step();
            EXPECT_GE(counter->steps, 1);
            EXPECT_LE(counter->steps, c.most);
        }
        EXPECT_EQ(counter->steps, c.most);  // the dropped debt does not pile up into later frames
        EXPECT_LE(Time::fixedTime(), Time::time());
    }
    // Back at normal speed the fixed clock keeps pace with the frames again.
    Time::set_timeScale(1);
    // With the fixed step as long as a frame, six frames should give about six steps. The margin
    // of one allows for where the fixed clock stood at the start.
    Time::set_fixedDeltaTime(1.0f / 60);
    Time::set_maximumDeltaTime(1.0f / 3);
    int total = 0;
    for (int frame = 0; frame < 6; ++frame) {
        counter->steps = 0;
        Step();
        total += counter->steps;
    }
    EXPECT_NEAR(total, 6, 1);
}

TEST_F(RuntimeServicesTest, WorkPostedFromAnotherThreadRunsAtTheFrameStart) {
    int ran = 0;
    // The join makes sure the work is queued before the check, so a count of 0 means it is waiting
    // for the frame and not that the thread was late.
    std::thread([&] { rt().runtime().mainThread().Post([&] { ++ran; }); }).join();
    EXPECT_EQ(ran, 0);
    Step();
    EXPECT_EQ(ran, 1);
}

TEST_F(RuntimeServicesTest, LogMessagesFromOtherThreadsAreRaisedOnTheMainThread) {
    std::thread([] { Debug::LogWarning("from a worker"); }).join();
    // The thread has ended, yet its message is held back until the main thread takes it up in
    // Step().
    EXPECT_FALSE(log().Contains("from a worker"));
    Step();
    EXPECT_TRUE(log().Contains(LogType::Warning, "from a worker"));
}

TEST_F(RuntimeServicesTest, PreferencesAreSavedOnPauseAndQuit) {
    PlayerPrefs::SetInt("coins", 7);
    rt().runtime().SetPaused(true);
    // Pausing must write the file at once, without a further frame.
    EXPECT_TRUE(std::filesystem::exists(rt().dataPath() / "PlayerPrefs.json"));
    // Set after the pause has saved, so this value can survive the restart only through the save
    // on quitting.
    PlayerPrefs::SetString("name", "kid");
    Restart();  // quitting saves too
    EXPECT_EQ(PlayerPrefs::GetInt("coins"), 7);
    EXPECT_EQ(PlayerPrefs::GetString("name"), "kid");
}

TEST_F(RuntimeServicesTest, PathsAndDefaultLayers) {
    EXPECT_EQ(Application::persistentDataPath(), rt().dataPath().string());
    EXPECT_EQ(Application::temporaryCachePath(), rt().cachePath().string());
    EXPECT_FALSE(Application::isEditor());
    EXPECT_TRUE(Application::isPlaying());
    EXPECT_EQ(LayerMask::NameToLayer("UI"), 5);
    // Failed lookups have fixed answers: -1 for an unknown name and an empty string for a number
    // without a layer.
    EXPECT_EQ(LayerMask::NameToLayer("Nope"), -1);
    EXPECT_EQ(LayerMask::LayerToName(0), "Default");
    EXPECT_EQ(LayerMask::LayerToName(40), "");
    // An unknown name adds no bit, so the mask is 1 + 32 = 33.
    EXPECT_EQ(LayerMask::GetMask({"Default", "UI", "Nope"}), (1 << 0) | (1 << 5));
}

TEST(RuntimePackageTest, TagsLayersAndIdentityComeFromTheApplicationPackage) {
    std::filesystem::path package = MakeTempFolder("velor-package");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the runtime opens it.
    std::ofstream(package / "app.json") << R"({"productName":"Demo","identifier":"com.example.demo",
        "version":"1.2.3","tags":["Enemy"],"layers":{"8":"Paint","x":"Bad"}})";
    {
        // The inner scope ends the runtime before the folder it works on is removed.
        TestRuntime rt(package);
        LogCapture log;
        EXPECT_EQ(Application::productName(), "Demo");
        EXPECT_EQ(Application::identifier(), "com.example.demo");
        EXPECT_EQ(Application::version(), "1.2.3");
        EXPECT_EQ(Application::streamingAssetsPath(), (package / "StreamingAssets").string());
        EXPECT_EQ(LayerMask::NameToLayer("Paint"), 8);
        GameObject* go = GameObject::Create("E");
        go->set_tag("Enemy");
        EXPECT_EQ(go->tag(), "Enemy");
        EXPECT_EQ(log.ErrorCount(), 0) << log.Dump();
    }
    std::filesystem::remove_all(package);
}

// The runtime logs while it starts, before a capture can listen: read what
// it echoes.
TEST(RuntimePackageTest, UnknownApplicationSettingsAreWarnedAndTheRestLoads) {
    std::filesystem::path package = MakeTempFolder("velor-package");
    // The two unwanted members are near misses of known ones: "scene" lacks the s of "scenes", and
    // "productname" differs from "productName" in case. Names must therefore match exactly.
    std::ofstream(package / "app.json") << R"({"productName": "Demo", "tags": ["Enemy"], "layers": {},
        "scenes": [], "sortingLayers": ["Default"], "scene": "Scenes/Menu.scene", "productname": "demo"})";
    ::testing::internal::CaptureStderr();
    {
        TestRuntime rt(package, /*echoLog=*/true);
        // The misspelt member comes later in the file and must not replace the value of the right
        // one.
        EXPECT_EQ(Application::productName(), "Demo");
        GameObject* go = GameObject::Create("E");
        go->set_tag("Enemy");
        EXPECT_EQ(go->tag(), "Enemy");
    }
    // Read after the runtime is gone. This also ends the capture, so later output goes to stderr
    // as usual.
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string file = (package / "app.json").string();
    // The closing quote is part of the search, which keeps 'scene' from matching a message about
    // 'scenes'.
    EXPECT_NE(err.find(file + ": unknown member 'scene'"), std::string::npos) << err;
    EXPECT_NE(err.find(file + ": unknown member 'productname'"), std::string::npos) << err;
    for (const char* known : {"productName", "tags", "layers", "scenes", "sortingLayers"})
        EXPECT_EQ(err.find(std::string("unknown member '") + known + "'"), std::string::npos) << err;
    std::filesystem::remove_all(package);
}

}  // namespace
