#include "engine/core/JsonText.h"

#include <algorithm>

#include "engine/log/Debug.h"

namespace engine {

JsonSyntaxError::JsonSyntaxError(const std::string& file, int line, int column, const std::string& reason)
    : std::runtime_error(file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + reason),
      line_(line),
      column_(column) {}

TextPosition PositionOfByte(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    TextPosition at;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i)
        if (text[i] == '\n') {
            ++at.line;
            lineStart = i + 1;
        }
    // UTF-8 continuation bytes (10xxxxxx) belong to the character before them.
    for (std::size_t i = lineStart; i < offset; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++at.column;
    return at;
}

namespace {

// The library's message repeats its own position (in bytes) before the
// reason; only the reason is kept.
std::string Reason(const nlohmann::json::parse_error& e) {
    const std::string_view what = e.what();
    const std::size_t head = what.find("parse error");
    const std::size_t colon = head == std::string_view::npos ? head : what.find(": ", head);
    return std::string(colon == std::string_view::npos ? what : what.substr(colon + 2));
}

// The library stops at the end of a whole string or number token that does
// not belong there; an author looks for where it begins (a missing comma
// before a key is the usual cause).
std::size_t TokenStart(std::string_view text, std::size_t last, const std::string& reason) {
    if (last >= text.size()) return last;
    if (reason.find("unexpected string literal") != std::string::npos && text[last] == '"') {
        for (std::size_t i = last; i-- > 0;) {
            if (text[i] != '"') continue;
            std::size_t slashes = 0;
            while (slashes < i && text[i - 1 - slashes] == '\\') ++slashes;
            if (slashes % 2 == 0) return i;
        }
    } else if (reason.find("unexpected number literal") != std::string::npos) {
        std::size_t i = last;
        while (i > 0 && std::string_view("0123456789+-.eE").find(text[i - 1]) != std::string_view::npos) --i;
        return i;
    }
    return last;
}

[[noreturn]] void Throw(const nlohmann::json::parse_error& e, std::string_view text, std::string_view fileName) {
    // `byte` counts the characters read, the offending one included.
    const std::string reason = Reason(e);
    const std::size_t last = e.byte == 0 ? 0 : e.byte - 1;
    const TextPosition at = PositionOfByte(text, TokenStart(text, last, reason));
    throw JsonSyntaxError(std::string(fileName), at.line, at.column, reason);
}

// A number too large for a double is the one error that comes without a
// place: the number is found in the text instead.
[[noreturn]] void Throw(const nlohmann::json::out_of_range& e, std::string_view text, std::string_view fileName) {
    const std::string_view what = e.what();
    const std::size_t open = what.find('\'');
    const std::size_t close = open == std::string_view::npos ? open : what.find('\'', open + 1);
    std::size_t offset = 0;
    if (close != std::string_view::npos) offset = std::min(text.find(what.substr(open + 1, close - open - 1)), text.size());
    const TextPosition at = PositionOfByte(text, offset);
    const std::size_t head = what.find("] ");
    throw JsonSyntaxError(std::string(fileName), at.line, at.column,
                          std::string(head == std::string_view::npos ? what : what.substr(head + 2)));
}

}  // namespace

nlohmann::json ParseJson(std::string_view text, std::string_view fileName) {
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        Throw(e, text, fileName);
    } catch (const nlohmann::json::out_of_range& e) {
        Throw(e, text, fileName);
    }
}

nlohmann::ordered_json ParseOrderedJson(std::string_view text, std::string_view fileName) {
    try {
        return nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        Throw(e, text, fileName);
    } catch (const nlohmann::json::out_of_range& e) {
        Throw(e, text, fileName);
    }
}

std::optional<nlohmann::json> ParseJsonOrLog(std::string_view text, std::string_view fileName) {
    try {
        return ParseJson(text, fileName);
    } catch (const JsonSyntaxError& e) {
        Debug::LogError(e.what());
        return std::nullopt;
    }
}

std::optional<nlohmann::json> ParseJsonOrLog(const std::vector<std::uint8_t>& bytes, std::string_view fileName) {
    return ParseJsonOrLog(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), fileName);
}

}  // namespace engine
