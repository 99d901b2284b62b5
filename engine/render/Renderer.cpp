/*
 * Keeps a renderer's material slots, sorting place and visibility stamp, and its entry in the
 * runtime's list of live renderers. Slots start out shared; reading them through material() or
 * materials() puts a private copy in the slot and flags it in instanced_, and assigning materials
 * clears the flag. OnEnable and OnDisable add and remove the list entry, with liveIndex_ holding
 * its position so that removal needs no search.
 */
#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/log/Debug.h"
#include "engine/core/FieldTable.h"
#include "engine/core/Runtime.h"
#include "engine/render/RenderLoop.h"
#include "engine/render/RenderModule.h"
#include "engine/render/SortingLayer.h"

namespace engine {

namespace {
RendererList& Live() { return RenderModule::Get().renderers; }
}  // namespace

void Renderer::set_enabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Runs after the flag is stored, so whatever it reaches already reads the new enabledSelf().
    RefreshLive();
}

// ---- materials ------------------------------------------------------------

Material* Renderer::sharedMaterial() const { return materials_.empty() ? nullptr : materials_[0].get(); }

void Renderer::set_sharedMaterial(Ref<Material> material) {
    if (materials_.empty()) materials_.resize(1);
    materials_[0] = std::move(material);
    // The new material counts as shared again, so the next material() call clones it instead of
    // changing the asset.
    if (!instanced_.empty()) instanced_[0] = false;
}

std::vector<Material*> Renderer::sharedMaterials() const {
    std::vector<Material*> out;
    out.reserve(materials_.size());
    for (const auto& m : materials_) out.push_back(m.get());
    return out;
}

void Renderer::set_sharedMaterials(std::vector<Ref<Material>> materials) {
    materials_ = std::move(materials);
    instanced_.assign(materials_.size(), false);
}

Material* Renderer::material() {
    if (materials_.empty()) return nullptr;
    // The flags can be shorter than the slots, as after set_sharedMaterial on an empty list; the
    // added ones mean "still shared".
    instanced_.resize(materials_.size(), false);
    if (!instanced_[0] && materials_[0]) {
        Material* copy = Material::Clone(*materials_[0]);
        // The copy is named apart so that logs tell it from the shared material.
        copy->set_name(materials_[0]->name() + " (Instance)");
        // Drops this slot's reference to the shared material, so its name has to be read before
        // this.
        materials_[0] = copy;
        instanced_[0] = true;
    }
    return materials_[0].get();
}

void Renderer::set_material(Ref<Material> material) {
    set_sharedMaterial(std::move(material));
}

// Gives each filled slot its own copy, once; empty slots stay null in the result, so indices match
// the slots.
std::vector<Material*> Renderer::materials() {
    instanced_.resize(materials_.size(), false);
    std::vector<Material*> out;
    out.reserve(materials_.size());
    for (std::size_t i = 0; i < materials_.size(); ++i) {
        if (!instanced_[i] && materials_[i]) {
            Material* copy = Material::Clone(*materials_[i]);
            copy->set_name(materials_[i]->name() + " (Instance)");
            materials_[i] = copy;
            instanced_[i] = true;
        }
        out.push_back(materials_[i].get());
    }
    return out;
}

void Renderer::set_materials(std::vector<Ref<Material>> materials) { set_sharedMaterials(std::move(materials)); }

Material* Renderer::GetMaterialForDraw(int index) const {
    if (index < 0 || index >= static_cast<int>(materials_.size())) return nullptr;
    return materials_[static_cast<std::size_t>(index)].get();
}

// ---- sorting --------------------------------------------------------------

std::string Renderer::sortingLayerName() const {
    std::string name = SortingLayer::IDToName(sortingLayerID_);
    return name.empty() ? "Default" : name;
}

void Renderer::set_sortingLayerName(std::string_view name) {
    for (const auto& l : SortingLayer::layers())
        if (l.name() == name) {
            sortingLayerID_ = l.id();
            return;
        }
    Debug::LogError("unknown sorting layer '" + std::string(name) + "'", this);
}

void Renderer::set_sortingOrder(int order) { sortingOrder_ = std::clamp(order, -32768, 32767); }

int Renderer::SortingQueue() const {
    const Material* m = sharedMaterial();
    return m ? m->renderQueue() : Shader::kGeometryQueue;
}

// Zero stands for "not seen", which is also what OnDisable sets.
bool Renderer::isVisible() const { return seenFrame_ != 0 && seenFrame_ == RenderLoop::frameId(); }

Bounds Renderer::TransformBounds(const Bounds& local, const Matrix4x4& m) {
    const Vector3 c = m.MultiplyPoint3x4(local.center);
    // The extents of the rotated box: |M3x3| * extents.
    const Vector3 e = local.extents;
    // Absolute values keep the extents positive under rotation or mirroring: extents (2, 1, 0)
    // turned 90 degrees about z give (1, 2, 0).
    const Vector3 ext{std::abs(m.m00) * e.x + std::abs(m.m01) * e.y + std::abs(m.m02) * e.z,
                      std::abs(m.m10) * e.x + std::abs(m.m11) * e.y + std::abs(m.m12) * e.z,
                      std::abs(m.m20) * e.x + std::abs(m.m21) * e.y + std::abs(m.m22) * e.z};
    Bounds b;
    b.center = c;
    b.extents = ext;
    return b;
}

// ---- live list ------------------------------------------------------------

void Renderer::OnEnable() {
    RendererList& live = Live();
    if (liveIndex_ >= 0) return;
    liveIndex_ = static_cast<int>(live.items.size());
    // Taken anew on each enabling, so a renderer switched off and on again sorts as the newest.
    liveSerial_ = live.nextSerial++;
    live.items.push_back(this);
}

void Renderer::OnDisable() {
    if (liveIndex_ < 0) return;
    RendererList& live = Live();
    const auto i = static_cast<std::size_t>(liveIndex_);
    if (i < live.items.size() && live.items[i] == this) {
        // The last entry fills the gap: removing A from A, B, C leaves C, B, and C's index becomes
        // 0. When this renderer is itself the last, the lines still hold, as its index is reset
        // below.
        live.items[i] = live.items.back();
        live.items[i]->liveIndex_ = liveIndex_;
        live.items.pop_back();
    }
    liveIndex_ = -1;
    seenFrame_ = 0;
}

// The list itself, not a copy: enabling or disabling a renderer while walking it moves entries.
const std::vector<Renderer*>& Renderer::LiveRenderers() { return Live().items; }

}  // namespace engine
