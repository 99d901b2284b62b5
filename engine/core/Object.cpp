#include "engine/core/Object.h"

#include <cxxabi.h>

#include <memory>

#include "engine/core/Asset.h"
#include "engine/core/Errors.h"

namespace engine {

std::uint32_t ObjectRegistry::Add(Object* object) {
    std::uint32_t slot;
    if (freeHead_ != 0) {
        slot = freeHead_;
        freeHead_ = slots_[slot].nextFree;
    } else {
        slot = static_cast<std::uint32_t>(slots_.size());
        slots_.push_back(Slot{});
    }
    slots_[slot].object = object;
    slots_[slot].nextFree = 0;
    ++live_;
    return slot;
}

void ObjectRegistry::Remove(std::uint32_t slot) {
    if (slot == 0 || slot >= slots_.size() || !slots_[slot].object) return;
    Slot& s = slots_[slot];
    s.object = nullptr;
    ++s.generation;
    if (s.generation == 0) s.generation = 1;
    s.nextFree = freeHead_;
    freeHead_ = slot;
    --live_;
}

Object::Object() : Object(std::string{}) {}

Object::Object(std::string name)
    : name_(std::move(name)), instanceId_(++nextInstanceId_), slot_(ObjectRegistry::Add(this)) {}

Object::~Object() { Unregister(); }

void Object::Unregister() {
    if (slot_ == 0) return;
    ObjectRegistry::Remove(slot_);
    slot_ = 0;
}

std::string Object::ToString() const { return name_ + " (" + std::string(GetTypeName()) + ")"; }

std::string DescribeObject(const Object* object) { return object ? object->ToString() : "null"; }

void ThrowMissingReference(std::string_view typeName) {
    std::string name(typeName);
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), std::free);
    if (status == 0 && demangled) name = demangled.get();
    throw MissingReferenceError("The object of type '" + name +
                                "' has been destroyed but you are still trying to access it.");
}

// ---- assets -------------------------------------------------------------

std::unordered_set<Asset*>& Asset::store() {
    static std::unordered_set<Asset*> assets;
    return assets;
}

void Asset::Release() {
    if (refs_ > 0) --refs_;
    if (refs_ == 0 && destroyed_) delete this;
}

void Asset::DestroyNow() {
    if (destroyed_) return;
    destroyed_ = true;
    store().erase(this);
    OnDestroyAsset();
    Unregister();
    if (refs_ == 0) delete this;
}

std::size_t Asset::UnloadUnused() {
    std::vector<Asset*> unused;
    for (Asset* a : store())
        if (a->refs_ == 0) unused.push_back(a);
    for (Asset* a : unused) a->DestroyNow();
    return unused.size();
}

void Asset::DestroyAll() {
    std::vector<Asset*> all(store().begin(), store().end());
    for (Asset* a : all) a->DestroyNow();
}

}  // namespace engine
