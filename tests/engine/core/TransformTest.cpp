/*
 * Builds small trees of objects and checks how local poses turn into world poses, how parent and
 * sibling changes behave, and whom they notify. The pose tests change a parent or child and read
 * the result back through the transform's accessors, within a small tolerance. The notification
 * test attaches a component that writes each call to the shared Journal, so that one list shows
 * both who was told and in which order. The Journal has to be cleared before each step that is
 * checked, or entries from the setup would mix in.
 */
#include <gtest/gtest.h>

#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "support/Recorder.h"
#include "support/RuntimeTest.h"

using namespace engine;

namespace {

class TransformTest : public RuntimeTest {};

// Compares axis by axis, so a failure shows which component is off; eps absorbs the rounding that
// rotations leave behind.
void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST_F(TransformTest, WorldPoseComposesThroughTheHierarchy) {
    Transform* p = GameObject::Create("P")->transform();
    Transform* c = GameObject::Create("C")->transform();
    c->SetParent(p, false);
    p->set_localPosition({10, 0, 0});
    p->set_localRotation(Quaternion::Euler(0, 90, 0));
    p->set_localScale({2, 2, 2});
    // Scale applies first, then rotation, then translation: (1,0,0) becomes (2,0,0), then
    // (0,0,-2), then (10,0,-2).
    c->set_localPosition({1, 0, 0});

    // Rotating +x by 90 degrees about y gives -z.
    ExpectNear(c->position(), {10, 0, -2});
    ExpectNear(c->lossyScale(), {2, 2, 2});
    // A direction is only rotated and keeps its length; the vector on the next line is also scaled
    // by 2.
    ExpectNear(c->TransformDirection({1, 0, 0}), {0, 0, -1});
    ExpectNear(c->TransformVector({1, 0, 0}), {0, 0, -2});
    ExpectNear(p->InverseTransformPoint(c->position()), {1, 0, 0});
    ExpectNear(c->InverseTransformDirection({0, 0, -1}), {1, 0, 0});

    // The cached world matrix follows a move of the root.
    p->set_position({0, 5, 0});
    // Only the position of the root changed, so the child's offset of (0,0,-2) still holds.
    ExpectNear(c->position(), {0, 5, -2});
    ExpectNear(c->worldToLocalMatrix().MultiplyPoint3x4(c->position()), {0, 0, 0});
}

TEST_F(TransformTest, SetParentKeepsWorldPoseOrLocalPose) {
    Transform* p = GameObject::Create("P")->transform();
    p->set_position({3, 0, 0});
    p->set_eulerAngles({0, 0, 90});
    Transform* a = GameObject::Create("A")->transform();
    a->set_position({1, 1, 0});
    a->SetParent(p, true);
    ExpectNear(a->position(), {1, 1, 0});
    // Keeping the world pose means solving for the local one: (1,1,0) - (3,0,0) is (-2,1,0), and
    // turning that back by 90 degrees about z gives (1,2,0).
    ExpectNear(a->localPosition(), {1, 2, 0});

    Transform* b = GameObject::Create("B")->transform();
    b->set_localPosition({1, 0, 0});
    b->SetParent(p, false);
    ExpectNear(b->localPosition(), {1, 0, 0});
    // Here the local pose is kept, so (1,0,0) turns to (0,1,0) and the parent's position is added.
    ExpectNear(b->position(), {3, 1, 0});

    // Without a second argument the world pose is kept, also when detaching to the root.
    b->SetParent(nullptr);
    ExpectNear(b->position(), {3, 1, 0});
    EXPECT_EQ(b->parent(), nullptr);
}

TEST_F(TransformTest, CyclesAreRefused) {
    Transform* a = GameObject::Create("A")->transform();
    Transform* b = GameObject::Create("B")->transform();
    b->SetParent(a);
    // b is already below a, so this would close a loop; the call leaves the parent as it was and
    // logs an error, as does parenting to itself.
    a->SetParent(b);
    EXPECT_EQ(a->parent(), nullptr);
    a->SetParent(a);
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(log().Count(LogType::Error), 2);
}

TEST_F(TransformTest, SiblingOrderAndDetach) {
    Transform* p = GameObject::Create("P")->transform();
    Transform* kids[3];
    for (int i = 0; i < 3; ++i) {
        kids[i] = GameObject::Create("k" + std::to_string(i))->transform();
        kids[i]->SetParent(p);
    }
    // The order is now k2, k0, k1, which puts k0 at index 1.
    kids[2]->SetAsFirstSibling();
    EXPECT_EQ(p->GetChild(0), kids[2]);
    EXPECT_EQ(kids[0]->GetSiblingIndex(), 1);
    // An index past the end is clamped to the last place, whereas GetChild throws for one.
    kids[2]->SetSiblingIndex(99);
    EXPECT_EQ(p->GetChild(2), kids[2]);
    EXPECT_THROW(p->GetChild(3), ArgumentError);
    EXPECT_EQ(p->Find("k1"), kids[1]);
    EXPECT_EQ(p->Find("missing"), nullptr);
    p->DetachChildren();
    EXPECT_EQ(p->childCount(), 0);
    EXPECT_EQ(kids[0]->parent(), nullptr);
}

TEST_F(TransformTest, TranslateRotateAndLookAt) {
    Transform* t = GameObject::Create("T")->transform();
    t->set_eulerAngles({0, 90, 0});
    t->Translate({0, 0, 1});  // self space: forward is +x now
    ExpectNear(t->position(), {1, 0, 0});
    // World space ignores the object's rotation, so this adds plain +z.
    t->Translate({0, 0, 1}, Space::World);
    ExpectNear(t->position(), {1, 0, 1});

    t->set_rotation(Quaternion::identity());
    t->Rotate({0, 0, 90});
    ExpectNear(t->up(), {-1, 0, 0});

    // LookAt aims from the current position, so the object has to be at the origin for the result
    // to be exactly -z.
    t->set_position({0, 0, 0});
    t->LookAt(Vector3(0, 0, -5));
    ExpectNear(t->forward(), {0, 0, -1});

    Transform* orbit = GameObject::Create("O")->transform();
    orbit->set_position({1, 0, 0});
    orbit->RotateAround({0, 0, 0}, {0, 1, 0}, 90);
    ExpectNear(orbit->position(), {0, 0, -1});
}

TEST_F(TransformTest, ReparentingUpdatesActiveInHierarchy) {
    GameObject* off = GameObject::Create("Off");
    off->SetActive(false);
    GameObject* go = GameObject::Create("Go");
    go->transform()->SetParent(off->transform());
    // The object's own active flag was never touched; its inactive parent alone decides the
    // result.
    EXPECT_FALSE(go->activeInHierarchy());
    go->transform()->SetParent(nullptr);
    EXPECT_TRUE(go->activeInHierarchy());
}

// Writes the hierarchy notifications it gets to the journal.
class HierarchyJournal : public Behaviour {
public:
    void OnBeforeTransformParentChanged() override { Journal::Add(gameObject()->name() + ".beforeParent"); }
    // Runs once the new parent is in place, so parent() is already the new one.
    void OnTransformParentChanged() override {
        Transform* p = transform()->parent();
        Journal::Add(gameObject()->name() + ".parent=" + (p ? p->gameObject()->name() : "none"));
    }
    void OnTransformChildrenChanged() override {
        Journal::Add(gameObject()->name() + ".children=" + std::to_string(transform()->childCount()));
    }
};

TEST_F(TransformTest, HierarchyChangesNotifyTheObjectsConcerned) {
    GameObject* a = GameObject::Create("A");
    GameObject* b = GameObject::Create("B");
    GameObject* kid = GameObject::Create("Kid");
    GameObject* grandkid = GameObject::Create("Grandkid");
    for (GameObject* g : {a, b, kid, grandkid}) g->AddComponent<HierarchyJournal>();
    // Puts an object below the one that moves; it has a journal too, so a call to it would show.
    grandkid->transform()->SetParent(kid->transform());
    Journal::Clear();

    kid->transform()->SetParent(a->transform());
    EXPECT_EQ(Journal::lines(), (std::vector<std::string>{"Kid.beforeParent", "A.children=1", "Kid.parent=A"}))
        << "the moved object, not the objects below it";
    Journal::Clear();
    kid->transform()->SetParent(b->transform(), false);
    // The old parent hears of its loss before the new one hears of its gain, and each count is
    // already up to date.
    EXPECT_EQ(Journal::lines(),
              (std::vector<std::string>{"Kid.beforeParent", "A.children=0", "B.children=1", "Kid.parent=B"}));
    Journal::Clear();
    kid->transform()->SetParent(b->transform());
    EXPECT_TRUE(Journal::lines().empty()) << "no change, no call";

    GameObject* second = GameObject::Create("Second");
    // Second has no journal, so from here on only B writes lines.
    second->transform()->SetParent(b->transform());
    Journal::Clear();
    second->transform()->SetSiblingIndex(0);
    second->transform()->SetSiblingIndex(0);
    EXPECT_EQ(Journal::lines(), (std::vector<std::string>{"B.children=2"})) << "a reorder, once";
    Journal::Clear();

    GameObject* copy = GameObject::Instantiate(second, b->transform());
    EXPECT_EQ(Journal::lines(), (std::vector<std::string>{"B.children=3"}));
    Journal::Clear();
    Object::DestroyImmediate(copy);
    EXPECT_EQ(Journal::lines(), (std::vector<std::string>{"B.children=2"}));
    Journal::Clear();
    // Destroy takes effect during the frame, so B hears of it only once Step has run.
    Object::Destroy(second);
    Step();
    EXPECT_EQ(Journal::lines(), (std::vector<std::string>{"B.children=1"})) << "deferred destruction too";
    Journal::Clear();
    Object::DestroyImmediate(b);
    EXPECT_TRUE(Journal::lines().empty()) << "a tree going as a whole tells nobody in it";
}

TEST_F(TransformTest, AHandlerThatDestroysTheMovedObjectEndsTheMove) {
    class Destroyer : public Behaviour {
    public:
        void OnBeforeTransformParentChanged() override { Object::DestroyImmediate(gameObject()); }
    };
    GameObject* p = GameObject::Create("P");
    GameObject* go = GameObject::Create("Go");
    go->AddComponent<Destroyer>();
    // The raw pointer must not be used after the move, so a handle tells whether the object is
    // gone.
    Handle<GameObject> h(go);
    // The handler destroys the object in the middle of this call, which then has to stop before
    // linking it under P.
    go->transform()->SetParent(p->transform());
    EXPECT_TRUE(h.IsNull());
    EXPECT_EQ(p->transform()->childCount(), 0);
}

}  // namespace
