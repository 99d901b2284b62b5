// Contact and trigger messages: when they come, what they carry, who gets
// them (C++ components and a component answering by name from a Lua
// table), and that destroying objects from inside them is safe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PhysicsTestSupport.h"
#include "engine/core/Errors.h"
#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "support/LuaScripts.h"

namespace engine::physicstest {
namespace {

using Lines = std::vector<std::string>;

// A box dropped from just above a static ground box: it lands in a few
// steps and rests.
class Landing : public PhysicsTest {
protected:
    // The ground is 1 high and centred on 0, so its top is at 0.5, where the contact points are
    // expected. Only the box gets a Rigidbody, and both sides get a ContactLog, so a missing
    // message on either side shows.
    void SetUp() override {
        PhysicsTest::SetUp();
        ground = Box("Ground", {0, 0, 0}, {10, 1, 10});
        groundLog = ground->AddComponent<ContactLog>();
        box = Box("Box", {0, 1.3f, 0});
        body = box->AddComponent<Rigidbody>();
        boxLog = box->AddComponent<ContactLog>();
    }
    // Steps until the box's first Enter (at most a second).
    void StepUntilLanded() {
        // Stops at the very step that brings the Enter, so the journal holds nothing later. A step
        // is 0.02 s, which makes 50 steps the one second.
        for (int i = 0; i < 50 && Journal::Of("Box.OnCollisionEnter").empty(); ++i) Steps(1);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_FALSE(Journal::Of("Box.OnCollisionEnter").empty());
    }
    // The objects belong to the runtime of the current SetUp. Tests that call TearDown and SetUp
    // again get new ones here, so copies of these pointers must not be kept across that.
    GameObject* ground = nullptr;
    GameObject* box = nullptr;
    Rigidbody* body = nullptr;
    ContactLog* groundLog = nullptr;
    ContactLog* boxLog = nullptr;
};

TEST_F(Landing, EnterStayAndExitReachBothSides) {
    StepUntilLanded();
    // The step that brings the Enter sends no Stay as well: the first Stay pair comes one step
    // later.
    EXPECT_EQ(Logged(), (Lines{"Ground.OnCollisionEnter Box", "Box.OnCollisionEnter Ground"}));
    Journal::Clear();
    Steps(2);
    EXPECT_EQ(Logged(), (Lines{"Ground.OnCollisionStay Box", "Box.OnCollisionStay Ground", "Ground.OnCollisionStay Box",
                              "Box.OnCollisionStay Ground"}));
    Journal::Clear();
    // Moving the box by its transform separates the pair without any collision response; the Exit
    // comes with the next step, not from this call.
    box->transform()->set_position({0, 5, 0});
    Steps(1);
    EXPECT_EQ(Logged(), (Lines{"Ground.OnCollisionExit Box", "Box.OnCollisionExit Ground"}));
    Journal::Clear();
    Steps(5);
    EXPECT_EQ(Logged(), Lines{}) << "nothing while apart";
}

TEST_F(Landing, TheCollisionRecordDescribesTheOtherSide) {
    StepUntilLanded();
    const Collision& onBox = *boxLog->last;
    EXPECT_EQ(onBox.collider.get(), ground->GetComponent<Collider>());
    // The ground has no Rigidbody, so the record has none to name, though it still names the
    // collider and the object.
    EXPECT_EQ(onBox.rigidbody.get(), nullptr);
    EXPECT_EQ(onBox.gameObject(), ground);
    EXPECT_EQ(onBox.transform(), ground->transform());
    ASSERT_GT(onBox.contactCount(), 0);
    for (const ContactPoint& p : onBox.contacts) {
        ExpectNear(p.normal, {0, 1, 0}, 1e-3f);  // from the ground towards the box
        EXPECT_NEAR(p.point.y, 0.5f, 0.05f);
        EXPECT_LT(p.separation, 0.05f);
        EXPECT_EQ(p.thisCollider.get(), box->GetComponent<Collider>());
        EXPECT_EQ(p.otherCollider.get(), ground->GetComponent<Collider>());
    }
    // The velocity is the other side's minus the own one. For a box falling at -2 it is 0 - (-2) =
    // 2 as seen by the box, and -2 as seen by the ground.
    EXPECT_GT(onBox.relativeVelocity.y, 1.0f) << "the ground, still, rises towards the falling box";
    EXPECT_GT(onBox.impulse.y, 0.0f) << "the ground pushes the box up";

    // The same contact from the other side: normal and velocity change sign, this and other
    // collider swap, and the number of points is the same.
    const Collision& onGround = *groundLog->last;
    EXPECT_EQ(onGround.collider.get(), box->GetComponent<Collider>());
    EXPECT_EQ(onGround.rigidbody.get(), body);
    ASSERT_EQ(onGround.contactCount(), onBox.contactCount());
    ExpectNear(onGround.GetContact(0).normal, {0, -1, 0}, 1e-3f);
    EXPECT_EQ(onGround.GetContact(0).thisCollider.get(), ground->GetComponent<Collider>());
    EXPECT_LT(onGround.relativeVelocity.y, -1.0f);
    // Valid indexes end at count - 1, so the count itself is the first one that must be refused.
    EXPECT_THROW(onGround.GetContact(onGround.contactCount()), ArgumentError);
}

TEST_F(Landing, DisablingOrDestroyingWhileTouchingSendsExitToTheOtherSide) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture. The box is passed in because
        // each case runs with a new one.
        void (*end)(GameObject* box);
        Lines after;
    };
    // Who hears the Exit depends on who can still receive: with only the collider disabled both
    // sides do, while an inactive or destroyed box gets nothing. For a destroyed box the ground's
    // record has no object left to name, which the log shows as "-".
    const Case cases[] = {
        {"collider disabled", [](GameObject* b) { b->GetComponent<Collider>()->set_enabled(false); },
         {"Ground.OnCollisionExit Box", "Box.OnCollisionExit Ground"}},
        {"object deactivated", [](GameObject* b) { b->SetActive(false); }, {"Ground.OnCollisionExit Box"}},
        {"object destroyed", [](GameObject* b) { Object::DestroyImmediate(b); }, {"Ground.OnCollisionExit -"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called by hand in pairs: this ends the runtime from the fixture's own SetUp or from the
        // case before, and the last SetUp is matched by the fixture's own TearDown.
        TearDown();  // a fresh runtime per case
        SetUp();
        StepUntilLanded();
        Steps(1);
        Journal::Clear();
        c.end(box);
        Steps(1);
        EXPECT_EQ(Logged(), c.after);
        Journal::Clear();
        // Three more quiet steps show that the Exit is sent once and the ended pair is forgotten.
        Steps(3);
        EXPECT_EQ(Logged(), Lines{});
    }
}

// Destroys its own object, or the other one, when a collision begins.
class Destroyer : public Behaviour {
public:
    bool other = false;
    bool immediate = false;
    static void DeclareMessages(MessageTable& t) {
        t.Add("OnCollisionEnter", [](Component& c, const Variant& v) {
            auto& self = static_cast<Destroyer&>(c);
            // The shared pointer is held in a local, so the record stays alive while the objects
            // it speaks of are being destroyed.
            auto collision = v.As<std::shared_ptr<Collision>>();
            GameObject* target = self.other ? collision->gameObject() : self.gameObject();
            // This has to be the last use of self: with the immediate form, the component itself
            // may be gone when the call returns.
            if (self.immediate) Object::DestroyImmediate(target);
            else Object::Destroy(target);
        });
    }
};

TEST_F(Landing, DestroyingFromInsideAMessageIsSafe) {
    struct Case {
        const char* name;
        bool onGround, other, immediate;
    };
    const Case cases[] = {
        {"the box destroys itself", false, false, false},
        {"the box destroys itself at once", false, false, true},
        {"the ground destroys the box at once", true, true, true},
        {"the box destroys the ground at once", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        auto* d = (c.onGround ? ground : box)->AddComponent<Destroyer>();
        d->other = c.other;
        d->immediate = c.immediate;
        // The raw pointers say nothing once an object is destroyed. Handles can still be asked and
        // turn null, so they are taken before the first step.
        Handle<GameObject> boxHandle(box), groundHandle(ground);
        // Far more steps than the landing takes, so the simulation also runs on after the
        // destruction, where a stale pair would show.
        for (int i = 0; i < 60; ++i) Steps(1);
        const bool boxDestroyed = !c.onGround && !c.other;
        // The box goes when it destroys itself or when the ground destroys the other side. In the
        // last row it destroys the ground instead, so only the ground's handle is null.
        EXPECT_EQ(boxHandle.IsNull(), boxDestroyed || (c.onGround && c.other));
        EXPECT_EQ(groundHandle.IsNull(), !c.onGround && c.other);
    }
}

// A box landing on one of several mesh colliders of a body is told which.
TEST_F(PhysicsTest, ContactsNameTheMeshColliderOfABodyThatWasTouched) {
    MeshesOnOneBody();
    GameObject* box = Box("Box", {1, 0.8f, -1});
    box->AddComponent<Rigidbody>();
    box->AddComponent<ContactLog>();
    for (int i = 0; i < 50 && Journal::Of("Box.OnCollisionEnter").empty(); ++i) Steps(1);
    ASSERT_EQ(Journal::Of("Box.OnCollisionEnter").size(), 1u);
    auto* log = box->GetComponent<ContactLog>();
    ASSERT_TRUE(log->last);
    // The name is read through the collider because several mesh colliders share one body, and the
    // body alone could not tell which was hit.
    EXPECT_EQ(log->last->collider->gameObject()->name(), "Floor");
    ASSERT_GT(log->last->contactCount(), 0);
    EXPECT_EQ(log->last->GetContact(0).otherCollider->gameObject()->name(), "Floor");
}

TEST_F(PhysicsTest, TriggersReportEnterStayAndExitWithTheOtherCollider) {
    GameObject* zone = Box("Zone", {0, 0, 0}, {2, 2, 2});
    zone->GetComponent<Collider>()->set_isTrigger(true);
    zone->AddComponent<ContactLog>();
    // The zone reaches from -1 to 1 and the ball's radius is 0.25, so they overlap between x =
    // -1.25 and 1.25. From -3 at 0.2 a step, that is 1.75 / 0.2 = 8.75 steps to enter and 4.25 /
    // 0.2 = 21.25 to leave.
    GameObject* ball = Sphere("Ball", {-3, 0, 0}, 0.25f);
    auto* rb = ball->AddComponent<Rigidbody>();
    rb->set_useGravity(false);
    rb->set_velocity({10, 0, 0});  // 0.2 a step: inside from about step 9 to 21
    ball->AddComponent<ContactLog>();
    // Each step's messages as one line; equal steps in a row folded.
    Lines steps;
    for (int i = 0; i < 40; ++i) {
        Steps(1);
        std::string line;
        for (const auto& l : Logged()) line += (line.empty() ? "" : "; ") + l;
        // Folding turns the dozen or so equal Stay steps into one line, so the test checks the
        // order of the phases and not the exact number of steps.
        if (!line.empty() && (steps.empty() || steps.back() != line)) steps.push_back(line);
        Journal::Clear();
    }
    EXPECT_EQ(steps, (Lines{"Zone.OnTriggerEnter Ball; Ball.OnTriggerEnter Zone",
                            "Zone.OnTriggerStay Ball; Ball.OnTriggerStay Zone",
                            "Zone.OnTriggerExit Ball; Ball.OnTriggerExit Zone"}));
    ExpectNear(rb->velocity(), {10, 0, 0}, 1e-4f);  // a trigger pushes nothing

    // Two static colliders never report, trigger or not.
    Journal::Clear();
    // By now the ball is at about x = 5, well past the zone, so any message here could only come
    // from the two static colliders.
    Box("StaticInside", {0, 0, 0})->AddComponent<ContactLog>();
    Steps(3);
    EXPECT_EQ(Logged(), Lines{});
}

TEST_F(PhysicsTest, IgnoredPairsAndLayersFallThrough) {
    struct Case {
        const char* name;
        void (*ignore)(Collider* ground, Collider* box);
    };
    const Case cases[] = {
        {"colliders", [](Collider* g, Collider* b) { Physics::IgnoreCollision(g, b); }},
        {"layers", [](Collider* g, Collider* b) {
             g->gameObject()->set_layer(9);
             b->gameObject()->set_layer(10);
             // Set as (10, 9) here and read as (9, 10) below: the order of the two layers does not
             // matter.
             Physics::IgnoreLayerCollision(10, 9);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        GameObject* ground = Box("Ground", {0, 0, 0}, {10, 1, 10});
        GameObject* box = Box("Box", {0, 1.2f, 0});
        box->AddComponent<Rigidbody>();
        box->AddComponent<ContactLog>();
        Steps(20);  // resting
        ASSERT_FALSE(Journal::Of("Box.OnCollisionEnter").empty());
        Journal::Clear();
        // The pair is already touching when it is ignored. It must end with a normal Exit on the
        // next step, not just lose its contacts silently.
        c.ignore(ground->GetComponent<Collider>(), box->GetComponent<Collider>());
        Steps(1);
        EXPECT_EQ(Journal::Of("Box.OnCollisionExit"), (Lines{"Box.OnCollisionExit Ground"}));
        Steps(30);
        // The box rested on top of the ground, whose centre is at 0, so a negative height can only
        // be reached by passing through it.
        EXPECT_LT(box->transform()->position().y, 0.0f) << "fell through";
    }
    // This reads the setting left by the "layers" case, whose runtime is still up because it ran
    // last. Reordering the cases would break the check.
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(9, 10));
    Physics::IgnoreLayerCollision(9, 10, false);
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(10, 9));
}

TEST_F(PhysicsTest, MaterialsCombinePerContact) {
    struct Case {
        const char* name;
        float bounciness;
        PhysicMaterialCombine combine;
        bool bounces;
    };
    // The ground has no material: bounciness 0, Average.
    const Case cases[] = {
        {"no bounce", 0.0f, PhysicMaterialCombine::Average, false},
        {"bouncy but multiplied", 1.0f, PhysicMaterialCombine::Multiply, false},
        {"bouncy and the maximum", 1.0f, PhysicMaterialCombine::Maximum, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Box("Ground", {0, 0, 0}, {10, 1, 10});
        GameObject* ball = Sphere("Ball", {0, 3, 0});
        auto* material = PhysicMaterial::Create("Ball");
        material->set_bounciness(c.bounciness);
        material->set_bounceCombine(c.combine);
        ball->GetComponent<Collider>()->set_sharedMaterial(material);
        auto* rb = ball->AddComponent<Rigidbody>();
        float highestAfterBounce = 0.0f;
        bool landed = false;
        for (int i = 0; i < 120; ++i) {
            Steps(1);
            // Clear upward movement marks the bounce. Heights count only from then on, since the
            // start at 3 would otherwise pass for a high rebound. A ball that never bounces leaves
            // the value at 0.
            if (rb->velocity().y > 0.5f) landed = true;
            if (landed) highestAfterBounce = std::max(highestAfterBounce, ball->transform()->position().y);
        }
        EXPECT_EQ(highestAfterBounce > 2.0f, c.bounces);
    }
    // When the two modes differ, one of them is chosen for both sides: here Minimum, giving 0.2,
    // where Average would give 0.4.
    EXPECT_FLOAT_EQ(PhysicMaterial::Combine(0.2f, PhysicMaterialCombine::Average, 0.6f, PhysicMaterialCombine::Minimum),
                    0.2f);
}

// Answers messages by name through a Lua table, as a scripted component
// does: the script gets the record the C++ side sends.
class LuaReceiver : public Behaviour {
public:
    LuaState* lua = nullptr;
    // Looks the method up in the global table "receiver" for each message and answers false when
    // the script has no function of that name. The Lua stack must end as it began on both ways
    // out.
    bool ReceiveMessage(std::string_view method, const Variant& arg) override {
        lua_State* L = lua->raw();
        lua_getglobal(L, "receiver");
        // The name is copied into a string because a string_view need not end in a zero, as the C
        // call requires.
        lua_getfield(L, -1, std::string(method).c_str());
        if (!lua_isfunction(L, -1)) {
            // Takes off the two values pushed so far, the table and the field that is not a
            // function.
            lua_pop(L, 2);
            return false;
        }
        lua_insert(L, -2);  // the method, then the receiver as self
        lua::Value<Variant>::Push(L, arg);
        // Two arguments, the table as self and the record, and no results, so the call uses up all
        // that was pushed.
        EXPECT_TRUE(lua->ProtectedCall(2, 0)) << lua->lastError().message;
        return true;
    }
};

class ScriptedContacts : public Landing {
protected:
    void SetUp() override {
        Landing::SetUp();
        lua = std::make_unique<LuaState>();
    }
    void TearDown() override {
        // The script keeps a collision record in self.first, so the Lua state is closed while the
        // runtime behind that record is still up.
        lua.reset();
        Landing::TearDown();
    }
    std::unique_ptr<LuaState> lua;
};

TEST_F(ScriptedContacts, AComponentAnsweringByNameGetsTheRecords) {
    luatest::Script(*lua, R"(
        receiver = { seen = {} }
        function receiver:OnCollisionEnter(c)
            local p = c:GetContact(0)
            table.insert(self.seen, string.format("enter %s %s %.1f %s", c.gameObject.name,
                tostring(c.contactCount > 0), p.normal.y, tostring(c.rigidbody == nil)))
            self.first = c
        end
        function receiver:OnCollisionStay(c) self.stays = (self.stays or 0) + 1 end
        function receiver:OnTriggerEnter(other) table.insert(self.seen, "trigger " .. other.gameObject.name) end
    )");
    box->AddComponent<LuaReceiver>()->lua = lua.get();
    // The zone sits where the box starts, so they overlap before the box lands. That is why the
    // trigger line comes first in the list and the Enter second.
    GameObject* zone = Box("Zone", {0, 1.3f, 0}, {0.5f, 0.5f, 0.5f});
    zone->GetComponent<Collider>()->set_isTrigger(true);
    StepUntilLanded();
    // One Stay comes with each step after the landing, so two steps give the two that the script
    // asks for.
    Steps(2);
    luatest::Script(*lua, R"(
        assert(receiver.seen[1] == "trigger Zone", receiver.seen[1])
        assert(receiver.seen[2] == "enter Ground true 1.0 true", receiver.seen[2])
        assert(receiver.stays >= 2)
        -- a kept record stays readable
        assert(receiver.first.collider.gameObject.name == "Ground")
    )");
}

}  // namespace
}  // namespace engine::physicstest
