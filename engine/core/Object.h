#pragma once
// Base of every engine object (scene objects, components, assets) and the
// checked handles that refer to them.
//
// Every live object holds a slot in the object registry. A slot's generation
// changes when its object dies, so a Handle taken earlier reads as null from
// then on: no dangling pointer, ever. The registry is main-thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace engine {

class Object;

struct RegistrySlot {
    Object* object = nullptr;
    std::uint32_t generation = 1;
    std::uint32_t nextFree = 0;
};

class ObjectRegistry {
public:
    using Slot = RegistrySlot;

    static std::uint32_t Add(Object* object);
    static void Remove(std::uint32_t slot);
    static bool IsCurrent(std::uint32_t slot, std::uint32_t generation) {
        return slot < slots_.size() && slots_[slot].generation == generation &&
               slots_[slot].object != nullptr;
    }
    static std::uint32_t GenerationOf(std::uint32_t slot) { return slots_[slot].generation; }
    static std::size_t LiveCount() { return live_; }

private:
    static inline std::vector<Slot> slots_ = std::vector<Slot>(1);  // slot 0 is never used
    static inline std::uint32_t freeHead_ = 0;
    static inline std::size_t live_ = 0;
};

class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    int GetInstanceID() const { return instanceId_; }
    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }

    // The registered type name of this object ("GameObject", "Transform",
    // "VESKO.MODULE.EventTriggerListener"...).
    virtual std::string_view GetTypeName() const { return "Object"; }
    std::string ToString() const;

    std::uint32_t registrySlot() const { return slot_; }

    // Deferred destruction: scene objects and components go at the end of
    // the frame (after `delay` seconds of scaled time when given); assets at
    // once. Destroying twice is harmless.
    static void Destroy(Object* object, float delay = 0.0f);
    static void DestroyImmediate(Object* object);
    static void DontDestroyOnLoad(Object* object);

protected:
    Object();
    explicit Object(std::string name);
    // Called by the owner right before the object leaves the registry; after
    // it returns every handle to this object reads as null.
    void Unregister();
    bool registered() const { return slot_ != 0; }

private:
    std::string name_;
    int instanceId_;
    std::uint32_t slot_;
    static inline int nextInstanceId_ = 0;
};

// "name (Type)" for logs; "null" for none.
std::string DescribeObject(const Object* object);

// A checked reference to an object. Reads as null once the object is gone.
// Cheap to copy (no reference counting); main thread only.
template <typename T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* object) { Reset(object); }
    template <typename U>
        requires std::is_convertible_v<U*, T*>
    Handle(const Handle<U>& other) {
        Reset(other.get());
    }

    T* get() const {
        return object_ && ObjectRegistry::IsCurrent(slot_, generation_) ? object_ : nullptr;
    }
    // Throws MissingReferenceError when the object is gone or was never set.
    T* operator->() const;
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return get() != nullptr; }
    bool IsNull() const { return get() == nullptr; }
    operator T*() const { return get(); }

    void Reset(T* object = nullptr) {
        object_ = object;
        slot_ = object ? static_cast<const Object*>(object)->registrySlot() : 0;
        generation_ = object ? ObjectRegistry::GenerationOf(slot_) : 0;
        if (object && slot_ == 0) object_ = nullptr;
    }

    friend bool operator==(const Handle& a, const Handle& b) { return a.get() == b.get(); }
    friend bool operator==(const Handle& a, std::nullptr_t) { return a.IsNull(); }

private:
    T* object_ = nullptr;
    std::uint32_t slot_ = 0;
    std::uint32_t generation_ = 0;
};

[[noreturn]] void ThrowMissingReference(std::string_view typeName);

template <typename T>
T* Handle<T>::operator->() const {
    T* p = get();
    if (!p) ThrowMissingReference(typeid(T).name());
    return p;
}

}  // namespace engine
