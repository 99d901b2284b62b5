/*
 * Exposes shaders to Lua: lookup by name, conversion of a property name to an integer id, and a
 * few read-only facts about a shader. The id has the same int type that Material's id overloads
 * take.
 */
#include <string>

#include "engine/assets/Shader.h"
#include "engine/lua/Binder.h"

namespace engine {
namespace {

Shader* Find(const std::string& name) { return Shader::Find(name); }
int PropertyToID(const std::string& name) { return Shader::PropertyToID(name); }

}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(Shader) {
    using namespace engine::lua;
    using engine::Shader;

    Class<Shader>("Shader")
        .Base<engine::Asset>()
        .Static("Find", &engine::Find)
        .Static("PropertyToID", &engine::PropertyToID)
        .Property("isSupported", &Shader::isSupported)
        .Property("renderQueue", &Shader::renderQueue)
        .Property("passCount", &Shader::passCount);
}
