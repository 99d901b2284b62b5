/*
 * Looks up members of parsed JSON and hands them back as C++ values, or throws. The keyed getters
 * find a key, extend the caller's `where` into a full path, and leave type and range checks on
 * numbers to the value overloads of Float and Int. Failed checks go through Fail, which puts the
 * file name in front of that path. The file name is the one piece of state, so a single Reader
 * serves a whole file.
 */
#pragma once
// Checked reads of the skeleton and atlas descriptions: a value of the
// wrong shape throws ReadError naming the file and the member, so a damaged
// file is one clear error and no half-built data.
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/core/JsonLimits.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector2Int.h"

namespace engine::skeleton::json {

class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Reader {
public:
    explicit Reader(std::string fileName) : file_(std::move(fileName)) {}

    // Being noreturn lets the getters go on using `*m`, or `d` in HexColor, right after a check
    // without a return behind each Fail.
    [[noreturn]] void Fail(const std::string& what) const { throw ReadError(file_ + ": " + what); }

    void Object(const Json& j, const std::string& where) const {
        if (!j.is_object()) Fail(where + ": object expected");
    }
    // An array member; a missing one is an error unless `optional` (then empty).
    const Json& Array(const Json& j, const char* key, const std::string& where, bool optional = false) const {
        // Static because a reference is returned: the empty array has to outlive the call. A
        // reference to a found array points into `j`, which the caller has to keep alive.
        static const Json empty = Json::array();
        Object(j, where);
        const auto it = j.find(key);
        if (it == j.end()) {
            if (optional) return empty;
            Fail(where + "." + key + ": missing");
        }
        if (!it->is_array()) Fail(where + "." + key + ": array expected");
        return *it;
    }
    // Null for an absent key, so each caller picks an error or a fallback. The pointer refers into
    // `j`.
    const Json* Member(const Json& j, const char* key) const {
        const auto it = j.find(key);
        return it == j.end() ? nullptr : &*it;
    }
    std::string String(const Json& j, const char* key, const std::string& where) const {
        const Json* m = Member(j, key);
        if (!m) Fail(where + "." + key + ": missing");
        if (!m->is_string()) Fail(where + "." + key + ": string expected");
        return m->get<std::string>();
    }
    std::string String(const Json& j, const char* key, const std::string& where, const std::string& fallback) const {
        const Json* m = Member(j, key);
        // An explicit null counts as absent here, whereas Float, Int, Bool and HexColor use their
        // fallback just for a missing key and fail on null.
        if (!m || m->is_null()) return fallback;
        if (!m->is_string()) Fail(where + "." + key + ": string expected");
        return m->get<std::string>();
    }
    float Float(const Json& v, const std::string& where) const {
        if (!v.is_number()) Fail(where + ": number expected");
        const double d = v.get<double>();
        // Tested as a double, before the cast, so the value is known to fit a float. 1e9 itself
        // passes, 2e9 fails.
        if (!std::isfinite(d) || std::fabs(d) > 1e9) Fail(where + ": number out of range");
        return static_cast<float>(d);
    }
    float Float(const Json& j, const char* key, const std::string& where, float fallback) const {
        const Json* m = Member(j, key);
        if (!m) return fallback;
        return Float(*m, where + "." + key);
    }
    int Int(const Json& v, const std::string& where) const {
        if (!v.is_number_integer()) Fail(where + ": integer expected");
        const auto i = v.get<long long>();
        // These limits lie inside a 32-bit int, so the narrowing cast keeps the value.
        if (i < -1000000000LL || i > 1000000000LL) Fail(where + ": integer out of range");
        return static_cast<int>(i);
    }
    int Int(const Json& j, const char* key, const std::string& where, int fallback) const {
        const Json* m = Member(j, key);
        if (!m) return fallback;
        return Int(*m, where + "." + key);
    }
    bool Bool(const Json& j, const char* key, const std::string& where, bool fallback) const {
        const Json* m = Member(j, key);
        if (!m) return fallback;
        if (!m->is_boolean()) Fail(where + "." + key + ": true or false expected");
        return m->get<bool>();
    }
    Vector2Int IntPair(const Json& j, const char* key, const std::string& where) const {
        const Json* m = Member(j, key);
        const std::string w = where + "." + key;
        if (!m) Fail(w + ": missing");
        // The size is checked before either element is indexed. Both elements report under the
        // same path, so an error names the pair, not the half.
        if (!m->is_array() || m->size() != 2) Fail(w + ": [a, b] expected");
        return {Int((*m)[0], w), Int((*m)[1], w)};
    }
    Vector2 FloatPair(const Json& j, const char* key, const std::string& where) const {
        const Json* m = Member(j, key);
        const std::string w = where + "." + key;
        if (!m) Fail(w + ": missing");
        if (!m->is_array() || m->size() != 2) Fail(w + ": [a, b] expected");
        return {Float((*m)[0], w), Float((*m)[1], w)};
    }
    // "rrggbbaa" (or "rrggbb") hexadecimal.
    Color HexColor(const Json& j, const char* key, const std::string& where, Color fallback) const {
        const Json* m = Member(j, key);
        if (!m) return fallback;
        const std::string w = where + "." + key;
        if (!m->is_string()) Fail(w + ": colour \"rrggbbaa\" expected");
        const std::string s = m->get<std::string>();
        if (s.size() != 6 && s.size() != 8) Fail(w + ": colour \"rrggbbaa\" expected");
        // Alpha starts at 1 so that six digits give an opaque colour: the loop then runs three
        // times and leaves c[3] alone.
        float c[4] = {1, 1, 1, 1};
        // Each pair of digits is one channel. For "ff8000" the second pair gives 8 * 16 + 0 = 128,
        // so c[1] is 128 / 255, about 0.502, and the result is (1, 0.502, 0, 1).
        for (std::size_t i = 0; i < s.size() / 2; ++i) {
            int value = 0;
            for (int k = 0; k < 2; ++k) {
                const char ch = s[i * 2 + k];
                int d;
                if (ch >= '0' && ch <= '9') d = ch - '0';
                else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
                else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
                else Fail(w + ": colour \"rrggbbaa\" expected");
                value = value * 16 + d;
            }
            c[i] = static_cast<float>(value) / 255.0f;
        }
        return {c[0], c[1], c[2], c[3]};
    }
    const std::string& file() const { return file_; }

private:
    std::string file_;
};

}  // namespace engine::skeleton::json
