/*
 * Serves interface text in the channel's language, along with fonts and promoted games, from
 * static state filled on first use. Get and Font go through RefreshLanguage, which loads the words
 * table once and reloads it when the channel's language differs from the cached one. isChinese
 * only makes sure the first load has happened, so it answers from the cached language. The
 * promoted games sit in a separate map filled from the settings. A reset registered with the
 * runtime empties everything, so the next access loads again.
 */
#include "app/I18N.h"

#include <vector>

#include "app/SettingReader.h"
#include "engine/assets/Font.h"
#include "engine/assets/Resources.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Runtime.h"
#include "engine/log/Debug.h"
#include "engine/math/Random.h"
#include "native/KQChannelUtils.h"
#include "native/KQUtils.h"

std::unordered_map<std::string, WordPair> I18N::mWordDic;
engine::SystemLanguage I18N::mCurrentLang = engine::SystemLanguage::English;
std::map<std::string, keyValuePair> I18N::_promoteGamesDic;
bool I18N::sLoaded = false;

namespace {

constexpr std::string_view kSeparator = "|||";
constexpr const char* kLineBreak = "\n";  // the platform's line break

std::string Lower(std::string s) {
    // Only ASCII letters change; the bytes of multi-byte UTF-8 characters are 0x80 or above and
    // pass through.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The two characters backslash and n become a line break.
std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += kLineBreak;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

// Every runtime reads its own package's table and settings afresh.
namespace {
// The comma expression is there for its side effect: initialising this constant registers the
// reset.
const bool kResetRegistered = (engine::Runtime::RegisterStaticReset([] {
                                   I18N::ResetForRuntime();
                               }),
                               true);
}  // namespace

void I18N::ResetForRuntime() {
    mWordDic.clear();
    _promoteGamesDic.clear();
    mCurrentLang = engine::SystemLanguage::English;
    sLoaded = false;
}

std::unordered_map<std::string, WordPair> I18N::ParseWords(std::string_view text) {
    std::unordered_map<std::string, WordPair> words;
    std::size_t start = 0;
    // When no line break is left, end is text.size() and start lands one past it, which ends the
    // loop after the last line has been read.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || line.starts_with('#')) continue;
        WordPair pair;
        pair.key = std::string(line.substr(0, eq));
        const std::string_view rest = line.substr(eq + 1);
        // For "title=Hello|||X", rest is "Hello|||X" and sep is 5, so en is "Hello" and zh starts
        // at 8. Without a separator sep is npos, and substr then takes the whole rest as English.
        const std::size_t sep = rest.find(kSeparator);
        pair.en = Unescape(rest.substr(0, sep));
        if (sep != std::string_view::npos) {
            std::string_view zh = rest.substr(sep + kSeparator.size());
            zh = zh.substr(0, zh.find(kSeparator));
            pair.zh = Unescape(zh);
        }
        if (words.contains(pair.key)) {
            engine::Debug::LogWarning("words: the key " + pair.key + " is repeated; its first entry stays");
            continue;
        }
        // Copied first, because moving pair into the map also moves its key member.
        std::string key = pair.key;
        words.emplace(std::move(key), std::move(pair));
    }
    return words;
}

void I18N::LoadWords() {
    mWordDic.clear();
    engine::Ref<engine::Asset> asset = engine::Resources::Load("words", "TextAsset");
    auto* words = dynamic_cast<engine::TextAsset*>(asset.get());
    if (!words) {
        engine::Debug::LogError("words: the built-in text resource \"words\" is missing");
        return;
    }
    mWordDic = ParseWords(words->text());
    // The reference is dropped before the unload. The table keeps its own strings, so nothing in
    // it points into the asset's text.
    asset = nullptr;
    engine::Resources::UnloadAsset(words);
}

void I18N::EnsureLoaded() {
    if (sLoaded) return;
    // Set before loading, so a missing table does not trigger a new attempt on every access; only
    // a language change or a reset reads it again.
    sLoaded = true;
    mCurrentLang = VESKO::KQChannelUtils::GetLanguageByChannel();
    LoadWords();
}

void I18N::RefreshLanguage() {
    if (!sLoaded) {
        EnsureLoaded();
        return;
    }
    const engine::SystemLanguage now = VESKO::KQChannelUtils::GetLanguageByChannel();
    if (now == mCurrentLang) return;
    mCurrentLang = now;
    LoadWords();
}

std::string I18N::Get(const std::string& key) {
    RefreshLanguage();
    if (auto it = mWordDic.find(key); it != mWordDic.end())
        return mCurrentLang == engine::SystemLanguage::Chinese ? it->second.zh : it->second.en;
    engine::Debug::LogError("No text for :" + key);
    return std::string();
}

bool I18N::isChinese() {
    EnsureLoaded();
    return mCurrentLang == engine::SystemLanguage::Chinese;
}

engine::Font* I18N::Font(bool isBold) {
    RefreshLanguage();
    return engine::Resources::Load<engine::Font>(isBold ? "Font/SourceHanSansSC-Bold" : "Font/simhei");
}

const std::map<std::string, keyValuePair>& I18N::mPromoteGamesDic() {
    // An empty map is filled again on the next call, so missing settings are retried. Keys that
    // differ only in case share one entry, and the last one wins.
    if (_promoteGamesDic.empty())
        if (SettingAsset* settings = SettingReader::ScriptableObject())
            for (const keyValuePair& pair : settings->PromoteGames) _promoteGamesDic[Lower(pair.key)] = pair;
    return _promoteGamesDic;
}

const keyValuePair* I18N::GetRandomPromoteGame() {
    const std::string channel = Lower(KQUtils::GetChannelName());
    const auto& games = mPromoteGamesDic();
    std::vector<const keyValuePair*> matches;
    // Matching is by substring, so an empty channel name matches every game. The pointers lead
    // into the static map and hold until ResetForRuntime clears it.
    for (const auto& [key, pair] : games)
        if (key.find(channel) != std::string::npos) matches.push_back(&pair);
    if (matches.empty()) return nullptr;
    return matches[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(matches.size())))];
}
