/*
 * Reads a variant as text, a list or a record; a kind with no such form gives an empty string or a
 * shared empty container instead of an error.
 */
#include "engine/core/Variant.h"

#include <cmath>
#include <cstdio>

namespace engine {

std::string Variant::AsString() const {
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    if (auto* i = std::get_if<std::int64_t>(&v_)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&v_)) {
        // Whole doubles under 1e15 in size print as integers, so 3.0 gives "3"; 0.5 takes the %.9g
        // path, which keeps nine significant digits.
        if (std::floor(*d) == *d && std::fabs(*d) < 1e15) return std::to_string(static_cast<std::int64_t>(*d));
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.9g", *d);
        return buf;
    }
    if (auto* b = std::get_if<bool>(&v_)) return *b ? "True" : "False";
    if (auto* h = std::get_if<Handle<Object>>(&v_)) return DescribeObject(h->get());
    return {};
}

const VariantList& Variant::AsList() const {
    static const VariantList kEmpty;
    if (auto* l = std::get_if<List>(&v_); l && *l) return **l;
    return kEmpty;
}

const VariantRecord& Variant::AsFieldRecord() const {
    static const VariantRecord kEmpty;
    if (auto* r = std::get_if<Record>(&v_); r && *r) return **r;
    return kEmpty;
}

// The result points into the shared record and lasts only while something holds that record.
const Variant* Variant::Find(std::string_view key) const {
    const VariantRecord& r = AsFieldRecord();
    auto it = r.find(key);
    return it == r.end() ? nullptr : &it->second;
}

}  // namespace engine
