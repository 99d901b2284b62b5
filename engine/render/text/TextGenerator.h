#pragma once
// Lays text out into glyph quads for the UI and other text drawers.
//
// Coordinates are pixels, y up, relative to the pivot of the generation
// rect: a rect of size (w, h) with pivot (px, py) spans x from -px * w to
// (1 - px) * w and y from -py * h to (1 - py) * h. A zero-size rect is a
// point that the anchor aligns around.
//
// scaleFactor renders glyphs at size * scaleFactor (crisp on dense
// screens) while positions stay in unscaled units; wrapping and alignment
// offsets are snapped to whole rendered pixels from the rect's edges.
//
// Consecutive glyphs drawn by one font at one size and style are kerned
// (the font's kerning pairs): the pen moves by the pair's kerning before
// the second, which characters(), wrapping and the preferred width include.
//
// Character indices count code points of the source text, markup included
// (tags have zero width), so they map onto the string an input field edits.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Font.h"
#include "engine/core/EnumNames.h"
#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/render/Draw.h"

namespace engine {

enum class TextAnchor {
    UpperLeft = 0,
    UpperCenter = 1,
    UpperRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    LowerLeft = 6,
    LowerCenter = 7,
    LowerRight = 8,
};
VELOR_ENUM_NAMES(TextAnchor, "TextAnchor", {"UpperLeft", TextAnchor::UpperLeft},
                 {"UpperCenter", TextAnchor::UpperCenter}, {"UpperRight", TextAnchor::UpperRight},
                 {"MiddleLeft", TextAnchor::MiddleLeft}, {"MiddleCenter", TextAnchor::MiddleCenter},
                 {"MiddleRight", TextAnchor::MiddleRight}, {"LowerLeft", TextAnchor::LowerLeft},
                 {"LowerCenter", TextAnchor::LowerCenter}, {"LowerRight", TextAnchor::LowerRight})

enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
VELOR_ENUM_NAMES(HorizontalWrapMode, "HorizontalWrapMode", {"Wrap", HorizontalWrapMode::Wrap},
                 {"Overflow", HorizontalWrapMode::Overflow})
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };
VELOR_ENUM_NAMES(VerticalWrapMode, "VerticalWrapMode", {"Truncate", VerticalWrapMode::Truncate},
                 {"Overflow", VerticalWrapMode::Overflow})

struct TextGenerationSettings {
    // Null: FontFallback::DefaultFont().
    Font* font = nullptr;
    Color color = Color::white();
    // 0: the font's size.
    int fontSize = 0;
    FontStyle fontStyle = FontStyle::Normal;
    // Multiplies the distance between baselines.
    float lineSpacing = 1.0f;
    bool richText = true;
    float scaleFactor = 1.0f;
    TextAnchor textAnchor = TextAnchor::UpperLeft;
    // Aligns each line by its drawn glyphs' left and right edges instead of
    // the pen's advance box (the first glyph's side bearing, the last one's
    // overhang), horizontally only.
    bool alignByGeometry = false;
    // Wrap breaks lines at spaces and around CJK characters to keep them
    // within the rect's width (a word wider than the rect breaks anywhere);
    // wrapping needs a width > 0.
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    // Truncate drops lines that do not fit wholly in the rect's height.
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    Vector2 generationExtents;
    Vector2 pivot{0.5f, 0.5f};
    // Best fit: Populate lays the text out at the largest whole size in
    // [resizeTextMinSize, resizeTextMaxSize] at which it fits the rect
    // (fontSize is not used): every line within the height, and within the
    // width as the wrap mode lays it out, with no word broken across lines;
    // at the minimum size it lays out even when it does not fit. <size>
    // tags keep their sizes. A zero extent is no limit in that direction.
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 10;
    int resizeTextMaxSize = 40;
};

// One character: pen position (x) at the top of its line (y), and advance.
struct UICharInfo {
    Vector2 cursorPos;
    float charWidth = 0.0f;
};

struct UILineInfo {
    int startCharIdx = 0;
    float height = 0.0f;  // including line spacing
    float topY = 0.0f;
};

class TextGenerator {
public:
    // Lays the text out; false (and nothing generated) when there is no
    // font to draw with. Glyphs are put into the font's atlas on the way.
    bool Populate(std::string_view text, const TextGenerationSettings& settings);
    bool Populate(std::u32string_view text, const TextGenerationSettings& settings);
    void Invalidate();

    // Size the text wants: the widest line without wrapping, and the height
    // of its lines as the settings wrap them (vertical overflow allowed), at
    // the settings' fontSize (best fit does not change them).
    float GetPreferredWidth(std::string_view text, const TextGenerationSettings& settings);
    float GetPreferredHeight(std::string_view text, const TextGenerationSettings& settings);

    // Four vertices per drawn glyph: bottom-left, bottom-right, top-right,
    // top-left (counter-clockwise); raster::TriangulateQuads indexes them.
    const std::vector<render::MeshVertex>& verts() const { return verts_; }
    int vertexCount() const { return static_cast<int>(verts_.size()); }
    // One per source character plus one for the cursor after the last.
    const std::vector<UICharInfo>& characters() const { return characters_; }
    int characterCount() const { return static_cast<int>(characters_.size()); }
    // Characters on the lines that fit (markup included).
    int characterCountVisible() const { return characterCountVisible_; }
    // Every line laid out, the truncated ones too (they lie below the rect).
    const std::vector<UILineInfo>& lines() const { return lines_; }
    int lineCount() const { return static_cast<int>(lines_.size()); }
    int visibleLineCount() const { return visibleLines_; }
    // The base font size the last Populate laid out at (before scaleFactor):
    // the chosen size with best fit, else the settings' size (or the font's).
    int fontSizeUsedForBestFit() const { return fontSizeUsed_; }
    // The generation rect, pivot-relative.
    Rect rectExtents() const { return rectExtents_; }
    // Box around the drawn glyph quads (zero when none).
    Rect textBounds() const { return textBounds_; }

    // The font and atlas texture the quads sample; null before Populate.
    Font* font() const { return font_; }
    Texture2D* texture() const;
    // True when the atlas changed its uvs since Populate (the texture grew
    // for other text): populate again before drawing.
    bool IsStale() const;
    // Populates again with the last text and settings when stale.
    void Refresh();

private:
    struct Layout;
    bool Generate(std::u32string_view text, const TextGenerationSettings& settings, bool wrap, bool truncate,
                  Layout& out);
    bool GenerateBestFit(std::u32string_view text, const TextGenerationSettings& settings, bool wrap, bool truncate,
                         Layout& out);

    std::vector<render::MeshVertex> verts_;
    std::vector<UICharInfo> characters_;
    std::vector<UILineInfo> lines_;
    int characterCountVisible_ = 0;
    int visibleLines_ = 0;
    Rect rectExtents_;
    Rect textBounds_;
    Font* font_ = nullptr;
    Ref<Font> fontRef_;
    std::uint64_t atlasVersion_ = 0;
    int fontSizeUsed_ = 0;
    std::u32string text_;
    TextGenerationSettings settings_;
};

// Whether a line may break before or after c (CJK ideographs, kana, CJK
// punctuation and full-width forms).
bool IsCJKCharacter(char32_t c);

}  // namespace engine
