#pragma once
// The header values a static file server reads and writes: HTTP dates
// ("Sun, 06 Nov 1994 08:49:37 GMT") and single byte ranges.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

namespace engine::net {

// The date in the fixed GMT form of HTTP.
std::string HttpDate(std::time_t t);
// The time of such a date; nullopt when malformed.
std::optional<std::time_t> ParseHttpDate(const std::string& text);

// The first and last byte of a "bytes=a-b" / "bytes=a-" / "bytes=-n" range
// of a body of `size` bytes. nullopt when malformed or when it names several
// ranges (a server then sends the whole body); {-1, -1} when unsatisfiable.
std::optional<std::pair<std::int64_t, std::int64_t>> ParseByteRange(const std::string& header, std::int64_t size);

}  // namespace engine::net
