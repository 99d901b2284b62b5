#include "engine/ui/Image.h"

#include <algorithm>

#include "engine/assets/Texture2D.h"
#include "engine/core/FieldTable.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace engine {

VELOR_COMPONENT(Image)

void Image::set_sprite(Ref<Sprite> s) {
    if (s.get() == sprite_.get()) return;
    sprite_ = std::move(s);
    SetAllDirty();
}

void Image::set_overrideSprite(Ref<Sprite> s) {
    if (s.get() == overrideSprite_.get()) return;
    overrideSprite_ = std::move(s);
    SetAllDirty();
}

void Image::set_type(Type t) {
    if (t == type_) return;
    type_ = t;
    SetVerticesDirty();
}

void Image::set_preserveAspect(bool v) {
    if (v == preserveAspect_) return;
    preserveAspect_ = v;
    SetVerticesDirty();
}

void Image::set_fillCenter(bool v) {
    if (v == fillCenter_) return;
    fillCenter_ = v;
    SetVerticesDirty();
}

void Image::set_pixelsPerUnitMultiplier(float v) {
    v = std::max(v, 0.01f);
    if (v == pixelsPerUnitMultiplier_) return;
    pixelsPerUnitMultiplier_ = v;
    SetVerticesDirty();
}

float Image::pixelsPerUnit() const {
    const Sprite* s = overrideSprite();
    const float spritePpu = s ? s->pixelsPerUnit() : 100.0f;
    const Canvas* c = canvas();
    const float reference = c ? c->referencePixelsPerUnit() : 100.0f;
    return reference > 0.0f ? spritePpu / reference : spritePpu / 100.0f;
}

Texture* Image::mainTexture() const {
    if (const Sprite* s = overrideSprite())
        if (Texture2D* t = s->texture()) return t;
    if (const Material* m = material())
        if (Texture* t = m->mainTexture()) return t;
    return Texture2D::whiteTexture();
}

void Image::SetNativeSize() {
    const Sprite* s = overrideSprite();
    RectTransform* rt = rectTransform();
    if (!s || !rt) return;
    const float ppu = pixelsPerUnit();
    const Rect r = s->rect();
    rt->set_anchorMax(rt->anchorMin());
    rt->set_sizeDelta({r.width / ppu, r.height / ppu});
    SetAllDirty();
}

void Image::OnPopulateMesh(VertexHelper& vh) {
    const Sprite* s = overrideSprite();
    if (!s) {
        Graphic::OnPopulateMesh(vh);
        return;
    }
    Rect r = GetPixelAdjustedRect();
    const Rect sr = s->rect();
    const Vector4 b = s->border();
    if (type_ == Type::Sliced && (b.x > 0 || b.y > 0 || b.z > 0 || b.w > 0)) {
        PopulateSliced(vh, *s, r);
        return;
    }
    if (preserveAspect_ && sr.width > 0 && sr.height > 0 && r.width > 0 && r.height > 0) {
        const float spriteRatio = sr.width / sr.height, rectRatio = r.width / r.height;
        const RectTransform* rt = rectTransform();
        const Vector2 pivot = rt ? rt->pivot() : Vector2(0.5f, 0.5f);
        if (spriteRatio > rectRatio) {
            const float old = r.height;
            r.height = r.width / spriteRatio;
            r.y += (old - r.height) * pivot.y;
        } else {
            const float old = r.width;
            r.width = r.height * spriteRatio;
            r.x += (old - r.width) * pivot.x;
        }
    }
    const Texture2D* tex = s->texture();
    const float tw = tex ? static_cast<float>(tex->width()) : 1.0f, th = tex ? static_cast<float>(tex->height()) : 1.0f;
    const float u0 = sr.xMin() / tw, u1 = sr.xMax() / tw, v0 = sr.yMin() / th, v1 = sr.yMax() / th;
    const Color32 c = color();
    vh.AddVert({r.xMin(), r.yMin(), 0.0f}, c, {u0, v0});
    vh.AddVert({r.xMin(), r.yMax(), 0.0f}, c, {u0, v1});
    vh.AddVert({r.xMax(), r.yMax(), 0.0f}, c, {u1, v1});
    vh.AddVert({r.xMax(), r.yMin(), 0.0f}, c, {u1, v0});
    vh.AddTriangle(0, 1, 2);
    vh.AddTriangle(2, 3, 0);
}

void Image::PopulateSliced(VertexHelper& vh, const Sprite& s, const Rect& r) {
    const Rect sr = s.rect();
    const Vector4 b = s.border();
    const float unitsPerPixel = 1.0f / (pixelsPerUnit() * pixelsPerUnitMultiplier_);
    float l = b.x * unitsPerPixel, bo = b.y * unitsPerPixel, ri = b.z * unitsPerPixel, t = b.w * unitsPerPixel;
    // A rect smaller than its borders shrinks them in proportion.
    if (l + ri > r.width && l + ri > 0) {
        const float k = r.width / (l + ri);
        l *= k;
        ri *= k;
    }
    if (bo + t > r.height && bo + t > 0) {
        const float k = r.height / (bo + t);
        bo *= k;
        t *= k;
    }
    const float xs[4] = {r.xMin(), r.xMin() + l, r.xMax() - ri, r.xMax()};
    const float ys[4] = {r.yMin(), r.yMin() + bo, r.yMax() - t, r.yMax()};
    const Texture2D* tex = s.texture();
    const float tw = tex ? static_cast<float>(tex->width()) : 1.0f, th = tex ? static_cast<float>(tex->height()) : 1.0f;
    const float us[4] = {sr.xMin() / tw, (sr.xMin() + b.x) / tw, (sr.xMax() - b.z) / tw, sr.xMax() / tw};
    const float vs[4] = {sr.yMin() / th, (sr.yMin() + b.y) / th, (sr.yMax() - b.w) / th, sr.yMax() / th};
    const Color32 c = color();
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            if (row == 1 && col == 1 && !fillCenter_) continue;
            if (xs[col + 1] <= xs[col] || ys[row + 1] <= ys[row]) continue;
            const int base = vh.currentVertCount();
            vh.AddVert({xs[col], ys[row], 0.0f}, c, {us[col], vs[row]});
            vh.AddVert({xs[col], ys[row + 1], 0.0f}, c, {us[col], vs[row + 1]});
            vh.AddVert({xs[col + 1], ys[row + 1], 0.0f}, c, {us[col + 1], vs[row + 1]});
            vh.AddVert({xs[col + 1], ys[row], 0.0f}, c, {us[col + 1], vs[row]});
            vh.AddTriangle(base, base + 1, base + 2);
            vh.AddTriangle(base + 2, base + 3, base);
        }
}

}  // namespace engine
