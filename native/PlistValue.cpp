/*
 * Turns property-list bytes into a tree of PlistValue. ParsePlist lets libplist build its own node
 * tree, Convert copies that tree depth first into values that own their data, and the library's
 * tree is then freed, so the result keeps no pointer into it. Input that fails to parse and node
 * kinds without a counterpart here both come out as none.
 */
#include "native/PlistValue.h"

#include <cstdlib>
#include <limits>

#include <plist/plist.h>

namespace {

// Nesting deeper than this is refused (a crafted list cannot exhaust the stack).
constexpr int kMaxDepth = 256;

// The root has depth 0, so a node at depth 256 is still converted; one at 257 becomes none while
// its parents and siblings are kept.
PlistValue Convert(plist_t node, int depth) {
    if (!node || depth > kMaxDepth) return {};
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return PlistValue(b != 0);
        }
        case PLIST_UINT: {
            std::uint64_t u = 0;
            plist_get_uint_val(node, &u);
            // Integers are stored as their 64-bit pattern: negative ones too.
            return PlistValue(static_cast<std::int64_t>(u));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return PlistValue(d);
        }
        case PLIST_STRING:
        case PLIST_KEY: {
            char* s = nullptr;
            if (plist_get_node_type(node) == PLIST_KEY) plist_get_key_val(node, &s);
            else plist_get_string_val(node, &s);
            std::string text = s ? s : "";
            // The library hands over a heap copy, so it is freed once text holds its own.
            std::free(s);
            return PlistValue(std::move(text));
        }
        case PLIST_DATE: {
            std::int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            // Joins both parts into one number: 10 s and 500000 µs give 10.5.
            return PlistValue(PlistDate{sec + usec / 1e6});
        }
        case PLIST_DATA: {
            char* data = nullptr;
            std::uint64_t length = 0;
            plist_get_data_val(node, &data, &length);
            // A null pointer gives an empty range whatever the length says.
            PlistValue::Bytes bytes(data, data + (data ? length : 0));
            std::free(data);
            return PlistValue(std::move(bytes));
        }
        case PLIST_ARRAY: {
            auto array = std::make_shared<PlistArray>();
            const std::uint32_t n = plist_array_get_size(node);
            array->reserve(n);
            for (std::uint32_t i = 0; i < n; ++i) array->push_back(Convert(plist_array_get_item(node, i), depth + 1));
            return PlistValue(std::move(array));
        }
        case PLIST_DICT: {
            auto dict = std::make_shared<PlistDict>();
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            for (;;) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, it, &key, &value);
                // A null key marks the end of the dictionary. Each key is a heap copy to free,
                // while the value node still belongs to the tree.
                if (!key) break;
                (*dict)[key] = Convert(value, depth + 1);
                std::free(key);
            }
            std::free(it);
            return PlistValue(std::move(dict));
        }
        default:
            return {};
    }
}

}  // namespace

PlistValue ParsePlist(const std::vector<std::uint8_t>& bytes) {
    // The parser takes a 32-bit length; a larger size would be cut by the cast below.
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return {};
    plist_t root = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &root);
    if (!root) return {};
    PlistValue value = Convert(root, 0);
    plist_free(root);
    return value;
}
