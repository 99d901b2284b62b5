#pragma once
// The one dynamic value of the engine: message arguments, scheduled-call
// arguments and the values that cross into scripts.
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <variant>

#include "engine/core/Object.h"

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

class Variant {
public:
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, Handle<Object>, SharedRecord>;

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
