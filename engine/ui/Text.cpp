/*
 * Feeds the text and its settings to a TextGenerator and copies the resulting glyph quads into the
 * graphic's mesh. Setters that change something mark vertices and layout dirty, and the next
 * rebuild reaches OnPopulateMesh, which fills generator_ and records the scale and atlas texture
 * it used. Those records later tell whether the mesh is stale or the material must change.
 * Preferred sizes go through the separate measure_, leaving the drawn layout untouched.
 */
#include "engine/ui/Text.h"

#include <algorithm>

#include "engine/assets/Texture2D.h"
#include "engine/core/FieldTable.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace engine {

VELOR_COMPONENT(Text)

namespace {
template <typename T>
bool Assign(T& field, T value) {
    // Reports whether the field changed, so that setting an equal value triggers no rebuild.
    if (field == value) return false;
    field = std::move(value);
    return true;
}
}  // namespace

void Text::Changed() {
    SetVerticesDirty();
    SetLayoutDirty();
}

void Text::set_text(std::string t) {
    if (Assign(text_, std::move(t))) Changed();
}
void Text::set_font(Ref<Font> f) {
    if (f.get() == font_.get()) return;
    font_ = std::move(f);
    Changed();
    // A different font brings a different atlas texture, so the material is refreshed along with
    // the mesh.
    SetMaterialDirty();
}
void Text::set_fontSize(int s) {
    // Clamped before the comparison, so passing -5 while the size is already 0 counts as no
    // change.
    if (Assign(fontSize_, std::max(s, 0))) Changed();
}
void Text::set_fontStyle(FontStyle s) {
    if (Assign(fontStyle_, s)) Changed();
}
void Text::set_lineSpacing(float s) {
    if (Assign(lineSpacing_, s)) Changed();
}
void Text::set_supportRichText(bool v) {
    if (Assign(supportRichText_, v)) Changed();
}
void Text::set_alignment(TextAnchor a) {
    if (Assign(alignment_, a)) Changed();
}
void Text::set_horizontalOverflow(HorizontalWrapMode m) {
    if (Assign(horizontalOverflow_, m)) Changed();
}
void Text::set_verticalOverflow(VerticalWrapMode m) {
    if (Assign(verticalOverflow_, m)) Changed();
}
void Text::set_alignByGeometry(bool v) {
    if (Assign(alignByGeometry_, v)) Changed();
}
void Text::set_resizeTextForBestFit(bool v) {
    if (Assign(resizeTextForBestFit_, v)) Changed();
}
void Text::set_resizeTextMinSize(int s) {
    if (Assign(resizeTextMinSize_, std::max(s, 0))) Changed();
}
void Text::set_resizeTextMaxSize(int s) {
    if (Assign(resizeTextMaxSize_, std::max(s, 0))) Changed();
}

float Text::Scale() const {
    const Canvas* c = canvas();
    const float sf = c ? c->scaleFactor() : 1.0f;
    // Without a canvas, or with a scale that is not positive, layout falls back to 1.
    return sf > 0.0f ? sf : 1.0f;
}

TextGenerationSettings Text::GetGenerationSettings(Vector2 extents) const {
    TextGenerationSettings s;
    s.font = font_.get();
    s.color = color();
    s.fontSize = fontSize_;
    s.fontStyle = fontStyle_;
    s.lineSpacing = lineSpacing_;
    s.richText = supportRichText_;
    s.scaleFactor = Scale();
    s.textAnchor = alignment_;
    s.alignByGeometry = alignByGeometry_;
    s.horizontalOverflow = horizontalOverflow_;
    s.verticalOverflow = verticalOverflow_;
    s.generationExtents = extents;
    const RectTransform* rt = rectTransform();
    s.pivot = rt ? rt->pivot() : Vector2(0.5f, 0.5f);
    s.resizeTextForBestFit = resizeTextForBestFit_;
    s.resizeTextMinSize = resizeTextMinSize_;
    s.resizeTextMaxSize = resizeTextMaxSize_;
    return s;
}

// laidOutScale_ starts at 0, which Scale does not return, so a text never laid out counts as
// stale.
bool Text::IsMeshStale() const { return generator_.IsStale() || Scale() != laidOutScale_; }

TextGenerator& Text::cachedTextGenerator() {
    // Pending changes are laid out first, so the caller does not get glyphs of the previous text.
    if (verticesDirty()) Rebuild();
    return generator_;
}

Texture* Text::mainTexture() const {
    if (Texture2D* t = generator_.texture()) return t;
    return Texture2D::whiteTexture();
}

float Text::preferredWidth() const {
    TextGenerationSettings s = GetGenerationSettings({0.0f, 0.0f});
    // Overflow turns wrapping off; otherwise the zero extents would wrap the text to no width.
    s.horizontalOverflow = HorizontalWrapMode::Overflow;
    return measure_.GetPreferredWidth(text_, s);
}

float Text::preferredHeight() const {
    const RectTransform* rt = rectTransform();
    // Height depends on where lines wrap, so the rect's current width has to be settled before
    // this is asked.
    TextGenerationSettings s = GetGenerationSettings({rt ? rt->rect().width : 0.0f, 0.0f});
    s.verticalOverflow = VerticalWrapMode::Overflow;
    return measure_.GetPreferredHeight(text_, s);
}

void Text::OnPopulateMesh(VertexHelper& vh) {
    const RectTransform* rt = rectTransform();
    const Rect r = rt ? rt->rect() : Rect{};
    const TextGenerationSettings settings = GetGenerationSettings(r.size());
    // Recorded before Populate, so a failed layout does not stay stale on account of the scale.
    laidOutScale_ = settings.scaleFactor;
    if (!generator_.Populate(text_, settings)) return;
    // A new font or a replaced atlas texture changes the draw batch.
    if (generator_.texture() != drawnTexture_) {
        drawnTexture_ = generator_.texture();
        SetMaterialDirty();
    }
    const auto& verts = generator_.verts();
    // Steps by whole quads; written as q + 3 < size, the test also holds for an empty list, where
    // size - 3 would wrap around.
    for (std::size_t q = 0; q + 3 < verts.size(); q += 4) {
        const int base = vh.currentVertCount();
        for (std::size_t k = 0; k < 4; ++k) {
            const render::MeshVertex& m = verts[q + k];
            vh.AddVert(m.position, Color32(m.color), m.uv);
        }
        // Two triangles share the diagonal from corner 0 to corner 2. For a second glyph with base
        // 4 they are 4, 5, 6 and 6, 7, 4.
        vh.AddTriangle(base, base + 1, base + 2);
        vh.AddTriangle(base + 2, base + 3, base);
    }
}

}  // namespace engine
