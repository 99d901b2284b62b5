// The asset-type table: what docs/formats.md lists, what registration
// refuses, and import settings read by the picture type.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "engine/assets/AssetImporter.h"
#include "engine/assets/AssetType.h"
#include "engine/assets/BundleFormat.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "support/RuntimeTest.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Strips spaces and tabs from both ends, so " .png " becomes ".png". A blank string has no first
// kept character and must return early, because substr with npos as its start would throw.
std::string Trim(std::string s) {
    const auto first = s.find_first_not_of(" \t");
    const auto last = s.find_last_not_of(" \t");
    return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

// extension -> type name, from the "Asset types by extension" table: the
// type is the first word of its column.
std::map<std::string, std::string> DocumentedTypes() {
    // The fixtures folder lies two levels below the project root, hence the two parent_path()
    // steps before going down into docs.
    const fs::path doc = fs::path(VELOR_TEST_FIXTURES).parent_path().parent_path() / "docs" / "formats.md";
    std::ifstream in(doc);
    // ASSERT macros need a void function, so a document that can't be opened is only recorded
    // here. The loop then reads nothing, and the caller stops on the empty map.
    EXPECT_TRUE(in) << doc;
    std::map<std::string, std::string> out;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (line.starts_with("## ")) {
            // Every "## " heading sets the flag anew, so the section ends at the next heading of
            // that level. A "### " heading doesn't match the prefix and leaves the flag as it is.
            inSection = line == "## Asset types by extension";
            continue;
        }
        // Only rows whose first cell starts with a dot count, which passes over the table's header
        // and separator rows.
        if (!inSection || !line.starts_with("| .")) continue;
        // The search starts at 1 to skip the row's leading bar. For "| .ogg, .wav | AudioClip |"
        // bar is 13, so the first cell is " .ogg, .wav " and the type cell lies between bar and
        // end.
        const auto bar = line.find('|', 1);
        const auto end = line.find('|', bar + 1);
        EXPECT_NE(end, std::string::npos) << line;
        const std::string type = Trim(line.substr(bar + 1, end - bar - 1));
        const std::string name = type.substr(0, type.find(' '));
        std::stringstream extensions(line.substr(1, bar - 1));
        std::string ext;
        while (std::getline(extensions, ext, ',')) {
            ext = Trim(ext);
            EXPECT_TRUE(ext.starts_with(".")) << line;
            // Extensions are stored without their dot, as the registry holds them. emplace reports
            // false for a key already present, which exposes an extension documented in two rows.
            EXPECT_TRUE(out.emplace(ext.substr(1), name).second) << "listed twice: " << ext;
        }
    }
    return out;
}

TEST(AssetTypeTable, MatchesTheTableInTheFormatsDocument) {
    const std::map<std::string, std::string> documented = DocumentedTypes();
    ASSERT_FALSE(documented.empty());
    std::map<std::string, std::string> registered;
    for (const AssetType* type : AssetTypes::All())
        for (const std::string& ext : type->extensions) registered.emplace(ext, type->name);
    // Comparing whole maps catches differences both ways: an extension registered but not
    // documented, and one documented but not registered.
    EXPECT_EQ(registered, documented);
    for (const auto& [ext, name] : documented) {
        const AssetType* type = AssetTypes::ForPath("Assets/Game/x." + ext);
        ASSERT_NE(type, nullptr) << ext;
        EXPECT_EQ(type->name, name) << ext;
        // The bundle code has its own lookup from path to type name, and it must agree with the
        // registry. It is asked with the lower-case form of the extension.
        EXPECT_EQ(bundle::TypeForPath("a/B." + bundle::ToLower(ext)), name);
    }
}

TEST(AssetTypeTable, LooksUpByTheLastExtensionInAnyCase) {
    struct Case {
        const char* path;
        const char* type;  // "" for none
    };
    // "b.tar.ogg" must go by "ogg" alone, and the dot in the folder "a.v2" must not give "readme"
    // an extension. A trailing dot and an unregistered extension both find no type.
    const Case cases[] = {
        {"Assets/Pics/Icon.PNG", "Texture2D"}, {"a/b.tar.ogg", "AudioClip"}, {"a.v2/readme", ""},
        {"noextension", ""},                   {"a/b.", ""},                 {"a/b.unknownext", ""},
    };
    for (const Case& c : cases) {
        const AssetType* type = AssetTypes::ForPath(c.path);
        // A null result is turned into an empty string, so that the "" cases and the named ones
        // share one comparison and null is never dereferenced.
        EXPECT_EQ(type ? type->name : std::string(), c.type) << c.path;
    }
}

// Tries a taken name with a free extension, a free name with one free and one taken extension, and
// an empty name. Refusal must be all or nothing: "velortestext" comes before the clashing "PNG",
// yet it must not be found afterwards. The upper-case "PNG" also shows that clashes are detected
// regardless of case.
TEST(AssetTypeTable, RefusesATakenNameOrExtension) {
    const std::size_t before = AssetTypes::All().size();
    EXPECT_FALSE(AssetTypes::Register({"Texture2D", {"velortestpicture"}, nullptr, {}}));
    EXPECT_FALSE(AssetTypes::Register({"VelorTestType", {"velortestext", "PNG"}, nullptr, {}}));
    EXPECT_FALSE(AssetTypes::Register({"", {"velortestext"}, nullptr, {}}));
    EXPECT_EQ(AssetTypes::All().size(), before);
    EXPECT_EQ(AssetTypes::Find("VelorTestType"), nullptr);
    EXPECT_EQ(AssetTypes::ForPath("x.velortestpicture"), nullptr);
    EXPECT_EQ(AssetTypes::ForPath("x.velortestext"), nullptr);
    EXPECT_EQ(AssetTypes::ForPath("x.png")->name, "Texture2D");
}

// Pictures imported from files in a temporary folder, with their settings.
class ImportSettingsTest : public RuntimeTest {
protected:
    // The base fixture is set up before the texture is created, and TearDown undoes things in
    // reverse order. The 4 by 2 size matters: a later test expects a sprite of width 4 when its
    // rect can't be used.
    void SetUp() override {
        RuntimeTest::SetUp();
        folder_ = MakeTempFolder("velor-import");
        Texture2D tex(4, 2);
        const auto png = tex.EncodeToPNG();
        Write("pic.png", std::string(png.begin(), png.end()));
    }
    void TearDown() override {
        fs::remove_all(folder_);
        RuntimeTest::TearDown();
    }
    // Opening the stream truncates the file, so a second Write of the same name replaces the
    // settings. The temporary stream closes at the end of the statement, before any import can
    // read the file.
    void Write(const std::string& name, std::string_view bytes) {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    }
    // Runs one import of pic.png as the given type and part. When the importer needs another
    // asset, such as the picture behind a sprite, it calls load, which comes back here. The path
    // it passes is ignored because pic.png is the only source in these tests.
    Ref<Asset> Import(const std::string& type, const std::string& part = "") {
        ImportRequest r;
        r.path = (folder_ / "pic.png").string();
        r.displayName = "pic";
        r.type = type;
        r.part = part;
        r.read = [](const std::string& path) -> std::optional<std::vector<std::uint8_t>> {
            std::ifstream in(path, std::ios::binary);
            // A file that can't be opened gives nullopt, which keeps it distinct from an empty
            // file, whose result is an empty vector.
            if (!in) return std::nullopt;
            return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
        };
        r.load = [this](const std::string&, const std::string& t, const std::string& p) { return Import(t, p); };
        return AssetImporter::Import(r);
    }
    // Must match the way the importer spells the settings file in its messages, which is the
    // picture's path plus ".meta".
    std::string MetaPath() const { return (folder_ / "pic.png.meta").string(); }

    fs::path folder_;
};

// Two misspelt members, one at the top level and one inside the second sprite, give exactly two
// warnings and no error. The nested one is named by its zero-based index, hence sprites[1].
TEST_F(ImportSettingsTest, UnknownMembersAreWarningsNamingTheFileAndTheMember) {
    Write("pic.png.meta", R"({"filterMode": 0, "wrapModes": 1,
        "sprites": [{"name": "a", "rect": [0, 0, 2, 2]}, {"name": "b", "pivtor": [0, 0]}]})");
    Ref<Asset> asset = Import("Texture2D");
    auto* tex = dynamic_cast<Texture2D*>(asset.get());
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->filterMode(), FilterMode::Point) << "known settings still apply";
    EXPECT_EQ(log().Count(LogType::Warning), 2) << log().Dump();
    EXPECT_TRUE(log().Contains(LogType::Warning, MetaPath() + ": unknown import setting 'wrapModes'")) << log().Dump();
    EXPECT_TRUE(log().Contains(LogType::Warning, MetaPath() + ": unknown import setting 'sprites[1].pivtor'"))
        << log().Dump();
    EXPECT_EQ(log().ErrorCount(), 0);
}

// The rect has two numbers instead of four and "clamp" is not an accepted spelling, so each gives
// one error, while the valid pixelsPerUnit of 10 still applies.
TEST_F(ImportSettingsTest, SettingErrorsNameTheFileAndTheMember) {
    Write("pic.png.meta", R"({"wrapMode": "clamp", "pixelsPerUnit": 10,
        "sprites": [{"name": "left", "rect": [0, 0], "pivot": [0, 0]}]})");
    Ref<Asset> asset = Import("Sprite", "left");
    auto* sprite = dynamic_cast<Sprite*>(asset.get());
    ASSERT_NE(sprite, nullptr) << log().Dump();
    EXPECT_EQ(sprite->rect().width, 4.0f) << "a broken rect falls back to the whole picture";
    EXPECT_EQ(sprite->pixelsPerUnit(), 10.0f);
    EXPECT_EQ(log().ErrorCount(), 2) << log().Dump();
    EXPECT_TRUE(log().Contains(LogType::Error, MetaPath() + ": import setting 'wrapMode': ")) << log().Dump();
    EXPECT_TRUE(log().Contains(LogType::Error, MetaPath() + ": import setting 'sprites[0].rect': ")) << log().Dump();

    log().Clear();
    // Text that doesn't parse is reported by line and column: column 3 is the "o" of "{not json".
    // The picture is imported all the same.
    Write("pic.png.meta", "{not json");
    EXPECT_NE(Import("Texture2D").get(), nullptr);
    EXPECT_TRUE(log().Contains(LogType::Error, MetaPath() + ":1:3: ")) << log().Dump();
}

// Each broken settings file is one error naming the file, however many
// imports read it: the picture and a sprite cut from it.
TEST_F(ImportSettingsTest, SettingsOfTheWrongShapeAreOneErrorNamingTheFile) {
    struct Case {
        const char* meta;
        std::string error;  // after "<file>"
    };
    // The second case fails at column 22, the closing brace after the trailing comma. The last two
    // put a faulty entry before a valid "left", so the error must name index 0.
    const Case cases[] = {
        {"{not json", ":1:3: "},
        {R"({"pixelsPerUnit": 10,})", ":1:22: "},
        {"[1, 2]", ": import settings must be a JSON object"},
        {R"({"sprites": {"name": "left"}})", ": import setting 'sprites': "},
        {R"({"sprites": [7, {"name": "left"}]})", ": import setting 'sprites[0]': "},
        {R"({"sprites": [{"name": 3}, {"name": "left"}]})", ": import setting 'sprites[0].name': "},
    };
    for (const Case& c : cases) {
        Write("pic.png.meta", c.meta);
        log().Clear();
        Ref<Asset> left = Import("Sprite", "left");
        EXPECT_EQ(log().CountContaining(MetaPath() + c.error), 1) << c.meta << "\n" << log().Dump();
        // The JSON library starts its exception texts with "[json.exception", so this shows that
        // its raw wording doesn't reach the log.
        EXPECT_EQ(log().CountContaining("json.exception"), 0) << c.meta << "\n" << log().Dump();
    }
}

// Names are accepted for both modes, while 7 and 9 match no enumerator and are refused with one
// error message for each member, leaving Bilinear and Clamp in force.
TEST_F(ImportSettingsTest, SamplingModesTakeTheirNamesAndRefuseNumbersOutsideTheEnumeration) {
    Write("pic.png.meta", R"({"filterMode": "Point", "wrapMode": "Repeat"})");
    Ref<Asset> named = Import("Texture2D");
    auto* tex = dynamic_cast<Texture2D*>(named.get());
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->filterMode(), FilterMode::Point);
    EXPECT_EQ(tex->wrapModeU(), TextureWrapMode::Repeat);
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();

    Write("pic.png.meta", R"({"filterMode": 7, "wrapMode": 9})");
    Ref<Asset> bad = Import("Texture2D");
    tex = dynamic_cast<Texture2D*>(bad.get());
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->filterMode(), FilterMode::Bilinear) << "the default stays";
    EXPECT_EQ(tex->wrapModeU(), TextureWrapMode::Clamp);
    EXPECT_TRUE(log().Contains(LogType::Error, MetaPath() + ": import setting 'filterMode': ")) << log().Dump();
    EXPECT_TRUE(log().Contains(LogType::Error, MetaPath() + ": import setting 'wrapMode': ")) << log().Dump();
}

}  // namespace
