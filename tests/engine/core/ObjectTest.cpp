/*
 * Checks object identity and lifetime: handles and refs that turn null when their target dies,
 * destruction that is deferred to the end of a frame, component and name lookups, and cloning of
 * whole trees. The tests build small hierarchies with GameObject::Create, act on them, and call
 * Step() where an effect waits for the frame to finish. Lifecycle calls reach the tests through
 * Recorder components, which write lines into the shared Journal. Because the Journal keeps
 * earlier lines, a test clears it after its setup and before the action it wants to observe.
 */
#include <gtest/gtest.h>

#include "engine/core/Asset.h"
#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "support/Recorder.h"
#include "support/RuntimeTest.h"

using namespace engine;

namespace {

class ObjectTest : public RuntimeTest {};

// Holds one writable field, so a test can attempt a write through a dead handle; elsewhere it is
// the component that queries look for.
class Counter : public Behaviour {
public:
    int value = 0;
};

namespace game {
// Differs from Unregistered in one respect: it has a VELOR_COMPONENT line below, which lets it be
// created from its name.
class Namespaced : public Behaviour {};
class Unregistered : public Behaviour {};
}  // namespace game
VELOR_COMPONENT(game::Namespaced)

class Blob : public Asset {
public:
    std::string_view GetTypeName() const override { return "Blob"; }
    std::vector<int> payload = std::vector<int>(16, 7);

protected:
    // Runs when the asset is destroyed and empties the payload, while the Blob object itself is
    // still there to be called.
    void OnDestroyAsset() override { payload.clear(); }
};

TEST_F(ObjectTest, HandlesReadNullAfterDestroyEverywhere) {
    GameObject* go = GameObject::Create("A");
    auto* c = go->AddComponent<Counter>();
    // All three handles are taken before the destroy, since the raw pointers go and c may not be
    // used once the frame has ended.
    Handle<GameObject> hgo = go;
    Handle<Counter> hc = c;
    Handle<Transform> ht = go->transform();
    EXPECT_EQ(hgo.get(), go);
    EXPECT_EQ(hc.get(), c);

    // Destroy marks the object and leaves it readable until Step() ends the frame. Its components,
    // the transform included, die along with it.
    Object::Destroy(go);
    EXPECT_FALSE(hgo.IsNull()) << "alive until the end of the frame";
    Step();
    EXPECT_TRUE(hgo.IsNull());
    EXPECT_TRUE(hc.IsNull());
    EXPECT_TRUE(ht.IsNull());
    // Access through a null handle throws instead of touching freed memory, so a stale reference
    // shows up as an exception that can be caught.
    EXPECT_THROW(hc->value = 1, MissingReferenceError);

    // A new object may reuse the registry slot; old handles stay null.
    GameObject* other = GameObject::Create("B");
    EXPECT_TRUE(hgo.IsNull());
    EXPECT_NE(Handle<GameObject>(other).get(), nullptr);
}

TEST_F(ObjectTest, DestroyingAComponentKeepsTheObject) {
    GameObject* go = GameObject::Create("A");
    auto* c = go->AddComponent<Counter>();
    Handle<Counter> hc = c;
    Object::Destroy(c);
    // A destroyed component stays attached for the rest of the frame; GetComponent stops returning
    // it after Step().
    EXPECT_EQ(go->GetComponent<Counter>(), c);
    Step();
    EXPECT_TRUE(hc.IsNull());
    EXPECT_EQ(go->GetComponent<Counter>(), nullptr);
    EXPECT_EQ(Handle<GameObject>(go).get(), go);
}

TEST_F(ObjectTest, DoubleDestroyAndTransformDestroyAreHarmless) {
    GameObject* go = GameObject::Create("A");
    Object::Destroy(go);
    // The second call names an object that is already waiting to die and must not destroy it
    // twice. Both calls have to come before Step(), as go dangles afterwards.
    Object::Destroy(go);
    Step();
    GameObject* b = GameObject::Create("B");
    Object::Destroy(b->transform());
    Step();
    // The count spans both halves of the test: the two calls on A and the one on B's transform may
    // log one error between them. B itself has to outlive the attempt on its transform.
    EXPECT_EQ(log().Count(LogType::Error), 1) << log().Dump();
    EXPECT_NE(Handle<GameObject>(b).get(), nullptr);
}

TEST_F(ObjectTest, DelayedDestroyUsesScaledTime) {
    GameObject* go = GameObject::Create("A");
    Handle<GameObject> h = go;
    Object::Destroy(go, 0.5f);
    // The delay is 0.5 s: after 0.4 s the object is still there, and after 0.4 + 0.2 = 0.6 s the
    // deadline has passed.
    rt().StepSeconds(0.4);
    EXPECT_FALSE(h.IsNull());
    rt().StepSeconds(0.2);
    EXPECT_TRUE(h.IsNull());
}

TEST_F(ObjectTest, InstanceIdsAreUnique) {
    GameObject* a = GameObject::Create("A");
    GameObject* b = GameObject::Create("B");
    EXPECT_NE(a->GetInstanceID(), b->GetInstanceID());
    // An object and its own transform are separate instances, so they may not share an id either.
    EXPECT_NE(a->GetInstanceID(), a->transform()->GetInstanceID());
}

TEST_F(ObjectTest, ComponentQueries) {
    GameObject* root = GameObject::Create("Root");
    GameObject* child = GameObject::Create("Child");
    GameObject* grand = GameObject::Create("Grand");
    child->transform()->SetParent(root->transform());
    grand->transform()->SetParent(child->transform());
    // The deepest object gets its Counter first, so the order in which components were added
    // differs from the order of the tree. The results below must follow the tree.
    auto* inGrand = grand->AddComponent<Counter>();
    auto* inChild = child->AddComponent<Counter>();
    auto* second = child->AddComponent<Counter>();

    EXPECT_EQ(root->GetComponent<Counter>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<Counter>(), inChild);
    // Preorder: Child's two counters in the order they were added, then the one on Grand.
    EXPECT_EQ(root->GetComponentsInChildren<Counter>(), (std::vector<Counter*>{inChild, second, inGrand}));
    EXPECT_EQ(child->GetComponents<Counter>().size(), 2u);
    // The upward search starts at the object itself, so Grand's own counter wins over those on
    // Child.
    EXPECT_EQ(grand->GetComponentInParent<Counter>(), inGrand);
    EXPECT_EQ(grand->GetComponent<Behaviour>(), inGrand);
    // A query by base class returns the first match. The transform exists from creation and so
    // comes before the added Counter.
    EXPECT_EQ(grand->GetComponent<Component>(), grand->transform());

    // Switching off Child also takes Grand out of the active set: default searches then find none
    // of the three counters, and passing true brings back all three.
    child->SetActive(false);
    EXPECT_EQ(root->GetComponentInChildren<Counter>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<Counter>(true), inChild);
    EXPECT_EQ(GameObject::FindObjectsOfType<Counter>().size(), 0u);
    EXPECT_EQ(GameObject::FindObjectsOfType<Counter>(true).size(), 3u);
    child->SetActive(true);
    // Counters become findable again with their parent, and the first hit is the one on Child
    // although Grand's was added earlier.
    EXPECT_EQ(GameObject::FindObjectOfType<Counter>(), inChild);
}

TEST_F(ObjectTest, TypeNamesAndCreationByName) {
    EXPECT_EQ(TypeOf<Transform>().name, "Transform");
    const ComponentType& t = TypeOf<game::Namespaced>();
    EXPECT_EQ(t.shortName, "Namespaced");
    // The full name joins namespaces with dots. A substring is searched for because the type sits
    // in an unnamed namespace, which may add its own part to the name.
    EXPECT_NE(t.name.find("game.Namespaced"), std::string::npos) << t.name;

    GameObject* go = GameObject::Create("A");
    EXPECT_NE(go->AddComponent(t.name), nullptr);
    // An unknown name yields null and a log line that quotes it; nothing is thrown.
    EXPECT_EQ(go->AddComponent("No.Such.Type"), nullptr);
    EXPECT_TRUE(log().Contains("No.Such.Type"));
    // Only VELOR_COMPONENT makes a type known by name; using it from C++ does not.
    EXPECT_NE(go->AddComponent<game::Unregistered>(), nullptr);
    EXPECT_EQ(ComponentType::Find(TypeOf<game::Unregistered>().name), nullptr);
    EXPECT_EQ(go->AddComponent<Transform>(), nullptr) << "one transform per object";
}

TEST_F(ObjectTest, FindByNameAndPath) {
    GameObject* root = GameObject::Create("Root");
    GameObject* a = GameObject::Create("A");
    GameObject* b = GameObject::Create("B");
    a->transform()->SetParent(root->transform());
    b->transform()->SetParent(a->transform());

    // A bare name matches at any depth, while a name with slashes is followed step by step from a
    // root.
    EXPECT_EQ(GameObject::Find("B"), b);
    EXPECT_EQ(GameObject::Find("Root/A/B"), b);
    EXPECT_EQ(GameObject::Find("/Root/A"), a);
    EXPECT_EQ(GameObject::Find("/A"), nullptr) << "a leading slash starts at the roots";
    EXPECT_EQ(GameObject::Find("Root/X"), nullptr);
    // Transform::Find is relative to the transform it is called on, so the path leaves out Root.
    EXPECT_EQ(root->transform()->Find("A/B"), b->transform());
    // B's own flag is untouched; it disappears from the search because its parent A is inactive.
    a->SetActive(false);
    EXPECT_EQ(GameObject::Find("B"), nullptr) << "inactive objects are not found";
}

TEST_F(ObjectTest, TagsAndLayers) {
    GameObject* go = GameObject::Create("A");
    go->set_tag("Player");
    EXPECT_TRUE(go->CompareTag("Player"));
    EXPECT_EQ(GameObject::FindWithTag("Player"), go);
    // A tag that was not declared is refused: the old value stays and the log names the rejected
    // one.
    go->set_tag("Undefined");
    EXPECT_EQ(go->tag(), "Player");
    EXPECT_TRUE(log().Contains("Undefined"));
    go->set_layer(5);
    EXPECT_EQ(go->layer(), 5);
    // Layer 32 is out of range and is ignored, so 5 set above remains.
    go->set_layer(32);
    EXPECT_EQ(go->layer(), 5);
}

TEST_F(ObjectTest, InstantiateClonesTreeAndCallsLifecycleOnce) {
    Journal::Clear();
    GameObject* tpl = GameObject::Create("Tpl");
    tpl->SetActive(false);  // a template: inactive, never awoken
    tpl->AddComponent<Recorder>()->label = "Tpl";
    tpl->transform()->set_localPosition({1, 2, 3});
    GameObject* kid = GameObject::Create("Kid");
    kid->transform()->SetParent(tpl->transform());
    kid->AddComponent<Recorder>()->label = "Kid";
    kid->set_layer(3);

    // Activation awakes the originals and writes their lines. The clear that follows drops these,
    // leaving the Journal to the clone alone.
    tpl->SetActive(true);
    Journal::Clear();
    GameObject* parent = GameObject::Create("Parent");
    GameObject* clone = GameObject::Instantiate(tpl, parent->transform());
    EXPECT_EQ(clone->name(), "Tpl(Clone)");
    EXPECT_EQ(clone->transform()->parent(), parent->transform());
    EXPECT_EQ(clone->transform()->localPosition(), Vector3(1, 2, 3));
    ASSERT_EQ(clone->transform()->childCount(), 1);
    GameObject* kidClone = clone->transform()->GetChild(0)->gameObject();
    EXPECT_EQ(kidClone->name(), "Kid");
    EXPECT_EQ(kidClone->layer(), 3);
    EXPECT_NE(kidClone, kid);
    // The lifecycle runs once the whole tree is built and named; plain C++
    // members (the label) are not data fields, so the clones start fresh.
    EXPECT_EQ(Journal::lines(),
              (std::vector<std::string>{"Tpl(Clone).Awake", "Tpl(Clone).OnEnable", "Kid.Awake", "Kid.OnEnable"}));
}

// The names of a tree in preorder, indented by depth.
std::vector<std::string> Outline(GameObject* root) {
    // Walks with its own stack. For X with children Kid (holding Grandkid) and Sibling, it gives
    // "X", "  Kid", "    Grandkid", "  Sibling".
    std::vector<std::string> out;
    std::vector<std::pair<Transform*, int>> stack{{root->transform(), 0}};
    while (!stack.empty()) {
        // The pair is copied out before pop_back, as a reference into the stack would dangle after
        // it.
        auto [t, depth] = stack.back();
        stack.pop_back();
        out.push_back(std::string(2 * depth, ' ') + t->gameObject()->name());
        // Children are pushed last to first, so the first child is on top and is visited next.
        for (int i = t->childCount() - 1; i >= 0; --i) stack.emplace_back(t->GetChild(i), depth + 1);
    }
    return out;
}

TEST_F(ObjectTest, InstantiateIntoItsOwnTreeCopiesTheTreeAsItWas) {
    struct Case {
        const char* what;
        const char* parent;  // where the copy goes, inside the original
    };
    // The copy's target lies inside the tree being copied, at three depths. A copy that read the
    // children while adding to them could meet itself and grow without end.
    const Case cases[] = {{"into itself", "X"}, {"into its child", "X/Kid"}, {"into its grandchild", "X/Kid/Grandkid"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Journal::Clear();
        GameObject* x = GameObject::Create("X");
        GameObject* kid = GameObject::Create("Kid");
        GameObject* grandkid = GameObject::Create("Grandkid");
        GameObject* sibling = GameObject::Create("Sibling");
        kid->transform()->SetParent(x->transform());
        grandkid->transform()->SetParent(kid->transform());
        sibling->transform()->SetParent(x->transform());
        grandkid->AddComponent<Recorder>();
        // Taken before the call, because the copy becomes part of x and would show up in a later
        // outline.
        const std::vector<std::string> before = Outline(x);
        Journal::Clear();

        GameObject* parent = GameObject::Find(c.parent);
        ASSERT_NE(parent, nullptr);
        // Starts at 2, 1 and 0 children for X, Kid and Grandkid, and must go up by one in each
        // case.
        const int childrenBefore = parent->transform()->childCount();
        GameObject* copy = GameObject::Instantiate(x, parent->transform());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->transform()->parent(), parent->transform());
        EXPECT_EQ(parent->transform()->childCount(), childrenBefore + 1) << "exactly one copy";
        std::vector<std::string> expected = before;
        // The root alone gets the "(Clone)" suffix; names further down are kept.
        expected[0] = "X(Clone)";
        EXPECT_EQ(Outline(copy), expected) << "the copy holds the tree as it was, not itself";
        // The tree holds one Recorder, so a single Awake and OnEnable pair shows that Grandkid was
        // copied once.
        EXPECT_EQ(Journal::lines(), (std::vector<std::string>{"Grandkid.Awake", "Grandkid.OnEnable"}));
        // Takes effect at once and removes the copy too, as it hangs under x. With a deferred
        // destroy, the next round's Find could return a leftover "X".
        Object::DestroyImmediate(x);
    }
}

TEST_F(ObjectTest, InstantiateCopiesAVeryDeepTree) {
    // Deep enough that a clone, activation or destroy that recursed per level would risk running
    // out of call stack.
    constexpr int kDepth = 20000;
    // Built from the bottom up, so that each parenting step is cheap.
    GameObject* top = GameObject::Create("Leaf");
    top->AddComponent<Recorder>();
    // Counts down, so Leaf goes under L19999 and L0 ends up as the root, with 20000 links between
    // the two.
    for (int i = kDepth - 1; i >= 0; --i) {
        GameObject* p = GameObject::Create("L" + std::to_string(i));
        top->transform()->SetParent(p->transform(), false);
        top = p;
    }
    Journal::Clear();
    GameObject* copy = GameObject::Instantiate(top);
    ASSERT_NE(copy, nullptr);
    Transform* t = copy->transform();
    int depth = 0;
    // Follows the chain while there is exactly one child. It counts links, not objects, and so
    // ends at 20000 on Leaf.
    for (; t->childCount() == 1; ++depth) t = t->GetChild(0);
    EXPECT_EQ(depth, kDepth);
    EXPECT_EQ(t->gameObject()->name(), "Leaf");
    EXPECT_EQ(Journal::lines(), (std::vector<std::string>{"Leaf.Awake", "Leaf.OnEnable"}))
        << "the copy is awoken down to the leaf";

    copy->SetActive(false);
    // Deactivating the root has to reach the bottom of the chain, and just once.
    EXPECT_EQ(Journal::Of("Leaf.OnDisable").size(), 1u);
    Object::DestroyImmediate(copy);
    Object::DestroyImmediate(top);
    // One line from the copy and one from the original: both bottom objects are named "Leaf",
    // since the suffix goes to the root of a clone.
    EXPECT_EQ(Journal::Of("Leaf.OnDestroy").size(), 2u);
}

TEST_F(ObjectTest, InstantiateAtPose) {
    GameObject* tpl = GameObject::Create("Tpl");
    GameObject* clone = GameObject::Instantiate(tpl, Vector3(5, 0, 0), Quaternion::Euler(0, 90, 0));
    EXPECT_TRUE(clone->transform()->position() == Vector3(5, 0, 0));
    // The angle passes through a quaternion and back, hence the tolerance.
    EXPECT_NEAR(clone->transform()->eulerAngles().y, 90, 1e-3);
}

TEST_F(ObjectTest, AssetsAreReferenceCounted) {
    Blob* kept = Asset::Create<Blob>();
    Blob* loose = Asset::Create<Blob>();
    Handle<Blob> looseHandle = loose;
    Ref<Blob> ref = kept;
    // Blob loose has just a Handle, which observes without keeping alive; kept is held by a Ref.
    // One asset is therefore unloaded.
    EXPECT_EQ(Asset::UnloadUnused(), 1u);
    EXPECT_TRUE(looseHandle.IsNull());
    EXPECT_EQ(ref.get(), kept);

    Ref<Blob> second = ref;
    // Explicit destruction overrides the two references still held, and the refs read null right
    // away, with no Step() in between.
    Object::Destroy(kept);
    EXPECT_TRUE(ref.IsNull()) << "destroyed assets read as null through every Ref";
    EXPECT_TRUE(second.IsNull());
    EXPECT_THROW((void)ref->payload.size(), MissingReferenceError);
}

}  // namespace
