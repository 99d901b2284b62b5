/*
 * Builds the mesh of a sprite image, reports its layout sizes and tests pointer hits against the
 * sprite's alpha. OnPopulateMesh picks a single quad, a bordered grid or a partial fill, and
 * IsRaycastLocationValid follows the same geometry backwards, from a local point to a texel. Both
 * rely on BorderGrid, DrawnRect and the radial helpers, so a change to one of these moves the
 * picture and its hit area together. Setters of drawn state return early on an equal value and
 * otherwise mark the vertices dirty, and the layout as well where the reported sizes depend on it.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/assets/Texture2D.h"
#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/log/Debug.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"

namespace engine {

VELOR_COMPONENT(Image)

// A rect cut in 3 x 3 cells at the scaled border: cell edges in local
// units (xs, ys) and in sprite texture pixels (us, vs). The centre column
// and row of a Tiled image repeat every stepX / stepY units.
struct Image::Grid {
    float xs[4], ys[4];
    float us[4], vs[4];
    // Stay 0 unless the grid is tiled; CellToTexel takes 0 as a cell that stretches instead of
    // repeating.
    float stepX = 0.0f, stepY = 0.0f;
};

namespace {

constexpr float kPi = 3.14159265358979f;
// Distance in the unit square below which a point counts as the centre of a radial fill, where its
// angle means nothing.
constexpr float kEpsilon = 1e-5f;

// Falls back to 1 x 1 without a texture, so that callers can divide by the size unchecked.
Vector2 TextureSize(const Sprite* s) {
    const Texture2D* tex = s ? s->texture() : nullptr;
    return tex ? Vector2(static_cast<float>(tex->width()), static_cast<float>(tex->height())) : Vector2(1.0f, 1.0f);
}

// Number of tiles of `step` in `extent`; a last tile shorter than a
// rounding error is not one.
double TileCount(float extent, float step) {
    if (extent <= 0.0f) return 0.0;
    if (step <= 0.0f || step >= extent) return 1.0;
    // An extent of 250 at step 100 gives 3, the last tile being cut; 200.001 gives 2, because the
    // 1e-4 absorbs the excess. The count stays a double because BorderGrid calls this before it
    // has limited the number of tiles, when the count may not fit an int.
    return std::max(1.0, std::ceil(static_cast<double>(extent) / step - 1e-4));
}

// Cells of column (or row) k: one for the border cells, tiles for the centre.
double CellTiles(const float (&cuts)[4], int k, float step) {
    const float extent = cuts[k + 1] - cuts[k];
    if (extent <= 0.0f) return 0.0;
    return k == 1 ? TileCount(extent, step) : 1.0;
}

// The radial fill in the unit square: the fill turns from the ray at
// `start` (degrees, counter-clockwise from +x) by up to `sweep` degrees in
// `turn` (-1 clockwise, +1 counter-clockwise) round `centre`.
struct Radial {
    Vector2 centre;
    float start;
    float sweep;
    float turn;
};

// Each origin's centre and the direction of its clockwise start ray, in
// the order of the origin enumerations.
struct RadialOrigin {
    Vector2 centre;
    float clockwiseStart;
};
// Angles have y pointing up. The first entry of k90 turns round the lower left corner, from 90
// (up) clockwise to 0 (right); the first of k180 sits at the middle of the bottom edge and turns
// from 180 over the top to 0.
constexpr RadialOrigin k90[4] = {{{0, 0}, 90}, {{0, 1}, 0}, {{1, 1}, -90}, {{1, 0}, 180}};
constexpr RadialOrigin k180[4] = {{{0.5f, 0}, 180}, {{0, 0.5f}, 90}, {{0.5f, 1}, 0}, {{1, 0.5f}, -90}};
constexpr RadialOrigin k360[4] = {{{0.5f, 0.5f}, -90}, {{0.5f, 0.5f}, 0}, {{0.5f, 0.5f}, 90}, {{0.5f, 0.5f}, 180}};

Radial RadialOf(Image::FillMethod method, int origin, bool clockwise) {
    const RadialOrigin* table = method == Image::FillMethod::Radial90    ? k90
                          : method == Image::FillMethod::Radial180 ? k180
                                                                   : k360;
    const float sweep = method == Image::FillMethod::Radial90 ? 90.0f
                        : method == Image::FillMethod::Radial180 ? 180.0f
                                                                 : 360.0f;
    // An origin outside the table, such as one left from another use, reads entry 0 instead of
    // running past the array.
    const RadialOrigin& o = table[origin >= 0 && origin < 4 ? origin : 0];
    if (clockwise) return {o.centre, o.clockwiseStart, sweep, -1.0f};
    // Counter-clockwise covers the same part, from the other end.
    return {o.centre, sweep < 360.0f ? o.clockwiseStart - sweep : o.clockwiseStart, sweep, 1.0f};
}

// How far (degrees, 0..360) the fill turns from its start to reach p.
float TurnTo(const Radial& r, Vector2 p) {
    // With the centre at (0, 0), a start of 90 and a clockwise turn, the point (1, 1) lies at 45
    // degrees, and -1 * (45 - 90) gives 45 turned.
    const float angle = std::atan2(p.y - r.centre.y, p.x - r.centre.x) * 180.0f / kPi;
    float turned = std::fmod(r.turn * (angle - r.start), 360.0f);
    // fmod keeps the sign of its argument, so a point behind the start comes out negative and is
    // moved into 0..360.
    if (turned < 0.0f) turned += 360.0f;
    // Without this, rounding could place a point on the start ray almost a full turn away, outside
    // a partial fill.
    if (turned > 360.0f - 1e-3f) turned = 0.0f;  // on the start ray
    return turned;
}

// Where the ray from the centre at `degrees` leaves the unit square.
Vector2 LeaveSquare(Vector2 c, float degrees) {
    const double a = static_cast<double>(degrees) * 3.14159265358979323846 / 180.0;
    const double dx = std::cos(a), dy = std::sin(a);
    // Takes the nearest of the sides the ray heads for. From (0, 0) at 45 degrees both the right
    // and top sides are 1.414 away, which gives the corner (1, 1). A direction component near zero
    // is skipped, as that side is never reached and the division would blow up.
    double t = std::numeric_limits<double>::infinity();
    if (dx > 1e-9) t = std::min(t, (1.0 - c.x) / dx);
    if (dx < -1e-9) t = std::min(t, -c.x / dx);
    if (dy > 1e-9) t = std::min(t, (1.0 - c.y) / dy);
    if (dy < -1e-9) t = std::min(t, -c.y / dy);
    // Puts results within 1e-6 of an edge exactly on it, since cosine and sine leave small
    // residues at right angles.
    auto snap = [](double v) {
        v = std::clamp(v, 0.0, 1.0);
        if (v < 1e-6) return 0.0f;
        if (v > 1.0 - 1e-6) return 1.0f;
        return static_cast<float>(v);
    };
    return {snap(c.x + t * dx), snap(c.y + t * dy)};
}

// Maps a local coordinate to sprite texture pixels through a row of cells;
// the centre cell repeats every `step` units when step > 0. False when the
// point falls in no cell.
bool CellToTexel(const float (&cuts)[4], const float (&texels)[4], float x, float step, float& texel, int& cell) {
    for (int k = 0; k < 3; ++k) {
        const float lo = cuts[k], hi = cuts[k + 1];
        // Cells include their lower edge but not their upper one, so a point on a shared edge
        // belongs to one cell and a point on the outermost upper edge to none. Skipping empty
        // cells also avoids dividing by zero below.
        if (hi <= lo || x < lo || x >= hi) continue;
        // A tile cut at the edge maps like the start of a whole one.
        const float t = k == 1 && step > 0.0f ? std::fmod(x - lo, step) / step : (x - lo) / (hi - lo);
        texel = texels[k] + t * (texels[k + 1] - texels[k]);
        cell = k;
        return true;
    }
    return false;
}

}  // namespace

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
    // The min sizes count the border for Sliced and Tiled only, so a new type can change the
    // layout.
    SetLayoutDirty();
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
    // NativeUnitsPerPixel divides by this, so it has to stay above zero.
    v = std::max(v, 0.01f);
    if (v == pixelsPerUnitMultiplier_) return;
    pixelsPerUnitMultiplier_ = v;
    SetVerticesDirty();
    SetLayoutDirty();
}

void Image::set_fillMethod(FillMethod m) {
    if (m == fillMethod_) return;
    fillMethod_ = m;
    SetVerticesDirty();
}

void Image::set_fillOrigin(int origin) {
    if (origin == fillOrigin_) return;
    fillOrigin_ = origin;
    SetVerticesDirty();
}

void Image::set_fillAmount(float v) {
    // Clamping before the comparison means that setting 1.5 on a full image changes nothing and
    // dirties nothing.
    v = std::clamp(v, 0.0f, 1.0f);
    if (v == fillAmount_) return;
    fillAmount_ = v;
    SetVerticesDirty();
}

void Image::set_fillClockwise(bool v) {
    if (v == fillClockwise_) return;
    fillClockwise_ = v;
    SetVerticesDirty();
}

// Marks nothing dirty, because the threshold affects hits and not the mesh.
void Image::set_alphaHitTestMinimumThreshold(float v) { alphaHitTestMinimumThreshold_ = std::clamp(v, 0.0f, 1.0f); }

float Image::pixelsPerUnit() const {
    const Sprite* s = overrideSprite();
    const float spritePpu = s ? s->pixelsPerUnit() : 100.0f;
    const Canvas* c = canvas();
    const float reference = c ? c->referencePixelsPerUnit() : 100.0f;
    // A sprite at 200 pixels per unit on a canvas with a reference of 100 gives 2.
    // NativeUnitsPerPixel is then 0.5 at a multiplier of 1, and a sprite 64 pixels wide measures
    // 32 units.
    return reference > 0.0f ? spritePpu / reference : spritePpu / 100.0f;
}

float Image::NativeUnitsPerPixel() const { return 1.0f / (pixelsPerUnit() * pixelsPerUnitMultiplier_); }

// Tries the sprite's texture, then the material's, then plain white, which leaves the vertex
// colour as it is.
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
    const float k = NativeUnitsPerPixel();
    const Rect r = s->rect();
    // Brings the anchors together first: sizeDelta is measured against the anchor rect, so it is
    // the full size only when that rect has no extent.
    rt->set_anchorMax(rt->anchorMin());
    rt->set_sizeDelta({r.width * k, r.height * k});
    SetAllDirty();
}

float Image::minWidth() const {
    const Sprite* s = overrideSprite();
    if (!s || (type_ != Type::Sliced && type_ != Type::Tiled)) return 0.0f;
    // Borders of 10 pixels left and right at one unit per pixel give 20, the width at which the
    // centre column vanishes. Below it BorderGrid has to squeeze the borders.
    return (s->border().x + s->border().z) * NativeUnitsPerPixel();
}

float Image::minHeight() const {
    const Sprite* s = overrideSprite();
    if (!s || (type_ != Type::Sliced && type_ != Type::Tiled)) return 0.0f;
    return (s->border().y + s->border().w) * NativeUnitsPerPixel();
}

float Image::preferredWidth() const {
    const Sprite* s = overrideSprite();
    return s ? s->rect().width * NativeUnitsPerPixel() : 0.0f;
}

float Image::preferredHeight() const {
    const Sprite* s = overrideSprite();
    return s ? s->rect().height * NativeUnitsPerPixel() : 0.0f;
}

Rect Image::DrawnRect(const Sprite* s, Rect r) const {
    if (!preserveAspect_ || !s) return r;
    const Rect sr = s->rect();
    // Guards both ratios below against zero sizes; such a rect passes through unchanged.
    if (sr.width <= 0 || sr.height <= 0 || r.width <= 0 || r.height <= 0) return r;
    const float spriteRatio = sr.width / sr.height, rectRatio = r.width / r.height;
    const RectTransform* rt = rectTransform();
    const Vector2 pivot = rt ? rt->pivot() : Vector2(0.5f, 0.5f);
    // A 200 x 100 sprite in a 100 x 100 rect has the wider ratio, 2 against 1, so the height drops
    // to 50. A pivot of 0.5 splits the freed 50 evenly and moves y up by 25.
    if (spriteRatio > rectRatio) {
        const float old = r.height;
        r.height = r.width / spriteRatio;
        r.y += (old - r.height) * pivot.y;
    } else {
        const float old = r.width;
        r.width = r.height * spriteRatio;
        r.x += (old - r.width) * pivot.x;
    }
    return r;
}

Image::Grid Image::BorderGrid(const Sprite& s, const Rect& r, bool tiled) const {
    const Rect sr = s.rect();
    const Vector4 b = s.border();
    const float unitsPerPixel = NativeUnitsPerPixel();
    float l = b.x * unitsPerPixel, bo = b.y * unitsPerPixel, ri = b.z * unitsPerPixel, t = b.w * unitsPerPixel;
    // A rect smaller than its borders shrinks them in proportion.
    if (l + ri > r.width && l + ri > 0) {
        // Scaled borders of 30 and 10 in a width of 20 get a factor of 0.5, so 15 and 5 meet and
        // leave an empty centre column.
        const float k = r.width / (l + ri);
        l *= k;
        ri *= k;
    }
    if (bo + t > r.height && bo + t > 0) {
        const float k = r.height / (bo + t);
        bo *= k;
        t *= k;
    }
    // The texel cuts keep the full border even when the local ones have shrunk, so a small image
    // shows its borders squeezed and not cropped.
    Grid g{{r.xMin(), r.xMin() + l, r.xMax() - ri, r.xMax()},
           {r.yMin(), r.yMin() + bo, r.yMax() - t, r.yMax()},
           {sr.xMin(), sr.xMin() + b.x, sr.xMax() - b.z, sr.xMax()},
           {sr.yMin(), sr.yMin() + b.y, sr.yMax() - b.w, sr.yMax()}};
    if (!tiled) return g;
    // A tile is the sprite's centre at the scale of the borders; a sprite
    // that is all border stretches one tile over the centre.
    const float innerW = sr.width - b.x - b.z, innerH = sr.height - b.y - b.w;
    g.stepX = innerW > 0 ? innerW * unitsPerPixel : g.xs[2] - g.xs[1];
    g.stepY = innerH > 0 ? innerH * unitsPerPixel : g.ys[2] - g.ys[1];
    // Counts the quads PopulateGrid will emit, with the same CellTiles and the same fillCenter_
    // test; the two have to stay in step for the limit to hold.
    auto quads = [&g, this] {
        double n = 0;
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                if (row != 1 || col != 1 || fillCenter_)
                    n += CellTiles(g.xs, col, g.stepX) * CellTiles(g.ys, row, g.stepY);
        return n;
    };
    // Grow the tiles, keeping their shape, until the mesh is small enough;
    // each round at least shrinks the count in proportion, so this ends fast.
    for (double n = quads(); n > kMaxTiles;) {
        // Four times too many tiles doubles both steps, which quarters the centre. Repeated border
        // cells fall only by half and counts round up, so more rounds may follow; the minimum of
        // 1.01 keeps each one growing.
        const float grow = static_cast<float>(std::max(std::sqrt(n / kMaxTiles), 1.01));
        g.stepX *= grow;
        g.stepY *= grow;
        n = quads();
    }
    return g;
}

void Image::OnPopulateMesh(VertexHelper& vh) {
    const Sprite* s = overrideSprite();
    const Rect r = GetPixelAdjustedRect();
    // Filled comes before the null test because PopulateFilled can draw without a sprite, while
    // the two builders further down dereference it.
    if (type_ == Type::Filled) {
        PopulateFilled(vh, s, r);
        return;
    }
    if (!s) {
        Graphic::OnPopulateMesh(vh);
        return;
    }
    const Vector4 b = s->border();
    const bool bordered = b.x > 0 || b.y > 0 || b.z > 0 || b.w > 0;
    // A sliced sprite without borders would be one stretched cell, so it takes the simple path,
    // where preserveAspect_ applies as well. The grid ignores that setting.
    if (type_ == Type::Tiled || (type_ == Type::Sliced && bordered)) {
        PopulateGrid(vh, *s, r, type_ == Type::Tiled);
        return;
    }
    PopulateSimple(vh, s, r);
}

// Needs a sprite, and an empty vh too, because the triangle indices below count from 0.
void Image::PopulateSimple(VertexHelper& vh, const Sprite* s, const Rect& rect) {
    const Rect r = DrawnRect(s, rect);
    const Rect sr = s->rect();
    const Vector2 ts = TextureSize(s);
    const float u0 = sr.xMin() / ts.x, u1 = sr.xMax() / ts.x, v0 = sr.yMin() / ts.y, v1 = sr.yMax() / ts.y;
    const Color32 c = color();
    vh.AddVert({r.xMin(), r.yMin(), 0.0f}, c, {u0, v0});
    vh.AddVert({r.xMin(), r.yMax(), 0.0f}, c, {u0, v1});
    vh.AddVert({r.xMax(), r.yMax(), 0.0f}, c, {u1, v1});
    vh.AddVert({r.xMax(), r.yMin(), 0.0f}, c, {u1, v0});
    vh.AddTriangle(0, 1, 2);
    vh.AddTriangle(2, 3, 0);
}

void Image::PopulateGrid(VertexHelper& vh, const Sprite& s, const Rect& r, bool tiled) {
    const Grid g = BorderGrid(s, r, tiled);
    const Vector2 ts = TextureSize(&s);
    const Color32 c = color();
    auto quad = [&](float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
        // Each quad has four vertices of its own: neighbouring tiles meet at one position but with
        // different texture coordinates.
        const int base = vh.currentVertCount();
        vh.AddVert({x0, y0, 0.0f}, c, {u0 / ts.x, v0 / ts.y});
        vh.AddVert({x0, y1, 0.0f}, c, {u0 / ts.x, v1 / ts.y});
        vh.AddVert({x1, y1, 0.0f}, c, {u1 / ts.x, v1 / ts.y});
        vh.AddVert({x1, y0, 0.0f}, c, {u1 / ts.x, v0 / ts.y});
        vh.AddTriangle(base, base + 1, base + 2);
        vh.AddTriangle(base + 2, base + 3, base);
    };
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            if (row == 1 && col == 1 && !fillCenter_) continue;
            const float x0 = g.xs[col], x1 = g.xs[col + 1], y0 = g.ys[row], y1 = g.ys[row + 1];
            // Besides saving empty quads, this keeps the stretched steps, which are divisors
            // below, above zero.
            if (x1 <= x0 || y1 <= y0) continue;
            // Border cells are one quad; the centre row and column repeat.
            const int nx = static_cast<int>(CellTiles(g.xs, col, tiled && col == 1 ? g.stepX : 0.0f));
            const int ny = static_cast<int>(CellTiles(g.ys, row, tiled && row == 1 ? g.stepY : 0.0f));
            const float stepX = tiled && col == 1 ? g.stepX : x1 - x0;
            const float stepY = tiled && row == 1 ? g.stepY : y1 - y0;
            for (int j = 0; j < ny; ++j) {
                const float ty0 = y0 + static_cast<float>(j) * stepY;
                // Ending the last tile on the cell's edge, not at a computed step, leaves no gap
                // or overhang next to the border.
                const float ty1 = j == ny - 1 ? y1 : ty0 + stepY;
                const float v1 = g.vs[row] + (g.vs[row + 1] - g.vs[row]) * ((ty1 - ty0) / stepY);
                for (int i = 0; i < nx; ++i) {
                    const float tx0 = x0 + static_cast<float>(i) * stepX;
                    const float tx1 = i == nx - 1 ? x1 : tx0 + stepX;
                    // The texture is cut in proportion to the tile: a last tile 50 wide at step
                    // 100 shows the first half of the texels.
                    const float u1 = g.us[col] + (g.us[col + 1] - g.us[col]) * ((tx1 - tx0) / stepX);
                    quad(tx0, ty0, tx1, ty1, g.us[col], g.vs[row], u1, v1);
                }
            }
        }
}

void Image::PopulateFilled(VertexHelper& vh, const Sprite* s, const Rect& rect) {
    if (fillAmount_ <= 0.0f) return;
    const Rect r = DrawnRect(s, rect);
    // Without a sprite the fill spans the whole texture.
    Rect uv(0, 0, 1, 1);
    if (s) {
        const Rect sr = s->rect();
        const Vector2 ts = TextureSize(s);
        uv = Rect(sr.x / ts.x, sr.y / ts.y, sr.width / ts.x, sr.height / ts.y);
    }
    const Color32 c = color();
    // A point of the unit square, placed on the rect and the texture rect.
    auto vert = [&](Vector2 p) {
        vh.AddVert({r.x + p.x * r.width, r.y + p.y * r.height, 0.0f}, c,
                   {uv.x + p.x * uv.width, uv.y + p.y * uv.height});
    };
    const float a = fillAmount_;
    const int base = vh.currentVertCount();
    if (fillMethod_ == FillMethod::Horizontal || fillMethod_ == FillMethod::Vertical) {
        // From the origin's edge: Left / Bottom (0) or Right / Top (1).
        const bool fromFar = fillOrigin_ == 1;
        // An amount of 0.25 covers 0..0.25 from the near edge and 0.75..1 from the far one.
        const float lo = fromFar ? 1 - a : 0, hi = fromFar ? 1 : a;
        const bool horizontal = fillMethod_ == FillMethod::Horizontal;
        const float x0 = horizontal ? lo : 0, x1 = horizontal ? hi : 1;
        const float y0 = horizontal ? 0 : lo, y1 = horizontal ? 1 : hi;
        vert({x0, y0});
        vert({x0, y1});
        vert({x1, y1});
        vert({x1, y0});
        vh.AddTriangle(base, base + 1, base + 2);
        vh.AddTriangle(base + 2, base + 3, base);
        return;
    }
    const Radial rad = RadialOf(fillMethod_, fillOrigin_, fillClockwise_);
    const float sweep = rad.sweep * a;
    // The wedge is a triangle fan: the centre, the point where the start ray leaves the square,
    // the corners passed and the point where the end ray leaves.
    vert(rad.centre);
    vert(LeaveSquare(rad.centre, rad.start));
    // The corners the wedge passes, in turning order.
    struct Passed {
        float turned;
        Vector2 corner;
    };
    Passed passed[4];
    int count = 0;
    for (const Vector2 corner : {Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1)}) {
        // For Radial90 the centre is itself a corner and already in the fan.
        if (std::abs(corner.x - rad.centre.x) < kEpsilon && std::abs(corner.y - rad.centre.y) < kEpsilon) continue;
        const float turned = TurnTo(rad, corner);
        // Corners on the start or end ray are left out, since LeaveSquare yields those points. A
        // full clockwise Radial90 from the lower left passes only (1, 1), at 45 of 90 degrees, and
        // becomes two triangles.
        if (turned > 1e-3f && turned < sweep - 1e-3f) passed[count++] = {turned, corner};
    }
    // The corners were listed counter-clockwise from the lower left; the fan needs them in the
    // order the fill meets them, or its triangles would overlap.
    std::sort(passed, passed + count, [](const Passed& x, const Passed& y) { return x.turned < y.turned; });
    for (int i = 0; i < count; ++i) vert(passed[i].corner);
    vert(LeaveSquare(rad.centre, rad.start + rad.turn * sweep));
    for (int i = base + 1; i + 1 < vh.currentVertCount(); ++i) vh.AddTriangle(base, i, i + 1);
}

// The test counterpart of PopulateFilled: p is in the same unit square, and the limits must match
// the edges drawn there.
bool Image::InFilledPart(Vector2 p) const {
    const float a = fillAmount_;
    if (a <= 0.0f) return false;
    switch (fillMethod_) {
        case FillMethod::Horizontal: return fillOrigin_ == 1 ? p.x >= 1 - a : p.x <= a;
        case FillMethod::Vertical: return fillOrigin_ == 1 ? p.y >= 1 - a : p.y <= a;
        default: break;
    }
    const Radial rad = RadialOf(fillMethod_, fillOrigin_, fillClockwise_);
    // The centre belongs to every wedge, but its angle is undefined, so TurnTo can't decide it.
    if (std::abs(p.x - rad.centre.x) < kEpsilon && std::abs(p.y - rad.centre.y) < kEpsilon) return true;
    return TurnTo(rad, p) <= rad.sweep * a;
}

// Rejects points outside the drawn shape or on texels below the threshold, and accepts where there
// is no alpha to read. At a threshold of 0 the fill and an open centre don't limit hits either.
bool Image::IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera) {
    // Plain images stay cheap: nothing below runs at the default threshold.
    if (alphaHitTestMinimumThreshold_ <= 0.0f) return true;
    const RectTransform* rt = rectTransform();
    if (!rt) return true;
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, screenPoint, eventCamera, local)) return false;
    const Sprite* s = overrideSprite();
    const Rect rect = GetPixelAdjustedRect();
    Vector2 texel;
    // Has to choose the grid in the same cases as OnPopulateMesh, or hits would be tested against
    // a shape that isn't drawn.
    const bool bordered = s && (s->border().x > 0 || s->border().y > 0 || s->border().z > 0 || s->border().w > 0);
    if (s && (type_ == Type::Tiled || (type_ == Type::Sliced && bordered))) {
        const Grid g = BorderGrid(*s, rect, type_ == Type::Tiled);
        int col = 0, row = 0;
        if (!CellToTexel(g.xs, g.us, local.x, type_ == Type::Tiled ? g.stepX : 0.0f, texel.x, col) ||
            !CellToTexel(g.ys, g.vs, local.y, type_ == Type::Tiled ? g.stepY : 0.0f, texel.y, row))
            return false;
        if (row == 1 && col == 1 && !fillCenter_) return false;
    } else {
        const Rect drawn = DrawnRect(s, rect);
        if (drawn.width <= 0 || drawn.height <= 0) return false;
        const Vector2 p((local.x - drawn.x) / drawn.width, (local.y - drawn.y) / drawn.height);
        if (p.x < 0 || p.x > 1 || p.y < 0 || p.y > 1) return false;
        if (type_ == Type::Filled && !InFilledPart(p)) return false;
        if (!s) return true;
        const Rect sr = s->rect();
        texel = {sr.x + p.x * sr.width, sr.y + p.y * sr.height};
    }
    if (!s) return true;
    const Texture2D* tex = s->texture();
    if (!tex) return true;
    if (!tex->isReadable()) {
        // Hit tests repeat as the pointer moves, so the error is logged once per image.
        if (!unreadableLogged_) {
            unreadableLogged_ = true;
            Debug::LogError("Image '" + gameObject()->name() + "': the alpha hit test needs a readable texture, and '" +
                                tex->name() + "' is not; hits are accepted",
                            this);
        }
        return true;
    }
    // The texel under the point, kept inside the sprite's rect.
    const Rect sr = s->rect();
    // In a sprite spanning 0 to 64, a point on the right edge becomes 63.999 and reads column 63,
    // not the neighbour's 64. The max keeps the clamp's bounds in order for an empty rect.
    const int x = static_cast<int>(std::floor(std::clamp(texel.x, sr.xMin(), std::max(sr.xMin(), sr.xMax() - 1e-3f))));
    const int y = static_cast<int>(std::floor(std::clamp(texel.y, sr.yMin(), std::max(sr.yMin(), sr.yMax() - 1e-3f))));
    return tex->GetPixel(x, y).a >= alphaHitTestMinimumThreshold_;
}

}  // namespace engine
