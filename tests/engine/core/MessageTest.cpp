/*
 * Checks calling methods by name, either at once through objects (SendMessage, BroadcastMessage,
 * SendMessageUpwards) or later through Invoke and InvokeRepeating. The fixture builds the chain
 * Root, Mid, Leaf with a Receiver on each, and the methods write the object's name and argument to
 * the Journal. The tests then compare those lines to see who was called, in which order and with
 * what value. Delayed calls run only as frames are stepped.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "support/Recorder.h"
#include "support/RuntimeTest.h"

using namespace engine;
using Lines = std::vector<std::string>;

namespace {

class Receiver : public Behaviour {
public:
    // Only names listed here can be called, by messages and by Invoke alike.
    static void DeclareMessages(MessageTable& t) {
        t.Add("Ping", &Receiver::Ping);
        t.Add("Hit", &Receiver::Hit);
        t.Add("Say", &Receiver::Say);
        t.Add("Tick", &Receiver::Tick);
    }
    void Ping() { Journal::Add(gameObject()->name() + ".Ping"); }
    void Hit(int damage) { Journal::Add(gameObject()->name() + ".Hit " + std::to_string(damage)); }
    void Say(std::string text) { Journal::Add(gameObject()->name() + ".Say " + text); }
    // Writes the frame number, so the timing tests can tell in which frame a delayed call ran.
    void Tick() { Journal::Add(gameObject()->name() + ".Tick " + std::to_string(Time::frameCount())); }
};

class MessageTest : public RuntimeTest {
protected:
    // The objects are created after the base has set up the runtime. Receiver writes nothing when
    // it is added, so each test starts with an empty Journal.
    void SetUp() override {
        RuntimeTest::SetUp();
        Journal::Clear();
        root = GameObject::Create("Root");
        mid = GameObject::Create("Mid");
        leaf = GameObject::Create("Leaf");
        mid->transform()->SetParent(root->transform());
        leaf->transform()->SetParent(mid->transform());
        for (GameObject* go : {root, mid, leaf}) go->AddComponent<Receiver>();
    }
    GameObject* root = nullptr;
    GameObject* mid = nullptr;
    GameObject* leaf = nullptr;
};

// SendMessage stays on Mid, BroadcastMessage goes from Mid down to Leaf, and SendMessageUpwards
// climbs from Leaf to Root. Each includes the object it is called on.
TEST_F(MessageTest, SendBroadcastAndUpwards) {
    mid->SendMessage("Hit", 3);
    mid->BroadcastMessage("Ping");
    leaf->SendMessageUpwards("Say", std::string("hi"));
    EXPECT_EQ(Journal::lines(), (Lines{"Mid.Hit 3", "Mid.Ping", "Leaf.Ping", "Leaf.Say hi", "Mid.Say hi",
                                       "Root.Say hi"}));
}

TEST_F(MessageTest, ArgumentsConvert) {
    // 2.9 is cut to 2, not rounded. On the next line the number 7 becomes the text "7".
    mid->SendMessage("Hit", 2.9);  // numbers convert to the parameter's type
    mid->SendMessage("Say", 7);
    EXPECT_EQ(Journal::lines(), (Lines{"Mid.Hit 2", "Mid.Say 7"}));
}

TEST_F(MessageTest, MissingReceiverIsAnErrorOnlyWhenRequired) {
    mid->SendMessage("Nobody");
    EXPECT_EQ(log().Count(LogType::Error), 1);
    EXPECT_TRUE(log().Contains("SendMessage Nobody has no receiver!"));
    // The empty {} stands for no argument; it is needed to reach the options parameter. The error
    // count stays at 1.
    mid->SendMessage("Nobody", {}, SendMessageOptions::DontRequireReceiver);
    mid->BroadcastMessage("Nobody", {}, SendMessageOptions::DontRequireReceiver);
    EXPECT_EQ(log().Count(LogType::Error), 1);
}

// Leaf is inactive, so the broadcast passes it by.
TEST_F(MessageTest, InactiveObjectsGetNoMessages) {
    leaf->SetActive(false);
    root->BroadcastMessage("Ping");
    EXPECT_EQ(Journal::lines(), (Lines{"Root.Ping", "Mid.Ping"}));
}

TEST_F(MessageTest, InvokeAfterDelay) {
    auto* r = mid->GetComponent<Receiver>();
    // With frames of 1/60 s the second ends at 0.033 s and the third at 0.05 s, so the call comes
    // in frame 3.
    r->Invoke("Tick", 0.04f);  // due between the second and the third frame
    EXPECT_TRUE(r->IsInvoking("Tick"));
    EXPECT_TRUE(r->IsInvoking());
    Step(2);
    EXPECT_TRUE(Journal::lines().empty());
    Step(1);
    EXPECT_EQ(Journal::lines(), (Lines{"Mid.Tick 3"}));
    EXPECT_FALSE(r->IsInvoking());
}

TEST_F(MessageTest, InvokeRepeatingAndCancel) {
    auto* r = mid->GetComponent<Receiver>();
    // The interval is two frames long and the first call has no delay, so the calls fall in frames
    // 1, 3 and 5.
    r->InvokeRepeating("Tick", 0, 2.0f / 60.0f);
    Step(5);
    EXPECT_EQ(Journal::lines(), (Lines{"Mid.Tick 1", "Mid.Tick 3", "Mid.Tick 5"}));
    // Cancelling by name leaves other names pending. Without a name, everything pending on the
    // component is dropped.
    r->CancelInvoke("Other");
    EXPECT_TRUE(r->IsInvoking("Tick"));
    r->CancelInvoke();
    EXPECT_FALSE(r->IsInvoking());
    Step(4);
    EXPECT_EQ(Journal::lines().size(), 3u);
}

// A pending Invoke still runs after its object is deactivated, unlike a sent message. Destroying
// the object ends its pending calls, repeating ones too.
TEST_F(MessageTest, InvokeReachesInactiveObjectsAndStopsWithTheObject) {
    auto* r = mid->GetComponent<Receiver>();
    r->Invoke("Ping", 0);
    mid->SetActive(false);
    Step();
    EXPECT_EQ(Journal::lines(), (Lines{"Mid.Ping"}));

    auto* lr = leaf->GetComponent<Receiver>();
    lr->InvokeRepeating("Ping", 0, 0.01f);
    Object::DestroyImmediate(leaf);
    Step(3);
    EXPECT_EQ(Journal::lines(), (Lines{"Mid.Ping"}));
}

// An unknown name is not thrown as an exception; it is logged with the component's type and the
// method.
TEST_F(MessageTest, InvokeOfAnUnknownMethodLogs) {
    mid->GetComponent<Receiver>()->Invoke("Missing", 0);
    Step();
    EXPECT_TRUE(log().Contains("Trying to Invoke method: Receiver.Missing couldn't be called."));
}

// A rate of 0 is refused with one error, and nothing is scheduled.
TEST_F(MessageTest, InvokeRepeatingRejectsANonPositiveRate) {
    auto* r = mid->GetComponent<Receiver>();
    r->InvokeRepeating("Ping", 0, 0);
    EXPECT_FALSE(r->IsInvoking());
    EXPECT_EQ(log().Count(LogType::Error), 1);
}

}  // namespace
