#pragma once
// The JSON reader and writer of the bundle system's configuration files.
// Member names equal field names; a record type T is read and written
// through nlohmann's from_json / to_json for nlohmann::ordered_json, so
// objects keep the order of the file.
//
//   auto index = SimpleJsonReader::ReadFromFile<ResourcesManifestRawData>(path);  // null: missing or bad
//   SimpleJsonWriter::WriteToFile(*index, path);   // temporary file, then renamed into place
//
// A missing file reads as none without a log line; malformed JSON (or a
// record the type refuses) logs the failure's message, "\n" and the stack
// trace as an error and reads as none.
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace AssetBundleBrowser {

class SimpleJsonReader {
public:
    using Json = nlohmann::ordered_json;

    // Reads `member` of `j` into `out` when it is there and not null; a
    // missing member leaves `out` as it was.
    template <typename V>
    static void ReadMember(const Json& j, const char* member, V& out) {
        auto it = j.find(member);
        if (it != j.end() && !it->is_null()) it->get_to(out);
    }

    // None for an empty name or a missing file (no log), or bad text (logged).
    template <typename T>
    static std::shared_ptr<T> ReadFromFile(const std::string& file_name) {
        if (file_name.empty()) return nullptr;
        std::optional<std::string> text = ReadText(file_name);
        if (!text) return nullptr;
        return ReadFromString<T>(*text);
    }
    // None for empty text.
    template <typename T>
    static std::shared_ptr<T> ReadFromString(const std::string& str) {
        if (str.empty()) return nullptr;
        try {
            auto data = std::make_shared<T>();
            Parse(str).get_to(*data);
            return data;
        } catch (const std::exception& e) {
            LogFailure(e);
            return nullptr;
        }
    }
    // The same into `data`; false, with `data` untouched, when nothing was read.
    template <typename T>
    static bool ReadFromFile(T& data, const std::string& file_name) {
        if (file_name.empty()) return false;
        std::optional<std::string> text = ReadText(file_name);
        if (!text) return false;
        return ReadFromString(data, *text);
    }
    template <typename T>
    static bool ReadFromString(T& data, const std::string& str) {
        if (str.empty()) return false;
        try {
            T read{};
            Parse(str).get_to(read);
            data = std::move(read);
            return true;
        } catch (const std::exception& e) {
            LogFailure(e);
            return false;
        }
    }

    // The whole file as text; nullopt when it is missing or unreadable.
    static std::optional<std::string> ReadText(const std::string& file_name);

private:
    // Refuses text nested deeper than any configuration file is.
    static Json Parse(const std::string& text);
    static void LogFailure(const std::exception& e);
};

class SimpleJsonWriter {
public:
    using Json = nlohmann::ordered_json;

    template <typename T>
    static bool WriteToString(const T& json, std::string& str) {
        Json doc = json;
        str = doc.dump(2);
        return true;
    }
    // Creates the folder, writes UTF-8 text without a byte-order mark to a
    // temporary file beside the target and renames it into place, so a
    // crash leaves the old file or the new one. Throws on failure.
    template <typename T>
    static bool WriteToFile(const T& json, const std::string& file_name) {
        std::string text;
        WriteToString(json, text);
        WriteTextAtomically(file_name, text);
        return true;
    }

    // Throws std::runtime_error naming the file when it cannot be written.
    static void WriteTextAtomically(const std::string& file_name, const std::string& text);
};

}  // namespace AssetBundleBrowser
