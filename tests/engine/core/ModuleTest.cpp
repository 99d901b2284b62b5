/*
 * Checks how a runtime creates, starts, calls, stops and deletes its registered modules. The test
 * modules write each step of their life to a shared event list, adding notes on what was still
 * alive at that moment, and the tests compare the list with the expected order. Registration is
 * global and separate from the runtimes: a Registered guard adds a module type, and a TestRuntime
 * created or restarted after that gets its own instance. Guards are declared before the runtime,
 * so the runtime is gone before the type is unregistered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/GameObject.h"
#include "engine/core/Module.h"
#include "engine/core/Runtime.h"
#include "engine/host/TestRuntime.h"
#include "engine/log/LogCapture.h"

using namespace engine;

namespace {

// A static inside the function, so the list exists from its first use and outlives the runtimes.
// Module destructors can therefore still write to it.
std::vector<std::string>& Events() {
    static std::vector<std::string> events;
    return events;
}
void Note(std::string line) { Events().push_back(std::move(line)); }

// Carries no data; it is only an asset whose lifetime can be watched.
struct Probe final : Asset {};

// Records its life; checks what it may rely on at each step.
template <typename Self>
class Recording : public Module {
public:
    // kName is a static constant of the derived class, so it can be read here although the derived
    // object is not constructed yet.
    Recording() { Note(Self::kName + std::string(".new")); }
    ~Recording() override {
        // The runtime must still be reachable as Current while its modules are deleted. The
        // suffixes would show a module still in the table, or an asset that outlasted the
        // shutdown.
        Runtime* rt = Runtime::Current();
        Note(Self::kName + std::string(".delete") + (rt->findModule<Self>() ? " (still listed)" : "") +
             (asset_.get() ? " (asset alive)" : ""));
    }
    void Start(Runtime& rt) override {
        Note(Self::kName + std::string(".Start"));
        // Makes one scene object and one asset, so that Stop and the destructor can tell which of
        // the two still exist.
        object_ = GameObject::Create(Self::kName);
        asset_ = Asset::Create<Probe>();
        (void)rt;
    }
    void Stop(Runtime&) override {
        Note(Self::kName + std::string(".Stop") + (object_.get() ? " (scene alive)" : "") +
             (asset_.get() ? " (asset alive)" : ""));
    }
    // No derived class asks for a stage with UseStage, so a ".stage" line would mean a call nobody
    // requested.
    void OnFrameStage(FrameStage) override { Note(Self::kName + std::string(".stage")); }

    int uses = 0;

private:
    Handle<GameObject> object_;
    Ref<Probe> asset_;
};

class EarlyTestModule final : public Recording<EarlyTestModule> {
public:
    static constexpr const char* kName = "Early";
};
class LateTestModule final : public Recording<LateTestModule> {
public:
    static constexpr const char* kName = "Late";
    // This body runs before the destructor of the Recording base, so its line comes ahead of
    // "Late.delete".
    ~LateTestModule() override {
        // Lower ranks outlive it.
        Note(std::string("Late sees Early: ") + (Runtime::Current()->findModule<EarlyTestModule>() ? "yes" : "no"));
    }
};
// Same rank as Late: goes first by name.
class AlphaTestModule final : public Recording<AlphaTestModule> {
public:
    static constexpr const char* kName = "Alpha";
};
class NeverRegisteredModule final : public Module {};

// Takes part in every stage and throws at one.
class StageTestModule final : public Module {
public:
    // A module gets OnFrameStage only for stages it has asked for, so this one asks for all six.
    StageTestModule() {
        for (FrameStage s : {FrameStage::Input, FrameStage::FixedStep, FrameStage::PostUpdate, FrameStage::Render,
                             FrameStage::PostRender, FrameStage::EndOfFrame})
            UseStage(s);
    }
    void OnFrameStage(FrameStage stage) override {
        // Indexed by the value of the stage, so the names must stay in the order of the FrameStage
        // enumerators.
        static const char* names[] = {"Input", "FixedStep", "PostUpdate", "Render", "PostRender", "EndOfFrame"};
        Note(names[static_cast<int>(stage)]);
        // Thrown after the stage is noted, so the failing call still shows up in the events.
        if (stage == FrameStage::PostUpdate && throwAtPostUpdate) throw std::runtime_error("module hook failed");
    }
    bool throwAtPostUpdate = false;
};

// Registered for the length of one test, so other tests' runtimes go
// without these modules.
template <typename T>
struct Registered {
    Registered(const char* name, int rank) { RegisterModule<T>(name, rank); }
    ~Registered() { UnregisterModule<T>(); }
};

class ModuleTest : public ::testing::Test {
protected:
    // Empties the list before each test, since it is shared by all of them.
    void SetUp() override { Events().clear(); }
};

// The modules are registered as Late, Early, Alpha, so the expected order can only come from rank
// and name: Early has 10, and Alpha and Late share 250. The built-in modules appear in the same
// list at their own ranks.
TEST_F(ModuleTest, CreatedAndStartedInRankOrderStoppedAndDeletedInReverse) {
    Registered<LateTestModule> late("LateTestModule", 250);
    Registered<EarlyTestModule> early("EarlyTestModule", 10);
    Registered<AlphaTestModule> alpha("AlphaTestModule", 250);
    {
        TestRuntime rt;
        EXPECT_EQ(rt.runtime().moduleNames(),
                  (std::vector<std::string_view>{"EarlyTestModule", "InputModule", "AssetsModule", "AlphaTestModule",
                                                 "LateTestModule", "RenderModule", "EventSystemModule",
                                                 "Physics2DModule", "UIModule", "CanvasModule", "GUIModule",
                                                 "SelectableModule", "TweenModule"}));
        // All modules are constructed before the first one starts, so Start can rely on the others
        // being there.
        EXPECT_EQ(Events(), (std::vector<std::string>{"Early.new", "Alpha.new", "Late.new", "Early.Start", "Alpha.Start",
                                                      "Late.Start"}));
        Events().clear();
        rt.StepFrames(2);
        EXPECT_TRUE(Events().empty()) << "modules without stages take no frame calls";
    }
    // The runtime ended with the inner block. No Stop line says "(scene alive)", as the objects
    // went first; the assets lasted through Stop but not until deletion. All modules are stopped
    // before the first is deleted.
    EXPECT_EQ(Events(), (std::vector<std::string>{
                            "Late.Stop (asset alive)", "Alpha.Stop (asset alive)", "Early.Stop (asset alive)",
                            "Late sees Early: yes", "Late.delete", "Alpha.delete", "Early.delete"}))
        << "stopped after the scenes and before the assets; out of the table before deletion";
}

TEST_F(ModuleTest, EachRuntimeHasItsOwnInstances) {
    Registered<EarlyTestModule> early("EarlyTestModule", 10);
    TestRuntime rt;
    EarlyTestModule& first = rt.runtime().module<EarlyTestModule>();
    EXPECT_EQ(rt.runtime().findModule<EarlyTestModule>(), &first);
    EXPECT_EQ(&Runtime::Get().module<EarlyTestModule>(), &first);
    first.uses = 5;

    // Replaces the runtime and its modules, so first must not be used from here on. The module is
    // looked up again instead.
    rt.Restart();
    EXPECT_EQ(rt.runtime().module<EarlyTestModule>().uses, 0) << "fresh state in the next runtime";

    // For a type that is not there, module throws and findModule returns null. Use the second
    // where a module is optional.
    EXPECT_THROW(rt.runtime().module<NeverRegisteredModule>(), std::logic_error);
    EXPECT_EQ(rt.runtime().findModule<NeverRegisteredModule>(), nullptr);
}

TEST_F(ModuleTest, UnregisteredModulesAreLeftOutOfLaterRuntimes) {
    {
        // Destroyed in reverse order at the end of the block: first the runtime, then the guard
        // that unregisters the type.
        Registered<EarlyTestModule> early("EarlyTestModule", 10);
        TestRuntime rt;
        ASSERT_NE(rt.runtime().findModule<EarlyTestModule>(), nullptr);
    }
    TestRuntime rt;
    EXPECT_EQ(rt.runtime().findModule<EarlyTestModule>(), nullptr);
    EXPECT_THROW(rt.runtime().module<EarlyTestModule>(), std::logic_error);
    const auto names = rt.runtime().moduleNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "EarlyTestModule"), 0);

    // Registering again gives the type its slot back.
    Registered<EarlyTestModule> again("EarlyTestModule", 10);
    // A running runtime keeps the modules it was created with, so the new registration shows only
    // after a restart.
    rt.Restart();
    EXPECT_NE(rt.runtime().findModule<EarlyTestModule>(), nullptr);
}

// Records module stages, component phases and an added hook in one list, which shows how they
// interleave in a frame.
TEST_F(ModuleTest, StageHooksRunAtTheirPlaceInTheFrameBeforeAddedHooks) {
    class Phases : public Behaviour {
    public:
        void Start() override { Note("Start"); }
        void FixedUpdate() override { Note("FixedUpdate"); }
        void Update() override { Note("Update"); }
        void LateUpdate() override { Note("LateUpdate"); }
    };
    Registered<StageTestModule> stages("StageTestModule", 150);
    TestRuntime rt;
    rt.runtime().AddHook(FrameStage::Render, [] { Note("added Render hook"); });
    GameObject::Create("P")->AddComponent<Phases>();
    Events().clear();

    // One fixed step (0.02 s) fits in the frame.
    rt.StepFrame(0.03);
    // At 0.03 s one fixed step fits, and FixedStep comes just before FixedUpdate. For Render the
    // module is called first, then the hook added with AddHook.
    EXPECT_EQ(Events(), (std::vector<std::string>{"Input", "Start", "FixedStep", "FixedUpdate", "Update", "PostUpdate",
                                                  "LateUpdate", "Render", "added Render hook", "PostRender",
                                                  "EndOfFrame"}));

    // A failing module hook is logged; the frame goes on.
    LogCapture log;
    rt.runtime().module<StageTestModule>().throwAtPostUpdate = true;
    Events().clear();
    rt.StepFrame(0.005);
    // Total time is now 0.035 s, short of the second fixed step at 0.04, so FixedStep and
    // FixedUpdate are absent. The stages after the exception in PostUpdate all still run.
    EXPECT_EQ(Events(), (std::vector<std::string>{"Input", "Update", "PostUpdate", "LateUpdate", "Render",
                                                  "added Render hook", "PostRender", "EndOfFrame"}));
    EXPECT_TRUE(log.Contains(LogType::Exception, "module hook failed"));
}

}  // namespace
