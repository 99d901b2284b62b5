#include "engine/core/JsonLimits.h"

#include <gtest/gtest.h>

#include <string>

using namespace engine;

namespace {

Json NestedLists(std::size_t depth) {
    Json v = 1;
    for (std::size_t i = 0; i < depth; ++i) v = Json::array({std::move(v)});
    return v;
}

TEST(JsonLimits, TextNestingCountsBracketsOutsideStrings) {
    struct Case {
        std::string text;
        std::size_t expected;
    };
    const Case cases[] = {
        {"1", 0},
        {"[]", 1},
        {R"({"a": [1, {"b": []}]})", 4},
        {R"(["[[[[", "\"[[[", "{{"])", 1},  // brackets and escaped quotes inside strings
        {R"(["\\", [[]]])", 3},                // an escaped backslash ends before the quote
        {"]]][[", 2},                          // not JSON: some number, the parser judges
        {std::string(100000, '['), 11},        // stops counting past the limit
    };
    for (const Case& c : cases) EXPECT_EQ(JsonTextNesting(c.text, 10), c.expected) << c.text.substr(0, 40);
}

TEST(JsonLimits, ValueNestingIsMeasuredWithoutRecursion) {
    EXPECT_TRUE(JsonNestsWithin(Json(5), 0));
    EXPECT_TRUE(JsonNestsWithin(NestedLists(3), 3));
    EXPECT_FALSE(JsonNestsWithin(NestedLists(4), 3));
    EXPECT_TRUE(JsonNestsWithin(Json{{"a", {1, 2}}, {"b", Json::object()}}, 2));
    EXPECT_FALSE(JsonNestsWithin(Json{{"a", {1, {{"c", 1}}}}}, 2));
    EXPECT_FALSE(JsonNestsWithin(NestedLists(200000), kMaxValueDepth));
}

// What the limits rely on: the JSON library parses and frees any depth
// without recursion, so only our own walks (and its copy, compare and dump)
// need the depth checked first.
TEST(JsonLimits, TheLibraryParsesAndFreesDeepValuesWithoutRecursion) {
    const std::size_t depth = 200000;
    Json parsed = Json::parse(std::string(depth, '[') + std::string(depth, ']'), nullptr, false);
    ASSERT_FALSE(parsed.is_discarded());
    EXPECT_FALSE(JsonNestsWithin(parsed, depth - 1));
    EXPECT_TRUE(JsonNestsWithin(parsed, depth));
    parsed = nullptr;  // frees 200,000 levels
    EXPECT_TRUE(parsed.is_null());
}

TEST(JsonLimits, ExcerptsAreShortValidAndCutVisibly) {
    EXPECT_EQ(JsonExcerpt(Json{{"a", 1}, {"b", {true, nullptr}}}), R"({"a":1,"b":[true,null]})");
    EXPECT_EQ(JsonExcerpt(Json("tab\there")), R"("tab\there")");

    const std::string deep = JsonExcerpt(NestedLists(200000));
    EXPECT_EQ(deep, std::string(80, '[') + "...");

    const std::string longString = JsonExcerpt(Json(std::string(1 << 20, 'x')));
    EXPECT_EQ(longString, "\"" + std::string(79, 'x') + "...");

    // A cut inside a two-byte character backs off to its first byte.
    std::string e;
    for (int i = 0; i < 50; ++i) e += "\xC3\xA9";  // é
    const std::string cut = JsonExcerpt(Json(e), 20);
    EXPECT_EQ(cut, "\"" + e.substr(0, 18) + "...") << "19 bytes would split a character";
    EXPECT_NO_THROW(Json(cut).dump()) << "the excerpt stays UTF-8";
}

TEST(JsonLimits, NumbersFitTheirTargetOrAreRefused) {
    EXPECT_EQ(JsonNumberAs<int>(Json(7)), 7);
    EXPECT_EQ(JsonNumberAs<int>(Json(7.0)), 7);
    EXPECT_EQ(JsonNumberAs<int>(Json(std::int64_t{1} << 40)), std::nullopt);
    EXPECT_EQ(JsonNumberAs<std::int64_t>(Json(std::uint64_t{18446744073709551615ULL})), std::nullopt);
    EXPECT_EQ(JsonNumberAs<std::uint64_t>(Json(std::uint64_t{18446744073709551615ULL})), 18446744073709551615ULL);
    EXPECT_EQ(JsonNumberAs<float>(Json(1e300)), std::nullopt);
    EXPECT_EQ(JsonNumberAs<int>(Json("7")), std::nullopt);
    EXPECT_EQ(JsonNumberAs<int>(Json(true)), std::nullopt);
}

}  // namespace
