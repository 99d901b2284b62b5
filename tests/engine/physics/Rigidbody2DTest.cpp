// Bodies in the fixed step: falling and resting, forces, kinematic moves,
// constraints, and how bodies and transforms follow each other.
#include <gtest/gtest.h>

#include <functional>

#include "Physics2DTestSupport.h"
#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"

namespace engine::physics2dtest {
namespace {

using Rigidbody2DTest = Physics2DTest;

// Two boxes with no solver subtleties: the ground spans y from -0.5 to 0.5, so a 1 x 1 box at rest
// has its centre at 0.5 + 0.5 = 1. The early check tests the integration scheme itself, the late
// one the contact and the sleep logic.
TEST_F(Rigidbody2DTest, ABoxFallsOntoAStaticBoxAndComesToRestAsleep) {
    Box("Ground", {0, 0}, {10, 1});
    GameObject* box = Box("Box", {0, 3}, {1, 1}, RigidbodyType2D::Dynamic, 5.0f);
    auto* body = box->GetComponent<Rigidbody2D>();

    // Free fall, integrated once per fixed step: v_n = n g dt, y_n = y_0 + g dt^2 n (n + 1) / 2.
    FixedSteps(10);
    const float g = 9.81f, dt = static_cast<float>(kStep);
    // With n = 10 the factor is 10 * 11 / 2 = 55, so at a step of 0.02 s the drop is 9.81 * 0.0004
    // * 55, about 0.216. The velocity has to be updated before the position in each step; the
    // other order would give 45 in place of 55 and fail this tolerance.
    EXPECT_NEAR(box->transform()->position().y, 3.0f - g * dt * dt * 55.0f, 1e-4f);
    EXPECT_NEAR(body->velocity().y, -g * dt * 10.0f, 1e-4f);

    // The box has 2 units to fall, which takes about 0.64 s or 32 steps. The 140 steps here leave
    // more than two seconds for it to settle and fall asleep.
    FixedSteps(140);
    const Vector3 p = box->transform()->position();
    EXPECT_NEAR(p.y, 1.0f, 0.03f) << "resting on the ground's top at 0.5";
    EXPECT_NEAR(p.x, 0.0f, 1e-4f);
    EXPECT_EQ(p.z, 5.0f) << "z is the object's own";
    EXPECT_NEAR(body->rotation(), 0.0f, 0.01f);
    EXPECT_LT(body->velocity().magnitude(), 1e-3f);
    EXPECT_TRUE(body->IsSleeping());
    // Compared exactly: the transform must hold the body's own final position, with no step of lag
    // between the two.
    EXPECT_EQ(body->position(), Vector2(p.x, p.y));
}

// Runs a table of pushes, each on a fresh box without gravity or angular drag, so that whatever
// velocity shows after one step comes from the push alone.
TEST_F(Rigidbody2DTest, ForcesAndImpulsesChangeTheVelocityOverOneStep) {
    struct Case {
        const char* name;
        std::function<void(Rigidbody2D&)> apply;
        Vector2 velocity;
        float angularVelocity;  // degrees per second
    };
    // Mass 2 and a 1 x 1 box: inertia 2 (1 + 1) / 12 = 1/3 about the centre.
    const float dt = static_cast<float>(kStep);
    // The expected values follow from mass 2 and inertia 1/3. A force of 10 for 0.02 s gives 10 /
    // 2 * 0.02 = 0.1, while an impulse of 10 gives 5 whatever the step. The off-centre impulse
    // acts at lever arm 1, so its angular part is 1 * 10 / (1/3) = 30 radians per second,
    // converted to degrees because the 2D body reports degrees.
    const std::vector<Case> cases = {
        {"a force for one step", [](Rigidbody2D& b) { b.AddForce({10, 0}); }, {10 / 2.0f * dt, 0}, 0},
        {"an impulse", [](Rigidbody2D& b) { b.AddForce({10, 0}, ForceMode2D::Impulse); }, {5, 0}, 0},
        {"a relative impulse turns with the body",
         [](Rigidbody2D& b) {
             // A quarter turn sends the body's x axis to the world's y axis, which is why a push
             // along local x is expected as (0, 5).
             b.set_rotation(90);
             b.AddRelativeForce({10, 0}, ForceMode2D::Impulse);
         },
         {0, 5}, 0},
        {"an impulse off the centre also turns",
         [](Rigidbody2D& b) { b.AddForceAtPosition({0, 10}, {1, 0}, ForceMode2D::Impulse); }, {0, 5},
         30.0f * Mathf::Rad2Deg},
        {"a torque impulse", [](Rigidbody2D& b) { b.AddTorque(1, ForceMode2D::Impulse); }, {0, 0}, 3.0f * Mathf::Rad2Deg},
        {"a torque for one step", [](Rigidbody2D& b) { b.AddTorque(1); }, {0, 0}, 3.0f * dt * Mathf::Rad2Deg},
        {"frozen rotation ignores torque",
         [](Rigidbody2D& b) {
             b.set_constraints(RigidbodyConstraints2D::FreezeRotation);
             b.AddTorque(1, ForceMode2D::Impulse);
         },
         {0, 0}, 0},
        {"a kinematic body ignores forces",
         [](Rigidbody2D& b) {
             // The switch happens inside the case and not at creation, so the inertia check in the
             // loop still sees a dynamic body.
             b.set_bodyType(RigidbodyType2D::Kinematic);
             b.AddForce({10, 0}, ForceMode2D::Impulse);
         },
         {0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* go = Box(c.name, {0, 0}, {1, 1}, RigidbodyType2D::Dynamic);
        auto* body = go->GetComponent<Rigidbody2D>();
        // The mass has to be set before the inertia is read, since inertia scales with it: mass 1
        // would give 1/6.
        body->set_mass(2);
        body->set_gravityScale(0);
        body->set_angularDrag(0);
        // Checked first because the angular rows of the table are computed from this inertia.
        EXPECT_NEAR(body->inertia(), 1.0f / 3.0f, 1e-5f);
        c.apply(*body);
        FixedSteps(1);
        EXPECT_NEAR(body->velocity().x, c.velocity.x, 1e-4f);
        EXPECT_NEAR(body->velocity().y, c.velocity.y, 1e-4f);
        EXPECT_NEAR(body->angularVelocity(), c.angularVelocity, 1e-2f);
        // The boxes of all cases are created at the origin. One left behind would overlap the next
        // and its contacts would disturb the measured velocity.
        Object::DestroyImmediate(go);
    }
}

// Covers both sources of mass: a value of the body's own, and density times area once auto mass is
// on.
TEST_F(Rigidbody2DTest, MassIsSetOrComesFromDensities) {
    GameObject* go = Box("Plank", {0, 0}, {1, 2}, RigidbodyType2D::Dynamic);
    auto* body = go->GetComponent<Rigidbody2D>();
    go->GetComponent<BoxCollider2D>()->set_density(3);
    FixedSteps(1);
    EXPECT_FLOAT_EQ(body->mass(), 1.0f) << "the default mass, whatever the density";
    body->set_useAutoMass(true);
    // Read straight after the switch, without a step in between: turning auto mass on must already
    // take the density set earlier into account.
    EXPECT_NEAR(body->mass(), 6.0f, 1e-4f) << "density 3 x area 2";
    // The area grows from 2 to 4, so the expected mass is 3 * 4 = 12.
    go->GetComponent<BoxCollider2D>()->set_size({2, 2});
    FixedSteps(1);
    EXPECT_NEAR(body->mass(), 12.0f, 1e-4f) << "a bigger shape, more mass";
}

// A kinematic move is only recorded when called and carried out by the next step, which must end
// on the target exactly and then forget it.
TEST_F(Rigidbody2DTest, KinematicMovePositionReachesTheTargetInTheNextStep) {
    GameObject* go = Box("Lift", {0, 0}, {2, 0.5f}, RigidbodyType2D::Kinematic);
    auto* body = go->GetComponent<Rigidbody2D>();
    // Reaching x = 2 in a single 0.02 s step takes a speed of 100. A distinct velocity of 0.5
    // shows whether that passing speed leaks into the one the caller set.
    body->set_velocity({0.5f, 0});
    body->MovePosition({2, 1});
    body->MoveRotation(30);
    EXPECT_EQ(body->position(), Vector2(0, 0)) << "nothing moves before the step";
    FixedSteps(1);
    EXPECT_EQ(body->position(), Vector2(2, 1));
    EXPECT_NEAR(body->rotation(), 30.0f, 1e-4f);
    EXPECT_EQ(go->transform()->position(), Vector3(2, 1, 0));
    EXPECT_NEAR(go->transform()->eulerAngles().z, 30.0f, 1e-3f);
    EXPECT_EQ(body->velocity(), Vector2(0.5f, 0)) << "the body's own velocity is back after the move";
    FixedSteps(1);
    // With the target used up, the body drifts on at its own velocity: 2 + 0.5 * 0.02 = 2.01.
    EXPECT_NEAR(body->position().x, 2.01f, 1e-5f);
}

TEST_F(Rigidbody2DTest, AKinematicBodyMovedByItsTransformCarriesWhatRestsOnIt) {
    GameObject* lift = Box("Lift", {0, 0}, {4, 0.5f}, RigidbodyType2D::Kinematic);
    // The lift's top is at 0.25 and the crate's bottom at 0.76 - 0.5 = 0.26, so it starts 0.01
    // above and the 30 steps let it settle before its height is recorded.
    GameObject* crate = Box("Crate", {0, 0.76f}, {1, 1}, RigidbodyType2D::Dynamic);
    FixedSteps(30);
    const float before = crate->transform()->position().y;
    for (int i = 1; i <= 10; ++i) {
        // Each step raises the lift by 0.05 in 0.02 s, a speed of 2.5. The physics side has to
        // turn the transform change into a motion with that speed; a plain jump would give the
        // crate nothing to be carried by.
        lift->transform()->set_position(Vector3(0, 0.05f * static_cast<float>(i), 0));
        FixedSteps(1);
    }
    EXPECT_NEAR(lift->GetComponent<Rigidbody2D>()->position().y, 0.5f, 1e-5f);
    EXPECT_NEAR(crate->transform()->position().y, before + 0.5f, 0.03f) << "pushed up, not passed through";
    EXPECT_GT(crate->GetComponent<Rigidbody2D>()->velocity().y, 1.0f) << "moved with the lift's speed";
}

TEST_F(Rigidbody2DTest, TransformsMovedByCodeTeleportStaticAndDynamicBodies) {
    GameObject* wall = Box("Wall", {0, 0});                                  // no body: the shared static body
    GameObject* post = Box("Post", {5, 0}, {1, 1}, RigidbodyType2D::Static);
    GameObject* ball = Ball("Ball", {10, 0}, 0.5f, RigidbodyType2D::Dynamic);
    ball->GetComponent<Rigidbody2D>()->set_gravityScale(0);
    ball->GetComponent<Rigidbody2D>()->set_velocity({1, 0});
    // One step before the moves, so the changes below act on bodies that have already been
    // simulated. It also takes the ball to x = 10.02.
    FixedSteps(1);

    wall->transform()->set_position(Vector3(0, 20, 0));
    post->transform()->set_position(Vector3(5, 20, 0));
    // The ball is put back to x = 10 and must end at 10 + 1 * 0.02 = 10.02. Had the body kept its
    // old position it would be at 10.04 with y still 0. The z of 7 has no counterpart in 2D and
    // must survive the write back.
    ball->transform()->set_position(Vector3(10, 20, 7));
    FixedSteps(1);
    EXPECT_EQ(Physics2D::OverlapPoint({0, 20}), wall->GetComponent<Collider2D>());
    EXPECT_EQ(Physics2D::OverlapPoint({0, 0}), nullptr);
    EXPECT_EQ(Physics2D::OverlapPoint({5, 20}), post->GetComponent<Collider2D>());
    const Vector3 p = ball->transform()->position();
    EXPECT_NEAR(p.x, 10.02f, 1e-5f) << "teleported, then one step at its velocity";
    EXPECT_EQ(p.y, 20.0f);
    EXPECT_EQ(p.z, 7.0f);
    EXPECT_EQ(ball->GetComponent<Rigidbody2D>()->velocity(), Vector2(1, 0));
}

TEST_F(Rigidbody2DTest, DynamicBodiesWriteOnlyTheirTurnAboutZ) {
    GameObject* go = Box("Tilted", {0, 0}, {1, 1}, RigidbodyType2D::Dynamic);
    go->transform()->set_rotation(Quaternion::Euler(20, 0, 0));
    auto* body = go->GetComponent<Rigidbody2D>();
    body->set_gravityScale(0);
    body->set_angularDrag(0);
    body->set_angularVelocity(90);
    FixedSteps(10);
    // 90 degrees a second for 0.2 s about the world's z; the tilt comes along.
    const Quaternion expected = Quaternion::AngleAxis(18, Vector3(0, 0, 1)) * Quaternion::Euler(20, 0, 0);
    EXPECT_LT(Quaternion::Angle(go->transform()->rotation(), expected), 0.01f);
    EXPECT_NEAR(body->rotation(), 18.0f, 1e-3f);
}

TEST_F(Rigidbody2DTest, FrozenAxesKeepTheirCoordinate) {
    GameObject* go = Box("Slider", {1, 5}, {1, 1}, RigidbodyType2D::Dynamic);
    auto* body = go->GetComponent<Rigidbody2D>();
    body->set_constraints(RigidbodyConstraints2D::FreezePositionX);
    // Without the freeze this impulse would give the default mass of 1 a speed of 10 and move it 1
    // unit in five steps, so an exact match on x is a real test.
    body->AddForce({10, 0}, ForceMode2D::Impulse);
    FixedSteps(5);
    EXPECT_EQ(go->transform()->position().x, 1.0f);
    EXPECT_LT(go->transform()->position().y, 5.0f) << "y still falls";
    EXPECT_EQ(body->velocity().x, 0.0f);
    // Set while the body is falling, so the speed it has already gained must not carry it any
    // further.
    body->set_constraints(RigidbodyConstraints2D::FreezeAll);
    const Vector3 held = go->transform()->position();
    FixedSteps(5);
    EXPECT_EQ(go->transform()->position(), held);
}

TEST_F(Rigidbody2DTest, SleepWakeAndSimulated) {
    GameObject* go = Box("Box", {0, 5}, {1, 1}, RigidbodyType2D::Dynamic);
    auto* body = go->GetComponent<Rigidbody2D>();
    // Put to sleep in mid-air with gravity on, where nothing holds it up: sleep alone has to keep
    // it in place.
    body->Sleep();
    EXPECT_TRUE(body->IsSleeping());
    FixedSteps(5);
    EXPECT_EQ(go->transform()->position().y, 5.0f) << "asleep: not moved";
    body->WakeUp();
    FixedSteps(5);
    const float y = go->transform()->position().y;
    EXPECT_LT(y, 5.0f);

    body->set_simulated(false);
    FixedSteps(5);
    EXPECT_EQ(go->transform()->position().y, y);
    EXPECT_EQ(Physics2D::OverlapPoint({0, y}), nullptr) << "out of the world for queries too";
    body->set_simulated(true);
    // Queried without a step after switching back on, so the collider must be findable at once, at
    // the height where the body was stopped.
    EXPECT_EQ(Physics2D::OverlapPoint({0, y}), go->GetComponent<Collider2D>());
}

TEST_F(Rigidbody2DTest, CollidersMoveBetweenBodiesAsBodiesComeAndGo) {
    GameObject* parent = Box("Parent", {0, 0}, {1, 1}, RigidbodyType2D::Dynamic);
    GameObject* child = Box("Child", {3, 0});
    // Reparenting leaves the child at (3, 0) in the world, which the point query further down
    // relies on.
    child->transform()->SetParent(parent->transform());
    auto* childCollider = child->GetComponent<Collider2D>();
    EXPECT_EQ(childCollider->attachedRigidbody(), parent->GetComponent<Rigidbody2D>());

    auto* own = child->AddComponent<Rigidbody2D>();
    EXPECT_EQ(childCollider->attachedRigidbody(), own) << "the nearest body";
    // Removing the body must hand the collider to the next one up the hierarchy at once, not at
    // the next step.
    Object::DestroyImmediate(own);
    EXPECT_EQ(childCollider->attachedRigidbody(), parent->GetComponent<Rigidbody2D>());
    Object::DestroyImmediate(parent->GetComponent<Rigidbody2D>());
    EXPECT_EQ(childCollider->attachedRigidbody(), nullptr) << "static now";
    EXPECT_EQ(Physics2D::OverlapPoint({3, 0}), childCollider);

    // A collider on a child of a falling body falls with it.
    auto* body = parent->AddComponent<Rigidbody2D>();
    FixedSteps(10);
    EXPECT_EQ(childCollider->attachedRigidbody(), body);
    const float y = parent->transform()->position().y;
    EXPECT_LT(y, -0.1f);
    // Gravity acts through the common centre of mass and causes no turn, so the child keeps its
    // offset of 3 and the parent's height.
    EXPECT_EQ(Physics2D::OverlapPoint({3, y}), childCollider);
}

TEST_F(Rigidbody2DTest, CollidersBelowAMovedPlainObjectGoToTheNearestBodyAbove) {
    // Without gravity the dynamic cart stays where it is, so the centre of mass and the final x
    // positions can be stated exactly.
    Physics2D::set_gravity({0, 0});
    GameObject* cart = Box("Cart", {0, 0}, {1, 1}, RigidbodyType2D::Dynamic);
    auto* cartBody = cart->GetComponent<Rigidbody2D>();
    GameObject* crane = Box("Crane", {0, 10}, {1, 1}, RigidbodyType2D::Kinematic);
    auto* craneBody = crane->GetComponent<Rigidbody2D>();
    // A holder with neither a collider nor a body, its collider one level down.
    GameObject* holder = GameObject::Create("Holder");
    holder->transform()->set_position({4, 0, 0});
    GameObject* wheel = Box("Wheel", {4, 0});
    wheel->transform()->SetParent(holder->transform());
    auto* wheelCollider = wheel->GetComponent<Collider2D>();
    // Lets the wheel enter the world as a static collider first, so the reparenting below has to
    // move an existing shape.
    FixedSteps(1);
    ASSERT_EQ(wheelCollider->attachedRigidbody(), nullptr);

    // The object being moved has nothing physical on it, so the change must be passed down to the
    // collider below it. The centre of mass becomes (0 + 4) / 2 = 2.
    holder->transform()->SetParent(cart->transform());
    EXPECT_EQ(wheelCollider->attachedRigidbody(), cartBody);
    EXPECT_NEAR(cartBody->worldCenterOfMass().x, 2.0f, 1e-4f) << "two boxes of one area";

    holder->transform()->SetParent(crane->transform());
    EXPECT_EQ(wheelCollider->attachedRigidbody(), craneBody) << "from one body to another";
    EXPECT_NEAR(cartBody->worldCenterOfMass().x, 0.0f, 1e-4f) << "the cart lets go of the wheel";

    holder->transform()->SetParent(nullptr);
    EXPECT_EQ(wheelCollider->attachedRigidbody(), nullptr) << "static again";

    // Carried by the moving cart: the shape is where the transform goes.
    holder->transform()->SetParent(cart->transform());
    cartBody->set_velocity({1, 0});
    // 50 steps of 0.02 s at speed 1 move the cart by 1, and the wheel from 4 to 5. Its box then
    // spans 4.5 to 5.5, which leaves x = 4 empty.
    FixedSteps(50);
    EXPECT_NEAR(wheel->transform()->position().x, 5.0f, 1e-3f);
    EXPECT_EQ(Physics2D::OverlapPoint({5, 0}), wheelCollider);
    EXPECT_EQ(Physics2D::OverlapPoint({4, 0}), nullptr);
}

}  // namespace
}  // namespace engine::physics2dtest
