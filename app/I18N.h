#pragma once
// The two-language words table (English and Chinese) from the built-in text
// resource "words", with its font choice and the settings' promoted games.
//
// Format, one entry a line (CR LF or LF):
//   # comment                       lines starting with "#" are skipped
//   title=Hello|||你好               key=English|||Chinese
//   two=first\nsecond|||第一\n第二    backslash-n is a line break in either text
// A line without "=" is skipped; the key is everything before the first "=";
// text after a second "|||" is ignored; a line without "|||" has no Chinese
// text (""). A repeated key keeps its first entry and is logged.
//
// The language follows the channel (VESKO::KQChannelUtils::
// GetLanguageByChannel), asked again before every lookup: when it changes
// the table is read again.
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/SettingAsset.h"
#include "engine/app/Application.h"

namespace engine {
class Font;
}

struct WordPair {
    std::string key;
    std::string en;
    std::string zh;
    friend bool operator==(const WordPair&, const WordPair&) = default;
};

class I18N {
public:
    // The text of the key in the current language; "" (logged "No text
    // for :" + key) for an unknown key.
    static std::string Get(const std::string& key);
    // The current language is Chinese.
    static bool isChinese();
    // The built-in font "Font/SourceHanSansSC-Bold" when bold, else
    // "Font/simhei" (both languages); null when it is not shipped.
    static engine::Font* Font(bool isBold);
    // The settings' promoted games by lower-case key (filled on first use).
    static const std::map<std::string, keyValuePair>& mPromoteGamesDic();
    // A promoted game whose key contains the channel name (lower case), drawn
    // with the engine's random generator; null when none matches.
    static const keyValuePair* GetRandomPromoteGame();

    // Reads words-table text into a table (the format above).
    static std::unordered_map<std::string, WordPair> ParseWords(std::string_view text);

    // Forgets the table, the language and the promoted games (done when a
    // runtime ends, so the next one reads its own package).
    static void ResetForRuntime();

private:
    static void EnsureLoaded();
    static void RefreshLanguage();
    static void LoadWords();

    static std::unordered_map<std::string, WordPair> mWordDic;
    static engine::SystemLanguage mCurrentLang;
    static std::map<std::string, keyValuePair> _promoteGamesDic;
    static bool sLoaded;
};
