// `velor docs`: the generated reference lists what the registries hold (a
// class and a component registered here appear with no edit to the
// generator), --out rewrites only the marked section of formats.md, and
// --check fails naming the stale file.
#include "tools/docs/DocsCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/host/TestRuntime.h"
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"

namespace docstest {

// The values are 0 and 1 by default, and the reference must print them in its table for the enum.
enum class Mode { Slow, Fast };
VELOR_ENUM_NAMES(Mode, "DocsTestMode", {"Slow", Mode::Slow}, {"Fast", Mode::Fast})
enum class Layers { Ground = 1, Water = 2, Air = 4 };
// Registered as flags, so a value is written as the list of its set names and not as one name.
VELOR_FLAG_NAMES(Layers, "DocsTestLayers", {"Ground", Layers::Ground}, {"Water", Layers::Water}, {"Air", Layers::Air})

class Probe : public engine::Behaviour {
public:
    static constexpr std::string_view kTypeName = "DocsTest.Probe";
    template <typename Fields>
    static void DeclareFields(Fields& f) {
        // One field for each kind of type the generator has to describe: numbers, enum, flags,
        // vector, colour, list, handle and boolean.
        f.Add("speed", &Probe::speed);
        f.Add("count", &Probe::count);
        f.Add("mode", &Probe::mode);
        f.Add("layers", &Probe::layers);
        f.Add("offset", &Probe::offset);
        f.Add("tint", &Probe::tint);
        f.Add("tags", &Probe::tags);
        f.Add("target", &Probe::target);
        f.Add("on", &Probe::on);
    }
    // Bound with a getter alone, hence read-only in the reference.
    float doubled() const { return speed * 2; }
    float Scale(float factor, float extra) { return speed * factor + extra; }

    // Has to appear as 0.1 in the tables, not with the digits a float gains when widened to
    // double.
    float speed = 0.1f;
    int count = 3;
    Mode mode = Mode::Fast;
    // 3 is Ground (1) plus Water (2), so the default is listed as those two names.
    Layers layers = static_cast<Layers>(3);
    engine::Vector3 offset{1, 2, 3};
    engine::Color tint{1, 0.5f, 0.25f, 1};
    std::vector<std::string> tags{"a"};
    engine::Handle<engine::Transform> target;
    bool on = true;
    // Left out of DeclareFields: it reaches the reference through the Event binding below and has
    // no row in the field tables.
    engine::Event<float> onScaled;
};
VELOR_COMPONENT(Probe)

VELOR_LUA_BINDINGS(DocsTestProbe) {
    using namespace engine::lua;
    // Fields() turns what DeclareFields lists into read-write properties. The default for Scale's
    // last argument is what makes it `number?` in the printed signature.
    Class<Probe>("DocsTest.Probe")
        .Base<engine::Behaviour>()
        .Fields()
        .Property("doubled", &Probe::doubled)
        .Method("Scale", &Probe::Scale, Defaults(0.0f))
        .Event("onScaled", &Probe::onScaled);
    Enum<Mode>();
    // A second name for the class table, as a module may give one.
    RegisterModule([](lua_State* L) {
        // Pushes the DocsTest table and then its Probe entry. lua_setglobal pops the entry and
        // lua_pop the table, so the stack ends as it began. The generator must notice that both
        // names reach one class.
        lua_getglobal(L, "DocsTest");
        lua_getfield(L, -1, "Probe");
        lua_setglobal(L, "DocsProbe");
        lua_pop(L, 1);
    });
}

}  // namespace docstest

namespace {

namespace fs = std::filesystem;

// Binary, so that texts compare byte for byte. A file that cannot be opened reads as an empty
// string.
std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

const std::string kHead = "# Formats\n\nWritten by hand.\n\n";
const std::string kTail = "\n\n## Later section\n\nAlso by hand.\n";
// Hand-written text on both sides of the markers and an outdated row between them: a run must
// replace the middle and keep the rest.
const std::string kFormats = kHead + velor::kFieldsBegin + "\nstale rows\n" + velor::kFieldsEnd + kTail;

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

// Runs the command in this process and captures both streams. Each capture has to be ended before
// the next call, since GoogleTest allows one per stream at a time.
Outcome Docs(const std::vector<std::string>& args) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = velor::DocsCommand(args);
    std::string out = testing::internal::GetCapturedStdout();
    return {code, out, testing::internal::GetCapturedStderr()};
}

// Each test starts after one successful --out run over the stale formats.md. The results are kept
// as text, so a test may go on to change the files in docs_.
class DocsCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = engine::MakeTempFolder("velor-docs-test");
        docs_ = root_ / "docs";
        fs::create_directories(docs_);
        Write(docs_ / "formats.md", kFormats);
        // A fatal failure here skips the test body, so the tests can rely on generated files.
        ASSERT_EQ(Docs({"--out", docs_.string()}).code, 0);
        reference_ = Read(docs_ / "lua-reference.md");
        formats_ = Read(docs_ / "formats.md");
    }
    void TearDown() override { fs::remove_all(root_); }

    // The generated tables of one component type (up to the next heading).
    std::string Section(const std::string& text, const std::string& heading) {
        // The newlines around the heading make it match a whole line, so a longer name with the
        // same start is not taken. The search for the end begins one character later or it would
        // find this heading again.
        const std::size_t at = text.find("\n### " + heading + "\n");
        if (at == std::string::npos) return {};
        const std::size_t end = text.find("\n#", at + 1);
        return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }

    fs::path root_, docs_;
    std::string reference_, formats_;
};

TEST_F(DocsCommandTest, ReferenceListsABoundClassWithTypedMembers) {
    const std::string probe = Section(reference_, "DocsTest.Probe");
    ASSERT_FALSE(probe.empty()) << reference_.substr(0, 2000);
    // Each line is looked up by itself, so their order is not fixed. An enum field is a plain
    // integer to Lua, while formats.md names the enum.
    for (const char* line : {
             "- Kind: engine object",
             "- Base: `Behaviour`",
             "- Also reachable as: `DocsProbe`",
             "| `speed` | number | read-write |",
             "| `mode` | integer | read-write |",
             "| `offset` | Vector3 | read-write |",
             "| `tags` | {string} | read-write |",
             "| `target` | Transform | read-write |",
             "| `doubled` | number | read-only |",
             "- `DocsTest.Probe:Scale(number, number?)`",
             "- `obj.onScaled`: `event(number)`",
         })
        EXPECT_NE(probe.find(line), std::string::npos) << line << "\nin:\n" << probe;
    // The event is listed as an event, not as a property.
    EXPECT_EQ(probe.find("| `onScaled` |"), std::string::npos);

    // Both rows in one string, which also fixes their order and that nothing stands between them.
    const std::string mode = Section(reference_, "DocsTestMode");
    EXPECT_NE(mode.find("| `Slow` | 0 |\n| `Fast` | 1 |"), std::string::npos) << mode;
    // Classes come sorted by name.
    EXPECT_LT(reference_.find("\n### Behaviour\n"), reference_.find("\n### DocsTest.Probe\n"));
    EXPECT_LT(reference_.find("\n### DocsTest.Probe\n"), reference_.find("\n### GameObject\n"));
}

TEST_F(DocsCommandTest, FieldTablesGiveTypesDefaultsAndEnumNames) {
    const std::string probe = Section(formats_, "DocsTest.Probe");
    ASSERT_FALSE(probe.empty());
    // The last column is the default as JSON: enums by name, flags and vectors as arrays, an unset
    // handle as null.
    for (const char* row : {
             "| `speed` | number | `0.1` |",
             "| `count` | integer | `3` |",
             "| `mode` | DocsTestMode (Slow, Fast) | `\"Fast\"` |",
             "| `layers` | DocsTestLayers (flags: Ground, Water, Air) | `[\"Ground\",\"Water\"]` |",
             "| `offset` | Vector3 | `[1.0,2.0,3.0]` |",
             "| `tint` | Color | `[1.0,0.5,0.25,1.0]` |",
             "| `tags` | list of string | `[\"a\"]` |",
             "| `target` | reference to Transform | `null` |",
             "| `on` | boolean | `true` |",
         })
        EXPECT_NE(probe.find(row), std::string::npos) << row << "\nin:\n" << probe;
    // Engine types are there too, a base's fields within each type that has them.
    const std::string sprite = Section(formats_, "SpriteRenderer");
    EXPECT_NE(sprite.find("| `sprite` | asset Sprite | `null` |"), std::string::npos) << sprite;
    EXPECT_NE(sprite.find("| `sortingOrder` | integer | `0` |"), std::string::npos) << sprite;
    EXPECT_NE(formats_.find("\n### Transform\n"), std::string::npos);
}

TEST_F(DocsCommandTest, OnlyTheMarkedPartOfFormatsIsRewritten) {
    // rfind with position 0 tests for a prefix: the text up to and including the begin marker is
    // unchanged.
    ASSERT_EQ(formats_.rfind(kHead + velor::kFieldsBegin, 0), 0u);
    ASSERT_GE(formats_.size(), kTail.size());
    EXPECT_EQ(formats_.substr(formats_.size() - kTail.size() - std::string(velor::kFieldsEnd).size()),
              velor::kFieldsEnd + kTail);
    EXPECT_EQ(formats_.find("stale rows"), std::string::npos);
    // A second run over its own output changes nothing.
    ASSERT_EQ(Docs({"--out", docs_.string()}).code, 0);
    EXPECT_EQ(Read(docs_ / "formats.md"), formats_);
    EXPECT_EQ(Read(docs_ / "lua-reference.md"), reference_);
}

TEST_F(DocsCommandTest, CheckPassesOnFreshOutputAndNamesTheStaleFile) {
    const Outcome fresh = Docs({"--check", docs_.string()});
    EXPECT_EQ(fresh.code, 0) << fresh.err;

    struct Case {
        const char* what;
        // Null when the edit must go unnoticed, as with text outside the markers.
        const char* file;
        std::function<void(const fs::path& dir)> edit;
        int code;
    };
    // Replaces the first occurrence. The assert leaves just this lambda, not the test; it fires
    // when the generator no longer writes the row a case wants to edit.
    const auto replaceLine = [](const fs::path& file, const std::string& from, const std::string& to) {
        std::string text = Read(file);
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        Write(file, text);
    };
    const std::vector<Case> cases = {
        {"a reference line edited", "lua-reference.md",
         [&](const fs::path& d) { replaceLine(d / "lua-reference.md", "| `doubled` | number | read-only |", "| `doubled` | number | read-write |"); }, 1},
        {"a generated row edited", "formats.md",
         [&](const fs::path& d) { replaceLine(d / "formats.md", "| `count` | integer | `3` |", "| `count` | integer | `4` |"); }, 1},
        {"the reference missing", "lua-reference.md", [](const fs::path& d) { fs::remove(d / "lua-reference.md"); }, 1},
        {"hand-written text edited", nullptr,
         [&](const fs::path& d) { replaceLine(d / "formats.md", "Also by hand.", "Rewritten by hand."); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new copy for each case, so edits do not add up and docs_ stays fresh.
        const fs::path copy = root_ / "copy";
        fs::remove_all(copy);
        fs::copy(docs_, copy);
        c.edit(copy);
        const Outcome r = Docs({"--check", copy.string()});
        EXPECT_EQ(r.code, c.code) << r.err;
        if (c.file != nullptr) {
            // The message must give the full path of the stale file and the command that renews
            // it.
            EXPECT_NE(r.err.find((copy / c.file).string() + " is stale"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("velor docs --out"), std::string::npos) << r.err;
        }
    }
    // The edited line is shown with what it should be.
    replaceLine(docs_ / "lua-reference.md", "| `doubled` | number | read-only |", "| `doubled` | integer | read-only |");
    const Outcome r = Docs({"--check", docs_.string()});
    // The minus line is what the file holds, the plus line what the generator would write,
    // directly below it.
    EXPECT_NE(r.err.find("- | `doubled` | integer | read-only |\n+ | `doubled` | number | read-only |"), std::string::npos)
        << r.err;
}

TEST_F(DocsCommandTest, RefusesBadUsageAndFormatsWithoutMarkers) {
    const fs::path bare = root_ / "bare";
    fs::create_directories(bare);
    Write(bare / "formats.md", "# Formats\n\nno markers\n");
    // Has no formats.md at all, whereas `bare` has one without markers; the two must fail with
    // different messages.
    const fs::path empty = root_ / "empty";
    fs::create_directories(empty);
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* said;  // in stdout or stderr
    };
    // Exit code 2 stands for wrong usage, 1 for files the command cannot work with, 0 for the help
    // text.
    const std::vector<Case> cases = {
        {{}, 2, "--out DIR or --check DIR"},
        {{"--help"}, 0, "usage: velor docs"},
        {{"--out"}, 2, "unexpected argument --out"},
        {{"--out", docs_.string(), "--check", docs_.string()}, 2, "unexpected argument --check"},
        {{"--frobnicate"}, 2, "unexpected argument --frobnicate"},
        {{"--out", empty.string()}, 1, "cannot read"},
        {{"--check", bare.string()}, 1, "marker"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
        const Outcome r = Docs(c.args);
        EXPECT_EQ(r.code, c.code);
        // Both streams are searched together, so the test does not fix which one carries the
        // message.
        EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << r.out << r.err;
    }
    EXPECT_EQ(Read(bare / "formats.md"), "# Formats\n\nno markers\n");
    // The --out run that could not read formats.md must not leave half of its output behind.
    EXPECT_FALSE(fs::exists(empty / "lua-reference.md"));
}

}  // namespace
