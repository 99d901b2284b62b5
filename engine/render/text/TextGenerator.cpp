/*
 * Turns marked-up text into positioned glyph quads, one cursor record per source character and a
 * list of lines. Generate works in stages: style and classify the characters, fetch their glyphs
 * from the font's atlas, kern, break lines, measure, then place. It reckons in rendered pixels and
 * divides by the scale as it writes results. Output goes to a separate Layout, so best-fit trials
 * and preferred-size queries leave the generator's own results alone until Populate moves a
 * finished Layout into the members. The atlas version kept with the quads tells later whether
 * their uvs still hold.
 */
#include "engine/render/text/TextGenerator.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "engine/render/text/FontFallback.h"
#include "engine/render/text/GlyphAtlas.h"
#include "engine/render/text/RichText.h"
#include "engine/render/text/Utf8.h"

namespace engine {

namespace {

// Bigger sizes would fill the atlas with a handful of glyphs.
constexpr int kMaxGlyphSize = 1024;
constexpr int kTabSpaces = 4;
constexpr std::size_t kNoItem = static_cast<std::size_t>(-1);

enum class ItemKind { Tag, Newline, Space, CJK, Other, Control };

// One source character during layout. Items keep the indices of the source text, tags included, so
// spans and cursor records need no mapping back.
struct Item {
    ItemKind kind = ItemKind::Other;
    char32_t c = 0;
    int size = 0;  // rendered pixels
    FontStyle style = FontStyle::Normal;
    Color color;
    const AtlasGlyph* glyph = nullptr;
    float advance = 0.0f;  // rendered pixels
    // Kerning with the glyph drawn before it (item kernWith), applied only
    // when both are on one line.
    float kern = 0.0f;
    std::size_t kernWith = kNoItem;
};

// The pen's extra move before item k on a line that starts at `lineBegin`.
float KernBefore(const std::vector<Item>& items, std::size_t k, std::size_t lineBegin) {
    // With A at 4 and V at 5, a line starting at 4 kerns V, but one starting at 5 does not, since
    // 4 lies before it.
    const Item& it = items[k];
    return it.kernWith != kNoItem && it.kernWith >= lineBegin ? it.kern : 0.0f;
}

// The ideographic space U+3000 also lies in the CJK range, so this test must come before
// IsCJKCharacter. U+200B allows a break without taking width.
bool IsBreakingSpace(char32_t c) { return c == U' ' || c == U'\t' || c == U'\u3000' || c == U'\u200B'; }

// Closing punctuation stays on the line of the character before it.
bool NoBreakBefore(char32_t c) {
    switch (c) {
        case U',': case U'.': case U'!': case U'?': case U';': case U':': case U')':
        case U'\u3001': case U'\u3002': case U'\uFF0C': case U'\uFF0E': case U'\uFF01': case U'\uFF1F':
        case U'\uFF1A': case U'\uFF1B': case U'\uFF09': case U'\u300D': case U'\u300F': case U'\u3011':
        case U'\u3009': case U'\u300B': case U'\u30FC':
            return true;
        default:
            return false;
    }
}

float Snap(float v) { return std::round(v); }

}  // namespace

// Hangul syllables (U+AC00 to U+D7A3) lie outside these ranges, so they wrap like Latin words, at
// spaces only.
bool IsCJKCharacter(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF)      // radicals, CJK punctuation, kana, ext. A, unified ideographs
           || (c >= 0xF900 && c <= 0xFAFF)   // compatibility ideographs
           || (c >= 0xFF00 && c <= 0xFFEF)   // full-width forms
           || (c >= 0x20000 && c <= 0x3FFFF);  // ext. B and later
}

struct TextGenerator::Layout {
    std::vector<render::MeshVertex> verts;
    std::vector<UICharInfo> chars;
    std::vector<UILineInfo> lines;
    int visibleChars = 0;
    int visibleLines = 0;
    float maxLineWidth = 0.0f;
    float height = 0.0f;
    int fontSize = 0;   // the base size laid out at (unscaled)
    bool fits = false;  // every line within the rect, no word broken, no glyph wider than it
    Rect rect;
    Rect bounds;
    Font* font = nullptr;
    std::uint64_t atlasVersion = 0;
};

bool TextGenerator::Generate(std::u32string_view text, const TextGenerationSettings& settings, bool wrap,
                             bool truncate, Layout& out) {
    Font* font = settings.font && !settings.font->destroyed() ? settings.font : FontFallback::DefaultFont();
    if (!font) return false;
    out.font = font;
    // Results are divided by the scale, so zero, negative, infinite or NaN values become 1.
    const float scale = settings.scaleFactor > 0.0f && std::isfinite(settings.scaleFactor) ? settings.scaleFactor : 1.0f;
    const int baseSize = std::clamp(settings.fontSize > 0 ? settings.fontSize : font->fontSize(), 1, kMaxGlyphSize);
    // A size of 14 at scale 1.5 renders at 21 pixels; 1000 at scale 2 is held to 1024.
    auto rendered = [&](int size) {
        return std::clamp(static_cast<int>(std::lround(static_cast<float>(size) * scale)), 1, kMaxGlyphSize);
    };

    // ---- characters with their style, glyphs requested per size and style
    const std::vector<render::StyledChar> styled = render::ParseRichText(text, settings.richText);
    const std::size_t n = styled.size();
    std::vector<Item> items(n);
    std::map<std::pair<int, FontStyle>, std::u32string> requests;
    for (std::size_t i = 0; i < n; ++i) {
        const render::StyledChar& sc = styled[i];
        Item& it = items[i];
        it.c = sc.c;
        it.size = rendered(sc.size > 0 ? sc.size : baseSize);
        it.style = sc.Style(settings.fontStyle);
        it.color = sc.color ? *sc.color : settings.color;
        // The order matters: characters inside a tag must not act as spaces or letters, and tab
        // and newline are below 0x20, so they have to be caught before the control test.
        if (sc.tag)
            it.kind = ItemKind::Tag;
        else if (sc.c == U'\n')
            it.kind = ItemKind::Newline;
        else if (IsBreakingSpace(sc.c))
            it.kind = ItemKind::Space;
        else if (sc.c < 0x20 || sc.c == 0x7F)
            it.kind = ItemKind::Control;
        else
            it.kind = IsCJKCharacter(sc.c) ? ItemKind::CJK : ItemKind::Other;
        if (it.kind == ItemKind::Tag || it.kind == ItemKind::Newline || it.kind == ItemKind::Control) continue;
        // Grouped so that the atlas gets one request per size and style. A tab borrows the space
        // glyph.
        requests[{it.size, it.style}].push_back(sc.c == U'\t' ? U' ' : sc.c);
    }
    // All requests come before the first lookup, because a request can grow the texture and change
    // the uvs of glyphs already there. The version is read after them, so it matches the uvs the
    // quads take.
    GlyphAtlas& atlas = GlyphAtlas::Of(*font);
    for (const auto& [key, chars] : requests) atlas.RequestCharacters(chars, key.first, key.second);
    for (Item& it : items) {
        if (it.kind == ItemKind::Tag || it.kind == ItemKind::Newline || it.kind == ItemKind::Control) continue;
        if (it.c == U'\u200B') continue;  // a break opportunity, no width
        it.glyph = atlas.Find(it.c == U'\t' ? U' ' : it.c, it.size, it.style);
        // A character without a glyph keeps a zero advance: it draws nothing but still has a
        // cursor position.
        if (!it.glyph) continue;
        it.advance = static_cast<float>(it.glyph->info.advance) * (it.c == U'\t' ? kTabSpaces : 1);
    }
    out.atlasVersion = atlas.version();
    out.fontSize = baseSize;

    // ---- kerning: neighbours drawn by one font at one size and style
    std::size_t last = kNoItem;
    for (std::size_t i = 0; i < n; ++i) {
        Item& it = items[i];
        // Tags leave `last` alone, so two letters with only markup between them still kern.
        // Spaces, newlines and missing glyphs reset it.
        if (it.kind == ItemKind::Tag) continue;
        const bool letter = (it.kind == ItemKind::Other || it.kind == ItemKind::CJK) && it.glyph && it.glyph->source;
        if (!letter) {
            last = kNoItem;
            continue;
        }
        if (last != kNoItem) {
            const Item& prev = items[last];
            const Font* source = it.glyph->source;
            // Glyph indices mean something only within their own font, so both glyphs must come
            // from the same source.
            if (prev.glyph->source == source && prev.size == it.size && prev.style == it.style && source->hasKerning()) {
                it.kern = static_cast<float>(source->GetKerning(prev.glyph->info.index, it.glyph->info.index, it.size));
                it.kernWith = last;
            }
        }
        last = i;
    }

    // ---- line breaking, in rendered pixels
    const float rectW = settings.generationExtents.x * scale;
    const float rectH = settings.generationExtents.y * scale;
    wrap = wrap && rectW > 0.0f;
    // Half-open range of items. A newline belongs to the line it ends, and each span starts where
    // the previous one stopped.
    struct Span {
        std::size_t begin, end;
    };
    std::vector<Span> spans;
    std::size_t lineStart = 0;
    float x = 0.0f;
    std::size_t breakAt = 0;  // latest allowed break after lineStart; 0 when none
    bool brokeWord = false;   // a line had to break where no break is allowed
    ItemKind prev = ItemKind::Newline;
    // A line holding only tags counts as empty. Without this test a glyph wider than the rect
    // would break before itself forever; with it, the glyph is placed and overflows.
    auto hasContent = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k)
            if (items[k].kind != ItemKind::Tag) return true;
        return false;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const Item& it = items[i];
        if (it.kind == ItemKind::Newline) {
            spans.push_back({lineStart, i + 1});
            lineStart = i + 1;
            x = 0.0f;
            breakAt = 0;
            prev = ItemKind::Newline;
            continue;
        }
        if (it.kind == ItemKind::Tag) continue;
        // A break is allowed after a space and on either side of a CJK character, but not before
        // closing punctuation. Tags do not update `prev`, so markup between a space and a word
        // keeps the break.
        const bool breakBefore = it.kind != ItemKind::Space && !NoBreakBefore(it.c) &&
                                 (prev == ItemKind::Space || prev == ItemKind::CJK || it.kind == ItemKind::CJK);
        if (breakBefore && i > lineStart) breakAt = i;
        // Spaces hang past the edge instead of starting a line.
        while (wrap && it.kind != ItemKind::Space && x + KernBefore(items, i, lineStart) + it.advance > rectW + 0.01f &&
               hasContent(lineStart, i)) {
            // With a rect 50 wide and advances of 10, "abc defg" overflows at e (index 5). The
            // latest break is at 4, so the line is [0, 4) and d is carried over. The loop then
            // tests e again, as the carried characters may still leave it no room.
            const bool allowed = breakAt > lineStart;
            const std::size_t p = allowed ? breakAt : i;
            // A forced break makes the layout count as not fitting, which sends best fit to a
            // smaller size.
            brokeWord = brokeWord || !allowed;
            spans.push_back({lineStart, p});
            lineStart = p;
            breakAt = 0;
            x = 0.0f;
            // The carried characters are measured afresh because the first one loses its kerning
            // with the line above.
            for (std::size_t k = p; k < i; ++k) x += KernBefore(items, k, p) + items[k].advance;
        }
        x += KernBefore(items, i, lineStart) + it.advance;
        prev = it.kind;
    }
    // The last line is added even when empty, so empty text has one line and text ending in a
    // newline gets an empty line for the cursor.
    spans.push_back({lineStart, n});

    // ---- line metrics
    struct LineMetrics {
        float width = 0.0f;  // without trailing spaces
        float ascent = 0.0f;
        float height = 0.0f;
        // The drawn glyphs' left and right edges from the pen's start (0, 0
        // without any).
        float inkLeft = 0.0f;
        float inkRight = 0.0f;
    };
    std::vector<LineMetrics> metrics(spans.size());
    for (std::size_t li = 0; li < spans.size(); ++li) {
        const Span& s = spans[li];
        int lineHeight = 0, ascent = 0;
        bool any = false;
        float width = 0.0f, pen = 0.0f;
        float inkLeft = 0.0f, inkRight = 0.0f;
        bool inked = false;
        for (std::size_t k = s.begin; k < s.end; ++k) {
            const Item& it = items[k];
            if (it.kind == ItemKind::Tag) continue;
            // A newline counts here, so a blank line takes its height from the size of its own
            // newline.
            any = true;
            lineHeight = std::max(lineHeight, font->lineHeight(it.size));
            ascent = std::max(ascent, font->ascent(it.size));
            pen += KernBefore(items, k, s.begin);
            if (settings.alignByGeometry && it.glyph && it.kind != ItemKind::Space && it.glyph->info.glyphWidth() > 0) {
                const float l = pen + static_cast<float>(it.glyph->info.minX);
                const float r = pen + static_cast<float>(it.glyph->info.maxX);
                inkLeft = inked ? std::min(inkLeft, l) : l;
                inkRight = inked ? std::max(inkRight, r) : r;
                inked = true;
            }
            pen += it.advance;
            // The width moves up to the pen only at characters that are not spaces. "a b  " with
            // advances of 10 measures 30, the inner space included and the two trailing ones left
            // out.
            if (it.kind != ItemKind::Space && it.kind != ItemKind::Newline) width = pen;
        }
        if (!any) {
            // A line with no characters takes the size of the item before it, or the base size
            // when it starts the text.
            const int size = s.begin > 0 ? items[s.begin - 1].size : rendered(baseSize);
            lineHeight = font->lineHeight(size);
            ascent = font->ascent(size);
        }
        // Line spacing scales the height but not the ascent, so the first baseline stays put under
        // the block's top.
        metrics[li] = {width, static_cast<float>(ascent), static_cast<float>(lineHeight) * settings.lineSpacing,
                       inkLeft, inkRight};
    }

    std::size_t fitting = spans.size();  // lines wholly within the rect's height
    if (rectH > 0.0f) {
        // Half a pixel of slack absorbs rounding. Lines of 20 in a height of 50 give 2, as 60
        // exceeds 50.5. Without a positive height, every line counts as fitting.
        float used = 0.0f;
        fitting = 0;
        while (fitting < spans.size() && used + metrics[fitting].height <= rectH + 0.5f) used += metrics[fitting++].height;
    }
    // Only the visible lines count towards the block height, so truncated text is aligned by what
    // is drawn.
    const std::size_t visible = truncate ? fitting : spans.size();
    float blockH = 0.0f;
    for (std::size_t li = 0; li < visible; ++li) blockH += metrics[li].height;
    float maxWidth = 0.0f;
    for (const LineMetrics& m : metrics) maxWidth = std::max(maxWidth, m.width);
    // This uses `fitting` rather than `visible`, so the answer is the same whether or not lines
    // are truncated.
    out.fits = fitting == spans.size() && !brokeWord && (rectW <= 0.0f || maxWidth <= rectW + 0.01f);

    // ---- placement
    const float left = -settings.pivot.x * rectW;
    const float bottom = -settings.pivot.y * rectH;
    const float top = bottom + rectH;
    const int anchor = std::clamp(static_cast<int>(settings.textAnchor), 0, 8);
    // Anchor 5 gives column 2 and row 1: right and middle. With a rect 100 high, a block of 60 and
    // a pivot of 0.5, the middle row starts 20 below the top, at 30.
    const int column = anchor % 3, row = anchor / 3;
    const float blockTop = top - (row == 0 ? 0.0f : row == 1 ? Snap((rectH - blockH) * 0.5f) : Snap(rectH - blockH));

    out.chars.assign(n + 1, {});
    out.lines.clear();
    out.verts.clear();
    float lineTop = blockTop;
    bool anyQuad = false;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    float endX = left, endTop = blockTop;
    // Lines past the visible ones still get cursor positions and line records; only their quads
    // are left out.
    for (std::size_t li = 0; li < spans.size(); ++li) {
        const Span& s = spans[li];
        const LineMetrics& m = metrics[li];
        // By geometry the drawn glyphs' edges align, not the pen's box.
        const bool byInk = settings.alignByGeometry && m.inkRight > m.inkLeft;
        // For ink from 2 to 42 in a rect 100 wide, right alignment starts the pen at left - 2 +
        // 60, which puts the ink's right edge exactly on the rect's.
        const float boxW = byInk ? m.inkRight - m.inkLeft : m.width;
        const float x0 = left - (byInk ? m.inkLeft : 0.0f) +
                         (column == 0 ? 0.0f : column == 1 ? Snap((rectW - boxW) * 0.5f) : Snap(rectW - boxW));
        const float baseline = lineTop - m.ascent;
        out.lines.push_back({static_cast<int>(s.begin), m.height / scale, lineTop / scale});
        float pen = 0.0f;
        for (std::size_t k = s.begin; k < s.end; ++k) {
            const Item& it = items[k];
            pen += KernBefore(items, k, s.begin);
            out.chars[k] = {{(x0 + pen) / scale, lineTop / scale}, it.advance / scale};
            if (li < visible && it.glyph && it.glyph->info.glyphWidth() > 0 && it.glyph->info.glyphHeight() > 0 &&
                it.kind != ItemKind::Space) {
                const CharacterInfo& g = it.glyph->info;
                const float gx0 = (x0 + pen + static_cast<float>(g.minX)) / scale;
                const float gx1 = (x0 + pen + static_cast<float>(g.maxX)) / scale;
                const float gy0 = (baseline + static_cast<float>(g.minY)) / scale;
                const float gy1 = (baseline + static_cast<float>(g.maxY)) / scale;
                const Rect& uv = g.uv;
                auto vertex = [&](float px, float py, float u, float v) {
                    render::MeshVertex mv;
                    mv.position = {px, py, 0.0f};
                    mv.normal = {0.0f, 0.0f, -1.0f};
                    mv.uv = {u, v};
                    mv.color = it.color;
                    out.verts.push_back(mv);
                };
                vertex(gx0, gy0, uv.xMin(), uv.yMin());
                vertex(gx1, gy0, uv.xMax(), uv.yMin());
                vertex(gx1, gy1, uv.xMax(), uv.yMax());
                vertex(gx0, gy1, uv.xMin(), uv.yMax());
                // The first quad seeds the box; starting from zeros would pull the pivot into it.
                if (!anyQuad) {
                    minX = gx0, minY = gy0, maxX = gx1, maxY = gy1;
                    anyQuad = true;
                } else {
                    minX = std::min(minX, gx0), minY = std::min(minY, gy0);
                    maxX = std::max(maxX, gx1), maxY = std::max(maxY, gy1);
                }
            }
            pen += it.advance;
        }
        // Overwritten for each line, so after the loop it holds the end of the last one, where the
        // closing cursor goes.
        endX = x0 + pen;
        endTop = lineTop;
        lineTop -= m.height;
    }
    out.chars[n] = {{endX / scale, endTop / scale}, 0.0f};
    out.visibleLines = static_cast<int>(visible);
    out.visibleChars = visible == spans.size() ? static_cast<int>(n) : visible == 0 ? 0 : static_cast<int>(spans[visible - 1].end);
    out.maxLineWidth = maxWidth / scale;
    float allH = 0.0f;
    for (const LineMetrics& m : metrics) allH += m.height;
    out.height = (truncate ? blockH : allH) / scale;
    out.rect = Rect(left / scale, bottom / scale, rectW / scale, rectH / scale);
    out.bounds = anyQuad ? Rect::MinMaxRect(minX, minY, maxX, maxY) : Rect();
    return true;
}

bool TextGenerator::Populate(std::string_view text, const TextGenerationSettings& settings) {
    return Populate(render::DecodeUtf8(text), settings);
}

bool TextGenerator::GenerateBestFit(std::u32string_view text, const TextGenerationSettings& settings, bool wrap,
                                    bool truncate, Layout& out) {
    // The smaller limit becomes the lower bound even if the two are swapped: 40 and 10 give 10 for
    // both.
    const int lo = std::clamp(std::min(settings.resizeTextMinSize, settings.resizeTextMaxSize), 1, kMaxGlyphSize);
    const int hi = std::clamp(settings.resizeTextMaxSize, lo, kMaxGlyphSize);
    TextGenerationSettings sized = settings;
    // Trials never truncate and throw their layout away, but their glyphs are still requested from
    // the atlas.
    auto fits = [&](int size) {
        sized.fontSize = size;
        Layout trial;
        return Generate(text, sized, wrap, false, trial) && trial.fits;
    };
    int chosen = hi;
    if (!fits(hi)) {
        // The largest size below hi that fits; lo when none does. Fitting
        // only gets easier as the size goes down.
        int a = lo, b = hi - 1;
        while (a < b) {
            // Rounding up keeps the search moving when a and b are neighbours. From 10 to 39 with
            // 25 the largest fit, it tries 25, 32, 28 and 26, and ends at 25.
            const int mid = a + (b - a + 1) / 2;
            if (fits(mid)) a = mid;
            else b = mid - 1;
        }
        chosen = a;
    }
    sized.fontSize = chosen;
    return Generate(text, sized, wrap, truncate, out);
}

bool TextGenerator::Populate(std::u32string_view text, const TextGenerationSettings& settings) {
    // Kept so that Refresh can repeat the layout.
    text_ = text;
    settings_ = settings;
    Layout layout;
    const bool wrap = settings.horizontalOverflow == HorizontalWrapMode::Wrap;
    const bool truncate = settings.verticalOverflow == VerticalWrapMode::Truncate;
    const bool ok = settings.resizeTextForBestFit ? GenerateBestFit(text, settings, wrap, truncate, layout)
                                                  : Generate(text, settings, wrap, truncate, layout);
    // Old quads are dropped on failure. That also clears the font reference, so Refresh does
    // nothing until a later Populate succeeds.
    if (!ok) {
        Invalidate();
        return false;
    }
    verts_ = std::move(layout.verts);
    characters_ = std::move(layout.chars);
    lines_ = std::move(layout.lines);
    characterCountVisible_ = layout.visibleChars;
    visibleLines_ = layout.visibleLines;
    rectExtents_ = layout.rect;
    textBounds_ = layout.bounds;
    font_ = layout.font;
    fontRef_ = layout.font;
    atlasVersion_ = layout.atlasVersion;
    fontSizeUsed_ = layout.fontSize;
    return true;
}

void TextGenerator::Invalidate() {
    verts_.clear();
    characters_.clear();
    lines_.clear();
    characterCountVisible_ = 0;
    visibleLines_ = 0;
    rectExtents_ = {};
    textBounds_ = {};
    font_ = nullptr;
    fontRef_ = nullptr;
    atlasVersion_ = 0;
    fontSizeUsed_ = 0;
}

float TextGenerator::GetPreferredWidth(std::string_view text, const TextGenerationSettings& settings) {
    Layout layout;
    // Measuring requests glyphs too, so it may grow the atlas and make quads from an earlier
    // Populate stale.
    if (!Generate(render::DecodeUtf8(text), settings, false, false, layout)) return 0.0f;
    return layout.maxLineWidth;
}

float TextGenerator::GetPreferredHeight(std::string_view text, const TextGenerationSettings& settings) {
    Layout layout;
    if (!Generate(render::DecodeUtf8(text), settings, settings.horizontalOverflow == HorizontalWrapMode::Wrap, false,
                  layout))
        return 0.0f;
    return layout.height;
}

Texture2D* TextGenerator::texture() const {
    Font* f = fontRef_.get();
    return f ? GlyphAtlas::Of(*f).texture() : nullptr;
}

void TextGenerator::Refresh() {
    if (!IsStale()) return;
    // Populate overwrites text_ and settings_ while using its arguments, so it is given locals
    // instead of the members themselves.
    const std::u32string text = std::move(text_);
    const TextGenerationSettings settings = settings_;
    Populate(text, settings);
}

bool TextGenerator::IsStale() const {
    // Without a font there are no quads to go stale.
    Font* f = fontRef_.get();
    return f && GlyphAtlas::Of(*f).version() != atlasVersion_;
}

}  // namespace engine
