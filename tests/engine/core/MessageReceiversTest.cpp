// Which components named messages ask: those whose type lists messages and
// those answering in a ReceiveMessage of their own (as scripted components
// answer through their script table); every other type is passed over.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "support/Recorder.h"
#include "support/RuntimeTest.h"

using namespace engine;
using Lines = std::vector<std::string>;

namespace {

// Has neither a message table nor a receiver, so it stands for the types that are passed over.
class Quiet : public Behaviour {};

class Listed : public Behaviour {
public:
    static void DeclareMessages(MessageTable& t) {
        // Stay takes an int, so the table also has to turn the sent argument into the method's
        // parameter type.
        t.Add("OnCollisionStay2D", &Listed::Stay);
        t.Add("OnKill", &Listed::Kill);
    }
    void Stay(int n) { Journal::Add(gameObject()->name() + ".Listed " + std::to_string(n)); }
    // Destroys the answering components after this one on its object.
    void Kill() {
        const auto all = gameObject()->components();
        bool after = false;
        for (Component* c : all) {
            if (after && c->type().answersByName()) Object::DestroyImmediate(c);
            // Updated after the check, so the component does not destroy itself and those before
            // it are spared.
            after = after || c == this;
        }
    }
};
// Declares nothing itself; it inherits DeclareMessages from Listed, so the same messages reach it.
class ListedChild : public Listed {};

// Answers any name starting with "On", looked up at run time.
class Scripted : public Behaviour {
public:
    bool ReceiveMessage(std::string_view method, const Variant&) override {
        // Returning false means the name was not taken. The sender then counts this component as
        // no receiver.
        if (!method.starts_with("On")) return false;
        Journal::Add(gameObject()->name() + ".Scripted " + std::string(method));
        return true;
    }
};
class ScriptedChild : public Scripted {};

// answersByName is true for a type with listed messages or with its own ReceiveMessage, inherited
// or not. receivesByName covers only the second, so it is false for Listed.
TEST(MessageReceiverTypes, ATypeAnswersByNameWithMessagesOrItsOwnReceiver) {
    EXPECT_FALSE(TypeOf<Quiet>().answersByName());
    EXPECT_FALSE(TypeOf<Transform>().answersByName());
    EXPECT_TRUE(TypeOf<Listed>().answersByName());
    EXPECT_TRUE(TypeOf<ListedChild>().answersByName()) << "inherits the listed messages";
    EXPECT_TRUE(TypeOf<Scripted>().answersByName());
    EXPECT_TRUE(TypeOf<ScriptedChild>().answersByName()) << "inherits the receiver";
    EXPECT_FALSE(TypeOf<Listed>().receivesByName);
    EXPECT_TRUE(TypeOf<ScriptedChild>().receivesByName);
}

// Lookups take a string_view, which need not end where its text ends, so a name has to match over
// its exact length.
TEST(MessageReceiverTypes, TheTableFindsANameInsideALongerText) {
    MessageTable table;
    int calls = 0;
    table.Add("OnCollisionStay2D", MessageTable::Receiver([&calls](Component&, const Variant&) { ++calls; }));
    const std::string text = "OnCollisionStay2DAndMore";
    // "OnCollisionStay2D" has 17 characters. A view of the first 17 is found, while the longer
    // text and the first 16, without the D, are not.
    EXPECT_NE(table.Find(std::string_view(text).substr(0, 17)), nullptr);
    EXPECT_EQ(table.Find(text), nullptr);
    EXPECT_EQ(table.Find(std::string_view(text).substr(0, 16)), nullptr);
    EXPECT_EQ(table.Find(""), nullptr);
    EXPECT_EQ(MessageTable().Find("OnCollisionStay2D"), nullptr);
}

class MessageReceiversTest : public RuntimeTest {
protected:
    // Empties the shared Journal so each test sees only its own lines.
    void SetUp() override {
        RuntimeTest::SetUp();
        Journal::Clear();
    }
};

// The components answer in the order they were added, and Quiet leaves no gap or error. The 4
// reaches the table's method as an int.
TEST_F(MessageReceiversTest, ListedAndScriptedTypesHearLongNamesInComponentOrder) {
    GameObject* go = GameObject::Create("Box");
    go->AddComponent<Scripted>();
    go->AddComponent<Quiet>();
    go->AddComponent<ListedChild>();
    go->AddComponent<ScriptedChild>();
    go->SendMessage("OnCollisionStay2D", 4);
    EXPECT_EQ(Journal::lines(),
              (Lines{"Box.Scripted OnCollisionStay2D", "Box.Listed 4", "Box.Scripted OnCollisionStay2D"}));
    EXPECT_EQ(log().Count(LogType::Error), 0);
    EXPECT_TRUE(go->AnswersMessages());
}

// A message that no component takes is logged as an error, not dropped silently.
TEST_F(MessageReceiversTest, AnObjectOfQuietTypesHasNoReceiver) {
    GameObject* go = GameObject::Create("Plain");
    go->AddComponent<Quiet>();
    EXPECT_FALSE(go->AnswersMessages());
    go->SendMessage("OnCollisionStay2D", 1);
    EXPECT_TRUE(log().Contains("SendMessage OnCollisionStay2D has no receiver!"));
    // A scripted component that declines the name is no receiver either.
    go->AddComponent<Scripted>();
    // AnswersMessages looks at the component types, not at a name. It is true once a Scripted is
    // present, even though "Ping", which does not start with "On", is then declined and logs the
    // second error.
    EXPECT_TRUE(go->AnswersMessages());
    go->SendMessage("Ping");
    EXPECT_EQ(log().Count(LogType::Error), 2);
    EXPECT_TRUE(Journal::lines().empty());
}

// Listed comes first and destroys the Scripted after it while the message is still being
// delivered. Delivery must notice that and skip the destroyed component.
TEST_F(MessageReceiversTest, AReceiverDestroyingTheNextOnesEndsTheirTurn) {
    GameObject* go = GameObject::Create("Box");
    go->AddComponent<Listed>();
    go->AddComponent<Quiet>();
    go->AddComponent<Scripted>();
    GameObject* child = GameObject::Create("Child");
    child->transform()->SetParent(go->transform());
    child->AddComponent<Scripted>();
    // Kill affects only the object it is on, so the broadcast still reaches the Scripted on the
    // child.
    go->BroadcastMessage("OnKill");
    EXPECT_EQ(go->GetComponent<Scripted>(), nullptr);
    EXPECT_NE(go->GetComponent<Quiet>(), nullptr) << "only answering types were destroyed";
    EXPECT_EQ(Journal::lines(), (Lines{"Child.Scripted OnKill"})) << "the destroyed one was not asked";
}

}  // namespace
