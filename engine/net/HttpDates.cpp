/*
 * Converts times to HTTP date text and back, and turns a Range header into the offsets of its
 * first and last byte. No function keeps state; writing and reading dates share only the month
 * table.
 */
#include "engine/net/HttpDates.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

namespace engine::net {

namespace {
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}

std::string HttpDate(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday], tm.tm_mday,
                  kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::optional<std::time_t> ParseHttpDate(const std::string& text) {
    char day[4] = {}, month[4] = {};
    std::tm tm{};
    if (std::sscanf(text.c_str(), "%3s, %d %3s %d %d:%d:%d GMT", day, &tm.tm_mday, month, &tm.tm_year, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec) != 7)
        return std::nullopt;
    // Stays -1 when no table entry matches, so an unknown month is told apart from January (0).
    // "06 Nov 1994" gives month 10 and, below, year 94.
    tm.tm_mon = -1;
    for (int i = 0; i < 12; ++i)
        if (std::strcmp(month, kMonths[i]) == 0) tm.tm_mon = i;
    if (tm.tm_mon < 0) return std::nullopt;
    tm.tm_year -= 1900;
    // Reads the fields as UTC; mktime would apply the machine's time zone.
    return timegm(&tm);
}

std::optional<std::pair<std::int64_t, std::int64_t>> ParseByteRange(const std::string& header, std::int64_t size) {
    if (header.rfind("bytes=", 0) != 0 || header.find(',') != std::string::npos) return std::nullopt;
    const std::string spec = header.substr(6);
    const auto dash = spec.find('-');
    if (dash == std::string::npos) return std::nullopt;
    const std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
    try {
        std::int64_t first = 0, last = size - 1;
        if (a.empty()) {
            if (b.empty()) return std::nullopt;
            // A suffix range counts from the end: size 1000 with "bytes=-200" gives 800 to 999. A
            // suffix longer than the body starts at 0.
            first = std::max<std::int64_t>(0, size - std::stoll(b));
        } else {
            first = std::stoll(a);
            // An end past the body is cut to its last byte: 900-2000 of 1000 bytes becomes
            // 900-999.
            if (!b.empty()) last = std::min<std::int64_t>(last, std::stoll(b));
        }
        if (first >= size || first > last) return std::make_pair(std::int64_t{-1}, std::int64_t{-1});
        return std::make_pair(first, last);
    } catch (const std::exception&) {
        // stoll throws on text without a number and on overflow; both count as malformed.
        return std::nullopt;
    }
}

}  // namespace engine::net
