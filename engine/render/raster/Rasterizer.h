#pragma once
// Triangle rasterisation onto a Target.
//
// Per triangle: clipping in clip space (near z = -w, far z = w, w > 0 and a
// wide guard band on x and y that keeps window coordinates in fixed-point
// range), perspective divide, viewport mapping with y up, snapping to 1/256
// pixel, culling, then the pixels whose centre (x + 0.5, y + 0.5) is inside.
// A centre exactly on an edge belongs to the triangle only when that edge
// is a top edge (horizontal, interior below it, "top" as in the picture,
// y up) or a left edge, so triangles sharing an edge cover each pixel along
// it exactly once. Clipping cuts an edge the same way whichever triangle it
// belongs to, so that holds for clipped edges too.
//
// Per pixel, in this order: scissor and viewport, the program (may discard),
// alpha test, stencil test, depth test, stencil update, depth write, blend,
// colour mask. Triangles are drawn in index order.
//
// Large draws are split into bands of rows drawn on worker threads, each
// band over all triangles in index order, so the result is byte for byte
// the one thread's. Only programs that say they are threadSafe() and do not
// sample the target are split; the others, and small draws, run on the
// calling thread.
//
// Blending works in float: the source colour is clamped to 0..1, the stored
// bytes become b / 255, result = src * srcFactor <op> dst * dstFactor, then
// clamped to 0..1 and rounded to the nearest byte (ties to even, as Color32
// converts). With blending off the clamped source is rounded alike.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Color32.h"
#include "engine/render/raster/DrawState.h"
#include "engine/render/raster/FragmentProgram.h"
#include "engine/render/raster/Target.h"
#include "engine/render/raster/Vertex.h"

namespace engine::raster {

// Three indices per triangle; a trailing incomplete triangle is ignored.
// Throws ArgumentError, before drawing anything, for an index outside
// `vertices` or a viewport beyond +-2^20 pixels. Triangles with a
// non-finite clip position are skipped.
void DrawTriangles(Target& target, const DrawState& state, std::span<const Vertex> vertices,
                   std::span<const std::uint32_t> indices, const FragmentProgram& program);

// How many threads a draw may use, the calling one included. 1 keeps every
// draw on the calling thread; 0 (the start) means one per CPU the process
// may use (WorkerPool::WorkersForCpus plus the caller), so one CPU starts
// no worker thread; larger numbers are capped at WorkerPool::kMaxThreads.
void SetThreadCount(int n);
int ThreadCount();

// One pixel's blend as DrawTriangles does it (colour mask aside).
Color32 BlendPixel(const BlendState& blend, const Color& src, Color32 dst);

// Triangle i of a strip uses vertices (i, i + 1, i + 2), odd ones as
// (i + 1, i, i + 2) so all keep the first triangle's winding. Indices start
// at `first`; fewer than three vertices give none.
std::vector<std::uint32_t> TriangulateStrip(int vertexCount, std::uint32_t first = 0);
// Each quad a b c d becomes (a b c), (a c d); a trailing incomplete quad is
// ignored. Lines are drawn by the immediate-mode layer as thin quads, so
// there is no line list here.
std::vector<std::uint32_t> TriangulateQuads(int vertexCount, std::uint32_t first = 0);

}  // namespace engine::raster
