// Paths from scripts, through the Lua functions that read and write files,
// on real files, folders, links and a pipe in the test's temporary folder.
#include "engine/app/ScriptPath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/app/Application.h"
#include "support/LuaScripts.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Builds a folder tree in which the same outside file can be reached directly, through ".." and
// through links. The links are real, because a check on the text of a path alone would not notice
// them.
class ScriptPaths : public RuntimeLuaTest {
protected:
    void SetUp() override {
        // The base class has to run first, since rt() and its folders are used right after it.
        RuntimeLuaTest::SetUp();
        root = rt().root();
        data = rt().dataPath();
        package = root / "package";
        fs::create_directories(data / "sub");
        fs::create_directories(package / "StreamingAssets");
        // The package folder is made by this fixture, so the environment has to be told where it
        // is before a script can reach it.
        Application::environment().set_dataPath(package.string());
        Application::environment().set_streamingAssetsPath((package / "StreamingAssets").string());
        WriteFile(root / "outside.bin");
        WriteFile(data / "inside.bin");
        WriteFile(package / "StreamingAssets" / "shipped.bin");
        // All three links have names inside the data folder. One leads to a file outside, one to
        // the folder above, and one to a target that does not exist, so only following the link
        // shows where it ends.
        fs::create_symlink(root / "outside.bin", data / "escape");
        fs::create_symlink(root, data / "linkdir");
        fs::create_symlink(root / "made-through-link.png", data / "dangling");
        // Opening a pipe for reading normally blocks until a writer appears, so it has to be
        // refused before it is opened or the test would hang.
        ASSERT_EQ(mkfifo((data / "pipe").c_str(), 0600), 0);
        // The paths go into single-quoted Lua strings, so they must not contain a quote or a
        // backslash.
        Script("root, data, cache, package = '" + root.string() + "', '" + data.string() + "', '" +
               rt().cachePath().string() + "', '" + package.string() + "'");
    }
    // The content is deliberately no bundle. An allowed read passes the path check and then simply
    // fails to load, without raising a Lua error.
    static void WriteFile(const fs::path& p) { std::ofstream(p, std::ios::binary) << "not a bundle"; }

    fs::path root, data, package;
};

TEST_F(ScriptPaths, OnlyTheDataCacheAndPackageFoldersAreReachable) {
    struct Case {
        const char* call;     // Lua; `p` is the path expression
        const char* path;     // a Lua expression
        const char* refused;  // the reason, or "" when the call goes through
        const char* made;     // a file the call writes (below the test root), or ""
    };
    const char* read = "AssetBundle.LoadFromFile(p)";
    const char* write = "ScreenCapture.CaptureScreenshot(p)";
    // Relative paths start at the data folder. For 'sub/../../outside.bin', the first ".." cancels
    // sub and the second leaves the data folder, so it is refused, while data ..
    // '/sub/../inside.bin' ends inside and is allowed. Writing to shots/a.png also has to create
    // the shots folder.
    const Case cases[] = {
        {read, "root .. '/outside.bin'", "outside the data, cache and package folders", ""},
        {read, "'../outside.bin'", "outside the data", ""},
        {read, "'sub/../../outside.bin'", "outside the data", ""},
        {read, "'escape'", "outside the data", ""},
        {read, "'linkdir/outside.bin'", "outside the data", ""},
        {read, "'/dev/zero'", "outside the data", ""},
        {read, "'sub'", "a folder", ""},
        {read, "'pipe'", "a pipe", ""},
        {read, "''", "empty path", ""},
        {read, "'inside.bin'", "", ""},
        {read, "data .. '/sub/../inside.bin'", "", ""},
        {read, "package .. '/StreamingAssets/shipped.bin'", "", ""},
        {write, "'shots/a.png'", "", "data/shots/a.png"},
        {write, "cache .. '/b.png'", "", "cache/b.png"},
        {write, "root .. '/c.png'", "outside the data", ""},
        {write, "'/etc/velor-test.png'", "outside the data", ""},
        {write, "data .. '/../outside.bin'", "outside the data", ""},
        {write, "package .. '/StreamingAssets/d.png'", "the package folder is read-only", ""},
        {write, "'dangling'", "a link that leads nowhere", ""},
        {write, "'linkdir/e.png'", "outside the data", ""},
        {write, "'sub'", "a folder", ""},
        {write, "'shots/'", "not a file name", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " with " + c.path);
        // The path is set outside pcall, so only the call under test can turn ok to false. On
        // success err is nil, which tostring makes into text that can be read back.
        Script(std::string("p = ") + c.path + "\nok, err = pcall(function() " + c.call + " end)\nerr = tostring(err)");
        // A global that is missing or not a boolean counts as a failed call.
        const bool ok = lua->GetGlobal("ok").AsBool().value_or(false);
        const std::string err = Global("err");
        if (*c.refused == '\0') {
            EXPECT_TRUE(ok) << err;
        } else {
            EXPECT_FALSE(ok);
            EXPECT_NE(err.find("path refused"), std::string::npos) << err;
            // The common words show that the path check refused the call, and the specific reason
            // shows which rule did it.
            EXPECT_NE(err.find(c.refused), std::string::npos) << err;
        }
        if (*c.made != '\0') {
            EXPECT_TRUE(fs::is_regular_file(root / c.made));
        }
    }
    // Nothing was written through a refused path.
    EXPECT_FALSE(fs::exists(root / "made-through-link.png"));
    EXPECT_FALSE(fs::exists(root / "c.png"));
    // linkdir points to the test root, so a write that followed it would have left e.png here.
    EXPECT_FALSE(fs::exists(root / "e.png"));
    EXPECT_FALSE(fs::exists(package / "StreamingAssets" / "d.png"));
    std::ifstream outside(root / "outside.bin");
    // The refused write to data .. '/../outside.bin' aimed at this file, so its old content must
    // still be there.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(outside), {}), "not a bundle");
}

// Folder access turns the rule round: a file is refused where the earlier test refused a folder. A
// folder to be written need not exist yet, but a link that leads outside is still refused.
TEST_F(ScriptPaths, FolderArgumentsMustBeFolders) {
    struct Case {
        const char* path;
        ScriptAccess access;
        const char* refused;  // "" when allowed
    };
    const Case cases[] = {
        {"sub", ScriptAccess::ReadFolder, ""},
        {"new/folder", ScriptAccess::WriteFolder, ""},
        {"inside.bin", ScriptAccess::ReadFolder, "not a folder"},
        {"inside.bin", ScriptAccess::WriteFolder, "not a folder"},
        {"linkdir", ScriptAccess::ReadFolder, "outside the data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (*c.refused == '\0') {
            // weakly_canonical accepts a path whose last parts do not exist, as with new/folder,
            // where canonical would throw.
            EXPECT_EQ(ResolveScriptPath(c.path, c.access), fs::weakly_canonical(data / c.path));
        } else {
            try {
                ResolveScriptPath(c.path, c.access);
                // Reached only if nothing was thrown, which would otherwise pass unnoticed because
                // the check on the message sits in the handler.
                ADD_FAILURE() << "not refused";
            } catch (const ScriptPathError& e) {
                EXPECT_NE(std::string(e.what()).find(c.refused), std::string::npos) << e.what();
            }
        }
    }
}

}  // namespace
}  // namespace engine
