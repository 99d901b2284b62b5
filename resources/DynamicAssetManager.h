#pragma once
// The cache of textures decoded from pictures that packs keep as bytes in
// text assets: one texture per (path, writable) for the whole application,
// shared by every user and counted by references.
//
//   Texture2D* t = DynamicAssetManager::Instance()->GetTexture(path, false, "Panel/Icon");
//   ...
//   DynamicAssetManager::Instance()->RemoveTexture(path, false);   // once per GetTexture
//
// Every GetTexture that answers a texture adds one reference and owes one
// RemoveTexture; a failed one adds none. The count never drops below 0.
// The sweep, run from the manager's frame update (so it pauses while the
// manager is disabled and carries on when it is enabled again): it waits
// one second, then destroys, one per frame, the textures whose count is 0
// (checked again when their turn comes), waits one more second and, when
// it destroyed any and isAutoCallVelorReleaseEnabled is set, asks the
// engine to unload unused assets (DisposeDynamicAsset). Entries stay in the
// cache with their count; a later request decodes the picture again.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/MonoSingleton.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"

class DynamicAssetManager : public MonoSingleton<DynamicAssetManager> {
public:
    // One cache entry.
    class TextureInfo {
    public:
        std::int32_t count() const { return count_; }
        // Clamped to 0 or more.
        void set_count(std::int32_t value) { count_ = value < 0 ? 0 : value; }

        engine::Ref<engine::Texture2D> texture;
        bool writeable = false;
        std::string path;
        // The name the first request gave (a DynamicAsset's hierarchy path).
        std::string gameObjectName;

        // Destroys the texture when nothing references it, or when forced.
        void Dispose(bool force);

    private:
        std::int32_t count_ = 0;
    };

    bool logDetails = false;
    bool isAutoCallVelorReleaseEnabled = true;

    // The sweep's pauses, in scaled seconds.
    static constexpr float kSweepPause = 1.0f;

    // path + "_" + "True" or "False".
    static std::string KeyOf(const std::string& path, bool textureWritable);

    // Adds one reference to the texture of (path, writable), decoding the
    // picture (loaded as a text asset through ResourcesManager) when the
    // entry has no usable texture: none yet, destroyed by a sweep, or 2
    // pixels wide or less (decoded again into the same texture object).
    // A non-writable texture gives up its CPU copy after upload. Failures
    // log "Load Faild:" + path at error level, add no reference and answer
    // null.
    engine::Texture2D* GetTexture(const std::string& path, bool textureWritable, const std::string& name);
    // Drops one reference (not below 0); the sweep destroys the texture later.
    // An unknown key logs the warning "not find: " + key.
    void RemoveTexture(const std::string& path, bool textureWritable);
    // Unloads the assets nothing uses any more and collects the scripts'
    // garbage.
    void DisposeDynamicAsset();
    // One header line, then one line per live texture in request order.
    std::string LogStatusInfo() const;

    // The shared 2x2 transparent sprite, built once per run.
    static engine::Sprite* transparentSprite();

    // The entry of (path, writable), or null; for tools and tests.
    const TextureInfo* FindTextureInfo(const std::string& path, bool textureWritable) const;
    // How many sweep cycles ended so far, and how many unloads they asked for.
    int sweepCycles() const { return sweepCycles_; }
    int unloadRequests() const { return unloadRequests_; }

    void Init() override;
    void Update() override;

private:
    enum class SweepPhase { FirstPause, Releasing, SecondPause };

    TextureInfo* Find(const std::string& key);
    void StartCycle();

    // Entries in the order their keys were first requested.
    std::vector<std::unique_ptr<TextureInfo>> mCached;
    std::unordered_map<std::string, TextureInfo*> byKey_;

    SweepPhase phase_ = SweepPhase::FirstPause;
    float waited_ = 0.0f;
    std::vector<TextureInfo*> releaseQueue_;
    int releasedThisCycle_ = 0;
    int sweepCycles_ = 0;
    int unloadRequests_ = 0;
};
