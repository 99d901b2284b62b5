/*
 * Table-driven checks feed raw bytes to DecodeUtf8 and compare the code points, then a separate
 * test sends text through EncodeUtf8 and back and checks what unencodable values become.
 */
#include "engine/render/text/Utf8.h"

#include <gtest/gtest.h>

#include <string>

using engine::render::DecodeUtf8;
using engine::render::EncodeUtf8;

namespace {

// Expected once per rejected unit, not per bad string: the cut-off E4 BD before "a" gives one, but
// E0 80 AF gives three, as 80 cannot follow E0.
constexpr char32_t R = U'\uFFFD';

struct DecodeCase {
    const char* name;
    // Bytes holding a nul need the explicit length, since a bare literal would stop at it.
    std::string bytes;
    std::u32string expected;
};

class TextUtf8 : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TextUtf8, Decodes) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(DecodeUtf8(c.bytes), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextUtf8,
    ::testing::Values(
        DecodeCase{"ascii", "Hi!", U"Hi!"}, DecodeCase{"empty", "", U""},
        DecodeCase{"embedded nul", std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
        DecodeCase{"two bytes", "\xC3\xA9", U"\u00E9"}, DecodeCase{"three bytes", "\xE4\xBD\xA0\xE5\xA5\xBD", U"你好"},
        DecodeCase{"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
        DecodeCase{"highest code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
        DecodeCase{"stray continuation", "a\x80z", {U'a', R, U'z'}},
        DecodeCase{"truncated at end", "a\xC3", {U'a', R}},
        DecodeCase{"truncated three-byte keeps next char", "\xE4\xBD" "a", {R, U'a'}},
        DecodeCase{"truncated four-byte then ascii", "\xF0\x9F\x98" "A", {R, U'A'}},
        DecodeCase{"overlong two-byte", "\xC0\xAF", {R, R}},
        DecodeCase{"overlong three-byte", "\xE0\x80\xAF", {R, R, R}},
        DecodeCase{"surrogate", "\xED\xA0\x80", {R, R, R}},
        DecodeCase{"beyond U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
        DecodeCase{"invalid lead bytes", "\xF5\xFF\xFE", {R, R, R}},
        DecodeCase{"lead byte before a lead byte", "\xC3\xC3\xA9", {R, U'\u00E9'}}),
    [](const auto& info) {
        // gtest allows only letters, digits and underscores here, so "two bytes" becomes
        // two_bytes; names must stay unique after that.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(TextUtf8Encode, RoundTripsAndReplacesInvalidCodePoints) {
    // Covers encoded lengths of one to four bytes, plus the highest code point.
    const std::u32string text = U"Aé你\U0001F600\U0010FFFF";
    EXPECT_EQ(DecodeUtf8(EncodeUtf8(text)), text);
    EXPECT_EQ(EncodeUtf8(U"\xD800"), "\xEF\xBF\xBD");
    EXPECT_EQ(EncodeUtf8(std::u32string(1, static_cast<char32_t>(0x110000))), "\xEF\xBF\xBD");
}

}  // namespace
