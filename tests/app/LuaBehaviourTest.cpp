/*
 * Runs LuaBehaviour and its main variant with real scripts, environments and physics, and checks
 * which script functions are called and in what order. Recording scripts append to a global
 * journal table, which the tests read back from the environment the component runs in. A script
 * gets its first calls either when its object is activated with the script already assigned, or
 * straight from SetScript on an object that is already active. The sub-game and the main
 * application have separate environments and script folders, and a component stays tied to the
 * environment it started in, even after that one is disposed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/LuaBehaviour.h"
#include "app/LuaManager.h"
#include "app/LuaManagerMain.h"
#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/math/Vector2.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/Rigidbody2D.h"
#include "LuaHostSupport.h"

using namespace engine;

namespace {

class LuaBehaviourTest : public LuaHostTest {
protected:
    // The modules and scripts are laid out before Boot, so they are in place when the host starts.
    // Recorder is placed in both script folders because the main variant looks up the same
    // relative path in its own one.
    void SetUp() override {
        EntryModules();
        for (const char* s : {"Recorder", "NoDelete", "Injected", "Contacts", "Counter"})
            Fixture(std::string("Resources/Assets/Game/dino/Scripts/") + s + ".lua.txt", std::string(s) + ".lua.txt");
        Fixture("Resources/Assets/MainApp/Scripts/Recorder.lua.txt", "Recorder.lua.txt");
        Boot();
    }

    static Ref<TextAsset> Script(const std::string& name) {
        // The resource name drops the final ".txt" but keeps ".lua", so the file Recorder.lua.txt
        // is loaded as "Recorder.lua".
        return Ref<TextAsset>(Resources::Load<TextAsset>("Assets/Game/dino/Scripts/" + name + ".lua"));
    }
    // Wraps code written in a test as an asset. The name matters where a log line is compared,
    // since the message includes it.
    static Ref<TextAsset> Text(const std::string& code, const std::string& name = "inline") {
        return Ref<TextAsset>(Asset::Create<TextAsset>(code, name));
    }

    // An object whose scripted component starts when it is activated.
    template <typename B = LuaBehaviour>
    B* Scripted(const std::string& objectName, Ref<TextAsset> script, std::vector<Injection> injections = {}) {
        GameObject* go = GameObject::Create(objectName);
        // Activation is what wakes the component. On an active object AddComponent would wake it
        // before the script and injections below are assigned, and it would start with nothing to
        // run.
        go->SetActive(false);
        B* b = go->AddComponent<B>();
        b->luaScript = std::move(script);
        b->injections = std::move(injections);
        go->SetActive(true);
        return b;
    }

    // Asks the manager at every call, so after a Restart this gives the rebuilt environment.
    LuaState& SubEnv() { return *LuaManager::Instance()->GetLuaEnv(); }
    LuaState& MainEnv() { return *LuaManagerMain::Instance()->GetLuaEnv(); }
    // Joins the journal with commas inside Lua and splits it again here, so an entry must not
    // contain a comma itself. For "Awake,Start" the first comma is at 5, the next search begins at
    // 6 and finds none, the end is set to 11, and start becomes 12, which ends the loop. An empty
    // journal is caught by the loop condition; it would otherwise give one empty entry.
    static std::vector<std::string> Journal(LuaState& env) {
        env.DoString("__j = table.concat(journal, ',')", "probe");
        std::string all = env.GetGlobal("__j").AsString().value_or("");
        std::vector<std::string> out;
        std::size_t start = 0;
        while (!all.empty() && start <= all.size()) {
            std::size_t comma = all.find(',', start);
            if (comma == std::string::npos) comma = all.size();
            out.push_back(all.substr(start, comma - start));
            start = comma + 1;
        }
        return out;
    }
    // Evaluates an expression in Lua and returns its text, so numbers, booleans and nil can all be
    // compared as strings, such as "2" or "false".
    static std::string Str(LuaState& env, const std::string& expression) {
        env.DoString("__probe = tostring(" + expression + ")", "probe");
        return env.GetGlobal("__probe").AsString().value_or("<none>");
    }
    using Names = std::vector<std::string>;
};

TEST_F(LuaBehaviourTest, AwakeAndOnEnableAtCreationThenStartBeforeTheFirstFrame) {
    LuaBehaviour* b = Scripted("Hero", Script("Recorder"));
    EXPECT_EQ(Journal(SubEnv()), (Names{"Awake", "OnEnable"}));
    // Two frames but a single Start: it belongs to the first frame only.
    Step(2);
    EXPECT_EQ(Journal(SubEnv()), (Names{"Awake", "OnEnable", "Start"}));
    EXPECT_TRUE(b->scriptStarted());
    EXPECT_EQ(b->luaEnvGeneration(), SubEnv().generation());
    EXPECT_EQ(b->phases() & kPhaseUpdate, 0u) << "no Update in the script: no per-frame call";
}

TEST_F(LuaBehaviourTest, AComponentWithoutAScriptDoesNothing) {
    LuaBehaviour* b = Scripted("Empty", nullptr);
    Step(2);
    Object::Destroy(b->gameObject());
    Step(1);
    EXPECT_EQ(Journal(SubEnv()), Names{});
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
}

TEST_F(LuaBehaviourTest, SetScriptGivesAwakeAndStartAtOnceAndNoSecondStart) {
    LuaBehaviour* b = Scripted("Late", nullptr);
    // This step lets the component's normal start go by without a script. SetScript then has to
    // call Awake and Start itself, and the frames after it must not bring a second Start. OnEnable
    // is absent because the object was enabled long before.
    Step(1);
    b->SetScript("Scripts/Recorder.lua.txt");
    EXPECT_EQ(Journal(SubEnv()), (Names{"Awake", "Start"}));
    Step(3);
    EXPECT_EQ(Journal(SubEnv()), (Names{"Awake", "Start"}));
    EXPECT_TRUE(b->isManualSetScript);

    // A second script is refused with an error and the first instance keeps running, yet the asset
    // field has already been replaced. The field therefore does not tell which script is active.
    b->SetScript("Scripts/NoDelete.lua.txt");
    log().Flush();
    EXPECT_TRUE(log().Contains(LogType::Error, "the script was setup!Don't set again"));
    EXPECT_EQ(b->luaScript->name(), "NoDelete.lua") << "the field keeps the new asset";

    LuaBehaviour* other = Scripted("Other", nullptr);
    other->SetScript("Scripts/Missing.lua.txt");
    log().Flush();
    EXPECT_TRUE(log().Contains(LogType::Error, "your script path is error!please check filepath : Scripts/Missing.lua.txt"));
}

TEST_F(LuaBehaviourTest, DeleteRunsBeforeOnDestroyAndAMissingDeleteIsANoOp) {
    LuaBehaviour* a = Scripted("A", Script("Recorder"));
    LuaBehaviour* b = Scripted("B", Script("NoDelete"));
    Step(1);
    // Empties the journal, so the lines from creation and start do not mix with those from the
    // teardown.
    SubEnv().DoString("journal = {}", "t");
    Object::Destroy(a->gameObject());
    Object::Destroy(b->gameObject());
    Step(1);
    // The first three entries come from A and the last from B, whose script has no Delete and goes
    // straight to OnDestroy without an error.
    EXPECT_EQ(Journal(SubEnv()), (Names{"OnDisable", "Delete", "OnDestroy", "OnDestroy"}));
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
}

TEST_F(LuaBehaviourTest, SceneInjectionsOverrideComponentInjectionsOfTheSameName) {
    Injection speed;
    speed.name = "speed";
    speed.valueType = ValueType::IntValue;
    speed.intValue = 1;
    Injection label;
    label.name = "label";
    label.valueType = ValueType::StringValue;
    label.strValue = "own";

    GameObject* holder = GameObject::Create("Injections");
    auto* scene = holder->AddComponent<SceneInjections>();
    Injection sceneSpeed = speed;
    // Same name, different value: the scene's 2 has to win over the component's 1. The label
    // exists only on the component, so it shows that the two lists are merged and not swapped.
    sceneSpeed.intValue = 2;
    scene->variables = {sceneSpeed};

    // Built by hand because the scene injections, too, have to be assigned before the object is
    // activated.
    GameObject* go = GameObject::Create("Injected");
    go->SetActive(false);
    auto* b = go->AddComponent<LuaBehaviour>();
    b->luaScript = Script("Injected");
    b->injections = {speed, label};
    b->sceneInjections = scene;
    go->SetActive(true);

    LuaState& env = SubEnv();
    EXPECT_EQ(Str(env, "seen.chunkSpeed"), "2");
    EXPECT_EQ(Str(env, "seen.instanceSpeed"), "2");
    EXPECT_EQ(Str(env, "seen.label"), "own");
    EXPECT_EQ(Str(env, "seen.chunkThis"), "Injected");
    EXPECT_EQ(Str(env, "seen.instanceThis"), "Injected");
    EXPECT_EQ(Str(env, "seen.globalSpeedLeaked"), "false") << "injections stay in the component's table";
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
}

// The component inspects the script's class and adds forwarders only for the contact functions it
// defines. Enter and exit share one forwarder, and so does a trigger's stay, while a collision's
// stay has a separate one. Defining OnCollisionStay and OnCollisionEnter thus gives two, and a
// script with no contact function gets none.
TEST_F(LuaBehaviourTest, ForwardersFollowTheContactFunctionsTheScriptDefines) {
    struct Case {
        std::vector<std::string> functions;
        std::set<std::string> forwarders;
    } cases[] = {
        {{}, {}},
        {{"OnTriggerEnter2D"}, {"LuaTriggerBehaviour2D"}},
        {{"OnCollisionStay", "OnCollisionEnter"}, {"LuaCollisionBehaviour", "LuaCollisionStayBehaviour"}},
        {{"OnTriggerExit"}, {"LuaTriggerBehaviour"}},
        {{"OnCollisionExit2D", "OnCollisionStay2D"}, {"LuaCollisionBehaviour2D", "LuaCollisionStayBehaviour2D"}},
        {{"OnTriggerStay2D", "OnTriggerEnter", "OnCollisionEnter2D", "OnCollisionExit", "OnCollisionStay",
          "OnCollisionStay2D"},
         {"LuaTriggerBehaviour2D", "LuaTriggerBehaviour", "LuaCollisionBehaviour2D", "LuaCollisionBehaviour",
          "LuaCollisionStayBehaviour", "LuaCollisionStayBehaviour2D"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Builds a minimal class that holds just the functions of this case, so nothing else can
        // cause a forwarder to be added.
        std::string code = "local C = {} C.__index = C function C.New() return setmetatable({}, C) end\n";
        for (const auto& f : c.functions) code += "function C:" + f + "() end\n";
        code += "return C";
        LuaBehaviour* b = Scripted("F" + std::to_string(n++), Text(code));
        // Compared as a set of type names, since the order in which forwarders are added does not
        // matter.
        std::set<std::string> found;
        for (Component* comp : b->gameObject()->components())
            if (dynamic_cast<LuaBehaviourMessageBase*>(comp)) found.insert(comp->type().shortName);
        EXPECT_EQ(found, c.forwarders) << code;
        // Each forwarder must also point back to the component that added it, or its contacts
        // would reach no script.
        for (Component* comp : b->gameObject()->components())
            if (auto* f = dynamic_cast<LuaBehaviourMessageBase*>(comp)) EXPECT_EQ(f->mLuaBehaviour.get(), b);
    }
}

TEST_F(LuaBehaviourTest, TriggerAndCollisionCallsComeFromRealContacts2D) {
    // A falling dynamic box lands on a static floor and passes a trigger.
    GameObject* floor = GameObject::Create("Floor");
    floor->transform()->set_position({0, -2, 0});
    floor->AddComponent<BoxCollider2D>()->set_size({10, 1});
    GameObject* gate = GameObject::Create("Gate");
    gate->transform()->set_position({0, 0, 0});
    auto* gateCollider = gate->AddComponent<BoxCollider2D>();
    gateCollider->set_size({3, 0.5f});
    gateCollider->set_isTrigger(true);

    // The box is 1 high and starts at y = 2, so its lower edge is at 1.5. The gate's upper edge is
    // at 0.25 and the floor's at -1.5, which puts the gate first on the way down; being a trigger,
    // it lets the box through to the floor.
    GameObject* box = GameObject::Create("Box");
    box->SetActive(false);
    box->transform()->set_position({0, 2, 0});
    box->AddComponent<BoxCollider2D>()->set_size({1, 1});
    box->AddComponent<Rigidbody2D>();
    auto* b = box->AddComponent<LuaBehaviour>();
    b->luaScript = Script("Contacts");
    box->SetActive(true);
    // The forwarders are there as soon as the object is activated, before any physics step could
    // report a contact.
    EXPECT_NE(box->GetComponent<LuaTriggerBehaviour2D>(), nullptr);
    EXPECT_NE(box->GetComponent<LuaCollisionBehaviour2D>(), nullptr);

    // Stops at the second contact. The limit of 300 steps makes a missing contact end in a failed
    // comparison instead of an endless loop.
    for (int i = 0; i < 300 && Journal(SubEnv()).size() < 2; ++i) Step();
    EXPECT_EQ(Journal(SubEnv()), (Names{"OnTriggerEnter2D:Gate", "OnCollisionEnter2D:Floor"})) << log().Dump();
}

TEST_F(LuaBehaviourTest, TriggerAndCollisionCallsComeFromRealContacts3D) {
    GameObject* floor = GameObject::Create("Floor");
    floor->transform()->set_position({0, -2, 0});
    floor->AddComponent<BoxCollider>()->set_size({10, 1, 10});
    GameObject* gate = GameObject::Create("Gate");
    auto* gateCollider = gate->AddComponent<BoxCollider>();
    gateCollider->set_size({3, 0.5f, 3});
    gateCollider->set_isTrigger(true);

    GameObject* box = GameObject::Create("Box");
    box->SetActive(false);
    box->transform()->set_position({0, 2, 0});
    box->AddComponent<BoxCollider>()->set_size({1, 1, 1});
    box->AddComponent<Rigidbody>();
    auto* b = box->AddComponent<LuaBehaviour>();
    // The same script as in the 2D test, with the same heights. The colliders alone decide that
    // the functions without the 2D suffix are called.
    b->luaScript = Script("Contacts");
    box->SetActive(true);

    for (int i = 0; i < 300 && Journal(SubEnv()).size() < 2; ++i) Step();
    EXPECT_EQ(Journal(SubEnv()), (Names{"OnTriggerEnter:Gate", "OnCollisionEnter:Floor"})) << log().Dump();
}

TEST_F(LuaBehaviourTest, NamedMessagesReachTheScriptAndCountAsAnswered) {
    EXPECT_TRUE(TypeOf<LuaBehaviour>().answersByName());
    EXPECT_TRUE(TypeOf<LuaBehaviourMain>().answersByName());
    LuaBehaviour* b = Scripted("Msg", Script("Recorder"));
    // Drops the entries from activation, leaving only the messages sent below.
    SubEnv().DoString("journal = {}", "t");
    b->gameObject()->SendMessage("Hit", Variant("rock"));
    b->gameObject()->SendMessage("Jump");
    b->gameObject()->SendMessage("ApplicationDidEnterBackground");
    // The script has no such function, and with this option an unanswered message is not an error.
    // It leaves no trace in the journal either.
    b->gameObject()->SendMessage("NoSuchFunction", Variant(), SendMessageOptions::DontRequireReceiver);
    // A direct call instead of a message. It looks up the script function by the given name, which
    // accounts for the second "Jump" in the expected list.
    b->AnimationCallback("Jump");
    b->OnApplicationFocus(false);
    EXPECT_EQ(Journal(SubEnv()),
              (Names{"Hit:rock", "Jump", "ApplicationDidEnterBackground", "Jump", "OnApplicationFocus:false"}));
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
}

TEST_F(LuaBehaviourTest, ScriptErrorsAreLoggedAtTheCallbackAndTheComponentStays) {
    // Update raises its counter before it fails, so the calls can be counted even though none of
    // them completes. Two frames must give two logged errors and a count of 2: an error ends that
    // one call and does not switch later ones off, and the failed Awake does not prevent them
    // either.
    LuaBehaviour* b = Scripted("Broken", Text("local C = {} C.__index = C\n"
                                              "function C.New() return setmetatable({}, C) end\n"
                                              "function C:Awake() error('awake broke') end\n"
                                              "function C:Update() _G.updates = (_G.updates or 0) + 1; error('update broke') end\n"
                                              "return C",
                                              "Broken"));
    Step(2);
    log().Flush();
    EXPECT_TRUE(log().Contains(LogType::Error, "awake broke"));
    EXPECT_EQ(log().CountContaining("update broke"), 2);
    EXPECT_EQ(Str(SubEnv(), "updates"), "2");
    EXPECT_NE(b->gameObject()->GetComponent<LuaBehaviour>(), nullptr);
}

TEST_F(LuaBehaviourTest, ChunksThatGiveNoInstanceLeaveTheComponentInert) {
    // The first four chunks each get one stage further: nothing returned, something that is not a
    // table, a table without New, and a New that gives no table. The last one does not even
    // compile.
    struct Case {
        const char* code;
        const char* logged;
    } cases[] = {
        {"x = 1", "Not table returned! :Bad  ->  inline"},
        {"return 5", "did not return a class table"},
        {"return {}", "has no function 'New'"},
        {"return { New = function() return 3 end }", "'New' did not return a table"},
        {"this is not lua", "LUA ERROR"},
    };
    for (const Case& c : cases) {
        // Cleared for every case, so an error from an earlier one cannot satisfy this check.
        log().Clear();
        LuaBehaviour* b = Scripted("Bad", Text(c.code));
        Step(1);
        log().Flush();
        EXPECT_TRUE(log().Contains(LogType::Error, c.logged)) << c.code << "\n" << log().Dump();
        EXPECT_TRUE(b->GetTable().empty());
        // Destroying the component has to work without an instance as well, so it happens inside
        // the loop and is given a step to finish.
        Object::Destroy(b->gameObject());
        Step(1);
    }
}

TEST_F(LuaBehaviourTest, AComponentCreatedWhileTheEnvironmentIsRebuiltStaysInert) {
    LuaManager* lua = LuaManager::Instance();
    // From here on the manager has no environment. Creating, stepping and destroying the component
    // may produce a warning but no error, and the script must not count as started.
    lua->Dispose();  // what RestartGame does before the pack is ready
    LuaBehaviour* b = Scripted("Early", Script("Recorder"));
    EXPECT_FALSE(b->scriptStarted());
    Step(2);
    Object::Destroy(b->gameObject());
    Step(1);
    log().Flush();
    EXPECT_TRUE(log().Contains(LogType::Warning, "has no Lua environment")) << log().Dump();
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
}

TEST_F(LuaBehaviourTest, AComponentWhoseEnvironmentWasDisposedIsSkippedWithALogLine) {
    LuaBehaviour* b = Scripted("Old", Script("Counter"));
    LuaBehaviour* r = Scripted("OldRecorder", Script("Recorder"));
    Step(2);
    // The generation number tells the rebuilt environment from the old one. An address would not
    // do, because a new object can be allocated where the old one was.
    const std::uint64_t oldGeneration = b->luaEnvGeneration();
    // A sub-game switch: the environment is rebuilt for another folder.
    AssetBundleBrowser::AssetBundlePacker::ResourcesManager::SetGameFolderName("paint");
    LuaManager* lua = LuaManager::Instance();
    lua->Restart();
    ASSERT_NE(lua->GetLuaEnv()->generation(), oldGeneration);
    Step(2);  // Update of the old instance is skipped
    // The message is addressed to an instance whose environment is gone, so it has to be dropped
    // without calling into Lua.
    b->gameObject()->SendMessage("Hit", Variant("x"), SendMessageOptions::DontRequireReceiver);
    Object::Destroy(r->gameObject());
    Object::Destroy(b->gameObject());
    Step(1);
    log().Flush();
    // Calls skipped during the object's life are checked with a lower bound, while the teardown
    // line must appear exactly twice, once for each of the two destroyed objects.
    EXPECT_GE(log().CountContaining("its Lua environment was disposed"), 2) << log().Dump();
    EXPECT_EQ(log().CountContaining("Delete and OnDestroy are skipped"), 2) << log().Dump();
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
}

TEST_F(LuaBehaviourTest, TheMainVariantRunsInTheMainEnvironmentFromTheMainPack) {
    // Starts without a script, so SetScript runs Awake and Start on the spot and no step is needed
    // before the journal is read. The empty sub-game journal shows that nothing ran in the wrong
    // environment.
    auto* b = Scripted<LuaBehaviourMain>("Menu", nullptr);
    b->SetScript("Scripts/Recorder.lua.txt");
    EXPECT_EQ(Journal(MainEnv()), (Names{"Awake", "Start"}));
    EXPECT_EQ(Journal(SubEnv()), Names{});
    EXPECT_EQ(b->luaEnvGeneration(), MainEnv().generation());
    b->gameObject()->SendMessage("Native_Callback", Variant("1|x"));
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
}

TEST_F(LuaBehaviourTest, ScriptsSeeTheComponentAndItsTable) {
    LuaBehaviour* b = Scripted("Seen", Script("Recorder"));
    LuaState& env = SubEnv();
    // Publishes the component's table as a global, so that Lua itself can inspect it and compare
    // it with what a script gets.
    env.SetGlobal("probeRef", b->GetTable());
    EXPECT_EQ(Str(env, "probeRef.this.gameObject.name"), "Seen");
    // rawequal compares identity and ignores metatables, so the script must receive the very same
    // table, not a copy. The assertion stops the test with the Lua message if the chunk fails,
    // since the probe after it would then read an unset global.
    ASSERT_TRUE(env.DoString("local go = GameObject.Find('Seen')\n"
                             "local c = go:GetComponent(LuaBehaviour)\n"
                             "sameTable = rawequal(c:GetTable(), probeRef)",
                             "t"))
        << env.lastError().message;
    EXPECT_EQ(Str(env, "sameTable"), "true");
}

}  // namespace
