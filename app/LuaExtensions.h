#pragma once
// Typed views of engine objects for scripts.
#include <vector>

namespace engine {
class Object;
class Texture2D;
}  // namespace engine

class LuaExtensions {
public:
    // Element i is the list's element i when that is a live 2D texture,
    // else none; the result has the list's length.
    static std::vector<engine::Texture2D*> ToTextureArray(const std::vector<engine::Object*>& objects);
};

class ObjectExtention {
public:
    // True for a missing or destroyed object (a destroyed one arrives from
    // a checked handle as null).
    static bool IsNull(const engine::Object* o) { return o == nullptr; }
};
