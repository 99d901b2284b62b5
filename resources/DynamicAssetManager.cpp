/*
 * Decodes pictures kept as text-asset bytes into textures, hands one shared texture to all callers
 * of the same path and writable flag, and frees those whose count has fallen to zero. GetTexture
 * raises an entry's count and RemoveTexture lowers it without destroying anything. Destruction is
 * left to Update, a three-phase state machine that collects the entries with a zero count,
 * disposes of one per frame and may then request an unload of unused assets. mCached owns the
 * entries, while byKey_ and releaseQueue_ hold raw pointers to them, so erasing an entry from
 * mCached would have to clear both.
 */
#include "resources/DynamicAssetManager.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "engine/assets/Resources.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/FieldTable.h"
#include "engine/core/Runtime.h"
#include "engine/log/Debug.h"
#include "app/LuaManager.h"
#include "app/LuaManagerMain.h"
#include "engine/lua/LuaState.h"
#include "engine/time/Time.h"
#include "resources/ResourcesManager.h"

VELOR_COMPONENT(DynamicAssetManager)

using engine::Ref;
using engine::Texture2D;

namespace {

engine::Ref<engine::Sprite>& transparentSlot() {
    static engine::Ref<engine::Sprite> slot;
    // The comma expression registers the reset and then yields true, so initialising this static
    // registers it exactly once. After a reset the slot is null and the next transparentSprite
    // call builds a new sprite.
    static const bool reset = (engine::Runtime::RegisterStaticReset([] { slot = nullptr; }), true);
    (void)reset;
    return slot;
}

double MiB(std::uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// What a texture costs: its level-0 pixels, which the renderer keeps
// whether scripts may still read them or not.
std::uint64_t TextureBytes(const Texture2D& t) { return t.pixelData().size(); }

// The heap the process has allocated and not yet freed.
std::uint64_t TotalAllocatedBytes() {
    // glibc counts small blocks in use under uordblks and large blocks mapped on their own under
    // hblkhd, so both are needed for the total.
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<std::uint64_t>(info.uordblks) + static_cast<std::uint64_t>(info.hblkhd);
}

// Pads by bytes; a longer text comes back whole, which shifts its log line rather than cutting the
// path.
std::string PadRight(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string Fixed1(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", value);
    return buf;
}

// "Art/board.png.bytes" gives "board.png.bytes"; a path without a slash is returned unchanged.
std::string LastSegment(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// ---------------------------------------------------------------- TextureInfo

void DynamicAssetManager::TextureInfo::Dispose(bool force) {
    // Only the texture goes. The entry keeps its path and count, and its null texture makes the
    // next GetTexture decode the picture again.
    if (count_ != 0 && !force) return;
    if (Texture2D* t = texture.get()) engine::Object::Destroy(t);
    texture = nullptr;
}

// ---------------------------------------------------------------- the cache

std::string DynamicAssetManager::KeyOf(const std::string& path, bool textureWritable) {
    // The flag is part of the key: "p" requested both ways gives "p_True" and "p_False", two
    // entries with separate textures and counts.
    return path + "_" + (textureWritable ? "True" : "False");
}

DynamicAssetManager::TextureInfo* DynamicAssetManager::Find(const std::string& key) {
    const auto it = byKey_.find(key);
    return it == byKey_.end() ? nullptr : it->second;
}

const DynamicAssetManager::TextureInfo* DynamicAssetManager::FindTextureInfo(const std::string& path,
                                                                             bool textureWritable) const {
    const auto it = byKey_.find(KeyOf(path, textureWritable));
    return it == byKey_.end() ? nullptr : it->second;
}

Texture2D* DynamicAssetManager::GetTexture(const std::string& path, bool textureWritable, const std::string& name) {
    const std::string key = KeyOf(path, textureWritable);
    TextureInfo* cached = Find(key);
    // New textures start as 2x2 placeholders, so a width above 2 is the sign of a decoded picture.
    if (cached && cached->texture && cached->texture->width() > 2) {
        cached->set_count(cached->count() + 1);
        return cached->texture.get();
    }
    try {
        using AssetBundleBrowser::AssetBundlePacker::ResourcesManager;
        // A null asset and one of another type both fail the cast. The throw leads to the handler
        // below, which logs, returns null and leaves the count alone.
        engine::Ref<engine::Asset> asset = ResourcesManager::Load("TextAsset", path, false);
        auto* text = dynamic_cast<engine::TextAsset*>(asset.get());
        if (!text) throw std::runtime_error("no picture bytes at this path");

        // An entry that still has a texture object is decoded into that same object, so pointers
        // handed out earlier go on referring to the entry's texture.
        Ref<Texture2D> texture = cached ? cached->texture : nullptr;
        const bool made = !texture;
        if (made) texture = engine::Asset::Create<Texture2D>(2, 2, engine::TextureFormat::RGBA32, false);
        texture->set_name(LastSegment(path));
        texture->set_wrapMode(engine::TextureWrapMode::Clamp);
        if (!texture->LoadImage(text->bytes(), !textureWritable)) {
            // Only a texture created in this call is destroyed on failure; a reused one still
            // belongs to its entry.
            if (made) engine::Object::Destroy(texture.get());
            throw std::runtime_error("the bytes are not a PNG or JPEG picture");
        }

        // The entry is made only once decoding has worked, so a failed first request leaves
        // nothing in the cache. The name is stored here alone: later requests for the same key do
        // not change it.
        if (!cached) {
            auto entry = std::make_unique<TextureInfo>();
            entry->path = path;
            entry->writeable = textureWritable;
            entry->gameObjectName = name;
            cached = entry.get();
            mCached.push_back(std::move(entry));
            byKey_[key] = cached;
        }
        cached->texture = texture;
        cached->set_count(cached->count() + 1);
        return texture.get();
    } catch (const std::exception& e) {
        engine::Debug::LogError("Load Faild:" + path + "\n" + e.what() + "\n" + engine::CaptureStackTrace());
        return nullptr;
    }
}

void DynamicAssetManager::RemoveTexture(const std::string& path, bool textureWritable) {
    if (path.empty()) return;
    const std::string key = KeyOf(path, textureWritable);
    TextureInfo* info = Find(key);
    if (!info) {
        engine::Debug::LogWarning("not find: " + key);
        return;
    }
    // At zero the texture still exists until its turn in the sweep, so a request before then
    // reuses it without decoding.
    info->set_count(info->count() - 1);
}

void DynamicAssetManager::DisposeDynamicAsset() {
    engine::Resources::UnloadUnusedAssets();
    // The script environments hold assets through their userdata.
    if (auto* main = engine::GameObject::FindObjectOfType<LuaManagerMain>(true))
        if (engine::LuaState* env = main->GetLuaEnv()) env->FullGC();
    if (auto* sub = engine::GameObject::FindObjectOfType<LuaManager>(true))
        if (engine::LuaState* env = sub->GetLuaEnv()) env->FullGC();
}

std::string DynamicAssetManager::LogStatusInfo() const {
    int live = 0;
    std::uint64_t bytes = 0;
    std::string lines;
    for (const auto& info : mCached) {
        const Texture2D* t = info->texture.get();
        // Entries whose texture was destroyed stay in mCached and are skipped here, so the total
        // counts live textures, not entries. A size of 1,048,576 bytes prints as "1.0MB".
        if (!t) continue;
        ++live;
        const std::uint64_t size = TextureBytes(*t);
        bytes += size;
        lines += "References: " + std::to_string(info->count()) + " <-- <color=green>" + Fixed1(MiB(size)) + "MB " +
                 PadRight(info->path, 60) + "</color> writable: " + PadRight(info->writeable ? "True" : "False", 10) +
                 "   GO: <color=green>" + info->gameObjectName + "</color>\n";
    }
    std::string text = "Total Textures: " + std::to_string(live) + "  <color=red>Memories: " + Fixed1(MiB(bytes)) +
                       "MB/" + Fixed1(MiB(TotalAllocatedBytes())) + "MB</color>\n" + lines;
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

engine::Sprite* DynamicAssetManager::transparentSprite() {
    Ref<engine::Sprite>& slot = transparentSlot();
    if (!slot) {
        auto* tex = engine::Asset::Create<Texture2D>(2, 2, engine::TextureFormat::RGBA32, false);
        tex->set_name("transparentSprite");
        // Four pixels fill the 2x2 texture, each white with alpha 0.
        tex->SetPixels32(std::vector<engine::Color32>(4, engine::Color32{255, 255, 255, 0}));
        tex->Apply();
        engine::Sprite* sprite = engine::Sprite::Create(Ref<Texture2D>(tex), engine::Rect(0, 0, 2, 2), {0.0f, 0.0f},
                                                        100.0f, 0, engine::SpriteMeshType::FullRect);
        if (sprite) sprite->set_name("transparentSprite");
        slot = sprite;
    }
    return slot.get();
}

// ---------------------------------------------------------------- the sweep

void DynamicAssetManager::Init() { StartCycle(); }

// Runs from Init and again at the end of each cycle. Clearing releasedThisCycle_ here keeps one
// cycle's releases from triggering an unload in the next.
void DynamicAssetManager::StartCycle() {
    if (logDetails) engine::Debug::Log(LogStatusInfo());
    phase_ = SweepPhase::FirstPause;
    waited_ = 0.0f;
    releaseQueue_.clear();
    releasedThisCycle_ = 0;
}

void DynamicAssetManager::Update() {
    switch (phase_) {
    case SweepPhase::FirstPause:
        // Frame times add up until the pause is reached: at 0.25 seconds per frame, the fourth
        // frame moves on.
        waited_ += engine::Time::deltaTime();
        if (waited_ < kSweepPause) return;
        // The candidates as of now; each one's count is looked at again on
        // its own frame, so a texture requested meanwhile stays.
        for (const auto& info : mCached)
            if (info->texture && info->count() == 0) releaseQueue_.push_back(info.get());
        // Reversed so that pop_back, which shifts no elements, takes the candidates in request
        // order.
        std::reverse(releaseQueue_.begin(), releaseQueue_.end());
        phase_ = SweepPhase::Releasing;
        return;
    case SweepPhase::Releasing:
        if (!releaseQueue_.empty()) {
            TextureInfo* info = releaseQueue_.back();
            releaseQueue_.pop_back();
            // Dispose(false) leaves the texture alone if its count has risen since the queue was
            // filled. Comparing before and after counts only real destructions.
            const bool live = static_cast<bool>(info->texture);
            info->Dispose(false);
            if (live && !info->texture) ++releasedThisCycle_;
            return;
        }
        // Reached on the first frame that finds the queue empty: three candidates take three
        // frames and the fourth changes phase.
        phase_ = SweepPhase::SecondPause;
        waited_ = 0.0f;
        return;
    case SweepPhase::SecondPause:
        waited_ += engine::Time::deltaTime();
        if (waited_ < kSweepPause) return;
        ++sweepCycles_;
        // A cycle that destroyed nothing skips the unload and the full script collections, which
        // would otherwise run every cycle.
        if (isAutoCallVelorReleaseEnabled && releasedThisCycle_ > 0) {
            ++unloadRequests_;
            DisposeDynamicAsset();
        }
        StartCycle();
        return;
    }
}
