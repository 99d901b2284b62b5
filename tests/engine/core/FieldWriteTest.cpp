// A field written the way documents hold it reads back to the same value:
// for a component with every kind of field set away from its defaults, and
// for the defaults of every registered component type.
#include <gtest/gtest.h>

#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "support/RuntimeTest.h"

namespace fieldwrite {

enum class Shape { Round, Square, Star };
VELOR_ENUM_NAMES(Shape, "FieldWriteShape", {"Round", Shape::Round}, {"Square", Shape::Square}, {"Star", Shape::Star})
enum class Sides { None = 0, Left = 1, Right = 2, Both = 3, Top = 4 };
// Both shares its bits with Left and Right (1 | 2 = 3), while Top is a bit of its own. A value can
// therefore match one name, or need several.
VELOR_FLAG_NAMES(Sides, "FieldWriteSides", {"None", Sides::None}, {"Left", Sides::Left}, {"Right", Sides::Right},
                 {"Both", Sides::Both}, {"Top", Sides::Top})

struct Knot {
    float at = 0;
    engine::Color color;
    static void DeclareFields(engine::FieldTable<Knot>& f) {
        f.Add("at", &Knot::at);
        f.Add("color", &Knot::color);
    }
};

// Declares one field for each kind of value the table can hold: numbers, a flag, enumerations,
// text, math types, lists and a handle. The initializers matter to the first test, since a field
// that was never read back would still hold them.
class Sample : public engine::Behaviour {
public:
    static constexpr std::string_view kTypeName = "FieldWrite.Sample";
    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("ratio", &Sample::ratio);
        f.Add("big", &Sample::big);
        f.Add("exact", &Sample::exact);
        f.Add("flag", &Sample::flag);
        f.Add("shape", &Sample::shape);
        f.Add("sides", &Sample::sides);
        f.Add("text", &Sample::text);
        f.Add("v2", &Sample::v2);
        f.Add("rotation", &Sample::rotation);
        f.Add("area", &Sample::area);
        f.Add("knots", &Sample::knots);
        f.Add("shapes", &Sample::shapes);
        f.Add("target", &Sample::target);
    }
    float ratio = 0;
    std::int64_t big = 0;
    double exact = 0;
    bool flag = false;
    Shape shape = Shape::Round;
    Sides sides = Sides::None;
    std::string text;
    engine::Vector2 v2;
    engine::Quaternion rotation;
    engine::Rect area;
    std::vector<Knot> knots;
    std::vector<Shape> shapes;
    // Stays unset in the tests, so it covers the empty handle, which is written as null.
    engine::Handle<engine::Transform> target;
};
VELOR_COMPONENT(Sample)

}  // namespace fieldwrite

namespace {

using engine::Json;

// f.read needs a context to be passed. This one adds nothing to the base.
struct NoAssets : engine::FieldContext {};

class FieldWriteTest : public RuntimeTest {};

// Writes each field of a, reads the result into b, which still has its defaults, and writes b
// again. The direct comparisons after the loop are needed because a writer that lost the same
// detail both times would still give two equal Json values.
TEST_F(FieldWriteTest, SetValuesReadBackAsWritten) {
    using namespace fieldwrite;
    auto* go = engine::GameObject::Create("a");
    auto* a = go->AddComponent<Sample>();
    a->ratio = 0.3f;
    // Needs 61 bits, more than the 53 a double holds exactly, so a detour through a double would
    // lose the final + 1.
    a->big = (std::int64_t{1} << 60) + 1;
    a->exact = 1.0 / 3.0;
    a->flag = true;
    a->shape = Shape::Star;
    a->sides = static_cast<Sides>(5);  // Left | Top: no one name covers it
    a->text = "quote \" and | bar";
    a->v2 = {-1.5f, 1e-7f};
    // Already of unit length (4 * 0.25 = 1), so normalizing it would not change the components.
    a->rotation = engine::Quaternion(0.5f, 0.5f, 0.5f, 0.5f);
    a->area = {1, 2, 30, 40};
    a->knots = {{0.25f, engine::Color(1, 0, 0, 0.5f)}, {1, engine::Color(0, 0, 1, 1)}};
    a->shapes = {Shape::Square, Shape::Round};
    auto* b = engine::GameObject::Create("b")->AddComponent<Sample>();

    const auto& fields = a->type().fields().fields;
    // Keeps the loop honest: it covers the 13 fields declared above, and a field added to or
    // dropped from the table has to be reflected here.
    ASSERT_EQ(fields.size(), 13u);
    NoAssets ctx;
    for (const engine::FieldInfo& f : fields) {
        SCOPED_TRACE(f.name);
        const Json written = f.write(a);
        ASSERT_NO_THROW(f.read(b, written, ctx)) << written.dump();
        EXPECT_EQ(f.write(b), written);
    }
    EXPECT_EQ(b->ratio, 0.3f);
    EXPECT_EQ(b->big, a->big);
    EXPECT_EQ(b->exact, a->exact);
    EXPECT_EQ(b->sides, a->sides);
    EXPECT_EQ(b->knots.size(), 2u);
    EXPECT_EQ(b->knots[0].color.a, 0.5f);
    // Shapes documents are written in: names for enumerations, short decimals.
    const auto write = [&](const char* name) { return a->type().fields().Find(name)->write(a).dump(); };
    // 0.3f widened to a double is about 0.3000000119, so "0.3" shows that the short decimal of the
    // float itself is written.
    EXPECT_EQ(write("ratio"), "0.3");
    EXPECT_EQ(write("shape"), "\"Star\"");
    // 5 has bits 1 and 4. Both (3) is not listed because bit 2 is missing.
    EXPECT_EQ(write("sides"), "[\"Left\",\"Top\"]");
    EXPECT_EQ(write("shapes"), "[\"Square\",\"Round\"]");
    // Whole floats keep a decimal point: the 1 given for the second knot comes out as 1.0.
    EXPECT_EQ(write("knots"), "[{\"at\":0.25,\"color\":[1.0,0.0,0.0,0.5]},{\"at\":1.0,\"color\":[0.0,0.0,1.0,1.0]}]");
    EXPECT_EQ(write("target"), "null");
}

TEST_F(FieldWriteTest, EveryRegisteredTypesDefaultsReadBack) {
    NoAssets ctx;
    int checked = 0;
    for (const engine::ComponentType* type : engine::ComponentType::All()) {
        // A type without a create function cannot be added to an object here.
        if (!type->create) continue;
        SCOPED_TRACE(type->name);
        auto* from = engine::GameObject::Create("from");
        auto* to = engine::GameObject::Create("to");
        // On an inactive object AddComponent does not run Awake, so the fields are compared as the
        // constructor left them.
        from->SetActive(false);
        to->SetActive(false);
        // An object has its Transform from the start, so that one is used instead of adding
        // another.
        const bool transform = type == &engine::TypeOf<engine::Transform>();
        engine::Component* a = transform ? from->transform() : from->AddComponent(*type);
        engine::Component* b = transform ? to->transform() : to->AddComponent(*type);
        ASSERT_TRUE(a && b);
        for (const engine::FieldInfo& f : type->fields().fields) {
            SCOPED_TRACE(f.name);
            const Json written = f.write(a);
            // Assets would need a loader to resolve; none is set by default here.
            if (written.dump().find("\"asset\"") != std::string::npos) continue;
            ASSERT_NO_THROW(f.read(b, written, ctx)) << written.dump();
            EXPECT_EQ(f.write(b), written);
            EXPECT_FALSE(f.type.empty());
            ++checked;
        }
        // Removes both objects before the next type, so no pair is left behind to affect later
        // ones.
        engine::Object::DestroyImmediate(from);
        engine::Object::DestroyImmediate(to);
    }
    // Without this the test would also pass when the registry is empty or every field was skipped.
    EXPECT_GT(checked, 20);
}

}  // namespace
