// Message values (vectors, colours, lists, records, script tables) reach C++
// and scripted receivers alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/LuaBehaviour.h"
#include "app/LuaManager.h"
#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/ui/events/EventData.h"
#include "engine/ui/events/ExecuteEvents.h"
#include "LuaHostSupport.h"

using namespace engine;

namespace {

class DragSink : public Behaviour {
public:
    Vector2 lastDrag;
    std::vector<std::string> hits;
    static void DeclareMessages(MessageTable& t) {
        t.Add("OnDrag", &DragSink::OnDrag);
        t.Add("OnHits", &DragSink::OnHits);
    }
    void OnDrag(Vector2 delta) { lastDrag = delta; }
    void OnHits(const VariantList& list) {
        for (const Variant& v : list) hits.push_back(v.AsObject() ? v.AsObject()->name() : "none");
    }
};

class LuaMessagesTest : public LuaHostTest {
protected:
    void SetUp() override {
        EntryModules();
        Fixture("Resources/Assets/Game/dino/Scripts/Messages.lua.txt", "Messages.lua.txt");
        Boot();
        go_ = GameObject::Create("Target");
        go_->SetActive(false);
        sink_ = go_->AddComponent<DragSink>();
        auto* b = go_->AddComponent<LuaBehaviour>();
        b->luaScript = Ref<TextAsset>(Resources::Load<TextAsset>("Assets/Game/dino/Scripts/Messages.lua"));
        go_->SetActive(true);
    }
    LuaState& Env() { return *LuaManager::Instance()->GetLuaEnv(); }
    std::string Journal() {
        Env().DoString("__j = table.concat(journal, ';')", "probe");
        return Env().GetGlobal("__j").AsString().value_or("");
    }

    GameObject* go_ = nullptr;
    DragSink* sink_ = nullptr;
};

TEST_F(LuaMessagesTest, VectorsListsColoursAndRecordsReachBothKindsOfReceiver) {
    GameObject* a = GameObject::Create("A");
    GameObject* b = GameObject::Create("B");
    go_->SendMessage("OnDrag", Variant(Vector2(3, -4)));
    go_->SendMessage("OnHits", Variant(std::vector<GameObject*>{a, b}));
    go_->SendMessage("OnTint", Variant(Color(0.5f, 0, 0, 1)), SendMessageOptions::DontRequireReceiver);
    go_->SendMessage("OnConfig", Variant(VariantRecord{{"speed", Variant(2)}, {"tag", Variant("fast")}}),
                     SendMessageOptions::DontRequireReceiver);
    EXPECT_EQ(sink_->lastDrag, Vector2(3, -4));
    EXPECT_EQ(sink_->hits, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Journal(), "OnDrag:3.0,-4.0;OnHits:A+B;OnTint:0.5;OnConfig:2,fast");
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
}

TEST_F(LuaMessagesTest, ScriptsSendValuesToCppReceivers) {
    ASSERT_TRUE(Env().DoString("local go = GameObject.Find('Target')\n"
                               "go:SendMessage('OnDrag', Vector2(1.5, 2))",
                               "t"))
        << Env().lastError().message;
    EXPECT_EQ(sink_->lastDrag, Vector2(1.5f, 2));
    EXPECT_EQ(Journal(), "OnDrag:1.5,2.0");
}

TEST_F(LuaMessagesTest, ATableTravelsAsAReferenceReadOnlyByItsOwnState) {
    ASSERT_TRUE(Env().DoString("sent = { n = 1 }\n"
                               "GameObject.Find('Target'):SendMessage('Take', sent)\n"
                               "same = rawequal(received, sent)",
                               "t"))
        << Env().lastError().message;
    EXPECT_TRUE(Env().GetGlobal("same").AsBool().value_or(false));

    // The same value sent from another state reaches this one as nil.
    LuaState other;
    ASSERT_TRUE(other.DoString("GameObject.Find('Target'):SendMessage('Take', { n = 2 })", "t"))
        << other.lastError().message;
    EXPECT_FALSE(Env().GetGlobal("received").valid());
}

TEST_F(LuaMessagesTest, UiEventsReachTheScriptByTheirMethodName) {
    auto data = std::make_shared<PointerEventData>(nullptr);
    data->set_pointerId(7);
    EXPECT_TRUE(ExecuteEvents::CanHandleEvent(go_, EventTriggerType::PointerClick));
    EXPECT_FALSE(ExecuteEvents::CanHandleEvent(go_, EventTriggerType::Drop)) << "the script has no OnDrop";
    EXPECT_TRUE(ExecuteEvents::Execute(go_, *data, EventTriggerType::PointerClick));
    EXPECT_EQ(Journal(), "OnPointerClick:7");
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
}

}  // namespace
