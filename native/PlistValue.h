#pragma once
// A value read from a property list: none, a boolean, an integer, a real,
// a string, a date (seconds since 2001-01-01 UTC), bytes, an array or a
// string-keyed map. Arrays and maps are shared, so a value copies cheaply.
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

struct PlistValue;
using PlistDict = std::map<std::string, PlistValue>;
using PlistArray = std::vector<PlistValue>;

// A value of another kind than the reader asked for.
class PlistCastError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PlistDate {
    double secondsSince2001 = 0;
    friend bool operator==(const PlistDate&, const PlistDate&) = default;
};

struct PlistValue {
    using Bytes = std::vector<std::uint8_t>;
    std::variant<std::monostate, bool, std::int64_t, double, std::string, PlistDate, Bytes, std::shared_ptr<PlistArray>,
                 std::shared_ptr<PlistDict>>
        v;

    PlistValue() = default;
    template <typename T>
    PlistValue(T value) : v(std::move(value)) {}

    bool IsNone() const { return std::holds_alternative<std::monostate>(v); }
    const PlistDict* AsDict() const {
        auto* d = std::get_if<std::shared_ptr<PlistDict>>(&v);
        return d ? d->get() : nullptr;
    }
    const PlistArray* AsArray() const {
        auto* a = std::get_if<std::shared_ptr<PlistArray>>(&v);
        return a ? a->get() : nullptr;
    }
    // The kind's name, for error messages.
    const char* KindName() const {
        static const char* const kNames[] = {"none", "boolean", "integer", "real", "string",
                                             "date", "data",    "array",   "dictionary"};
        return kNames[v.index()];
    }
};

// Parses a property list in XML or binary form; none when it does not parse.
PlistValue ParsePlist(const std::vector<std::uint8_t>& bytes);
