#pragma once
// Rich text markup: <b>, <i>, <size=N>, <color=#RRGGBB[AA]> or
// <color=name>, each closed by its </tag>, nested. Values may be quoted.
// A tag counts only with its partner: unknown tags, tags with a bad value,
// closers nothing opened and openers never closed stay plain text, as do
// tags closed out of order (<b><i></b> prints the </b>).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Font.h"
#include "engine/math/Color.h"

namespace engine::render {

// One character of the text with the markup applied. Characters inside a
// tag keep their place (so character indices match the source) but draw
// nothing.
struct StyledChar {
    char32_t c = 0;
    bool tag = false;
    bool bold = false;
    bool italic = false;
    int size = 0;  // 0: the base size
    std::optional<Color> color;  // empty: the base colour

    FontStyle Style(FontStyle base) const;
};

// Rich text off gives every character plain.
std::vector<StyledChar> ParseRichText(std::u32string_view text, bool richText);

// "#RRGGBB", "#RRGGBBAA" or a colour name (red, green, blue, white, black,
// yellow, cyan, magenta, grey/gray, orange, purple, brown, lime, navy,
// teal, maroon, olive, silver, aqua, fuchsia, darkblue, lightblue).
std::optional<Color> ParseRichTextColor(std::string_view value);

}  // namespace engine::render
