#pragma once
// The names of an enumeration's values, declared once beside the
// enumeration (in its namespace):
//
//   enum class FilterMode { Point, Bilinear, Trilinear };
//   VELOR_ENUM_NAMES(FilterMode, "FilterMode", {"Point", FilterMode::Point},
//                    {"Bilinear", FilterMode::Bilinear}, {"Trilinear", FilterMode::Trilinear})
//
// Documents take a field of the enumeration by name or by number and refuse
// any other value; the Lua binding registers the same names as the
// enumeration's table (engine/lua/BindEnum.h). VELOR_FLAG_NAMES declares an
// enumeration of bits: any combination of the declared bits is a value.
// Several names may share a value; the first one is the value's name.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

namespace engine {

struct EnumName {
    std::string_view name;
    std::int64_t value;
};

// An enumeration's names, as the codecs read them.
struct EnumNames {
    std::string_view typeName;  // "FilterMode"
    bool flags = false;
    std::span<const EnumName> values;

    constexpr std::optional<std::int64_t> Find(std::string_view name) const {
        for (const EnumName& e : values)
            if (e.name == name) return e.value;
        return std::nullopt;
    }
    // A declared value, or for flags a combination of declared bits.
    constexpr bool Contains(std::int64_t value) const {
        if (flags) {
            std::int64_t bits = 0;
            for (const EnumName& e : values) bits |= e.value;
            return (value & ~bits) == 0;
        }
        for (const EnumName& e : values)
            if (e.value == value) return true;
        return false;
    }
    // The first name of a value, or empty.
    constexpr std::string_view NameOf(std::int64_t value) const {
        for (const EnumName& e : values)
            if (e.value == value) return e.name;
        return {};
    }
};

template <typename E>
struct EnumEntry {
    std::string_view name;
    E value;
};

template <std::size_t N>
struct EnumNameList {
    std::string_view typeName;
    bool flags = false;
    std::array<EnumName, N> values{};

    constexpr EnumNames view() const { return {typeName, flags, values}; }
};

template <typename E, std::size_t N>
constexpr EnumNameList<N> MakeEnumNames(std::string_view typeName, bool flags, const EnumEntry<E> (&entries)[N]) {
    EnumNameList<N> list{typeName, flags, {}};
    for (std::size_t i = 0; i < N; ++i) list.values[i] = {entries[i].name, static_cast<std::int64_t>(entries[i].value)};
    return list;
}

// An enumeration with declared names (found beside it by argument lookup).
template <typename E>
concept NamedEnum = std::is_enum_v<E> && requires { VelorEnumNames(static_cast<E*>(nullptr)); };

template <NamedEnum E>
inline constexpr auto kEnumNameList = VelorEnumNames(static_cast<E*>(nullptr));

template <NamedEnum E>
constexpr EnumNames EnumNamesOf() {
    return kEnumNameList<E>.view();
}

}  // namespace engine

#define VELOR_ENUM_NAMES(E, typeName, ...) \
    constexpr auto VelorEnumNames(E*) { return ::engine::MakeEnumNames<E>(typeName, false, {__VA_ARGS__}); }
#define VELOR_FLAG_NAMES(E, typeName, ...) \
    constexpr auto VelorEnumNames(E*) { return ::engine::MakeEnumNames<E>(typeName, true, {__VA_ARGS__}); }
