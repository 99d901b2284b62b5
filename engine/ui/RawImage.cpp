/*
 * Draws one textured quad over the rect. The setters ignore equal values and otherwise mark what
 * must be remade, and OnPopulateMesh later builds the quad from the current rect, colour and
 * uvRect.
 */
#include "engine/ui/RawImage.h"

#include "engine/assets/Texture2D.h"
#include "engine/core/FieldTable.h"
#include "engine/ui/RectTransform.h"

namespace engine {

VELOR_COMPONENT(RawImage)

void RawImage::set_texture(Ref<Texture> t) {
    if (t.get() == texture_.get()) return;
    texture_ = std::move(t);
    SetVerticesDirty();
    SetMaterialDirty();
}

void RawImage::set_uvRect(const Rect& r) {
    if (r == uvRect_) return;
    uvRect_ = r;
    // The material stays clean: uvRect only enters the vertices.
    SetVerticesDirty();
}

Texture* RawImage::mainTexture() const {
    if (Texture* t = texture_.get()) return t;
    if (const Material* m = material())
        if (Texture* t = m->mainTexture()) return t;
    return Texture2D::whiteTexture();
}

void RawImage::SetNativeSize() {
    RectTransform* rt = rectTransform();
    const Texture* t = mainTexture();
    if (!rt || !t) return;
    // A 256 x 128 texture with a uvRect of size 0.5 x 1 gives 128 x 128.
    const float w = static_cast<float>(t->width()) * uvRect_.width;
    const float h = static_cast<float>(t->height()) * uvRect_.height;
    // With both anchors at one point the parent adds nothing to the size, so sizeDelta is the size
    // itself.
    rt->set_anchorMax(rt->anchorMin());
    rt->set_sizeDelta({w, h});
}

void RawImage::OnPopulateMesh(VertexHelper& vh) {
    if (!mainTexture()) return;
    const Rect r = GetPixelAdjustedRect();
    const Color32 c = color();
    const Rect& uv = uvRect_;
    // Corners run from min-min round by max y; the two triangles share the diagonal from 0 to 2.
    vh.AddVert({r.xMin(), r.yMin(), 0.0f}, c, {uv.xMin(), uv.yMin()});
    vh.AddVert({r.xMin(), r.yMax(), 0.0f}, c, {uv.xMin(), uv.yMax()});
    vh.AddVert({r.xMax(), r.yMax(), 0.0f}, c, {uv.xMax(), uv.yMax()});
    vh.AddVert({r.xMax(), r.yMin(), 0.0f}, c, {uv.xMax(), uv.yMin()});
    vh.AddTriangle(0, 1, 2);
    vh.AddTriangle(2, 3, 0);
}

}  // namespace engine
