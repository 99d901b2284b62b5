// Raycasters and the order of their hits.
#include <gtest/gtest.h>

#include "EventTestSupport.h"
#include "engine/assets/ObjectDocument.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/SortingLayer.h"
#include "support/DocumentBuilder.h"

namespace engine {
namespace {

class Raycasting : public EventSystemTest {
protected:
    // Makes an object with a raycaster and, unless told otherwise, a camera of the given depth.
    // Without a camera it stands for an overlay and cameraDepth is not used. A parent puts it
    // under another raycaster, which is then its root.
    HitRectRaycaster* Raycaster(const std::string& name, float cameraDepth, bool withCamera = true,
                                GameObject* parent = nullptr) {
        GameObject* go = GameObject::Create(name);
        if (parent) go->transform()->SetParent(parent->transform());
        auto* r = go->AddComponent<HitRectRaycaster>();
        if (withCamera) {
            r->camera = go->AddComponent<Camera>();
            r->camera->set_depth(cameraDepth);
        }
        return r;
    }
    // A hit with its other fields at their defaults, on a new object each time, so two hits differ
    // only in their module and in what a case edits.
    RaycastResult Hit(BaseRaycaster* module, std::string name = "hit") {
        RaycastResult r;
        r.gameObject = GameObject::Create(std::move(name));
        r.module = module;
        return r;
    }
};

TEST_F(Raycasting, ComparerPutsTheFrontHitFirst) {
    // Default sits in the middle, so the cases can use a layer drawn after it and one drawn before
    // it.
    SortingLayer::Define({"Back", "Default", "Front"});
    HitRectRaycaster* overlay = Raycaster("Overlay", 0, false);
    // The cameras differ only for Near (5 against 1). Far, FarPriority, Child and OtherRoot share
    // depth 1, so the comparison has to go on to the later rules for them.
    HitRectRaycaster* near = Raycaster("Near", 5);
    HitRectRaycaster* far = Raycaster("Far", 1);
    HitRectRaycaster* farPriority = Raycaster("FarPriority", 1);
    farPriority->sortOrder = 3;
    HitRectRaycaster* child = Raycaster("Child", 1, true, far->gameObject());
    HitRectRaycaster* otherRoot = Raycaster("OtherRoot", 1);

    struct Case {
        const char* name;
        RaycastResult front, back;
    };
    // Takes the hit by value and returns the edited copy, so a case names just the fields that
    // matter to it.
    auto with = [](RaycastResult r, auto&& edit) {
        edit(r);
        return r;
    };
    // The rules are in order of weight. Several rows give the back hit the better value in a later
    // rule, to prove that the earlier one decides: depth 2 wins although the other hit has
    // distance -5, and distance 1 wins over 2 although that hit has the lower index.
    const std::vector<Case> cases = {
        {"overlay before every camera", Hit(overlay), with(Hit(near), [](RaycastResult& r) { r.sortingOrder = 99; })},
        {"the deeper camera first", Hit(near), with(Hit(far), [](RaycastResult& r) { r.depth = 99; })},
        {"sortOrderPriority between equal cameras", Hit(farPriority), Hit(far)},
        {"the later sorting layer",
         with(Hit(far), [](RaycastResult& r) { r.sortingLayer = SortingLayer::NameToID("Front"); }), Hit(far)},
        {"Default before a layer drawn earlier", Hit(far),
         with(Hit(far), [](RaycastResult& r) { r.sortingLayer = SortingLayer::NameToID("Back"); })},
        {"the higher sortingOrder", with(Hit(far), [](RaycastResult& r) { r.sortingOrder = 2; }),
         with(Hit(far), [](RaycastResult& r) { r.depth = 5; })},
        {"the higher depth", with(Hit(far), [](RaycastResult& r) { r.depth = 2; }),
         with(Hit(far), [](RaycastResult& r) { r.distance = -5; })},
        {"depth under the same root raycaster", with(Hit(child), [](RaycastResult& r) { r.depth = 2; }),
         with(Hit(far), [](RaycastResult& r) { r.depth = 1; })},
        {"no depth across root raycasters: distance",
         with(Hit(otherRoot), [](RaycastResult& r) { r.depth = 1, r.distance = 1; }),
         with(Hit(far), [](RaycastResult& r) { r.depth = 2, r.distance = 2; })},
        {"the nearer", with(Hit(far), [](RaycastResult& r) { r.distance = 1; }),
         with(Hit(far), [](RaycastResult& r) { r.distance = 2, r.index = -1; })},
        {"the lower index", Hit(far), with(Hit(far), [](RaycastResult& r) { r.index = 1; })},
    };
    // Child's parent has a raycaster, so that one is the root; Far has none above it and is its
    // own root. Depth is compared only when the roots are equal.
    EXPECT_EQ(child->rootRaycaster(), far);
    EXPECT_EQ(far->rootRaycaster(), far);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(EventSystem::RaycastComparer(c.front, c.back));
        // Asked the other way round too: a sort needs a strict order, and a comparer that said
        // true both ways would break it.
        EXPECT_FALSE(EventSystem::RaycastComparer(c.back, c.front));
    }
}

// A pointer over an overlay panel and a camera's object at once is over the
// panel, whatever their depths.
TEST_F(Raycasting, RaycastAllAsksEveryEnabledRaycaster) {
    HitRectRaycaster* world = Raycaster("World", 3);
    // The raycaster and the ball share group 1, and the panel stays in the default one. So each
    // raycaster finds one object, and two results mean that both were asked.
    world->group = 1;
    GameObject* panel = Box("Panel", {0, 0, 100, 100});
    GameObject* ball = Box("Ball", {0, 0, 100, 100}, nullptr, 50);
    ball->GetComponent<HitRect>()->group = 1;

    auto data = std::make_shared<PointerEventData>(system);
    data->set_position({50, 50});
    std::vector<RaycastResult> results;
    system->RaycastAll(*data, results);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].gameObject.get(), panel);
    EXPECT_EQ(results[1].gameObject.get(), ball);
    EXPECT_EQ(results[1].module.get(), world);

    raycaster->set_enabled(false);
    const int before = raycaster->raycasts;
    // The same vector is passed again and ends up with one entry: old results are replaced, not
    // added to.
    system->RaycastAll(*data, results);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].gameObject.get(), ball);
    EXPECT_EQ(raycaster->raycasts, before) << "a disabled raycaster is not asked";

    // The pointer's data names the hit's camera.
    Mouse(Kind::Move, 50, 50);
    Step();
    auto mouse = module->GetLastPointerEventData(PointerEventData::kMouseLeftId);
    EXPECT_EQ(mouse->pointerEnter(), ball);
    EXPECT_EQ(mouse->enterEventCamera(), world->camera);
    EXPECT_EQ(BaseRaycaster::GetRaycasters(), (std::vector<BaseRaycaster*>{world}));
}

// Scenes hold the event system and its module with their settings.
TEST_F(Raycasting, EventSystemFromADocument) {
    // The existing system has to go first, so that the loaded one becomes the current one. From
    // here on the test uses `loaded` and not `system`.
    Object::DestroyImmediate(systemObject);
    EXPECT_EQ(EventSystem::current(), nullptr);
    // firstSelectedGameObject points to id 7, which belongs to Play, a child that comes later in
    // the document. The reference has to be resolved after the objects exist.
    Json doc = DocumentOf({ObjectDraft("UI").Child(
        ObjectDraft("Events")
            .With("EventSystem",
                  {{"pixelDragThreshold", 25}, {"sendNavigationEvents", false}, {"firstSelectedGameObject", RefTo(7)}})
            .With("StandaloneInputModule",
                  {{"repeatDelay", 0.25}, {"inputActionsPerSecond", 4}, {"verticalAxis", "Up"}})
            .With("HitRectRaycaster")
            .Child(ObjectDraft("Play").Id(7).With("HitRect", {{"rect", {0, 0, 100, 40}}})))});
    auto roots = ObjectDocument::Load(doc, nullptr, nullptr, DocumentOptions{"Assets/Test/ui.scene", {}});
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
    EventSystem* loaded = EventSystem::current();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->pixelDragThreshold(), 25);
    EXPECT_FALSE(loaded->sendNavigationEvents());
    auto* standalone = loaded->GetComponent<StandaloneInputModule>();
    ASSERT_NE(standalone, nullptr);
    EXPECT_FLOAT_EQ(standalone->repeatDelay(), 0.25f);
    EXPECT_FLOAT_EQ(standalone->inputActionsPerSecond(), 4.0f);
    EXPECT_EQ(standalone->verticalAxis(), "Up");
    // Not set in the document, so it keeps its default, while verticalAxis beside it was changed.
    EXPECT_EQ(standalone->horizontalAxis(), "Horizontal");

    GameObject* play = GameObject::Find("Play");
    // The document gives Play only a rect to be hit; the click handler is added here so that the
    // journal can show the click.
    play->AddComponent<Clicks>();
    // The first update is what picks the input module and selects the first object, so both are
    // checked only after it.
    Step();
    EXPECT_EQ(loaded->currentInputModule(), standalone);
    EXPECT_EQ(loaded->currentSelectedGameObject(), play);
    // Inside Play's rect of 100 by 40, which shows that the loaded raycaster, module and system
    // work together as the ones built in code do.
    ClickAt(10, 10);
    EXPECT_EQ(Events(), (Lines{"Play.OnPointerClick"}));
}

}  // namespace
}  // namespace engine
