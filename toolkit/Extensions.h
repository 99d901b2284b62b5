#pragma once
// The script library's extension methods (the global Extensions, not the
// container core's ContainerCoreMain::Extensions). Scripts call them as
// methods of the values they extend: v:ToVector2().
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

class Extensions {
public:
    // (x, y) of the vector; z is dropped.
    static engine::Vector2 ToVector2(const engine::Vector3& v) { return {v.x, v.y}; }
};
