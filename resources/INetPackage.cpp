/*
 * Turns text fields into numbers and truth values for the package classes, strictly: the whole
 * text has to be one value, with blanks allowed around it. The integer converters share
 * ParseInteger, and To_double and To_float share ParseDouble. Bad text of either kind ends in
 * Malformed, which throws with the original text and the type name, so no converter falls back to
 * a default value.
 */
#include "resources/INetPackage.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/core/Errors.h"

namespace VESKO {

namespace {

// Being noreturn, it lets To_bool end with this call instead of a return value.
[[noreturn]] void Malformed(const std::string& text, const char* type) {
    throw engine::ArgumentError("'" + text + "' is not a valid " + type);
}

// Whole text as an integer of type I (surrounding blanks allowed, a leading
// '+' too).
template <typename I>
I ParseInteger(const std::string& text, const char* type) {
    std::size_t begin = text.find_first_not_of(" \t\r\n");
    std::size_t end = text.find_last_not_of(" \t\r\n");
    if (begin == std::string::npos) Malformed(text, type);
    // std::from_chars does not accept a plus sign, so it is stepped over here; a lone "+" leaves
    // an empty range and is refused below.
    if (text[begin] == '+') ++begin;
    I value{};
    const char* first = text.data() + begin;
    const char* last = text.data() + end + 1;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    // Range and trailing text are separate checks: "256" as a byte sets ec, while "12a" parses as
    // 12 but stops before last.
    if (ec != std::errc() || ptr != last || first == last) Malformed(text, type);
    return value;
}

double ParseDouble(const std::string& text, const char* type) {
    const std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) Malformed(text, type);
    const char* start = text.c_str() + begin;
    char* stop = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // make good text fail.
    errno = 0;
    const double value = std::strtod(start, &stop);
    if (stop == start) Malformed(text, type);
    while (*stop == ' ' || *stop == '\t' || *stop == '\r' || *stop == '\n') ++stop;
    if (*stop != '\0' || errno == ERANGE) Malformed(text, type);
    return value;
}

}  // namespace

void INetPackage::SerializeFromJson(const std::string& jsonString) { SerializeFromJson(nlohmann::json::parse(jsonString)); }

double StringConvertPackege::To_double(const std::string& text) const { return ParseDouble(text, "double"); }

float StringConvertPackege::To_float(const std::string& text) const {
    const double value = ParseDouble(text, "float");
    // A finite double such as 1e39 is beyond the float range and is refused before the cast;
    // infinities and NaN pass through.
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) Malformed(text, "float");
    return static_cast<float>(value);
}

bool StringConvertPackege::To_bool(const std::string& text) const {
    std::string lower;
    const std::size_t begin = text.find_first_not_of(" \t\r\n");
    const std::size_t end = text.find_last_not_of(" \t\r\n");
    // Blank text leaves lower empty, matches neither word and is refused.
    if (begin != std::string::npos)
        for (char c : text.substr(begin, end - begin + 1))
            lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (lower == "true") return true;
    if (lower == "false") return false;
    Malformed(text, "bool");
}

std::uint8_t StringConvertPackege::To_byte(const std::string& text) const {
    return ParseInteger<std::uint8_t>(text, "byte");
}
std::int64_t StringConvertPackege::To_long(const std::string& text) const {
    return ParseInteger<std::int64_t>(text, "long");
}
std::int32_t StringConvertPackege::To_int(const std::string& text) const {
    return ParseInteger<std::int32_t>(text, "int");
}

}  // namespace VESKO
