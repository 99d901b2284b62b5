#pragma once
// Limits and helpers for JSON that comes from outside (documents, bundle
// indexes): how deep it may nest, a bounded excerpt for error messages, and
// numbers that must fit their target type.
//
// nlohmann's parser and its destructor walk without recursion, but copying,
// comparing and dumping a value recurse once per level: text nested deeper
// than any author writes is refused before it is parsed, and messages
// print an excerpt, never a whole value.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/math/CheckedCast.h"

namespace engine {

using Json = nlohmann::json;

// Levels of "children" an object document may have below a root object.
inline constexpr std::size_t kMaxObjectDepth = 512;
// Levels one field value may nest (lists in lists, records in records).
inline constexpr std::size_t kMaxValueDepth = 256;
// Bracket nesting of a document's text as a whole: room for both limits
// (each level of children is an object and its "children" list) and the
// few levels around them.
inline constexpr std::size_t kMaxDocumentNesting = 2 * kMaxObjectDepth + kMaxValueDepth + 16;

// The deepest nesting of '[' and '{' in JSON text, outside strings; stops
// counting at limit + 1, so a result above `limit` means "too deep". Text
// that is not JSON gets some number; the parser judges it.
std::size_t JsonTextNesting(std::string_view text, std::size_t limit);

// Whether a value nests at most `limit` levels (a number is 0, [1] is 1).
// Walks without recursion.
bool JsonNestsWithin(const Json& value, std::size_t limit);

// At most about `max` characters of the value's JSON text, for messages;
// "..." marks a cut. Walks no deeper than it writes.
std::string JsonExcerpt(const Json& value, std::size_t max = 80);

// A JSON number as T when it fits exactly (whole numbers for integer types,
// finite and in range for floating point); nothing for other values.
template <typename T>
std::optional<T> JsonNumberAs(const Json& v) {
    if (v.is_number_unsigned()) return CheckedCast<T>(v.get<std::uint64_t>());
    if (v.is_number_integer()) return CheckedCast<T>(v.get<std::int64_t>());
    if (v.is_number_float()) return CheckedCast<T>(v.get<double>());
    return std::nullopt;
}

}  // namespace engine
