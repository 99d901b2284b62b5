#pragma once
// KQUtils.Vector2Node: one node of a ring of 2D points, as OptimizePolygon
// links its input. Nodes are shared objects; a ring keeps itself alive
// until one link is cut (OptimizePolygon cuts its own ring before it
// returns).
#include <memory>

#include "engine/math/Vector2.h"

struct KQUtilsVector2Node {
    engine::Vector2 point;
    std::shared_ptr<KQUtilsVector2Node> next;
};
