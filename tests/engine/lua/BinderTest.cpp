/*
 * Registers a handful of small C++ types with the Lua binder and checks, mostly from scripts, how
 * calls, values, objects and errors cross between the two languages. The bindings block describes
 * the types once, and every LuaState opens those registrations when it is created. Fixture tests
 * run scripts that assert on the Lua side, then read the C++ objects or Lua globals to confirm the
 * effect. Failing code is run through a helper that returns the error text, so messages are part
 * of what is tested. Static members such as the held callback and the live count outlive a single
 * state.
 */
#include "engine/lua/Binder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/lua/LuaState.h"
#include "support/LuaScripts.h"
#include "support/RuntimeTest.h"

namespace engine {
namespace {

// ---- test classes -----------------------------------------------------

class Probe : public Behaviour {
public:
    // Bound as a getter and setter pair, while label below is bound straight to the public field,
    // so both kinds of property are covered.
    int hp() const { return hp_; }
    void set_hp(int v) { hp_ = v; }
    // Returns what is left after the damage, so a script can check the result and the changed
    // object in one line: 25 - 5 = 20.
    int Damage(int amount) { return hp_ -= amount; }
    // Hands the same object back to Lua, which must then show up as the userdata the script
    // already holds.
    Probe* Self() { return this; }
    std::string label = "probe";

private:
    int hp_ = 10;
};

// The gap between On and Big makes sure that scripts get the declared number and not the position
// in the list.
enum class Mode { Off = 0, On = 1, Big = 5 };

// The operators aren't listed in the registration below, yet scripts use them, so the binder takes
// them from the type itself. Both orders of scaling are defined because Lua can have the number on
// either side, as in a * 2 and 2 * a.
struct Vec2 {
    double x = 0, y = 0;
    Vec2() = default;
    Vec2(double ax, double ay) : x(ax), y(ay) {}
    friend Vec2 operator+(const Vec2& a, const Vec2& b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(const Vec2& a, const Vec2& b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(const Vec2& a, double k) { return {a.x * k, a.y * k}; }
    friend Vec2 operator*(double k, const Vec2& a) { return {a.x * k, a.y * k}; }
    friend Vec2 operator/(const Vec2& a, double k) { return {a.x / k, a.y / k}; }
    Vec2 operator-() const { return {-x, -y}; }
    friend bool operator==(const Vec2& a, const Vec2& b) { return a.x == b.x && a.y == b.y; }
    // The casts cut off fractions, so (1.5, 2) would print as "(1, 2)". The check through tostring
    // uses whole numbers.
    std::string ToString() const { return "(" + std::to_string(int(x)) + ", " + std::to_string(int(y)) + ")"; }
    double Length2() const { return x * x + y * y; }
};

// A script-creatable class held by shared_ptr.
class Counter {
public:
    Counter() = default;
    Counter(int start, std::string name) : value_(start), name_(std::move(name)) {}
    int value() const { return value_; }
    const std::string& name() const { return name_; }
    int Add(int n) { return value_ += n; }
    // Each overload returns the name of its own signature, so the result tells which one the
    // binder picked.
    std::string Describe(int) const { return "int"; }
    std::string Describe(int, int) const { return "int,int"; }
    std::string Describe(double) const { return "double"; }
    std::string Describe(const std::string&) const { return "string"; }
    std::string Describe(const Vec2&) const { return "Vec2"; }

    static std::int64_t Echo64(std::int64_t v) { return v; }
    // Takes a view with a length and not a C string, so bytes after a zero byte survive the round
    // trip.
    static std::string EchoBytes(std::string_view s) { return std::string(s); }
    static int Narrow(int v) { return v; }
    static int Sum(const std::vector<int>& v) {
        int s = 0;
        for (int x : v) s += x;
        return s;
    }
    // std::map iterates in key order, so the result is sorted whatever order Lua walks its table
    // in: {b = 2, a = 1} gives "a=1", "b=2".
    static std::vector<std::string> Keys(const std::map<std::string, int>& m) {
        std::vector<std::string> k;
        for (const auto& [key, v] : m) k.push_back(key + "=" + std::to_string(v));
        return k;
    }
    static double Scale(double x, double factor) { return x * factor; }
    // The reference parameter isn't passed by scripts; it comes back as a second result after the
    // bool.
    static bool TryParse(const std::string& text, int& out) {
        try {
            std::size_t used = 0;
            out = std::stoi(text, &used);
            // std::stoi stops at the first character it can't use, so "4x" reads 4 with used = 1
            // while the size is 2, and the answer is false. Text without a number, or a number too
            // large for an int, throws and ends in the handler.
            return used == text.size();
        } catch (const std::exception&) {
            return false;
        }
    }
    // Returns nothing itself, so the two out parameters are the only results in Lua: 57 gives 5
    // and 7.
    static void Split(int v, int& tens, int& ones) {
        tens = v / 10;
        ones = v % 10;
    }
    static int Throw(const std::string& message) { throw std::runtime_error(message); }
    static int CallWith(const std::function<int(int)>& f, int v) { return f(v); }
    // Differs from CallWith in the parameter type only. A Delegate can be empty, which lets a
    // script pass nil and get the default result, 0.
    static int InvokeDelegate(const Delegate<int(int)>& d, int v) { return d(v); }
    // The lambda copies k, so the function stays valid in Lua after this call has returned.
    static std::function<int(int)> MakeAdder(int k) {
        return [k](int v) { return v + k; };
    }
    static Mode Next(Mode m) { return m == Mode::Off ? Mode::On : Mode::Big; }
    // Takes a class itself as an argument: a script passes the class table, such as Vec2, and a
    // plain table is refused.
    static std::string NameOf(const lua::ClassInfo* c) { return c->name; }
    static Vec2 Mirror(const Vec2& v) { return {v.y, v.x}; }
    // One instance for the whole process, so two calls have to compare equal in Lua although each
    // returns its own shared_ptr.
    static std::shared_ptr<Counter> Shared() {
        static auto one = std::make_shared<Counter>(7, "shared");
        return one;
    }

    // Kept by C++ past the state's lifetime.
    static inline std::function<int(int)> held;
    // Replaces the callback held before, releasing whatever it referred to. Since held is static,
    // a test that uses it has to clear it again.
    static void Hold(std::function<int(int)> f) { held = std::move(f); }

private:
    int value_ = 0;
    std::string name_ = "none";
};

double Length(const Vec2& v) { return v.Length2(); }  // an extension method

// A value type with something to destroy; counts the live copies.
struct Label {
    // Goes up in every constructor and down in the destructor, so once the garbage is collected it
    // equals the number of labels Lua still holds.
    static inline int live = 0;
    std::string text;
    explicit Label(std::string t = "a label long enough to live on the heap") : text(std::move(t)) { ++live; }
    Label(const Label& o) : text(o.text) { ++live; }
    // A moved-from label is still an object that will be destroyed, so moving has to count as
    // well. Without the increment the number would fall below the real one.
    Label(Label&& o) noexcept : text(std::move(o.text)) { ++live; }
    // Assignment neither creates nor destroys a label, so the count stays as it is.
    Label& operator=(const Label&) = default;
    ~Label() { --live; }
};

int FailingGetter(const Counter&) { throw std::runtime_error("getter failed"); }

// Properties made of free functions over the instance: the setter must
// write to the object or boxed value itself, never to a copy.
int ProbeDoubleHp(const Probe& p) { return p.hp() * 2; }
// Integer halving: 50 sets hp to 25, and an odd value would lose its remainder.
void SetProbeDoubleHp(Probe& p, int v) { p.set_hp(v / 2); }
double Vec2Sum(const Vec2& v) { return v.x + v.y; }
// Keeps y and solves for x. For (1, 2), setting the sum to 10 gives x = 10 - 2 = 8.
void SetVec2Sum(Vec2& v, double sum) { v.x = sum - v.y; }

VELOR_LUA_BINDINGS(BinderTest) {
    using namespace lua;
    // Shows the three sources a property can have: a getter and setter pair, a data member, and
    // free functions that take the instance first. GetInstanceID and IsNull aren't listed, yet
    // scripts can call them on a Probe.
    Class<Probe>("BinderTest.Probe")
        .Property("hp", &Probe::hp, &Probe::set_hp)
        .Property("label", &Probe::label)
        .Property("doubleHp", &ProbeDoubleHp, &SetProbeDoubleHp)
        .Method("Damage", &Probe::Damage)
        .Method("Self", &Probe::Self);

    // ValueType makes scripts work on copies, so a changed result leaves the value it came from
    // alone. Length is a free function, but scripts call it like a member.
    Class<Vec2>("Vec2")
        .ValueType()
        .Constructor<>()
        .Constructor<double, double>()
        .Property("x", &Vec2::x)
        .Property("y", &Vec2::y)
        .Property("sum", &Vec2Sum, &SetVec2Sum)
        .Method("Length2", &Vec2::Length2)
        .Method("Length", &Length);

    using C = Counter;
    // The dots in the name become nested tables, VelorTest, then Inner. Defaults fill parameters
    // from the right, so Counter(1) gets "unnamed", while Counter() picks the empty constructor
    // and its "none". Properties with a getter alone are read-only. The casts are needed because
    // &C::Describe names five functions.
    Class<Counter>("VelorTest.Inner.Counter")
        .Constructor<int, std::string>(Defaults(std::string("unnamed")))
        .Constructor<>()
        .Property("value", &C::value)
        .Property("name", &C::name)
        .Property("failing", &FailingGetter)
        .Method("Add", &C::Add)
        .Method("Describe", static_cast<std::string (C::*)(int) const>(&C::Describe))
        .Method("Describe", static_cast<std::string (C::*)(int, int) const>(&C::Describe))
        .Method("Describe", static_cast<std::string (C::*)(double) const>(&C::Describe))
        .Method("Describe", static_cast<std::string (C::*)(const std::string&) const>(&C::Describe))
        .Method("Describe", static_cast<std::string (C::*)(const Vec2&) const>(&C::Describe))
        .Static("Echo64", &C::Echo64)
        .Static("EchoBytes", &C::EchoBytes)
        .Static("Narrow", &C::Narrow)
        .Static("Sum", &C::Sum)
        .Static("Keys", &C::Keys)
        .Static("Scale", &C::Scale, Defaults(2.0))
        .Static("TryParse", &C::TryParse)
        .Static("Split", &C::Split)
        .Static("Throw", &C::Throw)
        .Static("CallWith", &C::CallWith)
        .Static("InvokeDelegate", &C::InvokeDelegate)
        .Static("MakeAdder", &C::MakeAdder)
        .Static("Next", &C::Next)
        .Static("NameOf", &C::NameOf)
        .Static("Mirror", &C::Mirror)
        .Static("Shared", &C::Shared)
        .Static("Hold", &C::Hold)
        .StaticProperty("Instance", &C::Shared);

    // Label has a destructor with work to do, so unlike Vec2 its values need a finaliser in Lua.
    Class<Label>("VelorTest.Label").ValueType().Constructor<std::string>().Property("text", &Label::text);

    Enum<Mode>("VelorTest.Mode", {{"Off", Mode::Off}, {"On", Mode::On}, {"Big", Mode::Big}});
}

// ---- fixture ----------------------------------------------------------

class LuaBinderTest : public RuntimeTest, public LuaScripts {
protected:
    void SetObject(const char* name, Object* o) {
        // The fixture also has a member called lua, but a name before :: is looked up among
        // namespaces and types only, so lua::Push means the namespace while lua.raw() means the
        // member. lua_setglobal then pops the value, which leaves the stack as it was.
        lua::Push(lua.raw(), o);
        lua_setglobal(lua.raw(), name);
    }
};

using LuaBinderObjects = LuaBinderTest;
using LuaBinderCalls = LuaBinderTest;
using LuaBinderValues = LuaBinderTest;
using LuaBinderCallbacks = LuaBinderTest;

// hp goes from 10 to 25 to 20 through Damage, then doubleHp reads 40, and writing 50 sets hp back
// to 25 before the script ends on 20. The comparison uses rawequal as well as ==, since an
// equality metamethod could hide two separate userdata for one object.
TEST_F(LuaBinderObjects, PropertiesMethodsAndIdentity) {
    GameObject* go = GameObject::Create("Hero");
    Probe* probe = go->AddComponent<Probe>();
    SetObject("p", probe);
    SetObject("go", go);
    Script(R"lua(
        assert(p.hp == 10)
        p.hp = 25
        assert(p:Damage(5) == 20)
        assert(p.label == "probe"); p.label = "renamed"
        assert(p.doubleHp == 40); p.doubleHp = 50
        assert(p.hp == 25, "a free setter writes to the object")
        p.hp = 20
        assert(go.name == "Hero" and go:GetInstanceID() ~= p:GetInstanceID(), "unbound classes answer Object's members")
        go.name = "Renamed"
        assert(rawequal(p, p:Self()) and p == p:Self(), "one userdata per object")
        assert(not IsNull(p) and not p:IsNull() and IsNull(nil))
        local ok, err = pcall(function() p.nosuch = 1 end)
        assert(not ok and err:find("has no property 'nosuch'"))
    )lua");
    // Reads the C++ objects directly, so a binding that changed only some Lua-side copy would fail
    // here.
    EXPECT_EQ(probe->hp(), 20);
    EXPECT_EQ(probe->label, "renamed");
    EXPECT_EQ(go->name(), "Renamed");

    // The same object pushed again from C++ is the same Lua value.
    SetObject("q", probe);
    Script("assert(rawequal(p, q))");
}

TEST_F(LuaBinderObjects, DeadObjectRaisesAndHostContinues) {
    GameObject* go = GameObject::Create("Doomed");
    SetObject("p", go->AddComponent<Probe>());
    // Destroys the component along with its owner, while the Lua global p still refers to it.
    Object::DestroyImmediate(go);

    const std::string destroyed =
        "The object of type 'BinderTest.Probe' has been destroyed but you are still trying to access it.";
    // Covers a property read and write, a method, a plain field and a member of the base class.
    // Each has to notice the dead object before touching it, and the message names the bound type.
    for (const char* access : {"return p.hp", "p.hp = 3", "p:Damage(1)", "return p.label", "return p:GetInstanceID()"}) {
        SCOPED_TRACE(access);
        EXPECT_NE(Fail(access).find(destroyed), std::string::npos) << lua.lastError().message;
    }
    Script(R"lua(
        assert(IsNull(p) and p:IsNull())
        local ok, err = pcall(function() return p.hp end)
        assert(not ok and err:find("has been destroyed", 1, true))
        survived = true
    )lua");
    // The global is set on the script's last line, so finding it shows that errors on a dead
    // object can be caught and that the state keeps running.
    EXPECT_EQ(lua.GetGlobal("survived").AsBool(), true);
}

// Counter values are shared objects, not copies: Add changes the very instance the script holds,
// and two pushes of the same C++ instance compare equal while separate ones don't. Three strings
// fit no constructor, so that error lists the candidates.
TEST_F(LuaBinderObjects, SharedObjectsConstructorsAndNamespaces) {
    Script(R"lua(
        local C = VelorTest.Inner.Counter
        assert(type(VelorTest.Inner) == "table")
        local a = C(5, "five")
        assert(a.value == 5 and a.name == "five" and a:Add(2) == 7)
        local b = C(1)                -- default for the second argument
        assert(b.name == "unnamed")
        assert(C().name == "none")
        assert(C.Shared() == C.Shared() and C.Instance == C.Shared(), "same C++ instance")
        assert(a ~= b)
        local ok, err = pcall(function() a.value = 1 end)
        assert(not ok and err:find("read-only", 1, true), err)
        ok, err = pcall(C, "x", "y", "z")
        assert(not ok and err:find("candidates"), err)
    )lua");
}

// A member function taken out of its instance (or its metatable) and
// called on something else: the usual errors, never a wrong cast.
TEST_F(LuaBinderCalls, MembersCalledOnAWrongSelfRaise) {
    GameObject* go = GameObject::Create("Hero");
    SetObject("p", go->AddComponent<Probe>());
    SetObject("go", go);
    // Puts the member functions and the metatable's own __index and __newindex into globals, so
    // that the calls below can hand them any value as self.
    Script(R"lua(
        c = VelorTest.Inner.Counter(1)
        add, describe, getId = c.Add, c.Describe, p.GetInstanceID
        index, newindex = getmetatable(c).__index, getmetatable(p).__newindex
    )lua");
    struct Case {
        const char* code;
        const char* message;
    };
    // Self is checked like any other argument before it is cast. Values, tables, strings, nil,
    // numbers and objects of another bound class are all refused by name, and c.Add(2, 3), written
    // with a dot, makes 2 the self. An overloaded method reports that no overload fits.
    for (const Case& k : {
             Case{"add(Vec2(1, 2), 1)", "bad argument #1 to 'VelorTest.Inner.Counter:Add' (VelorTest.Inner.Counter expected, got Vec2)"},
             Case{"add({}, 1)", "VelorTest.Inner.Counter expected, got table"},
             Case{"add('text', 1)", "VelorTest.Inner.Counter expected, got string"},
             Case{"add(nil, 1)", "VelorTest.Inner.Counter expected, got nil"},
             Case{"add(p, 1)", "VelorTest.Inner.Counter expected, got BinderTest.Probe"},
             Case{"c.Add(2, 3)", "VelorTest.Inner.Counter expected, got integer"},
             Case{"add(c)", "wrong number of arguments to 'VelorTest.Inner.Counter:Add' (1 given; expected VelorTest.Inner.Counter:Add(integer))"},
             Case{"describe(Vec2(1, 2), 1)", "no overload of 'VelorTest.Inner.Counter:Describe' takes (Vec2, integer)"},
             Case{"getId(c)", "Object expected, got VelorTest.Inner.Counter"},
             Case{"return index(Vec2(1, 2), 'value')", "VelorTest.Inner.Counter expected, got Vec2"},
             Case{"return index(p, 'name')", "VelorTest.Inner.Counter expected, got BinderTest.Probe"},
             Case{"newindex(c, 'hp', 3)", "BinderTest.Probe expected, got VelorTest.Inner.Counter"},
             Case{"newindex(go, 'hp', 3)", "BinderTest.Probe expected, got GameObject"},
         }) {
        SCOPED_TRACE(k.code);
        const std::string err = Fail(k.code);
        EXPECT_NE(err.find(k.message), std::string::npos) << err;
    }
    // A member taken from a derived class still serves any instance of the
    // class that declares it.
    Script(R"lua(
        assert(getId(go) == go:GetInstanceID() and getId(p) == p:GetInstanceID())
        assert(add(VelorTest.Inner.Counter(5), 1) == 6 and index(c, "value") == 1)
    )lua");
}

TEST_F(LuaBinderCalls, ExceptionsFromGettersRaiseWithTheMessage) {
    Script("c = VelorTest.Inner.Counter(1)");
    const std::string err = Fail("return c.failing");
    // Compared as a whole: the exception's text arrives without a script position in front, unlike
    // the binder's own argument errors.
    EXPECT_EQ(err, "getter failed");
    Script(R"lua(
        local ok, e = pcall(function() return c.failing end)
        assert(not ok and e == "getter failed" and c.value == 1)
    )lua");
}

TEST_F(LuaBinderCalls, OverloadsResolveByArityAndType) {
    Script("c = VelorTest.Inner.Counter()");
    struct Case {
        const char* args;
        const char* picked;
    };
    // 2.0 goes to the int overload because its value is a whole number, while 1.5 can only go to
    // double. The number of arguments is enough to tell "int,int" from the others.
    for (const Case& k : {Case{"1", "int"}, Case{"2.0", "int"}, Case{"1.5", "double"}, Case{"'s'", "string"},
                          Case{"1, 2", "int,int"}, Case{"Vec2(1, 2)", "Vec2"}}) {
        SCOPED_TRACE(k.args);
        Script(std::string("r = c:Describe(") + k.args + ")");
        EXPECT_EQ(lua.GetGlobal("r").AsString(), k.picked);
    }
    // No overload takes a boolean. The error names the types that were passed, self included, and
    // lists the signatures on offer, of which two are checked.
    const std::string err = Fail("c:Describe(true)");
    EXPECT_NE(err.find("no overload of 'VelorTest.Inner.Counter:Describe' takes (VelorTest.Inner.Counter, boolean)"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("VelorTest.Inner.Counter:Describe(integer, integer)"), std::string::npos) << err;
    EXPECT_NE(err.find("VelorTest.Inner.Counter:Describe(string)"), std::string::npos) << err;
}

TEST_F(LuaBinderCalls, DefaultsOutParametersAndArgumentErrors) {
    // Scale(3) uses the bound default, 3 * 2 = 6. Out parameters follow the return value, so
    // TryParse gives two results, and Split, which returns void, gives exactly its two. A float
    // with a whole value, 2.0, is accepted as an int.
    Script(R"lua(
        local C = VelorTest.Inner.Counter
        assert(C.Scale(3) == 6 and C.Scale(3, 3) == 9)
        local ok, n = C.TryParse("42")
        assert(ok == true and n == 42)
        ok, n = C.TryParse("4x")
        assert(ok == false)
        local tens, ones = C.Split(57)
        assert(tens == 5 and ones == 7 and select("#", C.Split(1)) == 2)
        assert(C.Narrow(2.0) == 2)
    )lua");
    struct Case {
        const char* code;
        const char* message;
    };
    // The conversions are strict: 1.5 isn't rounded, 2^40 is whole but too large for an int, and
    // the string '1' isn't read as a number. Inside a table the message gives the element's index,
    // counted from 1.
    for (const Case& k : {Case{"VelorTest.Inner.Counter.Narrow(1.5)",
                               "bad argument #1 to 'VelorTest.Inner.Counter.Narrow' (number has no integer representation)"},
                          Case{"VelorTest.Inner.Counter.Narrow(2^40)", "out of range"},
                          Case{"VelorTest.Inner.Counter.Narrow('1')", "integer expected, got string"},
                          Case{"VelorTest.Inner.Counter.Scale()", "wrong number of arguments"},
                          Case{"VelorTest.Inner.Counter.Sum({1, 'x'})", "element [2]: integer expected, got string"}}) {
        SCOPED_TRACE(k.code);
        const std::string err = Fail(k.code);
        EXPECT_NE(err.find(k.message), std::string::npos) << err;
        // rfind with position 0 can match only at the start, so a result of 0 means that the text
        // begins with the chunk name and line.
        EXPECT_EQ(err.rfind("[string \"test\"]:1:", 0), 0u) << "binder errors carry the script position: " << err;
    }
}

TEST_F(LuaBinderValues, Int64BytesContainersAndEnums) {
    // 2^53 + 1 has no exact double; a detour through one would give 2^53, which is big - 1, and
    // the check would catch it. The byte string holds a zero, a 255 and multi-byte characters, so
    // a conversion that stops at zero or expects valid text would fail.
    Script(R"lua(
        local C = VelorTest.Inner.Counter
        local big = 9007199254740993          -- 2^53 + 1, not a double
        local r = C.Echo64(big)
        assert(math.type(r) == "integer" and r == big and r ~= big - 1)
        assert(C.Echo64(math.maxinteger) == math.maxinteger and C.Echo64(math.mininteger) == math.mininteger)
        local bytes = "a\0b\255\n中文"
        assert(C.EchoBytes(bytes) == bytes and #C.EchoBytes(bytes) == #bytes)
        assert(C.Sum({1, 2, 3}) == 6 and C.Sum({}) == 0)
        local keys = C.Keys({b = 2, a = 1})
        assert(#keys == 2 and keys[1] == "a=1" and keys[2] == "b=2", "vectors come back as 1-based sequences")
        assert(VelorTest.Mode.Big == 5 and C.Next(VelorTest.Mode.Off) == VelorTest.Mode.On)
        assert(C.NameOf(VelorTest.Inner.Counter) == "VelorTest.Inner.Counter" and C.NameOf(Vec2) == "Vec2")
        assert(not pcall(C.NameOf, {}))
    )lua");
    lua_State* L = lua.raw();
    // Repeats the check on the C++ side, pushing and reading without a script. The pop takes the
    // value off again, so the stack ends as it began.
    lua::Push(L, std::int64_t{9007199254740993});
    EXPECT_EQ(lua::Stack<std::int64_t>::Get(L, -1), 9007199254740993);
    lua_pop(L, 1);
}

TEST_F(LuaBinderValues, ValueTypesCopyAndUseOperators) {
    // Changing m leaves a alone because Mirror returned a copy, yet s.sum = 10 changes s itself,
    // since the setter gets the stored value and not a copy of it. Adding a number to a vector
    // matches no operator and raises an error.
    Script(R"lua(
        local a, b = Vec2(1, 2), Vec2(3, 4)
        assert(a + b == Vec2(4, 6) and b - a == Vec2(2, 2))
        assert(a * 2 == Vec2(2, 4) and 2 * a == Vec2(2, 4) and b / 2 == Vec2(1.5, 2))
        assert(-a == Vec2(-1, -2) and tostring(a) == "(1, 2)")
        assert(a:Length2() == 5 and a:Length() == 5, "extension methods read like members")
        local m = VelorTest.Inner.Counter.Mirror(a)
        m.x = 9
        assert(a.x == 1 and a.y == 2 and m.x == 9 and m.y == 1, "values are copies")
        local ok, err = pcall(function() return a + 1 end)
        assert(not ok and err:find("no operator"))
        assert(Vec2().x == 0)
        local s = Vec2(1, 2)
        assert(s.sum == 3); s.sum = 10
        assert(s.x == 8 and s.y == 2, "a free setter writes to the value itself")
    )lua");
}

// Values with nothing to destroy carry no finaliser; the others are
// destroyed once collected.
TEST_F(LuaBinderValues, OnlyValuesWithADestructorAreFinalised) {
    // The loop makes 200 labels that are garbage after each pass, while keep holds one more. The
    // texts are long so that each label owns heap memory. Storing keep in a global lets it outlive
    // the script.
    Script(R"lua(
        assert(getmetatable(Vec2(1, 2)).__gc == nil)
        assert(getmetatable(VelorTest.Label("x")).__gc ~= nil)
        local keep = VelorTest.Label("kept while referenced, long enough for the heap")
        for i = 1, 200 do
            local l = VelorTest.Label("label number " .. i .. " long enough for the heap")
            assert(l.text:find(tostring(i), 1, true))
            local v = Vec2(i, i) + Vec2(1, 1)
            assert(v.x == i + 1)
        end
        collectgarbage(); collectgarbage()
        kept = keep
    )lua");
    EXPECT_EQ(Label::live, 1) << "only the referenced label is alive";
    // Dropping the last reference and collecting must bring the count to 0. A value left above it
    // would be a label whose destructor never ran.
    Script("kept = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(Label::live, 0);
}

TEST_F(LuaBinderCallbacks, LuaFunctionsAsStdFunctionAndDelegate) {
    Script(R"lua(
        local C = VelorTest.Inner.Counter
        assert(C.CallWith(function(x) return x * 2 end, 21) == 42)
        assert(C.InvokeDelegate(function(x) return x + 1 end, 1) == 2)
        assert(C.InvokeDelegate(nil, 1) == 0, "an empty delegate answers the default")
        local add5 = C.MakeAdder(5)
        assert(type(add5) == "function" and add5(1) == 6)
        local f = function(x) return x end
        held = f
        C.Hold(f)
    )lua");
    // Checked first because calling an empty std::function throws std::bad_function_call.
    ASSERT_TRUE(Counter::held);
    EXPECT_EQ(Counter::held(3), 3);

    // A C++ callable that came from Lua goes back as the same function.
    Script("assert(rawequal(VelorTest.Inner.Counter.CallWith, VelorTest.Inner.Counter.CallWith))");
    lua_State* L = lua.raw();
    // Leaves the pushed callable at -2 and the Lua global at -1. Raw equality shows that Lua gets
    // its own function back and not a new wrapper around the C++ one. Both are popped afterwards.
    lua::Push(L, Counter::held);
    lua_getglobal(L, "held");
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_pop(L, 2);

    // Errors inside the callback are logged; the call answers the default.
    Script("VelorTest.Inner.Counter.Hold(function() error('inside') end)");
    EXPECT_EQ(Counter::held(1), 0);
    EXPECT_TRUE(log().Contains("inside"));

    Script("VelorTest.Inner.Counter.Hold(function(x) return x * 10 end)");
    // The callback now outlives its state. Calling it gives 0 instead of 4 * 10 = 40 and logs a
    // message, without entering the closed state.
    lua.Dispose();
    // Empties the log so that the message looked for below can only come from the call after
    // disposal.
    log().Clear();
    EXPECT_EQ(Counter::held(4), 0) << "calls after disposal are skipped";
    EXPECT_TRUE(log().Contains(lua::kDisposedMessage)) << log().Dump();
    // held is static and would carry this callback into later tests.
    Counter::held = nullptr;
}

// An exception from a C++ function can be caught with pcall, its text unchanged. A callback with
// an unusable result is treated differently: the outer call succeeds with the default 0 and the
// problem goes to the log only.
TEST_F(LuaBinderCallbacks, ExceptionsBecomeCatchableLuaErrors) {
    Script(R"lua(
        local ok, err = pcall(VelorTest.Inner.Counter.Throw, "bad format in 'x,y'")
        assert(not ok and err == "bad format in 'x,y'", err)
        ok, err = pcall(VelorTest.Inner.Counter.CallWith, function(x) return "no number" end, 1)
        assert(ok and err == 0, "a callback result that does not convert answers the default")
    )lua");
    EXPECT_TRUE(log().Contains("where integer was expected"));
    EXPECT_NE(Fail("VelorTest.Inner.Counter.Throw('uncaught')"), "");
    EXPECT_EQ(lua.lastError().message, "uncaught");
    // Running one more script shows that the uncaught error didn't leave the state unusable.
    Script("after = 1");
}

TEST_F(LuaBinderCallbacks, EveryNewStateOpensTheRegistrations) {
    LuaState second;
    // This state was created apart from the fixture's, so finding the classes in it shows that
    // registrations are opened for each state and not just for the first.
    ASSERT_TRUE(second.DoString("assert(VelorTest.Inner.Counter(2).value == 2 and Vec2 and IsNull)"))
        << second.lastError().message;
    // Stays registered for every later state: no captures.
    static int opened = 0;
    // Registering runs nothing for states that already exist. The lambda captures nothing, so it
    // has to count through the static variable.
    lua::RegisterModule([](lua_State* L) {
        ++opened;
        lua_pushinteger(L, 7);
        lua_setglobal(L, "fromModule");
    });
    LuaState third;
    // Only the third state was created after the registration, so the module ran once. The second
    // state, older than that, has no such global, and AsInteger() gives an empty result there.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(third.GetGlobal("fromModule").AsInteger(), 7);
    EXPECT_FALSE(second.GetGlobal("fromModule").AsInteger());
}

}  // namespace
}  // namespace engine
