#pragma once
// JSON text read from a file. A syntax error names the file, the line and
// the column, so a pack author can go straight to it:
//
//   Scenes/Menu.scene:3:14: syntax error while parsing object key - unexpected '}'; expected string literal
//
// Lines and columns count from 1; a column counts characters (UTF-8
// sequences), not bytes. The place is the first character that cannot be
// right (the "o" of a misspelt "null"), or the start of a whole string or
// number that does not belong there, or the end of text cut short. Every reader of a file an author writes (scenes,
// templates, data assets, materials, ".meta" settings, app.json, the pack
// tool's map) goes through here.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The text does not parse; what() is "<file>:<line>:<column>: <reason>".
class JsonSyntaxError : public std::runtime_error {
public:
    JsonSyntaxError(const std::string& file, int line, int column, const std::string& reason);
    int line() const { return line_; }
    int column() const { return column_; }

private:
    int line_;
    int column_;
};

struct TextPosition {
    int line = 1;
    int column = 1;
};

// Where byte `offset` (counted from 0) of `text` lies; an offset past the
// end gives the place just after the last character.
TextPosition PositionOfByte(std::string_view text, std::size_t offset);

// Throw JsonSyntaxError.
nlohmann::json ParseJson(std::string_view text, std::string_view fileName);
nlohmann::ordered_json ParseOrderedJson(std::string_view text, std::string_view fileName);

// Log the syntax error as an error and give nothing.
std::optional<nlohmann::json> ParseJsonOrLog(std::string_view text, std::string_view fileName);
std::optional<nlohmann::json> ParseJsonOrLog(const std::vector<std::uint8_t>& bytes, std::string_view fileName);

}  // namespace engine
