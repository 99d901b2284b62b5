#include <fstream>
#include <stdexcept>

#include "engine/app/ScriptPath.h"
#include "engine/lua/Binder.h"
#include "resources/GZipOutputStreamWithName.h"

namespace {

using G = GZipOutputStreamWithName;

std::span<const std::uint8_t> AsBytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Scripts have no stream objects: the base stream is a file, named by its
// path, created (or emptied) here and owned by the writer, so Close (or
// the collector) closes it. The path follows the rule for script paths.
std::unique_ptr<std::ostream> OpenBase(const std::string& scriptPath) {
    const std::string path = engine::ScriptPathString(scriptPath, engine::ScriptAccess::Write);
    auto out = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
    if (!*out) throw std::runtime_error("GZipOutputStreamWithName: cannot create '" + path + "'");
    return out;
}

// GZipOutputStreamWithName(path, fileName, comment) or (path, size)
int Construct(lua_State* L) {
    return engine::lua::RunBound(L, "GZipOutputStreamWithName", [](lua_State* L) -> int {
        using engine::lua::Value;
        const int n = lua_gettop(L);
        std::shared_ptr<G> stream;
        if (n == 3) {
            auto path = Value<std::string>::Get(L, 1);
            auto fileName = Value<std::string>::Get(L, 2);
            auto comment = Value<std::string>::Get(L, 3);
            stream = std::make_shared<G>(OpenBase(path), std::move(fileName), std::move(comment));
        } else if (n == 2) {
            auto path = Value<std::string>::Get(L, 1);
            const int size = Value<int>::Get(L, 2);
            stream = std::make_shared<G>(OpenBase(path), size);
        } else {
            throw std::runtime_error(
                "GZipOutputStreamWithName takes (path, fileName, comment) or (path, size), got " +
                std::to_string(n) + " arguments");
        }
        engine::lua::Value<std::shared_ptr<G>>::Push(L, stream);
        return 1;
    });
}

// SelfArg: the instance, never nil (a plain G& would read as an out-parameter).
using Self = engine::lua::SelfArg<G>;
void Write(Self g, std::string_view buffer, std::size_t offset, std::size_t count) {
    g.p->Write(AsBytes(buffer), offset, count);
}
void WriteAll(Self g, std::string_view buffer) { g.p->Write(AsBytes(buffer), 0, buffer.size()); }

}  // namespace

VELOR_LUA_BINDINGS(GZipOutputStreamWithName) {
    using namespace engine::lua;
    using OS = G::OutputState;

    Enum<OS>("GZipOutputStreamWithName.OutputState",
             {{"Header", OS::Header}, {"Footer", OS::Footer}, {"Finished", OS::Finished}, {"Closed", OS::Closed}});

    Class<G>("GZipOutputStreamWithName")
        .RawConstructor(&Construct)
        .Method("SetLevel", &G::SetLevel)
        .Method("GetLevel", &G::GetLevel)
        .Method("Write", &WriteAll)
        .Method("Write", &Write)
        .Method("Finish", &G::Finish)
        .Method("Close", &G::Close)
        .Property("state", &G::state)
        .Property("fileName", &G::fileName)
        .Property("comment", &G::comment);
}
