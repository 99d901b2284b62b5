/*
 * Does the untemplated work of the JSON helpers: the header's templates fetch text, parse it and
 * log caught exceptions through here. File reading reports failure by an empty optional, parsing
 * by throwing, so only the latter reaches the log.
 */
#include "resources/SimpleJsonReader.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <filesystem>

#include "engine/core/JsonLimits.h"
#include "engine/core/JsonText.h"
#include "engine/log/Debug.h"
#include "resources/FileHelper.h"

namespace AssetBundleBrowser {

std::optional<std::string> SimpleJsonReader::ReadText(const std::string& file_name) {
    // With an error code the check answers false instead of throwing; a folder is refused too.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file_name, ec)) return std::nullopt;
    std::ifstream in(file_name, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text{std::istreambuf_iterator<char>(in), {}};
    // A byte-order mark is not part of the text.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    return text;
}

SimpleJsonReader::Json SimpleJsonReader::Parse(const std::string& text) {
    // Depth is measured on the raw text, so too deep input throws before the parser starts.
    if (engine::JsonTextNesting(text, engine::kMaxDocumentNesting) > engine::kMaxDocumentNesting)
        throw std::runtime_error("JSON nests too deep");
    return engine::ParseOrderedJson(text, "");
}

void SimpleJsonReader::LogFailure(const std::exception& e) {
    engine::Debug::LogError(std::string(e.what()) + "\n" + engine::CaptureStackTrace(2));
}

void SimpleJsonWriter::WriteTextAtomically(const std::string& file_name, const std::string& text) {
    FileHelper::ReplaceFile(file_name, text.data(), text.size());
}

}  // namespace AssetBundleBrowser
