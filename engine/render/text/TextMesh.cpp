#include "engine/render/text/TextMesh.h"

#include "engine/core/FieldTable.h"
#include "engine/core/Transform.h"
#include "engine/render/text/TextRenderer.h"

namespace engine {

VELOR_COMPONENT(TextMesh)

namespace {

// Where the object's origin sits on the text block, as a rect pivot.
Vector2 AnchorPivot(TextAnchor anchor) {
    const int a = static_cast<int>(anchor);
    return {static_cast<float>(a % 3) * 0.5f, 1.0f - static_cast<float>(a / 3) * 0.5f};
}

// The block's row from the anchor, the line alignment from `alignment`.
TextAnchor LayoutAnchor(TextAnchor anchor, TextAlignment alignment) {
    return static_cast<TextAnchor>(static_cast<int>(anchor) / 3 * 3 + static_cast<int>(alignment));
}

}  // namespace

TextMesh::TextMesh() = default;

void TextMesh::set_text(std::string text) {
    text_ = std::move(text);
    dirty_ = true;
}
void TextMesh::set_font(Ref<Font> font) {
    font_ = std::move(font);
    dirty_ = true;
}
void TextMesh::set_fontSize(int size) {
    fontSize_ = size < 0 ? 0 : size;
    dirty_ = true;
}
void TextMesh::set_fontStyle(FontStyle style) {
    fontStyle_ = style;
    dirty_ = true;
}
void TextMesh::set_characterSize(float size) { characterSize_ = size; }
void TextMesh::set_lineSpacing(float spacing) {
    lineSpacing_ = spacing;
    dirty_ = true;
}
void TextMesh::set_anchor(TextAnchor anchor) {
    anchor_ = anchor;
    dirty_ = true;
}
void TextMesh::set_alignment(TextAlignment alignment) {
    alignment_ = alignment;
    dirty_ = true;
}
void TextMesh::set_richText(bool on) {
    richText_ = on;
    dirty_ = true;
}
void TextMesh::set_color(const Color& c) {
    color_ = c;
    dirty_ = true;
}

TextGenerator& TextMesh::Layout() const {
    // Documents fill the fields before the first layout; afterwards only the
    // setters change them.
    if (!dirty_) {
        generator_.Refresh();
        return generator_;
    }
    TextGenerationSettings s;
    s.font = font_.get();
    s.color = color_;
    s.fontSize = fontSize_;
    s.fontStyle = fontStyle_;
    s.lineSpacing = lineSpacing_;
    s.richText = richText_;
    s.horizontalOverflow = HorizontalWrapMode::Overflow;
    s.verticalOverflow = VerticalWrapMode::Overflow;
    s.pivot = AnchorPivot(anchor_);
    s.textAnchor = LayoutAnchor(anchor_, alignment_);
    // The block is as wide and tall as the text, so the anchor is a point
    // of the text itself.
    s.generationExtents = {generator_.GetPreferredWidth(text_, s), generator_.GetPreferredHeight(text_, s)};
    generator_.Populate(text_, s);
    dirty_ = false;
    return generator_;
}

Matrix4x4 TextMesh::PixelsToWorld() const {
    return transform()->localToWorldMatrix() * Matrix4x4::Scale({characterSize_, characterSize_, characterSize_});
}

Bounds TextMesh::bounds() const {
    const Rect r = Layout().textBounds();
    const Bounds local(Vector3(r.center().x, r.center().y, 0.0f), Vector3(r.width, r.height, 0.0f));
    return TransformBounds(local, PixelsToWorld());
}

int TextMesh::SortingQueue() const {
    return GetMaterialForDraw(0) != nullptr ? Renderer::SortingQueue() : Shader::kTransparentQueue;
}

void TextMesh::Render(const render::ViewState& view) {
    if (text_.empty()) return;
    TextGenerator& g = Layout();
    TextRenderer::Draw(g, PixelsToWorld(), view, GetMaterialForDraw(0));
}

}  // namespace engine
