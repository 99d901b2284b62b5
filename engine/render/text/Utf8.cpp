/*
 * Converts text between UTF-8 bytes and code points, putting kReplacementCharacter where input is
 * ill-formed instead of reporting an error. Decoding lets the lead byte fix the sequence length
 * and the range of the second byte; encoding picks one to four bytes by the size of the value.
 */
#include "engine/render/text/Utf8.h"

#include <cstdint>

namespace engine::render {

std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    // Each code point uses up at least one byte, so this is enough for any input.
    out.reserve(text.size());
    const std::size_t n = text.size();
    std::size_t i = 0;
    // char may be signed, and bytes from 0x80 up would then compare as negative numbers.
    auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    while (i < n) {
        const std::uint8_t b0 = byte(i);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        int length = 0;
        char32_t cp = 0;
        // The second byte's range rules out overlong forms, surrogates and
        // values past U+10FFFF up front.
        std::uint8_t lo = 0x80, hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            cp = b0 & 0x0F;
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            cp = b0 & 0x07;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        } else {
            // Lands here for continuation bytes without a lead, for 0xC0 and 0xC1, which could
            // only start overlong forms, and for 0xF5 and above.
            out.push_back(kReplacementCharacter);
            ++i;
            continue;
        }
        std::size_t k = 1;
        for (; k < static_cast<std::size_t>(length); ++k) {
            if (i + k >= n) break;
            const std::uint8_t b = byte(i + k);
            const std::uint8_t min = k == 1 ? lo : 0x80;
            const std::uint8_t max = k == 1 ? hi : 0xBF;
            if (b < min || b > max) break;
            // Each continuation byte adds six bits: E4 BD A0 goes from 0x4 to 0x13D to 0x4F60.
            cp = (cp << 6) | (b & 0x3F);
        }
        if (k == static_cast<std::size_t>(length)) {
            out.push_back(cp);
        } else {
            // The valid prefix is one replacement; the byte that broke it
            // starts the next character.
            out.push_back(kReplacementCharacter);
        }
        // k is at least 1 because the lead byte counts, so the loop moves on even after a bad
        // sequence.
        i += k;
    }
    return out;
}

std::string EncodeUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        // Replaced before the length is chosen, so the replacement takes the three-byte branch and
        // comes out as EF BF BD.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacementCharacter;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace engine::render
