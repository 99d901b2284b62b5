// The shared extension methods on real objects, textures, folders and the
// runtime's tween clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/EventTriggerListener.h"
#include "app/Extensions.h"
#include "engine/app/Screen.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/host/TestRuntime.h"
#include "engine/log/LogCapture.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/events/EventTestSupport.h"
#include "support/RuntimeTest.h"

using ContainerCoreMain::Extensions;
using ContainerCoreMain::FormatError;
namespace fs = std::filesystem;

namespace engine {
namespace {

// ------------------------------------------------------------ hierarchy

using HierarchyPaths = RuntimeTest;

// Exercises the static helpers of Extensions group by group: hierarchy paths, collections, dates,
// number lists, picture geometry, visibility, folder trees and the delayed click. The groups share
// no state; each has its own fixture or alias, or builds what it needs in the test. Plain tests
// that pick at random, parse lists or make a texture first create a TestRuntime of their own. Many
// tests loop over a table with the expected result beside the input, so a new case is one more
// row.
TEST_F(HierarchyPaths, ObjectFormHasNoLeadingSlashTransformFormHasOne) {
    GameObject* a = GameObject::Create("A");
    GameObject* b = GameObject::Create("B");
    GameObject* c = GameObject::Create("C");
    b->transform()->SetParent(a->transform());
    c->transform()->SetParent(b->transform());
    EXPECT_EQ(Extensions::GetHierarchyPath(a), "A");
    EXPECT_EQ(Extensions::GetHierarchyPath(a->transform()), "/A");
    EXPECT_EQ(Extensions::GetHierarchyPath(c), "A/B/C");
    EXPECT_EQ(Extensions::GetHierarchyPath(c->transform()), "/A/B/C");
    EXPECT_THROW(Extensions::GetHierarchyPath(static_cast<GameObject*>(nullptr)), ArgumentError);
}

// The first piece of the path picks a root, and the rest is sought below that root alone, with no
// second try at another root of the same name. An object-form path from GetHierarchyPath can
// therefore be looked up again, while the transform form can't, because of its leading slash.
TEST_F(HierarchyPaths, FindLooksUnderTheFirstMatchingRootOnly) {
    GameObject* first = GameObject::Create("A");
    GameObject* second = GameObject::Create("A");
    GameObject* onlyInSecond = GameObject::Create("B");
    onlyInSecond->transform()->SetParent(second->transform());
    GameObject* x = GameObject::Create("X");
    x->transform()->SetParent(first->transform());
    GameObject* y = GameObject::Create("Y");
    y->transform()->SetParent(x->transform());
    GameObject* kept = GameObject::Create("Kept");
    // Moves the object out of the active scene, so a lookup by its name must fail although it is
    // still alive.
    Object::DontDestroyOnLoad(kept);

    const std::map<std::string, Transform*> cases{
        {"A", first->transform()},
        {"A/X", x->transform()},
        {"A/X/Y", y->transform()},
        {"A/B", nullptr},   // B is under the second A
        {"A/X/Z", nullptr},
        {"", nullptr},
        {"/A", nullptr},    // the transform form finds no root
        {"Kept", nullptr},  // roots of the active scene only
        {"A//X", nullptr},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(Extensions::FindByHierarchyPath(path), expected) << path;
}

// ------------------------------------------------------------ collections and dates

TEST(ExtensionsCollections, EmptinessRandomPickSubArrayAndDistinct) {
    const std::vector<int>* none = nullptr;
    const std::vector<int> empty;
    const std::map<std::string, int> emptyMap;
    const std::map<std::string, int> oneMap{{"a", 1}};
    // A null pointer to a collection counts as empty, just like a collection with no elements.
    EXPECT_TRUE(Extensions::IsEmpty(none));
    EXPECT_FALSE(Extensions::IsNotEmpty(none));
    EXPECT_TRUE(Extensions::IsEmpty(empty));
    EXPECT_TRUE(Extensions::IsEmpty(emptyMap));
    EXPECT_TRUE(Extensions::IsNotEmpty(oneMap));
    EXPECT_TRUE(Extensions::IsNotEmpty(&oneMap));

    TestRuntime rt;
    EXPECT_EQ(Extensions::GetRandom(std::vector<std::string>{"only"}), "only");
    // An empty list of pointers gives nullptr and no error, so the caller must check the result.
    EXPECT_EQ(Extensions::GetRandom(std::vector<GameObject*>{}), nullptr);
    std::vector<int> seen(3, 0);
    // Each value equals its own index, so it can serve as the counter's index. With even odds, the
    // chance that 300 draws miss a given value is (2/3)^300, about 10^-53, so the test won't fail
    // by bad luck.
    for (int i = 0; i < 300; ++i) ++seen[static_cast<std::size_t>(Extensions::GetRandom(std::vector<int>{0, 1, 2}))];
    for (int n : seen) EXPECT_GT(n, 0) << "every index can come up";

    // The arguments are start and length: from index 1, two elements give {2, 3}. A start equal to
    // the size is allowed with length 0, but 1 + 2 = 3 runs past a list of two and throws, as does
    // a negative start.
    EXPECT_EQ(Extensions::SubArray(std::vector<int>{1, 2, 3, 4}, 1, 2), (std::vector<int>{2, 3}));
    EXPECT_EQ(Extensions::SubArray(std::vector<int>{1, 2}, 2, 0), std::vector<int>{});
    EXPECT_THROW(Extensions::SubArray(std::vector<int>{1, 2}, 1, 2), ArgumentError);
    EXPECT_THROW(Extensions::SubArray(std::vector<int>{1, 2}, -1, 1), ArgumentError);

    struct Entry {
        std::string key;
        int n;
    };
    // Walking the keys a, b, a, c, b keeps entries 1, 2 and 4; entries 3 and 5 repeat a key
    // already met and are dropped.
    const std::vector<Entry> entries{{"a", 1}, {"b", 2}, {"a", 3}, {"c", 4}, {"b", 5}};
    std::vector<int> kept;
    for (const Entry& e : Extensions::DistinctBy(entries, [](const Entry& e) { return e.key; })) kept.push_back(e.n);
    EXPECT_EQ(kept, (std::vector<int>{1, 2, 4})) << "the first of each key, in source order";
}

TEST(ExtensionsDates, FourteenDigitStamp) {
    DateTime t;
    // Four digits for the year and two for each of the other five fields make fourteen. One-digit
    // values get a leading zero: month 3 becomes 03 and second 2 becomes 02.
    t.year = 2024, t.month = 3, t.day = 7, t.hour = 9, t.minute = 15, t.second = 2;
    EXPECT_EQ(Extensions::GetVeskoDateString(t), "20240307091502");
    t.year = 1999, t.month = 12, t.day = 31, t.hour = 23, t.minute = 59, t.second = 59;
    EXPECT_EQ(Extensions::GetVeskoDateString(t), "19991231235959");
}

// ------------------------------------------------------------ number lists

TEST(ExtensionsNumberLists, IntegersParseOrFail) {
    TestRuntime rt;
    LogCapture log;
    EXPECT_EQ(Extensions::ToIntArray("1,2,3", ','), (std::vector<int>{1, 2, 3}));
    // Flushed before counting, so that pending lines are in. The parser logs one line for each
    // piece, three here, and the count is taken before the table below adds more.
    log.Flush();
    EXPECT_EQ(log.Count(LogType::Log), 3) << log.Dump();
    EXPECT_TRUE(log.Contains("===>2    with ,")) << log.Dump();

    // The accepted form is one optional sign and decimal digits, with blanks around them allowed.
    // An empty piece is an error, so a trailing delimiter fails, and so does an empty text. The
    // limits are those of a 32-bit int: 2147483647 passes, while 2147483648 is one too large and
    // fails instead of wrapping round.
    const struct {
        const char* text;
        const char* delimiter;
        std::optional<std::vector<int>> expected;  // none: a format error
    } cases[] = {
        {" 4 | -5", "|", std::vector<int>{4, -5}},
        {"+7", ",", std::vector<int>{7}},
        {"2147483647,-2147483648", ",", std::vector<int>{2147483647, -2147483648}},
        {"1;2", ";x", std::vector<int>{1, 2}},  // a string delimiter: its first character
        {"", ",", std::nullopt},                // one empty piece
        {"1,,2", ",", std::nullopt},
        {"1,2,", ",", std::nullopt},
        {"x", ",", std::nullopt},
        {"1.5", ",", std::nullopt},
        {"2147483648", ",", std::nullopt},
        {"+-3", ",", std::nullopt},
        {"0x10", ",", std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.expected) {
            EXPECT_EQ(Extensions::ToIntArray(c.text, std::string_view(c.delimiter)), *c.expected) << c.text;
        } else {
            EXPECT_THROW(Extensions::ToIntArray(c.text, std::string_view(c.delimiter)), FormatError) << c.text;
        }
    }
    // An empty delimiter has no first character to split at, so it is refused as a bad argument
    // and not as a bad number.
    EXPECT_THROW(Extensions::ToIntArray("1", std::string_view("")), ArgumentError);
}

TEST(ExtensionsNumberLists, DecimalsParseTheSameWhateverTheLocale) {
    TestRuntime rt;
    // An exponent, a missing leading zero and blanks around the number are accepted. Words for
    // special values are refused, and so is 1e99, which is beyond the largest float of about
    // 3.4e38.
    const struct {
        const char* text;
        const char* delimiter;
        std::optional<std::vector<float>> expected;
    } cases[] = {
        {"1.5|2.25", "|x", std::vector<float>{1.5f, 2.25f}},  // splits at the bar alone
        {"1e3,-0.5, .25 ", ",", std::vector<float>{1000.0f, -0.5f, 0.25f}},
        {"+2", ",", std::vector<float>{2.0f}},
        {"1,5", "|", std::nullopt},  // a comma is no decimal separator
        {"", ",", std::nullopt},
        {"abc", ",", std::nullopt},
        {"nan", ",", std::nullopt},
        {"inf", ",", std::nullopt},
        {"1e99", ",", std::nullopt},
        {"1.2.3", ",", std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.expected) {
            // Exact comparison is fine here, because each expected value, such as 2.25 or -0.5,
            // has an exact binary form.
            EXPECT_EQ(Extensions::ToFloatArray(c.text, std::string_view(c.delimiter)), *c.expected) << c.text;
        } else {
            EXPECT_THROW(Extensions::ToFloatArray(c.text, std::string_view(c.delimiter)), FormatError) << c.text;
        }
    }
    EXPECT_EQ(Extensions::ToFloatArray("3;4", ';'), (std::vector<float>{3.0f, 4.0f}));
}

// ------------------------------------------------------------ pictures and rectangles

TEST(ExtensionsPictures, BestFitCentresThePictureInTheBox) {
    TestRuntime rt;
    Ref<Texture2D> wide(Asset::Create<Texture2D>(200, 100));
    // The picture is 200 x 100. In a 100 x 100 box the smaller ratio, 100 / 200 = 0.5, gives 100 x
    // 50, and centring puts y at (100 - 50) / 2 = 25. Rotated, the sides swap to 50 x 100 and x
    // becomes 25. A bound of 0 is left out of the fit but still used for centring: with width 0
    // the picture stays 200 wide, so x is (0 - 200) / 2 = -100.
    const struct {
        float width, height, scale;
        bool rotate;
        Rect expected;
    } cases[] = {
        {100, 100, 1, false, Rect(0, 25, 100, 50)},
        {100, 100, 1, true, Rect(25, 0, 50, 100)},
        {0, 100, 1, false, Rect(-100, 0, 200, 100)},   // no width bound: fit the height
        {100, 0, 1, false, Rect(0, -25, 100, 50)},     // no height bound: fit the width
        {100, 100, 0.5f, false, Rect(25, 37.5f, 50, 25)},
        {400, 100, 1, false, Rect(100, 0, 200, 100)},  // a wider box: fit the height
    };
    for (const auto& c : cases) {
        const Rect r = Extensions::BestFit(wide.get(), c.width, c.height, c.scale, c.rotate);
        EXPECT_FLOAT_EQ(r.x, c.expected.x) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(r.y, c.expected.y) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(r.width, c.expected.width) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(r.height, c.expected.height) << c.width << "x" << c.height;
    }
    EXPECT_THROW(Extensions::BestFit(nullptr, 1, 1, 1, false), ArgumentError);
}

TEST(ExtensionsPictures, IntersectionWithKeepsANegativeSizeForDisjointRects) {
    const Rect overlap = Extensions::IntersectionWith(Rect(0, 0, 10, 10), Rect(5, 5, 10, 10));
    EXPECT_EQ(overlap, Rect(5, 5, 5, 5));
    // The left edge is the larger of 0 and 3, the right edge the smaller of 1 and 4, so the width
    // is 1 - 3 = -2. A caller must test the sign before using the result as an area.
    const Rect apart = Extensions::IntersectionWith(Rect(0, 0, 1, 1), Rect(3, 3, 1, 1));
    EXPECT_EQ(apart, Rect(3, 3, -2, -2));
}

// Supplies a small atlas whose colours encode their own position, so a copied texel tells where it
// came from.
class AtlasTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // 4 x 4, each texel telling its column (r) and row (g).
        atlas = Asset::Create<Texture2D>(4, 4);
        // Filled row by row from the bottom, the order in which Cells reads back. Cells undoes the
        // factor 10: column 2, row 3 is stored as (20, 30) and read as "2,3".
        std::vector<Color32> texels;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                texels.emplace_back(static_cast<std::uint8_t>(x * 10), static_cast<std::uint8_t>(y * 10), 0, 255);
        atlas->SetPixels32(texels);
    }
    // "column,row" of each texel, bottom row first.
    static std::vector<std::string> Cells(const Texture2D* t) {
        std::vector<std::string> out;
        for (const Color32& c : t->GetPixels32()) out.push_back(std::to_string(c.r / 10) + "," + std::to_string(c.g / 10));
        return out;
    }
    Ref<Texture2D> atlas;
};

TEST_F(AtlasTest, CopiesTheRectangleAndRepeatsTheLastColumnAndRowPastTheEdge) {
    Ref<Texture2D> inner(Extensions::CreateTextureFromAtlas(atlas.get(), Rect(1, 1, 2, 2), 4, 4));
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->width(), 2);
    EXPECT_EQ(inner->height(), 2);
    EXPECT_EQ(inner->format(), TextureFormat::ARGB32);
    EXPECT_EQ(inner->mipmapCount(), 1);
    EXPECT_EQ(Cells(inner.get()), (std::vector<std::string>{"1,1", "2,1", "1,2", "2,2"}));

    // Four columns are asked for from column 2 of a picture that ends at column 3. Columns 4 and 5
    // fall back to 3, which gives 2, 3, 3, 3.
    Ref<Texture2D> right(Extensions::CreateTextureFromAtlas(atlas.get(), Rect(2, 3, 4, 1), 4, 4));
    ASSERT_TRUE(right);
    EXPECT_EQ(Cells(right.get()), (std::vector<std::string>{"2,3", "3,3", "3,3", "3,3"}));

    // 0.9 is cut to 0 and 1.9 to 1, leaving the single texel (0, 0). Rounding would have given a 2
    // x 2 piece starting at (1, 1).
    Ref<Texture2D> fraction(Extensions::CreateTextureFromAtlas(atlas.get(), Rect(0.9f, 0.9f, 1.9f, 1.9f), 4, 4));
    ASSERT_TRUE(fraction);
    EXPECT_EQ(fraction->width(), 1) << "the rectangle is truncated to whole texels";
    EXPECT_EQ(Cells(fraction.get()), (std::vector<std::string>{"0,0"}));
}

// A width, height or atlas size with nothing to copy yields nullptr, which the caller must expect,
// whereas a missing atlas is a caller's error and throws.
TEST_F(AtlasTest, EmptyRectanglesGiveNone) {
    EXPECT_EQ(Extensions::CreateTextureFromAtlas(atlas.get(), Rect(1, 1, 0, 2), 4, 4), nullptr);
    EXPECT_EQ(Extensions::CreateTextureFromAtlas(atlas.get(), Rect(1, 1, 2, -1), 4, 4), nullptr);
    EXPECT_EQ(Extensions::CreateTextureFromAtlas(atlas.get(), Rect(0, 0, 2, 2), 0, 4), nullptr);
    EXPECT_THROW(Extensions::CreateTextureFromAtlas(nullptr, Rect(0, 0, 1, 1), 4, 4), ArgumentError);
}

TEST_F(AtlasTest, ASizeLargerThanThePictureIsClampedToIt) {
    // Taken at its word, 100 x 100 would read far past the 16 texels.
    Ref<Texture2D> all(Extensions::CreateTextureFromAtlas(atlas.get(), Rect(2, 2, 50, 50), 100, 100));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->width(), 4);
    EXPECT_EQ(all->height(), 4);
    const auto cells = Cells(all.get());
    EXPECT_EQ(cells.front(), "2,2");
    EXPECT_EQ(cells[1], "3,2");
    EXPECT_EQ(cells.back(), "3,3") << "the picture's own last column and row repeat";
    // A start beyond the picture is pulled back to the last texel, so the copy begins with (3, 3)
    // instead of failing.
    Ref<Texture2D> far(Extensions::CreateTextureFromAtlas(atlas.get(), Rect(90, 90, 5, 5), 100, 100));
    ASSERT_TRUE(far);
    EXPECT_EQ(Cells(far.get()).front(), "3,3");
}

// ------------------------------------------------------------ visibility

class Visibility : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // One world unit is one screen pixel: (x, y) in the world is (x, y)
        // on the 1280 x 720 screen.
        GameObject* eye = GameObject::Create("Eye");
        camera = eye->AddComponent<Camera>();
        camera->set_orthographic(true);
        // The orthographic size is half the visible height: 360 for a screen 720 high, which makes
        // one unit one pixel. Centring the camera at (640, 360) puts the world origin at the
        // screen's bottom-left corner, and z = -10 keeps it in front of the squares at z = 0.
        camera->set_orthographicSize(Screen::height() / 2.0f);
        eye->transform()->set_position(Vector3(Screen::width() / 2.0f, Screen::height() / 2.0f, -10));
    }
    // A 100 x 100 rect with its bottom-left corner at (x, y).
    RectTransform* Square(float x, float y) {
        GameObject* go = GameObject::CreateWithTransform<RectTransform>("Square");
        auto* rt = static_cast<RectTransform*>(go->transform());
        rt->set_sizeDelta(Vector2(100, 100));
        // With the pivot in the bottom-left corner, the position set below is that corner, and the
        // square reaches from x to x + 100.
        rt->set_pivot(Vector2(0, 0));
        rt->set_position(Vector3(x, y, 0));
        return rt;
    }
    Camera* camera = nullptr;
};

TEST_F(Visibility, CornersOnTheScreenCountLeftAndBottomEdgesIn) {
    const float w = static_cast<float>(Screen::width());
    const float h = static_cast<float>(Screen::height());
    // Each count follows from the four corners. At w - 100 = 1180 the right corners fall on 1280,
    // which is already outside, so two remain. At (w - 50, h - 50) just the bottom-left corner
    // (1230, 670) is inside, and at (-50, -50) just the top-right one at (50, 50).
    const struct {
        float x, y;
        int corners;
    } cases[] = {
        {10, 10, 4},
        {0, 0, 4},            // the left and bottom edges are inside
        {w - 100, 10, 2},     // the right corners lie on the right edge: outside
        {w - 50, h - 50, 1},
        {-50, 10, 2},
        {-50, -50, 1},
        {w + 10, 10, 0},
        {10, -200, 0},
    };
    for (const auto& c : cases) {
        RectTransform* rt = Square(c.x, c.y);
        // The three queries must agree: fully visible means all four corners, visible means at
        // least one.
        EXPECT_EQ(Extensions::CountCornersVisibleFrom(rt, camera), c.corners) << c.x << ", " << c.y;
        EXPECT_EQ(Extensions::IsFullyVisibleFrom(rt, camera), c.corners == 4) << c.x << ", " << c.y;
        EXPECT_EQ(Extensions::IsVisibleFrom(rt, camera), c.corners > 0) << c.x << ", " << c.y;
    }
    EXPECT_THROW(Extensions::IsVisibleFrom(Square(0, 0), nullptr), ArgumentError);
}

// ------------------------------------------------------------ folders

class FolderTrees : public ::testing::Test {
protected:
    void SetUp() override { root = MakeTempFolder("velor-ext-folders"); }
    // Gives the owner access to the root again and uses the error-code overloads, so a failed
    // clean-up can't throw and hide the test's own result.
    void TearDown() override {
        std::error_code ec;
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }
    static void Write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    static std::string Read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        // The empty braces stand for the end-of-stream iterator. A file that can't be opened reads
        // as an empty string, so comparing with the expected text also catches a missing file.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Every entry below `folder` ("sub/", "sub/a.txt", "link@"), sorted.
    static std::vector<std::string> Tree(const fs::path& folder) {
        std::vector<std::string> out;
        // By default this iterator doesn't descend into linked folders, so a link shows up as one
        // entry and its target's content stays out of the list.
        for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
            std::string rel = it->path().lexically_relative(folder).generic_string();
            // The link test must come first: is_directory follows links, so a link to a folder
            // would otherwise be listed as a real folder.
            if (it->is_symlink()) rel += "@";
            else if (it->is_directory()) rel += "/";
            out.push_back(rel);
        }
        // The order of directory iteration is unspecified, so the list is sorted to make it
        // comparable.
        std::sort(out.begin(), out.end());
        return out;
    }
    fs::path root;
};

TEST_F(FolderTrees, MoveMergesFilesReplacesSameNamesAndDropsEmptyFolders) {
    const fs::path src = root / "unpacked";
    const fs::path dst = root / "bundles";
    Write(src / "a.txt", "new a");
    Write(src / "game" / "b.txt", "b");
    Write(src / "game" / "deep" / "c.txt", "c");
    fs::create_directories(src / "empty");
    Write(dst / "a.txt", "old a");
    Write(dst / "keep.txt", "kept");

    Extensions::MoveDirectory(src.string() + "\\ ", dst.string());  // trailing backslashes and blanks trimmed
    EXPECT_FALSE(fs::exists(src));
    // The empty source folder isn't recreated, while game and deep arrive because they hold files.
    // In the target, a.txt is overwritten and keep.txt, which has no counterpart in the source,
    // survives.
    EXPECT_EQ(Tree(dst), (std::vector<std::string>{"a.txt", "game/", "game/b.txt", "game/deep/", "game/deep/c.txt",
                                                   "keep.txt"}));
    EXPECT_EQ(Read(dst / "a.txt"), "new a");
    EXPECT_EQ(Read(dst / "keep.txt"), "kept");
}

TEST_F(FolderTrees, MoveReplacesOnlyTheLeadingSourcePath) {
    // A folder below the source whose path holds the source's path again:
    // replacing every occurrence would send its file elsewhere.
    const fs::path src = root / "src";
    const fs::path dst = root / "dst";
    // If the source is /r/src, this folder is /r/src/r/src. Its file belongs in /r/dst/r/src;
    // swapping both occurrences would send it to /r/dst/r/dst, the place checked as wrong below.
    const fs::path echo = src / src.relative_path();
    Write(echo / "deep.txt", "deep");
    Extensions::MoveDirectory(src.string(), dst.string());
    EXPECT_EQ(Read(dst / src.relative_path() / "deep.txt"), "deep");
    const fs::path wrong = dst / dst.relative_path() / "deep.txt";
    EXPECT_FALSE(fs::exists(wrong));
}

TEST_F(FolderTrees, MoveCarriesLinksAsLinks) {
    const fs::path outside = root / "outside";
    Write(outside / "precious.txt", "precious");
    const fs::path src = root / "src";
    Write(src / "a.txt", "a");
    fs::create_directory_symlink(outside, src / "dirlink");
    fs::create_symlink(outside / "precious.txt", src / "filelink");
    Extensions::MoveDirectory(src.string(), (root / "dst").string());
    // Nothing is listed below dirlink@, so the link was carried over without copying what it
    // points at. The links keep their targets, and the folder outside is untouched.
    EXPECT_EQ(Tree(root / "dst"), (std::vector<std::string>{"a.txt", "dirlink@", "filelink@"}));
    EXPECT_EQ(fs::read_symlink(root / "dst" / "dirlink"), outside);
    EXPECT_EQ(Read(outside / "precious.txt"), "precious");
    EXPECT_EQ(Tree(outside), std::vector<std::string>{"precious.txt"});
}

TEST_F(FolderTrees, MoveOfAMissingFolderFailsAndAPartialMoveStays) {
    EXPECT_THROW(Extensions::MoveDirectory((root / "nothing").string(), (root / "dst").string()),
                 fs::filesystem_error);

    // A file in the way of a folder stops the move at that group.
    const fs::path src = root / "src";
    Write(src / "first.txt", "1");
    Write(src / "z" / "second.txt", "2");
    const fs::path dst = root / "dst";
    Write(dst / "z", "a file where a folder should go");
    // The file first.txt is moved before the folder z runs into the file of that name. The move
    // isn't rolled back, so after an exception a caller may find the tree split between both
    // places.
    EXPECT_THROW(Extensions::MoveDirectory(src.string(), dst.string()), fs::filesystem_error);
    EXPECT_EQ(Read(dst / "first.txt"), "1") << "what was moved stays moved";
    EXPECT_EQ(Read(src / "z" / "second.txt"), "2") << "what was not stays";
}

TEST_F(FolderTrees, DeleteRemovesTheTreeReadOnlyFilesIncludedAndNeverFollowsLinks) {
    const fs::path outside = root / "outside";
    Write(outside / "precious.txt", "precious");
    Write(outside / "nested" / "also.txt", "also");
    const fs::path target = root / "target";
    Write(target / "a.txt", "a");
    Write(target / "sub" / "ro.txt", "read-only");
    fs::permissions(target / "sub" / "ro.txt", fs::perms::owner_read | fs::perms::group_read);
    fs::create_directory_symlink(outside, target / "sub" / "dirlink");
    fs::create_symlink(outside / "precious.txt", target / "filelink");
    // A link to nothing must be deleted too, though a check that follows links would report it as
    // absent.
    fs::create_symlink(root / "nowhere", target / "dangling");

    Extensions::DeleteDirectory(target);
    // symlink_status looks at the entry itself and not at its target, so a leftover link would be
    // noticed even if it dangled.
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    EXPECT_EQ(Tree(outside), (std::vector<std::string>{"nested/", "nested/also.txt", "precious.txt"}));

    // A link given as the folder goes itself; what it points at stays.
    fs::create_directory_symlink(outside, root / "alias");
    Extensions::DeleteDirectory(root / "alias");
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "alias")));
    // The same three entries as before: deleting through the alias took the link and left the
    // folder behind it alone.
    EXPECT_EQ(Tree(outside).size(), 3u);

    EXPECT_THROW(Extensions::DeleteDirectory(root / "missing"), fs::filesystem_error);
}

// ------------------------------------------------------------ press-and-release click

class UpClick : public EventSystemTest {
protected:
    Vector3 ScaleOf(GameObject* go) const { return go->transform()->localScale(); }
};

TEST_F(UpClick, PressShrinksReleaseRestoresThenClicksAfterTwoTenths) {
    GameObject* go = Box("Play", {0, 0, 100, 100});
    std::vector<std::string> clicks;
    PointerEventData* clickData = nullptr;
    Extensions::OnUpClick(
        go,
        [&](GameObject* g, PointerEventData& d) {
            clicks.push_back(g->name());
            clickData = &d;
        },
        true);

    Mouse(Kind::Down, 50, 50);
    // Long enough for the shrink to finish. The scale is then compared with a small tolerance,
    // since it is the result of an animation.
    rt().StepSeconds(0.15);
    EXPECT_LT((ScaleOf(go) - Vector3(0.8f, 0.8f, 0.8f)).magnitude(), 1e-4f) << "pressed: down to 0.8";
    Mouse(Kind::Up, 50, 50);
    Step();  // the release
    // The click is due 0.2 s after the release. At about 0.15 s it must still be pending; the
    // further 0.1 s below carries the clock past the mark.
    rt().StepSeconds(0.15);
    EXPECT_TRUE(clicks.empty()) << "not before 0.2 s";
    rt().StepSeconds(0.1);
    EXPECT_EQ(clicks, std::vector<std::string>{"Play"});
    EXPECT_EQ(ScaleOf(go), Vector3::one());
    auto pointer = module->GetLastPointerEventData(PointerEventData::kMouseLeftId);
    EXPECT_EQ(clickData, pointer.get()) << "the release's own event data";
    // Thirty more frames show that the delayed click fires once and doesn't repeat.
    Step(30);
    EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(UpClick, WithoutScaleTheObjectStillEndsAtOneAndASecondCallReplacesTheFirst) {
    GameObject* go = Box("Btn", {0, 0, 100, 100});
    go->transform()->set_localScale(Vector3(2, 2, 2));
    std::string trace;
    Extensions::OnUpClick(go, [&](GameObject*, PointerEventData&) { trace += "first "; }, true);
    // The second call replaces the press feedback as well as the handler: the first asked for
    // scaling, yet the press below leaves the scale at 2.
    Extensions::OnUpClick(go, [&](GameObject*, PointerEventData&) { trace += "second "; }, false);

    Mouse(Kind::Down, 50, 50);
    rt().StepSeconds(0.15);
    EXPECT_EQ(ScaleOf(go), Vector3(2, 2, 2)) << "no press feedback without doScale";
    Mouse(Kind::Up, 50, 50);
    Step();
    rt().StepSeconds(0.3);
    EXPECT_EQ(trace, "second ");
    // The object began at scale 2, so the release sets a fixed 1 and doesn't restore the earlier
    // value. Don't use this click on an object that must keep another scale.
    EXPECT_EQ(ScaleOf(go), Vector3::one()) << "a release always leaves scale 1";
}

TEST_F(UpClick, AnObjectDestroyedBeforeTheClickGetsNone) {
    GameObject* go = Box("Gone", {0, 0, 100, 100});
    int clicks = 0;
    Extensions::OnUpClick(go, [&](GameObject*, PointerEventData&) { ++clicks; }, true);
    ClickAt(50, 50);
    // Destroyed after the release but before the 0.2 s delay is over, so the waiting click must be
    // dropped and not called with a dead object.
    Object::Destroy(go);
    rt().StepSeconds(0.5);
    EXPECT_EQ(clicks, 0);
    // A null object is refused at the call itself, before any handler could be attached.
    EXPECT_THROW(Extensions::OnUpClick(nullptr, {}, true), ArgumentError);
}

}  // namespace
}  // namespace engine
