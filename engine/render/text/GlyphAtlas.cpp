/*
 * Renders characters on request, packs their bitmaps into one CPU pixel buffer and uploads that
 * buffer to the texture. RequestCharacters picks what to draw, Add renders and places it, and
 * GrowOnce enlarges the buffer, packer and texture together when a bitmap finds no room. Find and
 * GetCharacterInfo only read what was requested before, so a request must come first. Growth
 * rewrites the uvs of stored glyphs, so uvs copied out earlier go stale while texel positions
 * hold.
 */
#include "engine/render/text/GlyphAtlas.h"

#include <algorithm>
#include <cstring>

#include "engine/log/Debug.h"
#include "engine/render/text/FontFallback.h"
#include "engine/render/text/TextRenderer.h"
#include "engine/render/text/Utf8.h"

namespace engine {

// The side is clamped to 16..kMaxSize, so a request for 5 gives a 16 by 16 atlas. The texture and
// pixels_ take their side from the packer, because all three must agree on the row width.
GlyphAtlas::GlyphAtlas(Font& font, int initialSize)
    : font_(&font), packer_(std::clamp(initialSize, 16, kMaxSize), std::clamp(initialSize, 16, kMaxSize)) {
    const int side = packer_.width();
    Texture2D* t = Asset::Create<Texture2D>(side, side, TextureFormat::Alpha8, false);
    t->set_name("Font Texture");
    t->set_filterMode(FilterMode::Bilinear);
    t->set_wrapMode(TextureWrapMode::Clamp);
    texture_ = t;
    pixels_.assign(static_cast<std::size_t>(side) * side, 0);
}

// The texture is only let go: destroying it here could run inside
// Asset::DestroyAll, which still holds its pointer; the asset store frees it.
GlyphAtlas::~GlyphAtlas() = default;

GlyphAtlas& GlyphAtlas::Of(Font& font) {
    // The cast gives null both when the font has no render data and when that data is of another
    // type; either way a new atlas is made and the font takes ownership of it.
    auto* atlas = dynamic_cast<GlyphAtlas*>(font.renderData());
    if (!atlas) {
        auto made = std::make_unique<GlyphAtlas>(font);
        atlas = made.get();
        font.set_renderData(std::move(made));
    }
    return *atlas;
}

bool GlyphAtlas::RequestCharacters(std::string_view utf8, int size, FontStyle style) {
    return RequestCharacters(render::DecodeUtf8(utf8), size, style);
}

bool GlyphAtlas::RequestCharacters(std::u32string_view text, int size, FontStyle style) {
    // Resolved before any key is built, so size 0 and the font's own size given explicitly share
    // one entry.
    size = ResolveSize(size);
    bool allFit = true;
    bool added = false;
    for (char32_t c : text) {
        const Key key{c, size, style};
        if (substitutes_.contains(key)) continue;
        // What draws c: the character itself if any font has it, else the
        // replacement character.
        char32_t drawn = c;
        if (!FontFallback::Resolve(*font_, c)) drawn = render::kReplacementCharacter;
        const Key drawnKey{drawn, size, style};
        // The drawn glyph may already be stored: two characters that no font has share one U+FFFD
        // glyph at the same size and style.
        if (!glyphs_.contains(drawnKey)) {
            if (!Add(drawn, size, style)) {
                allFit = false;
                continue;  // asked again next time, maybe after the atlas is cleared
            }
            added = true;
        }
        substitutes_.emplace(key, drawn);
    }
    // One upload after the loop serves all glyphs the request added, instead of one per glyph.
    if (added && texture_) {
        texture_->LoadRawTextureData(pixels_);
        texture_->Apply(false);
    }
    return allFit;
}

bool GlyphAtlas::Add(char32_t c, int size, FontStyle style) {
    Font* source = FontFallback::Resolve(*font_, c);
    AtlasGlyph glyph;
    GlyphBitmap bitmap;
    if (!source || !source->RenderCharacter(c, size, style, bitmap)) {
        // No font draws even U+FFFD: an empty glyph keeps layout going.
        glyph.info.index = c;
        glyph.info.size = size;
        glyph.info.style = style;
        glyphs_.emplace(Key{c, size, style}, glyph);
        return true;
    }
    glyph.info = bitmap.info;
    glyph.source = source;
    if (bitmap.width > 0 && bitmap.height > 0) {
        std::optional<Vector2Int> at;
        // Each failed insert grows the atlas one step and tries again, until the bitmap fits or
        // both sides are at kMaxSize. The padding is part of the reserved box, but only the bitmap
        // itself is copied in.
        while (!(at = packer_.Insert(bitmap.width + kPadding, bitmap.height + kPadding)))
            if (!GrowOnce()) {
                Debug::LogWarning("Font '" + font_->name() + "': glyph atlas is full at " + std::to_string(kMaxSize) +
                                  "x" + std::to_string(kMaxSize));
                return false;
            }
        glyph.x = at->x;
        glyph.y = at->y;
        // Read after the insert loop, since growing may have changed the row width that the copy
        // steps by.
        const int w = packer_.width();
        for (int row = 0; row < bitmap.height; ++row)
            std::memcpy(pixels_.data() + static_cast<std::size_t>(glyph.y + row) * w + glyph.x,
                        bitmap.alpha.data() + static_cast<std::size_t>(row) * bitmap.width, bitmap.width);
    }
    auto [it, inserted] = glyphs_.emplace(Key{c, size, style}, glyph);
    (void)inserted;
    // This glyph was not in the map during any growth above, so UpdateUVs missed it and its uv is
    // worked out here from the final size. At x 64 in a texture 256 wide, u starts at 0.25.
    const float tw = static_cast<float>(packer_.width()), th = static_cast<float>(packer_.height());
    AtlasGlyph& g = it->second;
    g.info.uv = Rect(g.x / tw, g.y / th, g.info.glyphWidth() / tw, g.info.glyphHeight() / th);
    return true;
}

// Doubles one side per call, so 256x256 becomes 512x256 and then 512x512. Returns false only when
// both sides have reached kMaxSize.
bool GlyphAtlas::GrowOnce() {
    const int w = packer_.width(), h = packer_.height();
    if (w >= kMaxSize && h >= kMaxSize) return false;
    // Widen first: shelves get longer, so the glyphs already on them pack on.
    const int nw = w <= h ? std::min(w * 2, kMaxSize) : w;
    const int nh = w <= h ? h : std::min(h * 2, kMaxSize);
    // Rows are copied one by one because a wider buffer has a longer row; each texel keeps its x
    // and y, and the new area is zero.
    std::vector<std::uint8_t> grown(static_cast<std::size_t>(nw) * nh, 0);
    for (int row = 0; row < h; ++row)
        std::memcpy(grown.data() + static_cast<std::size_t>(row) * nw, pixels_.data() + static_cast<std::size_t>(row) * w,
                    w);
    pixels_ = std::move(grown);
    // The packer must have its new size before UpdateUVs, which divides by it. A glyph at x 64
    // goes from u 0.25 to 0.125 when the width goes from 256 to 512.
    packer_.Grow(nw, nh);
    if (texture_) texture_->Reinitialize(nw, nh, TextureFormat::Alpha8, false);
    UpdateUVs();
    ++version_;
    return true;
}

void GlyphAtlas::UpdateUVs() {
    const float tw = static_cast<float>(packer_.width()), th = static_cast<float>(packer_.height());
    for (auto& [key, g] : glyphs_)
        g.info.uv = Rect(g.x / tw, g.y / th, g.info.glyphWidth() / tw, g.info.glyphHeight() / th);
}

const AtlasGlyph* GlyphAtlas::Find(char32_t c, int size, FontStyle style) const {
    size = ResolveSize(size);
    // A glyph stored as another character's stand-in counts as requested too.
    const auto sub = substitutes_.find(Key{c, size, style});
    // A character with no substitute entry is looked up as itself, which gives null if it was
    // never requested or did not fit. The returned pointer outlives later inserts, since
    // unordered_map does not move its elements, but the uv behind it may change.
    const auto it = glyphs_.find(Key{sub == substitutes_.end() ? c : sub->second, size, style});
    return it == glyphs_.end() ? nullptr : &it->second;
}

bool GlyphAtlas::GetCharacterInfo(char32_t c, CharacterInfo& info, int size, FontStyle style) const {
    const AtlasGlyph* g = Find(c, size, style);
    if (!g) return false;
    info = g->info;
    // The stored glyph may be the shared U+FFFD one, so the copy is given the character the caller
    // asked about.
    info.index = c;
    return true;
}

// Growth reinitialises the same texture object, so the material made here goes on pointing at the
// right texture.
Material* GlyphAtlas::material() {
    if (!material_) {
        Material* m = Asset::Create<Material>(Ref<Shader>(TextRenderer::TextShader()), "Font Material");
        m->set_mainTexture(texture_.get());
        material_ = m;
    }
    return material_.get();
}

std::vector<const AtlasGlyph*> GlyphAtlas::Glyphs() const {
    std::vector<const AtlasGlyph*> out;
    out.reserve(glyphs_.size());
    for (const auto& [key, g] : glyphs_) out.push_back(&g);
    return out;
}

}  // namespace engine
