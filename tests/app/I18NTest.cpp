// The words table, its language and fonts, the promoted games and the
// current language name.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/I18N.h"
#include "app/LocalizeUtil.h"
#include "app/SettingReader.h"
#include "engine/app/Application.h"
#include "engine/assets/Font.h"
#include "engine/host/TestRuntime.h"
#include "engine/log/LogCapture.h"
#include "engine/math/Random.h"
#include "native/KQChannelUtils.h"
#include "native/KQUtils.h"
#include "support/PackageFolder.h"

using namespace engine;

namespace {

// ---- the words-table parser ------------------------------------------------

TEST(WordsTable, ReadsEachLineAsTheFormatSays) {
    // Each row gives the raw text and the whole table it must parse to; the first field of a
    // WordPair repeats the map key. "a=b=c|||d" is cut at the first = into the key a and the rest,
    // and the rest at ||| into "b=c" and "d". Raw string literals keep backslash-n as two
    // characters, as a words file holds them.
    const struct {
        const char* name;
        const char* text;
        std::map<std::string, WordPair> want;
    } cases[] = {
        {"a plain entry", "title=Hello|||你好", {{"title", {"title", "Hello", "你好"}}}},
        {"the key ends at the first =", "a=b=c|||d", {{"a", {"a", "b=c", "d"}}}},
        {"CR LF and LF line ends", "a=1|||一\r\nb=2|||二\nc=3|||三\r\n",
         {{"a", {"a", "1", "一"}}, {"b", {"b", "2", "二"}}, {"c", {"c", "3", "三"}}}},
        {"backslash-n is a line break in both texts", R"(two=first\nsecond|||第一\n第二)",
         {{"two", {"two", "first\nsecond", "第一\n第二"}}}},
        {"a lone backslash stays", R"(p=C:\temp\|||路径\)", {{"p", {"p", "C:\\temp\\", "路径\\"}}}},
        {"comments and lines without = are skipped, even with |||",
         "# note=x|||y\n#=z\nno separator here|||at all\n\nk=v|||值", {{"k", {"k", "v", "值"}}}},
        {"text after a second ||| is ignored", "k=en|||zh|||more|||", {{"k", {"k", "en", "zh"}}}},
        {"a line without ||| has no Chinese text", "k=only english", {{"k", {"k", "only english", ""}}}},
        {"empty key and texts are kept", "=|||", {{"", {"", "", ""}}}},
        {"a repeated key keeps its first entry", "k=first|||一\nk=second|||二", {{"k", {"k", "first", "一"}}}},
        {"a last line without its line end", "a=1|||一\nb=2", {{"a", {"a", "1", "一"}}, {"b", {"b", "2", ""}}}},
    };
    for (const auto& c : cases) {
        LogCapture log;
        const auto parsed = I18N::ParseWords(c.text);
        // The parsed entries are copied into an ordered map so that the comparison does not depend
        // on the order the parser returns them in. Comparing whole maps also makes an extra entry
        // fail, not just a missing one.
        const std::map<std::string, WordPair> got(parsed.begin(), parsed.end());
        EXPECT_EQ(got, c.want) << c.name;
    }
}

// The first entry wins without an error, so the warning is the one sign that a later line was
// dropped.
TEST(WordsTable, ARepeatedKeyIsLogged) {
    TestRuntime rt;
    LogCapture log;
    I18N::ParseWords("k=first\nk=second\n");
    EXPECT_TRUE(log.Contains(LogType::Warning, "k")) << log.Dump();
}

// ---- lookups over a package -------------------------------------------------

// A package with words and settings; the native channel's language answer
// is scripted.
class I18NTest : public ::testing::Test {
protected:
    // The file is written here but read after Start, so a test may replace or remove it first. The
    // doubled backslash puts a backslash and an n into the file; it becomes a line break when the
    // table is parsed.
    void SetUp() override {
        package.Write("Resources/words.txt",
                      "# the test's words\r\ntitle=Hello|||你好\r\nplay=Play\\nnow|||开始\\n游戏\r\n");
    }
    // Call this after the package's files are in place. The scripted reply captures the fixture,
    // not copies of its fields, so a test can change channelLanguage between two lookups without
    // installing a new reply.
    void Start() {
        rt = std::make_unique<TestRuntime>(package.root());
        log = std::make_unique<LogCapture>();
        KQUtils::SetNativeReply([this](const std::string& cls, const std::string&, int action,
                                       const std::string&) -> std::optional<std::string> {
            if (cls == VESKO::KQChannelUtils::kNativeClass &&
                action == VESKO::KQChannelUtils::ACTION_RETURN_STR_GET_SYSTEM_LANGUAGE) {
                // Counts language questions alone, so asking for the channel name does not disturb
                // a test that measures this number.
                ++languageAsks;
                return channelLanguage;
            }
            if (cls == KQUtils::kNativeClass && action == KQUtils::_ACTION_RETSTR_GET_VESKO_CHANNEL_NAME)
                return channelName;
            // Any other native question gets an empty string, which is an answer, unlike
            // std::nullopt.
            return std::string();
        });
    }
    // The log goes before the runtime it was made after. Resetting an empty pointer does nothing,
    // so a test may call this itself between two runs and the fixture can still call it at the
    // end.
    void TearDown() override {
        log.reset();
        rt.reset();
    }

    PackageFolder package;
    std::unique_ptr<TestRuntime> rt;
    std::unique_ptr<LogCapture> log;
    std::string channelLanguage = "english";
    std::string channelName = "GOOGLE";
    int languageAsks = 0;
};

// Switches the language twice within one runtime: the lookup has to notice the new answer and pick
// the other text, and has to find its way back to English as well.
TEST_F(I18NTest, AnswersInTheChannelsLanguage) {
    Start();
    EXPECT_EQ(I18N::Get("title"), "Hello");
    EXPECT_EQ(I18N::Get("play"), "Play\nnow");
    EXPECT_FALSE(I18N::isChinese());

    channelLanguage = "chinese";
    EXPECT_EQ(I18N::Get("title"), "你好") << "a change between two lookups counts at the second";
    EXPECT_EQ(I18N::Get("play"), "开始\n游戏") << "the same keys after the table was read again";
    EXPECT_TRUE(I18N::isChinese());

    channelLanguage = "english";
    EXPECT_EQ(I18N::Get("title"), "Hello");
    EXPECT_EQ(log->ErrorCount(), 0) << log->Dump();
}

// The count after the first lookup is the baseline, so the questions that lookup needed do not
// matter. One further Get and one Font must then add exactly two: from 1, say, to 3. An answer
// cached between lookups would leave the count too low.
TEST_F(I18NTest, EveryLookupAsksTheChannelAgain) {
    Start();
    I18N::Get("title");
    const int afterFirst = languageAsks;
    I18N::Get("title");
    I18N::Font(true);
    EXPECT_EQ(languageAsks, afterFirst + 2);
}

// An unknown key gives an empty string rather than the key itself, so the logged error is what
// tells it from an entry whose text is empty.
TEST_F(I18NTest, AnUnknownKeyIsLoggedAndAnswersEmpty) {
    Start();
    EXPECT_EQ(I18N::Get("nothing"), "");
    EXPECT_TRUE(log->Contains(LogType::Error, "No text for :nothing")) << log->Dump();
}

TEST_F(I18NTest, WithoutAWordsTableEveryKeyIsUnknown) {
    // Removed before Start, so the runtime never sees the table that SetUp wrote.
    std::filesystem::remove(package.root() / "Resources/words.txt");
    Start();
    EXPECT_EQ(I18N::Get("title"), "");
    EXPECT_TRUE(log->Contains(LogType::Error, "No text for :title")) << log->Dump();
}

TEST_F(I18NTest, WithoutAChannelAnswerTheSystemLanguageDecides) {
    channelLanguage = "Chinese";  // not the exact word: the device decides
    Start();
    // The device language has to be set before the lookup, since that is when the language is
    // decided. Simplified Chinese on the device is enough to select the Chinese text.
    Application::environment().set_systemLanguage(SystemLanguage::ChineseSimplified);
    EXPECT_EQ(I18N::Get("title"), "你好");
}

TEST_F(I18NTest, FontsAreTheShippedOnesInBothLanguages) {
    // This font comes from the machine running the test, not from the package. The check for 你
    // below relies on it having that character.
    const char* wqy = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    package.Copy(wqy, "Resources/Font/SourceHanSansSC-Bold.ttc");
    package.Write("Resources/Font/simhei.ttf", "");  // unreadable: the plain font is its own resource
    Start();
    Font* bold = I18N::Font(true);
    ASSERT_NE(bold, nullptr) << log->Dump();
    EXPECT_TRUE(bold->HasCharacter(U'你'));
    channelLanguage = "chinese";
    // The pointers are compared, so the same Font object must come back after the language change,
    // not an equal one loaded again.
    EXPECT_EQ(I18N::Font(true), bold) << "the same font serves both languages";
    log->Clear();
    EXPECT_EQ(I18N::Font(false), nullptr) << "Font/simhei is not a readable font here";
}

// The words must not outlive the runtime that read them. The first runtime is destroyed before the
// file changes, and a table kept in static storage would still answer "Hello" in the second.
TEST_F(I18NTest, TheNextRuntimeReadsItsOwnTable) {
    Start();
    EXPECT_EQ(I18N::Get("title"), "Hello");
    log.reset();
    rt.reset();
    package.Write("Resources/words.txt", "title=Welcome|||欢迎\n");
    Start();
    EXPECT_EQ(I18N::Get("title"), "Welcome");
}

// The three bytes EF BB BF come before the first key; if they stayed part of it, looking up
// "title" would fail. The escape can run straight into the key because t is not a hex digit; a key
// starting with a to f would need the literal split in two.
TEST_F(I18NTest, AByteOrderMarkIsNotPartOfTheFirstKey) {
    package.Write("Resources/words.txt", "\xEF\xBB\xBFtitle=Hello|||你好\r\n");
    Start();
    EXPECT_EQ(I18N::Get("title"), "Hello");
    EXPECT_EQ(log->ErrorCount(), 0) << log->Dump();
}

// ---- promoted games ------------------------------------------------------------

TEST_F(I18NTest, PromotedGamesArePickedByChannel) {
    package.Write("Resources/SettingAsset.asset", R"({"type": "SettingAsset", "fields": {"PromoteGames": [
        {"key": "google_paint", "value": "p"}, {"key": "Google_Zoo", "value": "z"},
        {"key": "huawei_cars", "value": "c"}, {"key": "GOOGLE_PAINT", "value": "p2"}]}})");
    Start();
    const auto& games = I18N::mPromoteGamesDic();
    // The four pairs fold to google_paint, google_zoo, huawei_cars and google_paint again, which
    // leaves three entries, and the last pair's p2 replaces p. The stored pair keeps its own
    // spelling, so google_zoo still holds the key "Google_Zoo".
    ASSERT_EQ(games.size(), 3u) << "keys in lower case; a later pair replaces an earlier one";
    EXPECT_EQ(games.at("google_paint").value, "p2");
    EXPECT_EQ(games.at("google_zoo").key, "Google_Zoo");

    std::set<std::string> drawn;
    // The fixed seed makes the 64 draws the same on each run, so the check on the drawn set cannot
    // pass one time and fail the next.
    Random::InitState(7);
    for (int i = 0; i < 64; ++i) {
        const keyValuePair* g = I18N::GetRandomPromoteGame();
        ASSERT_NE(g, nullptr);
        drawn.insert(g->value);
    }
    // The channel is GOOGLE while the keys are in lower case, so the match must ignore case. A "c"
    // in the set would mean that the huawei game was drawn too.
    EXPECT_EQ(drawn, (std::set<std::string>{"p2", "z"})) << "only the channel's games, each of them drawn";
}

TEST_F(I18NTest, OnePromotedGameOfTheChannelIsAlwaysTheAnswer) {
    channelName = "HUAWEI";
    package.Write("Resources/SettingAsset.asset", R"({"type": "SettingAsset", "fields": {"PromoteGames": [
        {"key": "google_paint", "value": "p"}, {"key": "huawei_cars", "value": "c"}]}})");
    Start();
    // Repeated so that a draw which sometimes reached the google game would show up.
    for (int i = 0; i < 8; ++i) {
        const keyValuePair* g = I18N::GetRandomPromoteGame();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->value, "c");
    }
}

// With no game for the channel the answer is a null pointer, not a game of some other channel, so
// callers have to check it before use.
TEST_F(I18NTest, NoPromotedGameOfTheChannelAnswersNone) {
    channelName = "XIAOMI";
    package.Write("Resources/SettingAsset.asset", R"({"type": "SettingAsset", "fields": {"PromoteGames": [
        {"key": "google_paint", "value": "p"}]}})");
    Start();
    EXPECT_EQ(I18N::GetRandomPromoteGame(), nullptr);
}

// SetUp writes words but no settings asset, so both calls here must cope with its absence.
TEST_F(I18NTest, PromotedGamesWithoutASettingsAssetAreNone) {
    Start();
    EXPECT_TRUE(I18N::mPromoteGamesDic().empty());
    EXPECT_EQ(I18N::GetRandomPromoteGame(), nullptr);
}

// ---- the current language name ---------------------------------------------------

TEST_F(I18NTest, TheCurrentLanguageFollowsThePlatform) {
    package.Write("Resources/SettingAsset.asset", R"({"type": "SettingAsset", "fields": {"Language": "French"}})");
    // The shipped language is French, which no device or channel row uses, so "french" can come
    // from the asset alone. The last row shows that on Android the device merely chooses between
    // Chinese and English: German gives "english", while on iOS it gives "german".
    const struct {
        const char* name;
        RuntimePlatform platform;
        SystemLanguage device;
        const char* channel;
        const char* want;
    } cases[] = {
        {"desktop: as shipped", RuntimePlatform::LinuxPlayer, SystemLanguage::Chinese, "chinese", "french"},
        {"iOS: the device's language", RuntimePlatform::IPhonePlayer, SystemLanguage::German, "chinese", "german"},
        {"iOS: simplified Chinese is Chinese", RuntimePlatform::IPhonePlayer, SystemLanguage::ChineseSimplified,
         "english", "chinese"},
        {"iOS: traditional Chinese is Chinese", RuntimePlatform::IPhonePlayer, SystemLanguage::ChineseTraditional,
         "english", "chinese"},
        {"Android: the channel's language", RuntimePlatform::Android, SystemLanguage::English, "chinese", "chinese"},
        {"Android: no channel answer, the device decides", RuntimePlatform::Android, SystemLanguage::German, "",
         "english"},
    };
    for (const auto& c : cases) {
        channelLanguage = c.channel;
        // A new runtime for each row, because the language name is kept for the whole run once it
        // has been worked out.
        Start();
        Application::environment().set_platform(c.platform);
        Application::environment().set_systemLanguage(c.device);
        // This first question fixes the name, so platform and device are set before it. It also
        // comes before the settings check below, which looks at the language written into the
        // asset as a result.
        EXPECT_EQ(LocalizeUtil::GetLanguage(), c.want) << c.name;
        EXPECT_EQ(LocalizeUtil::IsChinese(), std::string(c.want) == "chinese") << c.name;
        EXPECT_EQ(SettingReader::ScriptableObject()->Language == SystemLanguage::Chinese,
                  std::string(c.want) == "chinese")
            << c.name << ": the settings' language is set too";
        // Ends this row's run before the next Start, so that the old log and runtime are gone when
        // new ones are made.
        TearDown();
    }
}

TEST_F(I18NTest, TheCurrentLanguageIsWorkedOutOnce) {
    package.Write("Resources/SettingAsset.asset", R"({"type": "SettingAsset", "fields": {}})");
    channelLanguage = "chinese";
    Start();
    Application::environment().set_platform(RuntimePlatform::Android);
    EXPECT_TRUE(LocalizeUtil::IsChinese());
    channelLanguage = "english";
    EXPECT_TRUE(LocalizeUtil::IsChinese()) << "kept for the run";
    EXPECT_EQ(LocalizeUtil::GetLanguage(), "chinese");
    // This recomputes and replaces the kept name. Without the call the channel's new answer stays
    // unnoticed, as the two checks above show.
    LocalizeUtil::SetLanuage();
    EXPECT_EQ(LocalizeUtil::GetLanguage(), "english") << "until asked to work it out again";
}

// With no asset to read or write, the question still gets a usable answer, and the error names the
// asset.
TEST_F(I18NTest, TheCurrentLanguageWithoutSettingsIsEnglish) {
    Start();
    EXPECT_EQ(LocalizeUtil::GetLanguage(), "english");
    EXPECT_TRUE(log->Contains(LogType::Error, "SettingAsset"));
}

}  // namespace
