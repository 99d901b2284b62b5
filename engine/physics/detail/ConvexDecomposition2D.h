#pragma once
// Cuts a simple polygon (an outline that does not cross itself, either
// winding) into convex pieces of at most `maxVertices` points: ear clipping
// into triangles, then merging neighbours while the union stays convex and
// small enough. Points closer than `weld` to the previous one, and points
// on a straight line between their neighbours, are dropped first. Pieces
// are counter-clockwise. An outline that crosses itself gives the pieces
// found before the clipping got stuck.
#include <vector>

#include "engine/math/Vector2.h"

namespace engine::physics2d {

std::vector<std::vector<Vector2>> DecomposeConvex(const std::vector<Vector2>& outline, int maxVertices = 8,
                                                  float weld = 0.0025f);

// Twice the signed area (positive: counter-clockwise).
float SignedArea2(const std::vector<Vector2>& points);

}  // namespace engine::physics2d
