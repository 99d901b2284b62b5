// Joints: a spring comes back to its rest distance, a fixed joint holds its
// pose.
#include <gtest/gtest.h>

#include "PhysicsTestSupport.h"
#include "engine/physics/Joint.h"

namespace engine::physicstest {
namespace {

TEST_F(PhysicsTest, ASpringJointComesBackToItsRestDistance) {
    // A free body on a spring to the world point where it started (the
    // anchor's auto-configured place), pulled out to `start` and let go.
    struct Case {
        const char* name;
        float minDistance, maxDistance;
        Vector3 start;
        float restDistance;
    };
    const Case cases[] = {
        {"to the point itself", 0, 0, {1, 0, 0}, 0.0f},
        {"from the other side", 0, 0, {0, -1.5f, 0.5f}, 0.0f},
        {"in to its length", 1.0f, 1.0f, {2, 0, 0}, 1.0f},
        {"out to its length", 1.0f, 1.0f, {0, 0, 0.2f}, 1.0f},
        {"slack inside its range", 1.0f, 3.0f, {0, 2, 0}, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Rigidbody* rb = FreeBody("Body");
        auto* spring = rb->gameObject()->AddComponent<SpringJoint>();
        spring->set_spring(50);
        spring->set_damper(5);
        spring->set_minDistance(c.minDistance);
        spring->set_maxDistance(c.maxDistance);
        Steps(1);
        ExpectNear(spring->connectedAnchor(), {0, 0, 0}, 1e-5f);
        rb->transform()->set_position(c.start);
        Steps(300);
        const Vector3 p = rb->transform()->position();
        EXPECT_NEAR(p.magnitude(), c.restDistance, 0.02f);
        EXPECT_LT(rb->velocity().magnitude(), 0.05f);
        if (c.restDistance > 0) {
            // Along the line it was pulled on.
            EXPECT_NEAR(Vector3::Dot(p.normalized(), c.start.normalized()), 1.0f, 1e-3f);
        }
    }
}

TEST_F(PhysicsTest, ASpringJointBetweenTwoBodiesPullsBoth) {
    Rigidbody* a = FreeBody("A");
    Rigidbody* b = FreeBody("B");
    b->transform()->set_position({2, 0, 0});
    auto* spring = a->gameObject()->AddComponent<SpringJoint>();
    spring->set_connectedBody(b);
    spring->set_autoConfigureConnectedAnchor(false);
    spring->set_connectedAnchor({0, 0, 0});  // B's centre
    spring->set_spring(40);
    spring->set_damper(4);
    spring->set_minDistance(1.5f);
    spring->set_maxDistance(1.5f);
    Steps(300);
    const Vector3 pa = a->transform()->position(), pb = b->transform()->position();
    EXPECT_NEAR((pb - pa).magnitude(), 1.5f, 0.02f);
    ExpectNear((pa + pb) * 0.5f, {1, 0, 0}, 0.02f);  // equal masses meet halfway
}

TEST_F(PhysicsTest, AFixedJointHoldsItsPose) {
    // A falling body fixed to the world stays; one fixed to another body
    // falls with it, keeping its offset.
    Rigidbody* held = Sphere("Held", {0, 5, 0})->AddComponent<Rigidbody>();
    held->gameObject()->AddComponent<FixedJoint>();
    Rigidbody* leader = Sphere("Leader", {5, 5, 0})->AddComponent<Rigidbody>();
    Rigidbody* follower = Sphere("Follower", {6, 5, 0})->AddComponent<Rigidbody>();
    follower->gameObject()->AddComponent<FixedJoint>()->set_connectedBody(leader);
    Steps(50);
    ExpectNear(held->transform()->position(), {0, 5, 0}, 0.01f);
    EXPECT_LT(leader->transform()->position().y, 1.0f);
    ExpectNear(follower->transform()->position() - leader->transform()->position(), {1, 0, 0}, 0.01f);
}

TEST_F(PhysicsTest, AJointWithoutABodyLogsAndDoesNothing) {
    GameObject* go = Sphere("Lonely", {0, 0, 0});
    go->AddComponent<SpringJoint>();
    Steps(2);
    EXPECT_TRUE(log().Contains("a joint needs a Rigidbody on its object"));
}

}  // namespace
}  // namespace engine::physicstest
