#pragma once
// Reference-counted assets (textures, clips, fonts, data assets...).
//
// A Ref keeps an asset's memory alive. An asset with no Ref left stays loaded
// until Resources::UnloadUnusedAssets (or Destroy) frees it, like an asset a
// scene merely loaded. Destroy frees an asset's payload at once: Refs and
// Handles to it read as null afterwards, and the empty shell goes when the
// last Ref lets go.
#include <cstdint>
#include <unordered_set>
#include <utility>

#include "engine/core/Object.h"

namespace engine {

class Asset : public Object {
public:
    std::string_view GetTypeName() const override { return "Asset"; }
    bool destroyed() const { return destroyed_; }
    std::uint32_t refCount() const { return refs_; }

    // Creates an asset owned by the asset store.
    template <typename T, typename... A>
    static T* Create(A&&... args) {
        T* asset = new T(std::forward<A>(args)...);
        Track(asset);
        return asset;
    }

    // Frees every asset no Ref holds; returns how many were freed.
    static std::size_t UnloadUnused();
    static std::size_t LiveCount();
    // Frees every asset regardless of Refs (runtime shutdown). Remaining Refs
    // read as null.
    static void DestroyAll();

    void AddRef() { ++refs_; }
    void Release();

protected:
    Asset() = default;
    explicit Asset(std::string name) : Object(std::move(name)) {}
    // Frees the payload (pixels, samples...) when the asset is destroyed while
    // Refs still point at it.
    virtual void OnDestroyAsset() {}
    // Hands an asset made without Create to the asset store.
    static void Track(Asset* asset);

private:
    friend class Object;
    static std::unordered_set<Asset*>& store();
    void DestroyNow();

    std::uint32_t refs_ = 0;
    bool destroyed_ = false;
};

template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    // Qualified calls: an asset type may have a Release of its own
    // (RenderTexture releases its pixels), which must not hide the count.
    Ref(T* asset) : p_(asset) {
        if (p_) p_->Asset::AddRef();
    }
    Ref(const Ref& o) : Ref(o.p_) {}
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <typename U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& o) : Ref(o.raw()) {}
    Ref& operator=(Ref o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Ref() {
        if (p_) p_->Asset::Release();
    }

    T* get() const { return p_ && !p_->destroyed() ? p_ : nullptr; }
    T* operator->() const {
        T* p = get();
        if (!p) ThrowMissingReference(typeid(T).name());
        return p;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return get() != nullptr; }
    bool IsNull() const { return get() == nullptr; }
    T* raw() const { return p_; }
    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }

private:
    T* p_ = nullptr;
};

}  // namespace engine
