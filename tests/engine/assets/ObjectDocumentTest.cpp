/*
 * Checks how JSON documents turn into game objects, templates, scenes and data assets, and how bad
 * input is reported. The types in docs list their fields in tables, which tie the names used in a
 * document to members. A typical test builds a document with ObjectDraft and DocumentOf, loads it,
 * then compares the resulting components and the logged messages. A refused field keeps its
 * default while the rest loads, whereas a document whose objects or text nest too deeply loads
 * nothing. Tests that run a table of cases capture the log and destroy what they loaded for each
 * case, so counts do not mix. Curve evaluation is tested separately at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

#include "engine/assets/AnimationCurve.h"
#include "engine/assets/ObjectDocument.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/core/detail/Scenes.h"
#include "engine/log/LogCapture.h"
#include "engine/render/Renderer.h"
#include "support/DocumentBuilder.h"
#include "support/Recorder.h"
#include "support/RuntimeTest.h"

using namespace engine;

namespace docs {

// An asset without data, used to check references: a document names it by path and the fixture's
// resolver hands it over.
class Blob : public Asset {
public:
    std::string_view GetTypeName() const override { return "Blob"; }
};

// A plain struct can be the item type of a field list as long as it declares its own table. That
// table is typed on the struct itself, while components use FieldTable<Component>.
struct Waypoint {
    std::string label;
    Vector3 at;
    static void DeclareFields(FieldTable<Waypoint>& f) {
        f.Add("label", &Waypoint::label);
        f.Add("at", &Waypoint::at);
    }
};

// No names are declared for this enumeration, so documents give it as a number: 1 loads as Run.
enum class Mode { Walk = 0, Run = 1 };

// Gathers many kinds of field in one component. Defaults such as speed 1 and title "none" differ
// from the values the template sets, so a loaded value can be told from an untouched one.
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
    // A Ref, unlike the handles above, because this is an asset: instances share it, while handles
    // to objects inside the copied tree are repointed.
    Ref<Blob> blob;
    AnimationCurve curve;
    int privateCounter = 0;  // not a field: copies start fresh

    // The string is the key a document uses. A member left out of this table is neither loaded
    // from a document nor carried over by Instantiate, as privateCounter shows.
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
// Documents name the registered type together with its namespace, as "docs.Mover".
VELOR_COMPONENT(Mover)
VELOR_COMPONENT(Recorder)

enum class Gait { Walk = 0, Trot = 2, Gallop = 5 };
// The numbers leave gaps, so a range check would not be enough: 3 lies between Trot and Gallop and
// must still be refused.
VELOR_ENUM_NAMES(Gait, "Gait", {"Walk", Gait::Walk}, {"Trot", Gait::Trot}, {"Gallop", Gait::Gallop})
enum Senses : int { kSight = 1, kSmell = 2, kHearing = 4 };
// Each name is one bit, so any sum from 0 to 7 is a valid combination, and 8 is the first number
// with an undeclared bit.
VELOR_FLAG_NAMES(Senses, "Senses", {"Sight", kSight}, {"Smell", kSmell}, {"Hearing", kHearing})

// Fields of enumerations with declared names.
class Rider : public Behaviour {
public:
    Gait gait = Gait::Walk;
    Senses senses = kSight;
    std::vector<Gait> plan;
    static void DeclareFields(FieldTable<Component>& f) {
        f.Add("gait", &Rider::gait);
        f.Add("senses", &Rider::senses);
        f.Add("plan", &Rider::plan);
    }
};
VELOR_COMPONENT(Rider)

class Settings : public DataAsset {
public:
    // This string, not the class name, is what a document gives as its "type" and what GetTypeName
    // returns.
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
        // The journal is reached through static calls and is not part of the fixture, so lines
        // from an earlier test would spoil the exact comparison in the scene test.
        Journal::Clear();
        blob = Asset::Create<docs::Blob>();
        // Used here only as a label: the documents are built in memory, and messages begin with
        // this path.
        options.fileName = "Assets/Test/doc.json";
        // Knows a single path and gives null for others, which the loader reports as an error. The
        // lambda captures the fixture, so the options must not be used after it is gone.
        options.resolveAsset = [this](const std::string& path, const std::string&, const std::string&) -> Ref<Asset> {
            return path == "Assets/Test/blob.bin" ? Ref<Asset>(blob) : nullptr;
        };
    }
    docs::Blob* blob = nullptr;
    DocumentOptions options;
};

// Ids tie the references together: the root object is 1 and its Mover 4, the child object is 2 and
// its Mover 3. So "target" and "partner" both name the child object, though target is a Transform
// handle, and "peer" names the child's Mover directly. The value of "big" is 2^53 + 1, which a
// double cannot hold, so a detour through floating point would change it.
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
                                  {"curve",
                                   {{"keys", {{{"time", 0}, {"value", 0}}, {{"time", 1}, {"value", 10}}}},
                                    {"postWrapMode", "PingPong"}}}},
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
    // Checking two copies of one template catches references that still point into the template or
    // into the other copy.
    for (GameObject* copy : {a, b}) {
        auto* m = copy->GetComponent<Mover>();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->speed, 7);
        EXPECT_EQ(m->big, 9007199254740993LL) << "64-bit integers stay exact";
        EXPECT_FLOAT_EQ(m->scale, 2.5f);
        EXPECT_TRUE(m->loop);
        EXPECT_EQ(m->mode, docs::Mode::Run);
        EXPECT_EQ(m->title, "hello");
        // The last two digits of "#FF000080" are the alpha: 0x80 is 128 of 255.
        EXPECT_NEAR(m->tint.a, 128 / 255.0f, 1e-6);
        EXPECT_FLOAT_EQ(m->area.height, 4);
        EXPECT_FLOAT_EQ(m->dir.y, -1);
        EXPECT_EQ(m->steps, (std::vector<int>{1, 2, 3}));
        ASSERT_EQ(m->route.size(), 1u);
        EXPECT_EQ(m->route[0].label, "a");
        // The keys are (0, 0) and (1, 10), so halfway between them the curve gives 5.
        EXPECT_FLOAT_EQ(m->curve.Evaluate(0.5f), 5.0f);
        EXPECT_EQ(m->curve.postWrapMode, WrapMode::PingPong);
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
    // Only references into the copied tree are repointed. The partner lies outside it, so the copy
    // refers to the same object as the source.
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
    // One error for each fault: the unknown component, the text given for speed, the undeclared
    // field, the reference to the absent id 99, the unresolved asset, and three numbers for a
    // two-part vector.
    EXPECT_EQ(log().ErrorCount(), 6) << log().Dump();
    EXPECT_TRUE(log().Contains("Assets/Test/doc.json: object 'Root' component 'No.Such.Component': unknown component type"));
    EXPECT_TRUE(log().Contains("field 'speed'"));
    EXPECT_TRUE(log().Contains("no field 'nothere'"));
    EXPECT_TRUE(log().Contains("missing.bin"));
}

TEST_F(ObjectDocumentTest, SceneDocumentsLoadThroughTheSceneManagerAndUnload) {
    Json scene = DocumentOf({ObjectDraft("A").With("Recorder"), ObjectDraft("B").Active(false).With("Recorder"),
                             ObjectDraft("C").Tag("Player").Layer(5).Euler({0, 90, 0})});
    // The lambda captures the document and the options by reference, so both must still be alive
    // when the scene is loaded. Passing s.data() puts the roots into that scene.
    SceneManager::AddBuildScene("Scenes/Doc.json", [&](Scene s) { ObjectDocument::Load(scene, nullptr, s.data(), options); });
    // Registered by path but loaded by bare file name: "Scenes/Doc.json" is reached as "Doc",
    // which is also the name the scene reports.
    SceneManager::LoadScene("Doc");
    Step();
    Scene s = SceneManager::GetActiveScene();
    EXPECT_EQ(s.name(), "Doc");
    // Inactive B counts as a root as well, although its Recorder has not been woken.
    EXPECT_EQ(s.rootCount(), 3);
    EXPECT_EQ(Journal::lines(), (std::vector<std::string>{"A.Awake", "A.OnEnable"})) << "B is inactive";
    GameObject* c = GameObject::FindWithTag("Player");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->layer(), 5);
    EXPECT_NEAR(c->transform()->eulerAngles().y, 90, 1e-3);

    SceneManager::AddBuildScene("Scenes/Empty.json", [](Scene) {});
    // Loading a scene with no content replaces the current one, which must destroy A exactly once.
    SceneManager::LoadScene("Empty");
    Step();
    EXPECT_EQ(GameObject::Find("A"), nullptr);
    EXPECT_EQ(Journal::Of("A.OnDestroy").size(), 1u);
}

TEST_F(ObjectDocumentTest, MalformedDocuments) {
    EXPECT_FALSE(ObjectDocument::Parse("{\"objects\": [", "broken.json"));
    // The position is line and column, both counted from 1: the text has 13 characters, so the
    // missing input is reported at column 14.
    EXPECT_TRUE(log().Contains(LogType::Error, "broken.json:1:14: ")) << log().Dump();
    // Valid JSON is not enough for a template: with no object in the list there is no root, and
    // the result is null.
    EXPECT_EQ(GameObjectTemplate::FromText("{\"objects\": []}", "Empty", options), nullptr);
    EXPECT_TRUE(ObjectDocument::Load(Json::array({1, 2}), nullptr, nullptr, options).empty());
    // The number in the list is not an object and is passed over; the entry after it still loads.
    auto roots = ObjectDocument::Load(Json{{"objects", {1, {{"name", "ok"}}}}}, nullptr, nullptr, options);
    EXPECT_EQ(roots.size(), 1u);
}

TEST_F(ObjectDocumentTest, TemplateAssetDestroyRemovesItsTree) {
    Ref<GameObjectTemplate> tpl = GameObjectTemplate::FromDocument(MoverTemplate(), "Mover", options);
    // A Handle does not keep the root alive, so it can show that destroying the template takes the
    // tree with it.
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
    // The document does not mention this field, so the default from the class stays.
    EXPECT_EQ(s->BaseUrl, "http://default");
    EXPECT_EQ(s->Games, (std::vector<std::string>{"paint", "puzzle"}));
    EXPECT_EQ(asset->GetTypeName(), "TestSettings");
    EXPECT_TRUE(log().Contains("no field 'Bad'"));
    // An unregistered type gives null, unlike an unknown field, which costs only a message.
    EXPECT_EQ(DataAsset::FromDocument(Json{{"type", "Nope"}}, "x", options), nullptr);
}

// Holds the expected value as a plain number for both enumerations; -1 can mean refusal because
// neither declares a negative value.
struct EnumCase {
    const char* field;
    Json value;
    int expected;  // -1: refused, the field keeps its default
};

TEST_F(ObjectDocumentTest, NamedEnumerationsTakeNamesOrDeclaredNumbers) {
    // Flag lists are combined bit by bit: Sight and Hearing give 1 | 4 = 5, and the number 6
    // stands for 2 | 4. The value 9 is 8 | 1 and is refused whole; its undeclared bit is not
    // simply dropped. A list may hold names only, so [1] fails although 1 alone is a declared
    // value.
    const EnumCase cases[] = {
        {"gait", "Trot", 2},
        {"gait", 5, 5},
        {"gait", 0, 0},
        {"gait", "trot", -1},  // names are exact
        {"gait", "Run", -1},
        {"gait", 3, -1},
        {"gait", -1, -1},
        {"gait", 2.5, -1},
        {"gait", true, -1},
        {"senses", "Smell", 2},
        {"senses", 6, 6},  // any combination of declared bits
        {"senses", 0, 0},
        {"senses", Json::array({"Sight", "Hearing"}), 5},
        {"senses", 8, -1},
        {"senses", 9, -1},
        {"senses", Json::array({"Sight", "Taste"}), -1},
        {"senses", Json::array({1}), -1},
    };
    for (const EnumCase& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.value.dump());
        // A fresh capture for each case, so the counts below cover this one load.
        LogCapture capture;
        auto roots = ObjectDocument::Load(DocumentOf({ObjectDraft("Root").With("docs.Rider", {{c.field, c.value}})}),
                                          nullptr, nullptr, options);
        ASSERT_EQ(roots.size(), 1u);
        auto* r = roots[0]->GetComponent<docs::Rider>();
        ASSERT_NE(r, nullptr);
        const int got = std::string(c.field) == "gait" ? static_cast<int>(r->gait) : static_cast<int>(r->senses);
        if (c.expected >= 0) {
            EXPECT_EQ(got, c.expected);
            EXPECT_EQ(capture.ErrorCount(), 0) << capture.Dump();
        } else {
            EXPECT_EQ(got, std::string(c.field) == "gait" ? 0 : 1) << "a refused value keeps the default";
            // The count matters as much as the value: gait 0 is both the default and an accepted
            // input, and only the error tells the two apart.
            EXPECT_EQ(capture.ErrorCount(), 1) << capture.Dump();
            EXPECT_TRUE(capture.Contains(LogType::Error, std::string("Assets/Test/doc.json: object 'Root' component "
                                                                     "'docs.Rider' field '") + c.field + "'"))
                << capture.Dump();
        }
        // Removes the object at once so that roots from earlier cases do not pile up.
        Object::DestroyImmediate(roots[0]);
    }
}

TEST_F(ObjectDocumentTest, EnumerationErrorsSayWhatTheValuesAre) {
    auto roots = ObjectDocument::Load(
        DocumentOf({ObjectDraft("Root").With("docs.Rider", {{"gait", "Run"}, {"plan", {"Walk", 7}}})}), nullptr,
        nullptr, options);
    ASSERT_EQ(roots.size(), 1u);
    // A wrong name is answered with the full list of names, while a wrong number is only said not
    // to be a value of the type.
    EXPECT_TRUE(log().Contains("field 'gait': 'Run' is not a Gait (one of Walk, Trot, Gallop)")) << log().Dump();
    EXPECT_TRUE(log().Contains("field 'plan': 7 is not a Gait value")) << log().Dump();
    EXPECT_TRUE(roots[0]->GetComponent<docs::Rider>()->plan.empty()) << "a list with a bad item is refused whole";

    // Names and declared numbers may be mixed in one list: the 5 becomes Gallop.
    auto ok = ObjectDocument::Load(DocumentOf({ObjectDraft("Ok").With("docs.Rider", {{"plan", {"Walk", 5, "Trot"}}})}),
                                   nullptr, nullptr, options);
    EXPECT_EQ(ok[0]->GetComponent<docs::Rider>()->plan,
              (std::vector<docs::Gait>{docs::Gait::Walk, docs::Gait::Gallop, docs::Gait::Trot}));
}

TEST_F(ObjectDocumentTest, UnknownMembersAreWarningsAndTheRestLoads) {
    Json doc = DocumentOf({ObjectDraft("Root")
                               .Tag("Player")
                               .Position({1, 2, 3})
                               .With("docs.Mover", {{"speed", 4}, {"route", {{{"label", "a"}, {"lable", "b"}}}}})});
    // The misspelt keys go straight into the JSON, one at each level: document, object, transform
    // and component. The fifth, "lable", sits in a route item above.
    Json& root = doc["objects"][0];
    root["actve"] = false;
    root["transform"]["postion"] = {4, 5, 6};
    root["components"][0]["enabeld"] = false;
    doc["objcts"] = Json::array();

    auto roots = ObjectDocument::Load(doc, nullptr, nullptr, options);
    ASSERT_EQ(roots.size(), 1u);
    // Unknown members around the fields and inside a struct are only warnings. An undeclared name
    // directly under a component's "fields" is an error, as the test with "nothere" shows.
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
    for (const char* line : {"Assets/Test/doc.json: object 'Root': unknown member 'actve'",
                             "Assets/Test/doc.json: object 'Root' transform: unknown member 'postion'",
                             "Assets/Test/doc.json: object 'Root' component 'docs.Mover': unknown member 'enabeld'",
                             "Assets/Test/doc.json: object 'Root' component 'docs.Mover' field 'route': unknown member "
                             "'lable'",
                             "Assets/Test/doc.json: document: unknown member 'objcts'"})
        EXPECT_TRUE(log().Contains(LogType::Warning, line)) << line << "\n" << log().Dump();
    EXPECT_EQ(log().Count(LogType::Warning), 5) << log().Dump();

    GameObject* go = roots[0];
    // The misspelt "actve" was false, so an active object shows that the value was ignored and not
    // matched to a similar name.
    EXPECT_TRUE(go->activeSelf());
    EXPECT_EQ(go->tag(), "Player");
    EXPECT_TRUE(go->transform()->localPosition() == Vector3(1, 2, 3));
    auto* m = go->GetComponent<Mover>();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->enabled());
    EXPECT_EQ(m->speed, 4);
    ASSERT_EQ(m->route.size(), 1u);
    EXPECT_EQ(m->route[0].label, "a");

    // Cleared so that the message for the data asset cannot be confused with those of the object
    // document.
    log().Clear();
    Json asset{{"type", "TestSettings"}, {"fields", {{"BaseUrl", "http://x"}}}, {"feilds", Json::object()}};
    Ref<DataAsset> settings = DataAsset::FromDocument(asset, "SettingAsset", options);
    ASSERT_TRUE(settings);
    EXPECT_EQ(dynamic_cast<docs::Settings*>(settings.get())->BaseUrl, "http://x");
    EXPECT_TRUE(log().Contains(LogType::Warning, "Assets/Test/doc.json: TestSettings: unknown member 'feilds'"))
        << log().Dump();
}

// ---- hostile documents ---------------------------------------------------------

// A template's text whose root has `levels` levels of children below it.
std::string DeepTemplateText(std::size_t levels) {
    // Needs at least one level. The root and the leaf account for the first, so each loop adds
    // levels - 1 objects: 1 gives a leaf directly under the root, 3 puts two objects between them.
    std::string text = R"({"objects": [{"name": "Root", "children": [)";
    for (std::size_t i = 1; i < levels; ++i) text += R"({"name": "n", "children": [)";
    text += R"({"name": "Leaf"})";
    for (std::size_t i = 1; i < levels; ++i) text += "]}";
    return text + "]}]}";
}

// The same as a value, built without recursion.
Json DeepTemplate(std::size_t levels) {
    // Built from the leaf upwards, wrapping the node in a new parent once per level; the last
    // parent is named Root. The result is a bare object without an "objects" list, a form the
    // template loader accepts too.
    Json node{{"name", "Leaf"}};
    for (std::size_t i = 0; i < levels; ++i) {
        Json parent{{"name", i + 1 == levels ? "Root" : "n"}, {"children", Json::array()}};
        // Moved at each step, because a copy would walk the whole chain built so far, recursing
        // once per level.
        parent["children"].push_back(std::move(node));
        node = std::move(parent);
    }
    return node;
}

// Wraps the number 1 in depth lists: 3 gives [[[1]]]. Moving keeps each step free of a recursive
// copy.
Json NestedLists(std::size_t depth) {
    Json v = 1;
    for (std::size_t i = 0; i < depth; ++i) {
        Json list = Json::array();
        list.push_back(std::move(v));
        v = std::move(list);
    }
    return v;
}

// Follows the first child only, which is enough for a chain; a root without children has depth 0.
// The loop uses no recursion, so a long chain costs no stack.
int Depth(GameObject* root) {
    int depth = 0;
    for (Transform* t = root->transform(); t->childCount() > 0; t = t->GetChild(0)) ++depth;
    return depth;
}

TEST_F(ObjectDocumentTest, DocumentsDeeperThanTheLimitLoadNothingWithOneError) {
    struct Case {
        std::string what;
        std::function<GameObjectTemplate*(const DocumentOptions&)> load;
        const char* error;  // empty: loads
    };
    // Returns a loader that builds its document when called, so a case's large input exists only
    // while that case runs. The level count is captured by value because it is a parameter of the
    // outer call.
    auto text = [](std::size_t levels) {
        return [levels](const DocumentOptions& o) { return GameObjectTemplate::FromText(DeepTemplateText(levels), "Deep", o); };
    };
    auto value = [](std::size_t levels) {
        return [levels](const DocumentOptions& o) { return GameObjectTemplate::FromDocument(DeepTemplate(levels), "Deep", o); };
    };
    // The first three cases sit on either side of the object limit, 512 and 513. Text has a limit
    // of its own, counted in brackets: a child level adds an object and a list, so 512 levels
    // reach 3 + 2 * 512 = 1027, below 1296, while 20,000 levels go far beyond it.
    const Case cases[] = {
        {"512 levels of children as text", text(512), ""},
        {"512 levels of children as a value", value(512), ""},
        {"513 levels as a value", value(513),
         "Assets/Test/doc.json: document: objects nest deeper than 512 levels of children; nothing is loaded"},
        {"20,000 levels as text", text(20000),
         "Assets/Test/doc.json: the document nests deeper than 1296 levels; nothing is loaded"},
        {"20,000 levels as a value", value(20000), "objects nest deeper than 512 levels of children"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture capture;
        Ref<GameObjectTemplate> tpl = c.load(options);
        if (*c.error == '\0') {
            ASSERT_TRUE(tpl);
            EXPECT_EQ(capture.ErrorCount(), 0) << capture.Dump();
            GameObject* copy = tpl->Instantiate();
            EXPECT_EQ(Depth(copy), 512);
            // The copy and the template are both removed, so the root count after the loop can
            // show whether a refused load left anything in the scene.
            Object::DestroyImmediate(copy);
            Object::DestroyImmediate(tpl.get());
        } else {
            EXPECT_FALSE(tpl);
            EXPECT_TRUE(capture.Contains(LogType::Error, c.error)) << capture.Dump();
            // One line for the depth, one for the template it did not give.
            EXPECT_EQ(capture.ErrorCount(), c.what.ends_with("text") ? 1 : 2) << capture.Dump();
        }
    }
    EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), 0) << "nothing is left behind";
}

TEST_F(ObjectDocumentTest, DeeplyNestedFieldValuesAreRefusedWithAShortMessage) {
    struct Case {
        std::string what;
        Json value;
        const char* error;
    };
    // Not const, because the loop moves each value out; from a const array the same std::move
    // would copy. The last two cases mark the limit: 257 levels fail on depth, while 256 pass that
    // check and fail only because a list is not a number.
    Case cases[] = {
        {"100,000 levels", NestedLists(100000), "field 'steps': the value nests deeper than 256 levels"},
        {"257 levels", NestedLists(257), "field 'steps': the value nests deeper than 256 levels"},
        {"256 levels, of the wrong type", NestedLists(256), "field 'steps': expected a whole number"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture capture;
        Json doc = DocumentOf({ObjectDraft("Root").With("docs.Mover", {{"title", "kept"}})});
        // Moved, not copied: copying a value recurses once per level.
        doc["objects"][0]["components"][0]["fields"]["steps"] = std::move(c.value);
        auto roots = ObjectDocument::Load(doc, nullptr, nullptr, options);
        ASSERT_EQ(roots.size(), 1u);
        auto* m = roots[0]->GetComponent<Mover>();
        EXPECT_EQ(m->title, "kept") << "the other fields load";
        EXPECT_TRUE(m->steps.empty());
        // An assertion, because the message is read from entries()[0] below and an empty capture
        // must stop the test first.
        ASSERT_EQ(capture.ErrorCount(), 1) << capture.Dump();
        EXPECT_TRUE(capture.Contains(LogType::Error, c.error)) << capture.Dump();
        // Without a bound, quoting the 100,000-level value would put its brackets into the log.
        EXPECT_LT(capture.entries()[0].message.size(), 200u) << "a bounded excerpt of the value";
        Object::DestroyImmediate(roots[0]);
    }

    // The same value in a data asset, and in a document's text (refused
    // before it is parsed).
    LogCapture capture;
    Json asset{{"type", "TestSettings"}, {"fields", {{"BaseUrl", "http://x"}}}};
    // The result of NestedLists is a temporary and is moved in, so the deep value is not copied.
    asset["fields"]["Games"] = NestedLists(100000);
    Ref<DataAsset> settings = DataAsset::FromDocument(asset, "SettingAsset", options);
    ASSERT_TRUE(settings);
    EXPECT_EQ(dynamic_cast<docs::Settings*>(settings.get())->BaseUrl, "http://x");
    EXPECT_TRUE(capture.Contains(LogType::Error, "TestSettings field 'Games': the value nests deeper than 256 levels"))
        << capture.Dump();
    // Brackets are balanced and the innermost list is empty, so the text is valid JSON and only
    // its depth can cause the refusal.
    const std::string text = R"({"name": "Root", "components": [{"type": "docs.Mover", "fields": {"steps": )" +
                             std::string(100000, '[') + std::string(100000, ']') + "}}]}";
    EXPECT_FALSE(GameObjectTemplate::FromText(text, "Deep", options));
    EXPECT_TRUE(capture.Contains(LogType::Error, "the document nests deeper than")) << capture.Dump();
}

TEST_F(ObjectDocumentTest, NumbersThatDoNotFitTheirFieldAreRefused) {
    struct Case {
        const char* field;  // "layer" is the object's; "sortingOrder" a SpriteRenderer's; others docs.Mover's
        Json value;
        // A double can hold each expected value exactly, including -2^63 for the 64-bit field, so
        // one type serves them all.
        std::optional<double> expected;  // none: refused, the default stays
    };
    const double nan = std::nan("");
    // The refused numbers would turn into plausible ones if merely converted: 4294967297 is 2^32 +
    // 1 and would wrap to 1, 2^40 would wrap to 0, and -0.5 would lose its fraction. 9.3e18 lies
    // just above the 64-bit maximum of about 9.22e18, and 1e300 is beyond the range of a float.
    // Whole numbers written as floating point, such as 7.0 and -0.0, are accepted.
    const Case cases[] = {
        {"layer", std::int64_t{1} << 40, std::nullopt},
        {"layer", 1e30, std::nullopt},
        {"layer", 7.0, 7},
        {"sortingOrder", std::int64_t{4294967297}, std::nullopt},
        {"sortingOrder", -5, -5},
        {"speed", 2147483647, 2147483647},
        {"speed", 2147483648LL, std::nullopt},
        {"speed", -2147483648LL, -2147483648.0},
        {"speed", -2147483649LL, std::nullopt},
        {"speed", 1e30, std::nullopt},
        {"speed", nan, std::nullopt},
        {"speed", -0.5, std::nullopt},
        {"speed", -0.0, 0},
        {"speed", std::uint64_t{18446744073709551615ULL}, std::nullopt},
        {"big", std::uint64_t{18446744073709551615ULL}, std::nullopt},
        {"big", 9.3e18, std::nullopt},
        {"big", -9223372036854775807LL - 1, -9223372036854775808.0},
        {"mode", std::int64_t{1} << 40, std::nullopt},
        {"scale", 1e300, std::nullopt},
        {"scale", nan, std::nullopt},
        {"scale", 0.25, 0.25},
        {"dir", Json::array({1e300, 0}), std::nullopt},
        {"steps", Json::array({1, std::int64_t{1} << 40}), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string field = c.field;
        SCOPED_TRACE(field + " = " + c.value.dump());
        LogCapture capture;
        ObjectDraft draft("Root");
        if (field == "sortingOrder") draft.With("SpriteRenderer", {{field, c.value}});
        else if (field != "layer") draft.With("docs.Mover", {{field, c.value}});
        Json doc = DocumentOf({draft});
        // The layer belongs to the object, not to a component, so it is written into the object's
        // own JSON.
        if (field == "layer") doc["objects"][0]["layer"] = c.value;
        auto roots = ObjectDocument::Load(doc, nullptr, nullptr, options);
        ASSERT_EQ(roots.size(), 1u);
        GameObject* go = roots[0];
        // Null in the "layer" and "sortingOrder" cases, which add no Mover; the branches below use
        // it only for Mover fields.
        auto* m = go->GetComponent<Mover>();
        double got = 0;
        if (field == "layer") got = go->layer();
        else if (field == "sortingOrder") got = go->GetComponent<Renderer>()->sortingOrder();
        else if (field == "speed") got = m->speed;
        else if (field == "big") got = static_cast<double>(m->big);
        else if (field == "mode") got = static_cast<double>(m->mode);
        else if (field == "scale") got = m->scale;
        else if (field == "dir") got = m->dir.x;
        else if (field == "steps") got = static_cast<double>(m->steps.size());
        if (c.expected) {
            EXPECT_EQ(got, *c.expected);
            EXPECT_EQ(capture.ErrorCount(), 0) << capture.Dump();
        } else {
            // Speed and scale start at 1. The others start at 0, which for "steps" means an empty
            // list: one item out of range refuses the whole list, including the valid 1.
            const double defaults = field == "speed" || field == "scale" ? 1 : 0;
            EXPECT_EQ(got, defaults) << "a refused value keeps the default";
            // Several refused values would have become the default anyway, such as 2^40 wrapping
            // to 0, so the error is what proves the refusal.
            EXPECT_EQ(capture.ErrorCount(), 1) << capture.Dump();
            EXPECT_TRUE(capture.Contains(LogType::Error, "Assets/Test/doc.json: object 'Root'")) << capture.Dump();
            EXPECT_TRUE(capture.Contains(LogType::Error, field)) << capture.Dump();
        }
        Object::DestroyImmediate(go);
    }
}

// A plain TEST without the fixture, since a curve is a value that needs no running engine.
TEST(AnimationCurveTest, EvaluatesWithTangentsAndWrapModes) {
    AnimationCurve linear = AnimationCurve::Linear(0, 0, 2, 4);
    EXPECT_FLOAT_EQ(linear.Evaluate(1), 2);
    EXPECT_FLOAT_EQ(linear.Evaluate(-1), 0) << "clamped before the first key";
    EXPECT_FLOAT_EQ(linear.Evaluate(3), 4);
    AnimationCurve ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
    EXPECT_FLOAT_EQ(ease.Evaluate(0.5f), 0.5f);
    // A cubic that is flat at both ends gives 3 * 0.01 - 2 * 0.001 = 0.028 here, well below the
    // straight line's 0.1.
    EXPECT_LT(ease.Evaluate(0.1f), 0.1f) << "flat tangents start slowly";
    linear.postWrapMode = WrapMode::Loop;
    // The keys span 0 to 2 with slope 2. Looping takes 2.5 back to 0.5, which gives 1.
    EXPECT_NEAR(linear.Evaluate(2.5f), 1, 1e-5);
    linear.postWrapMode = WrapMode::PingPong;
    // Ping-pong runs backwards after the last key: 2.5 is 0.5 past the end, so it reads at 1.5 and
    // gives 3.
    EXPECT_NEAR(linear.Evaluate(2.5f), 3, 1e-5);
    AnimationCurve empty;
    EXPECT_EQ(empty.Evaluate(1), 0);
    // AddKey returns the index of the new key. A second key at the same time is refused with -1
    // and leaves the first value, so the one remaining key gives 5 at any later time.
    EXPECT_EQ(empty.AddKey(1, 5), 0);
    EXPECT_EQ(empty.AddKey(1, 6), -1);
    EXPECT_EQ(empty.Evaluate(100), 5);
}

}  // namespace
