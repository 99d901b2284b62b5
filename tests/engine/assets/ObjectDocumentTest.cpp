#include <gtest/gtest.h>

#include "engine/assets/AnimationCurve.h"
#include "engine/assets/ObjectDocument.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/core/detail/Scenes.h"
#include "support/DocumentBuilder.h"
#include "support/Recorder.h"
#include "support/RuntimeTest.h"

using namespace engine;

namespace docs {

class Blob : public Asset {
public:
    std::string_view GetTypeName() const override { return "Blob"; }
};

struct Waypoint {
    std::string label;
    Vector3 at;
    static void DeclareFields(FieldTable<Waypoint>& f) {
        f.Add("label", &Waypoint::label);
        f.Add("at", &Waypoint::at);
    }
};

enum class Mode { Walk = 0, Run = 1 };

class Mover : public Behaviour {
public:
    int speed = 1;
    std::int64_t big = 0;
    float scale = 1;
    bool loop = false;
    Mode mode = Mode::Walk;
    std::string title = "none";
    Color tint = Color::white();
    Rect area;
    Vector2 dir;
    Quaternion spin;
    std::vector<int> steps;
    std::vector<Waypoint> route;
    Handle<Transform> target;
    Handle<GameObject> partner;
    Handle<Mover> peer;
    Ref<Blob> blob;
    AnimationCurve curve;
    int privateCounter = 0;  // not a field: copies start fresh

    static void DeclareFields(FieldTable<Component>& f) {
        f.Add("speed", &Mover::speed);
        f.Add("big", &Mover::big);
        f.Add("scale", &Mover::scale);
        f.Add("loop", &Mover::loop);
        f.Add("mode", &Mover::mode);
        f.Add("title", &Mover::title);
        f.Add("tint", &Mover::tint);
        f.Add("area", &Mover::area);
        f.Add("dir", &Mover::dir);
        f.Add("spin", &Mover::spin);
        f.Add("steps", &Mover::steps);
        f.Add("route", &Mover::route);
        f.Add("target", &Mover::target);
        f.Add("partner", &Mover::partner);
        f.Add("peer", &Mover::peer);
        f.Add("blob", &Mover::blob);
        f.Add("curve", &Mover::curve);
    }
};
VELOR_COMPONENT(Mover)
VELOR_COMPONENT(Recorder)

class Settings : public DataAsset {
public:
    static constexpr std::string_view kTypeName = "TestSettings";
    bool IsLogEnabled = true;
    std::string BaseUrl = "http://default";
    std::vector<std::string> Games;
    static void DeclareFields(FieldTable<DataAsset>& f) {
        f.Add("IsLogEnabled", &Settings::IsLogEnabled);
        f.Add("BaseUrl", &Settings::BaseUrl);
        f.Add("Games", &Settings::Games);
    }
};
VELOR_DATA_ASSET(Settings)

}  // namespace docs

namespace {

using docs::Mover;

class ObjectDocumentTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        Journal::Clear();
        blob = Asset::Create<docs::Blob>();
        options.fileName = "Assets/Test/doc.json";
        options.resolveAsset = [this](const std::string& path, const std::string&, const std::string&) -> Ref<Asset> {
            return path == "Assets/Test/blob.bin" ? Ref<Asset>(blob) : nullptr;
        };
    }
    docs::Blob* blob = nullptr;
    DocumentOptions options;
};

Json MoverTemplate() {
    return DocumentOf({ObjectDraft("Root")
                           .Id(1)
                           .Position({1, 2, 3})
                           .With("docs.Mover",
                                 {{"speed", 7},
                                  {"big", 9007199254740993LL},
                                  {"scale", 2.5},
                                  {"loop", true},
                                  {"mode", 1},
                                  {"title", "hello"},
                                  {"tint", "#FF000080"},
                                  {"area", {1, 2, 3, 4}},
                                  {"dir", {{"x", 1}, {"y", -1}}},
                                  {"spin", {0, 0, 0, 1}},
                                  {"steps", {1, 2, 3}},
                                  {"route", {{{"label", "a"}, {"at", {1, 0, 0}}}}},
                                  {"target", RefTo(2)},
                                  {"partner", RefTo(2)},
                                  {"peer", RefTo(3)},
                                  {"blob", AssetAt("Assets/Test/blob.bin")},
                                  {"curve", {{"keys", {{{"time", 0}, {"value", 0}}, {{"time", 1}, {"value", 10}}}}}}},
                                 4)
                           .Child(ObjectDraft("Kid").Id(2).With("docs.Mover", {{"speed", 1}}, 3))});
}

TEST_F(ObjectDocumentTest, TemplateFieldsLoadAndInstancesRepointReferences) {
    Ref<GameObjectTemplate> tpl = GameObjectTemplate::FromDocument(MoverTemplate(), "Mover", options);
    ASSERT_TRUE(tpl);
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
    GameObject* root = tpl->root();
    EXPECT_FALSE(root->activeInHierarchy()) << "templates stay asleep";
    EXPECT_FALSE(GameObject::Find("Root")) << "templates are in no scene";

    GameObject* a = tpl->Instantiate();
    GameObject* b = tpl->Instantiate();
    for (GameObject* copy : {a, b}) {
        auto* m = copy->GetComponent<Mover>();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->speed, 7);
        EXPECT_EQ(m->big, 9007199254740993LL) << "64-bit integers stay exact";
        EXPECT_FLOAT_EQ(m->scale, 2.5f);
        EXPECT_TRUE(m->loop);
        EXPECT_EQ(m->mode, docs::Mode::Run);
        EXPECT_EQ(m->title, "hello");
        EXPECT_NEAR(m->tint.a, 128 / 255.0f, 1e-6);
        EXPECT_FLOAT_EQ(m->area.height, 4);
        EXPECT_FLOAT_EQ(m->dir.y, -1);
        EXPECT_EQ(m->steps, (std::vector<int>{1, 2, 3}));
        ASSERT_EQ(m->route.size(), 1u);
        EXPECT_EQ(m->route[0].label, "a");
        EXPECT_FLOAT_EQ(m->curve.Evaluate(0.5f), 5.0f);
        EXPECT_EQ(m->blob.get(), blob) << "assets are shared, not copied";
        GameObject* kid = copy->transform()->GetChild(0)->gameObject();
        EXPECT_EQ(m->target.get(), kid->transform()) << "an object reference where a component is wanted";
        EXPECT_EQ(m->partner.get(), kid);
        EXPECT_EQ(m->peer.get(), kid->GetComponent<Mover>());
        EXPECT_TRUE(copy->transform()->localPosition() == Vector3(1, 2, 3));
    }
    EXPECT_NE(a->GetComponent<Mover>()->target.get(), b->GetComponent<Mover>()->target.get());
}

TEST_F(ObjectDocumentTest, ReferencesOutsideTheCopiedTreeStay) {
    GameObject* outside = GameObject::Create("Outside");
    GameObject* src = GameObject::Create("Src");
    auto* m = src->AddComponent<Mover>();
    m->partner = outside;
    m->privateCounter = 5;
    GameObject* copy = GameObject::Instantiate(src);
    EXPECT_EQ(copy->GetComponent<Mover>()->partner.get(), outside);
    EXPECT_EQ(copy->GetComponent<Mover>()->privateCounter, 0);
}

TEST_F(ObjectDocumentTest, BadFieldsAndUnknownTypesAreLoggedAndTheRestLoads) {
    Json doc = DocumentOf({ObjectDraft("Root")
                               .With("No.Such.Component")
                               .With("docs.Mover", {{"speed", "fast"},
                                                    {"title", "kept"},
                                                    {"nothere", 1},
                                                    {"target", RefTo(99)},
                                                    {"blob", AssetAt("Assets/Test/missing.bin")},
                                                    {"dir", {1, 2, 3}}})});
    auto roots = ObjectDocument::Load(doc, nullptr, nullptr, options);
    ASSERT_EQ(roots.size(), 1u);
    auto* m = roots[0]->GetComponent<Mover>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->speed, 1) << "a bad value keeps the default";
    EXPECT_EQ(m->title, "kept");
    EXPECT_EQ(log().ErrorCount(), 6) << log().Dump();
    EXPECT_TRUE(log().Contains("Assets/Test/doc.json: object 'Root' component 'No.Such.Component': unknown component type"));
    EXPECT_TRUE(log().Contains("field 'speed'"));
    EXPECT_TRUE(log().Contains("no field 'nothere'"));
    EXPECT_TRUE(log().Contains("missing.bin"));
}

TEST_F(ObjectDocumentTest, SceneDocumentsLoadThroughTheSceneManagerAndUnload) {
    Json scene = DocumentOf({ObjectDraft("A").With("Recorder"), ObjectDraft("B").Active(false).With("Recorder"),
                             ObjectDraft("C").Tag("Player").Layer(5).Euler({0, 90, 0})});
    SceneManager::AddBuildScene("Scenes/Doc.json", [&](Scene s) { ObjectDocument::Load(scene, nullptr, s.data(), options); });
    SceneManager::LoadScene("Doc");
    Step();
    Scene s = SceneManager::GetActiveScene();
    EXPECT_EQ(s.name(), "Doc");
    EXPECT_EQ(s.rootCount(), 3);
    EXPECT_EQ(Journal::lines(), (std::vector<std::string>{"A.Awake", "A.OnEnable"})) << "B is inactive";
    GameObject* c = GameObject::FindWithTag("Player");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->layer(), 5);
    EXPECT_NEAR(c->transform()->eulerAngles().y, 90, 1e-3);

    SceneManager::AddBuildScene("Scenes/Empty.json", [](Scene) {});
    SceneManager::LoadScene("Empty");
    Step();
    EXPECT_EQ(GameObject::Find("A"), nullptr);
    EXPECT_EQ(Journal::Of("A.OnDestroy").size(), 1u);
}

TEST_F(ObjectDocumentTest, MalformedDocuments) {
    EXPECT_FALSE(ObjectDocument::Parse("{\"objects\": [", "broken.json"));
    EXPECT_TRUE(log().Contains("broken.json: malformed JSON"));
    EXPECT_EQ(GameObjectTemplate::FromText("{\"objects\": []}", "Empty", options), nullptr);
    EXPECT_TRUE(ObjectDocument::Load(Json::array({1, 2}), nullptr, nullptr, options).empty());
    auto roots = ObjectDocument::Load(Json{{"objects", {1, {{"name", "ok"}}}}}, nullptr, nullptr, options);
    EXPECT_EQ(roots.size(), 1u);
}

TEST_F(ObjectDocumentTest, TemplateAssetDestroyRemovesItsTree) {
    Ref<GameObjectTemplate> tpl = GameObjectTemplate::FromDocument(MoverTemplate(), "Mover", options);
    Handle<GameObject> root = tpl->root();
    Object::Destroy(tpl.get());
    EXPECT_TRUE(root.IsNull());
    EXPECT_TRUE(tpl.IsNull());
}

TEST_F(ObjectDocumentTest, DataAssets) {
    Json doc{{"type", "TestSettings"}, {"fields", {{"IsLogEnabled", false}, {"Games", {"paint", "puzzle"}}, {"Bad", 1}}}};
    Ref<DataAsset> asset = DataAsset::FromDocument(doc, "SettingAsset", options);
    ASSERT_TRUE(asset);
    auto* s = dynamic_cast<docs::Settings*>(asset.get());
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->IsLogEnabled);
    EXPECT_EQ(s->BaseUrl, "http://default");
    EXPECT_EQ(s->Games, (std::vector<std::string>{"paint", "puzzle"}));
    EXPECT_EQ(asset->GetTypeName(), "TestSettings");
    EXPECT_TRUE(log().Contains("no field 'Bad'"));
    EXPECT_EQ(DataAsset::FromDocument(Json{{"type", "Nope"}}, "x", options), nullptr);
}

TEST(AnimationCurveTest, EvaluatesWithTangentsAndWrapModes) {
    AnimationCurve linear = AnimationCurve::Linear(0, 0, 2, 4);
    EXPECT_FLOAT_EQ(linear.Evaluate(1), 2);
    EXPECT_FLOAT_EQ(linear.Evaluate(-1), 0) << "clamped before the first key";
    EXPECT_FLOAT_EQ(linear.Evaluate(3), 4);
    AnimationCurve ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
    EXPECT_FLOAT_EQ(ease.Evaluate(0.5f), 0.5f);
    EXPECT_LT(ease.Evaluate(0.1f), 0.1f) << "flat tangents start slowly";
    linear.postWrapMode = WrapMode::Loop;
    EXPECT_NEAR(linear.Evaluate(2.5f), 1, 1e-5);
    linear.postWrapMode = WrapMode::PingPong;
    EXPECT_NEAR(linear.Evaluate(2.5f), 3, 1e-5);
    AnimationCurve empty;
    EXPECT_EQ(empty.Evaluate(1), 0);
    EXPECT_EQ(empty.AddKey(1, 5), 0);
    EXPECT_EQ(empty.AddKey(1, 6), -1);
    EXPECT_EQ(empty.Evaluate(100), 5);
}

}  // namespace
