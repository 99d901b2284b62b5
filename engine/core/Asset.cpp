/*
 * Keeps the set of tracked assets and ends them in two steps: destroying takes an asset out of the
 * set and frees its payload, while deletion waits until the reference count is 0.
 */
#include "engine/core/Asset.h"

#include <vector>

namespace engine {

std::unordered_set<Asset*>& Asset::store() {
    static std::unordered_set<Asset*> assets;
    return assets;
}

std::size_t Asset::LiveCount() { return store().size(); }

void Asset::Track(Asset* asset) { store().insert(asset); }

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
    // DestroyNow erases from the store, which would break a loop running over it, so the
    // candidates are collected first.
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
