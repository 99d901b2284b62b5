// JSON syntax errors name the file, the line and the column in characters.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/JsonText.h"

using namespace engine;

namespace {

TEST(JsonText, PositionOfAByteCountsLinesAndCharactersFromOne) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t offset;
        int line, column;
    };
    // An offset past the end acts like the text's length, so 99 in the five bytes of "ab\ncd"
    // gives 2:3. In the two-byte case, byte 4 has only three characters before it (quote, é,
    // quote), hence column 4.
    const Case cases[] = {
        {"the first byte", "abc", 0, 1, 1},
        {"within the first line", "abc", 2, 1, 3},
        {"just after a newline", "ab\ncd", 3, 2, 1},
        {"on a later line", "a\nb\n  cd", 6, 3, 3},
        {"the newline itself ends its line", "ab\ncd", 2, 1, 3},
        {"past the end: after the last character", "ab\ncd", 99, 2, 3},
        {"empty text", "", 0, 1, 1},
        {"a two-byte character is one column", "\"\xC3\xA9\" x", 4, 1, 4},
        {"a three-byte character is one column", "\"\xE4\xBD\xA0\xE5\xA5\xBD\"", 7, 1, 4},
        {"a four-byte character is one column", "\xF0\x9F\x98\x80" "x", 4, 1, 2},
    };
    for (const Case& c : cases) {
        const TextPosition at = PositionOfByte(c.text, c.offset);
        EXPECT_EQ(at.line, c.line) << c.what;
        EXPECT_EQ(at.column, c.column) << c.what;
    }
}

// Each bad text goes through both parsers, which must throw JsonSyntaxError with the same
// position.
TEST(JsonText, SyntaxErrorsSayFileLineColumnAndWhy) {
    struct Case {
        const char* what;
        std::string text;
        const char* position;  // "line:column"
        const char* reason;    // part of the library's explanation
    };
    // For an unexpected string or number the position is where the token starts, not where it
    // ends: in "[10 -2.5e3]" that is the minus sign, column 5. The key with an escaped quote
    // checks that the start is not mistaken for the quote inside it. A misspelt literal instead
    // points at the first character that does not fit, the ] in "[nul]".
    const Case cases[] = {
        {"a trailing comma in an object", "{\"a\": 1,}", "1:9", "unexpected '}'"},
        {"a trailing comma on a later line", "{\n  \"a\": [1, 2],\n}\n", "3:1", "unexpected '}'"},
        {"text cut short", "{\"objects\": [", "1:14", "unexpected end of input"},
        {"a bare word", "{\"a\": yes}", "1:7", "invalid literal"},
        {"a misspelt literal: where it goes wrong", "[nul]", "1:5", "invalid literal"},
        {"a missing comma before a key: the key", "{\"a\": 1\n \"b\": 2}", "2:2", "unexpected string literal"},
        {"a missing comma before an escaped key", "{\"a\": 1 \"x\\\"y\": 2}", "1:9", "unexpected string literal"},
        {"a missing comma between numbers: the second", "[10 -2.5e3]", "1:5", "unexpected number literal"},
        {"empty text", "", "1:1", "unexpected end of input"},
        {"after wide characters", "{\"\xE5\x90\x8D\xE5\xAD\x97\": x}", "1:8", "invalid literal"},
        {"a number too large", "{\n \"a\": 1e999}", "2:7", "number overflow"},
    };
    for (const Case& c : cases) {
        try {
            ParseJson(c.text, "Scenes/Menu.scene");
            // Reached only if nothing was thrown. It records a failure without ending the test, so
            // the remaining cases still run.
            ADD_FAILURE() << c.what << ": parsed";
        } catch (const JsonSyntaxError& e) {
            const std::string message = e.what();
            // rfind with start 0 can match only at the beginning, so this checks that the message
            // starts with file, line and column.
            EXPECT_EQ(message.rfind(std::string("Scenes/Menu.scene:") + c.position + ": ", 0), 0u)
                << c.what << ": " << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << c.what << ": " << message;
            EXPECT_EQ(message.find("json.exception"), std::string::npos) << "the library's own prefix is dropped";
            // The numbers carried by the exception must agree with those in its text.
            EXPECT_EQ(std::to_string(e.line()) + ":" + std::to_string(e.column()), c.position) << c.what;
        }
        // The ordered form (the pack tool's) and the logging form say the same.
        try {
            ParseOrderedJson(c.text, "Scenes/Menu.scene");
            ADD_FAILURE() << c.what << ": parsed";
        } catch (const JsonSyntaxError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("Scenes/Menu.scene:") + c.position + ": "),
                      std::string::npos);
        }
    }
}

TEST(JsonText, GoodTextParses) {
    EXPECT_EQ(ParseJson("{\"a\": [1, 2]}", "f")["a"][1], 2);
    // The ordered form keeps the keys as the text has them: b stays first although a sorts before
    // it.
    const nlohmann::ordered_json ordered = ParseOrderedJson("{\"b\": 1, \"a\": 2}", "f");
    EXPECT_EQ(ordered.begin().key(), "b");
    EXPECT_EQ(ParseJsonOrLog("[true]", "f")->at(0), true);
}

}  // namespace
