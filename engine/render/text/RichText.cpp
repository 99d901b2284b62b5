/*
 * Turns marked-up text into one styled record per input character, keeping indices aligned with
 * the input. ParseRichText works in three passes: it collects well-formed tags, pairs openers with
 * closers on a stack, then walks the text again applying the tags open at each character.
 * Characters of paired tags are flagged rather than removed, and a tag without a partner stays
 * ordinary text. ParseTag checks a single tag and hands colour values to ParseRichTextColor.
 */
#include "engine/render/text/RichText.h"

#include <cctype>

namespace engine::render {

namespace {

enum class TagKind { Bold, Italic, Size, Color };

// begin and end index the whole text, brackets included. matched is set only once the tag has
// found its partner, and the styling pass ignores tags without it.
struct Tag {
    std::size_t begin = 0;  // index of '<'
    std::size_t end = 0;    // one past '>'
    TagKind kind = TagKind::Bold;
    bool closing = false;
    int size = 0;
    Color color;
    bool matched = false;
};

// Longer than any valid tag; keeps a stray '<' from scanning the whole text.
constexpr std::size_t kMaxTagLength = 64;

// The empty result for non-ASCII input makes the caller treat the brackets as plain text. Lowering
// here lets "<B>" and "<b>" parse alike.
std::string Lower(std::u32string_view s) {
    std::string out;
    for (char32_t c : s) {
        if (c >= 0x80) return {};  // tags are ASCII; anything else is text
        out.push_back(static_cast<char>(std::tolower(static_cast<int>(c))));
    }
    return out;
}

// Strips one pair of equal quotes. The length check keeps a lone quote from counting as both ends,
// and mismatched quotes stay in the value, where the size or colour parse then rejects them.
std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// Takes the lowercased body without its brackets: "size=20" splits into name "size" and value
// "20", and "/size" is a closer. Spaces are not trimmed, so "b " is no tag. A closer carrying a
// value is refused.
std::optional<Tag> ParseTag(std::string_view body) {
    Tag tag;
    if (!body.empty() && body.front() == '/') {
        tag.closing = true;
        body.remove_prefix(1);
    }
    const std::size_t eq = body.find('=');
    const std::string_view name = body.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? std::string_view{} : Unquote(body.substr(eq + 1));
    const bool hasValue = eq != std::string_view::npos;
    if (name == "b" || name == "i") {
        if (hasValue) return std::nullopt;
        tag.kind = name == "b" ? TagKind::Bold : TagKind::Italic;
        return tag;
    }
    if (name == "size") {
        tag.kind = TagKind::Size;
        if (tag.closing) return hasValue ? std::nullopt : std::optional<Tag>(tag);
        // Five digits at most keep n at 99999 or below, so the sum cannot overflow. Being empty
        // covers both "size" and "size=".
        if (value.empty() || value.size() > 5) return std::nullopt;
        int n = 0;
        for (char c : value) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + (c - '0');
        }
        if (n <= 0) return std::nullopt;
        tag.size = n;
        return tag;
    }
    if (name == "color" || name == "colour") {
        tag.kind = TagKind::Color;
        if (tag.closing) return hasValue ? std::nullopt : std::optional<Tag>(tag);
        const std::optional<Color> c = ParseRichTextColor(value);
        if (!c) return std::nullopt;
        tag.color = *c;
        return tag;
    }
    return std::nullopt;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Tags can only add to the base style, never take from it: a bold character over an Italic base
// gives BoldAndItalic.
FontStyle StyledChar::Style(FontStyle base) const {
    const bool b = bold || base == FontStyle::Bold || base == FontStyle::BoldAndItalic;
    const bool i = italic || base == FontStyle::Italic || base == FontStyle::BoldAndItalic;
    return b && i ? FontStyle::BoldAndItalic : b ? FontStyle::Bold : i ? FontStyle::Italic : FontStyle::Normal;
}

std::optional<Color> ParseRichTextColor(std::string_view value) {
    if (!value.empty() && value.front() == '#') {
        value.remove_prefix(1);
        if (value.size() != 6 && value.size() != 8) return std::nullopt;
        // Alpha starts at 1, so six digits give an opaque colour and eight overwrite it. For
        // "#ff8000" the pairs are 255, 128 and 0, giving 1, about 0.502 and 0.
        float channels[4] = {1, 1, 1, 1};
        for (std::size_t k = 0; k < value.size(); k += 2) {
            const int hi = HexDigit(value[k]), lo = HexDigit(value[k + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            channels[k / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        return Color(channels[0], channels[1], channels[2], channels[3]);
    }
    struct Named {
        const char* name;
        std::uint32_t rgb;
    };
    // Each value packs red, green and blue from the high byte down: orange, 0xffa500, unpacks to
    // 255, 165 and 0, or 1, about 0.647 and 0.
    static constexpr Named kNames[] = {
        {"red", 0xff0000},       {"green", 0x008000},     {"blue", 0x0000ff},   {"white", 0xffffff},
        {"black", 0x000000},     {"yellow", 0xffff00},    {"cyan", 0x00ffff},   {"magenta", 0xff00ff},
        {"grey", 0x808080},      {"gray", 0x808080},      {"orange", 0xffa500}, {"purple", 0x800080},
        {"brown", 0xa52a2a},     {"lime", 0x00ff00},      {"navy", 0x000080},   {"teal", 0x008080},
        {"maroon", 0x800000},    {"olive", 0x808000},     {"silver", 0xc0c0c0}, {"aqua", 0x00ffff},
        {"fuchsia", 0xff00ff},   {"darkblue", 0x0000a0},  {"lightblue", 0xadd8e6},
    };
    // Tag bodies arrive lowercased already, but a direct caller may pass capitals.
    std::string lower;
    for (char c : value) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    for (const Named& n : kNames)
        if (lower == n.name)
            return Color(static_cast<float>((n.rgb >> 16) & 0xff) / 255.0f,
                         static_cast<float>((n.rgb >> 8) & 0xff) / 255.0f, static_cast<float>(n.rgb & 0xff) / 255.0f,
                         1.0f);
    return std::nullopt;
}

// The result has as many entries as the text, tags included. With richText false only the
// characters are filled in.
std::vector<StyledChar> ParseRichText(std::u32string_view text, bool richText) {
    std::vector<StyledChar> out(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) out[i].c = text[i];
    if (!richText) return out;

    // Find every well-formed tag, then pair them like brackets.
    std::vector<Tag> tags;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != U'<') continue;
        // The closing bracket must lie within the limit, so a tag counts at most 64 characters
        // with both brackets.
        const std::size_t limit = std::min(text.size(), i + kMaxTagLength);
        std::size_t close = i + 1;
        while (close < limit && text[close] != U'>' && text[close] != U'<') ++close;
        // A scan that stopped at another '<' drops only the first one; the outer loop moves on by
        // one character and tries the second, so "<<b>" still yields a bold tag.
        if (close >= limit || text[close] != U'>') continue;
        const std::string body = Lower(text.substr(i + 1, close - i - 1));
        std::optional<Tag> tag = body.empty() ? std::nullopt : ParseTag(body);
        if (!tag) continue;
        tag->begin = i;
        tag->end = close + 1;
        tags.push_back(*tag);
        i = close;
    }
    // Holds indices of openers still waiting, innermost last. In "<b><i>x</b></i>" the "</b>"
    // meets the italic opener and stays text, then "</i>" pairs with it; the bold opener never
    // closes, so x is italic only.
    std::vector<std::size_t> open;
    for (std::size_t k = 0; k < tags.size(); ++k) {
        if (!tags[k].closing) {
            open.push_back(k);
        } else if (!open.empty() && tags[open.back()].kind == tags[k].kind) {
            tags[open.back()].matched = tags[k].matched = true;
            open.pop_back();
        }
        // A closer that does not match the innermost opener stays text; the
        // opener may still find its own closer later.
    }

    // Matched tags nest properly, so popping the last entry at a closer removes its own opener.
    // The pointers hold because tags no longer grows.
    std::vector<const Tag*> active;
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size();) {
        while (next < tags.size() && (!tags[next].matched || tags[next].begin < i)) ++next;
        if (next < tags.size() && tags[next].begin == i) {
            const Tag& tag = tags[next];
            if (tag.closing)
                active.pop_back();
            else
                active.push_back(&tag);
            // Tag characters are flagged and skipped, so they get no style from the tags around
            // them.
            for (std::size_t k = tag.begin; k < tag.end; ++k) out[k].tag = true;
            i = tag.end;
            continue;
        }
        StyledChar& sc = out[i];
        // Applied from outermost to innermost, so an inner size or colour replaces the outer one
        // while bold and italic add up. In "<size=10>a<size=20>b</size>c</size>" a gets 10, b gets
        // 20 and c gets 10 again.
        for (const Tag* t : active) {
            switch (t->kind) {
                case TagKind::Bold: sc.bold = true; break;
                case TagKind::Italic: sc.italic = true; break;
                case TagKind::Size: sc.size = t->size; break;
                case TagKind::Color: sc.color = t->color; break;
            }
        }
        ++i;
    }
    return out;
}

}  // namespace engine::render
