#pragma once
// Data fields of components and plain records, declared once per type.
//
// A component that scripts see lists its fields in its header, as a
// template over the table, and registers with VELOR_COMPONENT in its
// source file (which includes this header):
//
//   template <typename Fields>
//   static void DeclareFields(Fields& f) {
//       Renderer::DeclareFields(f);                            // a base's fields come first
//       f.Add("sprite", &SpriteRenderer::sprite_, &SpriteRenderer::set_sprite);
//       f.Add("size", &SpriteRenderer::size_, &SpriteRenderer::set_size,
//             &SpriteRenderer::size);                          // what scripts read
//       f.AddData("positions", &LineRenderer::positions_);      // not for scripts
//   }
//
// Documents and Instantiate instantiate it with FieldTable<Component>; the
// wrap_ file's lua::Class<T>::Fields() walks the same list and makes each
// field a property (through the setter and getter when given).
//
// A type scripts do not bind may keep the plain form:
//
//   // Header:  static void DeclareFields(engine::FieldTable<engine::Component>& f);
//   void Mover::DeclareFields(FieldTable<Component>& f) {
//       f.Add("speed", &Mover::speed);
//       f.Add("target", &Mover::target);    // Handle<Transform>: {"ref": 3}
//       f.Add("icon", &Mover::icon);        // Ref<Sprite>: {"asset": "Assets/..."}
//   }
//
// The table loads fields from documents and copies them when an object is
// instantiated (references into the copied tree are re-pointed to the
// copies). Instantiate a field list in a source file: this header brings in
// the JSON library.
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/ComponentType.h"
#include "engine/core/EnumNames.h"
#include "engine/core/GameObject.h"
#include "engine/core/JsonLimits.h"
#include "engine/core/Object.h"
#include "engine/math/Color.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Rect.h"
#include "engine/math/RectOffset.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace engine {

// A field's value does not fit its declared type.
class FieldError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What reading or copying a field needs from its surroundings.
class FieldContext {
public:
    virtual ~FieldContext() = default;
    // The object with this document id, or null.
    virtual Object* ResolveReference(std::int64_t id) { (void)id; return nullptr; }
    // An asset by project path ("Assets/Game/Paint/tex.png"), of a type, and
    // optionally a named part of it (a sprite of a texture).
    virtual Ref<Asset> ResolveAsset(const std::string& path, const std::string& type, const std::string& part) {
        (void)path, (void)type, (void)part;
        return nullptr;
    }
    // While instantiating: the copy of an object of the original tree, or the
    // object itself when it lies outside the tree.
    virtual Object* Remap(Object* original) { return original; }
    // While reading: a member of a record that the record does not declare.
    virtual void UnknownMember(const std::string& member) { (void)member; }
};

template <typename T>
struct FieldCodec;

namespace detail {
template <typename T>
concept HasRecordFields = requires { T::DeclareFields; } && !std::is_base_of_v<Object, T>;
template <typename T>
struct IsHandle : std::false_type {};
template <typename T>
struct IsHandle<Handle<T>> : std::true_type {};
template <typename T>
struct IsRef : std::false_type {};
template <typename T>
struct IsRef<Ref<T>> : std::true_type {};
template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type {};
[[noreturn]] void FieldTypeError(const char* expected, const Json& got);
// A number that does not fit a field of type T.
template <typename T>
[[noreturn]] void FieldRangeError(const Json& got) {
    if constexpr (std::is_integral_v<T>) {
        const std::string expected = "a whole number from " + std::to_string(std::numeric_limits<T>::min()) +
                                     " to " + std::to_string(std::numeric_limits<T>::max());
        FieldTypeError(expected.c_str(), got);
    } else {
        FieldTypeError("a finite number within the field's range", got);
    }
}
// A float as JSON with its shortest decimal form (0.1f reads back as 0.1,
// not 0.10000000149011612).
Json FloatJson(float v);
template <typename T>
struct ListElement {
    using type = T;
};
template <typename T, typename A>
struct ListElement<std::vector<T, A>> : ListElement<T> {};
// The names of the enumeration a field (or a list field's element) holds;
// an empty view for other fields.
template <typename M>
EnumNames FieldEnumNames() {
    using E = typename ListElement<M>::type;
    if constexpr (NamedEnum<E>) return EnumNamesOf<E>();
    else return {};
}
}  // namespace detail

struct FieldInfo {
    std::string name;
    std::string type;        // as documents see it: "number", "Vector3", "list of string"...
    EnumNames enumNames{};   // a named enumeration's values (empty typeName: not one)
    std::function<void(void* holder, const Json& value, FieldContext& ctx)> read;
    std::function<void(void* copy, const void* original, FieldContext& ctx)> copy;
    // The field's value as a document holds it.
    std::function<Json(const void* holder)> write;
};

// The fields of one holder type H (Component for every component, or a
// plain record type). A field may name its setter (a member function, or a
// function taking (C&, value)): documents and Instantiate then build the
// value and hand it to the setter, as a script's assignment does. A getter
// only matters to scripts; AddData keeps a field away from them.
template <typename H>
class FieldTable {
public:
    template <typename C, typename M>
        requires std::is_base_of_v<H, C> || std::is_same_v<H, C>
    void Add(std::string name, M C::*member) {
        FieldInfo f = Describe<C, M>(std::move(name), member);
        f.read = [member](void* holder, const Json& value, FieldContext& ctx) {
            FieldCodec<M>::Read(Self<C>(holder)->*member, value, ctx);
        };
        f.copy = [member](void* copy, const void* original, FieldContext& ctx) {
            FieldCodec<M>::Copy(Self<C>(copy)->*member, Self<C>(const_cast<void*>(original))->*member, ctx);
        };
        Put(std::move(f));
    }
    template <typename C, typename M, typename S>
        requires(std::is_base_of_v<H, C> || std::is_same_v<H, C>) && std::is_invocable_v<S, C&, M&&>
    void Add(std::string name, M C::*member, S setter) {
        FieldInfo f = Describe<C, M>(std::move(name), member);
        // Starts from the current value, so a record that names only some of its
        // fields keeps the others.
        f.read = [member, setter](void* holder, const Json& value, FieldContext& ctx) {
            C& self = *Self<C>(holder);
            M v = self.*member;
            FieldCodec<M>::Read(v, value, ctx);
            std::invoke(setter, self, std::move(v));
        };
        f.copy = [member, setter](void* copy, const void* original, FieldContext& ctx) {
            C& self = *Self<C>(copy);
            M v = self.*member;
            FieldCodec<M>::Copy(v, Self<C>(const_cast<void*>(original))->*member, ctx);
            std::invoke(setter, self, std::move(v));
        };
        Put(std::move(f));
    }
    template <typename C, typename M, typename S, typename G>
    void Add(std::string name, M C::*member, S setter, G /*getter*/) {
        Add(std::move(name), member, setter);
    }
    // Documents write the member; scripts only read, through the getter
    // (which may answer a live view of the member rather than a copy).
    template <typename C, typename M, typename G>
    void Add(std::string name, M C::*member, NoSetter, G /*getter*/) {
        Add(std::move(name), member);
    }
    template <typename C, typename M, typename... S>
    void AddData(std::string name, M C::*member, S... setter) {
        Add(std::move(name), member, setter...);
    }

    const FieldInfo* Find(std::string_view name) const {
        for (const auto& f : fields)
            if (f.name == name) return &f;
        return nullptr;
    }

    std::vector<FieldInfo> fields;

private:
    void Put(FieldInfo f) {
        for (auto& existing : fields)
            if (existing.name == f.name) {
                existing = std::move(f);  // a subclass redeclares a base field
                return;
            }
        fields.push_back(std::move(f));
    }
    template <typename C>
    static C* Self(void* holder) {
        return static_cast<C*>(static_cast<H*>(holder));
    }
    template <typename C, typename M>
    static FieldInfo Describe(std::string name, M C::*member) {
        FieldInfo f;
        f.name = std::move(name);
        f.type = FieldCodec<M>::TypeName();
        f.enumNames = detail::FieldEnumNames<M>();
        f.write = [member](const void* holder) { return FieldCodec<M>::Write(Self<C>(const_cast<void*>(holder))->*member); };
        return f;
    }
};

// ---- codecs -------------------------------------------------------------

template <typename T>
    requires std::is_arithmetic_v<T>
struct FieldCodec<T> {
    static void Read(T& out, const Json& v, FieldContext&) {
        if constexpr (std::is_same_v<T, bool>) {
            if (v.is_boolean()) out = v.get<bool>();
            else if (v.is_number_integer()) out = v.get<std::int64_t>() != 0;
            else detail::FieldTypeError("a boolean", v);
        } else {
            // A number that does not fit is refused, never truncated.
            if (!v.is_number()) detail::FieldTypeError(std::is_integral_v<T> ? "a whole number" : "a number", v);
            const std::optional<T> n = JsonNumberAs<T>(v);
            if (!n) detail::FieldRangeError<T>(v);
            out = *n;
        }
    }
    static void Copy(T& out, const T& in, FieldContext&) { out = in; }
    static Json Write(const T& v) {
        if constexpr (std::is_same_v<T, bool>) return v;
        else if constexpr (std::is_same_v<T, float>) return detail::FloatJson(v);
        else return v;
    }
    static std::string TypeName() {
        if constexpr (std::is_same_v<T, bool>) return "boolean";
        else if constexpr (std::is_integral_v<T>) return "integer";
        else return "number";
    }
};

namespace detail {
// A value of a named enumeration: one of its names, a declared number or,
// for flags, a combination of declared bits (also as a list of names).
std::int64_t ReadEnum(const EnumNames& names, const Json& v);
// The value's name; for flags the names of its bits (a list) unless one
// name covers the value; a number when no name fits.
Json WriteEnum(const EnumNames& names, std::int64_t value);
}  // namespace detail

// Enumerations: by name or number when the enumeration declares its names
// (engine/core/EnumNames.h), else any whole number.
template <typename T>
    requires std::is_enum_v<T>
struct FieldCodec<T> {
    static void Read(T& out, const Json& v, FieldContext&) {
        if constexpr (NamedEnum<T>) {
            out = static_cast<T>(detail::ReadEnum(EnumNamesOf<T>(), v));
        } else {
            if (!v.is_number_integer()) detail::FieldTypeError("an enumeration number", v);
            const auto n = JsonNumberAs<std::underlying_type_t<T>>(v);
            if (!n) detail::FieldRangeError<std::underlying_type_t<T>>(v);
            out = static_cast<T>(*n);
        }
    }
    static void Copy(T& out, const T& in, FieldContext&) { out = in; }
    static Json Write(const T& v) {
        if constexpr (NamedEnum<T>) return detail::WriteEnum(EnumNamesOf<T>(), static_cast<std::int64_t>(v));
        else return static_cast<std::int64_t>(v);
    }
    static std::string TypeName() {
        if constexpr (NamedEnum<T>) return std::string(EnumNamesOf<T>().typeName);
        else return "integer";
    }
};

template <>
struct FieldCodec<std::string> {
    static void Read(std::string& out, const Json& v, FieldContext&) {
        if (!v.is_string()) detail::FieldTypeError("a string", v);
        out = v.get<std::string>();
    }
    static void Copy(std::string& out, const std::string& in, FieldContext&) { out = in; }
    static Json Write(const std::string& v) { return v; }
    static std::string TypeName() { return "string"; }
};

namespace detail {
// Reads n floats from [a, b, ...] or {"x": a, "y": b, ...}.
void ReadFloats(float* out, int n, const char* const* names, const Json& v, const char* what);
}  // namespace detail

#define VELOR_FLOAT_CODEC(Type, N, ...)                                                  \
    template <>                                                                          \
    struct FieldCodec<Type> {                                                            \
        static void Read(Type& out, const Json& v, FieldContext&) {                      \
            static const char* const names[] = {__VA_ARGS__};                            \
            float f[N];                                                                  \
            detail::ReadFloats(f, N, names, v, #Type);                                   \
            out = FromFloats(f);                                                         \
        }                                                                                \
        static void Copy(Type& out, const Type& in, FieldContext&) { out = in; }         \
        static Type FromFloats(const float* f);                                          \
        static Json Write(const Type& v);                                                \
        static std::string TypeName() { return #Type; }                                  \
    };
VELOR_FLOAT_CODEC(Vector2, 2, "x", "y")
VELOR_FLOAT_CODEC(Vector3, 3, "x", "y", "z")
VELOR_FLOAT_CODEC(Vector4, 4, "x", "y", "z", "w")
VELOR_FLOAT_CODEC(Quaternion, 4, "x", "y", "z", "w")
VELOR_FLOAT_CODEC(Rect, 4, "x", "y", "width", "height")
#undef VELOR_FLOAT_CODEC

// Edge offsets: [left, right, top, bottom] or {"left": .., "top": ..}
// (members left out keep their value), whole numbers.
template <>
struct FieldCodec<RectOffset> {
    static void Read(RectOffset& out, const Json& v, FieldContext& ctx) {
        RectOffset r = out;
        int* parts[] = {&r.left, &r.right, &r.top, &r.bottom};
        static const char* const names[] = {"left", "right", "top", "bottom"};
        if (v.is_array()) {
            if (v.size() != 4) detail::FieldTypeError("[left, right, top, bottom]", v);
            for (int i = 0; i < 4; ++i) FieldCodec<int>::Read(*parts[i], v[i], ctx);
        } else if (v.is_object()) {
            for (int i = 0; i < 4; ++i)
                if (auto it = v.find(names[i]); it != v.end()) FieldCodec<int>::Read(*parts[i], *it, ctx);
            for (const auto& item : v.items())
                if (item.key() != "left" && item.key() != "right" && item.key() != "top" && item.key() != "bottom")
                    ctx.UnknownMember(item.key());
        } else {
            detail::FieldTypeError("[left, right, top, bottom]", v);
        }
        out = r;
    }
    static void Copy(RectOffset& out, const RectOffset& in, FieldContext&) { out = in; }
    static Json Write(const RectOffset& v) {
        return Json{{"left", v.left}, {"right", v.right}, {"top", v.top}, {"bottom", v.bottom}};
    }
    static std::string TypeName() { return "RectOffset"; }
};

// Colours: [r, g, b, a] (a optional), {"r":..}, or "#RRGGBB[AA]".
template <>
struct FieldCodec<Color> {
    static void Read(Color& out, const Json& v, FieldContext&);
    static void Copy(Color& out, const Color& in, FieldContext&) { out = in; }
    static Json Write(const Color& v);
    static std::string TypeName() { return "Color"; }
};

template <typename T, typename A>
struct FieldCodec<std::vector<T, A>> {
    static void Read(std::vector<T, A>& out, const Json& v, FieldContext& ctx) {
        if (!v.is_array()) detail::FieldTypeError("a list", v);
        std::vector<T, A> items(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) FieldCodec<T>::Read(items[i], v[i], ctx);
        out = std::move(items);
    }
    static void Copy(std::vector<T, A>& out, const std::vector<T, A>& in, FieldContext& ctx) {
        out.resize(in.size());
        for (std::size_t i = 0; i < in.size(); ++i) FieldCodec<T>::Copy(out[i], in[i], ctx);
    }
    static Json Write(const std::vector<T, A>& v) {
        Json out = Json::array();
        for (const T& item : v) out.push_back(FieldCodec<T>::Write(item));
        return out;
    }
    static std::string TypeName() { return "list of " + FieldCodec<T>::TypeName(); }
};

// References to objects of the same document: {"ref": id} or null. A
// reference to an object where a component is wanted takes the object's
// component of that type.
template <typename T>
struct FieldCodec<Handle<T>> {
    static void Read(Handle<T>& out, const Json& v, FieldContext& ctx) {
        if (v.is_null()) {
            out = nullptr;
            return;
        }
        std::optional<std::int64_t> id;
        if (v.is_object())
            if (auto it = v.find("ref"); it != v.end() && it->is_number_integer()) id = JsonNumberAs<std::int64_t>(*it);
        if (!id) detail::FieldTypeError("an object reference {\"ref\": id}", v);
        Object* target = ctx.ResolveReference(*id);
        if (!target) throw FieldError("no object with id " + std::to_string(*id));
        T* typed = Adapt(target);
        if (!typed) throw FieldError("object " + target->ToString() + " is not of the field's type");
        out = typed;
    }
    static void Copy(Handle<T>& out, const Handle<T>& in, FieldContext& ctx) {
        T* original = in.get();
        out = original ? dynamic_cast<T*>(ctx.Remap(original)) : nullptr;
    }
    // Outside a document there is no document id: the instance id stands in.
    static Json Write(const Handle<T>& v) {
        if (T* p = v.get()) return Json{{"ref", p->GetInstanceID()}};
        return nullptr;
    }
    static std::string TypeName() { return "reference to " + detail::DemangledDottedName(typeid(T)); }
    static T* Adapt(Object* target);
};

// References to assets: {"asset": "Assets/..png", "type"?: "Sprite", "name"?: part},
// or the path alone. Without a "type" the field's asset class picks it when
// its files are of another type (`static constexpr std::string_view
// kRequestedAs`, as Sprite has); otherwise the file's own type loads.
template <typename T>
struct FieldCodec<Ref<T>> {
    static void Read(Ref<T>& out, const Json& v, FieldContext& ctx) {
        if (v.is_null()) {
            out = nullptr;
            return;
        }
        std::string path;
        std::string type;
        std::string part;
        if (v.is_string()) {
            path = v.get<std::string>();
        } else if (v.is_object() && v.contains("asset") && v["asset"].is_string()) {
            path = v["asset"].get<std::string>();
            if (auto it = v.find("type"); it != v.end() && it->is_string()) type = it->get<std::string>();
            if (auto it = v.find("name"); it != v.end() && it->is_string()) part = it->get<std::string>();
        } else {
            detail::FieldTypeError("an asset reference {\"asset\": path}", v);
        }
        if constexpr (requires { T::kRequestedAs; })
            if (type.empty()) type = T::kRequestedAs;
        Ref<Asset> asset = ctx.ResolveAsset(path, type, part);
        if (!asset) throw FieldError("asset not found: " + path);
        T* typed = dynamic_cast<T*>(asset.get());
        if (!typed) throw FieldError("asset " + path + " is a " + std::string(asset->GetTypeName()) + ", not the field's type");
        out = typed;
    }
    static void Copy(Ref<T>& out, const Ref<T>& in, FieldContext&) { out = in; }
    static Json Write(const Ref<T>& v) {
        if (T* p = v.get()) return Json{{"asset", p->name()}};
        return nullptr;
    }
    static std::string TypeName() { return "asset " + detail::DemangledDottedName(typeid(T)); }
};

// Plain records with a field table of their own, as JSON objects.
template <typename R>
    requires detail::HasRecordFields<R>
struct FieldCodec<R> {
    static const FieldTable<R>& Table() {
        static const FieldTable<R> table = [] {
            FieldTable<R> t;
            R::DeclareFields(t);
            return t;
        }();
        return table;
    }
    static void Read(R& out, const Json& v, FieldContext& ctx) {
        if (!v.is_object()) detail::FieldTypeError("a record", v);
        for (const auto& f : Table().fields)
            if (auto it = v.find(f.name); it != v.end()) {
                try {
                    f.read(&out, *it, ctx);
                } catch (const FieldError& e) {
                    throw FieldError(f.name + ": " + e.what());
                }
            }
        for (const auto& item : v.items())
            if (!Table().Find(item.key())) ctx.UnknownMember(item.key());
    }
    static void Copy(R& out, const R& in, FieldContext& ctx) {
        for (const auto& f : Table().fields) f.copy(&out, &in, ctx);
    }
    static Json Write(const R& v) {
        Json out = Json::object();
        for (const auto& f : Table().fields) out[f.name] = f.write(&v);
        return out;
    }
    static std::string TypeName() { return "record " + detail::DemangledDottedName(typeid(R)); }
};

template <typename T>
T* FieldCodec<Handle<T>>::Adapt(Object* target) {
    if (T* direct = dynamic_cast<T*>(target)) return direct;
    if constexpr (std::is_base_of_v<Component, T>) {
        if (auto* go = dynamic_cast<GameObject*>(target)) return go->GetComponent<T>();
    } else if constexpr (std::is_same_v<T, GameObject>) {
        if (auto* c = dynamic_cast<Component*>(target)) return c->gameObject();
    }
    return nullptr;
}

}  // namespace engine
