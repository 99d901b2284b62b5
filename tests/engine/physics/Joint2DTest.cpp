// Joints between bodies and to the world: springs come back to rest,
// distances hold, hinges turn and stop, welds hold, strong pulls break.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Physics2DTestSupport.h"
#include "engine/core/FieldTable.h"
#include "engine/physics/Joint2D.h"

namespace engine::physics2dtest {
namespace {

using Joint2DTest = Physics2DTest;

// Reads the type name from the joint it is handed, so the message has to arrive before the broken
// joint is destroyed.
class BreakLog : public Behaviour {
public:
    static void DeclareMessages(MessageTable& t) { t.Add("OnJointBreak2D", &BreakLog::Broke); }
    void Broke(Joint2D* j) { Journal::Add(gameObject()->name() + ".OnJointBreak2D(" + std::string(j->GetTypeName()) + ")"); }
};

// Springs and fixed joints give the same way: the same two fields, set
// through the same checks, after their own fields; other kinds have none.
TEST_F(Joint2DTest, SpringsAndFixedJointsShareTheirSoftnessSettings) {
    // Keeps the order of the field table, so the comparisons below check the order of the fields
    // as well as their names.
    const auto names = [](const ComponentType& type) {
        std::vector<std::string> out;
        for (const FieldInfo& f : type.fields().fields) out.push_back(f.name);
        return out;
    };
    const std::vector<std::string> common{"connectedBody",   "anchor",    "connectedAnchor", "autoConfigureConnectedAnchor",
                                          "enableCollision", "breakForce"};
    // Appends to a copy, so `common` stays the same for the next kind.
    auto with = [&common](std::vector<std::string> more) {
        std::vector<std::string> out = common;
        out.insert(out.end(), more.begin(), more.end());
        return out;
    };
    EXPECT_EQ(names(TypeOf<SpringJoint2D>()), with({"autoConfigureDistance", "distance", "dampingRatio", "frequency"}));
    EXPECT_EQ(names(TypeOf<FixedJoint2D>()), with({"dampingRatio", "frequency"}));
    EXPECT_EQ(names(TypeOf<HingeJoint2D>()), with({"useMotor", "motor", "useLimits", "limits"}));
    EXPECT_EQ(names(TypeOf<DistanceJoint2D>()), with({"autoConfigureDistance", "distance", "maxDistanceOnly"}));

    GameObject* go = Box("Weight", {0, 0}, {1, 1}, RigidbodyType2D::Dynamic);
    auto* spring = go->AddComponent<SpringJoint2D>();
    auto* weld = go->AddComponent<FixedJoint2D>();
    EXPECT_EQ(spring->frequency(), 1.0f) << "a spring springs by default";
    EXPECT_EQ(weld->frequency(), 0.0f) << "a weld is rigid by default";
    EXPECT_EQ(spring->dampingRatio(), 0.0f);
    EXPECT_EQ(weld->dampingRatio(), 0.0f);
    // What is passed to the setters, then what the getters must give back.
    struct Case {
        float damping, frequency;
        float wantDamping, wantFrequency;
    };
    // Damping is held to 0..1 and frequency to 0 or more: 2.0 becomes 1 and -1 becomes 0. NaN
    // becomes 0 in both, and an infinite frequency becomes 0, not some largest value.
    for (const Case& c : {Case{0.5f, 3.0f, 0.5f, 3.0f}, Case{2.0f, -1.0f, 1.0f, 0.0f}, Case{-0.5f, 0.0f, 0.0f, 0.0f},
                          Case{NAN, NAN, 0.0f, 0.0f}, Case{0.25f, INFINITY, 0.25f, 0.0f}}) {
        SCOPED_TRACE(std::to_string(c.damping) + " " + std::to_string(c.frequency));
        // The setters are reached through the two concrete types, so for each joint one of the
        // casts gives null and the other picks the branch.
        for (Joint2D* j : {static_cast<Joint2D*>(spring), static_cast<Joint2D*>(weld)}) {
            auto* asSpring = dynamic_cast<SpringJoint2D*>(j);
            auto* asWeld = dynamic_cast<FixedJoint2D*>(j);
            if (asSpring) asSpring->set_dampingRatio(c.damping), asSpring->set_frequency(c.frequency);
            else asWeld->set_dampingRatio(c.damping), asWeld->set_frequency(c.frequency);
            EXPECT_EQ(asSpring ? asSpring->dampingRatio() : asWeld->dampingRatio(), c.wantDamping);
            EXPECT_EQ(asSpring ? asSpring->frequency() : asWeld->frequency(), c.wantFrequency);
        }
    }
}

TEST_F(Joint2DTest, ASpringReturnsToItsRestOffset) {
    struct Case {
        const char* name;
        bool toWorld;
    };
    for (const Case& c : {Case{"to a point in the world", true}, Case{"to another body", false}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // With gravity on, the weight would also be pulled down and would not settle at exactly 2
        // along x.
        Physics2D::set_gravity({0, 0});
        // Kinematic, so the spring cannot drag it and the whole movement shows in the weight. The
        // world case makes it too but does not connect it.
        GameObject* anchor = Box("Anchor", {0, 0}, {0.5f, 0.5f}, RigidbodyType2D::Kinematic);
        GameObject* weight = Box("Weight", {2, 0}, {0.5f, 0.5f}, RigidbodyType2D::Dynamic);
        auto* spring = weight->AddComponent<SpringJoint2D>();
        if (c.toWorld) {
            // Turned off so that the point set next is the one the joint uses.
            spring->set_autoConfigureConnectedAnchor(false);
            spring->set_connectedAnchor({0, 0});
        } else {
            spring->set_connectedBody(anchor->GetComponent<Rigidbody2D>());
        }
        spring->set_frequency(2);
        spring->set_dampingRatio(0.5f);
        // The rest distance is measured when the joint is made, so this step must come before the
        // weight is moved: from x = 2 to the anchor at 0 gives 2.
        FixedSteps(1);
        EXPECT_NEAR(spring->distance(), 2.0f, 1e-4f) << "the distance when it was made";
        if (!c.toWorld) {
            EXPECT_EQ(spring->connectedAnchor(), Vector2(0, 0)) << "the connected body's origin";
        }

        // Stretches the spring by 1.5. Two steps show the direction of the pull, and the next 250,
        // five seconds, let the swing die down to within 0.01.
        weight->GetComponent<Rigidbody2D>()->set_position({3.5f, 0});
        FixedSteps(2);
        EXPECT_LT(weight->transform()->position().x, 3.5f) << "pulled back";
        FixedSteps(250);
        EXPECT_NEAR(weight->transform()->position().x, 2.0f, 0.01f);
        EXPECT_NEAR(weight->GetComponent<Rigidbody2D>()->velocity().x, 0.0f, 0.01f);
    }
}

TEST_F(Joint2DTest, DistanceJointsHoldOrOnlyLimitTheDistance) {
    struct Case {
        const char* name;
        bool maxOnly;
        float expectedY;
    };
    // Both balls start 1 below the anchor. The exact joint keeps that distance; the rope is slack
    // for its first unit of fall and then stops the ball at 2.
    for (const Case& c : {Case{"exact: hangs at 1", false, -1.0f}, Case{"a rope of 2: falls to 2", true, -2.0f}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        GameObject* ball = Ball("Ball", {0, -1}, 0.2f, RigidbodyType2D::Dynamic);
        auto* joint = ball->AddComponent<DistanceJoint2D>();
        joint->set_autoConfigureConnectedAnchor(false);
        joint->set_connectedAnchor({0, 0});
        joint->set_maxDistanceOnly(c.maxOnly);
        if (c.maxOnly) {
            // Otherwise the distance would be taken from the start, which is 1, and the rope would
            // have no slack. The exact case relies on just that.
            joint->set_autoConfigureDistance(false);
            joint->set_distance(2);
        }
        // Two seconds. The rope's fall of 1 takes under half a second, and the remaining time lets
        // the ball come to rest.
        FixedSteps(100);
        EXPECT_NEAR(ball->transform()->position().y, c.expectedY, 0.02f);
        EXPECT_NEAR(ball->transform()->position().x, 0.0f, 1e-3f);
    }
}

TEST_F(Joint2DTest, AHingeMotorTurnsTheBodyUntilItsLimit) {
    Physics2D::set_gravity({0, 0});
    GameObject* wheel = Box("Wheel", {5, 5}, {1, 1}, RigidbodyType2D::Dynamic);
    // Drag would work against the motor and blur the speed check.
    wheel->GetComponent<Rigidbody2D>()->set_angularDrag(0);
    auto* hinge = wheel->AddComponent<HingeJoint2D>();
    hinge->set_useMotor(true);
    hinge->set_motor({90, 1000});
    FixedSteps(50);  // one second
    EXPECT_NEAR(hinge->jointSpeed(), 90.0f, 0.5f);
    // 90 degrees a second for one second; the margin of 2 leaves room for getting up to speed.
    EXPECT_NEAR(hinge->jointAngle(), 90.0f, 2.0f);
    // The hinge is tied to the world and the wheel started unturned, so the joint's angle and the
    // body's rotation are the same number.
    EXPECT_NEAR(wheel->GetComponent<Rigidbody2D>()->rotation(), hinge->jointAngle(), 0.01f);
    EXPECT_NEAR(wheel->transform()->position().x, 5.0f, 1e-3f) << "turns about its anchor";

    // Set before they are switched on, so the hinge does not run on other limits in between. The
    // angle, about 90, is inside the new range; the 30 degrees left take a third of a second, and
    // for the remaining steps the motor pushes against the stop.
    hinge->set_limits({-10, 120});
    hinge->set_useLimits(true);
    FixedSteps(50);
    EXPECT_NEAR(hinge->jointAngle(), 120.0f, 1.0f);
}

TEST_F(Joint2DTest, AFixedJointMovesTwoBodiesAsOne) {
    Physics2D::set_gravity({0, 0});
    GameObject* a = Box("A", {0, 0}, {1, 1}, RigidbodyType2D::Dynamic);
    // Boxes 1 wide with centres 1.5 apart leave a gap of 0.5, so B can be moved by the weld alone
    // and not by contact.
    GameObject* b = Box("B", {1.5f, 0}, {1, 1}, RigidbodyType2D::Dynamic);
    a->AddComponent<FixedJoint2D>()->set_connectedBody(b->GetComponent<Rigidbody2D>());
    // Pushes A at one end of the pair, which therefore turns as well as rises. That is why the
    // length of the offset is compared below and not its direction.
    a->GetComponent<Rigidbody2D>()->AddForce({0, 4}, ForceMode2D::Impulse);
    FixedSteps(50);
    const Vector3 pa = a->transform()->position(), pb = b->transform()->position();
    EXPECT_NEAR((pb - pa).magnitude(), 1.5f, 0.01f);
    EXPECT_GT(pb.y, 0.3f) << "B went along";
}

TEST_F(Joint2DTest, AJointPulledHarderThanItsBreakForceBreaks) {
    GameObject* lamp = Box("Lamp", {0, -1}, {0.5f, 0.5f}, RigidbodyType2D::Dynamic);
    lamp->AddComponent<BreakLog>();
    auto* joint = lamp->AddComponent<DistanceJoint2D>();
    joint->set_autoConfigureConnectedAnchor(false);
    joint->set_connectedAnchor({0, 0});
    joint->set_breakForce(100);
    FixedSteps(10);
    EXPECT_TRUE(Journal::lines().empty()) << "its weight, 9.81, holds";
    // At rest the joint carries exactly the weight of a body of mass 1.
    EXPECT_NEAR(joint->reactionForce().magnitude(), 9.81f, 0.1f);

    // 20 * 9.81 is about 196, well above the break force of 100.
    lamp->GetComponent<Rigidbody2D>()->set_mass(20);
    FixedSteps(2);
    EXPECT_EQ(Journal::lines(), (std::vector<std::string>{"Lamp.OnJointBreak2D(DistanceJoint2D)"}));
    // The component is gone from the object, so `joint` must not be used from here on.
    EXPECT_EQ(lamp->GetComponent<DistanceJoint2D>(), nullptr) << "destroyed";
    // A fifth of a second of free fall is about 0.2, enough to pass -1.2 from a start at -1.
    FixedSteps(10);
    EXPECT_LT(lamp->transform()->position().y, -1.2f) << "falls";
}

TEST_F(Joint2DTest, AJointWaitsForItsBodiesAndComesBackWithThem) {
    Physics2D::set_gravity({0, 0});
    GameObject* post = Box("Post", {0, 0}, {0.5f, 0.5f}, RigidbodyType2D::Static);
    GameObject* weight = Box("Weight", {1, 0}, {0.5f, 0.5f}, RigidbodyType2D::Dynamic);
    auto* joint = weight->AddComponent<DistanceJoint2D>();
    joint->set_connectedBody(post->GetComponent<Rigidbody2D>());
    FixedSteps(1);
    // Adding the component is not enough: the step builds the joint. Fatal, since the checks for
    // null below would mean nothing if it had not been built.
    ASSERT_NE(joint->joint(), nullptr);
    post->SetActive(false);
    // Checked without a step in between, so deactivating the post has to undo the joint at once.
    EXPECT_EQ(joint->joint(), nullptr) << "undone with the body";
    // 3 a second for 5 steps of 0.02 is 0.3, from 1 to 1.3; a joint still in force would have held
    // the weight at 1.
    weight->GetComponent<Rigidbody2D>()->set_velocity({3, 0});
    FixedSteps(5);
    EXPECT_GT(weight->transform()->position().x, 1.2f) << "free";
    post->SetActive(true);
    // The component outlived its joint, and as on the first step it takes a step to build it
    // again.
    FixedSteps(1);
    EXPECT_NE(joint->joint(), nullptr);
}

}  // namespace
}  // namespace engine::physics2dtest
