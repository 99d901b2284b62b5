// Bodies stepped by the runtime's fixed step: falling and resting, forces,
// constraints, kinematic moves and transforms written either way.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "PhysicsTestSupport.h"
#include "engine/math/Quaternion.h"

namespace engine::physicstest {
namespace {

// The 3D counterpart of a fall onto a static box, with wider tolerances at rest. Ground gets no
// Rigidbody and so stays put, while the box gets one and is driven by gravity.
TEST_F(PhysicsTest, ABoxFallsAndRestsOnAStaticBox) {
    Box("Ground", {0, 0, 0}, {10, 1, 10});  // top face at y = 0.5
    GameObject* box = Box("Box", {0, 3, 0});
    auto* rb = box->AddComponent<Rigidbody>();
    Steps(10);
    EXPECT_LT(box->transform()->position().y, 3.0f) << "the body writes its fall to the transform";
    // Ten steps of 0.02 s under 9.81 give a speed of about 1.96, well beyond this bound even if
    // the integrator differs a little.
    EXPECT_LT(rb->velocity().y, -1.0f);
    // 150 steps in all make 3 s, and the drop of 2 takes about 0.64 s. At rest the centre is at
    // 0.5 + 0.5 = 1.
    Steps(140);
    ExpectNear(box->transform()->position(), {0, 1, 0}, 0.03f);
    ExpectNear(rb->velocity(), {0, 0, 0}, 0.05f);
    // The dot product of two unit quaternions is the cosine of half the angle between them, so
    // 0.999 allows a tilt of about 5 degrees.
    EXPECT_GT(Quaternion::Dot(box->transform()->rotation(), Quaternion::identity()), 0.999f);
    Steps(200);  // at rest long enough to sleep
    EXPECT_TRUE(rb->IsSleeping());
    rb->WakeUp();
    EXPECT_FALSE(rb->IsSleeping());
}

// Separates the modes by when they act and whether mass counts: two change the velocity at the
// call, two only through the next step.
TEST_F(PhysicsTest, ForceModesChangeVelocityAsTheyShould) {
    // Mass 2, a push of (4, 0, 0), one step of 0.02 s.
    struct Case {
        ForceMode mode;
        float atOnce;     // velocity x before any step
        float afterStep;  // after one step
    };
    // For Force the result is 4 / 2 * 0.02 = 0.04, for Acceleration 4 * 0.02 = 0.08 as mass drops
    // out. Impulse gives 4 / 2 = 2 and VelocityChange the full 4, both before any step.
    const Case cases[] = {
        {ForceMode::Force, 0.0f, 4.0f / 2.0f * kStep},
        {ForceMode::Acceleration, 0.0f, 4.0f * kStep},
        {ForceMode::Impulse, 2.0f, 2.0f},
        {ForceMode::VelocityChange, 4.0f, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Rigidbody* rb = FreeBody("Body", 2.0f);
        Steps(1);
        rb->AddForce({4, 0, 0}, c.mode);
        // Read before stepping: this is what tells an impulse from a force that merely ends up at
        // a similar speed.
        EXPECT_NEAR(rb->velocity().x, c.atOnce, 1e-4f);
        Steps(1);
        EXPECT_NEAR(rb->velocity().x, c.afterStep, 1e-4f);
        Steps(1);  // a force acts over one step only
        EXPECT_NEAR(rb->velocity().x, c.afterStep, 1e-4f);
        // Each new body starts at the origin, so the old one must be gone first or the two would
        // overlap and push apart.
        Object::DestroyImmediate(rb->gameObject());
    }
}

TEST_F(PhysicsTest, TorqueModesChangeSpinAsTheyShould) {
    // A sphere of mass 2 and radius 0.5: inertia 2/5 m r^2 = 0.2 about each axis.
    const float inertia = 0.4f * 2.0f * 0.25f;
    struct Case {
        ForceMode mode;
        float atOnce, afterStep;
    };
    // Inertia takes the place of mass here. Force gives 3 / 0.2 * 0.02 = 0.3 and Acceleration 3 *
    // 0.02 = 0.06, while Impulse gives 3 / 0.2 = 15 radians per second. That last row also
    // requires that spin is not capped below 15.
    const Case cases[] = {
        {ForceMode::Force, 0.0f, 3.0f / inertia * kStep},
        {ForceMode::Acceleration, 0.0f, 3.0f * kStep},
        {ForceMode::Impulse, 3.0f / inertia, 3.0f / inertia},
        {ForceMode::VelocityChange, 3.0f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Rigidbody* rb = FreeBody("Body", 2.0f);
        Steps(1);
        rb->AddTorque({0, 0, 3}, c.mode);
        EXPECT_NEAR(rb->angularVelocity().z, c.atOnce, 1e-3f);
        Steps(1);
        EXPECT_NEAR(rb->angularVelocity().z, c.afterStep, 1e-3f);
        Object::DestroyImmediate(rb->gameObject());
    }
}

TEST_F(PhysicsTest, AForceOffTheCentreAlsoSpins) {
    Rigidbody* rb = FreeBody("Body", 1.0f);
    Steps(1);
    // The push acts at the top of the sphere, half a unit above the centre, so it moves and turns
    // the body at the same time.
    rb->AddForceAtPosition({1, 0, 0}, {0, 0.5f, 0}, ForceMode::Impulse);
    EXPECT_NEAR(rb->velocity().x, 1.0f, 1e-4f);
    // r x F = (0, 0.5, 0) x (1, 0, 0) = (0, 0, -0.5), over inertia 0.1.
    EXPECT_NEAR(rb->angularVelocity().z, -5.0f, 1e-3f);
    // AddRelativeForce turns with the body.
    rb->set_velocity({0, 0, 0});
    // Both velocities are cleared so the second half starts from rest; left-over spin would turn
    // the body away from the 90 degrees set next.
    rb->set_angularVelocity({0, 0, 0});
    rb->transform()->set_rotation(Quaternion::Euler(0, 90, 0));
    // The step lets the body take over the rotation written to the transform. A quarter turn about
    // y sends local z to world x, hence the expected (1, 0, 0).
    Steps(1);
    rb->AddRelativeForce({0, 0, 1}, ForceMode::VelocityChange);
    ExpectNear(rb->velocity(), {1, 0, 0}, 1e-4f);
}

TEST_F(PhysicsTest, DragSlowsByItsFactorPerStep) {
    Rigidbody* rb = FreeBody("Body");
    rb->set_drag(5.0f);
    rb->set_velocity({10, 0, 0});
    Steps(1);
    // The drag divides the velocity by 1 + drag * dt: 10 / 1.1 = 9.0909. Multiplying by 1 - drag *
    // dt would give 9.0, far outside the tolerance.
    EXPECT_NEAR(rb->velocity().x, 10.0f / (1.0f + 5.0f * kStep), 1e-3f);
}

// Pushes and twists a body along all three axes at once and checks axis by axis which of them
// responded.
TEST_F(PhysicsTest, ConstraintsFreezeTheirAxes) {
    using C = RigidbodyConstraints;
    struct Case {
        const char* name;
        C constraints;
        Vector3 moves;  // 1 where the position may change
        Vector3 spins;  // 1 where the rotation may change
    };
    const Case cases[] = {
        {"none", C::None, {1, 1, 1}, {1, 1, 1}},
        {"position x", C::FreezePositionX, {0, 1, 1}, {1, 1, 1}},
        {"position y and z", C::FreezePositionY | C::FreezePositionZ, {1, 0, 0}, {1, 1, 1}},
        {"all rotation", C::FreezeRotation, {1, 1, 1}, {0, 0, 0}},
        {"rotation y", C::FreezeRotationY, {1, 1, 1}, {1, 0, 1}},
        {"everything", C::FreezeAll, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rigidbody* rb = FreeBody("Body");
        rb->set_constraints(c.constraints);
        Steps(1);
        // Three different non-zero parts, so every free axis has something to show: even the
        // slowest, at speed 1, covers 0.2 in ten steps.
        rb->AddForce({1, 2, 3}, ForceMode::VelocityChange);
        rb->AddTorque({1, 2, 3}, ForceMode::VelocityChange);
        Steps(10);
        const Vector3 p = rb->transform()->position();
        const Vector3 w = rb->angularVelocity();
        for (int axis = 0; axis < 3; ++axis) {
            // Compares "did it move" with "may it move", so a frozen axis that drifts fails and so
            // does a free axis that stays still.
            EXPECT_EQ(std::fabs(p[axis]) > 1e-4f, c.moves[axis] != 0) << "position axis " << axis;
            // Looks at the spin and not at the angles, because turning about several axes at once
            // mixes the angles while the spin stays separate per axis.
            EXPECT_EQ(std::fabs(w[axis]) > 1e-4f, c.spins[axis] != 0) << "rotation axis " << axis;
        }
        Object::DestroyImmediate(rb->gameObject());
    }
}

TEST_F(PhysicsTest, GravityIsTheWorldsAndCanBeTurnedOffPerBody) {
    ExpectNear(Physics::gravity(), {0, -9.81f, 0}, 1e-6f);
    Rigidbody* falls = Sphere("Falls", {0, 0, 0})->AddComponent<Rigidbody>();
    // Placed 5 units away so the two spheres never touch and a contact cannot pass velocity from
    // one to the other.
    Rigidbody* floats = Sphere("Floats", {5, 0, 0})->AddComponent<Rigidbody>();
    floats->set_useGravity(false);
    Steps(1);
    EXPECT_NEAR(falls->velocity().y, -9.81f * kStep, 1e-3f);
    EXPECT_EQ(floats->velocity().y, 0.0f);
    // Changed while bodies are already in the world: the new value must reach them at the next
    // step, here 2 * 0.02 = 0.04 along x.
    Physics::set_gravity({2, 0, 0});
    Steps(1);
    EXPECT_NEAR(falls->velocity().x, 2.0f * kStep, 1e-3f);
    EXPECT_EQ(floats->velocity().x, 0.0f);
}

TEST_F(PhysicsTest, AKinematicBodyReachesItsMoveTargetAndPushesWhatIsThere) {
    GameObject* pusher = Box("Pusher", {0, 0, 0});
    auto* kinematic = pusher->AddComponent<Rigidbody>();
    kinematic->set_isKinematic(true);
    // The pusher's face is at 0.5 and the ball's near side at 1.2 - 0.5 = 0.7. At 0.05 per step
    // the gap of 0.2 closes after four steps, leaving the others to push at a speed of 2.5.
    GameObject* ball = Sphere("Ball", {1.2f, 0, 0});
    auto* dynamic = ball->AddComponent<Rigidbody>();
    dynamic->set_useGravity(false);
    Steps(1);
    for (int i = 1; i <= 10; ++i) {
        kinematic->MovePosition({0.05f * static_cast<float>(i), 0, 0});
        EXPECT_NEAR(pusher->transform()->position().x, 0.05f * static_cast<float>(i - 1), 1e-5f)
            << "not before the step";
        Steps(1);
        EXPECT_NEAR(pusher->transform()->position().x, 0.05f * static_cast<float>(i), 1e-5f);
    }
    EXPECT_GT(dynamic->velocity().x, 0.5f) << "the kinematic body's motion pushes";
    // Forces do nothing to it.
    kinematic->AddForce({100, 0, 0}, ForceMode::VelocityChange);
    Steps(1);
    // Still at the last target of 0.5: neither the force nor any speed from the final move carries
    // it on.
    EXPECT_NEAR(pusher->transform()->position().x, 0.5f, 1e-5f);
}

TEST_F(PhysicsTest, ATransformMovedByAScriptTeleportsItsBody) {
    Rigidbody* rb = FreeBody("Body");
    rb->set_velocity({1, 0, 0});
    Steps(1);
    // The first step has taken the body to x = 0.02. The transform's value replaces that, and the
    // following step adds 1 * 0.02 to give 10.02.
    rb->transform()->set_position({10, 5, 0});
    Steps(1);
    ExpectNear(rb->position(), {10.0f + kStep, 5, 0}, 1e-4f);
    ExpectNear(rb->velocity(), {1, 0, 0}, 1e-4f);  // velocity is kept
    // A static collider follows its transform too.
    GameObject* wall = Box("Wall", {0, 0, 0});
    Steps(1);
    wall->transform()->set_position({0, 0, 20});
    Steps(1);
    // The wall now spans z from 19.5 to 20.5, straight ahead of a ray from the origin, and the
    // body at (10.02, 5, 0) is out of its way.
    EXPECT_TRUE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1})));
}

TEST_F(PhysicsTest, TheCentreOfMassComesFromTheCollidersUnlessSet) {
    GameObject* go = GameObject::Create("Body");
    auto* left = go->AddComponent<BoxCollider>();
    left->set_center({-1, 0, 0});
    GameObject* child = GameObject::Create("Right");
    child->transform()->SetParent(go->transform());
    // Set after the parenting, so the 2 is measured from the body. The centre is then (-1 * 1 + 2
    // * 2) / 3 = 1, weighted by volume.
    child->transform()->set_localPosition({2, 0, 0});
    child->AddComponent<BoxCollider>()->set_size({2, 1, 1});  // twice the volume
    // Added last on purpose for this check: the new body has to gather colliders that already
    // exist, on its own object and on the child.
    auto* rb = go->AddComponent<Rigidbody>();
    ExpectNear(rb->centerOfMass(), {(-1.0f + 2.0f * 2.0f) / 3.0f, 0, 0}, 1e-4f);
    EXPECT_EQ(left->attachedRigidbody(), rb);
    EXPECT_EQ(child->GetComponent<Collider>()->attachedRigidbody(), rb);
    rb->set_centerOfMass({0, 0, 0});
    ExpectNear(rb->worldCenterOfMass(), {0, 0, 0}, 1e-5f);
    go->transform()->set_position({0, 10, 0});
    rb->ResetCenterOfMass();
    // No step has run since the object moved, so the world centre must follow the transform
    // directly: local (1, 0, 0) plus (0, 10, 0).
    ExpectNear(rb->worldCenterOfMass(), {1, 10, 0}, 1e-4f);
}

}  // namespace
}  // namespace engine::physicstest

namespace engine::physicstest {
namespace {

TEST_F(PhysicsTest, AColliderMovedUnderABodyBecomesPartOfIt) {
    Rigidbody* rb = FreeBody("Body");
    GameObject* part = Box("Part", {0, 2, 0});
    Steps(1);
    ExpectNear(rb->centerOfMass(), {0, 0, 0}, 1e-5f);
    // The centre of mass is read right after the parenting, with no step between. Two equal
    // volumes at y = 0 and y = 2 average to 1.
    part->transform()->SetParent(rb->transform());
    // The sphere (its box: volume 1) and the unit box two metres up.
    ExpectNear(rb->centerOfMass(), {0, 1, 0}, 1e-4f);
    part->transform()->SetParent(nullptr);
    ExpectNear(rb->centerOfMass(), {0, 0, 0}, 1e-5f);
    EXPECT_EQ(part->GetComponent<Collider>()->attachedRigidbody(), nullptr);
}

TEST_F(PhysicsTest, CollidersBelowAMovedPlainObjectGoToTheNearestBodyAbove) {
    Rigidbody* rb = FreeBody("Body");
    Rigidbody* other = FreeBody("Other");
    // Moved away from the first body so the two do not overlap, and so that the same part has a
    // different offset under each of them.
    other->transform()->set_position({0, 10, 0});
    // A holder with neither a collider nor a body, its collider one level down.
    GameObject* holder = GameObject::Create("Holder");
    holder->transform()->set_position({0, 2, 0});
    GameObject* part = Box("Part", {0, 2, 0});
    part->transform()->SetParent(holder->transform());
    Steps(1);
    ExpectNear(rb->centerOfMass(), {0, 0, 0}, 1e-5f);

    holder->transform()->SetParent(rb->transform());
    // The sphere (its box: volume 1) and the unit box two metres up.
    ExpectNear(rb->centerOfMass(), {0, 1, 0}, 1e-4f);
    holder->transform()->SetParent(other->transform());
    ExpectNear(rb->centerOfMass(), {0, 0, 0}, 1e-5f);
    // The part stays at world y = 2, which is 8 below this body at 10. Averaged with the body's
    // own sphere at 0, that gives -4.
    ExpectNear(other->centerOfMass(), {0, -4, 0}, 1e-4f);  // from one body to another
    holder->transform()->SetParent(nullptr);
    ExpectNear(other->centerOfMass(), {0, 0, 0}, 1e-5f);

    // Carried by the moving body: rays find the box where it went.
    holder->transform()->SetParent(rb->transform());
    rb->set_velocity({1, 0, 0});
    Steps(50);
    ExpectNear(part->transform()->position(), {1, 2, 0}, 1e-3f);
    RaycastHit hit;
    // After 50 steps, or 1 s, the part is centred at (1, 2, 0). A ray coming down from y = 5 meets
    // its top at 2 + 0.5 = 2.5, before the sphere below it.
    ASSERT_TRUE(Physics::Raycast(Ray({1, 5, 0}, {0, -1, 0}), hit));
    EXPECT_EQ(hit.collider.get(), part->GetComponent<Collider>());
    EXPECT_NEAR(hit.point.y, 2.5f, 1e-3f);
}

}  // namespace
}  // namespace engine::physicstest
