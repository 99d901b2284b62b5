#pragma once
// UTF-8 to code points for the text layout. Text arrives from scripts,
// files and the network, so bad bytes must never stop it from drawing.
#include <string>
#include <string_view>

namespace engine::render {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// Ill-formed input (stray continuation bytes, truncated or overlong
// sequences, surrogates, values above U+10FFFF) becomes U+FFFD, one per
// maximal ill-formed subpart as Unicode recommends, so "\xE4\xBD" followed
// by 'a' gives U+FFFD 'a', not two replacements or a swallowed 'a'.
std::u32string DecodeUtf8(std::string_view text);
// Code points outside the Unicode range or surrogates are written as U+FFFD.
std::string EncodeUtf8(std::u32string_view text);

}  // namespace engine::render
