/*
 * Converts JSON values to and from enumerations, float groups and colours for the field codecs,
 * and builds each component type's field table on first request. Readers check the JSON's shape
 * and raise FieldError on a mismatch. Float groups and colours are read into a local buffer or
 * variables first, so a failed read leaves the field as it was. Writers give floats in their
 * shortest form and enumerations by name where one fits.
 */
#include "engine/core/FieldTable.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "engine/core/Component.h"
#include "engine/log/Debug.h"

namespace engine {

// Built on the first call and kept in fields_ for later ones. An empty table is kept too, so the
// missing-registration error is logged on that first call and not repeated.
const FieldTable<Component>& ComponentType::fields() const {
    if (!fields_) {
        fields_ = new FieldTable<Component>();
        if (declareFields) declareFields(*fields_);
        else if (fieldsInHeader)
            Debug::LogError("component type " + name + " lists fields but has no VELOR_COMPONENT line; they are not read");
    }
    return *fields_;
}

namespace detail {

// Never returns. Callers rely on this when they dereference an optional right after the check.
void FieldTypeError(const char* expected, const Json& got) {
    throw FieldError(std::string("expected ") + expected + ", got " + JsonExcerpt(got));
}

// An array must hold exactly n numbers; an object must have every listed name, and its other
// members are ignored. Elements are stored as they are read, so out may be partly filled when this
// throws.
void ReadFloats(float* out, int n, const char* const* names, const Json& v, const char* what) {
    if (v.is_array()) {
        if (static_cast<int>(v.size()) != n) FieldTypeError(what, v);
        for (int i = 0; i < n; ++i) {
            const auto f = JsonNumberAs<float>(v[i]);
            if (!f) FieldTypeError(what, v);
            out[i] = *f;
        }
        return;
    }
    if (v.is_object()) {
        for (int i = 0; i < n; ++i) {
            auto it = v.find(names[i]);
            const auto f = it == v.end() ? std::nullopt : JsonNumberAs<float>(*it);
            if (!f) FieldTypeError(what, v);
            out[i] = *f;
        }
        return;
    }
    FieldTypeError(what, v);
}

namespace {
std::string NameList(const EnumNames& names) {
    std::string list;
    for (const EnumName& e : names.values) {
        if (!list.empty()) list += ", ";
        list += e.name;
    }
    return list;
}

// The whole string is looked up as one name; flags are combined through a list of names instead.
std::int64_t EnumByName(const EnumNames& names, const Json& v) {
    const std::string name = v.get<std::string>();
    if (auto value = names.Find(name)) return *value;
    throw FieldError("'" + name + "' is not a " + std::string(names.typeName) + " (one of " + NameList(names) + ")");
}
}  // namespace

std::int64_t ReadEnum(const EnumNames& names, const Json& v) {
    if (v.is_string()) return EnumByName(names, v);
    if (v.is_number_integer()) {
        const std::int64_t value = v.get<std::int64_t>();
        // An unsigned number above the int64 range turns negative in the conversion:
        // 18446744073709551615 becomes -1 and could match a declared -1.
        if (v.is_number_unsigned() && value < 0) FieldTypeError("a whole number in range", v);
        if (!names.Contains(value))
            throw FieldError(std::to_string(value) + " is not a " + std::string(names.typeName) + " value (" +
                             NameList(names) + ")");
        return value;
    }
    if (names.flags && v.is_array()) {
        // Names are combined bit by bit: two names worth 1 and 4 give 5, and an empty list gives
        // 0.
        std::int64_t bits = 0;
        for (const Json& item : v) {
            if (!item.is_string()) FieldTypeError("a list of names", v);
            bits |= EnumByName(names, item);
        }
        return bits;
    }
    const std::string expected = "a " + std::string(names.typeName) + " name or number";
    FieldTypeError(expected.c_str(), v);
}

Json FloatJson(float v) {
    char text[32];
    // to_chars writes no terminator, so one byte is held back for the one strtod needs.
    const auto end = std::to_chars(text, text + sizeof text - 1, v).ptr;
    *end = '\0';
    return std::strtod(text, nullptr);
}

Json WriteEnum(const EnumNames& names, std::int64_t value) {
    const std::string_view name = names.NameOf(value);
    if (!name.empty()) return std::string(name);
    if (names.flags && names.Contains(value)) {
        Json list = Json::array();
        // Zero is skipped because its mask would match any value, and an alias is skipped in
        // favour of the first name with that value. Names covering several bits are listed beside
        // the single ones: with A=1, B=2, AB=3 and C=4, 7 becomes A, B, AB, C.
        for (const EnumName& e : names.values)
            if (e.value != 0 && (value & e.value) == e.value && names.NameOf(e.value) == e.name) list.push_back(std::string(e.name));
        return list;
    }
    return value;
}

}  // namespace detail

namespace {
Json Floats(std::initializer_list<float> values) {
    Json out = Json::array();
    for (float f : values) out.push_back(detail::FloatJson(f));
    return out;
}
}  // namespace

// The order written here must match FromFloats and the codec's name list, since arrays are read
// back by position.
Json FieldCodec<Vector2>::Write(const Vector2& v) { return Floats({v.x, v.y}); }
Json FieldCodec<Vector3>::Write(const Vector3& v) { return Floats({v.x, v.y, v.z}); }
Json FieldCodec<Vector4>::Write(const Vector4& v) { return Floats({v.x, v.y, v.z, v.w}); }
Json FieldCodec<Quaternion>::Write(const Quaternion& v) { return Floats({v.x, v.y, v.z, v.w}); }
Json FieldCodec<Rect>::Write(const Rect& v) { return Floats({v.x, v.y, v.width, v.height}); }
Json FieldCodec<Color>::Write(const Color& v) { return Floats({v.r, v.g, v.b, v.a}); }

Vector2 FieldCodec<Vector2>::FromFloats(const float* f) { return {f[0], f[1]}; }
Vector3 FieldCodec<Vector3>::FromFloats(const float* f) { return {f[0], f[1], f[2]}; }
Vector4 FieldCodec<Vector4>::FromFloats(const float* f) { return {f[0], f[1], f[2], f[3]}; }
Quaternion FieldCodec<Quaternion>::FromFloats(const float* f) { return Quaternion(f[0], f[1], f[2], f[3]); }
Rect FieldCodec<Rect>::FromFloats(const float* f) { return {f[0], f[1], f[2], f[3]}; }

void FieldCodec<Color>::Read(Color& out, const Json& v, FieldContext&) {
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        unsigned r = 0, g = 0, b = 0, a = 255;
        // The length check comes first because sscanf ignores trailing text. "#FF8000" gives 255,
        // 128, 0 with alpha left at 255, so about (1, 0.5, 0, 1).
        const bool ok = (s.size() == 7 && std::sscanf(s.c_str(), "#%2x%2x%2x", &r, &g, &b) == 3) ||
                        (s.size() == 9 && std::sscanf(s.c_str(), "#%2x%2x%2x%2x", &r, &g, &b, &a) == 4);
        if (!ok) detail::FieldTypeError("a colour \"#RRGGBB[AA]\"", v);
        out = Color(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
        return;
    }
    // ReadFloats wants an exact count, so colours without alpha are read as three floats and made
    // opaque.
    if (v.is_array() && v.size() == 3) {
        float f[3];
        static const char* const names[] = {"r", "g", "b"};
        detail::ReadFloats(f, 3, names, v, "a colour");
        out = Color(f[0], f[1], f[2], 1.0f);
        return;
    }
    if (v.is_object() && !v.contains("a")) {
        float f[3];
        static const char* const names[] = {"r", "g", "b"};
        detail::ReadFloats(f, 3, names, v, "a colour");
        out = Color(f[0], f[1], f[2], 1.0f);
        return;
    }
    // Values of any other kind, such as null or a number, also end up here and are refused by
    // ReadFloats.
    float f[4];
    static const char* const names[] = {"r", "g", "b", "a"};
    detail::ReadFloats(f, 4, names, v, "a colour");
    out = Color(f[0], f[1], f[2], f[3]);
}

}  // namespace engine
