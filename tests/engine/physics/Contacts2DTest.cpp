// Contact and trigger messages after the world step: who gets which, with
// what record, in which order, and what happens when objects go away.
#include <gtest/gtest.h>

#include <functional>

#include "Physics2DTestSupport.h"
#include "engine/core/Runtime.h"

namespace engine::physics2dtest {
namespace {

using Lines = std::vector<std::string>;

// Answers messages by name only, as a scripted component does through its
// script table: no C++ method table.
class ByName : public Behaviour {
public:
    // Names without "2D" get false, which leaves other messages unanswered and out of the journal.
    // The argument's kind is found by cast, so a collision record and a bare collider are
    // journaled differently, and an argument that is neither stays "nil".
    bool ReceiveMessage(std::string_view method, const Variant& arg) override {
        if (method.find("2D") == std::string_view::npos) return false;
        std::string what = "nil";
        // Either cast leads straight on to the name of the other collider's object, so that
        // collider must still exist when the message arrives.
        if (auto* c = dynamic_cast<Collision2D*>(arg.AsObject())) what = "Collision2D:" + c->collider()->gameObject()->name();
        else if (auto* o = dynamic_cast<Collider2D*>(arg.AsObject())) what = "Collider2D:" + o->gameObject()->name();
        Journal::Add(gameObject()->name() + ".byname." + std::string(method) + "(" + what + ")");
        return true;
    }
};

// A collider of its own kind that answers by name: derived types are asked
// even where their base answers nothing.
class ByNameCircle : public CircleCollider2D {
public:
    // Journals whatever it is sent, with no filter on the name, and claims it as handled. A test
    // should therefore look for one particular line and not compare the whole journal.
    bool ReceiveMessage(std::string_view method, const Variant&) override {
        Journal::Add(gameObject()->name() + ".circle." + std::string(method));
        return true;
    }
};

// Runs `react` in its object's OnCollisionEnter2D.
class OnEnter : public Behaviour {
public:
    // Set by the test after AddComponent. Until then it is empty, and calling an empty
    // std::function would throw, hence the check in Enter.
    std::function<void(Collision2D*)> react;
    static void DeclareMessages(MessageTable& t) { t.Add("OnCollisionEnter2D", &OnEnter::Enter); }
    void Enter(Collision2D* c) {
        if (react) react(c);
    }
};

// Drop builds the scene and StepUntilTouching runs it up to the first contact. The pointers are
// filled by Drop or by the test itself and belong to the current world, so a test that calls
// TearDown and SetUp must call Drop again before using them.
class Contacts2DTest : public Physics2DTest {
protected:
    // A ground box at the origin (top at 0.5) and a ball dropped from `height` above it.
    void Drop(float height = 0.6f) {
        // The ground is made before the ball because a pair's messages go out in creation order,
        // which the exact line lists rely on. The ball's centre is at 1 + height and its radius is
        // 0.5, so with 0.6 its underside starts at 1.1, which is 0.6 above the ground's top.
        ground = Box("Ground", {0, 0}, {4, 1});
        ground->AddComponent<ContactLog>();
        ball = Ball("Ball", {0, 1.0f + height}, 0.5f, RigidbodyType2D::Dynamic);
        ballLog = ball->AddComponent<ContactLog>();
    }
    // Steps until the ball's first contact message (at most 100 steps).
    void StepUntilTouching() {
        // Any journal line ends the loop, so the journal must be empty at the call; leftover lines
        // would make it return without a single step.
        for (int i = 0; i < 100 && Journal::lines().empty(); ++i) FixedSteps(1);
        // A failed ASSERT leaves just this helper; the calling test carries on.
        ASSERT_FALSE(Journal::lines().empty()) << "the ball never touched";
    }
    GameObject* ground = nullptr;
    GameObject* ball = nullptr;
    ContactLog* ballLog = nullptr;
};

TEST_F(Contacts2DTest, CollisionEnterStayExitReachBothObjectsWithTheirRecords) {
    Drop();
    StepUntilTouching();
    EXPECT_EQ(Journal::lines(), (Lines{"Ground.OnCollisionEnter2D(Ball)", "Ball.OnCollisionEnter2D(Ground)"}))
        << "the pair in creation order: the ground's collider first";
    ASSERT_EQ(ballLog->collisions.size(), 1u);
    const CollisionCopy& enter = ballLog->collisions[0];
    // Records are written from the receiver's side: collider and gameObject are the other object,
    // otherCollider and otherRigidbody the receiver's own.
    EXPECT_EQ(enter.collider, "Ground");
    EXPECT_EQ(enter.gameObject, "Ground");
    EXPECT_EQ(enter.otherCollider, "Ball");
    EXPECT_EQ(enter.rigidbody, "null") << "the ground has no body";
    EXPECT_EQ(enter.otherRigidbody, "Ball");
    // Fatal, because contacts[0] is read right after.
    ASSERT_GE(enter.contactCount, 1);
    EXPECT_NEAR(enter.contacts[0].normal.x, 0.0f, 1e-4f);
    EXPECT_NEAR(enter.contacts[0].normal.y, 1.0f, 1e-4f) << "from the ground into the ball";
    EXPECT_NEAR(enter.contacts[0].point.y, 0.5f, 0.02f);
    EXPECT_LT(enter.contacts[0].separation, 0.02f);
    // A fall of 0.6 at 9.81 ends at about sqrt(2 * 9.81 * 0.6) = 3.4 downwards, and 0 - (-3.4) is
    // positive.
    EXPECT_GT(enter.relativeVelocity.y, 2.0f) << "the ground's velocity less the falling ball's, before the hit";

    Journal::Clear();
    FixedSteps(2);
    EXPECT_EQ(Journal::lines(), (Lines{"Ground.OnCollisionStay2D(Ball)", "Ball.OnCollisionStay2D(Ground)",
                                       "Ground.OnCollisionStay2D(Ball)", "Ball.OnCollisionStay2D(Ground)"}));

    Journal::Clear();
    // Lifts the ball clear of the ground. The second step shows that the exit is told once and
    // that no stay follows it.
    ball->transform()->set_position(Vector3(0, 10, 0));
    FixedSteps(2);
    EXPECT_EQ(Journal::lines(), (Lines{"Ground.OnCollisionExit2D(Ball)", "Ball.OnCollisionExit2D(Ground)"}));
    EXPECT_EQ(ballLog->collisions.back().contactCount, 0);
}

TEST_F(Contacts2DTest, TriggersTellEnterStayAndExitWithTheOtherCollider) {
    GameObject* zone = Box("Zone", {0, 0}, {4, 1});
    zone->GetComponent<Collider2D>()->set_isTrigger(true);
    zone->AddComponent<ContactLog>();
    // Centre 0.9 less radius 0.5 puts the underside at 0.4, already 0.1 inside the zone, so the
    // very first step has to report the enter.
    ball = Ball("Ball", {0, 0.9f}, 0.5f, RigidbodyType2D::Dynamic);
    ball->AddComponent<ContactLog>();
    ball->GetComponent<Rigidbody2D>()->set_velocity({0, -5});
    FixedSteps(1);
    EXPECT_EQ(Journal::lines(), (Lines{"Zone.OnTriggerEnter2D(Ball)", "Ball.OnTriggerEnter2D(Zone)"}));
    Journal::Clear();
    FixedSteps(1);
    EXPECT_EQ(Journal::lines(), (Lines{"Zone.OnTriggerStay2D(Ball)", "Ball.OnTriggerStay2D(Zone)"}));
    Journal::Clear();
    FixedSteps(30);  // falls through: a trigger stops nothing
    // Stay lines go on until the ball is out, so the exits are picked from among them.
    const Lines exits = Journal::Of("Zone.OnTriggerExit2D");
    EXPECT_EQ(exits, (Lines{"Zone.OnTriggerExit2D(Ball)"}));
    // The zone ends at -0.5, so a ball of radius 0.5 is clear of it once its centre is below -1.
    EXPECT_LT(ball->transform()->position().y, -1.0f);
}

TEST_F(Contacts2DTest, AComponentAnsweringByNameGetsTheMessagesToo) {
    Drop();
    // Comes after the ContactLog that Drop added, hence its line follows the log's line for the
    // same message.
    ball->AddComponent<ByName>();
    StepUntilTouching();
    EXPECT_EQ(Journal::lines(), (Lines{"Ground.OnCollisionEnter2D(Ball)", "Ball.OnCollisionEnter2D(Ground)",
                                       "Ball.byname.OnCollisionEnter2D(Collision2D:Ground)"}));
    GameObject* zone = Box("Zone", {5, 0});
    zone->GetComponent<Collider2D>()->set_isTrigger(true);
    zone->AddComponent<ByName>();
    ball->transform()->set_position(Vector3(5, 0, 0));
    Journal::Clear();
    FixedSteps(1);
    // The move also took the ball off the ground, so the journal is narrowed to the zone's lines.
    EXPECT_EQ(Journal::Of("Zone."), (Lines{"Zone.byname.OnTriggerEnter2D(Collider2D:Ball)"}));

    GameObject* pebble = GameObject::Create("Pebble");
    pebble->transform()->set_position(Vector3(0, 2, 0));
    // Built by hand because the collider itself must be a ByNameCircle. The underside starts at
    // 1.8 and the ground's top is 0.5; a fall of 1.3 takes about 0.5 seconds, some 26 of the 60
    // steps.
    pebble->AddComponent<ByNameCircle>()->set_radius(0.2f);
    pebble->AddComponent<Rigidbody2D>();
    Journal::Clear();
    FixedSteps(60);
    EXPECT_FALSE(Journal::Of("Pebble.circle.OnCollisionEnter2D").empty());
}

// How a touching pair ends when one side goes away.
TEST_F(Contacts2DTest, ExitComesWhenAColliderIsDisabledOrDestroyed) {
    // `end` breaks the contact and `exits` lists the expected exit lines in order, the ground's
    // first in each case. The last field is the name the ground's record gives for the ball's
    // collider, "null" once that is destroyed.
    struct Case {
        const char* name;
        std::function<void(GameObject* ball)> end;
        Lines exits;
        std::string ballColliderInGroundRecord;
    };
    const std::vector<Case> cases = {
        {"collider disabled", [](GameObject* b) { b->GetComponent<Collider2D>()->set_enabled(false); },
         {"Ground.OnCollisionExit2D(Ball)", "Ball.OnCollisionExit2D(Ground)"}, "Ball"},
        {"object deactivated: it hears nothing", [](GameObject* b) { b->SetActive(false); },
         {"Ground.OnCollisionExit2D(Ball)"}, "Ball"},
        {"object destroyed", [](GameObject* b) { Object::Destroy(b); }, {"Ground.OnCollisionExit2D(null)"}, "null"},
        {"collider destroyed at once",
         [](GameObject* b) { Object::DestroyImmediate(b->GetComponent<Collider2D>()); },
         {"Ground.OnCollisionExit2D(null)"}, "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest sets a fixture up once per TEST_F, so each case rebuilds the world by hand to
        // start without the previous one's objects.
        TearDown();
        SetUp();
        Drop();
        StepUntilTouching();
        auto* groundLog = ground->GetComponent<ContactLog>();
        groundLog->collisions.clear();
        c.end(ball);
        // Cleared after the change, so the exits checked below come from the steps and not from
        // the call that ended the contact.
        Journal::Clear();
        FixedSteps(2);
        EXPECT_EQ(Journal::Of("Ground.OnCollisionExit2D"), Lines(c.exits.begin(), c.exits.begin() + 1));
        Lines exits;
        // Keeps the exits of both objects, which also proves that a deactivated ball hears
        // nothing.
        for (const auto& line : Journal::lines())
            if (line.find("Exit") != std::string::npos) exits.push_back(line);
        EXPECT_EQ(exits, c.exits);
        ASSERT_FALSE(groundLog->collisions.empty());
        EXPECT_EQ(groundLog->collisions.back().collider, c.ballColliderInGroundRecord);
        EXPECT_EQ(groundLog->collisions.back().otherCollider, "Ground");
        Journal::Clear();
        FixedSteps(2);
        EXPECT_TRUE(Journal::Of("Ground.OnCollision").empty()) << "once only";
    }
}

TEST_F(Contacts2DTest, ObjectsDestroyedInsideOnCollisionEnter2DAreSafe) {
    struct Case {
        const char* name;
        // Runs while the step's messages are being sent. The ball's own enter message comes after
        // the ground's, so its receiver may be gone by then.
        std::function<void(OnEnter& self, Collision2D* c)> react;
    };
    const std::vector<Case> cases = {
        {"the ground destroys the ball at once", [](OnEnter&, Collision2D* c) { Object::DestroyImmediate(c->gameObject()); }},
        {"the ground destroys itself at once", [](OnEnter& self, Collision2D*) { Object::DestroyImmediate(self.gameObject()); }},
        {"the ground destroys both at the frame's end",
         [](OnEnter& self, Collision2D* c) {
             Object::Destroy(c->gameObject());
             Object::Destroy(self.gameObject());
         }},
        {"the ground removes its own collider and the ball's body",
         [](OnEnter& self, Collision2D* c) {
             Object::DestroyImmediate(self.GetComponent<Collider2D>());
             // The record is the ground's, so rigidbody() is the ball's body.
             Object::DestroyImmediate(c->rigidbody());
         }},
        {"the ground steps the world again", [](OnEnter&, Collision2D*) { Physics2D::Simulate(0.02f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Drop();
        // Added after Drop's ContactLog, so the ground's enter line is journaled before `react`
        // can destroy the ground; the check after the steps counts on that.
        auto* onEnter = ground->AddComponent<OnEnter>();
        onEnter->react = [&c, onEnter](Collision2D* col) { c.react(*onEnter, col); };
        // The ball lands after about 18 steps; the rest run the world on with whatever `react`
        // left in it.
        for (int i = 0; i < 60; ++i) FixedSteps(1);
        EXPECT_FALSE(Journal::Of("Ground.OnCollisionEnter2D").empty());
    }
    // The nested step is the last case, so its refusal is still in the log here even if SetUp
    // starts a new one.
    EXPECT_EQ(log().ErrorCount(), 1) << "only the nested step is refused";
}

TEST_F(Contacts2DTest, IgnoredPairsAndLayersFallThrough) {
    struct Case {
        const char* name;
        std::function<void(GameObject* ground, GameObject* ball)> ignore;
    };
    const std::vector<Case> cases = {
        {"the pair", [](GameObject* g, GameObject* b) {
             Physics2D::IgnoreCollision(g->GetComponent<Collider2D>(), b->GetComponent<Collider2D>());
             // Asked with the two colliders swapped: the order of a pair must not matter. The
             // layer case swaps its numbers for the same reason.
             EXPECT_TRUE(Physics2D::GetIgnoreCollision(b->GetComponent<Collider2D>(), g->GetComponent<Collider2D>()));
         }},
        {"the layers", [](GameObject* g, GameObject* b) {
             g->set_layer(3);
             b->set_layer(9);
             Physics2D::IgnoreLayerCollision(9, 3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Drop(0.2f);
        // Lets the world take in both colliders first. One step does not close the gap of 0.2, so
        // the pair is ignored before it ever touches.
        FixedSteps(1);
        c.ignore(ground, ball);
        FixedSteps(60);
        EXPECT_EQ(Journal::lines(), Lines{});
        // Resting on the ground would leave the centre at 1.0.
        EXPECT_LT(ball->transform()->position().y, -2.0f);
    }
}

TEST_F(Contacts2DTest, BouncinessComesFromTheSharedMaterial) {
    Drop(2.0f);
    auto* bouncy = DataAsset::Create<PhysicsMaterial2D>();
    bouncy->set_bounciness(1.0f);
    ball->GetComponent<Collider2D>()->set_sharedMaterial(bouncy);
    EXPECT_EQ(ball->GetComponent<Collider2D>()->bounciness(), 1.0f);
    StepUntilTouching();
    FixedSteps(1);
    // A fall of 2 lands at about 6.3, and full bounciness should give most of that back.
    EXPECT_GT(ball->GetComponent<Rigidbody2D>()->velocity().y, 4.0f) << "bounced back up";

    bouncy->set_bounciness(0.0f);  // reaches the collider at the next step
    // The same height that Drop(2.0f) gave, 1 + 2, so the fall is repeated. The velocity is zeroed
    // as well because the ball was on its way up.
    ball->transform()->set_position(Vector3(0, 3, 0));
    ball->GetComponent<Rigidbody2D>()->set_velocity({0, 0});
    // Without this, StepUntilTouching would return at once on the first bounce's lines.
    Journal::Clear();
    StepUntilTouching();
    FixedSteps(1);
    EXPECT_LT(std::fabs(ball->GetComponent<Rigidbody2D>()->velocity().y), 0.5f) << "no bounce";
}

}  // namespace
}  // namespace engine::physics2dtest
