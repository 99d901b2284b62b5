/*
 * Converts colours between RGB and hue, saturation, value, treating hue as a circle cut into six
 * sectors. Both directions number the sectors alike, with red at 0, green at 2 and blue at 4, so a
 * change to one must be mirrored in the other.
 */
#include "engine/math/Color.h"

namespace engine {

void Color::RGBToHSV(const Color& rgb, float& h, float& s, float& v) {
    const float maxc = rgb.maxColorComponent();
    const float minc = Mathf::Min(Mathf::Min(rgb.r, rgb.g), rgb.b);
    const float delta = maxc - minc;
    v = maxc;
    s = maxc > 0.0f ? delta / maxc : 0.0f;
    if (delta <= 0.0f) {
        // Grey has no hue.
        h = 0.0f;
        return;
    }
    float sector;
    // The largest channel picks the base hue and the other two shift it by up to one sector. Ties
    // go to the earlier branch: (1, 1, 0) takes the red one and gives sector 1, hue 1/6.
    if (maxc == rgb.r)
        sector = (rgb.g - rgb.b) / delta;
    else if (maxc == rgb.g)
        sector = 2.0f + (rgb.b - rgb.r) / delta;
    else
        sector = 4.0f + (rgb.r - rgb.g) / delta;
    h = sector / 6.0f;
    // Reds leaning to blue come out negative: (1, 0, 0.5) gives sector -0.5, which wraps to hue
    // 11/12.
    if (h < 0.0f) h += 1.0f;
}

Color Color::HSVToRGB(float h, float s, float v, bool hdr) {
    if (s <= 0.0f) {
        const float c = hdr ? v : Mathf::Clamp01(v);
        return {c, c, c, 1.0f};
    }
    // Hue wraps, so 1.0 is red again.
    const float hh = Mathf::Repeat(h, 1.0f) * 6.0f;
    // If hh reaches 6, the cap keeps it in the last sector with f = 1, where q equals p and the
    // result is still red.
    const int sector = Mathf::Min(static_cast<int>(hh), 5);
    const float f = hh - static_cast<float>(sector);
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    Color c;
    switch (sector) {
        case 0: c = {v, t, p, 1.0f}; break;
        case 1: c = {q, v, p, 1.0f}; break;
        case 2: c = {p, v, t, 1.0f}; break;
        case 3: c = {p, q, v, 1.0f}; break;
        case 4: c = {t, p, v, 1.0f}; break;
        default: c = {v, p, q, 1.0f}; break;
    }
    if (!hdr) {
        c.r = Mathf::Clamp01(c.r);
        c.g = Mathf::Clamp01(c.g);
        c.b = Mathf::Clamp01(c.b);
    }
    return c;
}

}  // namespace engine
