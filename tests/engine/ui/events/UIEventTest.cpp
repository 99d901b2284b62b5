// UI events: runtime listeners, persistent calls from documents, and the
// Lua face (AddListener / RemoveListener / RemoveAllListeners / Invoke).
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/assets/ObjectDocument.h"
#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/events/UIEvent.h"
#include "engine/ui/events/wrap_UIEvent.h"
#include "support/DocumentBuilder.h"
#include "support/LuaScripts.h"
#include "support/Recorder.h"

namespace uievents {

using namespace engine;

// A control with one event of each shape.
class Clicker : public Behaviour {
public:
    UIEvent<> onClick;
    UIEvent<float> onValue;
    UIEvent<std::string> onText;
    UIEvent<Vector2> onMove;
    UIEvent<bool> onToggle;

    // These names are the keys under which a document lists an event's calls and, through the Lua
    // binding below, the properties a script reads, as in button.onClick.
    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("onClick", &Clicker::onClick);
        f.Add("onValue", &Clicker::onValue);
        f.Add("onText", &Clicker::onText);
        f.Add("onMove", &Clicker::onMove);
        f.Add("onToggle", &Clicker::onToggle);
    }
};

// Methods the persistent calls reach by name.
class Target : public Behaviour {
public:
    // A persistent call stores a method name, and this table turns it into a function. A name
    // missing here cannot be reached from a document.
    static void DeclareMessages(MessageTable& t) {
        t.Add("Ping", &Target::Ping);
        t.Add("Take", &Target::Take);
        t.Add("Say", &Target::Say);
        // Mark takes the raw Variant instead of a typed parameter, so it can show what a call was
        // really handed: "nil" when no usable value arrives, otherwise its text.
        t.Add("Mark", MessageTable::Receiver([](Component& c, const Variant& v) {
                  Journal::Add(c.gameObject()->name() + ".Mark " + (v.IsNil() ? "nil" : v.AsString()));
              }));
    }
    void Ping() { Journal::Add(gameObject()->name() + ".Ping"); }
    // Written as tenths in a whole number to keep the text short: 0.5 becomes "Take 5".
    void Take(float v) { Journal::Add(gameObject()->name() + ".Take " + std::to_string(static_cast<int>(v * 10))); }
    void Say(std::string s) { Journal::Add(gameObject()->name() + ".Say " + s); }
};

VELOR_COMPONENT(Clicker)
VELOR_COMPONENT(Target)

VELOR_LUA_BINDINGS(UIEventTest) {
    // Fields() exposes the events declared above to scripts. Target has no binding, as no script
    // here touches it.
    lua::Class<Clicker>("uievents.Clicker").Base<Behaviour>().Fields();
}

namespace {

using Lines = std::vector<std::string>;

class UIEvents : public RuntimeLuaTest {
protected:
    // The journal is static and outlives a test, so it is emptied both before and after each one.
    void SetUp() override {
        RuntimeLuaTest::SetUp();
        Journal::Clear();
    }
    void TearDown() override {
        Journal::Clear();
        RuntimeLuaTest::TearDown();
    }
    DocumentOptions options{"Assets/Test/button.prefab", {}};
};

TEST_F(UIEvents, ListenersByTokenAndTheirOrder) {
    UIEvent<int> e;
    std::vector<std::string> seen;
    const EventToken a = e.AddListener([&](int v) { seen.push_back("a" + std::to_string(v)); });
    e.AddListener([&](int) { throw std::runtime_error("listener failed"); });
    // 0 can stand for "not added yet", because AddListener gives 0 for a listener it refuses, as
    // checked below with a null one.
    EventToken late = 0;
    // Adds another listener while the event is walking its list. The check on late keeps it to one
    // addition, or every Invoke would add one more.
    e.AddListener([&](int v) {
        seen.push_back("b" + std::to_string(v));
        // Added while invoking: from the next Invoke on.
        if (late == 0) late = e.AddListener([&](int w) { seen.push_back("late" + std::to_string(w)); });
    });
    EXPECT_EQ(e.AddListener(nullptr), 0u);

    e.Invoke(1);
    // The new listener is missing here although it was added during this very call; the second
    // Invoke shows it after b.
    EXPECT_EQ(seen, (Lines{"a1", "b1"})) << "the failing listener does not stop the others";
    EXPECT_TRUE(log().Contains("listener failed")) << log().Dump();
    seen.clear();
    EXPECT_TRUE(e.RemoveListener(a));
    // A token is good for one removal. The second try reports false and leaves the other listeners
    // alone.
    EXPECT_FALSE(e.RemoveListener(a));
    e.Invoke(2);
    EXPECT_EQ(seen, (Lines{"b2", "late2"}));

    e.RemoveAllListeners();
    EXPECT_FALSE(e.hasListeners());
    seen.clear();
    e.Invoke(3);
    EXPECT_TRUE(seen.empty());
}

// A template's button calls methods of the same document without code.
TEST_F(UIEvents, PersistentCallsFromADocument) {
    // Id 3 is the Target component on Sink, while 2 and 4 are whole objects. Both kinds are valid
    // targets: SetActive is called on the Lamp object itself, and Mark is found on the component
    // that Other carries.
    Json doc = DocumentOf(
        {ObjectDraft("Panel")
             .Id(1)
             .Child(ObjectDraft("Button").With(
                 "uievents.Clicker",
                 {{"onClick", Json::array({{{"target", RefTo(3)}, {"method", "Ping"}},
                                           {{"target", RefTo(2)}, {"method", "SetActive"}, {"argument", false}}})},
                  {"onValue", Json::array({{{"target", RefTo(3)}, {"method", "Take"}}})},
                  {"onText", Json::array({{{"target", RefTo(3)}, {"method", "Say"}, {"argument", "fixed"}}})},
                  {"onMove", Json::array({{{"target", RefTo(3)}, {"method", "Mark"}}})},
                  {"onToggle", Json::array({{{"target", RefTo(4)}, {"method", "Mark"}}})}}))
             .Child(ObjectDraft("Lamp").Id(2))
             .Child(ObjectDraft("Sink").With("uievents.Target", Json::object(), 3))
             .Child(ObjectDraft("Other").Id(4).With("uievents.Target"))});
    auto roots = ObjectDocument::Load(doc, nullptr, nullptr, options);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
    GameObject* panel = roots[0];
    auto* clicker = panel->GetComponentInChildren<Clicker>();
    ASSERT_NE(clicker, nullptr);
    GameObject* lamp = panel->transform()->Find("Lamp")->gameObject();
    Target* sink = panel->transform()->Find("Sink")->gameObject()->GetComponent<Target>();

    EXPECT_EQ(clicker->onClick.GetPersistentEventCount(), 2);
    // The order of the document's list is kept: index 0 is the component behind id 3, index 1 the
    // object behind id 2. An index past the end gives null.
    EXPECT_EQ(clicker->onClick.GetPersistentTarget(0), sink);
    EXPECT_EQ(clicker->onClick.GetPersistentTarget(1), lamp);
    EXPECT_EQ(clicker->onClick.GetPersistentMethodName(1), "SetActive");
    EXPECT_EQ(clicker->onClick.GetPersistentTarget(2), nullptr);

    clicker->onClick.AddListener([] { Journal::Add("runtime"); });
    clicker->onClick.Invoke();
    clicker->onValue.Invoke(0.5f);
    // This call has an argument in the document, and that one wins over the value the event is
    // invoked with.
    clicker->onText.Invoke("ignored");
    // A Vector2 does not reach a persistent call as an argument, so Mark records "nil". The bool
    // of the next line does, as "True".
    clicker->onMove.Invoke({1, 2});
    clicker->onToggle.Invoke(true);
    EXPECT_EQ(Journal::lines(), (Lines{"Sink.Ping", "runtime", "Sink.Take 5", "Sink.Say fixed", "Sink.Mark nil",
                                       "Other.Mark True"}))
        << "persistent calls first; the event's own argument when the call has none";
    // SetActive writes nothing to the journal, so the lamp's state is the evidence that the second
    // call of onClick ran.
    EXPECT_FALSE(lamp->activeSelf());

    // RemoveAllListeners keeps the persistent calls.
    clicker->onClick.RemoveAllListeners();
    EXPECT_EQ(clicker->onClick.GetPersistentEventCount(), 2);

    // A copy of the tree calls into the copy.
    GameObject* copy = GameObject::Instantiate(panel);
    auto* copiedClicker = copy->GetComponentInChildren<Clicker>();
    Target* copiedSink = copy->transform()->Find("Sink")->gameObject()->GetComponent<Target>();
    // Both sinks are named Sink, so the journal could not tell a call into the copy from one into
    // the original. Comparing the pointers does.
    EXPECT_EQ(copiedClicker->onClick.GetPersistentTarget(0), copiedSink);
    Journal::Clear();
    copiedClicker->onClick.Invoke();
    EXPECT_EQ(Journal::lines(), (Lines{"Sink.Ping"}));
    EXPECT_FALSE(copiedClicker->onClick.hasListeners()) << "runtime listeners are not copied";

    // What a document writes back.
    const FieldInfo* field = TypeOf<Clicker>().fields().Find("onText");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->type, "UI event calls");
    // The reference is written with the target's instance id, not with the 3 that the document
    // used, and the fixed argument is kept.
    EXPECT_EQ(field->write(static_cast<Component*>(clicker)),
              Json::array({{{"target", {{"ref", sink->GetInstanceID()}}}, {"method", "Say"}, {"argument", "fixed"}}}));

    // A target destroyed since is skipped; a method nobody has is an error.
    Object::DestroyImmediate(sink->gameObject());
    Journal::Clear();
    clicker->onValue.Invoke(1.0f);
    EXPECT_TRUE(Journal::lines().empty());
    // The target is alive but lacks the method. That is not skipped in silence but logged, with
    // the object's name and type.
    clicker->onValue.AddPersistentCall({lamp->transform(), "Nothing", {}});
    clicker->onValue.Invoke(1.0f);
    EXPECT_TRUE(log().Contains("UI event: Lamp (Transform) has no method 'Nothing'")) << log().Dump();
}

TEST_F(UIEvents, BadCallsInADocumentAreRefused) {
    // value is put in as the onClick list, and message is the part of the error that must appear.
    struct Case {
        const char* name;
        Json value;
        const char* message;
    };
    // Calls are counted from 1 in the messages. The last case has a well-formed first call and an
    // unknown id in the second, so it shows that one bad call costs the whole list. Its first call
    // names a method that B lacks, which loading does not report.
    const std::vector<Case> cases = {
        {"not a list", Json{{"target", RefTo(2)}}, "a list of calls"},
        {"not a record", Json::array({"Ping"}), "call [1]: a call is a record"},
        {"no method", Json::array({{{"target", RefTo(2)}}}), "call [1]: \"method\" must be a method name"},
        {"no target", Json::array({{{"method", "Ping"}}}), "call [1]: \"target\" must be an object reference"},
        {"unknown id",
         Json::array({{{"target", RefTo(2)}, {"method", "Ping"}}, {{"target", RefTo(9)}, {"method", "Ping"}}}),
         "call [2]: no object with id 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case, so that the count of one error is that case's own.
        LogCapture capture;
        auto roots = ObjectDocument::Load(
            DocumentOf({ObjectDraft("B").Id(2).With("uievents.Clicker", {{"onClick", c.value}})}), nullptr, nullptr,
            options);
        ASSERT_EQ(roots.size(), 1u);
        // The object and its component still load; just the event is left without calls.
        EXPECT_EQ(roots[0]->GetComponent<Clicker>()->onClick.GetPersistentEventCount(), 0);
        EXPECT_EQ(capture.ErrorCount(), 1) << capture.Dump();
        EXPECT_TRUE(capture.Contains(c.message)) << capture.Dump();
    }
    LogCapture capture;
    // The key "arg" is not one a call knows. It is reported by name as a warning, where the cases
    // above give errors.
    ObjectDocument::Load(DocumentOf({ObjectDraft("B").Id(2).With(
                             "uievents.Clicker",
                             {{"onClick", Json::array({{{"target", RefTo(2)}, {"method", "Ping"}, {"arg", 1}}})}})}),
                         nullptr, nullptr, options);
    EXPECT_EQ(capture.Count(LogType::Warning), 1) << capture.Dump();
    EXPECT_TRUE(capture.Contains("arg")) << capture.Dump();
}

TEST_F(UIEvents, LuaListenersUseTheUINames) {
    auto* clicker = GameObject::Create("Button")->AddComponent<Clicker>();
    // Gives the event one persistent call for the scripts to count. No object has that method, so
    // invoking it logs an error and the listeners must still run.
    clicker->onClick.AddPersistentCall({clicker->gameObject(), "Nothing", {}});
    lua::Push(lua->raw(), static_cast<Object*>(clicker));
    lua_setglobal(lua->raw(), "button");
    // onClick is a named global because removal goes by the function itself, and the second script
    // has to pass the same one. The listener that raises an error sits in the middle to show that
    // the one after it still runs.
    Script(R"lua(
        hits = ""
        function onClick() hits = hits .. "c" end
        button.onClick:AddListener(onClick)
        button.onClick:AddListener(function() error("listener failed") end)
        button.onClick:AddListener(function() hits = hits .. "!" end)
        button.onValue:AddListener(function(v) hits = hits .. "v" .. v end)
        button.onText:AddListener(function(s) hits = hits .. s end)
        button.onMove:AddListener(function(p) hits = hits .. tostring(p.x + p.y) end)
        assert(button.onClick:GetPersistentEventCount() == 1)
        assert(tostring(button.onClick) == "UIEvent uievents.Clicker.onClick", tostring(button.onClick))
    )lua");
    // Emptied here so that the search for "listener failed" sees the calls below and nothing
    // older.
    log().Clear();
    clicker->onClick.Invoke();
    clicker->onValue.Invoke(2.5f);
    clicker->onText.Invoke("t");
    clicker->onMove.Invoke({1, 2});
    // In order: "c" and "!" from the click, "v2.5", "t", and 1 + 2 as "3.0", since Lua writes a
    // float sum with its decimal.
    EXPECT_EQ(Global("hits"), "c!v2.5t3.0");
    EXPECT_TRUE(log().Contains("listener failed")) << log().Dump();

    // With onClick gone, the click adds just "!". Invoke(4) passes an integer, but the event
    // carries a float, so the listener sees 4.0. After RemoveAllListeners a click must leave hits
    // unchanged.
    Script(R"lua(
        hits = ""
        assert(button.onClick:RemoveListener(onClick) == true)
        assert(button.onClick:RemoveListener(function() end) == false, "a fresh closure never matches")
        button.onClick:Invoke()
        button.onValue:Invoke(4)
        assert(hits == "!v4.0", hits)
        button.onClick:RemoveAllListeners()
        button.onClick:Invoke()
        assert(hits == "!v4.0", hits)
        assert(button.onClick:GetPersistentEventCount() == 1, "persistent calls stay")
    )lua");
    EXPECT_FALSE(clicker->onClick.hasListeners());

    struct Case {
        const char* code;
        const char* message;
    };
    // With a colon call the event itself is argument 1, so the first value a script writes is
    // reported as argument 2.
    for (const Case& k : {Case{"button.onValue:Invoke('x')", "bad argument #2 to 'UIEvent:Invoke' (number expected"},
                          Case{"button.onClick:AddListener(1)",
                               "bad argument #2 to 'UIEvent:AddListener' (function expected, got integer)"},
                          Case{"button.onClick:Add(print)", "attempt to call a nil value (method 'Add')"},
                          Case{"button.onClick = print", "property 'onClick' of 'uievents.Clicker' is read-only"}}) {
        SCOPED_TRACE(k.code);
        const std::string err = Fail(k.code);
        EXPECT_NE(err.find(k.message), std::string::npos) << err;
    }

    // A disposed state's listeners leave the event.
    Script("button.onToggle:AddListener(function(on) end)");
    // Checked first, or the same question after Dispose would pass even if the script had added
    // nothing.
    ASSERT_TRUE(clicker->onToggle.hasListeners());
    // The clicker outlives the Lua state. A listener left behind would make a later Invoke call
    // into a state that is gone.
    lua->Dispose();
    EXPECT_FALSE(clicker->onToggle.hasListeners());
}

}  // namespace
}  // namespace uievents
