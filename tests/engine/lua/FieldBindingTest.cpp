// One field list per component: documents, Instantiate and scripts all reach
// a field through its setter (member or free function), scripts read what
// the getter answers, and data-only fields stay out of scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/assets/ObjectDocument.h"
#include "engine/core/GameObject.h"
#include "engine/log/LogCapture.h"
#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "support/LuaScripts.h"
#include "support/RuntimeTest.h"

namespace fieldtest {

// A component with one field for each way of declaring it: member setter with getter, free setter,
// plain member and data only. The two counters record setter calls, which is how the tests tell a
// write through the setter from one straight into the member.
class Gauge : public engine::Behaviour {
public:
    static constexpr std::string_view kTypeName = "FieldTest.Gauge";
    int level() const { return level_; }
    void set_level(int v) {
        level_ = std::clamp(v, 0, 10);
        // Counts calls, not changes: a clamped or repeated value adds one too.
        ++levelSets;
    }
    // What scripts read: in percent mode, the level out of 100.
    int reading() const { return percent ? level_ * 10 : level_; }

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        // Storage, write path and script read path are three separate arguments. With percent on,
        // a script that writes 4 stores 4 and reads back 40.
        f.Add("level", &Gauge::level_, &Gauge::set_level, &Gauge::reading);
        f.Add("percent", &Gauge::percent);
        // A setter that isn't a member function takes the component as its first parameter.
        f.Add("label", &Gauge::label, &SetLabel);
        f.Add("scale", &Gauge::scale);
        // Documents and copies carry this field, but scripts read nil from it and get an error
        // when they assign it.
        f.AddData("note", &Gauge::note);
    }
    static void SetLabel(Gauge& g, std::string text) {
        g.label = std::move(text);
        ++g.labelSets;
    }

    std::string label;
    float scale = 1;
    bool percent = false;
    std::string note;
    int levelSets = 0;  // private state: starts fresh in a copy
    int labelSets = 0;

private:
    int level_ = 0;
};
VELOR_COMPONENT(Gauge)

// A subclass adds its own field; the base's stay with the base's class.
class Dial : public Gauge {
public:
    static constexpr std::string_view kTypeName = "FieldTest.Dial";
    template <typename Fields>
    static void DeclareFields(Fields& f) {
        // Takes in the base's list first, so that a document can set level or label on a Dial just
        // like turns. A subclass that leaves this call out declares its own fields alone.
        Gauge::DeclareFields(f);
        f.Add("turns", &Dial::turns);
    }
    int turns = 0;
};
VELOR_COMPONENT(Dial)

// Lists its fields in the header but has no VELOR_COMPONENT line.
class Unlisted : public engine::Behaviour {
public:
    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("count", &Unlisted::count);
    }
    int count = 0;
};

}  // namespace fieldtest

VELOR_LUA_BINDINGS(FieldBindingTest) {
    using namespace engine::lua;
    // Fields() draws the properties from DeclareFields, so none are named here. Dial gives Gauge
    // as its base, and that is how a script reaches dial.level.
    Class<fieldtest::Gauge>("FieldTest.Gauge").Base<engine::Behaviour>().Fields();
    Class<fieldtest::Dial>("FieldTest.Dial").Base<fieldtest::Gauge>().Fields();
}

namespace engine {
namespace {

using fieldtest::Dial;

class FieldBindingTest : public RuntimeTest, public LuaScripts {
protected:
    DocumentOptions options{"Assets/Test/gauge.json", nullptr};
};

// level lies outside 0 to 10, so the result shows whether set_level ran: a direct write would
// leave 42. percent is absent and keeps its default, false.
const char* const kDialDocument = R"json({"name": "Dial", "components": [{"type": "FieldTest.Dial",
    "fields": {"level": 42, "label": "fuel", "scale": 2.5, "note": "kept", "turns": 3}}]})json";

TEST_F(FieldBindingTest, DocumentsAndCopiesGoThroughTheSetters) {
    LogCapture log;
    ObjectDocument::Load(Json::parse(kDialDocument), nullptr, nullptr, options);
    EXPECT_EQ(log.ErrorCount(), 0) << log.Dump();
    Dial* loaded = GameObject::Find("Dial")->GetComponent<Dial>();
    ASSERT_NE(loaded, nullptr);

    // The same document as a template: nothing is looked up by name here, the copy comes straight
    // from Instantiate.
    GameObjectTemplate* tpl = GameObjectTemplate::FromDocument(Json::parse(kDialDocument), "dial", options);
    ASSERT_NE(tpl, nullptr);
    Dial* copy = tpl->Instantiate()->GetComponent<Dial>();
    ASSERT_NE(copy, nullptr);

    // Both ways of making a Dial must end in the same state, counters included.
    for (const Dial* d : {loaded, copy}) {
        SCOPED_TRACE(d == loaded ? "loaded" : "copy");
        EXPECT_EQ(d->level(), 10);  // clamped by set_level
        // Exactly one call each. A copy that took over the counter and then used the setter would
        // show 2, and one that wrote the member directly would show 0 or 1 without the clamp being
        // its own work.
        EXPECT_EQ(d->levelSets, 1);
        EXPECT_EQ(d->label, "fuel");
        EXPECT_EQ(d->labelSets, 1);
        EXPECT_FLOAT_EQ(d->scale, 2.5f);
        EXPECT_EQ(d->note, "kept");
        EXPECT_EQ(d->turns, 3);
    }
}

TEST_F(FieldBindingTest, ScriptsUseTheSameSettersAndGetters) {
    Dial* d = GameObject::Create("Dial")->AddComponent<Dial>();
    Script(R"lua(
        local dial = GameObject.Find("Dial"):GetComponent(FieldTest.Dial)
        dial.level = 42
        assert(dial.level == 10, dial.level)
        dial.percent = true
        assert(dial.level == 100, dial.level)
        dial.level = 4
        assert(dial.level == 40, dial.level)
        dial.label = "oil"
        assert(dial.label == "oil", dial.label)
        dial.scale = 3
        dial.turns = 7
        assert(dial.scale == 3 and dial.turns == 7)
        -- a data-only field is not a property
        assert(dial.note == nil)
        local ok, err = pcall(function() dial.note = "x" end)
        assert(not ok and err:find("has no property 'note'"), err)
    )lua");
    // The script assigns level twice, 42 and then 4. Reading it and switching percent don't go
    // through set_level.
    EXPECT_EQ(d->levelSets, 2);
    // level() gives the stored number, whereas the script has just read the same field as 40
    // through reading().
    EXPECT_EQ(d->level(), 4);
    EXPECT_TRUE(d->percent);
    EXPECT_EQ(d->labelSets, 1);
    EXPECT_EQ(d->turns, 7);
}

TEST_F(FieldBindingTest, AHeaderFieldListWithoutRegistrationIsReported) {
    LogCapture log;
    // The type is still known but its list is empty: declaring count in the class is not enough.
    // The capture is in place before this query so that it sees the message.
    EXPECT_TRUE(TypeOf<fieldtest::Unlisted>().fields().fields.empty());
    EXPECT_TRUE(log.Contains("VELOR_COMPONENT")) << log.Dump();
}

}  // namespace
}  // namespace engine
