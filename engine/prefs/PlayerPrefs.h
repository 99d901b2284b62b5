#pragma once
// Small persistent key/value settings. A PlayerPrefsStore owns one JSON file;
// the PlayerPrefs facade reaches the installed store, or an in-memory store
// (never saved) when the runtime has not installed one.
//
// Each key keeps the type it was last set with: asking for another type
// returns the default. Values are 32-bit ints, 32-bit floats and byte-exact
// strings. File shape: {"key": {"type": "int", "value": 3}, ...}.
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

class PlayerPrefsStore {
public:
    // Reads `file` now; a missing file is an empty store, a damaged one is
    // logged and read as empty. An empty path keeps everything in memory.
    explicit PlayerPrefsStore(std::filesystem::path file);
    PlayerPrefsStore(const PlayerPrefsStore&) = delete;
    PlayerPrefsStore& operator=(const PlayerPrefsStore&) = delete;

    int GetInt(std::string_view key, int defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = "") const;

    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string_view value);

    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Writes the file when something changed since the last save: a
    // temporary file in the same folder renamed over the old one, so a crash
    // leaves either the old or the new content. Returns false (and logs) on
    // failure; the changes stay pending for the next try.
    bool Save();

    bool dirty() const;
    const std::filesystem::path& file() const { return file_; }

private:
    using Value = std::variant<int, float, std::string>;
    void Load();
    void MarkDirty() { dirty_ = true; }

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::map<std::string, Value, std::less<>> values_;
    bool dirty_ = false;
    // The file on disk could not be read; it is kept aside as
    // "<name>.damaged" before the first save overwrites it.
    bool damagedOnDisk_ = false;
};

class PlayerPrefs {
public:
    static PlayerPrefsStore& store();
    static void Install(PlayerPrefsStore* store);  // nullptr: back to the default

    static int GetInt(std::string_view key, int defaultValue = 0);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static std::string GetString(std::string_view key, std::string_view defaultValue = "");
    static void SetInt(std::string_view key, int value);
    static void SetFloat(std::string_view key, float value);
    static void SetString(std::string_view key, std::string_view value);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    static bool Save();
};

}  // namespace engine
