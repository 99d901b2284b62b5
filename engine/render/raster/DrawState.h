#pragma once
// Fixed-function state of one draw: viewport, scissor, culling, depth,
// stencil, blending, colour mask and alpha test.
//
// The enum numbers are the ones material int properties carry (a shader's
// `_CullMode`, `_BlendSrc`, `_StencilComp` ...), so those convert by a cast.
#include <cstdint>
#include <optional>

#include "engine/math/Rect.h"

namespace engine::raster {

// Front faces wind counter-clockwise in window space, i.e. after the viewport
// mapping with y up (row 0 at the bottom). A top-down pixel matrix mirrors y
// and so turns the winding round; the layer that builds it accounts for that.
enum class CullMode : std::uint8_t { Off = 0, Front = 1, Back = 2 };

// Disabled behaves as Always.
enum class CompareFunc : std::uint8_t {
    Disabled = 0,
    Never = 1,
    Less = 2,
    Equal = 3,
    LEqual = 4,
    Greater = 5,
    NotEqual = 6,
    GEqual = 7,
    Always = 8,
};

enum class StencilOp : std::uint8_t {
    Keep = 0,
    Zero = 1,
    Replace = 2,
    IncrSat = 3,
    DecrSat = 4,
    Invert = 5,
    IncrWrap = 6,
    DecrWrap = 7,
};

// The painters pick these by number, so the order is fixed.
enum class BlendFactor : std::uint8_t {
    Zero = 0,
    One = 1,
    DstColor = 2,
    SrcColor = 3,
    OneMinusDstColor = 4,
    SrcAlpha = 5,
    OneMinusSrcColor = 6,
    DstAlpha = 7,
    OneMinusDstAlpha = 8,
    SrcAlphaSaturate = 9,
    OneMinusSrcAlpha = 10,
};

// Subtract is src - dst, ReverseSubtract dst - src; Min and Max ignore the factors.
enum class BlendOp : std::uint8_t { Add = 0, Subtract = 1, ReverseSubtract = 2, Min = 3, Max = 4 };

// Bits as material ints give them: A 1, B 2, G 4, R 8.
enum ColorWriteMask : std::uint8_t {
    kWriteA = 1,
    kWriteB = 2,
    kWriteG = 4,
    kWriteR = 8,
    kWriteRGB = 14,
    kWriteAll = 15,
};

// Both comparisons read "fragment value <func> stored value"; for the stencil
// the fragment value is ref & readMask and the stored one is masked alike.
struct StencilState {
    bool enabled = false;
    std::uint8_t ref = 0;
    std::uint8_t readMask = 0xff;
    std::uint8_t writeMask = 0xff;
    CompareFunc compare = CompareFunc::Always;
    StencilOp pass = StencilOp::Keep;   // stencil and depth pass
    StencilOp fail = StencilOp::Keep;   // stencil fails
    StencilOp zFail = StencilOp::Keep;  // stencil passes, depth fails
};

// result = src * srcFactor <op> dst * dstFactor, per channel in float; the
// colour channels use the RGB factors and op, alpha its own.
struct BlendState {
    bool enabled = false;
    BlendFactor srcRGB = BlendFactor::One;
    BlendFactor dstRGB = BlendFactor::Zero;
    BlendFactor srcAlpha = BlendFactor::One;
    BlendFactor dstAlpha = BlendFactor::Zero;
    BlendOp opRGB = BlendOp::Add;
    BlendOp opAlpha = BlendOp::Add;

    // The same factors for colour and alpha, op Add, enabled.
    static constexpr BlendState Factors(BlendFactor src, BlendFactor dst) {
        BlendState b;
        b.enabled = true;
        b.srcRGB = b.srcAlpha = src;
        b.dstRGB = b.dstAlpha = dst;
        return b;
    }
    static constexpr BlendState Alpha() { return Factors(BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha); }
    static constexpr BlendState Additive() { return Factors(BlendFactor::One, BlendFactor::One); }
};

struct DrawState {
    // Pixels; empty means the whole target. Normalised device -1..1 maps
    // onto it with y up. Pixels whose centre lies outside it are not drawn.
    std::optional<Rect> viewport;
    // Pixels; only pixels whose centre lies inside are drawn.
    std::optional<Rect> scissor;
    CullMode cull = CullMode::Off;
    // Applies only when the target has a depth buffer. Window depth runs
    // 0 (near) to 1 (far).
    CompareFunc depthTest = CompareFunc::Always;
    bool depthWrite = false;
    // Applies only when the target has a stencil buffer.
    StencilState stencil;
    BlendState blend;
    std::uint8_t colorMask = kWriteAll;
    // Discards fragments whose alpha (as the program wrote it) is below the cutoff.
    bool alphaTest = false;
    float alphaCutoff = 0.5f;
};

}  // namespace engine::raster
