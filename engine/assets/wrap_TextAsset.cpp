/*
 * Exposes text assets to Lua, both as text and as raw bytes, and lets scripts create them from a
 * string with an optional name.
 */
#include <string>

#include "engine/assets/TextAsset.h"
#include "engine/lua/Binder.h"

namespace engine {
namespace {

// A Lua string holds any bytes: zero bytes and a byte-order mark survive.
std::string BytesOf(const TextAsset& t) {
    const auto bytes = t.bytes();
    // The explicit size matters: building the string from the pointer alone would stop at the
    // first zero byte.
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TextAsset* CreateTextAsset(std::string text, std::string name) {
    return Asset::Create<TextAsset>(std::move(text), std::move(name));
}

}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(TextAsset) {
    using namespace engine::lua;
    using engine::TextAsset;
    Class<TextAsset>("TextAsset")
        .Base<engine::Asset>()
        .Static("Create", &engine::CreateTextAsset, Defaults(std::string()))
        .Property("text", &TextAsset::text)
        .Property("bytes", &engine::BytesOf)
        .Property("dataSize", &TextAsset::dataSize);
}
