#pragma once
// Base of everything a camera draws: sprites, meshes, lines, trails,
// particles. A renderer holds its materials, its sorting place (layer and
// order) and answers its world bounds; cameras cull by bounds and layer,
// sort, send OnWillRenderObject to the object's behaviours and call Render.
//
// Live renderers (enabled, on an active object) are listed for the render
// loop from OnEnable/OnDisable: a subclass that overrides those must call
// the base.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/Material.h"
#include "engine/core/Component.h"
#include "engine/math/Bounds.h"
#include "engine/math/Matrix4x4.h"

namespace engine {

class FieldContext;
template <typename H>
class FieldTable;

namespace render {
struct ViewState;
}

class Renderer : public Component {
public:
    // ---- switching ---------------------------------------------------
    bool enabled() const { return enabled_; }
    void set_enabled(bool enabled);
    bool enabledSelf() const override { return enabled_; }

    // ---- materials ---------------------------------------------------
    // sharedMaterial(s) are the assets as given; material(s) make a copy for
    // this renderer on first access (Material::Clone) and keep using it, so
    // changing it leaves other renderers alone.
    Material* sharedMaterial() const;
    void set_sharedMaterial(Ref<Material> material);
    std::vector<Material*> sharedMaterials() const;
    void set_sharedMaterials(std::vector<Ref<Material>> materials);
    Material* material();
    void set_material(Ref<Material> material);
    std::vector<Material*> materials();
    void set_materials(std::vector<Ref<Material>> materials);
    int materialCount() const { return static_cast<int>(materials_.size()); }
    // Slot i as drawn (instance or shared), null when empty or destroyed.
    Material* GetMaterialForDraw(int index) const;

    // ---- sorting -----------------------------------------------------
    // The layer by unique id (SortingLayer); an unknown id draws as Default.
    int sortingLayerID() const { return sortingLayerID_; }
    void set_sortingLayerID(int id) { sortingLayerID_ = id; }
    std::string sortingLayerName() const;
    // An unknown name logs and keeps the layer.
    void set_sortingLayerName(std::string_view name);
    // Clamped to -32768..32767.
    int sortingOrder() const { return sortingOrder_; }
    void set_sortingOrder(int order);

    // ---- drawing -----------------------------------------------------
    // World-space box around what Render draws; cameras cull by it.
    virtual Bounds bounds() const = 0;
    // Draws the renderer's geometry for one camera (called only for visible
    // renderers, after OnWillRenderObject).
    virtual void Render(const render::ViewState& view) = 0;
    // The queue the camera sorts by: the first material's, 2000 without one.
    virtual int SortingQueue() const;

    // Seen by a camera in the last rendered frame (or a manual Camera::Render
    // since).
    bool isVisible() const;
    // For the cameras: records that this renderer was drawn in `frame`.
    void MarkSeen(std::uint64_t frame) { seenFrame_ = frame; }

    // Lifecycle: keeps the live-renderer list.
    void OnEnable() override;
    void OnDisable() override;

    // Every live renderer (unordered); liveSerial() tells the order they
    // became live, for sorts that need a last tie-break.
    static const std::vector<Renderer*>& LiveRenderers();
    std::uint64_t liveSerial() const { return liveSerial_; }

    // Data fields: documents, Instantiate and scripts (engine/core/FieldTable.h).
    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("enabled", &Renderer::enabled_, &Renderer::set_enabled);
        f.Add("sharedMaterials", &Renderer::materials_, &Renderer::set_sharedMaterials);
        f.Add("sortingLayerID", &Renderer::sortingLayerID_, &Renderer::set_sortingLayerID);
        f.Add("sortingOrder", &Renderer::sortingOrder_, &Renderer::set_sortingOrder);
    }

    // The world box around a local box under `localToWorld` (its 8 corners).
    static Bounds TransformBounds(const Bounds& local, const Matrix4x4& localToWorld);

protected:
    Renderer() = default;

    // The shared materials as stored (Refs), for subclasses that build
    // geometry per material slot.
    const std::vector<Ref<Material>>& materialRefs() const { return materials_; }

private:
    std::vector<Ref<Material>> materials_;
    std::vector<bool> instanced_;  // slot holds this renderer's own copy
    int sortingLayerID_ = 0;
    int sortingOrder_ = 0;
    bool enabled_ = true;
    std::uint64_t seenFrame_ = 0;
    int liveIndex_ = -1;
    std::uint64_t liveSerial_ = 0;
};

}  // namespace engine
