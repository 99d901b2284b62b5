#pragma once
// Geometry of a posed skeleton in its own space: every attachment of the
// draw order as triangles, grouped into runs of the same material (one
// sub-mesh each). Shared by the world renderer and the UI graphic; the
// arrays are kept between frames so a steady skeleton allocates nothing.
#include <cstdint>
#include <vector>

#include "engine/assets/Material.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/skeleton/Skeleton.h"

namespace engine::skeleton {

class SkeletonMesh {
public:
    struct Run {
        Material* material = nullptr;  // the attachment's page material
        int firstIndex = 0;
        int indexCount = 0;
    };

    // Rebuilds from the skeleton's current world transforms. Each slot
    // drawn sits zSpacing nearer a camera looking down +z than the one before it; colours
    // are tint x skeleton x slot x attachment.
    void Build(const Skeleton& skeleton, float zSpacing = 0.0f, const Color& tint = Color::white());

    std::vector<Vector3> positions;
    std::vector<Vector2> uvs;
    std::vector<Color> colors;
    std::vector<int> indices;
    std::vector<Run> runs;

private:
    std::vector<float> world_;
};

}  // namespace engine::skeleton
