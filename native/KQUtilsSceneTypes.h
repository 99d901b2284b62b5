#pragma once
// What the scene-graph, hit-test and geometry helpers of KQUtils name in
// their declarations.
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/math/Bounds.h"
#include "engine/math/Color.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/physics/PhysicsTypes.h"
#include "native/KQUtilsVector2Node.h"

namespace engine {
class Camera;
class MeshCollider;
class Shader;
}  // namespace engine
