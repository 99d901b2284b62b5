/*
 * Exposes RectOffset, four integer edge offsets, to Lua as a value type with its own text form.
 */
#include <cstdio>
#include <string>

#include "engine/math/RectOffset.h"
#include "engine/math/wrap_Math.h"

VELOR_LUA_BINDINGS(RectOffset) {
    using namespace engine::lua;
    using R = engine::RectOffset;
    Class<R>("RectOffset")
        .ValueType()
        .Constructor<>()
        .Constructor<int, int, int, int>()
        .Property("left", &R::left)
        .Property("right", &R::right)
        .Property("top", &R::top)
        .Property("bottom", &R::bottom)
        .Property("horizontal", &R::horizontal)
        .Property("vertical", &R::vertical)
        // tostring: the four offsets as scripts construct them
        .Method("ToString", [](const R& r) {
            // The fixed text takes 27 characters and four ints at most 11 each, so 71 plus the
            // terminator fits in 96.
            char buffer[96];
            std::snprintf(buffer, sizeof buffer, "RectOffset (l:%d, r:%d, t:%d, b:%d)", r.left, r.right, r.top,
                          r.bottom);
            // The copy outlives the local buffer.
            return std::string(buffer);
        });
}
