#pragma once
// Narrowing conversions of numbers that come from outside (documents,
// bundle indexes, scripts): the value when it fits the target type exactly,
// else nothing, so the caller can log and skip instead of truncating or
// running into undefined behaviour.
//
//   if (auto layer = CheckedCast<int>(json.get<std::int64_t>())) ...
//   CheckedCast<int>(2.0)     -> 2
//   CheckedCast<int>(2.5)     -> nothing (not a whole number)
//   CheckedCast<int>(1e30)    -> nothing (out of range)
//   CheckedCast<float>(1e300) -> nothing; NaN -> nothing
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

namespace engine {

template <typename To, typename From>
    requires std::is_arithmetic_v<To> && std::is_arithmetic_v<From>
std::optional<To> CheckedCast(From v) {
    if constexpr (std::is_same_v<To, bool> || std::is_same_v<From, bool>) {
        static_assert(std::is_same_v<To, From>, "booleans are not numbers here");
        return v;
    } else if constexpr (std::is_integral_v<To> && std::is_integral_v<From>) {
        if (!std::in_range<To>(v)) return std::nullopt;
        return static_cast<To>(v);
    } else if constexpr (std::is_integral_v<To>) {
        // Floating point into an integer: whole and inside the range. The
        // bounds are powers of two, so they are exact as floating point:
        // [min, max + 1) covers every value of To.
        if (!std::isfinite(v) || std::trunc(v) != v) return std::nullopt;
        constexpr long double lo = static_cast<long double>(std::numeric_limits<To>::min());
        constexpr long double hi = static_cast<long double>(std::numeric_limits<To>::max()) + 1.0L;
        const long double x = v;
        if (x < lo || x >= hi) return std::nullopt;
        return static_cast<To>(v);
    } else if constexpr (std::is_floating_point_v<From>) {
        // Floating point into floating point: finite and inside the range
        // (precision may round, as every reader of decimals expects).
        if (!std::isfinite(v)) return std::nullopt;
        if constexpr (sizeof(To) < sizeof(From))
            if (v > static_cast<From>(std::numeric_limits<To>::max()) ||
                v < static_cast<From>(std::numeric_limits<To>::lowest()))
                return std::nullopt;
        return static_cast<To>(v);
    } else {
        return static_cast<To>(v);  // an integer into floating point always has a nearest value
    }
}

}  // namespace engine
