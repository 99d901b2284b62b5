// Bodies, colliders, joints and materials in documents: a template in a real
// package's Resources, loaded, instantiated and stepped.
#include <gtest/gtest.h>

#include <fstream>

#include "Physics2DTestSupport.h"
#include "engine/assets/Resources.h"
#include "engine/log/LogCapture.h"
#include "engine/physics/Joint2D.h"

namespace engine::physics2dtest {
namespace {

namespace fs = std::filesystem;

// Builds a small package on disk, loads templates from it through Resources and checks that the
// instantiated 2D physics components carry the values of the document. The fixture writes the
// files with this helper, then starts a runtime on the folder and captures the log. One test
// follows a valid cart from its JSON to a running simulation, the other feeds in unknown
// enumeration names and counts the errors. The helper creates missing parent folders, and its
// temporary stream closes at the end of the statement, so a file is complete before anything reads
// it.
void Write(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A cart: a body with a capsule and a polygon on a child, a wheel hinged to
// it, and a material from a data asset.
constexpr std::string_view kCart = R"({"objects": [{"name": "Cart", "id": 1, "layer": 5,
  "transform": {"position": [0, 3, 2]},
  "components": [
    {"type": "Rigidbody2D", "id": 2, "fields": {"bodyType": "Dynamic", "mass": 4, "gravityScale": 0.5,
      "drag": 0.1, "angularDrag": 0.2, "constraints": ["FreezeRotation"]}},
    {"type": "CapsuleCollider2D", "fields": {"size": [2, 1], "direction": "Horizontal", "offset": [0, 0.1],
      "sharedMaterial": {"asset": "Assets/Resources/Physics/ice.asset"}}}],
  "children": [
    {"name": "Roof", "transform": {"position": [0, 1, 0]},
     "components": [{"type": "PolygonCollider2D", "fields": {"isTrigger": true,
       "paths": [[[-1, 0], [1, 0], [0, 1]]]}}]},
    {"name": "Wheel", "id": 3, "transform": {"position": [0.5, -0.5, 0]},
     "components": [
       {"type": "Rigidbody2D", "id": 4},
       {"type": "CircleCollider2D", "fields": {"radius": 0.25, "density": 2}},
       {"type": "HingeJoint2D", "fields": {"connectedBody": {"ref": 2}, "useMotor": true,
         "motor": {"motorSpeed": 180, "maxMotorTorque": 50}, "useLimits": false,
         "enableCollision": false, "breakForce": 1000}}]},
    {"name": "Tow", "components": [
       {"type": "Rigidbody2D", "fields": {"bodyType": "Kinematic"}},
       {"type": "SpringJoint2D", "fields": {"connectedBody": {"ref": 1}, "frequency": 3, "dampingRatio": 0.25,
         "autoConfigureDistance": false, "distance": 1.5}},
       {"type": "FixedJoint2D", "fields": {"frequency": 0, "connectedAnchor": [1, 2],
         "autoConfigureConnectedAnchor": false}},
       {"type": "DistanceJoint2D", "fields": {"maxDistanceOnly": true}},
       {"type": "EdgeCollider2D", "fields": {"points": [[0, 0], [1, 1], [2, 0]], "edgeRadius": 0.1}},
       {"type": "BoxCollider2D", "fields": {"size": [1, 2], "edgeRadius": 0.05}}]}]}]})";

class Physics2DDocumentTest : public ::testing::Test {
protected:
    // The files come first because the runtime is opened on the finished folder. The log capture
    // comes last, so the error and warning counts in the tests concern loading and stepping, not
    // the start of the runtime.
    void SetUp() override {
        package = MakeTempFolder("velor-phys2d");
        Write(package / "app.json", R"({"productName": "Carts"})");
        // The cart names this file as Assets/Resources/Physics/ice.asset, so its reference carries
        // an Assets/ prefix that the folder on disk does not have.
        Write(package / "Resources/Physics/ice.asset",
              R"({"type": "PhysicsMaterial2D", "fields": {"friction": 0.05, "bounciness": 0.3}})");
        Write(package / "Resources/Physics/Cart.prefab", kCart);
        runtime = std::make_unique<TestRuntime>(package);
        capture = std::make_unique<LogCapture>();
    }
    // Takes things down in the reverse order of SetUp. The runtime must be gone before the folder
    // it was opened on is deleted.
    void TearDown() override {
        capture.reset();
        runtime.reset();
        fs::remove_all(package);
    }
    fs::path package;
    std::unique_ptr<TestRuntime> runtime;
    std::unique_ptr<LogCapture> capture;
};

// Checks the copy made by Instantiate, not the template, so each value has passed through both
// loading and cloning. The path given to Load is relative to Resources and has no extension.
TEST_F(Physics2DDocumentTest, ATemplateWithBodiesCollidersAndJointsLoadsAndRuns) {
    GameObject* tpl = Resources::Load<GameObject>("Physics/Cart");
    ASSERT_NE(tpl, nullptr);
    GameObject* cart = GameObject::Instantiate(tpl);
    ASSERT_NE(cart, nullptr);
    // Loading and instantiating must both be silent: a field name or value that the loader
    // complains about would show up here even if no later expectation looks at it.
    EXPECT_EQ(capture->ErrorCount(), 0);
    EXPECT_EQ(capture->Count(LogType::Warning), 0);

    auto* body = cart->GetComponent<Rigidbody2D>();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->bodyType(), RigidbodyType2D::Dynamic);
    // Values such as 4 and 0.5 are exact in binary and are compared exactly; 0.1 and 0.2 are not,
    // so they get the tolerant comparison.
    EXPECT_EQ(body->mass(), 4.0f);
    EXPECT_EQ(body->gravityScale(), 0.5f);
    EXPECT_FLOAT_EQ(body->drag(), 0.1f);
    EXPECT_FLOAT_EQ(body->angularDrag(), 0.2f);
    EXPECT_EQ(body->constraints(), RigidbodyConstraints2D::FreezeRotation);

    auto* capsule = cart->GetComponent<CapsuleCollider2D>();
    ASSERT_NE(capsule, nullptr);
    EXPECT_EQ(capsule->direction(), CapsuleDirection2D::Horizontal);
    ASSERT_NE(capsule->sharedMaterial(), nullptr);
    // The capsule has no friction or bounciness in its own fields; both numbers come from the ice
    // asset through the shared material.
    EXPECT_FLOAT_EQ(capsule->friction(), 0.05f);
    EXPECT_FLOAT_EQ(capsule->bounciness(), 0.3f);
    EXPECT_EQ(capsule->attachedRigidbody(), body);

    Transform* t = cart->transform();
    auto* roof = t->Find("Roof")->gameObject()->GetComponent<PolygonCollider2D>();
    EXPECT_TRUE(roof->isTrigger());
    EXPECT_EQ(roof->attachedRigidbody(), body) << "a child without a body of its own";
    // The cart stands at y = 3 and the roof 1 above it, so the triangle runs from y = 4 to its tip
    // at y = 5, and 4.5 on the middle line is inside.
    EXPECT_TRUE(roof->OverlapPoint({0, 4.5f}));

    GameObject* wheel = t->Find("Wheel")->gameObject();
    auto* hinge = wheel->GetComponent<HingeJoint2D>();
    // The document refers to id 2, the cart's body. Comparing with the body of the instance shows
    // that cloning redirected the reference instead of leaving it on the template.
    EXPECT_EQ(hinge->connectedBody(), body) << "the reference points at the copy";
    EXPECT_TRUE(hinge->useMotor());
    EXPECT_EQ(hinge->motor(), (JointMotor2D{180, 50}));
    EXPECT_EQ(hinge->breakForce(), 1000.0f);
    EXPECT_EQ(wheel->GetComponent<CircleCollider2D>()->density(), 2.0f);

    GameObject* tow = t->Find("Tow")->gameObject();
    auto* spring = tow->GetComponent<SpringJoint2D>();
    // Here the reference is id 1, the cart object itself rather than a component, and the joint
    // still ends up with that object's Rigidbody2D.
    EXPECT_EQ(spring->connectedBody(), body) << "an object reference takes its body";
    EXPECT_EQ(spring->distance(), 1.5f);
    EXPECT_EQ(tow->GetComponent<FixedJoint2D>()->connectedAnchor(), Vector2(1, 2));
    EXPECT_TRUE(tow->GetComponent<DistanceJoint2D>()->maxDistanceOnly());
    // An open chain of three points has two edges, one fewer than its points.
    EXPECT_EQ(tow->GetComponent<EdgeCollider2D>()->edgeCount(), 2);
    EXPECT_FLOAT_EQ(tow->GetComponent<BoxCollider2D>()->edgeRadius(), 0.05f);

    // The joint behind the hinge is checked only after stepping. Half of the motor's target speed
    // of 180 is enough for the check, which leaves room for the wheel to be still speeding up.
    runtime->StepFrames(10, kStep);
    EXPECT_NE(hinge->joint(), nullptr);
    EXPECT_GT(hinge->jointSpeed(), 90.0f) << "the motor runs";
    // The 2D simulation moves x and y only, so the depth of 2 given in the document must survive
    // the write-back to the transform.
    EXPECT_EQ(cart->transform()->position().z, 2.0f);
    EXPECT_EQ(capture->ErrorCount(), 0);
}

// A bad value costs only its own field: the template still loads, and each of the three unknown
// names logs one error that contains the name of its field.
TEST_F(Physics2DDocumentTest, BadFieldsAreRefusedWithTheirNames) {
    Write(package / "Resources/Physics/Bad.prefab", R"({"objects": [{"name": "Bad", "components": [
        {"type": "Rigidbody2D", "fields": {"bodyType": "Floating", "constraints": ["FreezeZ"]}},
        {"type": "CapsuleCollider2D", "fields": {"direction": "Diagonal"}}]}]})");
    GameObject* tpl = Resources::Load<GameObject>("Physics/Bad");
    ASSERT_NE(tpl, nullptr);
    EXPECT_EQ(capture->ErrorCount(), 3);
    EXPECT_TRUE(capture->Contains("bodyType"));
    EXPECT_TRUE(capture->Contains("constraints"));
    EXPECT_TRUE(capture->Contains("direction"));
    // The refused bodyType does not spoil the component either; the copy has a usable body with
    // the default type.
    GameObject* bad = GameObject::Instantiate(tpl);
    EXPECT_EQ(bad->GetComponent<Rigidbody2D>()->bodyType(), RigidbodyType2D::Dynamic) << "the default stays";
}

}  // namespace
}  // namespace engine::physics2dtest
