#pragma once
// The one dynamic value of the engine: message arguments, scheduled-call
// arguments and the values that cross into scripts. It holds nil, booleans,
// integers, numbers, strings, the math values (vectors, quaternions,
// colours, rects), object and asset handles (checked: a destroyed object
// reads as null), lists and string-keyed records of variants, and shared
// records. Lists and records are shared and immutable once made, so copies
// are cheap. A script value with no engine form (a Lua table, a function)
// travels as a shared record of its state-tagged reference; only the state
// that made it can read it back.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <variant>

#include "engine/core/Object.h"
#include "engine/math/Color.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace engine {

namespace detail {
template <typename T>
struct IsSharedPtr : std::false_type {};
template <typename T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
}  // namespace detail

// A record shared by reference (a collision report...): the receivers of a
// message and the scripts they pass it to see the same instance.
struct SharedRecord {
    std::shared_ptr<void> ptr;
    std::type_index type = typeid(void);
};

class Variant;
using VariantList = std::vector<Variant>;
using VariantRecord = std::map<std::string, Variant, std::less<>>;

class Variant {
public:
    using List = std::shared_ptr<const VariantList>;
    using Record = std::shared_ptr<const VariantRecord>;
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, Handle<Object>, SharedRecord,
                                 Vector2, Vector3, Vector4, Quaternion, Color, Rect, List, Record>;

    Variant() = default;
    Variant(std::nullptr_t) {}
    Variant(bool b) : v_(b) {}
    template <typename I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
    Variant(I i) : v_(static_cast<std::int64_t>(i)) {}
    Variant(float f) : v_(static_cast<double>(f)) {}
    Variant(double d) : v_(d) {}
    Variant(const char* s) : v_(std::string(s)) {}
    Variant(std::string s) : v_(std::move(s)) {}
    Variant(std::string_view s) : v_(std::string(s)) {}
    Variant(Object* o) : v_(Handle<Object>(o)) {}
    explicit Variant(SharedRecord record) : v_(std::move(record)) {}
    Variant(const Vector2& v) : v_(v) {}
    Variant(const Vector3& v) : v_(v) {}
    Variant(const Vector4& v) : v_(v) {}
    Variant(const Quaternion& q) : v_(q) {}
    Variant(const Color& c) : v_(c) {}
    Variant(const Rect& r) : v_(r) {}
    Variant(VariantList list) : v_(List(std::make_shared<const VariantList>(std::move(list)))) {}
    Variant(VariantRecord record) : v_(Record(std::make_shared<const VariantRecord>(std::move(record)))) {}
    // A list of handles (colliders, children...) as a list of objects.
    template <typename T>
        requires std::is_base_of_v<Object, T>
    Variant(const std::vector<T*>& objects) {
        VariantList list;
        list.reserve(objects.size());
        for (T* o : objects) list.emplace_back(static_cast<Object*>(o));
        v_ = List(std::make_shared<const VariantList>(std::move(list)));
    }
    template <typename T>
        requires(std::is_class_v<T> && !std::is_base_of_v<Object, T>)
    Variant(std::shared_ptr<T> record) {
        if (record) v_ = SharedRecord{std::const_pointer_cast<std::remove_const_t<T>>(std::move(record)), typeid(T)};
    }

    bool IsNil() const { return std::holds_alternative<std::monostate>(v_); }
    bool IsBool() const { return std::holds_alternative<bool>(v_); }
    bool IsNumber() const { return std::holds_alternative<std::int64_t>(v_) || std::holds_alternative<double>(v_); }
    bool IsString() const { return std::holds_alternative<std::string>(v_); }
    bool IsObject() const { return std::holds_alternative<Handle<Object>>(v_); }
    bool IsRecord() const { return std::holds_alternative<SharedRecord>(v_); }
    bool IsList() const { return std::holds_alternative<List>(v_); }
    bool IsFieldRecord() const { return std::holds_alternative<Record>(v_); }
    // The value is a T of the math types (Vector2, Color...).
    template <typename T>
    bool Is() const {
        return std::holds_alternative<T>(v_);
    }
    // The math value, or T's default when the variant holds another kind.
    template <typename T>
    T AsValue() const {
        if (auto* x = std::get_if<T>(&v_)) return *x;
        return T{};
    }
    // The list's items (empty for anything else).
    const VariantList& AsList() const;
    // The record's members (empty for anything else), and one member.
    const VariantRecord& AsFieldRecord() const;
    const Variant* Find(std::string_view key) const;

    bool AsBool() const {
        if (auto* b = std::get_if<bool>(&v_)) return *b;
        if (IsNumber()) return AsDouble() != 0;
        return false;
    }
    std::int64_t AsInt() const {
        if (auto* i = std::get_if<std::int64_t>(&v_)) return *i;
        if (auto* d = std::get_if<double>(&v_)) return static_cast<std::int64_t>(*d);
        if (auto* b = std::get_if<bool>(&v_)) return *b ? 1 : 0;
        return 0;
    }
    double AsDouble() const {
        if (auto* d = std::get_if<double>(&v_)) return *d;
        if (auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
        return 0;
    }
    std::string AsString() const;
    Object* AsObject() const {
        if (auto* h = std::get_if<Handle<Object>>(&v_)) return h->get();
        return nullptr;
    }
    // The shared record when it is of exactly type T, else null.
    template <typename T>
    T* AsRecord() const {
        if (auto* r = std::get_if<SharedRecord>(&v_); r && r->type == typeid(T)) return static_cast<T*>(r->ptr.get());
        return nullptr;
    }

    // Converts to a parameter type of a message receiver.
    template <typename T>
    T As() const {
        using D = std::remove_cvref_t<T>;
        if constexpr (std::is_same_v<D, Variant>) return *this;
        else if constexpr (std::is_same_v<D, bool>) return AsBool();
        else if constexpr (std::is_integral_v<D>) return static_cast<D>(AsInt());
        else if constexpr (std::is_floating_point_v<D>) return static_cast<D>(AsDouble());
        else if constexpr (std::is_same_v<D, std::string>) return AsString();
        else if constexpr (std::is_same_v<D, Vector2> || std::is_same_v<D, Vector3> || std::is_same_v<D, Vector4> ||
                           std::is_same_v<D, Quaternion> || std::is_same_v<D, Color> || std::is_same_v<D, Rect>)
            return AsValue<D>();
        else if constexpr (std::is_same_v<D, VariantList>) return AsList();
        else if constexpr (std::is_same_v<D, VariantRecord>) return AsFieldRecord();
        else if constexpr (std::is_pointer_v<D> && std::is_base_of_v<Object, std::remove_pointer_t<D>>)
            return dynamic_cast<D>(AsObject());
        else if constexpr (std::is_pointer_v<D> && std::is_class_v<std::remove_cv_t<std::remove_pointer_t<D>>>)
            return AsRecord<std::remove_cv_t<std::remove_pointer_t<D>>>();
        else if constexpr (detail::IsSharedPtr<D>::value) {
            auto* r = std::get_if<SharedRecord>(&v_);
            if (!r || r->type != typeid(typename D::element_type)) return nullptr;
            return std::static_pointer_cast<typename D::element_type>(r->ptr);
        } else static_assert(sizeof(D) == 0, "unsupported message parameter type");
    }

    const Storage& storage() const { return v_; }

private:
    Storage v_;
};

}  // namespace engine
