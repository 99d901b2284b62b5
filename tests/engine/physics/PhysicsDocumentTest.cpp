// Bodies, colliders, joints and materials from object documents and data
// assets, and their copies.
#include <gtest/gtest.h>

#include "PhysicsTestSupport.h"
#include "engine/assets/ObjectDocument.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicMaterial.h"
#include "support/DocumentBuilder.h"

namespace engine::physicstest {
namespace {

// Loads a three-object scene document in SetUp, then checks the components it made, a copy of one
// object and what happens to bad values. The material is built first from a document of its own,
// because the scene's asset references are answered by a resolver that hands it out by path. The
// tests reach the loaded objects by their order in the document: Ground, Body, Anchor. The last
// test uses the plain physics fixture and loads its own faulty document.
class PhysicsDocument : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        const Json materialDoc = {{"type", "PhysicMaterial"},
                                  {"fields", {{"dynamicFriction", 0.1}, {"bounciness", 0.25}, {"bounceCombine", "Maximum"}}}};
        // The cast is unchecked, so the type named in materialDoc has to stay PhysicMaterial.
        material = static_cast<PhysicMaterial*>(DataAsset::FromDocument(materialDoc, "Slippery", {}));
        options.fileName = "Assets/Test/physics.scene";
        // The resolver captures the fixture and reads material only when called, so material must
        // be set before Load. Any other path gives null.
        options.resolveAsset = [this](const std::string& path, const std::string&, const std::string&) -> Ref<Asset> {
            return path == "Assets/Physics/Slippery.asset" ? Ref<Asset>(material) : nullptr;
        };
        // Body's spring refers to id 2, which is Anchor, an object that comes later in the list;
        // the load has to connect references that point forward.
        const Json doc = DocumentOf({
            ObjectDraft("Ground").With("BoxCollider", {{"size", {10, 1, 10}},
                                                       {"sharedMaterial", AssetAt("Assets/Physics/Slippery.asset")}}),
            ObjectDraft("Body")
                .Position({0, 3, 0})
                .With("Rigidbody", {{"mass", 3}, {"drag", 0.5}, {"constraints", {"FreezeRotationX", "FreezeRotationZ"}}})
                .With("BoxCollider", {{"center", {0, 0.5, 0}}})
                .With("SpringJoint", {{"connectedBody", RefTo(2)}, {"spring", 20}, {"maxDistance", 4}})
                .Child(ObjectDraft("Head").Position({0, 1.5, 0}).With("SphereCollider", {{"radius", 0.25}})),
            ObjectDraft("Anchor")
                .Id(2)
                .Position({0, 6, 0})
                .With("Rigidbody", {{"isKinematic", true}})
                .With("CapsuleCollider", {{"direction", 2}, {"height", 3}, {"isTrigger", true}}),
        });
        roots = ObjectDocument::Load(doc, nullptr, nullptr, options);
        // The tests index roots 0 to 2 without checking. A fatal failure here keeps the test body
        // from running on a short list.
        ASSERT_EQ(roots.size(), 3u);
    }
    PhysicMaterial* material = nullptr;
    DocumentOptions options;
    std::vector<GameObject*> roots;
};

TEST_F(PhysicsDocument, LoadsBodiesCollidersJointsAndMaterials) {
    // A refused field leaves a log entry, as the last test shows, so an empty log means every
    // value was accepted.
    EXPECT_TRUE(log().empty()) << log().Dump();
    EXPECT_FLOAT_EQ(material->dynamicFriction(), 0.1f);
    EXPECT_EQ(material->bounceCombine(), PhysicMaterialCombine::Maximum);
    EXPECT_EQ(roots[0]->GetComponent<BoxCollider>()->sharedMaterial(), material);

    auto* rb = roots[1]->GetComponent<Rigidbody>();
    ASSERT_NE(rb, nullptr);
    EXPECT_FLOAT_EQ(rb->mass(), 3.0f);
    EXPECT_FLOAT_EQ(rb->drag(), 0.5f);
    // The list of names in the document becomes one value with both flags set.
    EXPECT_EQ(rb->constraints(), RigidbodyConstraints::FreezeRotationX | RigidbodyConstraints::FreezeRotationZ);
    // The box (volume 1) and the head (a sphere's box, volume 0.125) make the body.
    ExpectNear(rb->centerOfMass(), {0, (0.5f * 1.0f + 1.5f * 0.125f) / 1.125f, 0}, 1e-4f);
    // Head has no Rigidbody of its own, so its collider belongs to the body on its parent.
    EXPECT_EQ(roots[1]->transform()->GetChild(0)->gameObject()->GetComponent<Collider>()->attachedRigidbody(), rb);

    auto* spring = roots[1]->GetComponent<SpringJoint>();
    ASSERT_NE(spring, nullptr);
    EXPECT_EQ(spring->connectedBody(), roots[2]->GetComponent<Rigidbody>());
    EXPECT_FLOAT_EQ(spring->spring(), 20.0f);
    EXPECT_FLOAT_EQ(spring->maxDistance(), 4.0f);
    auto* capsule = roots[2]->GetComponent<CapsuleCollider>();
    EXPECT_EQ(capsule->direction(), 2);
    EXPECT_TRUE(capsule->isTrigger());

    // It all runs: the body falls onto the ground, the spring slack.
    Steps(120);
    // The ground's top is at y = 0.5. The body's box is centred 0.5 above its object, so its
    // underside is level with the object's position, which comes to rest at 0.5 too.
    EXPECT_NEAR(roots[1]->transform()->position().y, 0.5f, 0.05f);
}

TEST_F(PhysicsDocument, ACopyKeepsItsFieldsAndReferencesOutsideTheTree) {
    GameObject* copy = GameObject::Instantiate(roots[1]);
    auto* rb = copy->GetComponent<Rigidbody>();
    EXPECT_FLOAT_EQ(rb->mass(), 3.0f);
    // Anchor is not under Body, so it is not copied: the copy's spring must hold the same Anchor
    // body as the original's.
    EXPECT_EQ(copy->GetComponent<SpringJoint>()->connectedBody(), roots[2]->GetComponent<Rigidbody>());
    EXPECT_EQ(copy->transform()->GetChild(0)->gameObject()->GetComponent<SphereCollider>()->radius(), 0.25f);
}

TEST_F(PhysicsTest, BadFieldValuesAreRefused) {
    const Json doc = DocumentOf({ObjectDraft("Odd").With("CapsuleCollider", {{"direction", 3}})
                                     .With("Rigidbody", {{"constraints", "FreezeEverything"}})});
    DocumentOptions options;
    options.fileName = "Assets/Test/odd.scene";
    auto roots = ObjectDocument::Load(doc, nullptr, nullptr, options);
    ASSERT_EQ(roots.size(), 1u);
    // Direction 3 is refused and the collider keeps 1; likewise the unknown constraint name leaves
    // None. The object still loads, and the log names both fields.
    EXPECT_EQ(roots[0]->GetComponent<CapsuleCollider>()->direction(), 1);
    EXPECT_EQ(roots[0]->GetComponent<Rigidbody>()->constraints(), RigidbodyConstraints::None);
    EXPECT_TRUE(log().Contains("direction"));
    EXPECT_TRUE(log().Contains("constraints"));
}

}  // namespace
}  // namespace engine::physicstest
